#pragma once
// A named mutex that spans processes, for "only one instance runs". It is an exclusive lock on a
// file named after the mutex in a folder every instance of the same user agrees on: the runtime
// folder ($XDG_RUNTIME_DIR) when there is one and the file can be made there, else /tmp with the
// user id in the file name. The
// lock belongs to the open file, so it goes away with the process however the process ends; the
// file itself stays (removing it would let two instances lock two different files).
#include <string>

namespace platform {

struct SystemMutexHandle;

enum class SystemMutexResult {
  Created,        // this process holds the mutex now
  AlreadyExists,  // another holder (another process, or another handle of this one) has it
  Failed,         // the lock file could not be made or locked
};

// Creates and takes the mutex. The handle is returned only with Created; close it to give the
// mutex up.
SystemMutexHandle* createSystemMutex(const char* name, SystemMutexResult& result);
void closeSystemMutex(SystemMutexHandle* mutex);

// The lock file that stands for the mutex of that name. Characters other than letters, digits,
// '.', '-' and '_' become '_', so a name can never leave the folder.
std::string systemMutexPath(const char* name);

}  // namespace platform
