// 1,000 small files read whole on the file manager's synchronous ring (open, load, release)
// against plain fopen/fread/fclose of the same files into the same buffer, measured in turn in
// the same run. Counters: microseconds per file of each side and manager / fread as "ratio", in
// wall time and in processor time of the whole process ("cpu_ratio": every thread counts, and a
// loaded machine's waits for a processor do not).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/SanitizerDefaults.h"
#include "source/Core/Core.h"
#include "source/File/FileMgr.h"
#include "source/File/FileModule.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 1000;
constexpr std::size_t kLargestFile = 4096;

struct SFolder {
  SFolder() {
    folder = std::filesystem::temp_directory_path() / ("dovk-filebench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<char> bytes(kLargestFile, 'f');
    for (int i = 0; i < kFiles; ++i) {
      paths.push_back((folder / ("file" + std::to_string(i) + ".bin")).string());
      std::FILE* file = std::fopen(paths.back().c_str(), "wb");
      // 256 bytes to 4 KiB: the sizes of small data files.
      std::fwrite(bytes.data(), 1, 256 + (static_cast<std::size_t>(i) * 997) % (kLargestFile - 256), file);
      std::fclose(file);
    }
  }
  ~SFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
  std::vector<std::string> paths;
};

bool readWithManager(const std::vector<std::string>& paths, std::vector<char>& buffer) {
  auto* manager = Dovk::File::CFileMgr::s_singleton;
  for (const std::string& path : paths) {
    Dovk::File::CFileRef file;
    // Route 4 takes the path as it is; cache mode 2 bypasses the file cache, as the game does.
    manager->open(file, path.c_str(), 4, 1, Dovk::File::FILE_RING_SYNC, 2);
    if (!file || !file->load(Dovk::File::FILE_RING_SYNC, false, nullptr, nullptr, buffer.data())) return false;
  }
  // The frame's update recycles the released objects.
  Dovk::File::update();
  return true;
}

bool readWithStdio(const std::vector<std::string>& paths, std::vector<char>& buffer) {
  for (const std::string& path : paths) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), file);
    std::fclose(file);
    if (read == 0) return false;
  }
  return true;
}

double secondsOf(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void BM_SyncRingAgainstFread(benchmark::State& state) {
  static const SFolder folder;
  Dovk::Core::initialize();
  Dovk::File::initialize(nullptr);
  std::vector<char> buffer(kLargestFile);
  double managerSeconds = 0;
  double stdioSeconds = 0;
  double managerCpu = 0;
  double stdioCpu = 0;
  for (auto _ : state) {
    const double cpuStart = processSeconds();
    const auto start = Clock::now();
    const bool managerOk = readWithManager(folder.paths, buffer);
    const auto middle = Clock::now();
    const double cpuMiddle = processSeconds();
    const bool stdioOk = readWithStdio(folder.paths, buffer);
    const auto end = Clock::now();
    const double cpuEnd = processSeconds();
    managerCpu += cpuMiddle - cpuStart;
    stdioCpu += cpuEnd - cpuMiddle;
    if (!managerOk || !stdioOk) {
      state.SkipWithError("a read failed");
      break;
    }
    managerSeconds += secondsOf(middle - start);
    stdioSeconds += secondsOf(end - middle);
    state.SetIterationTime(secondsOf(end - start));
  }
  Dovk::File::terminate();
  Dovk::Core::terminate();
  const double files = static_cast<double>(kFiles) * static_cast<double>(state.iterations());
  state.counters["manager_us_per_file"] = managerSeconds / files * 1e6;
  state.counters["fread_us_per_file"] = stdioSeconds / files * 1e6;
  state.counters["ratio"] = managerSeconds / stdioSeconds;
  state.counters["cpu_ratio"] = managerCpu / stdioCpu;
}
BENCHMARK(BM_SyncRingAgainstFread)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
