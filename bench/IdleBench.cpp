// Idle processor time of the game against its reference, the smallest SDL2 + OpenGL 3.3 program
// that draws what the game's idle frame draws (bench/reference/IdleReference.cpp: it clears the
// colour of a target like the game's, copies the target to the window and presents, paced by
// sleeping to 60 frames a second). That program is what a developer would write instead of an
// engine to show a still picture, so what the game costs beyond it is the engine's own. Both are
// started as programs of their own (fork and exec), headless (SDL's offscreen driver), for the
// same number of frames, one after the other in turn IDLE_RUNS times; each figure is the median of
// its runs. The processor time (user + system, every thread) of each program is reported beside
// its wall time (as frames a second) with their ratio, the peak of its resident memory, and the
// load average of the machine before and after the runs (a busy machine slows both; alternating
// the runs shares that out).
//
// A library preloaded into both (bench/shim/PresentMark.cpp) reports the first present and counts,
// over the middle half of the presents, each thread's wake-ups and processor time
// (bench/shim/ThreadWakeups.h) and the OpenGL calls that make pixels (bench/shim/GlCallCounts.h):
// clears of the colour and of the depth-stencil, draws with their vertices, and copies between
// framebuffers, per frame for both programs ("game_draws_per_frame" beside
// "reference_draws_per_frame" and so on), and the pixels their draws shaded (bench/shim/ShadedPixels.h:
// "game_pixels_per_frame" beside "reference_pixels_per_frame", their "pixel_ratio", and the pixels
// of blended or opaque, textured or untextured draws), so the run shows whether the two did the
// same work. In a folder without data the game's frame once its one-second opening fade (a
// blended box over the screen, about 56 draws in all) is over clears the colour, draws nothing and
// copies the target to the window: the same calls as the reference. Per frame also: the processor time of the main
// thread, of the renderer's threads (Mesa's rasterizer threads, which draw the frame's pixels,
// and the driver thread that runs the OpenGL calls the game queues) and of the other threads, for
// both programs, so the figures say where the game's time beyond the reference goes
// ("steady_cpu_ratio" compares the two per frame there; "start_and_exit_cpu_s" is each run's time
// beyond its frames at that rate: the start-up, loading and compiling the renderer's shaders, the
// game's opening fade, and the exit); and the wake-ups of the renderer's threads and of the
// others. Mesa's software rasterizer wakes each of its threads about three times for every scene
// (work handed out, then two barriers around the rasterization), and both programs rasterize two
// scenes a frame: the target the frame draws into, ended by the copy to the window, and that copy,
// ended by the swap. A wake-up ratio well above 1 means the game's frame has flushes of its own (a
// read-back, a change of target, a write to a resource a queued draw reads). The game has Mesa's
// driver thread run its OpenGL calls; the reference runs with the driver as it comes
// (mesa_glthread in the environment reaches both).
//
// BM_IdleGameAgainstMinimalLoop runs the game in an empty folder (after its loading overlay and
// fade it shows a blank screen, as the reference does); BM_IdleStageAgainstMinimalLoop on the
// sample data tree, standing still on a stage (101, a new game's first; 108, the boss Viola's, from
// a save that continues there), its map, characters and gimmicks drawn and updated every frame,
// against the minimal draw loop of bench/MinimalDrawLoop.h as a program of its own
// (bench/reference/IdleDrawReference.cpp: one clear, three draws of four quads and the copy a
// frame, paced as the game is), which shades what the game's run before it shaded: as many pixels
// per frame of each kind (blended or not, textured or not). What the stage draws and updates beyond
// that shows in the counts of calls, as the main thread's and the renderer's time per frame, and in
// the peak of memory. BM_StartAgainstMinimalProgram runs each to its first drawn frame: the game on
// the sample data tree to the first frame that drew its first stage (a new game's stage 101, once the
// loading overlay opened on it), the minimal draw loop to its first frame; the wall time from
// start to that present (the return of its SDL_GL_SwapWindow), the processor time and the peak
// resident memory of each, with their ratios, and the stages each compiled and the programs it
// linked by then (glCompileShader and glLinkProgram, counted by the preloaded library).
//
// Mesa keeps what it compiled in a cache on disk (under XDG_CACHE_HOME, or MESA_SHADER_CACHE_DIR),
// which a later start reads instead of compiling again: a run with the user's cache would start as
// warm as the user's last run of the program. Every run here has a cache of its own instead. The
// start is measured twice: cold ("warm:0"), each run with a new, empty cache, as on a machine that
// never ran the program; and warm ("warm:1"), each program with a cache that one run of its own to
// the same first drawn frame filled before the measured runs. The idle runs start warm the same way
// (the game's cache filled on the sample tree), as a player's start usually does.
//   IDLE_FRAMES   frames per run (default 600, ten seconds at 60 per second)
//   IDLE_RUNS     runs of each program (default 5)
//   IDLE_GAME     the game program measured (default: this build's); another build's, to compare
//                 two versions of the game with one harness on one machine at one time
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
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
#include <memory>
#include <string>
#include <vector>

#include "platform/SanitizerDefaults.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SaveDataWriter.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

int positiveFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text != nullptr ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

int framesPerRun() { return positiveFromEnvironment("IDLE_FRAMES", 600); }
int runsPerCase() { return positiveFromEnvironment("IDLE_RUNS", 5); }

const char* gameProgram() {
  const char* program = std::getenv("IDLE_GAME");
  return program != nullptr && *program != '\0' ? program : DOVK_GAME_PATH;
}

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
  // The OpenGL calls that make pixels, per frame (bench/shim/GlCallCounts.h).
  double colourClears = -1, depthStencilClears = -1, draws = -1, vertices = -1, blits = -1;
  // The pixels the draws shaded, per frame (bench/shim/ShadedPixels.h): all of them, and those
  // blended or not, textured or not.
  double pixels = -1, blendedTextured = -1, blendedUntextured = -1, opaqueTextured = -1, opaqueUntextured = -1;
  double steadyCpu = -1;         // their sum: every thread per frame in the middle of the run
  double outsideSteadyCpu = -1;  // seconds of the run beyond its frames at that rate
  // Stages compiled and programs linked by the first drawn frame; negative when not counted.
  double compiles = -1, links = -1;
  bool ok = false;
};

// The shader cache a run's program is given (see the top of the file): Mesa's cache and the folder
// of caches it would otherwise find under the user's home are both folder (which must exist: Mesa
// makes its own folder inside, no further up); the switches that would turn the cache off or send
// it elsewhere are taken away. In the child, before exec.
void useShaderCache(const std::string& folder) {
  setenv("XDG_CACHE_HOME", folder.c_str(), 1);
  setenv("MESA_SHADER_CACHE_DIR", folder.c_str(), 1);
  for (const char* name : {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE", "MESA_GLSL_CACHE_DIR"}) {
    unsetenv(name);
  }
}

// A folder of its own, removed with this object.
struct STemporaryFolder {
  STemporaryFolder() {
    char pattern[] = "/tmp/dovk-idle-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path = pattern;
  }
  STemporaryFolder(const STemporaryFolder&) = delete;
  STemporaryFolder& operator=(const STemporaryFolder&) = delete;
  ~STemporaryFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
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
    char text[448] = {};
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
    unsigned long long colourClears = 0, depthStencilClears = 0, draws = 0, vertices = 0, blits = 0;
    long long pixels[4] = {};  // by kind: blended + 2 x textured
    if (std::sscanf(text, "%llu %llu %d %d %lf %lf %lf %lf %llu %llu %llu %llu %llu %lld %lld %lld %lld", &renderer,
                    &other, &frames, &threads, &span, &mainCpu, &rendererCpu, &otherCpu, &colourClears,
                    &depthStencilClears, &draws, &vertices, &blits, &pixels[0], &pixels[1], &pixels[2],
                    &pixels[3]) != 17 ||
        frames <= 0)
      return;
    run.rendererThreads = threads;
    if (threads > 0 && span > 0) run.rendererWakeupsPerThreadSecond = static_cast<double>(renderer) / threads / span;
    run.rendererWakeups = static_cast<double>(renderer) / frames;
    run.otherWakeups = static_cast<double>(other) / frames;
    run.mainCpu = mainCpu / frames;
    run.rendererCpu = rendererCpu / frames;
    run.otherCpu = otherCpu / frames;
    const auto perFrame = [frames](unsigned long long calls) { return static_cast<double>(calls) / frames; };
    run.colourClears = perFrame(colourClears);
    run.depthStencilClears = perFrame(depthStencilClears);
    run.draws = perFrame(draws);
    run.vertices = perFrame(vertices);
    run.blits = perFrame(blits);
    if (pixels[0] >= 0) {
      run.opaqueUntextured = static_cast<double>(pixels[0]) / frames;
      run.blendedUntextured = static_cast<double>(pixels[1]) / frames;
      run.opaqueTextured = static_cast<double>(pixels[2]) / frames;
      run.blendedTextured = static_cast<double>(pixels[3]) / frames;
      run.pixels = static_cast<double>(pixels[0] + pixels[1] + pixels[2] + pixels[3]) / frames;
    }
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

// Runs program (the game or the reference) with "--frames frames" and the arguments given after
// them in folder, which is also its runtime folder, with the present mark preloaded and the shader
// cache in cache.
SRun runProgram(const char* program, const char* folder, int frames, const std::string& cache,
                const std::vector<std::string>& arguments = {}) {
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
    useShaderCache(cache);
    std::vector<char*> words = {const_cast<char*>(program), const_cast<char*>("--frames"),
                                const_cast<char*>(frameText.c_str())};
    for (const std::string& each : arguments) words.push_back(const_cast<char*>(each.c_str()));
    words.push_back(nullptr);
    execv(program, words.data());
    _exit(127);
  }
  wakeups.closeWriteEnd();
  const double presentSeconds = present.waitFrom(started);
  SRun run = finishChild(child, started, presentSeconds);
  wakeups.readInto(run);
  return run;
}

// A run of a program in a folder of its own, removed afterwards: an empty one (stage 0), or the
// sample data tree, where a new game stands on stage 101 and a save that continues at another
// stage (its entry 0) starts there.
template <typename Run>
SRun inFolder(int stage, const Run& run) {
  const STemporaryFolder folder;
  if (folder.path.empty()) return {};
  std::string error;
  if (stage != 0 && !tools::writeSampleDataTree(folder.path, error)) return {};
  if (stage != 0 && stage != 101) {
    Tavrin::stcSaveData save = tools::freshSaveImage();
    save.continueStage = stage;
    save.continueEntry = 0;
    save.flags[1003] = 1;  // continue from the save
    if (!tools::writeSaveImageFile(folder.path + "/savedata/savedata.sav", save)) return {};
  }
  return run(folder.path.c_str());
}

SRun runInFolder(const char* program, int frames, int stage, const std::string& cache,
                 const std::vector<std::string>& arguments = {}) {
  return inFolder(stage, [&](const char* folder) { return runProgram(program, folder, frames, cache, arguments); });
}

// The minimal draw loop's arguments that have it shade per frame what the game's run shaded, by
// kind; none (its default quads) when the run counted no pixels.
std::vector<std::string> shadeAsGame(const SRun& game) {
  if (game.pixels < 0) return {};
  std::vector<std::string> arguments = {"--pixels"};
  for (const double kind : {game.opaqueUntextured, game.blendedUntextured, game.opaqueTextured, game.blendedTextured}) {
    arguments.push_back(std::to_string(kind));
  }
  return arguments;
}

// Runs program in folder until its first drawn frame: the first present after the program's
// standard error showed a line holding afterLine (its first present, when null). Its standard error comes through a
// pipe, with the present mark's line of each present among its own (PresentMark.cpp), in the order the program wrote
// them. The program is then asked to end (SIGTERM, which the game takes as the player's quit) and its run ends as any
// other; presentSeconds is 0 when no such present came in the 3,600 frames (a minute) it is given.
SRun runToFirstDrawnFrame(const char* program, const char* folder, const char* afterLine, const std::string& cache) {
  int output[2] = {-1, -1};
  if (pipe(output) != 0) return {};
  const double started = nowSeconds();
  const pid_t child = fork();
  if (child == 0) {
    close(output[0]);
    quietOutput();
    dup2(output[1], STDERR_FILENO);
    close(output[1]);
    if (chdir(folder) != 0) _exit(1);
    setenv("DOVK_PRESENT_LOG_FD", "2", 1);
    setenv("LD_PRELOAD", DOVK_PRESENT_MARK_PATH, 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
    setenv("XDG_RUNTIME_DIR", folder, 1);
    useShaderCache(cache);
    execl(program, program, "--frames", "3600", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  bool afterSeen = afterLine == nullptr;
  double presentSeconds = 0;
  double compiles = -1, links = -1;
  std::string pending;  // the start of a line not yet whole
  char buffer[4096];
  while (true) {
    const ssize_t got = read(output[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (presentSeconds > 0) continue;  // what the program writes on its way out
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t end = 0;
    while (presentSeconds == 0 && (end = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      int number = 0;
      double at = 0;
      unsigned long long draws = 0, compiled = 0, linked = 0;
      if (std::sscanf(line.c_str(), "dovk-present %d %lf %llu %llu %llu", &number, &at, &draws, &compiled, &linked) ==
          5) {
        if (afterSeen) {
          presentSeconds = at - started;
          compiles = static_cast<double>(compiled);
          links = static_cast<double>(linked);
          kill(child, SIGTERM);
        }
      } else if (afterLine != nullptr && line.find(afterLine) != std::string::npos) {
        afterSeen = true;
      }
    }
  }
  close(output[0]);
  SRun run = finishChild(child, started, presentSeconds);
  run.compiles = compiles;
  run.links = links;
  return run;
}

// The first drawn frame of each program: the game's, on the sample data tree, the first frame that
// drew its first stage; the references', their first.
SRun startGame(const std::string& cache);
SRun startReference(const std::string& cache);
SRun startDrawReference(const std::string& cache);

// A shader cache that one run of a program to its first drawn frame filled (see the top of the
// file), removed with this object.
struct SWarmCache {
  explicit SWarmCache(SRun (*start)(const std::string&)) { ok = !folder.path.empty() && start(folder.path).ok; }
  STemporaryFolder folder;
  bool ok = false;
};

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

// The game in the folder of stage (0: empty) against its reference: the minimal draw loop beside
// a stage, the program that only clears and copies beside the empty folder.
void runIdleAgainstMinimalLoop(benchmark::State& state, int stage) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const int frames = framesPerRun();
  const char* referenceProgram = stage != 0 ? DOVK_IDLE_DRAW_REFERENCE_PATH : DOVK_IDLE_REFERENCE_PATH;
  std::vector<SRun> games, references;
  const SWarmCache gameCache(startGame);
  const SWarmCache referenceCache(stage != 0 ? startDrawReference : startReference);
  if (!gameCache.ok || !referenceCache.ok) {
    state.SkipWithError("a run that fills a shader cache failed");
    return;
  }
  if (stage != 0) state.SetLabel("stage " + std::to_string(stage) + " against the minimal draw loop");
  const double loadBefore = loadAverage();
  for (auto _ : state) {
    for (int run = 0; run < runsPerCase(); ++run) {
      // The game first: beside a stage, the minimal draw loop then shades what that run's frames did.
      games.push_back(runInFolder(gameProgram(), frames, stage, gameCache.folder.path));
      references.push_back(runInFolder(referenceProgram, frames, 0, referenceCache.folder.path,
                                       stage != 0 ? shadeAsGame(games.back()) : std::vector<std::string>{}));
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
  put("peak_MB", &SRun::peakMegabytes);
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
  // What each side drew: the counts show the two do the same work.
  put("colour_clears_per_frame", &SRun::colourClears);
  put("depth_stencil_clears_per_frame", &SRun::depthStencilClears);
  put("draws_per_frame", &SRun::draws);
  put("vertices_per_frame", &SRun::vertices);
  put("blits_per_frame", &SRun::blits);
  // What each side shaded: the pixels of its draws, and of them those blended or textured.
  put("pixels_per_frame", &SRun::pixels);
  put("blended_textured_pixels_per_frame", &SRun::blendedTextured);
  put("blended_untextured_pixels_per_frame", &SRun::blendedUntextured);
  put("opaque_textured_pixels_per_frame", &SRun::opaqueTextured);
  put("opaque_untextured_pixels_per_frame", &SRun::opaqueUntextured);
  const double gamePixels = median(games, &SRun::pixels), referencePixels = median(references, &SRun::pixels);
  if (gamePixels >= 0 && referencePixels > 0) state.counters["pixel_ratio"] = gamePixels / referencePixels;
  state.counters["game_renderer_threads"] = games.back().rendererThreads;
  state.counters["reference_renderer_threads"] = references.back().rendererThreads;
}

void BM_IdleGameAgainstMinimalLoop(benchmark::State& state) { runIdleAgainstMinimalLoop(state, 0); }
BENCHMARK(BM_IdleGameAgainstMinimalLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// On the sample data tree, standing still on a stage (argument: its number), its map, characters
// and gimmicks drawn every frame, against the minimal draw loop.
void BM_IdleStageAgainstMinimalLoop(benchmark::State& state) {
  runIdleAgainstMinimalLoop(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_IdleStageAgainstMinimalLoop)
    ->ArgName("stage")
    ->Arg(101)
    ->Arg(108)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The line the game's log shows in the first frame that draws its first stage, once the loading
// overlay opened on it: the present of that frame is the first that shows the stage.
constexpr const char* kFirstStageDrawn = "stage 101 entry 0 drawn";

SRun startGame(const std::string& cache) {
  return inFolder(
      101, [&](const char* folder) { return runToFirstDrawnFrame(gameProgram(), folder, kFirstStageDrawn, cache); });
}
SRun startReference(const std::string& cache) {
  return inFolder(
      0, [&](const char* folder) { return runToFirstDrawnFrame(DOVK_IDLE_REFERENCE_PATH, folder, nullptr, cache); });
}
SRun startDrawReference(const std::string& cache) {
  return inFolder(0, [&](const char* folder) {
    return runToFirstDrawnFrame(DOVK_IDLE_DRAW_REFERENCE_PATH, folder, nullptr, cache);
  });
}

// A cold start: a new, empty shader cache in a folder of its own.
SRun startCold(SRun (*start)(const std::string&)) {
  const STemporaryFolder cache;
  return cache.path.empty() ? SRun{} : start(cache.path);
}

// Each to its first drawn frame, five times in turn: the game on the sample data tree to the first
// frame that drew its first stage (a new game's stage 101), the reference to its first frame; cold
// (argument 0: every run with a new, empty shader cache) or warm (1: each program with the cache a
// run of its own filled before). The medians of the times to that present, of the processor time
// and of the peaks of resident memory to the end of the run, and the stages compiled and programs
// linked by that present.
void BM_StartAgainstMinimalProgram(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const bool warm = state.range(0) != 0;
  std::unique_ptr<SWarmCache> gameCache, referenceCache;
  if (warm) {
    gameCache = std::make_unique<SWarmCache>(startGame);
    referenceCache = std::make_unique<SWarmCache>(startDrawReference);
    if (!gameCache->ok || !referenceCache->ok) {
      state.SkipWithError("a run that fills a shader cache failed");
      return;
    }
  }
  std::vector<SRun> games;
  std::vector<SRun> references;
  for (auto _ : state) {
    references.push_back(warm ? startDrawReference(referenceCache->folder.path) : startCold(startDrawReference));
    games.push_back(warm ? startGame(gameCache->folder.path) : startCold(startGame));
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
  state.SetLabel(std::string(warm ? "warm" : "cold") +
                 " shader cache; game: the sample tree to stage 101's first drawn frame; reference: the minimal draw "
                 "loop's first frame");
  state.counters["game_first_drawn_ms"] = gameStart * 1e3;
  state.counters["reference_first_drawn_ms"] = referenceStart * 1e3;
  state.counters["first_drawn_ratio"] = gameStart / referenceStart;
  state.counters["game_cpu_ms"] = median(games, &SRun::cpuSeconds) * 1e3;
  state.counters["reference_cpu_ms"] = median(references, &SRun::cpuSeconds) * 1e3;
  state.counters["game_peak_MB"] = gamePeak;
  state.counters["reference_peak_MB"] = referencePeak;
  state.counters["peak_ratio"] = gamePeak / referencePeak;
  // What each side compiled and linked to get there.
  state.counters["game_compiles"] = median(games, &SRun::compiles);
  state.counters["game_links"] = median(games, &SRun::links);
  state.counters["reference_compiles"] = median(references, &SRun::compiles);
  state.counters["reference_links"] = median(references, &SRun::links);
  state.counters["load"] = loadAverage();
}
BENCHMARK(BM_StartAgainstMinimalProgram)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
