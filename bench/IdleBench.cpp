// Idle processor time of the game against its reference, the smallest SDL2 + OpenGL 3.3 program
// that draws the passes the game's idle frame draws (bench/reference/IdleReference.cpp: it
// clears the colour and depth-stencil target the game draws into, draws a full-screen quad,
// copies the target to the window and presents, paced by sleeping to 60 frames a second). That
// program is what a developer would write instead of an engine to show a still picture, so what
// the game costs beyond it is the engine's own. Both are started as programs of their own (fork
// and exec), headless (SDL's offscreen driver), for the same number of frames, one after the
// other in turn IDLE_RUNS times; each figure is the median of its runs. The processor time (user
// + system, every thread) of each program is reported beside its wall time (as frames a second)
// with their ratio, and the load average of the machine before and after the runs (a busy machine
// slows both; alternating the runs shares that out).
//
// A library preloaded into both (bench/shim/PresentMark.cpp) reports the first present and counts,
// over the middle half of the presents, each thread's wake-ups and processor time
// (bench/shim/ThreadWakeups.h). Per frame: the processor time of the main thread, of the
// renderer's threads (Mesa's rasterizer threads, which draw the frame's pixels, and the driver
// thread that runs the OpenGL calls the game queues) and of the other threads, for both programs,
// so the figures say where the game's time beyond the reference goes ("steady_cpu_ratio" compares
// the two per frame there; "start_and_exit_cpu_s" is each run's time beyond its frames at that
// rate: the start-up, loading and compiling the renderer's shaders, and the exit); and the wake-ups of the
// renderer's threads and of the others. Mesa's software rasterizer wakes each of its threads
// about three times for every scene (work handed out, then two barriers around the
// rasterization), and both programs rasterize two scenes a frame: the target the frame draws
// into, ended by the copy to the window, and that copy, ended by the swap. A wake-up ratio well
// above 1 means the game's frame has flushes of its own (a read-back, a change of target, a write
// to a resource a queued draw reads). The game has Mesa's driver thread run its OpenGL calls; the
// reference runs with the driver as it comes (mesa_glthread in the environment reaches both).
//
// BM_IdleGameAgainstMinimalLoop runs the game in an empty folder (it shows the loading overlay and
// nothing else); BM_IdleStageAgainstMinimalLoop on the sample data tree, a new game standing still
// on the first stage, its map, characters and gimmicks drawn and updated every frame: what the
// stage draws and updates beyond the reference's one quad shows as the main thread's and the
// renderer's time per frame. BM_StartAgainstMinimalProgram runs both for one frame: the wall time
// from start to the first present (the return of the first SDL_GL_SwapWindow) and the peak
// resident memory of each, with their ratios; the time from start to exit is printed beside them.
//   IDLE_FRAMES   frames per run (default 600, ten seconds at 60 per second)
//   IDLE_RUNS     runs of each program (default 5)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/SanitizerDefaults.h"
#include "tools/lib/SampleData.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

int positiveFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text != nullptr ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

int framesPerRun() { return positiveFromEnvironment("IDLE_FRAMES", 600); }
int runsPerCase() { return positiveFromEnvironment("IDLE_RUNS", 5); }

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

double nowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

double loadAverage() {
  double load[1] = {};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

struct SRun {
  double cpuSeconds = 0;
  double wallSeconds = 0;
  double presentSeconds = 0;  // from start to the first present; 0 when none came
  double peakMegabytes = 0;
  // Per frame over the counted presents; negative when none were counted.
  double rendererWakeups = -1;
  double otherWakeups = -1;
  int rendererThreads = 0;
  double rendererWakeupsPerThreadSecond = -1;
  double mainCpu = -1, rendererCpu = -1, otherCpu = -1;  // seconds per frame
  double steadyCpu = -1;                                 // their sum: every thread per frame in the middle of the run
  double outsideSteadyCpu = -1;                          // seconds of the run beyond its frames at that rate
  bool ok = false;
};

// A pipe whose write end the child inherits; the parent learns of the first present by a byte.
struct SPresentPipe {
  int ends[2] = {-1, -1};
  bool open() { return pipe(ends) == 0; }
  // In the parent after the fork: waits for the byte (or the child's end) and gives the time.
  double waitFrom(double started) {
    close(ends[1]);
    char byte = 0;
    ssize_t got = 0;
    do {
      got = read(ends[0], &byte, 1);
    } while (got < 0 && errno == EINTR);
    const double present = got == 1 ? nowSeconds() - started : 0.0;
    close(ends[0]);
    return present;
  }
};

// A pipe the child writes its wake-up counts to (bench::stcWakeupWindow), over the presents from a
// quarter of the run to three quarters: a game that falls behind skips presents, and its last
// frame has none, so presents near the end may never come.
struct SWakeupPipe {
  int ends[2] = {-1, -1};
  int first = 0;
  int last = 0;
  bool open(int frames) {
    first = frames / 4;
    last = first >= 1 ? frames * 3 / 4 : first;  // too short a run counts nothing
    return pipe(ends) == 0;
  }
  // In the parent after the fork.
  void closeWriteEnd() { close(ends[1]); }
  // In the parent after the child ended.
  void readInto(SRun& run) {
    char text[192] = {};
    std::size_t got = 0;
    while (got + 1 < sizeof text) {
      const ssize_t part = read(ends[0], text + got, sizeof text - 1 - got);
      if (part < 0 && errno == EINTR) continue;
      if (part <= 0) break;
      got += static_cast<std::size_t>(part);
    }
    close(ends[0]);
    unsigned long long renderer = 0, other = 0;
    int frames = 0;
    int threads = 0;
    double span = 0, mainCpu = 0, rendererCpu = 0, otherCpu = 0;
    if (std::sscanf(text, "%llu %llu %d %d %lf %lf %lf %lf", &renderer, &other, &frames, &threads, &span, &mainCpu,
                    &rendererCpu, &otherCpu) != 8 ||
        frames <= 0)
      return;
    run.rendererThreads = threads;
    if (threads > 0 && span > 0) run.rendererWakeupsPerThreadSecond = static_cast<double>(renderer) / threads / span;
    run.rendererWakeups = static_cast<double>(renderer) / frames;
    run.otherWakeups = static_cast<double>(other) / frames;
    run.mainCpu = mainCpu / frames;
    run.rendererCpu = rendererCpu / frames;
    run.otherCpu = otherCpu / frames;
  }
};

// Waits for the child and takes its processor time.
SRun finishChild(pid_t child, double started, double presentSeconds) {
  SRun run;
  run.presentSeconds = presentSeconds;
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
  run.wallSeconds = nowSeconds() - started;
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void quietOutput() {
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0) return;
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  close(null);
}

// Runs program (the game or the reference) with "--frames frames" in folder, which is also its
// runtime folder, with the present mark preloaded.
SRun runProgram(const char* program, const char* folder, int frames) {
  const std::string frameText = std::to_string(frames);
  SPresentPipe present;
  SWakeupPipe wakeups;
  if (!present.open()) return {};
  if (!wakeups.open(frames)) return {};
  const double started = nowSeconds();
  const pid_t child = fork();
  if (child == 0) {
    quietOutput();
    close(present.ends[0]);
    close(wakeups.ends[0]);
    if (chdir(folder) != 0) _exit(1);
    setenv("DOVK_PRESENT_FD", std::to_string(present.ends[1]).c_str(), 1);
    setenv("DOVK_WAKEUP_FD", std::to_string(wakeups.ends[1]).c_str(), 1);
    setenv("DOVK_WAKEUP_FRAMES", (std::to_string(wakeups.first) + " " + std::to_string(wakeups.last)).c_str(), 1);
    setenv("LD_PRELOAD", DOVK_PRESENT_MARK_PATH, 1);
    // A game built with AddressSanitizer wants its runtime first; the mark library needs none.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
    // The game's one-instance lock lives in the runtime folder: a game another program runs on the
    // same machine would otherwise make this one refuse to start.
    setenv("XDG_RUNTIME_DIR", folder, 1);
    execl(program, program, "--frames", frameText.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  wakeups.closeWriteEnd();
  const double presentSeconds = present.waitFrom(started);
  SRun run = finishChild(child, started, presentSeconds);
  wakeups.readInto(run);
  return run;
}

// A program in a folder of its own, removed afterwards: an empty one, or with sampleTree the
// sample data tree, where a new game stands on the first stage.
SRun runInFolder(const char* program, int frames, bool sampleTree) {
  char folder[] = "/tmp/dovk-idle-XXXXXX";
  if (mkdtemp(folder) == nullptr) return {};
  std::string error;
  SRun run;
  if (!sampleTree || tools::writeSampleDataTree(folder, error)) run = runProgram(program, folder, frames);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return run;
}

SRun runReference(int frames) { return runInFolder(DOVK_IDLE_REFERENCE_PATH, frames, false); }
SRun runGame(int frames, bool sampleTree = false) { return runInFolder(DOVK_GAME_PATH, frames, sampleTree); }

// The median of a field over runs (of those that counted it when the field can be negative).
double median(const std::vector<SRun>& runs, double SRun::*field) {
  std::vector<double> values;
  for (const SRun& run : runs) {
    if (run.*field >= 0) values.push_back(run.*field);
  }
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void runIdleAgainstMinimalLoop(benchmark::State& state, bool sampleTree) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const int frames = framesPerRun();
  std::vector<SRun> games, references;
  const double loadBefore = loadAverage();
  for (auto _ : state) {
    for (int run = 0; run < runsPerCase(); ++run) {
      references.push_back(runReference(frames));
      games.push_back(runGame(frames, sampleTree));
      if (!games.back().ok || !references.back().ok) {
        state.SkipWithError("a child run failed");
        return;
      }
    }
    state.SetIterationTime(median(games, &SRun::wallSeconds));
  }
  const auto put = [&](const std::string& name, double SRun::*field, double scale = 1.0) {
    const double game = median(games, field), reference = median(references, field);
    if (game < 0 || reference < 0) return;
    state.counters["game_" + name] = game * scale;
    state.counters["reference_" + name] = reference * scale;
  };
  state.counters["runs"] = static_cast<double>(games.size());
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = loadAverage();
  put("cpu_s", &SRun::cpuSeconds);
  put("wall_s", &SRun::wallSeconds);
  // The ratio of each pair in turn, then their median: runs next to each other saw the same load.
  std::vector<SRun> ratios(games.size());
  for (std::size_t k = 0; k < games.size(); ++k) ratios[k].cpuSeconds = games[k].cpuSeconds / references[k].cpuSeconds;
  state.counters["cpu_ratio"] = median(ratios, &SRun::cpuSeconds);
  state.counters["game_fps"] = frames / median(games, &SRun::wallSeconds);
  state.counters["reference_fps"] = frames / median(references, &SRun::wallSeconds);
  // The frames in the middle of the run against the whole: what the start (loading, compiling the
  // renderer's shaders) and the exit add to the run, spread over its frames.
  for (std::vector<SRun>* each : {&games, &references}) {
    for (SRun& run : *each) {
      if (run.mainCpu < 0) continue;
      run.steadyCpu = run.mainCpu + run.rendererCpu + run.otherCpu;
      run.outsideSteadyCpu = std::max(run.cpuSeconds - run.steadyCpu * frames, 0.0);
    }
  }
  put("steady_cpu_ms_per_frame", &SRun::steadyCpu, 1e3);
  put("start_and_exit_cpu_s", &SRun::outsideSteadyCpu);
  for (std::size_t k = 0; k < games.size(); ++k) {
    ratios[k].steadyCpu = references[k].steadyCpu > 0 ? games[k].steadyCpu / references[k].steadyCpu : -1.0;
  }
  const double steadyRatio = median(ratios, &SRun::steadyCpu);
  if (steadyRatio >= 0) state.counters["steady_cpu_ratio"] = steadyRatio;
  put("main_cpu_ms_per_frame", &SRun::mainCpu, 1e3);
  put("renderer_cpu_ms_per_frame", &SRun::rendererCpu, 1e3);
  put("other_cpu_ms_per_frame", &SRun::otherCpu, 1e3);
  put("renderer_wakeups_per_frame", &SRun::rendererWakeups);
  put("renderer_wakeups_per_thread_s", &SRun::rendererWakeupsPerThreadSecond);
  put("other_wakeups_per_frame", &SRun::otherWakeups);
  const double gameWakeups = median(games, &SRun::rendererWakeups);
  const double referenceWakeups = median(references, &SRun::rendererWakeups);
  if (gameWakeups >= 0 && referenceWakeups > 0)
    state.counters["renderer_wakeup_ratio"] = gameWakeups / referenceWakeups;
  state.counters["game_renderer_threads"] = games.back().rendererThreads;
  state.counters["reference_renderer_threads"] = references.back().rendererThreads;
}

void BM_IdleGameAgainstMinimalLoop(benchmark::State& state) { runIdleAgainstMinimalLoop(state, false); }
BENCHMARK(BM_IdleGameAgainstMinimalLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The same on the sample data tree: a new game standing still on the first stage, its map,
// characters and gimmicks drawn every frame.
void BM_IdleStageAgainstMinimalLoop(benchmark::State& state) { runIdleAgainstMinimalLoop(state, true); }
BENCHMARK(BM_IdleStageAgainstMinimalLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One frame each, five times in turn: the medians of the times to the first present, to exit and
// of the peaks.
void BM_StartAgainstMinimalProgram(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::vector<SRun> games;
  std::vector<SRun> references;
  for (auto _ : state) {
    references.push_back(runReference(1));
    games.push_back(runGame(1));
    state.SetIterationTime(games.back().presentSeconds);
    if (!games.back().ok || !references.back().ok || games.back().presentSeconds <= 0 ||
        references.back().presentSeconds <= 0) {
      state.SkipWithError("a child run failed");
      return;
    }
  }
  const double gameStart = median(games, &SRun::presentSeconds);
  const double referenceStart = median(references, &SRun::presentSeconds);
  const double gamePeak = median(games, &SRun::peakMegabytes);
  const double referencePeak = median(references, &SRun::peakMegabytes);
  state.counters["game_present_ms"] = gameStart * 1e3;
  state.counters["reference_present_ms"] = referenceStart * 1e3;
  state.counters["present_ratio"] = gameStart / referenceStart;
  state.counters["game_exit_ms"] = median(games, &SRun::wallSeconds) * 1e3;
  state.counters["reference_exit_ms"] = median(references, &SRun::wallSeconds) * 1e3;
  state.counters["game_cpu_ms"] = median(games, &SRun::cpuSeconds) * 1e3;
  state.counters["reference_cpu_ms"] = median(references, &SRun::cpuSeconds) * 1e3;
  state.counters["game_peak_MB"] = gamePeak;
  state.counters["reference_peak_MB"] = referencePeak;
  state.counters["peak_ratio"] = gamePeak / referencePeak;
}
BENCHMARK(BM_StartAgainstMinimalProgram)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
