#pragma once
// A render context. Between beginScene and endScene it records draw and state commands instead
// of touching the device; flushAndRender executes them in order and empties the list. Draws
// recorded between two other commands form a run, stable-sorted by their depth keys when the run
// ends. The matrices in force when a draw was recorded are kept in a register keyed by the
// command's sequence, so sorting never mixes up transforms. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "source/Core/Core.h"
#include "source/Gra/Renderer/GraRenderCommand.h"
#include "source/Gra/win/GraRendererWin.h"

namespace Dovk::Gra {
class CGraShaderWin;
class CGraTexWin;
}  // namespace Dovk::Gra

namespace Dovk::Gra::Renderer {

enum ECurrentRendererStatus : std::int32_t { RENDER_STATUS_OUT_SCENE = 0, RENDER_STATUS_IN_SCENE = 1 };
enum ESortMode : std::int32_t { SORT_NONE = 0, SORT_INC = 1, SORT_DEC = 2, SORT_INC_WITH_Y = 3, SORT_DEC_WITH_Y = 4 };

struct SMatrixRegisterEntry {
  std::int32_t tag;      // sequence of the last command recorded while the entry was the newest
  Core::SMatrix44 view;  // all four stored transposed
  Core::SMatrix44 projection;
  Core::SMatrix44 viewProjection;
  Core::SMatrix44 world;
};

struct SCommandList {
  ECurrentRendererStatus renderStatus_ = RENDER_STATUS_OUT_SCENE;
  std::vector<CGraRenderCommand> commands;
  std::size_t runStart = 0;
};

class CGraRenderer : public CGraRendererWin {
 public:
  static constexpr std::int32_t COLOR_RENDER_TARGETS = 6;
  static constexpr std::int32_t TEX_UNIT_MAX = 16;

  CGraRenderer();
  ~CGraRenderer() override;

  void reset();
  void setScreenClip(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  void setViewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  void setColorRenderTarget(CGraRenderTarget* target, std::int32_t index);
  void setDepthRenderTarget(CGraRenderTarget* target);
  void clearScene(bool clearColor, bool clearDepth);
  void beginScene();
  void endScene();
  void flushAndRender();
  // The vertex data must stay valid until the flush; the stride comes from the shader's format.
  void renderVertex(float sortKeyY, float sortKeyZ, const void* vertices, std::int32_t stride, std::int32_t vertexCount,
                    std::int32_t primitive);
  void setStencil(std::uint32_t function, std::uint32_t failOp, std::uint32_t depthFailOp, std::uint32_t passOp,
                  std::uint32_t readMask, std::uint32_t writeMask);
  void setShaderParameterBuffer(CGraShaderParameterBufferWin* buffer, std::int32_t vertexFormat);

  SCommandList& commandList() { return commandListArray_[commandListIndex_]; }
  const std::vector<SMatrixRegisterEntry>& matrixRegister() const { return matrixRegister_; }
  // The register entry of a command: the first whose tag is not below its sequence.
  const SMatrixRegisterEntry* findMatrixEntry(std::int32_t sequence) const;

  // Recording side, written directly by callers.
  SRenderState renderState_;
  Core::SMatrix44 view_;
  Core::SMatrix44 projection_;
  Core::SMatrix44 viewProjection_;
  Core::SMatrix44 world_;
  bool matricesChanged_ = true;
  CGraShaderParameterBufferRef explicitParameterBuffer_;
  std::uint32_t clearColor_ = 0;
  float clearDepth_ = 1.0f;
  std::int32_t clearStencil_ = 0;
  CGraRenderTarget* pendingColorTargets_[COLOR_RENDER_TARGETS] = {};
  CGraRenderTarget* pendingDepthTarget_ = nullptr;
  bool targetsChanged_ = false;
  std::shared_ptr<CGraShaderWin> shaderForRenderVertex_;
  std::int32_t vertexFormat_ = 0;
  CGraTexWin* textureUnits_[TEX_UNIT_MAX] = {};
  std::int32_t textureFilter_ = 0;
  std::int32_t textureClamp_ = 0;
  std::uint32_t technique_ = 0;
  bool clearColorFlag_ = false;
  bool clearDepthFlag_ = false;
  std::int32_t sortMode_ = SORT_NONE;
  std::vector<SMatrixRegisterEntry> matrixStack_;

 private:
  CGraRenderCommand& allocCommand(std::int32_t type);
  void sortCommands();
  void updateMatrixRegister();
  void destroyCommands();
  void execute(CGraRenderCommand& command);
  // Before the commands run: a draw whose pixels cannot show what lies behind it (its output
  // alpha is 1 wherever it draws and its blend state then keeps the source) takes its shader's
  // twin without blending, and a draw whose texture is opaque white everywhere the twin that
  // does not sample it (SShaderDrawTraits). The pixels drawn are the same.
  void planDraws();
  // Before the commands run, after planDraws: the first draw of a scene that covers the whole
  // viewport with one opaque colour, blending nothing and touching neither depth nor stencil,
  // becomes the scene's colour clear when the viewport is the whole target (its own clear is
  // then the scene's), else a clear of the viewport's rectangle.
  void planClears();
  // Whether the draw fills the rectangle of the viewport (left, right, top, bottom edges) with one
  // opaque colour as a clear would; the colour when it does.
  bool drawFillsViewport(const CGraRenderCommand& command, const float viewport[4], std::uint32_t& colour) const;
  // Before the commands run: which scenes test or write depth or stencil, and which colour clears
  // a following clear of the same targets replaces before anything is drawn.
  void planScenes();
  // One past the last draw from first on that can go to the device with it as one draw: same
  // shader, vertex format, render state, textures and constants, and primitives that join.
  std::size_t batchEnd(std::size_t first);
  // The draws [first, end) with the state of the first, their vertices in one upload.
  void cmdProcDrawBatch(std::size_t first, std::size_t end);

  // Executors.
  void cmdProcDrawPrimitive(CGraRenderCommand& command);
  void cmdProcClearInstead(CGraRenderCommand& command);
  void cmdProcDrawMeshInstance(CGraRenderCommand& command);
  void cmdProcDispatchCompute(CGraRenderCommand& command);
  void cmdProcBindTargets(CGraRenderCommand& command);
  void cmdProcBeginScene(CGraRenderCommand& command);
  void cmdProcEndScene(CGraRenderCommand& command);

  // What a run is sorted by: the keys of a draw and its place in the run. Sorting these and
  // moving each command once is far cheaper than sorting the commands themselves.
  struct SSortKey {
    std::uint64_t keys;  // z in the high half, y in the low, as ordered integers
    std::uint32_t index;
  };

  std::vector<SMatrixRegisterEntry> matrixRegister_;
  SCommandList commandListArray_[1];
  std::int32_t commandListIndex_ = 0;
  // The keys of the current run's draws as renderVertex recorded them, so that the sort reads
  // them from here rather than from the commands. Holds one entry per command of the run only
  // when every command of the run was recorded by renderVertex.
  struct SRunKey {
    float z;
    float y;
  };
  std::vector<SRunKey> runKeys_;
  std::vector<SSortKey> sortKeys_;         // kept between runs for their capacity
  std::vector<SSortKey> radixScratch_;     // likewise
  bool reportedMissingConstants_ = false;  // once per flush
};

}  // namespace Dovk::Gra::Renderer
