#pragma once
// The renderer's floor for a frame's clears and draw submission: a minimal SDL2 + OpenGL 3.3 loop
// that does per frame what the stage's frame hands the device, on the same renderer and target
// size: it binds its framebuffer (a colour texture), clears the colour once, draws three or more
// runs of four quads whose vertices it uploads into a ring buffer, copies the target to the window
// upside down and presents. The quads shade the pixels they are given by kind
// (stcMinimalDrawPixels: blended or not, textured or not, as bench/shim/ShadedPixels.h counts a
// program's), by default twelve blended, textured quads over 60% of the window. Each kind is drawn
// by runs of its own (one more run of the kind with the most pixels a run while there are fewer
// than three), its pixels shared out among their quads, which stand side by side from the top of
// the window, whole pixels wide and high, and overlap only when a run has more pixels than its
// columns hold. The clear and each draw (the vertex upload with it) are timed as the timed device
// times the game's: processor time of the calling thread around the call. Main thread only; it
// makes a window and a context of its own, so it runs while no other window or context of the
// process lives.
//
// With switchPrograms the last draw of each frame uses a second program (the same vertex stage,
// a pixel stage that reads no texture) and the next frame's first draw the first again, as the
// stage's frame switches between its textured and untextured programs: the software rasterizer
// then sets up both stages anew on each switch. With paced, each frame starts at the next sixtieth
// of a second, as a game's frames do (bench/reference/IdleDrawReference.cpp runs it so, as a
// program of its own), and a quit event (SIGTERM through SDL) ends the loop early.
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/ShaderBlob.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlShaderCompiler.h"

namespace bench {

// The pixels a frame's draws shade, by kind: blended + 2 x textured, as ShadedPixels.h numbers them.
struct stcMinimalDrawPixels {
  double pixels[4] = {};
};

// Twelve blended, textured quads of a fifth of the window's width and a quarter of its height.
inline stcMinimalDrawPixels minimalDrawDefaultPixels(int width, int height) {
  stcMinimalDrawPixels pixels;
  pixels.pixels[3] = 0.6 * width * height;
  return pixels;
}

struct stcMinimalDrawTimes {
  int frames = 0;  // 0 when the loop could not run
  // Per frame, seconds of the main thread's processor time.
  double clear = 0;
  double firstDraw = 0;   // the first draw after the present
  double laterDraws = 0;  // the two draws after it, together
  double present = 0;     // the copy to the window and the swap
  // The whole process's processor time per frame (Mesa's driver and rasterizer threads included).
  double process = 0;
};

namespace minimal_detail {

inline double clockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
inline double threadSeconds() { return clockSeconds(CLOCK_THREAD_CPUTIME_ID); }

constexpr const char* kVertex = R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;
out vec2 vUv;
out vec4 vColour;
void main() { gl_Position = vec4(position, 0.0, 1.0); vUv = uv; vColour = colour; }
)";
constexpr const char* kPixel = R"(
in vec2 vUv;
in vec4 vColour;
uniform sampler2D picture;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(picture, vUv) * vColour; }
)";
constexpr const char* kPixelUntextured = R"(
in vec2 vUv;
in vec4 vColour;
layout(location = 0) out vec4 outColor;
void main() { outColor = vColour; }
)";

struct stcQuadVertex {
  float x, y, u, v, r, g, b, a;
};

constexpr int kQuadsPerDraw = 4;
constexpr int kDraws = 3;
// Frames run before the timed ones: the renderer compiles its code for each new combination of
// shaders and state at the first draw that uses it, milliseconds that would otherwise be spread
// over the timed frames' draws (the game's are compiled while its stage loads).
constexpr int kWarmUpFrames = 10;
constexpr int kVerticesPerDraw = kQuadsPerDraw * 6;
constexpr GLsizeiptr kRingBytes = 1 << 20;

// A run of quads: its kind (blended + 2 x textured) and the pixels each of its quads covers.
struct stcPlannedDraw {
  int kind = 0;
  double quadPixels = 0;
};

// The runs of a frame: one for each kind given, then more of the kind whose runs have the most
// pixels each, up to kDraws runs.
inline std::vector<stcPlannedDraw> planDraws(const stcMinimalDrawPixels& pixels) {
  int runs[4] = {};
  int total = 0;
  for (int kind = 0; kind < 4; ++kind) {
    if (pixels.pixels[kind] >= 1) {
      runs[kind] = 1;
      ++total;
    }
  }
  for (; total > 0 && total < kDraws; ++total) {
    int most = 0;
    for (int kind = 1; kind < 4; ++kind) {
      if (runs[kind] > 0 && pixels.pixels[kind] / runs[kind] > pixels.pixels[most] / std::max(runs[most], 1))
        most = kind;
    }
    ++runs[most];
  }
  std::vector<stcPlannedDraw> draws;
  for (int kind = 0; kind < 4; ++kind) {
    for (int k = 0; k < runs[kind]; ++k) draws.push_back({kind, pixels.pixels[kind] / (runs[kind] * kQuadsPerDraw)});
  }
  return draws;
}

// Writes a run's quads side by side from the top of the window, each a quarter of its width less a
// margin, together as many whole rows high as their pixels need (at most the window's height
// each); odd frames move them a pixel to the right, so that each frame's vertices differ from the
// last.
inline void writeQuads(stcQuadVertex* out, const stcPlannedDraw& draw, int frame, int width, int height) {
  const int quadWidth = std::max(width / kQuadsPerDraw - 4, 1);
  const auto rows = static_cast<int>(draw.quadPixels * kQuadsPerDraw / quadWidth + 0.5);
  const float alpha = (draw.kind & 1) != 0 ? 0.8f : 1.0f;
  const auto x = [width](int pixel) { return 2.0f * static_cast<float>(pixel) / static_cast<float>(width) - 1.0f; };
  const auto y = [height](int pixel) { return 1.0f - 2.0f * static_cast<float>(pixel) / static_cast<float>(height); };
  for (int q = 0; q < kQuadsPerDraw; ++q) {
    const int quadHeight = std::min(rows / kQuadsPerDraw + (q < rows % kQuadsPerDraw ? 1 : 0), height);
    const int leftPixel = q * (width / kQuadsPerDraw) + 2 + frame % 2;
    const float left = x(leftPixel), right = x(leftPixel + quadWidth), top = y(0), bottom = y(quadHeight);
    const stcQuadVertex corners[4] = {{left, top, 0, 0, 1, 1, 1, alpha},
                                      {right, top, 1, 0, 1, 1, 1, alpha},
                                      {left, bottom, 0, 1, 1, 1, 1, alpha},
                                      {right, bottom, 1, 1, 1, 1, 1, alpha}};
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int k = 0; k < 6; ++k) out[q * 6 + k] = corners[order[k]];
  }
}

}  // namespace minimal_detail

// Runs frames frames at width x height, its draws shading pixels (by default
// minimalDrawDefaultPixels); frames 0 in the result when SDL or the context failed.
inline stcMinimalDrawTimes runMinimalDrawLoop(int frames, int width, int height, bool switchPrograms = false,
                                              bool paced = false, const stcMinimalDrawPixels* pixels = nullptr) {
  namespace gl = platform::gfx::gl;
  using namespace minimal_detail;
  stcMinimalDrawTimes times;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return times;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("draw reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL);
  SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
  gl::Functions f;
  GLuint program = 0, untextured = 0;
  if (context != nullptr && f.load()) {
    SDL_GL_SetSwapInterval(0);
    const GLuint vertex = gl::compileStage(f, platform::gfx::ShaderStage::Vertex, kVertex);
    const GLuint pixel = gl::compileStage(f, platform::gfx::ShaderStage::Pixel, kPixel);
    const GLuint plain = gl::compileStage(f, platform::gfx::ShaderStage::Pixel, kPixelUntextured);
    program = vertex != 0 && pixel != 0 ? gl::linkProgram(f, vertex, pixel) : 0;
    untextured = vertex != 0 && plain != 0 ? gl::linkProgram(f, vertex, plain) : 0;
    for (const GLuint stage : {vertex, pixel, plain}) {
      if (stage != 0) f.DeleteShader(stage);
    }
  }
  if (program != 0 && untextured != 0) {
    GLuint textures[2] = {};
    f.GenTextures(2, textures);
    f.ActiveTexture(GL_TEXTURE0);
    f.BindTexture(GL_TEXTURE_2D, textures[0]);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The picture the quads show: 64 x 64 texels of a checker.
    std::uint32_t checker[64 * 64];
    for (int k = 0; k < 64 * 64; ++k) checker[k] = ((k / 64 / 8 + k % 64 / 8) % 2) != 0 ? 0xFFFFFFFFu : 0xFF4080C0u;
    f.BindTexture(GL_TEXTURE_2D, textures[1]);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, checker);
    GLuint framebuffer = 0;
    f.GenFramebuffers(1, &framebuffer);
    f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    GLuint vertexArray = 0, ring = 0;
    f.GenVertexArrays(1, &vertexArray);
    f.BindVertexArray(vertexArray);
    f.GenBuffers(1, &ring);
    f.BindBuffer(GL_ARRAY_BUFFER, ring);
    f.BufferData(GL_ARRAY_BUFFER, kRingBytes, nullptr, GL_STREAM_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(stcQuadVertex));
    f.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    f.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(8));
    f.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(16));
    for (GLuint k = 0; k < 3; ++k) f.EnableVertexAttribArray(k);
    const std::vector<stcPlannedDraw> planned =
        planDraws(pixels != nullptr ? *pixels : minimalDrawDefaultPixels(width, height));
    const int draws = static_cast<int>(planned.size());
    GLuint current = program;
    bool blending = false;
    f.UseProgram(current);
    f.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    constexpr GLsizeiptr kDrawBytes = kVerticesPerDraw * sizeof(stcQuadVertex);
    GLintptr cursor = 0;
    double clear = 0, firstDraw = 0, laterDraws = 0, present = 0;
    double processStart = 0;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    int frame = -kWarmUpFrames;
    for (; frame < frames; ++frame) {
      const double timed = frame >= 0 ? 1.0 : 0.0;
      if (frame == 0) processStart = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
      SDL_Event event;
      bool quit = false;
      while (SDL_PollEvent(&event) != 0) quit = quit || event.type == SDL_QUIT;
      if (quit && paced) break;
      // The binding is timed with the clear, as the game's device binds its target in the clear.
      double start = threadSeconds();
      f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      f.Viewport(0, 0, width, height);
      const float black[4] = {0, 0, 0, 1};
      f.ClearBufferfv(GL_COLOR, 0, black);
      clear += (threadSeconds() - start) * timed;
      for (int draw = 0; draw < draws; ++draw) {
        start = threadSeconds();
        if (cursor + kDrawBytes > kRingBytes) {
          f.BufferData(GL_ARRAY_BUFFER, kRingBytes, nullptr, GL_STREAM_DRAW);
          cursor = 0;
        }
        // An upload, as the game's device streams its vertices: a driver thread queues it.
        stcQuadVertex quads[kVerticesPerDraw];
        const stcPlannedDraw& planning = planned[static_cast<std::size_t>(draw)];
        writeQuads(quads, planning, frame, width, height);
        f.BufferSubData(GL_ARRAY_BUFFER, cursor, kDrawBytes, quads);
        f.BindTexture(GL_TEXTURE_2D, textures[1]);
        const bool textured = (planning.kind & 2) != 0 && !(switchPrograms && draw == draws - 1);
        if (const GLuint wanted = textured ? program : untextured; wanted != current) {
          f.UseProgram(wanted);
          current = wanted;
        }
        if (((planning.kind & 1) != 0) != blending) {
          blending = !blending;
          blending ? f.Enable(GL_BLEND) : f.Disable(GL_BLEND);
        }
        f.DrawArrays(GL_TRIANGLES, static_cast<GLint>(cursor / stride), kVerticesPerDraw);
        cursor += kDrawBytes;
        (draw == 0 ? firstDraw : laterDraws) += (threadSeconds() - start) * timed;
      }
      start = threadSeconds();
      f.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
      f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      f.BlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      SDL_GL_SwapWindow(window);
      present += (threadSeconds() - start) * timed;
      if (paced) {
        next.tv_nsec += 1'000'000'000 / 60;
        if (next.tv_nsec >= 1'000'000'000) {
          next.tv_nsec -= 1'000'000'000;
          ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
        }
      }
    }
    frames = std::max(frame, 1);
    times.process = (clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart) / frames;
    times.frames = frames;
    times.clear = clear / frames;
    times.firstDraw = firstDraw / frames;
    times.laterDraws = laterDraws / frames;
    times.present = present / frames;
    f.DeleteBuffers(1, &ring);
    f.DeleteVertexArrays(1, &vertexArray);
    f.DeleteFramebuffers(1, &framebuffer);
    f.DeleteTextures(2, textures);
  }
  if (program != 0) f.DeleteProgram(program);
  if (untextured != 0) f.DeleteProgram(untextured);
  if (context != nullptr) SDL_GL_DeleteContext(context);
  if (window != nullptr) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return times;
}

}  // namespace bench
