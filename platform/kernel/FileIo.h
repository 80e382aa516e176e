#pragma once
// Plain file calls of the platform (POSIX underneath): open, read, write, flush to disk, rename,
// make a folder, remove; and on top of them the two things the game's user files need: reading a
// whole small file and replacing a file atomically. Any thread may call them; each call works on
// its own descriptor.
//
// Tests cannot make writes fail by permissions when they run as root, so every call asks an
// optional fault hook first, which can make it fail with an error number.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::fileio {

enum class OpenMode {
  Read,                   // existing file, read only
  WriteCreateTruncate,    // created when missing, emptied when present, permission to write
};

// A file descriptor, or -1 when the open failed.
int open(const std::string& path, OpenMode mode);
// Bytes read (0 at the end), or -1 on an error. Retries interrupted calls.
long read(int fd, void* buffer, std::size_t size);
// Writes everything or fails: true when all bytes were written.
bool writeAll(int fd, const void* data, std::size_t size);
// Flushes the file's data to the disk.
bool sync(int fd);
bool close(int fd);
// Replaces to (when present) by from in one step.
bool rename(const std::string& from, const std::string& to);
// True when the folder exists afterwards (made now or already there).
bool makeDirectory(const std::string& path);
bool remove(const std::string& path);
bool exists(const std::string& path);
// The error number of the last failed call of this thread.
int lastError();

// Reads the whole file into out. False (out empty) when it cannot be opened or read.
bool readFile(const std::string& path, std::vector<std::uint8_t>& out);

// Replaces the file at path with data so that a crash or a failure at any point leaves either the
// old file or the new one, never a mix: the data go to path + ".tmp", are flushed to the disk and
// the temporary file is renamed over path (then the folder is flushed so the rename lasts). On a
// failure the temporary file is removed and the old file is untouched.
bool replaceFile(const std::string& path, const void* data, std::size_t size);

enum class FileOp { Open, Read, Write, Sync, Close, Rename, MakeDirectory, Remove };
// Asked before every call: a non-zero result makes the call fail with that error number. A write
// hook that fails lets the bytes of earlier writes stand, as a full disk does.
using FileFaultHook = std::function<int(FileOp op, const std::string& path)>;
// Tests only; an empty hook brings back normal calls.
void setFileFaultHookForTesting(FileFaultHook hook);

}  // namespace platform::fileio
