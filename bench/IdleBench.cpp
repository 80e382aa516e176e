// Idle processor time of the game against a minimal SDL2 + OpenGL 3.3 loop paced by sleeping that
// draws the passes the game's frame draws: it clears the colour and depth-stencil target the game
// draws into, draws a full-screen quad, copies the target to the window and presents. Both run the
// same number of frames headless (SDL's offscreen driver) in child processes, and the processor
// time (user + system) of each child is reported with their ratio and frame rates.
// BM_StartAgainstMinimalProgram runs both for one frame: the wall time from start to the first
// present (the return of the first SDL_GL_SwapWindow: the game is told nothing, a preloaded
// library reports it) and the peak resident memory of each, with their ratios; the time from start
// to exit is printed beside them.
// BM_IdleStageAgainstMinimalLoop runs the game on the sample data tree instead of an empty folder.
// The idle runs also count the wake-ups per frame of the renderer's threads and of the other
// threads of each child over the middle half of its frames (bench/shim/ThreadWakeups.h), with the
// ratio of the renderer's and the renderer's wake-ups per thread and second. Mesa's software
// rasterizer wakes each of its threads about three times for every scene (work handed out, then
// two barriers around the rasterization), and both programs rasterize two scenes a frame: the
// target the frame draws into, ended by the copy to the window, and that copy, ended by the swap.
// So with eight threads both wake them about 44 times a frame; a ratio well above 1 means the
// game's frame has flushes of its own (a read-back, a change of target, a write to a resource a
// queued draw reads). The game also has Mesa's driver thread run its OpenGL calls, which counts
// with the renderer's threads; the reference runs with the driver as it comes (mesa_glthread in
// the environment reaches both).
//   IDLE_FRAMES   frames per run (default 600, ten seconds at 60 per second)
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/SanitizerDefaults.h"
#include "platform/gfx/ShaderBlob.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlShaderCompiler.h"
#include "shim/ThreadWakeups.h"
#include "tools/lib/SampleData.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

constexpr std::int64_t kFrameNanoseconds = 1'000'000'000 / 60;
// The size the game takes headless when no settings file exists.
constexpr int kWidth = 512;
constexpr int kHeight = 384;

int framesPerRun() {
  const char* text = std::getenv("IDLE_FRAMES");
  const int frames = text != nullptr ? std::atoi(text) : 0;
  return frames > 0 ? frames : 600;
}

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

double nowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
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
  // In the child: the window that writes to the pipe.
  bench::stcWakeupWindow window() {
    close(ends[0]);
    bench::stcWakeupWindow made;
    made.first = first;
    made.last = last;
    made.descriptor = ends[1];
    return made;
  }
  // In the parent after the fork.
  void closeWriteEnd() { close(ends[1]); }
  // In the parent after the child ended.
  void readInto(SRun& run) {
    char text[96] = {};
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
    double seconds = 0;
    if (std::sscanf(text, "%llu %llu %d %d %lf", &renderer, &other, &frames, &threads, &seconds) != 5 || frames <= 0)
      return;
    run.rendererThreads = threads;
    if (threads > 0 && seconds > 0)
      run.rendererWakeupsPerThreadSecond = static_cast<double>(renderer) / threads / seconds;
    run.rendererWakeups = static_cast<double>(renderer) / frames;
    run.otherWakeups = static_cast<double>(other) / frames;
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

namespace gl = platform::gfx::gl;

constexpr const char* kQuadVertex = R"(
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
constexpr const char* kQuadPixel = R"(
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(0.0, 0.0, 0.0, 0.5); }
)";

// The reference: per frame the passes of the game's frame, then a sleep until the next frame's
// absolute time. After the first present it writes a byte to presentFd.
int minimalLoop(int frames, int presentFd, bench::stcWakeupWindow wakeups) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("idle reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                        kHeight, SDL_WINDOW_OPENGL);
  if (window == nullptr) return 1;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) return 1;
  SDL_GL_SetSwapInterval(0);
  gl::Functions f;
  if (!f.load()) return 1;
  // The target the game draws into: a colour texture and a depth-stencil texture.
  GLuint textures[2] = {};
  f.GenTextures(2, textures);
  f.BindTexture(GL_TEXTURE_2D, textures[0]);
  f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  f.BindTexture(GL_TEXTURE_2D, textures[1]);
  f.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kWidth, kHeight, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
               nullptr);
  GLuint framebuffer = 0;
  f.GenFramebuffers(1, &framebuffer);
  f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
  f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, textures[1], 0);
  const GLuint vertex = gl::compileStage(f, platform::gfx::ShaderStage::Vertex, kQuadVertex);
  const GLuint pixel = gl::compileStage(f, platform::gfx::ShaderStage::Pixel, kQuadPixel);
  const GLuint program = gl::linkProgram(f, vertex, pixel);
  if (program == 0) return 1;
  const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  GLuint vertexArray = 0, buffer = 0;
  f.GenVertexArrays(1, &vertexArray);
  f.BindVertexArray(vertexArray);
  f.GenBuffers(1, &buffer);
  f.BindBuffer(GL_ARRAY_BUFFER, buffer);
  f.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  f.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  f.EnableVertexAttribArray(0);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (int frame = 0; frame < frames; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
    f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    f.Viewport(0, 0, kWidth, kHeight);
    const float black[4] = {0, 0, 0, 1};
    f.ClearBufferfv(GL_COLOR, 0, black);
    f.ClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
    f.Enable(GL_BLEND);
    f.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    f.UseProgram(program);
    f.BindVertexArray(vertexArray);
    f.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    f.BlitFramebuffer(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window);
    if (frame == 0) {
      const char byte = 1;
      if (write(presentFd, &byte, 1) != 1) return 1;
      close(presentFd);
    }
    wakeups.atPresent(frame + 1);
    next.tv_nsec += kFrameNanoseconds;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
    }
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

SRun runReference(int frames) {
  SPresentPipe present;
  SWakeupPipe wakeups;
  if (!present.open()) return {};
  if (!wakeups.open(frames)) return {};
  const double started = nowSeconds();
  const pid_t child = fork();
  if (child == 0) {
    quietOutput();
    close(present.ends[0]);
    _exit(minimalLoop(frames, present.ends[1], wakeups.window()));
  }
  wakeups.closeWriteEnd();
  const double presentSeconds = present.waitFrom(started);
  SRun run = finishChild(child, started, presentSeconds);
  wakeups.readInto(run);
  return run;
}

// The game in a folder of its own (also its runtime folder), so that it starts from its
// defaults: an empty one, or with sampleTree the sample data tree, where a new game stands on the
// first stage.
SRun runGame(int frames, bool sampleTree = false) {
  char folder[] = "/tmp/dovk-idle-XXXXXX";
  if (mkdtemp(folder) == nullptr) return {};
  std::string error;
  if (sampleTree && !tools::writeSampleDataTree(folder, error)) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return {};
  }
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
    // The one-instance lock lives in the runtime folder: a game another program runs on the same
    // machine would otherwise make this one refuse to start.
    setenv("XDG_RUNTIME_DIR", folder, 1);
    execl(DOVK_GAME_PATH, DOVK_GAME_PATH, "--frames", frameText.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  wakeups.closeWriteEnd();
  const double presentSeconds = present.waitFrom(started);
  SRun run = finishChild(child, started, presentSeconds);
  wakeups.readInto(run);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return run;
}

void runIdleAgainstMinimalLoop(benchmark::State& state, bool sampleTree) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const int frames = framesPerRun();
  SRun game;
  SRun reference;
  for (auto _ : state) {
    reference = runReference(frames);
    game = runGame(frames, sampleTree);
    state.SetIterationTime(game.wallSeconds);
  }
  if (!game.ok || !reference.ok) {
    state.SkipWithError("a child run failed");
    return;
  }
  state.counters["game_cpu_s"] = game.cpuSeconds;
  state.counters["reference_cpu_s"] = reference.cpuSeconds;
  state.counters["cpu_ratio"] = game.cpuSeconds / reference.cpuSeconds;
  state.counters["game_fps"] = frames / game.wallSeconds;
  state.counters["reference_fps"] = frames / reference.wallSeconds;
  if (game.rendererWakeups >= 0 && reference.rendererWakeups >= 0) {
    state.counters["game_renderer_wakeups_per_frame"] = game.rendererWakeups;
    state.counters["reference_renderer_wakeups_per_frame"] = reference.rendererWakeups;
    if (reference.rendererWakeups > 0) {
      state.counters["renderer_wakeup_ratio"] = game.rendererWakeups / reference.rendererWakeups;
    }
    state.counters["game_renderer_threads"] = game.rendererThreads;
    state.counters["reference_renderer_threads"] = reference.rendererThreads;
    state.counters["game_renderer_wakeups_per_thread_s"] = game.rendererWakeupsPerThreadSecond;
    state.counters["reference_renderer_wakeups_per_thread_s"] = reference.rendererWakeupsPerThreadSecond;
    state.counters["game_other_wakeups_per_frame"] = game.otherWakeups;
    state.counters["reference_other_wakeups_per_frame"] = reference.otherWakeups;
  }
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
  const auto median = [](std::vector<SRun> runs, double SRun::*field) {
    std::sort(runs.begin(), runs.end(), [field](const SRun& a, const SRun& b) { return a.*field < b.*field; });
    return runs[runs.size() / 2].*field;
  };
  const double gameStart = median(games, &SRun::presentSeconds);
  const double referenceStart = median(references, &SRun::presentSeconds);
  const double gameExit = median(games, &SRun::wallSeconds);
  const double referenceExit = median(references, &SRun::wallSeconds);
  const double gamePeak = median(games, &SRun::peakMegabytes);
  const double referencePeak = median(references, &SRun::peakMegabytes);
  state.counters["game_present_ms"] = gameStart * 1e3;
  state.counters["reference_present_ms"] = referenceStart * 1e3;
  state.counters["present_ratio"] = gameStart / referenceStart;
  state.counters["game_exit_ms"] = gameExit * 1e3;
  state.counters["reference_exit_ms"] = referenceExit * 1e3;
  state.counters["game_peak_MB"] = gamePeak;
  state.counters["reference_peak_MB"] = referencePeak;
  state.counters["peak_ratio"] = gamePeak / referencePeak;
}
BENCHMARK(BM_StartAgainstMinimalProgram)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
