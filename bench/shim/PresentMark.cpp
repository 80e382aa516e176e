// Preloaded into a program by the idle benchmark: when SDL_GL_SwapWindow first returns, it writes
// one byte to the descriptor named by DOVK_PRESENT_FD, so that the benchmark takes the time from
// start to the first present of a program that knows nothing of it.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

struct SDL_Window;

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window* window) {
  using Swap = void (*)(SDL_Window*);
  static const auto next = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  if (next != nullptr) next(window);
  static std::atomic<bool> marked{false};
  if (marked.exchange(true)) return;
  const char* text = std::getenv("DOVK_PRESENT_FD");
  if (text == nullptr) return;
  const int descriptor = std::atoi(text);
  const char byte = 1;
  if (write(descriptor, &byte, 1) != 1) return;
  close(descriptor);
}
