#pragma once
// The pixels a program's draws shade, as the driver counts them: the samples that pass the
// fragment tests (GL_SAMPLES_PASSED, one per pixel on a target of one sample), over a span of
// frames, told apart by what each draw does to a pixel: whether blending is on (for the first
// colour target) and whether the program reads a texture (it has a sampler among its active
// uniforms). Clears and copies between framebuffers shade no pixel and are not counted.
//
// Part of the library preloaded into the game and into the idle benchmark's references
// (PresentMark.cpp): GlCallCounts.h sends it the calls that set the blending and the program, and
// each draw before it reaches the driver; the window of presents (ThreadWakeups.h) starts and ends
// the count. A draw of another kind than the one before it ends that one's query and starts a new
// one; the results are read at the end of the window (the driver's work is done by then). Only
// the thread that presents is counted: it owns the context the queries belong to.
#include <GL/glcorearb.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bench {

// Kinds of draw, numbered blended + 2 x textured.
constexpr int kShadedKinds = 4;

struct stcShadedPixels {
  bool counted = false;  // false when the driver gave no query functions
  std::uint64_t pixels[kShadedKinds] = {};
};

namespace shaded_pixels_detail {

using Resolve = void* (*)(const char*);

struct stcState {
  std::mutex lock;
  Resolve resolve = nullptr;
  bool blend = false;
  GLuint program = 0;
  std::unordered_map<GLuint, bool> textured;  // by program
  std::atomic<bool> counting{false};
  pthread_t thread{};
  int kind = -1;  // of the query in progress; -1 when none is
  std::vector<std::pair<GLuint, int>> queries;
  PFNGLGENQUERIESPROC genQueries = nullptr;
  PFNGLDELETEQUERIESPROC deleteQueries = nullptr;
  PFNGLBEGINQUERYPROC beginQuery = nullptr;
  PFNGLENDQUERYPROC endQuery = nullptr;
  PFNGLGETQUERYOBJECTUI64VPROC queryResult = nullptr;
  PFNGLGETPROGRAMIVPROC programValue = nullptr;
  PFNGLGETACTIVEUNIFORMPROC activeUniform = nullptr;
};

inline stcState& state() {
  static stcState* made = new stcState;  // never destroyed: a driver may call in at exit
  return *made;
}

inline bool isSampler(GLenum type) {
  switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_1D_SHADOW:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_SAMPLER_BUFFER:
    case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_INT_SAMPLER_2D:
    case GL_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY: return true;
    default: return false;
  }
}

// Whether the program reads a texture; asked of the driver once per program. Under the lock.
inline bool readsTexture(stcState& s, GLuint program) {
  if (program == 0 || s.programValue == nullptr || s.activeUniform == nullptr) return false;
  const auto known = s.textured.find(program);
  if (known != s.textured.end()) return known->second;
  GLint uniforms = 0;
  s.programValue(program, GL_ACTIVE_UNIFORMS, &uniforms);
  bool sampler = false;
  for (GLint k = 0; k < uniforms && !sampler; ++k) {
    GLchar name[64];
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    s.activeUniform(program, static_cast<GLuint>(k), sizeof name, &length, &size, &type, name);
    sampler = isSampler(type);
  }
  s.textured.emplace(program, sampler);
  return sampler;
}

}  // namespace shaded_pixels_detail

// The entry point lookup of the window system, for the functions the count calls itself.
inline void useShadedPixelsResolver(void* (*resolve)(const char*)) {
  auto& s = shaded_pixels_detail::state();
  const std::lock_guard<std::mutex> hold(s.lock);
  s.resolve = resolve;
}

inline void shadedPixelsBlend(bool on) {
  auto& s = shaded_pixels_detail::state();
  const std::lock_guard<std::mutex> hold(s.lock);
  s.blend = on;
}
inline void shadedPixelsProgram(GLuint program) {
  auto& s = shaded_pixels_detail::state();
  const std::lock_guard<std::mutex> hold(s.lock);
  s.program = program;
}

// Before each draw reaches the driver.
inline void shadedPixelsBeforeDraw() {
  using namespace shaded_pixels_detail;
  stcState& s = state();
  if (!s.counting.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> hold(s.lock);
  if (!s.counting.load(std::memory_order_relaxed) || !pthread_equal(s.thread, pthread_self())) return;
  const int kind = (s.blend ? 1 : 0) + (readsTexture(s, s.program) ? 2 : 0);
  if (kind == s.kind) return;
  if (s.kind >= 0) s.endQuery(GL_SAMPLES_PASSED);
  GLuint query = 0;
  s.genQueries(1, &query);
  s.beginQuery(GL_SAMPLES_PASSED, query);
  s.queries.emplace_back(query, kind);
  s.kind = kind;
}

// At the present that opens the window, on the thread that presents.
inline void startShadedPixels() {
  using namespace shaded_pixels_detail;
  stcState& s = state();
  const std::lock_guard<std::mutex> hold(s.lock);
  if (s.resolve == nullptr) return;
  const auto find = [&s](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(s.resolve(name));
    return function != nullptr;
  };
  if (!find(s.genQueries, "glGenQueries") || !find(s.deleteQueries, "glDeleteQueries") ||
      !find(s.beginQuery, "glBeginQuery") || !find(s.endQuery, "glEndQuery") ||
      !find(s.queryResult, "glGetQueryObjectui64v") || !find(s.programValue, "glGetProgramiv") ||
      !find(s.activeUniform, "glGetActiveUniform")) {
    return;
  }
  s.thread = pthread_self();
  s.kind = -1;
  s.counting.store(true, std::memory_order_release);
}

// At the present that closes the window: the pixels counted since the start.
inline stcShadedPixels finishShadedPixels() {
  using namespace shaded_pixels_detail;
  stcState& s = state();
  const std::lock_guard<std::mutex> hold(s.lock);
  stcShadedPixels result;
  if (!s.counting.exchange(false)) return result;
  if (s.kind >= 0) s.endQuery(GL_SAMPLES_PASSED);
  for (const auto& [query, kind] : s.queries) {
    GLuint64 samples = 0;
    s.queryResult(query, GL_QUERY_RESULT, &samples);
    result.pixels[kind] += samples;
    s.deleteQueries(1, &query);
  }
  s.queries.clear();
  s.kind = -1;
  result.counted = true;
  return result;
}

}  // namespace bench
