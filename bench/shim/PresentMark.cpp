// Preloaded into a program by the idle benchmark: when SDL_GL_SwapWindow first returns, it writes
// one byte to the descriptor named by DOVK_PRESENT_FD, so that the benchmark takes the time from
// start to the first present of a program that knows nothing of it. With DOVK_WAKEUP_FD and
// DOVK_WAKEUP_FRAMES ("first last") it also counts the threads' wake-ups between those presents
// (ThreadWakeups.h) and writes them to that descriptor.
#include <dlfcn.h>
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

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window* window) {
  using Swap = void (*)(SDL_Window*);
  static const auto next = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  if (next != nullptr) next(window);
  // Presents come from one thread, the one that owns the context.
  static bench::stcWakeupWindow wakeups = makeWakeupWindow();
  static int presents = 0;
  wakeups.atPresent(++presents);
  static std::atomic<bool> marked{false};
  if (marked.exchange(true)) return;
  const char* text = std::getenv("DOVK_PRESENT_FD");
  if (text == nullptr) return;
  const int descriptor = std::atoi(text);
  const char byte = 1;
  if (write(descriptor, &byte, 1) != 1) return;
  close(descriptor);
}
