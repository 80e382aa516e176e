#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "source/Core/Debug/cvPrint.h"

namespace {

// Runs the test inside a fresh folder, so its "log.txt" is its own.
class FreshFolder {
 public:
  FreshFolder() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "dovk-log-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    std::filesystem::current_path(folder_);
  }
  ~FreshFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

// Warnings come from the main thread and from the allocator on any thread: the first lines of
// several threads must neither open the file twice nor write into another's half-opened file.
TEST(LogRace, WarningsFromSeveralThreadsShareOneLogFile) {
  FreshFolder folder;
  cv::base::setOutputSwitches(2, cv::base::kOutputLogFile);
  constexpr int kThreads = 4;
  constexpr int kReports = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kReports; ++i) cv::base::print(2, "f", 1, "fn", "alloc failed!", true);
    });
  }
  for (auto& thread : threads) thread.join();
  cv::base::setOutputSwitches(2, 0);
  cv::base::closeLogFile();

  std::ifstream file("log.txt");
  std::string line;
  int lines = 0;
  while (std::getline(file, line)) {
    EXPECT_EQ(line, "[WARNING] alloc failed!");
    ++lines;
  }
  EXPECT_EQ(lines, kThreads * kReports);
}

}  // namespace
