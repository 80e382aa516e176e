/*
 * Turns the packed words of a draw's render state into device states and sets only what changed.
 * bindRenderState compares the words with cachedState_ in two parts, depth-stencil first and
 * rasterizer second, and records each part once it is set. After invalidateRenderState the
 * comparison no longer counts, and the next bind sets both parts.
 */
#include "source/Gra/Renderer/GraRendererBase.h"

#include "source/Gra/win/GraMgrWin.h"

namespace Dovk::Gra::Renderer {

using namespace platform::gfx;

namespace {
// The parts of word A that make the depth-stencil state and the rasterizer state.
constexpr std::uint32_t kDepthStencilBitsA = (0xFu << 4) | (0xFu << 15) | (0xFFu << 19);
constexpr std::uint32_t kRasterizerBitsA = 0x1Fu << 27;

// Callers may pass a word that is only shifted; the mask strips the fields above.
Comparison comparison(std::uint32_t index) { return static_cast<Comparison>(index & 7); }
StencilOp stencilOp(std::uint32_t index) { return static_cast<StencilOp>(index & 7); }

Device* rendererDevice() { return CGraMgr::s_singleton != nullptr ? CGraMgr::s_singleton->device() : nullptr; }
}  // namespace

CGraRendererBase::CGraRendererBase() {
  CGraMgrWin* manager = CGraMgrWin::instance();
  const float width = manager != nullptr ? static_cast<float>(manager->screenWidth) : 0.0f;
  const float height = manager != nullptr ? static_cast<float>(manager->screenHeight) : 0.0f;
  viewport_[0] = clip_[0] = 0.0f;
  viewport_[1] = clip_[1] = width;
  viewport_[2] = clip_[2] = 0.0f;
  viewport_[3] = clip_[3] = height;
  SRenderState defaults;
  defaults.reset();
  cachedState_ = defaults;
}

CGraRendererBase::~CGraRendererBase() = default;

void CGraRendererBase::invalidateRenderState() {
  cachedState_ = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  cacheValid_ = false;
}

void CGraRendererBase::bindRenderState(const SRenderStateWords& state) {
  Device* target = rendererDevice();
  if (target == nullptr) return;
  // Depth-stencil: every field that goes into the state object counts, the stencil operations
  // and masks of word B included.
  if (!cacheValid_ || ((state.a ^ cachedState_.a) & kDepthStencilBitsA) != 0 || state.b != cachedState_.b) {
    // The stencil reference is left out of the key because it is handed over at binding, so states
    // that differ only in it share one object. Depth write 1 and function 1 with b 0xFFFF0007 give
    // the key 0x00008010FFFF0007.
    const std::uint64_t key = (std::uint64_t{state.a & (kDepthStencilBitsA & ~(0xFFu << 19))} << 32) | state.b;
    Ref<DepthStencilState>& made = depthStencilStates_[key];
    if (!made) {
      DepthStencilDesc desc;
      desc.depthEnable = true;
      desc.depthWrite = ((state.a >> 4) & 0xF) != 0;
      desc.depthFunction = comparison((state.a >> 15) & 0xF);
      desc.stencilEnable = true;
      desc.stencilReadMask = static_cast<std::uint8_t>(state.b >> 16);
      desc.stencilWriteMask = static_cast<std::uint8_t>(state.b >> 24);
      desc.front = {stencilOp(state.b >> 4), stencilOp(state.b >> 8), stencilOp(state.b >> 12), comparison(state.b)};
      desc.back = {StencilOp::Keep, StencilOp::Keep, StencilOp::Keep, Comparison::Always};
      if (failed(target->createDepthStencilState(desc, made))) {
        // Drops the empty entry the lookup added, so depthStencilStates_ counts only states that
        // were made.
        depthStencilStates_.erase(key);
        return;  // the previous state stays bound and cached; the rasterizer waits too
      }
    }
    target->setDepthStencilState(made.get(), (state.a >> 19) & 0xFF);
    cachedState_.a = (cachedState_.a & ~kDepthStencilBitsA) | (state.a & kDepthStencilBitsA);
    cachedState_.b = state.b;
  }
  // After an invalidation cacheValid_ is still false here, so the rasterizer is set even if its
  // bits match.
  if (cacheValid_ && ((state.a ^ cachedState_.a) & kRasterizerBitsA) == 0) return;
  const std::uint32_t winding = ((state.a >> 27) & 0x3) == 1 ? 1 : 0;
  std::uint32_t cull = (state.a >> 29) & 0x7;
  if (cull > 2) cull = 0;  // values past the table draw both faces
  // Three cull entries for each winding: winding 1 with cull 2 picks entry 5.
  target->setRasterizerState(g_rasterizerStates[3 * winding + cull].get());
  cachedState_.a = (cachedState_.a & ~kRasterizerBitsA) | (state.a & kRasterizerBitsA);
  cacheValid_ = true;
}

}  // namespace Dovk::Gra::Renderer
