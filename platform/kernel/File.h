#pragma once
// Low-level file input and output of the platform layer (the runtime's _open/_read/_lseeki64
// family). Descriptors are plain ints; -1 means none. Any thread may call these; a descriptor
// must not be used by two threads at the same time.
#include <cstdint>

namespace platform {

// How a file is opened. Files are always opened in binary: the text translation of the other
// platform does not exist here.
enum class EFileOpen {
  kRead,                 // existing file, reading only
  kWriteCreateTruncate,  // created when missing (mode 0644), emptied when present, writing only
  kReadWrite,            // existing file, reading and writing
};

// Returns the descriptor, or -1 when the file cannot be opened.
int openFile(const char* path, EFileOpen how);
// Ignores -1.
void closeFile(int descriptor);
// True when the path names an existing regular file; its size goes to size when not null.
// Directories and other special files count as missing.
bool statFile(const char* path, std::uint64_t* size);
// Moves the file position to position bytes from the start; false on failure.
bool seekFile(int descriptor, std::uint64_t position);
// Reads exactly size bytes at the file position. False when the call fails or the file ends
// first: a short read is a failure, never a partial success.
bool readFile(int descriptor, void* destination, std::uint32_t size);
// Writes exactly size bytes at the file position; false when not all of them were written.
bool writeFile(int descriptor, const void* source, std::uint32_t size);
// Removes a file; false when it could not be removed.
bool removeFile(const char* path);

}  // namespace platform
