// The pointer position as an X server reports it. SDL's video driver is chosen once per process,
// and the other tests run with the offscreen one, so each test here starts a virtual X server
// (Xvfb) and runs itself again in a child process on it. Where Xvfb is missing or does not start,
// the test is skipped with the reason.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/InputDevice.h"
#include "platform/ui/Window.h"

extern char** environ;

namespace {

constexpr const char* kChildVariable = "DOVK_X11_TEST_CHILD";

bool inChild() { return std::getenv(kChildVariable) != nullptr; }

// Reads what a descriptor gives until it closes (closed is then set) or the deadline passes.
std::string readUntil(int fd, std::chrono::steady_clock::time_point deadline, bool stopAtNewline,
                      bool* closed = nullptr) {
  std::string text;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      if (closed != nullptr) *closed = true;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
    if (stopAtNewline && text.find('\n') != std::string::npos) break;
  }
  return text;
}

void stopProcess(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

// A virtual X server on a display number it picks itself, stopped with the object.
class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() { stopProcess(m_pid); }

  // False, with the reason, when no server could be started.
  bool start(std::string& reason) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
      reason = "no pipe";
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server writes its display number to descriptor 3 once it accepts clients.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* arguments[] = {"Xvfb",   "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten",
                               "tcp",    "-noreset",   nullptr};
    const int failed = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (failed != 0) {
      m_pid = -1;
      close(pipeFds[0]);
      reason = "Xvfb could not be run (install the xvfb package)";
      return false;
    }
    const std::string number =
        readUntil(pipeFds[0], std::chrono::steady_clock::now() + std::chrono::seconds(15), true);
    close(pipeFds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
      stopProcess(m_pid);
      reason = "Xvfb did not start within 15 s";
      return false;
    }
    m_display = ":" + number.substr(0, number.find('\n'));
    return true;
  }
  const std::string& display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

// Runs the current test again in a child process on a new X server. Its output comes back in
// output; the result says whether it passed (a skip in the child is reported as one here).
void runInChildOnXServer() {
  XvfbServer server;
  std::string reason;
  if (!server.start(reason)) GTEST_SKIP() << "No X server for this test: " << reason;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0) continue;
    if (entry.rfind("GTEST_", 0) == 0) continue;  // sharding and output settings are the parent's
    environment.push_back(entry);
  }
  environment.push_back("DISPLAY=" + server.display());
  environment.push_back("SDL_VIDEODRIVER=x11");
  environment.push_back(std::string(kChildVariable) + "=1");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  std::string self = "/proc/self/exe";
  char* arguments[] = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
  pid_t child = -1;
  const int failed = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (failed != 0) {
    close(pipeFds[0]);
    FAIL() << "the test binary could not run itself";
  }
  bool ended = false;
  const std::string output =
      readUntil(pipeFds[0], std::chrono::steady_clock::now() + std::chrono::seconds(60), false, &ended);
  close(pipeFds[0]);
  int status = 0;
  // Its output closes as it exits; a child still writing after 60 s is stopped.
  if (!ended) kill(child, SIGKILL);
  waitpid(child, &status, 0);
  ASSERT_TRUE(ended) << "the child did not end within 60 s:\n" << output;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  if (output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << output;
}

std::intptr_t ignoreMessages(platform::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

TEST(SdlCursorX11, ThePositionIsWhereThePointerIsInsideOrOutsideTheWindowBeforeAnyMotion) {
  if (!inChild()) {
    runInChildOnXServer();
    return;
  }
  platform::WindowClassDesc windowClass;
  windowClass.className = "CursorTest";
  windowClass.proc = ignoreMessages;
  ASSERT_TRUE(platform::registerWindowClass(windowClass));
  platform::WindowCreateDesc desc;
  desc.className = "CursorTest";
  desc.style = platform::kStylePopup | platform::kStyleVisible;
  desc.x = 100;
  desc.y = 80;
  desc.width = 320;
  desc.height = 200;
  platform::WindowHandle window = platform::createWindow(desc);
  ASSERT_NE(window, nullptr);
  std::unique_ptr<platform::input::InputSystem> system = platform::input::createInputSystem(nullptr);
  ASSERT_NE(system, nullptr);
  // Without a window manager the window stands where it was asked to.
  int windowX = 0, windowY = 0;
  SDL_GetWindowPosition(static_cast<SDL_Window*>(platform::nativeWindow(window)), &windowX, &windowY);
  ASSERT_EQ(windowX, 100);
  ASSERT_EQ(windowY, 80);

  struct Case {
    int screenX;
    int screenY;
    int clientX;
    int clientY;
  };
  // The first case comes before the program has seen any motion of its own.
  const Case cases[] = {{150, 130, 50, 50}, {10, 20, -90, -60}, {700, 500, 600, 420}, {100, 80, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screenX) + "," + std::to_string(c.screenY));
    SDL_WarpMouseGlobal(c.screenX, c.screenY);
    int x = -1, y = -1;
    EXPECT_TRUE(system->getCursorPos(x, y));
    EXPECT_EQ(x, c.clientX);
    EXPECT_EQ(y, c.clientY);
  }
  system.reset();
  platform::destroyWindow(window);
  platform::shutdownWindowSystem();
}

}  // namespace
