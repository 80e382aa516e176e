#pragma once
// Failures on demand, for tests of the engine's error paths. Every device implementation asks
// takeFault at the start of the named call and fails with the injected code when one is queued.
// Any thread; the queue is locked.
#include <cstdint>

#include "platform/gfx/GfxTypes.h"

namespace platform::gfx {

enum class FaultPoint : std::uint32_t {
  CreateFactory,
  EnumAdapters,
  EnumOutputs,
  DisplayModeCount,  // getDisplayModeList asked for the count
  DisplayModeList,   // getDisplayModeList asked for the modes
  AdapterDesc,
  AdapterFactory,
  CreateDevice,  // every driver type
  DeviceAdapter,
  CreateSwapChain,
  GetBuffer,
  Present,
  ContainingOutput,
  ResizeTarget,
  SetFullscreenState,
  ResizeBuffers,
  CreateBuffer,
  CreateTexture,
  CreateShaderResourceView,
  CreateRenderTargetView,
  CreateDepthStencilView,
  CreateBlendState,
  CreateDepthStencilState,
  CreateRasterizerState,
  CreateSamplerState,
  CreateInputLayout,
  CreateVertexShader,
  CreatePixelShader,
  ReflectShader,
  Map,
  Count
};

// The next `times` calls at the point fail with code, after `skip` calls that succeed.
void injectFault(FaultPoint point, Result code, std::uint32_t times = 1, std::uint32_t skip = 0);
// kOk, or the injected code (which is then used up).
Result takeFault(FaultPoint point);
void clearFaults();

}  // namespace platform::gfx
