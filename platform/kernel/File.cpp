#include "platform/kernel/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int openFile(const char* path, EFileOpen how) {
  if (path == nullptr) return -1;
  int flags = O_RDONLY;
  switch (how) {
    case EFileOpen::kRead:
      flags = O_RDONLY;
      break;
    case EFileOpen::kWriteCreateTruncate:
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case EFileOpen::kReadWrite:
      flags = O_RDWR;
      break;
  }
  int descriptor;
  do {
    descriptor = ::open(path, flags | O_CLOEXEC, 0644);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

void closeFile(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);
}

bool statFile(const char* path, std::uint64_t* size) {
  if (path == nullptr) return false;
  struct stat status {};
  if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (size != nullptr) *size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool seekFile(int descriptor, std::uint64_t position) {
  if (descriptor < 0 || position > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return ::lseek(descriptor, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

bool readFile(int descriptor, void* destination, std::uint32_t size) {
  if (descriptor < 0 || (destination == nullptr && size != 0)) return false;
  auto* out = static_cast<unsigned char*>(destination);
  std::uint32_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(descriptor, out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::uint32_t>(got);
  }
  return true;
}

bool writeFile(int descriptor, const void* source, std::uint32_t size) {
  if (descriptor < 0 || (source == nullptr && size != 0)) return false;
  const auto* in = static_cast<const unsigned char*>(source);
  std::uint32_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(descriptor, in + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::uint32_t>(put);
  }
  return true;
}

bool removeFile(const char* path) { return path != nullptr && ::unlink(path) == 0; }

}  // namespace platform
