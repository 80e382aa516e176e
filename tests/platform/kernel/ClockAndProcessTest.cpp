/*
 * Checks the platform layer's tick counters, default locale and process calls against the running
 * system. Both clock tests take real readings, install a fixed source, then pass null to bring the
 * real clock back. The process tests end the process they run in, so EXPECT_EXIT runs them in a
 * child and judges it by exit code and stderr.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/kernel/Clock.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/ProcessorTime.h"

namespace {

std::uint64_t fixedTicks() { return 1234; }

TEST(PlatformClock, CounterRunsAtTenMegahertzAndCanBeReplaced) {
  EXPECT_EQ(platform::queryPerformanceFrequency(), 10'000'000u);
  const std::uint64_t before = platform::queryPerformanceCounter();
  platform::sleepMilliseconds(5);
  const std::uint64_t after = platform::queryPerformanceCounter();
  EXPECT_GE(after - before, 50'000u);  // at least 5 ms of 100 ns ticks

  platform::setPerformanceCounterSource(fixedTicks);
  EXPECT_EQ(platform::queryPerformanceCounter(), 1234u);
  platform::setPerformanceCounterSource(nullptr);
  // A fixed source still in place would fail here: the wait above puts after at 50,000 or more,
  // well over 1234.
  EXPECT_GE(platform::queryPerformanceCounter(), after);
}

// The thread's processor time grows with its own work, and hardly with a sleep, however long the
// machine keeps it waiting; a test source replaces it.
TEST(PlatformClock, ThreadProcessorTimeCountsTheThreadsWorkNotItsWaitsAndCanBeReplaced) {
  const std::uint64_t before = platform::threadProcessorTicks();
  platform::sleepMilliseconds(200);
  const std::uint64_t slept = platform::threadProcessorTicks();
  // 1,000,000 ticks of 100 ns are 100 ms, half the sleep, so a clock that counted the wait (about
  // 2,000,000 ticks) fails.
  EXPECT_LT(slept - before, 1'000'000u) << "a sleep of 200 ms counted as 100 ms of work or more";
  // volatile keeps the compiler from dropping the loop, which has to use real processor time.
  volatile std::uint64_t sum = 0;
  for (std::uint64_t i = 0; i < 10'000'000u; ++i) sum = sum + i;
  EXPECT_GT(platform::threadProcessorTicks(), slept);

  platform::setThreadProcessorTimeSource(fixedTicks);
  EXPECT_EQ(platform::threadProcessorTicks(), 1234u);
  platform::setThreadProcessorTimeSource(nullptr);
  EXPECT_GE(platform::threadProcessorTicks(), slept);
}

TEST(PlatformLocale, JapaneseWhenTheFirstSetLocaleVariableStartsWithJa) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    int expected;
  };
  // LC_ALL goes before LC_MESSAGES, and that before LANG: en_GB in LC_ALL beats a Japanese LANG
  // and gives 1033. An empty LC_ALL counts as unset, so the fifth row falls through to "ja" and
  // gives 1041.
  const Case cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", 1041},
      {nullptr, nullptr, "en_US.UTF-8", 1033},
      {"en_GB.UTF-8", nullptr, "ja_JP.UTF-8", 1033},
      {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", 1041},
      {"", nullptr, "ja", 1041},
      {nullptr, nullptr, nullptr, 1033},
  };
  for (const Case& c : cases) {
    auto put = [](const char* name, const char* value) {
      if (value == nullptr) {
        unsetenv(name);
      } else {
        setenv(name, value, 1);
      }
    };
    put("LC_ALL", c.lcAll);
    put("LC_MESSAGES", c.lcMessages);
    put("LANG", c.lang);
    EXPECT_EQ(platform::getUserDefaultLocale(), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(PlatformProcess, ExitEndsTheProcessWithTheCode) {
  EXPECT_EXIT(platform::exitProcess(3), testing::ExitedWithCode(3), "");
}

TEST(PlatformProcess, UnderAFileSizeLimitAWriteFailsAndTheOldFileStays) {
  char pattern[] = "/tmp/fsize_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string path = folder + "/settings.ini";
  std::ofstream(path, std::ios::binary) << "old";
  // The limit is set in the child the death test runs, so this process keeps its own.
  const auto writeUnderLimit = [&path] {
    // A write past the limit raises SIGXFSZ, which by default kills the process; with it ignored,
    // the write fails with EFBIG instead.
    platform::ignoreFileSizeLimitSignal();
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string data(5000, 'n');
    std::string error;
    const bool written = platform::replaceFile(path, data.data(), data.size(), &error);
    std::ifstream in(path, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The parent cannot see the child's variables, so the findings go out on stderr as
    // error|content|0, with 1 for a leftover temporary file.
    std::fprintf(stderr, "%s|%s|%d", error.c_str(), kept.c_str(), platform::fileExists(path + ".tmp") ? 1 : 0);
    platform::exitProcess(written ? 1 : 0);
  };
  // Exit code 0 stands for the refused write. The bars are escaped because the expected text is a
  // regular expression.
  EXPECT_EXIT(writeUnderLimit(), testing::ExitedWithCode(0),
              std::string("writing failed: ") + std::strerror(EFBIG) + "\\|old\\|0");
  std::filesystem::remove_all(folder);
}

}  // namespace
