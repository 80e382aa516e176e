#include "platform/kernel/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace platform {
namespace {

// Writes go out in pieces of this size, so that a failure can happen between two pieces as it
// would when the disk fills up in the middle of a file.
constexpr std::size_t kWriteChunk = 64 * 1024;

thread_local int t_lastError = 0;

struct FaultState {
  std::mutex mutex;
  FileFaultHook hook;
  // Set while a hook is installed: without one, a call costs no lock, copy or path look-up.
  std::atomic<bool> hooked{false};
  std::map<int, std::string> paths;  // open descriptors, for the hook's path argument
};

FaultState& faults() {
  static FaultState state;
  return state;
}

// Runs the test hook; true when the call is to fail (errno and the last error are set).
bool injectedFault(EFileOp op, const std::string& path) {
  FaultState& state = faults();
  if (!state.hooked.load(std::memory_order_acquire)) return false;
  FileFaultHook hook;
  {
    std::lock_guard lock(state.mutex);
    hook = state.hook;
  }
  if (!hook) return false;
  const int error = hook(op, path);
  if (error == 0) return false;
  errno = error;
  t_lastError = error;
  return true;
}

std::string pathOf(int descriptor) {
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  const auto it = state.paths.find(descriptor);
  return it != state.paths.end() ? it->second : std::string();
}

bool fail() {
  t_lastError = errno;
  return false;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int openWithMode(const std::string& path, int flags, mode_t mode) {
  if (injectedFault(EFileOp::kOpen, path)) return -1;
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    t_lastError = errno;
    return -1;
  }
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  state.paths[descriptor] = path;
  return descriptor;
}

// Opens path with flags and keeps the descriptor only for a regular file. The open itself never
// waits: O_NONBLOCK keeps the open of a FIFO (for reading: until a writer comes; for writing: fails
// at once without a reader) or of a device from blocking, and the kind is taken from the opened
// descriptor, not from the name, which another process may swap at any moment. O_TRUNC waits
// until the descriptor is known to be a regular file, so nothing else is ever emptied. The
// descriptor then blocks as usual (it changes nothing for a regular file, but reads stay plain).
int openRegularWithMode(const std::string& path, int flags, mode_t mode) {
  const bool truncate = (flags & O_TRUNC) != 0;
  const int descriptor = openWithMode(path, (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY, mode);
  if (descriptor < 0) {
    // A FIFO without a reader, a socket or a device without its driver: none is a regular file.
    if (t_lastError == ENXIO) t_lastError = ENODEV;
    return -1;
  }
  struct stat info {};
  int error = 0;
  int status = 0;
  if (::fstat(descriptor, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
  } else if ((status = ::fcntl(descriptor, F_GETFL)) < 0 || ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0 ||
             (truncate && ::ftruncate(descriptor, 0) != 0)) {
    error = errno;
  }
  if (error == 0) return descriptor;
  closeFile(descriptor);
  t_lastError = error;
  return -1;
}

int openFlags(EFileOpen how) {
  switch (how) {
    case EFileOpen::kRead: return O_RDONLY;
    case EFileOpen::kWriteCreateTruncate: return O_WRONLY | O_CREAT | O_TRUNC;
    case EFileOpen::kReadWrite: return O_RDWR;
  }
  return O_RDONLY;
}

}  // namespace

int openFile(const std::string& path, EFileOpen how) { return openRegularWithMode(path, openFlags(how), 0644); }

int openCommandOutput(const std::string& path) {
  return openWithMode(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
}

bool closeFile(int descriptor) {
  if (descriptor < 0) return true;
  FaultState& state = faults();
  std::string path;
  {
    std::lock_guard lock(state.mutex);
    const auto it = state.paths.find(descriptor);
    if (it != state.paths.end()) {
      // Only a hook reads the path: without one the entry goes without a copy.
      if (state.hooked.load(std::memory_order_relaxed)) path = std::move(it->second);
      state.paths.erase(it);
    }
  }
  const bool injected = injectedFault(EFileOp::kClose, path);
  // The descriptor is released even when the hook makes the call report a failure.
  const bool closed = ::close(descriptor) == 0 || fail();
  return closed && !injected;
}

bool statFile(const std::string& path, std::uint64_t* size) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (size != nullptr) *size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool fileExists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

bool nameTaken(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

bool resolvePath(const std::string& path, std::string& out) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  out = resolved;
  std::free(resolved);
  return true;
}

bool openFilePath(int descriptor, std::string& out) {
  if (descriptor < 0) return false;
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  char path[4096];
  const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path || path[0] != '/') return false;
  out.assign(path, static_cast<std::size_t>(length));
  return true;
}

bool isOpenFileAt(int descriptor, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return descriptor >= 0 && ::fstat(descriptor, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         S_ISREG(open.st_mode) && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool seekFile(int descriptor, std::uint64_t position) {
  if (descriptor < 0 || position > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return ::lseek(descriptor, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

long readFilePart(int descriptor, void* destination, std::size_t size) {
  if (faults().hooked.load(std::memory_order_acquire) && injectedFault(EFileOp::kRead, pathOf(descriptor))) return -1;
  ssize_t got;
  do {
    got = ::read(descriptor, destination, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) t_lastError = errno;
  return static_cast<long>(got);
}

long readFileUpTo(int descriptor, void* destination, std::size_t size) {
  auto* out = static_cast<unsigned char*>(destination);
  std::size_t done = 0;
  while (done < size) {
    const long got = readFilePart(descriptor, out + done, size - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

bool readFile(int descriptor, void* destination, std::size_t size) {
  if (descriptor < 0 || (destination == nullptr && size != 0)) return false;
  return readFileUpTo(descriptor, destination, size) == static_cast<long>(size);
}

bool readFileAt(int descriptor, std::uint64_t position, void* destination, std::size_t size) {
  if (descriptor < 0 || (destination == nullptr && size != 0) || position > static_cast<std::uint64_t>(INT64_MAX)) {
    return false;
  }
  auto* out = static_cast<unsigned char*>(destination);
  std::size_t done = 0;
  while (done < size) {
    if (faults().hooked.load(std::memory_order_acquire) && injectedFault(EFileOp::kRead, pathOf(descriptor))) {
      return false;
    }
    const ssize_t got = ::pread(descriptor, out + done, size - done, static_cast<off_t>(position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail();
    if (got == 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool writeFile(int descriptor, const void* source, std::size_t size) {
  if (descriptor < 0 || (source == nullptr && size != 0)) return false;
  const auto* bytes = static_cast<const unsigned char*>(source);
  const std::string path = pathOf(descriptor);
  while (size > 0) {
    if (injectedFault(EFileOp::kWrite, path)) return false;
    const std::size_t piece = size < kWriteChunk ? size : kWriteChunk;
    const ssize_t wrote = ::write(descriptor, bytes, piece);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (wrote == 0) {
      errno = EIO;
      return fail();
    }
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

bool syncFile(int descriptor) {
  if (injectedFault(EFileOp::kSync, pathOf(descriptor))) return false;
  return ::fsync(descriptor) == 0 || fail();
}

bool renameFile(const std::string& from, const std::string& to) {
  if (injectedFault(EFileOp::kRename, to)) return false;
  return std::rename(from.c_str(), to.c_str()) == 0 || fail();
}

bool makeDirectory(const std::string& path) {
  if (injectedFault(EFileOp::kMakeDirectory, path)) return false;
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) return fail();
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  errno = ENOTDIR;
  return fail();
}

bool removeFile(const std::string& path) {
  if (injectedFault(EFileOp::kRemove, path)) return false;
  return ::unlink(path.c_str()) == 0 || fail();
}

int lastFileError() { return t_lastError; }

namespace {

// The names a damaged file may be kept under: "<path>.damaged", then "<path>.damaged.N".
constexpr int kAsideNames = 1000;
// The names a replacement is written under before it takes the file's place: "<path>.tmp", then
// "<path>.tmp.N".
constexpr int kTemporaryNames = 1000;
std::string asideName(const std::string& path, int number) {
  return number == 0 ? path + ".damaged" : path + ".damaged." + std::to_string(number);
}

}  // namespace

std::string freeAsidePath(const std::string& path) {
  for (int number = 0; number < kAsideNames; ++number) {
    std::string name = asideName(path, number);
    if (!nameTaken(name)) return name;
  }
  return {};
}

std::string keptAsidePath(const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return {};
  for (int number = 0; number < kAsideNames; ++number) {
    std::string name = asideName(path, number);
    struct stat kept {};
    // The name itself, not where a link there leads: only a second name of the file keeps it.
    if (::lstat(name.c_str(), &kept) == 0 && S_ISREG(kept.st_mode) && kept.st_dev == file.st_dev &&
        kept.st_ino == file.st_ino) {
      return name;
    }
  }
  return {};
}

bool linkFile(const std::string& from, const std::string& to) {
  return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0 || fail();
}

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::size_t maxSize, std::string* error) {
  out.clear();
  const auto failed = [&](const std::string& reason, int code) {
    out.clear();
    t_lastError = code;
    if (error != nullptr) *error = "\"" + path + "\" " + reason;
    return false;
  };
  const int descriptor = openFile(path, EFileOpen::kRead);
  if (descriptor < 0) {
    const int code = lastFileError();
    if (code == EISDIR || code == ENODEV) return failed("is not a regular file", code);
    return failed(std::string("cannot be opened: ") + std::strerror(code), code);
  }
  std::uint8_t buffer[16 * 1024];
  for (;;) {
    const long got = readFilePart(descriptor, buffer, sizeof buffer);
    if (got < 0) {
      const int code = lastFileError();
      closeFile(descriptor);
      return failed(std::string("cannot be read: ") + std::strerror(code), code);
    }
    if (got == 0) break;
    // Counted as it comes, so a file that grows while it is read is refused too.
    if (static_cast<std::size_t>(got) > maxSize - out.size()) {
      closeFile(descriptor);
      return failed("is larger than " + std::to_string(maxSize) + " bytes", EFBIG);
    }
    out.insert(out.end(), buffer, buffer + got);
  }
  closeFile(descriptor);
  return true;
}

namespace {

// The mode a temporary file of replaceFile has until it takes the file's place: the sticky bit, which
// means nothing on a file, with no permission at all. No program makes a user's file so, and a
// file keeps it only while the game writes it: a file under one of the temporary names with exactly
// this mode, one name only, owned by this user, is what a write cut short (a crash, a kill) left.
constexpr mode_t kTemporaryMark = S_ISVTX;
// Links are followed this far, as the system follows them.
constexpr int kMostLinks = 40;

std::string temporaryName(const std::string& path, int number) {
  return number == 0 ? path + ".tmp" : path + ".tmp." + std::to_string(number);
}

// Whether name holds what a replacement of this user's left when it was cut short (see
// kTemporaryMark). A link there, or anything else, is not it.
bool isLeftTemporary(const std::string& name) {
  struct stat info {};
  return ::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 07777) == kTemporaryMark &&
         info.st_nlink == 1 && info.st_uid == ::geteuid();
}

// The permission bits a new file gets from the process's file mode mask (read from the system: the
// call that sets the mask is the only other way to read it, and it changes it for every thread).
mode_t newFileMode() {
  mode_t mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

// Where a chain of links that starts at path ends: the first name that is no link (which may name
// nothing yet: a link leading nowhere is written through, the file made where it leads). The path
// itself when it is no link. False (errno ELOOP) for a chain too long.
bool followLinks(const std::string& path, std::string& out) {
  // A chain that ends at something there is named by its canonical path.
  if (resolvePath(path, out)) return true;
  std::string current = path;
  for (int step = 0; step < kMostLinks; ++step) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      out = current;
      return true;
    }
    char target[4096];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
      out = current;
      return true;
    }
    const std::string next(target, static_cast<std::size_t>(length));
    current = next.front() == '/' ? next : folderOf(current) + "/" + next;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

bool replaceFile(const std::string& requested, const void* data, std::size_t size, std::string* error) {
  // The step that failed and its error number, for the caller's message.
  auto failed = [&](const std::string& step, int code) {
    t_lastError = code;
    if (error != nullptr) *error = step + " failed: " + std::strerror(code);
    return false;
  };
  // A link stays a link: the file it leads to is the one replaced, or made where a link leading
  // nowhere leads.
  std::string path = requested;
  struct stat info {};
  if (::lstat(requested.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && !followLinks(requested, path)) {
    return failed("following the links of \"" + requested + "\"", errno);
  }
  const bool replacing = ::stat(path.c_str(), &info) == 0;
  // Only a regular file is ever replaced: a FIFO, a device node or a folder under the name, or at
  // the end of a link, stays what it is (renaming over /dev/... would take the device away).
  if (replacing && !S_ISREG(info.st_mode)) {
    return failed("replacing \"" + path + "\", which is not a regular file,", S_ISDIR(info.st_mode) ? EISDIR : ENODEV);
  }
  // The user made the file read-only to keep it as it is; renaming over it would get round that
  // (also for the super-user, who may write anything).
  if (replacing && ((info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
    return failed("replacing the read-only file \"" + path + "\"", EACCES);
  }
  // The temporary file is made new (exclusively, never opened through a link) under "<path>.tmp", or
  // the first of "<path>.tmp.N" whose name is free or holds what an earlier write of the game left
  // when it was cut short, which is removed first: so a crash leaves at most one such file beside
  // each file, which the next write takes away. Whatever else is under a name (a file of the user's
  // beside the end of a link, a link) is not the game's and stays as it is.
  std::string temporary;
  int descriptor = -1;
  int code = EEXIST;
  for (int number = 0; descriptor < 0 && number < kTemporaryNames; ++number) {
    temporary = temporaryName(path, number);
    for (int attempt = 0; descriptor < 0 && attempt < 2; ++attempt) {
      descriptor = openWithMode(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kTemporaryMark);
      if (descriptor >= 0) break;
      code = lastFileError();
      if (code != EEXIST || attempt > 0 || !isLeftTemporary(temporary) || !removeFile(temporary)) break;
    }
    if (descriptor < 0 && code != EEXIST) return failed("creating \"" + temporary + "\"", code);
  }
  if (descriptor < 0) {
    return failed("creating a temporary file beside \"" + path + "\" (\"" + temporaryName(path, 0) + "\" to \"" +
                      temporaryName(path, kTemporaryNames - 1) + "\" are all files the game did not make)",
                  EEXIST);
  }
  const char* step = nullptr;
  if (!writeFile(descriptor, data, size)) {
    step = "writing";
  } else if (!syncFile(descriptor)) {
    step = "flushing";
  } else if (::fchmod(descriptor, replacing ? info.st_mode & 0777 : newFileMode()) != 0) {
    // Only now, with its data on the disk, does the file lose the mark of a write in progress: a
    // replaced file keeps the permissions the user gave it, a new one gets those of the user's mask.
    t_lastError = errno;
    step = "setting the permissions of the new file";
  }
  code = step != nullptr ? lastFileError() : 0;
  if (!closeFile(descriptor) && step == nullptr) {
    step = "closing";
    code = lastFileError();
  }
  if (step == nullptr && !renameFile(temporary, path)) {
    // The words the achievement store has always logged for this step.
    step = "renaming over the store";
    code = lastFileError();
  }
  if (step != nullptr) {
    ::unlink(temporary.c_str());
    return failed(step, code);
  }
  // Flush the folder too, so that the new name survives a power cut. A failure here does not
  // undo the replacement, which has already happened.
  const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void setFileFaultHookForTesting(FileFaultHook hook) {
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  state.hook = std::move(hook);
  state.hooked.store(static_cast<bool>(state.hook), std::memory_order_release);
}

}  // namespace platform
