// A frame of 10,000 sprites through the renderer on OpenGL (offscreen): recording, sorting (the
// run ends at endScene) and execution measured apart.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "platform/SanitizerDefaults.h"
#include "platform/gfx/ShaderBlob.h"
#include "source/Core/Core.h"
#include "source/Core/system/WinTargetSystem.h"
#include "source/Gra/Gra.h"
#include "source/Gra/GraShaderMgr.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Gra/base/GraVertexFormatMgr.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/Gra/win/GraShaderWin.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

using namespace Dovk::Gra;
using Dovk::Gra::Renderer::CGraRenderer;

constexpr int kSprites = 10000;

constexpr const char* kVertex = R"(
layout(std140) uniform Globals_VS { mat4 WorldMtx; mat4 ViewProjectionMtx; };
layout(location = 0) in vec3 POSITION0;
layout(location = 1) in vec4 COLOR0;
out vec4 vColor;
void main() { gl_Position = (vec4(POSITION0, 1.0) * WorldMtx) * ViewProjectionMtx; vColor = COLOR0; }
)";
constexpr const char* kPixel = R"(
in vec4 vColor;
layout(location = 0) out vec4 outColor;
void main() { outColor = vColor; }
)";

struct Vertex {
  float x, y, z;
  std::uint32_t colour;
};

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
    param.windowWidth = param.backBufferWidth = 960;
    param.windowHeight = param.backBufferHeight = 544;
    param.vsync = false;
    initialize(&param);
    vertexBlob = platform::gfx::buildShaderBlob(platform::gfx::ShaderStage::Vertex, kVertex, kPixel);
    pixelBlob = platform::gfx::buildShaderBlob(platform::gfx::ShaderStage::Pixel, kVertex, kPixel);
    shader = CGraShaderMgr::s_singleton->createShader(vertexBlob.data(), pixelBlob.data(), vertexBlob.size(),
                                                      pixelBlob.size());
    shader->setBlendPreset(1);
    const SVertexAttribute attributes[] = {{VERTEX_ATTR_FLOAT32, 3}, {VERTEX_ATTR_UNORM8, 4}};
    format = CGraVertexFormatMgr::s_singleton->createVertexFormat(attributes, 2, "GraUtil_VC");
    renderer = std::make_unique<CGraRenderer>();
    Dovk::Core::getIdentityMatrix(renderer->projection_);
    renderer->projection_.m[0][0] = 2.0f / 960.0f;
    renderer->projection_.m[1][1] = -2.0f / 544.0f;
    renderer->projection_.m[3][0] = -1.0f;
    renderer->projection_.m[3][1] = 1.0f;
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
      v[0] = {s.x, s.y, 0.5f, 0x80FFFFFFu};
      v[1] = {s.x + 32, s.y, 0.5f, 0x80FFFFFFu};
      v[2] = {s.x, s.y + 32, 0.5f, 0x80FFFFFFu};
      v[3] = {s.x + 32, s.y + 32, 0.5f, 0x80FFFFFFu};
      renderer->renderVertex(0.0f, s.z, v, sizeof(Vertex), 4, Renderer::PRIMITIVE_TRIANGLE_STRIP);
    }
  }
  struct Sprite {
    float x, y, z;
  };
  std::vector<std::uint8_t> vertexBlob, pixelBlob;
  std::shared_ptr<CGraShaderWin> shader;
  std::int32_t format = 0;
  std::unique_ptr<CGraRenderer> renderer;
  std::vector<Sprite> sprites;
};

Scene& scene() {
  static Scene instance;
  return instance;
}

void finishFrame() {
  scene().renderer->flushAndRender();
  static_cast<CGraMgrWin*>(CGraMgr::s_singleton)->flip();
  update();
}

void BM_RecordSprites(benchmark::State& state) {
  scene();  // start-up is not measured
  for (auto _ : state) {
    scene().record();
    state.PauseTiming();
    scene().renderer->endScene();
    finishFrame();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_RecordSprites)->Unit(benchmark::kMillisecond);

void BM_SortSprites(benchmark::State& state) {
  scene();  // start-up is not measured
  for (auto _ : state) {
    state.PauseTiming();
    scene().record();
    state.ResumeTiming();
    scene().renderer->endScene();  // sorts the run of 10,000 draws
    state.PauseTiming();
    finishFrame();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_SortSprites)->Unit(benchmark::kMillisecond);

void BM_ExecuteSprites(benchmark::State& state) {
  scene();  // start-up is not measured
  for (auto _ : state) {
    state.PauseTiming();
    scene().record();
    scene().renderer->endScene();
    state.ResumeTiming();
    scene().renderer->flushAndRender();
    CGraMgr::s_singleton->device()->flush();
    state.PauseTiming();
    static_cast<CGraMgrWin*>(CGraMgr::s_singleton)->flip();
    update();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_ExecuteSprites)->Unit(benchmark::kMillisecond);

}  // namespace
