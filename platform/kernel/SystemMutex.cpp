#include "platform/kernel/SystemMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

struct SystemMutexHandle {
  int fd = -1;
};

namespace {

std::string safeName(const char* name) {
  std::string safe = name != nullptr ? name : "";
  for (char& c : safe) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  // "." and ".." alone would name folders.
  if (safe.empty() || safe == "." || safe == "..") safe = "_" + safe;
  return safe;
}

bool isFolder(const char* path) {
  struct stat info {};
  return path != nullptr && path[0] == '/' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// /tmp is shared by every user: the user id keeps two users' games apart.
std::string sharedFolderPath(const char* name) {
  return "/tmp/" + safeName(name) + "-" + std::to_string(getuid()) + ".lock";
}

int openLockFile(const std::string& path) {
  // O_NOFOLLOW: in /tmp another user could have put a link under the expected name.
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

std::string systemMutexPath(const char* name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (isFolder(runtime)) return std::string(runtime) + "/" + safeName(name) + ".lock";
  return sharedFolderPath(name);
}

SystemMutexHandle* createSystemMutex(const char* name, SystemMutexResult& result) {
  int fd = openLockFile(systemMutexPath(name));
  // A runtime folder that is there but cannot take files (read-only, someone else's, not a place
  // for files at all): every instance of the user falls back the same way, so they still meet at
  // one file. Something else under the lock file's own name is not worked round.
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT || errno == ENOTDIR)) {
    fd = openLockFile(sharedFolderPath(name));
  }
  if (fd < 0) {
    result = SystemMutexResult::Failed;
    return nullptr;
  }
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    result = errno == EWOULDBLOCK ? SystemMutexResult::AlreadyExists : SystemMutexResult::Failed;
    close(fd);
    return nullptr;
  }
  result = SystemMutexResult::Created;
  return new SystemMutexHandle{fd};
}

void closeSystemMutex(SystemMutexHandle* mutex) {
  if (mutex == nullptr) return;
  close(mutex->fd);  // closing the only descriptor of the open file releases the lock
  delete mutex;
}

}  // namespace platform
