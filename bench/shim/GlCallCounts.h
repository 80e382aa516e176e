#pragma once
// Counts of the OpenGL calls that make a frame's pixels, as a program makes them: clears of the
// colour, clears of the depth or stencil, draws (with their vertices or indices) and copies between
// framebuffers; and of the calls that make its programs: stages compiled and programs linked. The
// calls that turn blending on and off and choose the program, and each draw, also go to the count
// of the pixels the draws shade (ShadedPixels.h).
// Preloaded (PresentMark.cpp) into the game and into the idle benchmark's reference,
// both of which load their entry points through SDL_GL_GetProcAddress: the library hands them a
// counting entry point in front of each of these calls, which counts and calls the driver's.
// Calls made inside SDL or the driver themselves are not the program's and are not counted.
#include <GL/glcorearb.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "ShadedPixels.h"

namespace bench {

struct stcGlCallCounts {
  std::uint64_t colourClears = 0;
  std::uint64_t depthStencilClears = 0;
  std::uint64_t draws = 0;
  std::uint64_t vertices = 0;  // the vertices or indices the draws read
  std::uint64_t blits = 0;
  std::uint64_t compiles = 0;  // glCompileShader
  std::uint64_t links = 0;     // glLinkProgram
};

namespace gl_count_detail {

enum eCounted { kColourClear, kDepthStencilClear, kDraw, kVertices, kBlit, kCompile, kLink, kCountedKinds };
// Tags of the entry points of one type that are not counted here.
enum eTracked { kEnable = kCountedKinds + 1, kDisable, kUseProgram };

inline std::atomic<std::uint64_t> g_counts[kCountedKinds];

inline void count(eCounted kind, std::uint64_t amount = 1) {
  g_counts[kind].fetch_add(amount, std::memory_order_relaxed);
}

// A counting entry point in front of the driver's, one for each type of entry point and tag: calls
// of one type (glCompileShader and glLinkProgram both take one name) are told apart by the tag.
template <typename Function, int Tag = kCountedKinds>
struct stcCounted;
template <typename Result, typename... Arguments, int Tag>
struct stcCounted<Result (*)(Arguments...), Tag> {
  static inline Result (*driver)(Arguments...) = nullptr;
  static inline void (*counter)(Arguments...) = nullptr;
  static Result call(Arguments... arguments) {
    counter(arguments...);
    return driver(arguments...);
  }
  static void* entryFor(void* found, void (*countWith)(Arguments...)) {
    driver = reinterpret_cast<Result (*)(Arguments...)>(found);
    counter = countWith;
    return reinterpret_cast<void*>(&call);
  }
};

inline void countClear(GLbitfield mask) {
  if ((mask & GL_COLOR_BUFFER_BIT) != 0) count(kColourClear);
  if ((mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) != 0) count(kDepthStencilClear);
}
inline void countClearBuffer(GLenum buffer) { count(buffer == GL_COLOR ? kColourClear : kDepthStencilClear); }
inline void countDraw(GLsizei vertices) {
  shadedPixelsBeforeDraw();
  count(kDraw);
  count(kVertices, vertices > 0 ? static_cast<std::uint64_t>(vertices) : 0);
}

}  // namespace gl_count_detail

// The counting entry point for a named OpenGL function whose driver entry point is found, or found
// itself when the call is not one of those counted.
inline void* countingEntryPoint(const char* name, void* found) {
  using namespace gl_count_detail;
  if (found == nullptr || name == nullptr) return found;
  const auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
  if (is("glClear")) return stcCounted<PFNGLCLEARPROC>::entryFor(found, countClear);
  if (is("glClearBufferfv"))
    return stcCounted<PFNGLCLEARBUFFERFVPROC>::entryFor(
        found, [](GLenum buffer, GLint, const GLfloat*) { countClearBuffer(buffer); });
  if (is("glClearBufferiv"))
    return stcCounted<PFNGLCLEARBUFFERIVPROC>::entryFor(
        found, [](GLenum buffer, GLint, const GLint*) { countClearBuffer(buffer); });
  if (is("glClearBufferuiv"))
    return stcCounted<PFNGLCLEARBUFFERUIVPROC>::entryFor(
        found, [](GLenum buffer, GLint, const GLuint*) { countClearBuffer(buffer); });
  if (is("glClearBufferfi"))
    return stcCounted<PFNGLCLEARBUFFERFIPROC>::entryFor(
        found, [](GLenum buffer, GLint, GLfloat, GLint) { countClearBuffer(buffer); });
  if (is("glDrawArrays"))
    return stcCounted<PFNGLDRAWARRAYSPROC>::entryFor(found, [](GLenum, GLint, GLsizei n) { countDraw(n); });
  if (is("glDrawElements"))
    return stcCounted<PFNGLDRAWELEMENTSPROC>::entryFor(found,
                                                       [](GLenum, GLsizei n, GLenum, const void*) { countDraw(n); });
  if (is("glDrawElementsBaseVertex"))
    return stcCounted<PFNGLDRAWELEMENTSBASEVERTEXPROC>::entryFor(
        found, [](GLenum, GLsizei n, GLenum, const void*, GLint) { countDraw(n); });
  if (is("glDrawRangeElements"))
    return stcCounted<PFNGLDRAWRANGEELEMENTSPROC>::entryFor(
        found, [](GLenum, GLuint, GLuint, GLsizei n, GLenum, const void*) { countDraw(n); });
  if (is("glDrawArraysInstanced"))
    return stcCounted<PFNGLDRAWARRAYSINSTANCEDPROC>::entryFor(
        found, [](GLenum, GLint, GLsizei n, GLsizei instances) { countDraw(n * instances); });
  if (is("glDrawElementsInstanced"))
    return stcCounted<PFNGLDRAWELEMENTSINSTANCEDPROC>::entryFor(
        found, [](GLenum, GLsizei n, GLenum, const void*, GLsizei instances) { countDraw(n * instances); });
  if (is("glBlitFramebuffer"))
    return stcCounted<PFNGLBLITFRAMEBUFFERPROC>::entryFor(
        found, [](GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) { count(kBlit); });
  if (is("glEnable"))
    return stcCounted<PFNGLENABLEPROC, kEnable>::entryFor(found, [](GLenum cap) {
      if (cap == GL_BLEND) shadedPixelsBlend(true);
    });
  if (is("glDisable"))
    return stcCounted<PFNGLDISABLEPROC, kDisable>::entryFor(found, [](GLenum cap) {
      if (cap == GL_BLEND) shadedPixelsBlend(false);
    });
  if (is("glEnablei"))
    return stcCounted<PFNGLENABLEIPROC, kEnable>::entryFor(found, [](GLenum cap, GLuint index) {
      if (cap == GL_BLEND && index == 0) shadedPixelsBlend(true);
    });
  if (is("glDisablei"))
    return stcCounted<PFNGLDISABLEIPROC, kDisable>::entryFor(found, [](GLenum cap, GLuint index) {
      if (cap == GL_BLEND && index == 0) shadedPixelsBlend(false);
    });
  if (is("glUseProgram")) return stcCounted<PFNGLUSEPROGRAMPROC, kUseProgram>::entryFor(found, shadedPixelsProgram);
  if (is("glCompileShader"))
    return stcCounted<PFNGLCOMPILESHADERPROC, kCompile>::entryFor(found, [](GLuint) { count(kCompile); });
  if (is("glLinkProgram"))
    return stcCounted<PFNGLLINKPROGRAMPROC, kLink>::entryFor(found, [](GLuint) { count(kLink); });
  return found;
}

// The calls counted so far.
inline stcGlCallCounts glCallCounts() {
  using namespace gl_count_detail;
  stcGlCallCounts counts;
  counts.colourClears = g_counts[kColourClear].load(std::memory_order_relaxed);
  counts.depthStencilClears = g_counts[kDepthStencilClear].load(std::memory_order_relaxed);
  counts.draws = g_counts[kDraw].load(std::memory_order_relaxed);
  counts.vertices = g_counts[kVertices].load(std::memory_order_relaxed);
  counts.blits = g_counts[kBlit].load(std::memory_order_relaxed);
  counts.compiles = g_counts[kCompile].load(std::memory_order_relaxed);
  counts.links = g_counts[kLink].load(std::memory_order_relaxed);
  return counts;
}

}  // namespace bench
