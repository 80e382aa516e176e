// The game binary as a process: a second instance is refused while the first runs, and the last
// frame can be written to a PNG file. The processes run headless in a scratch folder, which is also
// their runtime folder, so the single-instance lock is this test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/framework/GameMain.h"
#include "game/framework/SteamAchievement.h"
#include "platform/kernel/SystemMutex.h"
#include "source/Core/system/WinTargetSystem.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace Tavrin;

extern char** environ;

namespace {

// A started game process; killed (it was started here) if still running at the end.
class GameProcess {
 public:
  GameProcess(const std::string& folder, const std::vector<std::string>& arguments, const std::string& name)
      : output_(folder + "/" + name + ".out") {
    std::vector<std::string> args = {TAVRIN_BINARY};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string entry = *variable;
      if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
          entry.rfind("SDL_AUDIODRIVER=", 0) == 0 || entry.rfind("LANG=", 0) == 0 || entry.rfind("LC_ALL=", 0) == 0)
        continue;
      env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + folder);
    env.push_back("SDL_VIDEODRIVER=offscreen");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("LANG=en_US.UTF-8");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~GameProcess() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Waits for the end; the exit status, or -1000 when it did not end normally.
  int wait() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1000;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
  }
  // As wait, but gives up after the limit (-1001; the process is killed at the end of the test).
  int waitAtMost(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      const pid_t ended = waitpid(pid_, &status, WNOHANG);
      if (ended == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
      }
      if (ended < 0) return -1000;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1001;
  }
  std::string output() const { return frameworktest::readText(output_); }

 private:
  std::string output_;
  pid_t pid_ = -1;
  bool ended_ = false;
};

// Whether the process holds an exclusive file lock on the file (as the kernel lists it).
bool holdsLock(pid_t pid, const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, owner, file;
    fields >> number >> kind >> mode >> access >> owner >> file;
    if (kind != "FLOCK" || owner != std::to_string(pid)) continue;
    // major:minor:inode
    const std::string inode = file.substr(file.rfind(':') + 1);
    if (inode == std::to_string(info.st_ino)) return true;
  }
  return false;
}

struct RuntimeFolder {
  explicit RuntimeFolder(const std::string& path) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old != nullptr) previous = old;
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  ~RuntimeFolder() {
    if (previous.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    }
  }
  std::string previous;
};

TEST(GameBinary, ASecondInstanceShowsItsMessageAndExitsWithMinusOne) {
  frameworktest::ScratchDirectory scratch;
  RuntimeFolder runtime(scratch.path());
  GameProcess first(scratch.path(), {}, "first");
  ASSERT_GT(first.pid(), 0);
  const std::string lockFile = platform::systemMutexPath("QEV-TavrinSteam-MUTEX");
  ASSERT_EQ(lockFile, scratch.path() + "/QEV-TavrinSteam-MUTEX.lock");
  // Starting takes a few seconds under the sanitizers.
  const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
  while (!holdsLock(first.pid(), lockFile) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(holdsLock(first.pid(), lockFile)) << first.output();

  // Another process: the box (on the standard error stream without a display) and exit code -1.
  GameProcess second(scratch.path(), {"--frames", "5"}, "second");
  EXPECT_EQ(second.wait(), 255);
  EXPECT_NE(second.output().find("[Error] Game is already running."), std::string::npos) << second.output();

  // The main function itself, in this process: the box through the sink, in the user's language,
  // and nothing started.
  struct Case {
    const char* lang;
    const char* text;
  };
  const Case cases[] = {{"en_US.UTF-8", "Game is already running."}, {"ja_JP.UTF-8", "ゲームは既に起動しています。"}};
  for (const Case& c : cases) {
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", c.lang, 1);
    testsupport::MessageBoxRecorder boxes;
    EXPECT_EQ(gameMain(), -1);
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.text);
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[0].icon, platform::MessageBoxIcon::Information);
    EXPECT_EQ(shown[0].buttons, platform::MessageBoxButtons::Ok);
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_EQ(getSteamAchievements().started, 0);
    EXPECT_EQ(getSteamAchievements().achievements, nullptr);
    EXPECT_EQ(Dovk::Core::System::CWinTargetSystem::s_singleton, nullptr);
  }
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_TRUE(holdsLock(first.pid(), lockFile));
}

TEST(GameBinary, TheScreenshotIsTheLastFrameReadFromTheBackBuffer) {
  frameworktest::ScratchDirectory scratch;
  {
    std::ofstream settings(scratch.path() + "/settings.ini");
    settings << "[Settings]\nResolutionWidth=480\nResolutionHeight=300\nWindowMode=0\n";
  }
  GameProcess game(scratch.path(), {"--frames", "3", "--screenshot", "last frame.png"}, "game");
  ASSERT_EQ(game.wait(), 0) << game.output();

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string file = scratch.path() + "/last frame.png";
  ASSERT_NE(png_image_begin_read_from_file(&image, file.c_str()), 0) << game.output();
  // The back buffer has the window's size; the picture is the cleared screen, opaque black.
  EXPECT_EQ(image.width, 480u);
  EXPECT_EQ(image.height, 300u);
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
  std::size_t notBlack = 0;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    if (pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0 || pixels[i + 3] != 255) ++notBlack;
  }
  EXPECT_EQ(notBlack, 0u);
}

TEST(GameBinary, TerminationEndsTheGameAsQuittingDoesAndKeepsTheSettings) {
  frameworktest::ScratchDirectory scratch;
  RuntimeFolder runtime(scratch.path());
  {
    std::ofstream settings(scratch.path() + "/settings.ini");
    settings << "[Settings]\nResolutionWidth=480\nResolutionHeight=300\nBgmVolume=5\n";
  }
  GameProcess game(scratch.path(), {}, "game");
  ASSERT_GT(game.pid(), 0);
  // The achievement callbacks run once the frame loop runs, which is after the window exists.
  const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
  while (game.output().find("Received stats and achievements") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(game.output().find("Received stats and achievements"), std::string::npos) << game.output();
  ASSERT_EQ(kill(game.pid(), SIGTERM), 0);
  // Shutting down takes a few seconds under the sanitizers; a game that ignores the signal never
  // ends.
  EXPECT_EQ(game.waitAtMost(testsupport::kHangBackstop), 0) << game.output();
  const std::string written = frameworktest::readText(scratch.path() + "/settings.ini");
  EXPECT_NE(written.find("ResolutionWidth=480\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("BgmVolume=5\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("KeyboardRSRight=205\r\n"), std::string::npos) << written;
}

TEST(GameBinary, AScreenshotThatCannotBeWrittenFailsTheRunWithTheReason) {
  frameworktest::ScratchDirectory scratch;
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {{"missing/shot.png", "No such file or directory"}, {".", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::filesystem::remove(scratch.path() + "/settings.ini");
    GameProcess game(scratch.path(), {"--frames", "2", "--screenshot", c.path}, "game");
    EXPECT_EQ(game.wait(), 1);
    const std::string output = game.output();
    EXPECT_NE(output.find(std::string("screenshot \"") + c.path + "\" could not be written: "), std::string::npos)
        << output;
    EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    // The rest of the shutdown still ran.
    EXPECT_TRUE(std::filesystem::exists(scratch.path() + "/settings.ini"));
  }
}

TEST(GameBinary, BadOptionsAreRefusedWithTheUsage) {
  frameworktest::ScratchDirectory scratch;
  const std::vector<std::vector<std::string>> cases = {{"--frames"},     {"--frames", "x"},    {"--frames", "-1"},
                                                       {"--screenshot"}, {"--screenshot", ""}, {"--nothing"}};
  for (const auto& arguments : cases) {
    GameProcess game(scratch.path(), arguments, "game");
    EXPECT_EQ(game.wait(), 2) << arguments[0];
    EXPECT_NE(game.output().find("usage: tavrin [--frames N] [--screenshot FILE.png]"), std::string::npos);
  }
}

}  // namespace
