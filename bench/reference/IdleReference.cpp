// The idle benchmark's reference: the smallest SDL2 + OpenGL 3.3 program that draws what the game's
// idle frame draws, as a developer would write it with no engine: per frame it clears the colour
// of the target the game draws into (a colour texture with a depth-stencil texture beside it, as
// the game's), copies the target to the window upside down, presents, and sleeps until the next
// frame's absolute time (60 a second). The game's idle frame, in a folder without data once its
// one-second opening fade is over, is that: one clear of the colour, no draw, one copy to the
// window (the benchmark counts the calls of both, bench/shim/GlCallCounts.h). It links SDL2 alone and loads its OpenGL
// entry points itself, so that it starts as cold as such a program would and its peak memory is its own. The benchmark
// runs it as a program of its own (exec), with the library that reports its presents preloaded as for the game.
// A quit (SIGTERM through SDL) ends it before its frames are done.
//   idle_reference --frames N [--width W --height H]
#include <GL/glcorearb.h>
#include <SDL.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::int64_t kFrameNanoseconds = 1'000'000'000 / 60;

// The entry points of the frame and its set-up.
#define IDLE_GL_FUNCTIONS(X)                             \
  X(PFNGLGENTEXTURESPROC, GenTextures)                   \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                   \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                     \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)           \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)           \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) \
  X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv)               \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)

namespace gl {
#define IDLE_GL_DECLARE(type, name) type name = nullptr;
IDLE_GL_FUNCTIONS(IDLE_GL_DECLARE)
#undef IDLE_GL_DECLARE
}  // namespace gl

bool loadFunctions() {
  bool complete = true;
#define IDLE_GL_LOAD(type, name)                                        \
  gl::name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
  complete = complete && gl::name != nullptr;
  IDLE_GL_FUNCTIONS(IDLE_GL_LOAD)
#undef IDLE_GL_LOAD
  return complete;
}

int intArgument(int argc, char** argv, const char* name, int fallback) {
  for (int k = 1; k + 1 < argc; ++k) {
    if (std::strcmp(argv[k], name) == 0) return std::atoi(argv[k + 1]);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = intArgument(argc, argv, "--frames", 600);
  // The size the game takes headless when no settings file exists.
  const int width = intArgument(argc, argv, "--width", 512);
  const int height = intArgument(argc, argv, "--height", 384);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("idle reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL);
  if (window == nullptr) return 1;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr || !loadFunctions()) return 1;
  SDL_GL_SetSwapInterval(0);
  // The target the game draws into: a colour texture and a depth-stencil texture.
  GLuint textures[2] = {};
  gl::GenTextures(2, textures);
  gl::BindTexture(GL_TEXTURE_2D, textures[0]);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl::BindTexture(GL_TEXTURE_2D, textures[1]);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                 nullptr);
  GLuint framebuffer = 0;
  gl::GenFramebuffers(1, &framebuffer);
  gl::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, textures[1], 0);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (int frame = 0; frame < frames; ++frame) {
    SDL_Event event;
    bool quit = false;
    while (SDL_PollEvent(&event) != 0) quit = quit || event.type == SDL_QUIT;
    if (quit) break;  // SIGTERM comes as SDL_QUIT
    gl::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const float black[4] = {0, 0, 0, 1};
    gl::ClearBufferfv(GL_COLOR, 0, black);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl::BlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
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
