// A frame of 10,000 sprites through the renderer on OpenGL (offscreen): recording, sorting (the
// run ends at endScene) and execution measured apart.
//
// Recording and sorting are compared with a processor floor of the same work done with plain
// arrays (BM_RecordAndSortAgainstFloor, the two in turn in each iteration): the least any recorder
// that sorts its draws does. BM_RecordSprites and BM_SortSprites show the two parts apart.
//
// Execution is compared with a careful hand-written GL loop on the same context, the same program
// and the same kind of target (BM_ExecuteAgainstBatchingFloor): the sprites' vertices in one array
// in the engine's draw order (by depth key, far first), uploaded with one call, and drawn with one
// indexed draw over a fixed quad index buffer, under the state the engine's default state gives
// (blended, depth test "less" with depth writes, so each pixel keeps the first sprite drawn on it),
// and no stencil test, which that state leaves without effect. The engine batches too (one upload
// and one draw per run of draws with the same state), so this is the floor a user writing the GL
// by hand would reach, not a loop of one draw per sprite. Before the measured frames the benchmark
// checks that both sides drew the same picture, pixel for pixel. Each iteration runs an engine
// frame and a floor frame in turn, so both meet the same machine load.
//
// Times: the benchmark's own time is the benchmark thread's processor time of the measured part
// alone (manual time), so the untimed set-up of each frame costs no extra iterations; the GL
// benchmark finishes the frame (glFinish) inside the measured part and also reports wall time and
// the whole process's processor time, which holds the driver's thread (Mesa runs the GL calls on a
// thread of its own) and the rasterizer's threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchClock.h"
#include "platform/SanitizerDefaults.h"
#include "platform/gfx/ShaderBlob.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlShaderCompiler.h"
#include "source/Core/Core.h"
#include "source/Core/system/WinTargetSystem.h"
#include "source/Gra/Gra.h"
#include "source/Gra/GraShaderMgr.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Gra/base/GraVertexFormatMgr.h"
#include "source/Gra/base/GraVertexStageSource.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/Gra/win/GraShaderWin.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

using namespace Dovk::Gra;
using Dovk::Gra::Renderer::CGraRenderer;
namespace gl = platform::gfx::gl;

constexpr int kSprites = 10000;
constexpr int kWidth = 960;
constexpr int kHeight = 544;
constexpr int kFrames = 20;  // of the GL benchmark, on each side

constexpr const char* kPixel = R"(
in vec4 vColor;
layout(location = 0) out vec4 outColor;
void main() { outColor = vColor; }
)";

struct Vertex {
  float x, y, z;
  std::uint32_t colour;
};

using bench::processCpuSeconds;
using bench::threadCpuSeconds;
using bench::wallSeconds;

void spriteVertices(float x, float y, Vertex* v) {
  v[0] = {x, y, 0.5f, 0x80FFFFFFu};
  v[1] = {x + 32, y, 0.5f, 0x80FFFFFFu};
  v[2] = {x, y + 32, 0.5f, 0x80FFFFFFu};
  v[3] = {x + 32, y + 32, 0.5f, 0x80FFFFFFu};
}

struct Scene {
  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Dovk::Core::initialize();
    Dovk::Core::System::CWinTargetSystem::create(nullptr);
    CGraInitParam param;
    param.gpuLocalUnits = 1;
    param.gpuIoMapUnits = 1;
    param.onceHeapIomapMiB = 8;
    param.onceHeapSysMiB = 8;
    param.windowWidth = param.backBufferWidth = kWidth;
    param.windowHeight = param.backBufferHeight = kHeight;
    param.vsync = false;
    initialize(&param);
    vertexSource = builtinVertexStageSource(true, false);
    vertexBlob = platform::gfx::buildShaderBlob(platform::gfx::ShaderStage::Vertex, vertexSource, kPixel);
    pixelBlob = platform::gfx::buildShaderBlob(platform::gfx::ShaderStage::Pixel, vertexSource, kPixel);
    shader = CGraShaderMgr::s_singleton->createShader(vertexBlob.data(), pixelBlob.data(), vertexBlob.size(),
                                                      pixelBlob.size());
    shader->setBlendPreset(1);
    const SVertexAttribute attributes[] = {{VERTEX_ATTR_FLOAT32, 3}, {VERTEX_ATTR_UNORM8, 4}};
    format = CGraVertexFormatMgr::s_singleton->createVertexFormat(attributes, 2, "GraUtil_VC");
    renderer = std::make_unique<CGraRenderer>();
    Dovk::Core::getIdentityMatrix(projection);
    projection.m[0][0] = 2.0f / kWidth;
    projection.m[1][1] = -2.0f / kHeight;
    projection.m[3][0] = -1.0f;
    projection.m[3][1] = 1.0f;
    std::mt19937 random(415766);
    std::uniform_real_distribution<float> x(0.0f, 928.0f), y(0.0f, 512.0f), z(0.0f, 100.0f);
    for (int i = 0; i < kSprites; ++i) {
      const float px = x(random), py = y(random);
      sprites.push_back({px, py, z(random)});
    }
  }
  ~Scene() {
    renderer.reset();
    shader.reset();
    terminate();
    Dovk::Core::System::CWinTargetSystem::release();
    Dovk::Core::terminate();
  }
  // Records one frame of sprites (vertices from the once heap, as the 2D functions take them).
  void record() {
    renderer->reset();
    renderer->projection_ = projection;
    static_cast<CGraMgrWin*>(CGraMgr::s_singleton)->bindDefaultTargets(renderer.get());
    renderer->sortMode_ = 2;
    renderer->clearColor_ = 0xFF000000u;
    renderer->clearScene(true, true);
    renderer->beginScene();
    renderer->shaderForRenderVertex_ = shader;
    renderer->vertexFormat_ = format;
    for (const auto& s : sprites) {
      auto* v = static_cast<Vertex*>(CGraOnceHeap::s_singleton->memalign(32, 4 * sizeof(Vertex)));
      if (v == nullptr) continue;
      spriteVertices(s.x, s.y, v);
      renderer->renderVertex(0.0f, s.z, v, sizeof(Vertex), 4, Renderer::PRIMITIVE_TRIANGLE_STRIP);
    }
  }
  // Drops a recorded frame without drawing it and starts the next frame's once-heap set.
  void discard() {
    renderer->reset();
    CGraOnceHeap::s_singleton->flip(true);
  }
  void present() {
    static_cast<CGraMgrWin*>(CGraMgr::s_singleton)->flip();
    update();
  }
  struct Sprite {
    float x, y, z;
  };
  std::string vertexSource;
  std::vector<std::uint8_t> vertexBlob, pixelBlob;
  std::shared_ptr<CGraShaderWin> shader;
  std::int32_t format = 0;
  std::unique_ptr<CGraRenderer> renderer;
  Dovk::Core::SMatrix44 projection;
  std::vector<Sprite> sprites;
};

Scene& scene() {
  static Scene instance;
  return instance;
}

gl::Functions& functions() {
  static gl::Functions loaded = [] {
    scene();  // the context
    gl::Functions made;
    made.load();
    return made;
  }();
  return loaded;
}

// The batching floor: one framebuffer like the swap chain's buffer with a depth-stencil target,
// the engine's program, one vertex array with a fixed index buffer of quads (two triangles over
// each sprite's four vertices, in the order its strip draws them), the matrices in one uniform
// buffer. Per frame: set the state, clear colour and depth, one upload of every sprite's vertices,
// one draw.
struct Floor {
  Floor() : gl(functions()) {
    const auto& s = scene();
    const GLuint vertex = gl::compileStage(gl, platform::gfx::ShaderStage::Vertex, s.vertexSource);
    const GLuint pixel = gl::compileStage(gl, platform::gfx::ShaderStage::Pixel, kPixel);
    program = gl::linkDrawProgram(gl, vertex, pixel, {}).name;
    gl.DeleteShader(vertex);
    gl.DeleteShader(pixel);
    gl.GenTextures(2, textures);
    gl.BindTexture(GL_TEXTURE_2D, textures[0]);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.BindTexture(GL_TEXTURE_2D, textures[1]);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kWidth, kHeight, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                  nullptr);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, textures[1], 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.GenBuffers(3, buffers);
    gl.GenVertexArrays(1, &vertexArray);
    gl.BindVertexArray(vertexArray);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(12));
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    static_assert(kSprites * 4 <= 0x10000, "the quads' vertices are numbered in 16 bits");
    std::vector<std::uint16_t> indices;
    indices.reserve(static_cast<std::size_t>(kSprites) * 6);
    for (int i = 0; i < kSprites; ++i) {
      const auto first = static_cast<std::uint16_t>(4 * i);
      for (const int corner : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<std::uint16_t>(first + corner));
    }
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                  indices.data(), GL_STATIC_DRAW);
    gl.BindVertexArray(0);
    // World identity, then the projection; both transposed as the engine uploads them.
    float matrices[32] = {};
    for (int i = 0; i < 4; ++i) matrices[i * 5] = 1.0f;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) matrices[16 + r * 4 + c] = s.projection.m[c][r];
    }
    gl.BindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
    gl.BufferData(GL_UNIFORM_BUFFER, sizeof matrices, matrices, GL_STATIC_DRAW);
    vertices.resize(static_cast<std::size_t>(kSprites) * 4);
    // The engine's order: by depth key, the largest first, equal keys as recorded.
    for (std::size_t i = 0; i < s.sprites.size(); ++i) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&s](std::size_t a, std::size_t b) { return s.sprites[a].z > s.sprites[b].z; });
  }
  // The frame's vertices, written as the engine's recording writes them (not measured).
  void prepare() {
    const auto& s = scene();
    for (std::size_t i = 0; i < order.size(); ++i) {
      spriteVertices(s.sprites[order[i]].x, s.sprites[order[i]].y, &vertices[i * 4]);
    }
  }
  void frame() {
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const GLenum attachment = GL_COLOR_ATTACHMENT0;
    gl.DrawBuffers(1, &attachment);
    gl.Viewport(0, 0, kWidth, kHeight);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.StencilMask(0xFF);
    const float black[4] = {0, 0, 0, 1};
    gl.ClearBufferfv(GL_COLOR, 0, black);
    gl.ClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    gl.Disable(GL_STENCIL_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.UseProgram(program);
    gl.BindVertexArray(vertexArray);
    gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[1]);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                  GL_STREAM_DRAW);
    gl.DrawElementsBaseVertex(GL_TRIANGLES, kSprites * 6, GL_UNSIGNED_SHORT, nullptr, 0);
    gl.Finish();
  }
  // Leaves the context as the engine's device finds it between its scenes (not measured).
  void release() {
    gl.BindVertexArray(0);
    gl.UseProgram(0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // The device knows nothing of the floor's bindings: it looks at them afresh.
    CGraMgr::s_singleton->device()->clearState();
  }
  gl::Functions& gl;
  GLuint program = 0;
  GLuint textures[2] = {};
  GLuint framebuffer = 0;
  GLuint buffers[3] = {};
  GLuint vertexArray = 0;
  std::vector<std::size_t> order;  // of the sprites, as drawn
  std::vector<Vertex> vertices;
};

// The picture in a framebuffer of the context, as RGBA bytes.
std::vector<std::uint32_t> readPicture(gl::Functions& gl, GLuint framebuffer) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  gl.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return pixels;
}

// Seconds a side spent on its measured part: the benchmark thread's processor time, wall time and
// the whole process's processor time.
struct SExecuteCost {
  double thread = 0;
  double wall = 0;
  double process = 0;
  template <class Work>
  double add(Work work) {
    const double wallStart = wallSeconds();
    const double processStart = processCpuSeconds();
    const double start = threadCpuSeconds();
    work();
    const double spent = threadCpuSeconds() - start;
    process += processCpuSeconds() - processStart;
    wall += wallSeconds() - wallStart;
    thread += spent;
    return spent;
  }
};

void BM_RecordSprites(benchmark::State& state) {
  scene();  // start-up is not measured
  for (auto _ : state) {
    const double start = threadCpuSeconds();
    scene().record();
    state.SetIterationTime(threadCpuSeconds() - start);
    scene().renderer->endScene();
    scene().discard();
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_RecordSprites)->UseManualTime()->MinTime(0.25)->Unit(benchmark::kMillisecond);

void BM_SortSprites(benchmark::State& state) {
  scene();
  for (auto _ : state) {
    scene().record();
    const double start = threadCpuSeconds();
    scene().renderer->endScene();  // sorts the run of 10,000 draws
    state.SetIterationTime(threadCpuSeconds() - start);
    scene().discard();
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_SortSprites)->UseManualTime()->MinTime(0.25)->Unit(benchmark::kMillisecond);

// The processor floor of a recorded frame: each sprite's vertices written to the once heap and a
// small draw record kept, the 64-bit keys sorted with their indices, the records gathered in order.
struct SRecordFloor {
  struct SDrawRecord {
    const void* vertices;
    std::int32_t count;
    std::int32_t primitive;
    float z;
    std::uint32_t sequence;
  };
  SRecordFloor() {
    records.reserve(kSprites);
    gathered.reserve(kSprites);
    keys.reserve(kSprites);
  }
  void frame() {
    records.clear();
    keys.clear();
    gathered.clear();
    for (const auto& sprite : scene().sprites) {
      auto* v = static_cast<Vertex*>(CGraOnceHeap::s_singleton->memalign(32, 4 * sizeof(Vertex)));
      if (v == nullptr) continue;
      spriteVertices(sprite.x, sprite.y, v);
      std::uint32_t bits;
      std::memcpy(&bits, &sprite.z, sizeof bits);  // the keys are positive
      keys.push_back((std::uint64_t{~bits} << 32) | records.size());
      records.push_back({v, 4, 2, sprite.z, static_cast<std::uint32_t>(records.size() + 1)});
    }
    std::sort(keys.begin(), keys.end());
    for (const std::uint64_t key : keys) gathered.push_back(records[key & 0xFFFFFFFFu]);
    benchmark::DoNotOptimize(gathered.data());
  }
  std::vector<SDrawRecord> records, gathered;
  std::vector<std::uint64_t> keys;
};

// The goal: record and sort of a frame of 10,000 sprites within 1 ms. Each iteration records and
// sorts a frame through the renderer, then does the floor's frame; the benchmark's time is the
// engine's.
void BM_RecordAndSortAgainstFloor(benchmark::State& state) {
  scene();
  SRecordFloor floor;
  double engine = 0;
  double reference = 0;
  for (auto _ : state) {
    double start = threadCpuSeconds();
    scene().record();
    scene().renderer->endScene();
    const double spent = threadCpuSeconds() - start;
    scene().discard();
    start = threadCpuSeconds();
    floor.frame();
    reference += threadCpuSeconds() - start;
    CGraOnceHeap::s_singleton->flip(true);
    engine += spent;
    state.SetIterationTime(spent);
  }
  const auto frames = static_cast<double>(state.iterations());
  state.SetLabel("reference: plain arrays, written, sorted and gathered");
  state.counters["engine_ms"] = engine / frames * 1e3;
  state.counters["floor_ms"] = reference / frames * 1e3;
  state.counters["x_floor"] = engine / reference;
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_RecordAndSortAgainstFloor)->UseManualTime()->MinTime(0.5)->Unit(benchmark::kMillisecond);

// One engine frame and one floor frame per iteration; the benchmark's time is the engine's.
void BM_ExecuteAgainstBatchingFloor(benchmark::State& state) {
  scene();
  gl::Functions& gl = functions();
  static Floor floor;
  std::vector<std::uint32_t> enginePicture;
  const auto engineFrame = [&](SExecuteCost& cost) {
    scene().record();
    scene().renderer->endScene();
    const double spent = cost.add([&] {
      scene().renderer->flushAndRender();
      gl.Finish();
    });
    if (enginePicture.empty()) {
      // The target the engine drew into is still bound for drawing.
      GLint target = 0;
      gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
      enginePicture = readPicture(gl, static_cast<GLuint>(target));
    }
    scene().present();
    // The present's copy and swap run on the driver's threads: done before the floor's frame
    // starts, so that the floor is not charged for them.
    gl.Finish();
    return spent;
  };
  const auto floorFrame = [&](SExecuteCost& cost) {
    floor.prepare();
    cost.add([&] { floor.frame(); });
    floor.release();
  };
  // The rasterizer builds its code for each new state at the first draw that uses it: both sides
  // draw twice before the measured frames.
  SExecuteCost warmUp;
  for (int k = 0; k < 2; ++k) {
    enginePicture.clear();
    engineFrame(warmUp);
    floorFrame(warmUp);
  }
  if (enginePicture != readPicture(gl, floor.framebuffer)) {
    state.SkipWithError("the floor drew another picture than the engine");
    return;
  }
  SExecuteCost engine;
  SExecuteCost reference;
  for (auto _ : state) {
    state.SetIterationTime(engineFrame(engine));
    floorFrame(reference);
  }
  const auto frames = static_cast<double>(state.iterations());
  state.SetLabel("reference: a hand-written GL loop, one upload and one indexed draw");
  state.counters["cpu_ms"] = engine.thread / frames * 1e3;
  state.counters["wall_ms"] = engine.wall / frames * 1e3;
  state.counters["process_ms"] = engine.process / frames * 1e3;
  state.counters["floor_cpu_ms"] = reference.thread / frames * 1e3;
  state.counters["floor_wall_ms"] = reference.wall / frames * 1e3;
  state.counters["floor_process_ms"] = reference.process / frames * 1e3;
  state.counters["x_floor"] = engine.thread / reference.thread;
  state.counters["x_floor_wall"] = engine.wall / reference.wall;
  state.counters["x_floor_process"] = engine.process / reference.process;
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_ExecuteAgainstBatchingFloor)->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMillisecond);

}  // namespace
