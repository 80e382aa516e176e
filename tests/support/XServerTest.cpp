#include "tests/support/XServerTest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace testsupport {

namespace {

constexpr const char* kChildVariable = "DOVK_X11_TEST_CHILD";
// How long the X server and the window manager may take to start: a backstop on a busy machine.
constexpr std::chrono::seconds kStartBackstop{60};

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

// Reads a child's output until it closes (closed is then set) or the deadline passes, each line
// marked with the seconds since `started` at which it came.
std::string readStamped(int fd, std::chrono::steady_clock::time_point started,
                        std::chrono::steady_clock::time_point deadline, bool* closed) {
  std::string stamped;
  bool lineStart = true;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      if (closed != nullptr) *closed = true;
      break;
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%7.1f] ",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    for (ssize_t i = 0; i < got; ++i) {
      if (lineStart) stamped += stamp;
      stamped += buffer[i];
      lineStart = buffer[i] == '\n';
    }
  }
  return stamped;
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
    const std::string number = readUntil(pipeFds[0], std::chrono::steady_clock::now() + kStartBackstop, true);
    close(pipeFds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
      stopProcess(m_pid);
      reason = "Xvfb did not start within " + std::to_string(kStartBackstop.count()) + " s";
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

// The scheduling state of a process ('R' running, 'S' waiting, 'T' stopped...), '?' when gone.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return '?';
  // The name in parentheses may hold spaces: the state follows its closing parenthesis.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

// A window manager on the server, stopped with the object (before the server).
class WindowManager {
 public:
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager() {
    if (m_lateness.joinable()) {
      {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
      }
      m_wake.notify_all();
      m_lateness.join();
    }
    stopProcess(m_pid);
  }

  // Makes the running window manager late: stopped for `late` at a time, then let run for a
  // while and on until it waits again (for news from the X server or a reply), so that what it
  // was doing is done in one go (a stop for each of its round trips to the server would make it
  // slower than late) and it never starves however busy the machine is.
  void makeLate(std::chrono::milliseconds late) {
    m_lateness = std::thread([this, late] {
      std::unique_lock lock(m_mutex);
      const auto stopped = [this] { return m_stopping; };
      while (!m_stopping) {
        kill(m_pid, SIGSTOP);
        m_wake.wait_for(lock, late, stopped);
        kill(m_pid, SIGCONT);
        if (m_wake.wait_for(lock, late / 2, stopped)) break;
        for (char state = processState(m_pid); state == 'R' || state == 'T'; state = processState(m_pid)) {
          if (m_wake.wait_for(lock, std::chrono::milliseconds(1), stopped)) break;
        }
      }
    });
  }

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
      reason = "openbox did not take the display within " + std::to_string(kStartBackstop.count()) + " s";
      return false;
    }
    return true;
  }

 private:
  // A window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK) before it
  // manages windows: openbox drops a map asked of it until then, and a program whose window it
  // dropped would wait for it for ever. It has started once it has framed a window of its own (a
  // probe, whose map is asked again until the window manager takes it).
  static bool waitUntilManaging(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return false;
    const ::Window root = DefaultRootWindow(connection);
    const ::Window probe = XCreateSimpleWindow(connection, root, 0, 0, 16, 16, 0, 0, 0);
    const auto deadline = std::chrono::steady_clock::now() + kStartBackstop;
    bool managing = false;
    while (!managing && std::chrono::steady_clock::now() < deadline) {
      XMapWindow(connection, probe);
      ::Window rootOf = 0, parent = 0;
      ::Window* children = nullptr;
      unsigned int count = 0;
      if (XQueryTree(connection, probe, &rootOf, &parent, &children, &count) != 0) managing = parent != root;
      if (children != nullptr) XFree(children);
      if (!managing) usleep(20000);
    }
    XDestroyWindow(connection, probe);
    XCloseDisplay(connection);
    return managing;
  }

  pid_t m_pid = -1;
  std::thread m_lateness;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;  // guarded by m_mutex
};

// How long a child may run: a backstop for one that hangs, far beyond what the slowest test takes
// in a sanitizer build on a busy machine (a few minutes), and within the time a shard of tests has.
constexpr std::chrono::seconds kChildBackstop{300};

// The stacks of every thread of a process, as gdb shows them; empty without gdb.
std::string stacksOf(pid_t pid) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  const std::string attach = std::to_string(pid);
  const char* arguments[] = {"gdb", "-batch", "-nx", "-p", attach.c_str(), "-ex", "thread apply all bt", nullptr};
  pid_t debugger = -1;
  const int failed = posix_spawnp(&debugger, "gdb", &actions, nullptr, const_cast<char* const*>(arguments), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string stacks;
  if (failed == 0) {
    bool closed = false;
    stacks = readUntil(pipeFds[0], std::chrono::steady_clock::now() + std::chrono::seconds(60), false, &closed);
    if (!closed) kill(debugger, SIGKILL);
    waitpid(debugger, nullptr, 0);
  }
  close(pipeFds[0]);
  return stacks.empty() ? "" : "\n--- the child's threads when it was stopped:\n" + stacks;
}

}  // namespace

bool inXServerChild() { return std::getenv(kChildVariable) != nullptr; }

void runInChildOnXServer(XServerOptions options) {
  XvfbServer server;
  std::string reason;
  if (!server.start(reason)) GTEST_SKIP() << "No X server for this test: " << reason;
  WindowManager manager;
  if ((options.windowManager || options.lateWindowManager) && !manager.start(server.display(), reason)) {
    GTEST_SKIP() << "No window manager for this test: " << reason;
  }
  if (options.lateWindowManager) manager.makeLate(std::chrono::milliseconds(250));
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
  const auto started = std::chrono::steady_clock::now();
  std::string output = readStamped(pipeFds[0], started, started + kChildBackstop, &ended);
  int status = 0;
  // Its output closes as it exits; a child still running after the backstop is stopped, its
  // threads' stacks shown first where a debugger is installed.
  if (!ended) {
    output += stacksOf(child);
    kill(child, SIGKILL);
    output += readStamped(pipeFds[0], started, std::chrono::steady_clock::now() + std::chrono::seconds(5), nullptr);
  }
  close(pipeFds[0]);
  waitpid(child, &status, 0);
  ASSERT_TRUE(ended) << "the child did not end within " << kChildBackstop.count()
                     << " s (its output, each line with the seconds since it started):\n"
                     << output;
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

bool Desktop::place(unsigned long window, stcWindowPlace& out) const {
  if (display_ == nullptr) return false;
  const ::Window root = DefaultRootWindow(display_);
  // The frame is the window's ancestor just below the root.
  ::Window frame = window;
  for (;;) {
    ::Window rootOf = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, frame, &rootOf, &parent, &children, &count) == 0) return false;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) break;
    frame = parent;
  }
  const auto onScreen = [this, root](::Window of, int& x, int& y, int& width, int& height) {
    XWindowAttributes attributes{};
    ::Window child = 0;
    if (XGetWindowAttributes(display_, of, &attributes) == 0) return false;
    width = attributes.width + 2 * attributes.border_width;
    height = attributes.height + 2 * attributes.border_width;
    return XTranslateCoordinates(display_, of, root, -attributes.border_width, -attributes.border_width, &x, &y,
                                 &child) != 0;
  };
  if (!onScreen(frame, out.frameX, out.frameY, out.frameWidth, out.frameHeight)) return false;
  XWindowAttributes client{};
  ::Window child = 0;
  if (XGetWindowAttributes(display_, window, &client) == 0 ||
      XTranslateCoordinates(display_, window, root, 0, 0, &out.clientX, &out.clientY, &child) == 0) {
    return false;
  }
  out.clientWidth = client.width;
  out.clientHeight = client.height;
  return true;
}

void Desktop::resize(unsigned long window, int width, int height) {
  if (display_ == nullptr) return;
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display_);
}

void Desktop::sendConfigureNotice(unsigned long window, int width, int height) {
  if (display_ == nullptr) return;
  XEvent event{};
  event.xconfigure.type = ConfigureNotify;
  event.xconfigure.event = window;
  event.xconfigure.window = window;
  event.xconfigure.width = width;
  event.xconfigure.height = height;
  XSendEvent(display_, window, False, StructureNotifyMask, &event);
  XFlush(display_);
}

}  // namespace testsupport
