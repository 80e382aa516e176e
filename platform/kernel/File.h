#pragma once
// The platform's file layer (POSIX underneath, in place of the runtime's _open/_read/_lseeki64
// family and the file calls of the other platform): open, read, write, seek, flush to disk,
// rename, make a folder, remove; and on top of them what user files need: reading a whole small
// file and replacing a file atomically.
//
// Descriptors are plain ints; -1 means none. Any thread may call these; a descriptor must not be
// used by two threads at the same time.
//
// Tests cannot make writes fail by permissions when they run as root, so the calls that can fail
// on a working disk ask an optional fault hook first, which can make them fail with an error
// number (see setFileFaultHookForTesting).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// How a file is opened. Files are always opened in binary: the text translation of the other
// platform does not exist here.
enum class EFileOpen {
  kRead,                 // existing file, reading only
  kWriteCreateTruncate,  // created when missing (mode 0644), emptied when present, writing only
  kReadWrite,            // existing file, reading and writing
};

// Opens the regular file at path (links followed) without waiting on whatever is under the name:
// a FIFO or a device there, or at the end of a link, would block the caller until some other
// process answered, so the open never waits and anything but a regular file is refused (EISDIR
// for a folder, ENODEV for the others) and left as it was (kWriteCreateTruncate empties only a
// regular file). The kind is that of the file opened, not of the name looked at before: another
// process may swap the name at any moment. Returns the descriptor, or -1 when the file is refused
// or cannot be opened.
int openFile(const std::string& path, EFileOpen how);
// Opens the output a command-line tool's user named, for writing (created with mode 0644 or
// emptied), whatever is under the name: a device or a FIFO is written as the user asked. Never
// for names the game reads or writes, which go through openFile.
int openCommandOutput(const std::string& path);
// Releases the descriptor; false when the system reported a failure (the descriptor is released
// all the same). Ignores -1.
bool closeFile(int descriptor);
// True when the path names an existing regular file; its size goes to size when not null.
// Directories and other special files count as missing.
[[nodiscard]] bool statFile(const std::string& path, std::uint64_t* size);
// True when a file, folder or other thing is there at the end of the path's links: a link that
// leads nowhere names nothing.
bool fileExists(const std::string& path);
// True when anything has the path as its name, a link that leads nowhere too: a new name made there
// (a link, a rename over it) would take the place of what is there.
bool nameTaken(const std::string& path);
// The absolute path that path names once every symbolic link, "." and ".." in it is followed;
// false (out untouched) when it names nothing that exists.
[[nodiscard]] bool resolvePath(const std::string& path, std::string& out);
// The absolute path of the file open under descriptor, as the system knows it now (the links the
// open went through are followed); false when the system cannot tell (no /proc).
[[nodiscard]] bool openFilePath(int descriptor, std::string& out);
// True when the file open under descriptor is the regular file that path names now, a link at the
// end of path not followed: the same file of the same device, not merely one with the same
// contents.
[[nodiscard]] bool isOpenFileAt(int descriptor, const std::string& path);
// Moves the file position to position bytes from the start; false on failure.
[[nodiscard]] bool seekFile(int descriptor, std::uint64_t position);
// Reads exactly size bytes at the file position. False when the call fails or the file ends
// first: a short read is a failure, never a partial success.
[[nodiscard]] bool readFile(int descriptor, void* destination, std::size_t size);
// Reads exactly size bytes from position bytes into the file, without using or moving the file
// position; false as for readFile.
[[nodiscard]] bool readFileAt(int descriptor, std::uint64_t position, void* destination, std::size_t size);
// Reads at most size bytes at the file position: the count read, 0 at the end of the file, -1 on
// an error. Retries interrupted calls.
long readFilePart(int descriptor, void* destination, std::size_t size);
// Reads until size bytes are in or the file ends: the count read, or -1 on an error.
long readFileUpTo(int descriptor, void* destination, std::size_t size);
// Writes exactly size bytes at the file position; false when not all of them were written.
[[nodiscard]] bool writeFile(int descriptor, const void* source, std::size_t size);
// Flushes the file's data to the disk.
[[nodiscard]] bool syncFile(int descriptor);
// Replaces to (when present) by from in one step.
[[nodiscard]] bool renameFile(const std::string& from, const std::string& to);
// True when the folder exists afterwards (made now or already there).
bool makeDirectory(const std::string& path);
// Removes a file; false when it could not be removed.
bool removeFile(const std::string& path);
// The error number of the last failed call of this thread.
int lastFileError();

// The name a damaged user file is kept under beside its own: "<path>.damaged", or the first free
// "<path>.damaged.N" (N from 1 to 999) when copies kept by earlier runs (or anything else, a link
// leading nowhere too) have those names (see nameTaken); empty when all are taken.
std::string freeAsidePath(const std::string& path);
// The name among those under which the file at path (at the end of its links) is kept aside
// already: a second name of that very file, as linkFile gives it, made by an earlier run that found
// it damaged too; empty when it has none.
std::string keptAsidePath(const std::string& path);
// Gives the file at from (at the end of its links) the second name to, in the same file system, so
// that it stays under that name when from is replaced or removed; false (lastFileError() says
// why) when to exists or the file system cannot.
[[nodiscard]] bool linkFile(const std::string& from, const std::string& to);

// Reads the whole regular file (opened as openFile does) into out. False (out empty) when it cannot be
// opened or read, or holds more than maxSize bytes (EFBIG): files that are read whole are small,
// and an endless or huge one must not take the memory. When error is not null it says why in
// words ("\"settings.ini\" is not a regular file").
[[nodiscard]] bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& out,
                                 std::size_t maxSize = SIZE_MAX, std::string* error = nullptr);

// Replaces the file at path with data so that a crash or a failure at any point leaves either the
// old file or the new one, never a mix: the data go to a new file in the folder of the file
// replaced, are flushed to the disk and the new file is renamed over path (then the folder is
// flushed so the rename lasts). The new file has no name while its data are written (O_TMPFILE);
// only once they are whole on the disk, with the permissions it is to have, is it given a name of
// the game's own beside path, "<name>.tavrin-<16 random hex digits>.tmp", and renamed over path.
// Where the file system makes no file without a name it gets that name when it is made (exclusively,
// never opened through a link). From before it has a name until it has taken path's place, the
// writer holds a lock (flock) on it, which the system lets go when the writer dies: a file under
// such a name whose lock is free is what a write cut short left (a crash, a kill), and the next
// write of that file removes it. So a crash leaves at most one such file beside a file, and nothing
// else beside it (a file of the user's, whatever its name or mode, a link, a file with a second
// name, a write going on) is ever touched. Writes into one folder take turns, in this process and
// in others (a lock on the folder): a second writer of the same file waits for the first, and
// every write that succeeds put its whole data under path. The new file gets the permission bits
// of the file it replaces, or those the user's file mode mask gives a new file. On a failure the
// new file is removed, the old file is untouched, lastFileError() holds the reason and, when error
// is not null, it says which step failed in words that name the file ("creating a temporary file
// beside "savedata/savedata.sav" failed: Permission denied"). A read-only file (no write
// permission bit, or not writable by this process) is left as it is and the call fails with
// EACCES; a symbolic link is kept and the file it leads to is replaced, or made where it leads when
// it leads nowhere yet. Only a regular file is replaced: anything else under the name or at the
// end of a link (a FIFO, a device node, a folder) is left as it is and the call fails with ENODEV
// (EISDIR for a folder). User files are read through openFile and written through this call, so
// neither waits on nor replaces what is not theirs.
[[nodiscard]] bool replaceFile(const std::string& path, const void* data, std::size_t size,
                               std::string* error = nullptr);

enum class EFileOp { kOpen, kRead, kWrite, kSync, kClose, kRename, kMakeDirectory, kRemove };
// Asked before every call of that kind with its path (for descriptors, the path they were opened
// with; for the new file of a replacement, the temporary name it is to have): a non-zero result
// makes the call fail with that error number. A write hook that fails lets the bytes of earlier
// writes stand, as a full disk does; writes go out in pieces of 64 KiB.
using FileFaultHook = std::function<int(EFileOp op, const std::string& path)>;
// Tests only; an empty hook brings back normal calls.
void setFileFaultHookForTesting(FileFaultHook hook);

}  // namespace platform
