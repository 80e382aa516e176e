#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/kernel/SystemMutex.h"

namespace {

using platform::SystemMutexResult;

// Points the runtime folder at a fresh folder while alive.
struct RuntimeFolder {
  RuntimeFolder() {
    char pattern[] = "/tmp/sysmutex_XXXXXX";
    path = mkdtemp(pattern);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    hadOld = old != nullptr;
    if (hadOld) previous = old;
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  ~RuntimeFolder() {
    if (hadOld) {
      setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(path);
  }
  std::string path;
  std::string previous;
  bool hadOld = false;
};

// What a fresh process gets when it asks for the mutex.
SystemMutexResult resultInChildProcess(const char* name) {
  const pid_t child = fork();
  if (child == 0) {
    SystemMutexResult result;
    platform::SystemMutexHandle* handle = platform::createSystemMutex(name, result);
    platform::closeSystemMutex(handle);
    _exit(static_cast<int>(result));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return static_cast<SystemMutexResult>(WEXITSTATUS(status));
}

TEST(SystemMutex, OneHolderAtATimeAcrossProcessesUntilClosed) {
  RuntimeFolder folder;
  SystemMutexResult result;
  platform::SystemMutexHandle* first = platform::createSystemMutex("Game-MUTEX", result);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(result, SystemMutexResult::Created);
  EXPECT_TRUE(std::filesystem::exists(folder.path + "/Game-MUTEX.lock"));

  EXPECT_EQ(resultInChildProcess("Game-MUTEX"), SystemMutexResult::AlreadyExists);
  // Another handle in the same process is refused as well.
  EXPECT_EQ(platform::createSystemMutex("Game-MUTEX", result), nullptr);
  EXPECT_EQ(result, SystemMutexResult::AlreadyExists);
  // Another name is another mutex.
  EXPECT_EQ(resultInChildProcess("Other-MUTEX"), SystemMutexResult::Created);

  platform::closeSystemMutex(first);
  EXPECT_EQ(resultInChildProcess("Game-MUTEX"), SystemMutexResult::Created);
}

TEST(SystemMutex, AHolderThatEndsWithoutClosingLeavesTheMutexFree) {
  RuntimeFolder folder;
  const pid_t child = fork();
  if (child == 0) {
    SystemMutexResult result;
    platform::createSystemMutex("Game-MUTEX", result);
    _exit(result == SystemMutexResult::Created ? 0 : 1);  // never closed
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  SystemMutexResult result;
  platform::SystemMutexHandle* handle = platform::createSystemMutex("Game-MUTEX", result);
  EXPECT_EQ(result, SystemMutexResult::Created);
  platform::closeSystemMutex(handle);
}

TEST(SystemMutex, TheLockFileStaysInItsFolderWhateverTheName) {
  RuntimeFolder folder;
  EXPECT_EQ(platform::systemMutexPath("QEV-TavrinSteam-MUTEX"), folder.path + "/QEV-TavrinSteam-MUTEX.lock");
  EXPECT_EQ(platform::systemMutexPath("../../etc/x"), folder.path + "/.._.._etc_x.lock");
  EXPECT_EQ(platform::systemMutexPath(".."), folder.path + "/_...lock");
  // Without a usable runtime folder: /tmp, apart per user.
  setenv("XDG_RUNTIME_DIR", "relative/folder", 1);
  EXPECT_EQ(platform::systemMutexPath("M"), "/tmp/M-" + std::to_string(getuid()) + ".lock");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(platform::systemMutexPath("M"), "/tmp/M-" + std::to_string(getuid()) + ".lock");
}

TEST(SystemMutex, ARuntimeFolderThatTakesNoFilesFallsBackToTheSharedFolder) {
  RuntimeFolder folder;
  // The process file system is a folder in which nobody, not even the super-user, makes files.
  setenv("XDG_RUNTIME_DIR", "/proc", 1);
  const std::string name = "FallbackTest-" + std::to_string(getpid()) + "-MUTEX";
  const std::string shared = "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
  SystemMutexResult result;
  platform::SystemMutexHandle* first = platform::createSystemMutex(name.c_str(), result);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(result, SystemMutexResult::Created);
  EXPECT_TRUE(std::filesystem::exists(shared));
  // A second instance with the same unusable folder meets the first at the same file.
  EXPECT_EQ(resultInChildProcess(name.c_str()), SystemMutexResult::AlreadyExists);
  platform::closeSystemMutex(first);
  EXPECT_EQ(resultInChildProcess(name.c_str()), SystemMutexResult::Created);
  std::filesystem::remove(shared);
}

TEST(SystemMutex, ALockFileThatCannotBeOpenedIsAFailureNotAnotherInstance) {
  RuntimeFolder folder;
  // A folder where the lock file should be: it cannot be opened for writing.
  std::filesystem::create_directory(folder.path + "/Game-MUTEX.lock");
  SystemMutexResult result;
  EXPECT_EQ(platform::createSystemMutex("Game-MUTEX", result), nullptr);
  EXPECT_EQ(result, SystemMutexResult::Failed);
}

}  // namespace
