// Idle processor time of the game against a minimal SDL2 + OpenGL 3.3 loop paced by sleeping.
// Both run the same number of frames headless (SDL's offscreen driver) in child processes, and the
// processor time (user + system) of each child is reported with their ratio and frame rates.
//   IDLE_FRAMES   frames per run (default 600, ten seconds at 60 per second)
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/SanitizerDefaults.h"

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
  bool ok = false;
};

// Waits for the child and takes its processor time.
SRun finishChild(pid_t child, double started) {
  SRun run;
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
  run.wallSeconds = nowSeconds() - started;
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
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

// The reference: clear and present each frame, then sleep until the next frame's absolute time.
int minimalLoop(int frames) {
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
  using ClearColor = void (*)(float, float, float, float);
  using Clear = void (*)(unsigned);
  auto clearColor = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
  if (clearColor == nullptr || clear == nullptr) return 1;
  constexpr unsigned kColourBufferBit = 0x4000;
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (int frame = 0; frame < frames; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
    clearColor(0.0f, 0.0f, 0.0f, 1.0f);
    clear(kColourBufferBit);
    SDL_GL_SwapWindow(window);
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
  const double started = nowSeconds();
  const pid_t child = fork();
  if (child == 0) {
    quietOutput();
    _exit(minimalLoop(frames));
  }
  return finishChild(child, started);
}

// The game in an empty folder of its own, so that it starts from its defaults.
SRun runGame(int frames) {
  char folder[] = "/tmp/dovk-idle-XXXXXX";
  if (mkdtemp(folder) == nullptr) return {};
  const std::string frameText = std::to_string(frames);
  const double started = nowSeconds();
  const pid_t child = fork();
  if (child == 0) {
    quietOutput();
    if (chdir(folder) != 0) _exit(1);
    execl(DOVK_GAME_PATH, DOVK_GAME_PATH, "--frames", frameText.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  SRun run = finishChild(child, started);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return run;
}

void BM_IdleGameAgainstMinimalLoop(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const int frames = framesPerRun();
  SRun game;
  SRun reference;
  for (auto _ : state) {
    reference = runReference(frames);
    game = runGame(frames);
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
}
BENCHMARK(BM_IdleGameAgainstMinimalLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
