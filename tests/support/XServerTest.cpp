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

}  // namespace

bool inXServerChild() { return std::getenv(kChildVariable) != nullptr; }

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

}  // namespace testsupport
