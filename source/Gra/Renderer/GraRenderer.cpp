/*
 * Records clears, target changes, viewports and draws into a command list and plays the list back
 * at the flush. Commands enter through allocCommand, or through renderVertex for draws; both
 * number the command and then bring the matrix register up to date. Recording a type above
 * RENDER_COMAND_JUDGE_RENDER sorts the run before it and opens a new one. Target and clear
 * requests wait in members until beginScene turns them into commands. A scene must be closed
 * before flushAndRender.
 */
#include "source/Gra/Renderer/GraRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/AsyncMemory.h"
#include "source/Core/Memory/DelayDeleteMgr.h"
#include "source/Core/Memory/FreeListThreadSafe.h"
#include "source/Gra/win/GraShaderWin.h"
#include "source/Gra/win/GraTexWin.h"

namespace Dovk::Gra::Renderer {

void SRenderState::reset() {
  // Bits 8 to 10 of word a outlive the reset. Depth write (bits 4 to 7) and the depth function
  // (bits 15 to 18) become 1; the stencil reference and the rasterizer bits above them become 0.
  a = (a & 0x700u) | 0x800u | (1u << 4) | (1u << 15);
  b = 7u | (0xFFu << 16) | (0xFFu << 24);
  c = 4;
  stack.clear();
}

namespace {

// Keeps one more reference of an explicit parameter buffer until the second sweep of the
// delayed-delete list, so a buffer its owner drops at once outlives the commands that use it.
class CGraDeferredHold final : public Core::Memory::CDelayDeleteObject {
 public:
  explicit CGraDeferredHold(CGraShaderParameterBufferWin* buffer) : buffer_(buffer) { buffer_->retain(); }
  bool update() override {
    // count_ starts at 1: the first sweep finds 1, leaves 0 and keeps the node; the second finds 0
    // and lets go.
    if (count_-- > 0) return true;
    buffer_->release();
    // The node was built by placement new in pool memory, so it is destroyed by hand before the
    // memory goes back; no member may be touched afterwards.
    this->~CGraDeferredHold();
    Core::Memory::smallNodePool().free(this);
    return false;
  }

 private:
  CGraShaderParameterBufferWin* buffer_;
  std::int32_t count_ = 1;
};
static_assert(sizeof(CGraDeferredHold) <= 32);

void hold(CGraShaderParameterBufferWin* buffer) {
  if (Core::Memory::CDelayDeleteMgr::s_singleton == nullptr) return;  // the command's own reference suffices
  void* node = Core::Memory::smallNodePool().alloc();
  Core::Memory::CDelayDeleteMgr::s_singleton->add(new (node) CGraDeferredHold(buffer));
}

Core::SMatrix44 transposed(const Core::SMatrix44& m) {
  Core::SMatrix44 t;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) t.m[r][c] = m.m[c][r];
  }
  return t;
}

// A key as an unsigned integer in the order of the keys: numbers by value with both zeros equal.
// A key that is not a number counts as above every number and equal to another such key: without
// that the order is not consistent and the sort scrambles the whole run.
std::uint32_t orderedKey(float key) {
  if (std::isnan(key)) return 0xFFFFFFFFu;
  if (key == 0.0f) key = 0.0f;  // -0 as +0
  std::uint32_t bits;
  std::memcpy(&bits, &key, sizeof bits);
  // Negative floats grow in bits as they fall in value, so their bits are inverted; the others get
  // the top bit and land above them. So -1 (0xBF800000) gives 0x407FFFFF, 0 gives 0x80000000 and 1
  // (0x3F800000) gives 0xBF800000.
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// The integer key of a draw under a sort mode: ascending integer order is the mode's order.
std::uint64_t sortKeys(std::int32_t mode, float z, float y) {
  // z fills the high half, so y decides only between equal z. The complement reverses the order
  // for the descending modes, yet equal keys stay equal and keep their recording order. A z that
  // is not a number comes last ascending and first descending.
  const std::uint64_t high = orderedKey(z);
  switch (mode) {
    case SORT_INC: return high << 32;
    case SORT_DEC: return (~high & 0xFFFFFFFFu) << 32;
    case SORT_INC_WITH_Y: return (high << 32) | orderedKey(y);
    case SORT_DEC_WITH_Y: return ((~high & 0xFFFFFFFFu) << 32) | (~orderedKey(y) & 0xFFFFFFFFu);
    default: return 0;
  }
}

}  // namespace

CGraRenderer::CGraRenderer() {
  Core::getIdentityMatrix(view_);
  Core::getIdentityMatrix(projection_);
  Core::getIdentityMatrix(viewProjection_);
  Core::getIdentityMatrix(world_);
  matricesChanged_ = true;
  renderState_.reset();
  renderState_.setDepthFunction(7);
  renderState_.setStencilRef(0);
  renderState_.setDepthWrite(1);
  matrixRegister_.reserve(128);
}

CGraRenderer::~CGraRenderer() {
  destroyCommands();
  matrixRegister_.clear();
  matrixStack_.clear();
  explicitParameterBuffer_.reset(nullptr);
  for (CGraTexWin*& texture : textureUnits_) {
    CGraTexWin::release(texture);
    texture = nullptr;
  }
  shaderForRenderVertex_.reset();
}

void CGraRenderer::destroyCommands() {
  SCommandList& list = commandList();
  list.commands.clear();
  list.runStart = 0;
  runKeys_.clear();
}

// Must run after the new command is in the list, since the list's size is then that command's
// sequence. Three draws under one set of matrices leave one entry with tag 3; a draw after a
// change opens an entry with tag 4, and a lookup of sequence 2 finds the entry tagged 3.
void CGraRenderer::updateMatrixRegister() {
  const auto count = static_cast<std::int32_t>(commandList().commands.size());
  if (matricesChanged_) {
    matricesChanged_ = false;
    SMatrixRegisterEntry entry;
    entry.tag = count;
    entry.view = transposed(view_);
    entry.projection = transposed(projection_);
    entry.viewProjection = transposed(Core::multiply(view_, projection_));
    entry.world = transposed(world_);
    matrixRegister_.push_back(entry);
    return;
  }
  DOVK_ASSERT_TEXT(!matrixRegister_.empty(), "matrixRegister_.size()>0");
  if (!matrixRegister_.empty()) matrixRegister_.back().tag = count;
}

// The binary search relies on tags rising through the register. Null comes back when the sequence
// lies past the newest tag.
const SMatrixRegisterEntry* CGraRenderer::findMatrixEntry(std::int32_t sequence) const {
  const auto found = std::lower_bound(matrixRegister_.begin(), matrixRegister_.end(), sequence,
                                      [](const SMatrixRegisterEntry& entry, std::int32_t s) { return entry.tag < s; });
  return found != matrixRegister_.end() ? &*found : nullptr;
}

void CGraRenderer::sortCommands() {
  SCommandList& list = commandList();
  if (list.runStart >= list.commands.size()) return;
  // The mode in force when the run ends orders the whole run, whatever it was when each draw was
  // recorded.
  const std::int32_t mode = sortMode_;
  if (mode < SORT_INC || mode > SORT_DEC_WITH_Y) return;
  const std::size_t start = list.runStart;
  const std::size_t count = list.commands.size() - start;
  if (count < 2) return;
  sortKeys_.clear();
  if (runKeys_.size() == count) {
    for (std::size_t i = 0; i < count; ++i) {
      sortKeys_.push_back({sortKeys(mode, runKeys_[i].z, runKeys_[i].y), static_cast<std::uint32_t>(i)});
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      const CGraRenderCommand& command = list.commands[start + i];
      DOVK_ASSERT_TEXT(command.cmd_ < RENDER_COMAND_JUDGE_RENDER, "cmd1.cmd_ < RENDER_COMAND_JUDGE_RENDER");
      sortKeys_.push_back({sortKeys(mode, command.payload.draw.sortKeyZ, command.payload.draw.sortKeyY),
                           static_cast<std::uint32_t>(i)});
    }
  }
  // Within a run the place in the list follows the sequence, so a stable sort keeps equal keys in
  // recording order. A least-significant-byte-first radix sort is stable, and a byte that is the
  // same in every key (the low half without y keys, say) costs one counting pass.
  radixScratch_.resize(count);
  for (int shift = 0; shift < 64; shift += 8) {
    std::uint32_t counts[256] = {};
    for (const SSortKey& key : sortKeys_) ++counts[(key.keys >> shift) & 0xFF];
    if (counts[(sortKeys_[0].keys >> shift) & 0xFF] == count) continue;
    std::uint32_t next = 0;
    // Turns the counts into the first place of each bucket: counts 2, 0, 3 become 0, 2, 2.
    for (std::uint32_t& bucket : counts) {
      const std::uint32_t size = bucket;
      bucket = next;
      next += size;
    }
    // Walking the keys front to back and advancing the bucket's place is what makes the pass
    // stable.
    for (const SSortKey& key : sortKeys_) radixScratch_[counts[(key.keys >> shift) & 0xFF]++] = key;
    sortKeys_.swap(radixScratch_);
  }
  // Each command moves once, along the cycles of the permutation, in place: no second list, and no
  // pass to destroy moved-from commands.
  CGraRenderCommand* run = list.commands.data() + start;
  // Entry i names the place that the command for place i comes from. With indices 2, 0, 1 the
  // command at 0 is held aside, 2 moves to 0, 1 moves to 2 and the held one lands in 1.
  for (std::size_t i = 0; i < count; ++i) {
    if (sortKeys_[i].index == i) continue;
    CGraRenderCommand held = std::move(run[i]);
    std::size_t to = i;
    for (;;) {
      const std::size_t from = sortKeys_[to].index;
      // Marks the place as filled, so the outer loop does not walk the same cycle again.
      sortKeys_[to].index = static_cast<std::uint32_t>(to);
      if (from == i) {
        run[to] = std::move(held);
        break;
      }
      run[to] = std::move(run[from]);
      to = from;
    }
  }
}

// The returned reference lies inside the command vector and holds only until the next command is
// appended.
CGraRenderCommand& CGraRenderer::allocCommand(std::int32_t type) {
  SCommandList& list = commandList();
  // Sorting comes before the append, so the new command stays outside the run it ends.
  if (type > RENDER_COMAND_JUDGE_RENDER) sortCommands();
  list.commands.emplace_back();
  // Numbered from 1 in recording order; the number travels with the command through the sort,
  // which is how a draw still finds its matrices.
  list.commands.back().sequence = static_cast<std::int32_t>(list.commands.size());
  updateMatrixRegister();
  if (type > RENDER_COMAND_JUDGE_RENDER) {
    list.runStart = list.commands.size();
    runKeys_.clear();
  }
  CGraRenderCommand& command = list.commands.back();
  command.cmd_ = type;
  command.callback = nullptr;
  return command;
}

void CGraRenderer::reset() {
  DOVK_ASSERT(matrixStack_.size() == 0);
  destroyCommands();
  commandList().renderStatus_ = RENDER_STATUS_OUT_SCENE;
  for (CGraTexWin*& texture : textureUnits_) {
    CGraTexWin::release(texture);
    texture = nullptr;
  }
  shaderForRenderVertex_.reset();
  // Set before the update, because the cleared register has no entry to extend. The entry pushed
  // gets tag 0, as the list is empty too; the next command raises it to 1 or, after a matrix
  // change, adds its own.
  matricesChanged_ = true;
  matrixRegister_.clear();
  updateMatrixRegister();
}

void CGraRenderer::setScreenClip(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  DOVK_ASSERT(commandList().renderStatus_ == RENDER_STATUS_OUT_SCENE);
  CGraRenderCommand& command = allocCommand(RENDER_COMMAND_SCREEN_CLIP);
  command.payload.rect = {x, y, width, height};
}

void CGraRenderer::setViewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  const bool inScene = commandList().renderStatus_ == RENDER_STATUS_IN_SCENE;
  CGraRenderCommand& command =
      allocCommand(inScene ? RENDER_COMMAND_VIEWPORT_IN_SCENE : RENDER_COMMAND_VIEWPORT_OUT_SCENE);
  command.payload.rect = {x, y, width, height};
}

void CGraRenderer::setColorRenderTarget(CGraRenderTarget* target, std::int32_t index) {
  DOVK_ASSERT(commandList().renderStatus_ == RENDER_STATUS_OUT_SCENE);
  DOVK_ASSERT(index < COLOR_RENDER_TARGETS);
  if (index < 0 || index >= COLOR_RENDER_TARGETS) return;
  // Only noted here: the bind command is recorded by the next beginScene, so of several calls for
  // one slot the last counts.
  pendingColorTargets_[index] = target;
  targetsChanged_ = true;
}

void CGraRenderer::setDepthRenderTarget(CGraRenderTarget* target) {
  DOVK_ASSERT(commandList().renderStatus_ == RENDER_STATUS_OUT_SCENE);
  pendingDepthTarget_ = target;
  targetsChanged_ = true;
}

void CGraRenderer::clearScene(bool clearColor, bool clearDepth) {
  DOVK_ASSERT(commandList().renderStatus_ == RENDER_STATUS_OUT_SCENE);
  clearColorFlag_ = clearColor;
  clearDepthFlag_ = clearDepth;
}

void CGraRenderer::beginScene() {
  DOVK_ASSERT(commandList().renderStatus_ == RENDER_STATUS_OUT_SCENE);
  // The bind goes ahead of the begin command, so the scene's clear meets the new targets. All
  // slots are recorded even if one changed, and the pending pointers stay set for later binds.
  if (targetsChanged_) {
    CGraRenderCommand& command = allocCommand(RENDER_COMMAND_BIND_TARGETS);
    for (int i = 0; i < COLOR_RENDER_TARGETS; ++i) command.payload.targets.colors[i] = pendingColorTargets_[i];
    command.payload.targets.depth = pendingDepthTarget_;
    targetsChanged_ = false;
  }
  CGraRenderCommand& command = allocCommand(RENDER_COMMAND_BEGIN_SCENE);
  command.payload.scene = {clearColor_,
                           clearDepth_,
                           clearStencil_,
                           static_cast<std::uint8_t>(clearColorFlag_),
                           static_cast<std::uint8_t>(clearDepthFlag_),
                           0};
  // The requests hold for one scene; the clear values stay for later ones.
  clearColorFlag_ = false;
  clearDepthFlag_ = false;
  commandList().renderStatus_ = RENDER_STATUS_IN_SCENE;
}

void CGraRenderer::endScene() {
  DOVK_ASSERT(commandList().renderStatus_ == RENDER_STATUS_IN_SCENE);
  allocCommand(RENDER_COMMAND_END_SCENE);
  commandList().renderStatus_ = RENDER_STATUS_OUT_SCENE;
}

void CGraRenderer::renderVertex(float sortKeyY, float sortKeyZ, const void* vertices, std::int32_t,
                                std::int32_t vertexCount, std::int32_t primitive) {
  DOVK_ASSERT(commandList().renderStatus_ == RENDER_STATUS_IN_SCENE);
  DOVK_ASSERT(shaderForRenderVertex_);
  SCommandList& list = commandList();
  // Only while the keys describe the whole run; a command the list got some other way (none in
  // this program) leaves the sort to read the commands.
  if (runKeys_.size() == list.commands.size() - std::min(list.runStart, list.commands.size())) {
    runKeys_.push_back({sortKeyZ, sortKeyY});
  }
  // Appended directly and not through allocCommand, so the draw joins the open run.
  list.commands.emplace_back();
  list.commands.back().sequence = static_cast<std::int32_t>(list.commands.size());
  updateMatrixRegister();
  CGraRenderCommand& command = list.commands.back();
  command.cmd_ = RENDER_COMMAND_DRAW_PRIMITIVE;
  command.payload.draw = {sortKeyZ, sortKeyY, primitive, vertices, vertexCount, technique_};
  command.callback = nullptr;
  command.renderState = renderState_;
  command.vertexFormat = vertexFormat_;
  if (explicitParameterBuffer_) {
    command.parameterBuffer.reset(explicitParameterBuffer_.get());
    hold(explicitParameterBuffer_.get());
  } else if (shaderForRenderVertex_) {
    // Each draw gets its own buffer filled from the units as they stand, so the units can change
    // between draws of one run.
    CGraShaderParameterBufferWin* buffer = CGraShaderParameterBufferWin::create(shaderForRenderVertex_);
    const std::int32_t units = shaderForRenderVertex_->textureUnitCount_;
    for (std::int32_t unit = 0; unit < units; ++unit) {
      DOVK_ASSERT_TEXT(unit < TEX_UNIT_MAX, "unitIndex<CGraShader::TEX_UNIT_MAX");
      if (unit >= TEX_UNIT_MAX) break;
      buffer->setTexture(unit, textureUnits_[unit]);
      buffer->setTextureFilter(unit, textureFilter_);
      buffer->setTextureClampMode(unit, textureClamp_);
    }
    command.parameterBuffer.adopt(buffer);  // the command holds the only reference
  }
}

void CGraRenderer::setStencil(std::uint32_t function, std::uint32_t failOp, std::uint32_t depthFailOp,
                              std::uint32_t passOp, std::uint32_t readMask, std::uint32_t writeMask) {
  // Replaces all of word b; the stencil reference lives in word a and is untouched. Function 7,
  // pass operation 2, other operations 0 and full masks give 0xFFFF2007.
  renderState_.b = (function & 0xF) | ((failOp & 0xF) << 4) | ((depthFailOp & 0xF) << 8) | ((passOp & 0xF) << 12) |
                   ((readMask & 0xFF) << 16) | ((writeMask & 0xFF) << 24);
}

void CGraRenderer::setShaderParameterBuffer(CGraShaderParameterBufferWin* buffer, std::int32_t vertexFormat) {
  explicitParameterBuffer_.reset(buffer);
  vertexFormat_ = vertexFormat;
}

void CGraRenderer::flushAndRender() {
  if (Core::Memory::CAsyncMemory::s_singleton != nullptr) Core::Memory::CAsyncMemory::s_singleton->waitAll();
  DOVK_ASSERT(commandList().renderStatus_ == RENDER_STATUS_OUT_SCENE);
  std::vector<CGraRenderCommand>& commands = commandList().commands;
  // The order matters: planDraws can take blending off a draw, planClears looks for draws that
  // blend nothing and can turn one into a scene's clear, and planScenes then weighs the clears.
  planDraws();
  planClears();
  planScenes();
  for (std::size_t i = 0; i < commands.size();) {
    // A batch holds no command with a callback: each runs after its own command.
    if (const std::size_t end = batchEnd(i); end > i + 1) {
      cmdProcDrawBatch(i, end);
      i = end;
      continue;
    }
    execute(commands[i]);
    if (commands[i].callback != nullptr) commands[i].callback(this, commands[i].callbackData);
    ++i;
  }
  destroyCommands();
  renderState_.reset();
  reportedMissingConstants_ = false;
}

}  // namespace Dovk::Gra::Renderer
