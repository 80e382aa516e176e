#pragma once
// The recorded commands of a renderer and the render-state block every draw copies.
#include <cstdint>
#include <memory>
#include <vector>

#include "source/Core/Core.h"
#include "source/Gra/win/GraShaderParameterBufferWin.h"

namespace Dovk::Gra::Renderer {

class CGraRenderer;
class CGraRenderTarget;

// Render state as two words of bit fields (and a third word the executors do not read).
// Word A: 4-7 depth write, 15-18 depth function, 19-26 stencil reference, 27-28 winding
// (1 counter-clockwise front faces), 29-31 cull (0 none, 1 front, 2 back).
// Word B: 0-3 stencil function, 4-7 stencil fail operation, 8-11 depth-fail operation,
// 12-15 pass operation, 16-23 stencil read mask, 24-31 stencil write mask.
// Comparisons: 0 never, 1 less, 2 equal, 3 less-equal, 4 greater, 5 not-equal, 6 greater-equal,
// 7 always. Operations: 0 keep, 1 zero, 2 replace, 3 increment saturated, 4 decrement saturated,
// 5 invert, 6 increment, 7 decrement.
struct SRenderStateWords {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;
};

struct SRenderState : SRenderStateWords {
  std::vector<SRenderStateWords> stack;  // saved states of the multi-pass mesh path

  // The defaults: depth writes on, depth function less, reference 0, winding 0, cull 0, stencil
  // always with keep operations and both masks 0xFF, third word 4. Bits 8-10 of A are kept and
  // bit 11 set.
  void reset();

  std::uint32_t depthWrite() const { return (a >> 4) & 0xF; }
  std::uint32_t depthFunction() const { return (a >> 15) & 0xF; }
  std::uint32_t stencilRef() const { return (a >> 19) & 0xFF; }
  std::uint32_t winding() const { return (a >> 27) & 0x3; }
  std::uint32_t cull() const { return (a >> 29) & 0x7; }
  void setDepthWrite(std::uint32_t v) { a = (a & ~(0xFu << 4)) | ((v & 0xF) << 4); }
  void setDepthFunction(std::uint32_t v) { a = (a & ~(0xFu << 15)) | ((v & 0xF) << 15); }
  void setStencilRef(std::uint32_t v) { a = (a & ~(0xFFu << 19)) | ((v & 0xFF) << 19); }
  void setWinding(std::uint32_t v) { a = (a & ~(0x3u << 27)) | ((v & 0x3) << 27); }
  void setCull(std::uint32_t v) { a = (a & ~(0x7u << 29)) | ((v & 0x7) << 29); }
};

enum ERenderCommand : std::int32_t {
  RENDER_COMMAND_DRAW_PRIMITIVE = 0,
  RENDER_COMMAND_DRAW_MESH_INSTANCE = 1,
  RENDER_COMAND_JUDGE_RENDER = 2,  // the first non-draw value
  RENDER_COMMAND_NOP = 3,
  RENDER_COMMAND_SCREEN_CLIP = 4,
  RENDER_COMMAND_DISPATCH_COMPUTE = 5,
  RENDER_COMMAND_WAIT_GFX_TO_CP = 6,
  RENDER_COMMAND_WAIT_CP_TO_GFX = 7,
  RENDER_COMMAND_DEVICE_CALL = 8,
  RENDER_COMMAND_VIEWPORT_OUT_SCENE = 9,
  RENDER_COMMAND_VIEWPORT_IN_SCENE = 10,
  RENDER_COMMAND_BIND_TARGETS = 11,
  RENDER_COMMAND_BEGIN_SCENE = 12,
  RENDER_COMMAND_END_SCENE = 13,
  RENDER_COMMAND_NOP2 = 14,
  RENDER_COMMAND_NOP3 = 15,
};

// Primitive kinds of a draw.
enum EPrimitive : std::int32_t { PRIMITIVE_LINE_LIST = 0, PRIMITIVE_TRIANGLE_LIST = 1, PRIMITIVE_TRIANGLE_STRIP = 2 };

// A mesh drawn by a type-1 command. No part of this program records one.
struct CGraMeshInstance {
  Core::SMatrix44 world;
};

using CommandCallback = void (*)(CGraRenderer* renderer, std::int32_t data);

struct CGraRenderCommand {
  struct SDraw {
    float sortKeyZ;
    float sortKeyY;
    std::int32_t primitive;
    const void* vertices;
    std::int32_t vertexCount;
    std::uint32_t technique;
  };
  struct SRect {
    std::int32_t x, y, width, height;
  };
  struct STargets {
    CGraRenderTarget* colors[6];
    CGraRenderTarget* depth;
  };
  struct SScene {
    std::uint32_t clearColor;
    float clearDepth;
    std::int32_t clearStencil;
    std::uint8_t clearColorFlag;
    std::uint8_t clearDepthFlag;
    // Worked out at the flush: some draw of the scene tests or writes depth or stencil.
    std::uint8_t depthStencilUsed;
  };
  struct SDeviceCall {
    std::int32_t unused;
    std::int32_t kind;  // 1 or 2: flush the device
  };
  union UPayload {
    SDraw draw;
    SRect rect;
    STargets targets;
    SScene scene;
    SDeviceCall deviceCall;
  };

  std::int32_t cmd_ = 0;
  std::int32_t sequence = 0;  // 1 + position in the list when recorded
  UPayload payload{};
  CommandCallback callback = nullptr;
  std::int32_t callbackData = 0;
  SRenderState renderState;
  std::shared_ptr<CGraMeshInstance> mesh;
  CGraShaderParameterBufferRef parameterBuffer;
  std::int32_t vertexFormat = 0;
  // Set at the flush for a draw that fills the viewport with one opaque colour as the first thing
  // of its scene: it is carried out as a clear of the viewport's rectangle (left, top, right,
  // bottom) to that colour (red in the lowest byte). With clearsAround the scene's own clear
  // gives the target that colour instead, and the clear is of what lies outside the rectangle, to
  // the colour the scene's clear had.
  bool clearsInstead = false;
  bool clearsAround = false;
  std::uint32_t clearColour = 0;
  std::int32_t clearRect[4] = {};
};

}  // namespace Dovk::Gra::Renderer
