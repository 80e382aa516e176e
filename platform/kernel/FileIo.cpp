/*
 * Wraps POSIX file calls with a test hook that can make them fail and an error number kept per
 * thread. The hook and the paths of open descriptors share one state under one mutex: open adds a
 * path, read, writeAll and sync look it up for the hook, and close removes it. readFile and
 * replaceFile are built on these calls and carry the first error past their own cleanup, since a
 * cleanup call can overwrite it.
 */
#include "platform/kernel/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

namespace platform::fileio {
namespace {

// Writes go out in pieces of this size, so that a failure can happen between two pieces as it
// would when the disk fills up in the middle of a file.
constexpr std::size_t kWriteChunk = 64 * 1024;

thread_local int t_lastError = 0;

struct FaultState {
  std::mutex mutex;
  FileFaultHook hook;
  std::map<int, std::string> paths;  // open descriptors, for the hook's path argument
};

// Built on first use, so a file call made during static initialisation already finds it
// constructed.
FaultState& faults() {
  static FaultState state;
  return state;
}

// Runs the test hook; true when the call is to fail (errno and the last error are set).
bool injectedFault(FileOp op, const std::string& path) {
  FaultState& state = faults();
  FileFaultHook hook;
  {
    std::lock_guard lock(state.mutex);
    // The hook is copied and then run without the lock, so it may itself call functions here that
    // take the same mutex.
    hook = state.hook;
  }
  if (!hook) return false;
  const int error = hook(op, path);
  if (error == 0) return false;
  errno = error;
  t_lastError = error;
  return true;
}

// Gives an empty path for a descriptor that open did not register; the path serves only the hook,
// so the real call still goes ahead.
std::string pathOf(int fd) {
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  const auto it = state.paths.find(fd);
  return it != state.paths.end() ? it->second : std::string();
}

// Call it directly after the failing system call, before anything else can change errno. It
// returns false so that callers can write "call == 0 || fail()".
bool fail() {
  t_lastError = errno;
  return false;
}

// "save/user.ini" gives "save", "/user.ini" gives "/" and a bare "user.ini" gives ".", so the
// result can always be opened as a folder name.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int open(const std::string& path, OpenMode mode) {
  if (injectedFault(FileOp::Open, path)) return -1;
  const int flags = mode == OpenMode::Read ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    t_lastError = errno;
    return -1;
  }
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  state.paths[fd] = path;
  return fd;
}

long read(int fd, void* buffer, std::size_t size) {
  if (injectedFault(FileOp::Read, pathOf(fd))) return -1;
  ssize_t got;
  do {
    got = ::read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) t_lastError = errno;
  return static_cast<long>(got);
}

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::string path = pathOf(fd);
  while (size > 0) {
    if (injectedFault(FileOp::Write, path)) return false;
    // Without short writes, 150000 bytes go out as 65536, 65536 and 18928, and the hook is asked
    // before each of the three.
    const std::size_t piece = size < kWriteChunk ? size : kWriteChunk;
    const ssize_t wrote = ::write(fd, bytes, piece);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (wrote == 0) {
      // A write of nothing sets no errno, and trying again could loop forever, so it is reported
      // as an I/O error.
      errno = EIO;
      return fail();
    }
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

bool sync(int fd) {
  if (injectedFault(FileOp::Sync, pathOf(fd))) return false;
  return ::fsync(fd) == 0 || fail();
}

bool close(int fd) {
  const std::string path = pathOf(fd);
  {
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    // The entry goes before the descriptor is released: afterwards another thread's open could get
    // the same number, and this erase would drop its path.
    state.paths.erase(fd);
  }
  const bool injected = injectedFault(FileOp::Close, path);
  // The descriptor is released even when the hook makes the call report a failure.
  const bool closed = ::close(fd) == 0 || fail();
  return closed && !injected;
}

bool rename(const std::string& from, const std::string& to) {
  if (injectedFault(FileOp::Rename, to)) return false;
  return std::rename(from.c_str(), to.c_str()) == 0 || fail();
}

bool makeDirectory(const std::string& path) {
  if (injectedFault(FileOp::MakeDirectory, path)) return false;
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) return fail();
  // The name is taken. stat follows links, so a link to a folder counts as success, while an
  // ordinary file ends in ENOTDIR.
  struct stat info{};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  errno = ENOTDIR;
  return fail();
}

bool remove(const std::string& path) {
  if (injectedFault(FileOp::Remove, path)) return false;
  return ::unlink(path.c_str()) == 0 || fail();
}

bool exists(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0;
}

int lastError() { return t_lastError; }

bool readFile(const std::string& path, std::vector<std::uint8_t>& out) {
  out.clear();
  const int fd = open(path, OpenMode::Read);
  if (fd < 0) return false;
  std::uint8_t buffer[16 * 1024];
  for (;;) {
    const long got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // close may set the last error too, so the read's error is saved here and put back after it.
      const int error = lastError();
      close(fd);
      out.clear();
      t_lastError = error;
      return false;
    }
    if (got == 0) break;
    out.insert(out.end(), buffer, buffer + got);
  }
  close(fd);
  return true;
}

bool replaceFile(const std::string& path, const void* data, std::size_t size) {
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary, OpenMode::WriteCreateTruncate);
  if (fd < 0) return false;
  // The flush comes before the rename; otherwise a power cut could leave the new name on data that
  // never reached the disk.
  bool ok = writeAll(fd, data, size) && sync(fd);
  int error = ok ? 0 : lastError();
  // The descriptor is closed on both paths, but a close failure sets the error only when writing
  // and flushing went well, so the earliest cause is the one reported.
  if (!close(fd) && ok) {
    ok = false;
    error = lastError();
  }
  if (ok && !rename(temporary, path)) {
    ok = false;
    error = lastError();
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    t_lastError = error;
    return false;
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
}

}  // namespace platform::fileio
