// Preloaded into a program by the idle benchmark: when SDL_GL_SwapWindow first returns, it writes
// one byte to the descriptor named by DOVK_PRESENT_FD, so that the benchmark takes the time from
// start to the first present of a program that knows nothing of it. With DOVK_WAKEUP_FD and
// DOVK_WAKEUP_FRAMES ("first last") it also counts the threads' wake-ups between those presents
// (ThreadWakeups.h) and writes them to that descriptor, with the OpenGL calls that make pixels
// made meanwhile (GlCallCounts.h: the entry points the program asks SDL for count them) and the
// pixels its draws shaded (ShadedPixels.h). With
// DOVK_PRESENT_LOG_FD it writes a line to that descriptor at the return of every present:
// "dovk-present N SECONDS DRAWS COMPILES LINKS\n", its number (from 1), the monotonic clock's time
// in seconds, the draws made since the present before, and the stages compiled and programs linked
// since the start. Given the descriptor of the program's standard
// error, the lines fall in order between the program's own (the main thread writes both).
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "ThreadWakeups.h"

struct SDL_Window;

namespace {

bench::stcWakeupWindow makeWakeupWindow() {
  bench::stcWakeupWindow window;
  const char* descriptor = std::getenv("DOVK_WAKEUP_FD");
  const char* frames = std::getenv("DOVK_WAKEUP_FRAMES");
  if (descriptor == nullptr || frames == nullptr) return window;
  if (std::sscanf(frames, "%d %d", &window.first, &window.last) != 2) return window;
  window.descriptor = std::atoi(descriptor);
  return window;
}

// Writes the line of present number presents to DOVK_PRESENT_LOG_FD, when given.
void logPresent(int presents) {
  static const int descriptor = [] {
    const char* text = std::getenv("DOVK_PRESENT_LOG_FD");
    return text != nullptr ? std::atoi(text) : -1;
  }();
  if (descriptor < 0) return;
  static std::uint64_t drawsBefore = 0;
  const bench::stcGlCallCounts counts = bench::glCallCounts();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[128];
  const int length =
      std::snprintf(line, sizeof line, "dovk-present %d %.6f %llu %llu %llu\n", presents,
                    static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9,
                    static_cast<unsigned long long>(counts.draws - drawsBefore),
                    static_cast<unsigned long long>(counts.compiles), static_cast<unsigned long long>(counts.links));
  drawsBefore = counts.draws;
  if (length > 0 && write(descriptor, line, static_cast<std::size_t>(length)) != length) {
    // The benchmark then sees no line for this present.
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* SDL_GL_GetProcAddress(const char* name) {
  using Find = void* (*)(const char*);
  static const auto next = [] {
    const auto found = reinterpret_cast<Find>(dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress"));
    bench::useShadedPixelsResolver(found);
    return found;
  }();
  return bench::countingEntryPoint(name, next != nullptr ? next(name) : nullptr);
}

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window* window) {
  using Swap = void (*)(SDL_Window*);
  static const auto next = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  if (next != nullptr) next(window);
  // Presents come from one thread, the one that owns the context.
  static bench::stcWakeupWindow wakeups = makeWakeupWindow();
  static int presents = 0;
  wakeups.atPresent(++presents);
  logPresent(presents);
  static std::atomic<bool> marked{false};
  if (marked.exchange(true)) return;
  const char* text = std::getenv("DOVK_PRESENT_FD");
  if (text == nullptr) return;
  const int descriptor = std::atoi(text);
  const char byte = 1;
  if (write(descriptor, &byte, 1) != 1) return;
  close(descriptor);
}
