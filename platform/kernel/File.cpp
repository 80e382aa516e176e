#include "platform/kernel/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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

// Opens name in the folder open under folder (AT_FDCWD: the current one); the fault hook, and the
// descriptor's later calls, know it as path.
int openAtWithMode(int folder, const char* name, const std::string& path, int flags, mode_t mode) {
  if (injectedFault(EFileOp::kOpen, path)) return -1;
  int descriptor;
  do {
    descriptor = ::openat(folder, name, flags | O_CLOEXEC, mode);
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

int openWithMode(const std::string& path, int flags, mode_t mode) {
  return openAtWithMode(AT_FDCWD, path.c_str(), path, flags, mode);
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

// The name a replacement gets beside the file it replaces, for the moment between its data being
// whole and its taking the file's place: "<name>.tavrin-<16 hex digits>.tmp", the digits drawn at
// random for each write. No other program names a file so, and no write of the game can take the
// name of another's.
constexpr const char* kTemporaryInfix = ".tavrin-";
constexpr const char* kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryDigits = 16;
// Names tried when one drawn is taken (by a file nothing but chance put there).
constexpr int kTemporaryNameTries = 16;
// Links are followed this far, as the system follows them.
constexpr int kMostLinks = 40;

std::string baseNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string drawTemporaryName(const std::string& name) {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    // No random source: the process, the time and a count still give each write a name of its own.
    static std::atomic<std::uint64_t> count{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    value = (static_cast<std::uint64_t>(::getpid()) << 40) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
            (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ (count.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  }
  char digits[kTemporaryDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
  return name + kTemporaryInfix + digits + kTemporarySuffix;
}

// Whether entry has the form of a temporary name of name's replacements (see drawTemporaryName).
bool isTemporaryNameOf(const std::string& entry, const std::string& name) {
  const std::string infix = kTemporaryInfix;
  const std::string suffix = kTemporarySuffix;
  if (entry.size() != name.size() + infix.size() + kTemporaryDigits + suffix.size() ||
      entry.compare(0, name.size(), name) != 0 || entry.compare(name.size(), infix.size(), infix) != 0 ||
      entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::size_t digits = name.size() + infix.size();
  for (std::size_t at = digits; at < digits + kTemporaryDigits; ++at) {
    const char c = entry[at];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Removes from the folder open under folder what writes of name that were cut short (a crash, a
// kill) left: a file under one of name's temporary names whose lock can be taken. A write holds
// the lock of its file from before the file has a name until it has taken the place of the file it
// replaces, and the system lets it go when the writer dies: a file whose lock is held is a write
// going on, one whose lock is free and still under a temporary name is what a dead one left. Only a
// regular file of this user's with one name is looked at; a link, or anything else, is not the
// game's.
void removeLeftTemporaries(int folder, const std::string& name) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(entries)) {
    if (isTemporaryNameOf(entry->d_name, name)) found.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  for (const std::string& left : found) {
    struct stat named {};
    if (::fstatat(folder, left.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_nlink != 1 || named.st_uid != ::geteuid()) {
      continue;
    }
    // A leftover keeps the permissions of the file it was to replace, which this user could write.
    int descriptor = ::openat(folder, left.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
      descriptor = ::openat(folder, left.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (descriptor < 0) continue;
    struct stat opened {};
    // The lock taken, the name is looked at again: a write that held it until a moment ago has
    // given its file the file's own name since.
    if (::fstat(descriptor, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder, left.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
      ::unlinkat(folder, left.c_str(), 0);
    }
    ::close(descriptor);
  }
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
  const std::string name = baseNameOf(path);
  const std::string creating = "creating a temporary file beside \"" + path + "\"";
  // The folder is held open: the lock, the new file, its name and the rename all go through it, so
  // that they stay in one folder whatever is done to the path meanwhile.
  // A folder this user may write in but not read is held without reading: its writes then neither
  // take turns nor clear leftovers, which need its list.
  int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 && errno == EACCES) folder = ::open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return failed(creating, errno);
  // Writers of the folder, in this process or another (a second copy of the game, another runtime
  // folder), take turns: each waits until the one before it has put its file in place, so that the
  // permissions it reads and the leftovers it clears are those of a finished write. Where the file
  // system has no such locks the writes go on side by side, which the locks of the files themselves
  // keep apart (see removeLeftTemporaries).
  while (::flock(folder, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Whatever happens from here on, the folder is let go when the call returns.
  struct FolderHold {
    int descriptor;
    ~FolderHold() { ::close(descriptor); }
  } const hold{folder};

  // (A path that ends in a slash names its folder, which is no regular file.)
  const bool replacing = ::fstatat(folder, name.empty() ? "." : name.c_str(), &info, 0) == 0;
  // Only a regular file is ever replaced: a FIFO, a device node or a folder under the name, or at
  // the end of a link, stays what it is (renaming over /dev/... would take the device away).
  if (replacing && !S_ISREG(info.st_mode)) {
    return failed("replacing \"" + path + "\", which is not a regular file,", S_ISDIR(info.st_mode) ? EISDIR : ENODEV);
  }
  // The user made the file read-only to keep it as it is; renaming over it would get round that
  // (also for the super-user, who may write anything).
  if (replacing && ((info.st_mode & 0222) == 0 || ::faccessat(folder, name.c_str(), W_OK, 0) != 0)) {
    return failed("replacing the read-only file \"" + path + "\"", EACCES);
  }
  removeLeftTemporaries(folder, name);

  // The new file has no name until its data are whole and on the disk (O_TMPFILE): a crash before
  // then leaves nothing. Where the file system cannot make such a file, it is made under its
  // temporary name at once, exclusively, never opened through a link placed there.
  std::string temporary = drawTemporaryName(name);
  std::string temporaryPath = folderOf(path) + "/" + temporary;
  bool named = false;
  int descriptor = openAtWithMode(folder, ".", temporaryPath, O_TMPFILE | O_WRONLY, 0600);
  if (descriptor < 0 && (t_lastError == EOPNOTSUPP || t_lastError == EISDIR || t_lastError == EINVAL)) {
    named = true;
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
      descriptor =
          openAtWithMode(folder, temporary.c_str(), temporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
      if (descriptor >= 0 || t_lastError != EEXIST) break;
      temporary = drawTemporaryName(name);
      temporaryPath = folderOf(path) + "/" + temporary;
    }
  }
  if (descriptor < 0) return failed(creating, lastFileError());
  // The lock that tells this write, going on, from what a dead one left: taken on a descriptor of
  // its own, which stays open until the file has taken the place of the old one. (On a file system
  // without locks no write can take it either, and nothing under a temporary name is removed.)
  const int holder = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (holder < 0) {
    const int code = errno;
    closeFile(descriptor);
    if (named) ::unlinkat(folder, temporary.c_str(), 0);
    return failed(creating, code);
  }
  ::flock(holder, LOCK_EX | LOCK_NB);

  const char* step = nullptr;
  std::string namedStep;
  if (!writeFile(descriptor, data, size)) {
    step = "writing";
  } else if (!syncFile(descriptor)) {
    step = "flushing";
  } else if (::fchmod(descriptor, replacing ? info.st_mode & 0777 : newFileMode()) != 0) {
    // A replaced file keeps the permissions the user gave it, a new one gets those of the user's
    // mask; the file has them before it has any name.
    t_lastError = errno;
    step = "setting the permissions of the new file";
  }
  int code = step != nullptr ? lastFileError() : 0;
  if (!closeFile(descriptor) && step == nullptr) {
    step = "closing";
    code = lastFileError();
  }
  if (step == nullptr && !named) {
    // The file takes its temporary name, its lock held: it is seen as a write going on.
    const std::string self = "/proc/self/fd/" + std::to_string(holder);
    for (int attempt = 0; !named && attempt < kTemporaryNameTries; ++attempt) {
      if (attempt > 0) {
        temporary = drawTemporaryName(name);
        temporaryPath = folderOf(path) + "/" + temporary;
      }
      named = ::linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
              // Without /proc the descriptor itself is named (which the system may allow only to
              // the super-user).
              (errno == ENOENT && ::linkat(holder, "", folder, temporary.c_str(), AT_EMPTY_PATH) == 0);
      if (!named && errno != EEXIST) break;
    }
    if (!named) {
      code = errno;
      namedStep = "naming the new file \"" + temporaryPath + "\"";
      step = namedStep.c_str();
    }
  }
  if (step == nullptr) {
    if (injectedFault(EFileOp::kRename, path)) {
      code = lastFileError();
      // The words the achievement store has always logged for this step.
      step = "renaming over the store";
    } else if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
      code = errno;
      step = "renaming over the store";
    }
  }
  if (step != nullptr) {
    if (named) ::unlinkat(folder, temporary.c_str(), 0);
    ::close(holder);
    return failed(step, code);
  }
  ::close(holder);
  // Flush the folder too, so that the new name survives a power cut. A failure here does not
  // undo the replacement, which has already happened.
  ::fsync(folder);
  return true;
}

void setFileFaultHookForTesting(FileFaultHook hook) {
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  state.hook = std::move(hook);
  state.hooked.store(static_cast<bool>(state.hook), std::memory_order_release);
}

}  // namespace platform
