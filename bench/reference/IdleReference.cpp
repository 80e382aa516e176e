// The idle benchmark's reference: the smallest SDL2 + OpenGL 3.3 program that draws the passes the
// game's idle frame draws, as a developer would write it with no engine: per frame it clears the
// colour and depth-stencil target the game draws into, draws a full-screen blended quad, copies
// the target to the window upside down, presents, and sleeps until the next frame's absolute time
// (60 a second). It links SDL2 alone and loads its OpenGL entry points itself, so that it starts
// as cold as such a program would and its peak memory is its own. The benchmark runs it as a
// program of its own (exec), with the library that reports its presents preloaded as for the
// game.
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
#define IDLE_GL_FUNCTIONS(X)                                   \
  X(PFNGLGENTEXTURESPROC, GenTextures)                         \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                         \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                           \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                 \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                 \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)       \
  X(PFNGLCREATESHADERPROC, CreateShader)                       \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                       \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                     \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                     \
  X(PFNGLATTACHSHADERPROC, AttachShader)                       \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                         \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                       \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                           \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                 \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                 \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                           \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                           \
  X(PFNGLBUFFERDATAPROC, BufferData)                           \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)         \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
  X(PFNGLVIEWPORTPROC, Viewport)                               \
  X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv)                     \
  X(PFNGLCLEARBUFFERFIPROC, ClearBufferfi)                     \
  X(PFNGLENABLEPROC, Enable)                                   \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)             \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                           \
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

constexpr const char* kVertexSource =
    "#version 330 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
constexpr const char* kPixelSource =
    "#version 330 core\n"
    "layout(location = 0) out vec4 outColor;\n"
    "void main() { outColor = vec4(0.0, 0.0, 0.0, 0.5); }\n";

GLuint linkQuadProgram() {
  const GLuint vertex = gl::CreateShader(GL_VERTEX_SHADER);
  gl::ShaderSource(vertex, 1, &kVertexSource, nullptr);
  gl::CompileShader(vertex);
  const GLuint pixel = gl::CreateShader(GL_FRAGMENT_SHADER);
  gl::ShaderSource(pixel, 1, &kPixelSource, nullptr);
  gl::CompileShader(pixel);
  const GLuint program = gl::CreateProgram();
  gl::AttachShader(program, vertex);
  gl::AttachShader(program, pixel);
  gl::LinkProgram(program);
  GLint linked = GL_FALSE;
  gl::GetProgramiv(program, GL_LINK_STATUS, &linked);
  return linked == GL_TRUE ? program : 0;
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
  const GLuint program = linkQuadProgram();
  if (program == 0) return 1;
  const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  GLuint vertexArray = 0, buffer = 0;
  gl::GenVertexArrays(1, &vertexArray);
  gl::BindVertexArray(vertexArray);
  gl::GenBuffers(1, &buffer);
  gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
  gl::BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  gl::EnableVertexAttribArray(0);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (int frame = 0; frame < frames; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
    gl::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl::Viewport(0, 0, width, height);
    const float black[4] = {0, 0, 0, 1};
    gl::ClearBufferfv(GL_COLOR, 0, black);
    gl::ClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
    gl::Enable(GL_BLEND);
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl::UseProgram(program);
    gl::BindVertexArray(vertexArray);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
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
