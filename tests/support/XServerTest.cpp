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
#include <X11/Xutil.h>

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

namespace {

::Window findTitledWindow(Display* display, ::Window start, const std::string& title) {
  // The title as the window system stores it (SDL writes it as UTF-8 text).
  XTextProperty name{};
  if (XGetWMName(display, start, &name) != 0 && name.value != nullptr) {
    const bool same = title == std::string(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
    if (same) return start;
  }
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, start, &root, &parent, &children, &count) == 0) return 0;
  ::Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) found = findTitledWindow(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

Desktop::Desktop() : display_(XOpenDisplay(nullptr)) {
  if (display_ != nullptr) XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
}

Desktop::~Desktop() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

unsigned long Desktop::findWindow(const std::string& title) const {
  return display_ != nullptr ? findTitledWindow(display_, DefaultRootWindow(display_), title) : 0;
}

unsigned long Desktop::waitForWindow(const std::string& title, bool shown, std::chrono::milliseconds within) const {
  const auto deadline = std::chrono::steady_clock::now() + within;
  unsigned long window = findWindow(title);
  while ((window != 0) != shown && std::chrono::steady_clock::now() < deadline) {
    usleep(20000);
    window = findWindow(title);
  }
  return window;
}

void Desktop::sendProtocol(unsigned long window, const char* protocol, long token) {
  if (display_ == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, protocol, False));
  event.xclient.data.l[1] = token;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void Desktop::sendDeleteRequest(unsigned long window) { sendProtocol(window, "WM_DELETE_WINDOW", CurrentTime); }

void Desktop::sendPing(unsigned long window, long token) { sendProtocol(window, "_NET_WM_PING", token); }

bool Desktop::pingAnswered(long token, std::chrono::milliseconds within) {
  if (display_ == nullptr) return false;
  const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display_) > 0) {
      XEvent event{};
      XNextEvent(display_, &event);
      if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == ping &&
          event.xclient.data.l[1] == token) {
        return true;
      }
    }
    usleep(10000);
  }
  return false;
}

void Desktop::resize(unsigned long window, int width, int height) {
  if (display_ == nullptr) return;
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display_);
}

}  // namespace testsupport
