#include "tests/support/XServerTest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace testsupport {

namespace {

constexpr const char* kChildVariable = "DOVK_X11_TEST_CHILD";

// Reads what a descriptor gives until it closes (closed is then set) or the deadline passes.
std::string readUntil(int fd, std::chrono::steady_clock::time_point deadline, bool stopAtNewline,
                      bool* closed = nullptr) {
  std::string text;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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
    const char* arguments[] = {"Xvfb",        "-displayfd", "3",   "-screen",  "0",
                               "1024x768x24", "-nolisten",  "tcp", "-noreset", nullptr};
    const int failed = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (failed != 0) {
      m_pid = -1;
      close(pipeFds[0]);
      reason = "Xvfb could not be run (install the xvfb package)";
      return false;
    }
    const std::string number = readUntil(pipeFds[0], std::chrono::steady_clock::now() + std::chrono::seconds(15), true);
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

// A window manager on the server, stopped with the object (before the server).
class WindowManager {
 public:
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager() { stopProcess(m_pid); }

  // False, with the reason, when none could be started on the display.
  bool start(const std::string& display, std::string& reason) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string entry = *variable;
      if (entry.rfind("DISPLAY=", 0) != 0) environment.push_back(entry);
    }
    environment.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const char* arguments[] = {"openbox", "--sm-disable", nullptr};
    const int failed =
        posix_spawnp(&m_pid, "openbox", &actions, nullptr, const_cast<char* const*>(arguments), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      m_pid = -1;
      reason = "openbox could not be run (install the openbox package)";
      return false;
    }
    if (!waitUntilManaging(display)) {
      stopProcess(m_pid);
      reason = "openbox did not take the display within 15 s";
      return false;
    }
    return true;
  }

 private:
  // A window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK).
  static bool waitUntilManaging(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return false;
    const Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool managing = false;
    while (!managing && std::chrono::steady_clock::now() < deadline) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(connection, DefaultRootWindow(connection), check, 0, 1, False, XA_WINDOW, &type, &format,
                             &count, &after, &data) == Success) {
        managing = count == 1;
      }
      if (data != nullptr) XFree(data);
      if (!managing) usleep(20000);
    }
    XCloseDisplay(connection);
    return managing;
  }

  pid_t m_pid = -1;
};

}  // namespace

bool inXServerChild() { return std::getenv(kChildVariable) != nullptr; }

void runInChildOnXServer(XServerOptions options) {
  XvfbServer server;
  std::string reason;
  if (!server.start(reason)) GTEST_SKIP() << "No X server for this test: " << reason;
  WindowManager manager;
  if (options.windowManager && !manager.start(server.display(), reason)) {
    GTEST_SKIP() << "No window manager for this test: " << reason;
  }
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

}  // namespace testsupport
