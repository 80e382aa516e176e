/*
 * Gathers the shader inputs of a draw on the CPU until commit hands them to the device. create
 * takes a node from a shared pool and gives the caller one reference; the setters then fill zeroed
 * copies of the vertex and pixel globals and retain the textures and buffers they are given.
 * fixParameter can move the globals into memory that outlasts the frame. commit uploads the
 * constants of both stages, then binds samplers and shader resources, and the last release
 * destroys the object and returns its node.
 */
#include "source/Gra/win/GraShaderParameterBufferWin.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Gra/base/GraDelayFreeMgr.h"
#include "source/Gra/base/GraMemMgr.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/Gra/win/GraShaderWin.h"
#include "source/Gra/win/GraTexWin.h"

namespace Dovk::Gra {

using namespace platform::gfx;

namespace {
// The nodes of every parameter buffer. A frame makes one per draw and gives them all back at the
// flush, so taking and giving back are a push and a pop on one free list: the nodes of the
// frame before are reused, and nothing is allocated once the pool has grown to a frame's draws.
// Blocks are never returned.
class CParameterBufferPool {
 public:
  // Rounded up to a multiple of 16: an object of 100 bytes would take 115 / 16 * 16 = 112.
  static constexpr std::size_t kNodeSize = (sizeof(CGraShaderParameterBufferWin) + 15) / 16 * 16;
  static constexpr std::size_t kNodesPerBlock = 256;

  void* alloc() {
    SLock lock(flag_);
    if (free_ == nullptr) grow();
    SNode* node = free_;
    free_ = node->next;
    return node;
  }
  // The object must already be destroyed, since the link to the next free node is written over its
  // first bytes. The node goes to the front, so the next alloc hands out the one freed last.
  void free(void* node) {
    if (node == nullptr) return;
    SLock lock(flag_);
    auto* freed = static_cast<SNode*>(node);
    freed->next = free_;
    free_ = freed;
  }

 private:
  union SNode {
    SNode* next;
    alignas(std::max_align_t) unsigned char bytes[kNodeSize];
  };
  void grow() {
    auto block = std::make_unique<SNode[]>(kNodesPerBlock);
    // Links the nodes in address order, 0 to 1 and so on up to 255, whose link is the old free_:
    // null here, as alloc grows the pool only when the list is empty.
    for (std::size_t i = 0; i < kNodesPerBlock; ++i) block[i].next = i + 1 < kNodesPerBlock ? &block[i + 1] : free_;
    free_ = &block[0];
    blocks_.push_back(std::move(block));
  }

  // Buffers are made and released on the main thread, so the lock is never waited for in practice;
  // a flag costs a draw far less than a mutex.
  struct SLock {
    explicit SLock(std::atomic_flag& flag) : flag_(flag) {
      while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~SLock() { flag_.clear(std::memory_order_release); }
    SLock(const SLock&) = delete;
    SLock& operator=(const SLock&) = delete;
    std::atomic_flag& flag_;
  };

  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
  SNode* free_ = nullptr;
  std::vector<std::unique_ptr<SNode[]>> blocks_;
};

// Never destroyed: buffers still held at exit (by a delayed-delete hold, say) stay valid memory.
CParameterBufferPool& pool() {
  static CParameterBufferPool* instance = new CParameterBufferPool;
  return *instance;
}

// The copy is zeroed, so constants nobody sets reach the shader as 0. Null means either size 0 or
// no memory, which commitStage tells apart by the size.
void* takeCopy(std::uint32_t size, bool perFrame) {
  if (size == 0) return nullptr;
  void* copy = nullptr;
  if (perFrame) {
    copy = CGraOnceHeap::s_singleton != nullptr ? CGraOnceHeap::s_singleton->memalignSys(32, size) : nullptr;
  } else {
    copy = cv::memory::alloc(size, 16);
  }
  if (copy != nullptr) std::memset(copy, 0, size);
  return copy;
}
}  // namespace

CGraShaderParameterBufferBase::CGraShaderParameterBufferBase(std::shared_ptr<CGraShaderWin> shader, bool perFrame)
    : shader_(std::move(shader)), perFrame_(perFrame) {
  // The sizes must be read through shader_, because the parameter has been moved from and is empty
  // by now.
  if (shader_) {
    vpSize_ = shader_->globalsSize_[STAGE_VERTEX];
    fpSize_ = shader_->globalsSize_[STAGE_PIXEL];
  }
  vpBuffer_ = takeCopy(vpSize_, perFrame);
  fpBuffer_ = takeCopy(fpSize_, perFrame);
}

CGraShaderParameterBufferBase::~CGraShaderParameterBufferBase() {
  // unitsSet_ is at least one past the highest unit setTexture gave a texture: after unit 5 it is
  // 6 or more, so units 0 to 5 are covered. The constant copies are already dealt with, because
  // the derived destructor runs first.
  for (std::int32_t unit = 0; unit < unitsSet_; ++unit) CGraTexWin::release(units()[unit].texture);
  if (!extra_) return;
  for (STextureUnit& unit : extra_->rwUnits) CGraTexWin::release(unit.texture);
  for (auto* slots :
       {extra_->firstSlots, extra_->resourceBuffers, extra_->extraVertexConstants, extra_->extraPixelConstants}) {
    for (int i = 0; i < kSlots; ++i) {
      if (slots[i] != nullptr) slots[i]->release();
    }
  }
}

// Made on first use, so a buffer with just globals and textures does without these tables. Code
// that only reads or clears tests extra_ first, since calling this would allocate them.
CGraShaderParameterBufferBase::SExtra& CGraShaderParameterBufferBase::extra() {
  if (!extra_) extra_ = std::make_unique<SExtra>();
  return *extra_;
}

bool CGraShaderParameterBufferBase::unitInRange(std::int32_t unit) {
  const bool inRange = unit >= 0 && unit < CGraShaderWin::TEX_UNIT_MAX;
  DOVK_ASSERT_TEXT(inRange, "unitIndex<CGraShader::TEX_UNIT_MAX");
  return inRange;
}

// Retaining first matters when buffer is already in the slot: releasing first could drop its last
// reference and destroy it before it is stored again.
void CGraShaderParameterBufferBase::assign(CGraShaderBufferObject*& slot, CGraShaderBufferObject* buffer) {
  if (buffer != nullptr) buffer->retain();
  if (slot != nullptr) slot->release();
  slot = buffer;
}

// Asking for the pointer counts as a write, whatever the caller does with it, and must not happen
// after fixParameter. commitStage reads vpBuffer_ directly for that reason.
void* CGraShaderParameterBufferBase::vpBuffer() {
  DOVK_ASSERT(fix_ == false);
  written_ = true;
  return vpBuffer_;
}

void* CGraShaderParameterBufferBase::fpBuffer() {
  DOVK_ASSERT(fix_ == false);
  written_ = true;
  return fpBuffer_;
}

// The name is looked up in each stage separately, so a constant that both declare is written to
// both copies, and a name neither knows is ignored.
void CGraShaderParameterBufferBase::setParameter(const char* name, const void* data) {
  if (!shader_ || name == nullptr) return;
  if (const CGraShaderVariable* variable = shader_->variable(STAGE_VERTEX, name)) {
    shader_->copyConstants(vpBuffer(), vpSize_, variable, 0, 3, data);
  }
  if (const CGraShaderVariable* variable = shader_->variable(STAGE_PIXEL, name)) {
    shader_->copyConstants(fpBuffer(), fpSize_, variable, 0, 3, data);
  }
}

void CGraShaderParameterBufferBase::setMatrix(std::int32_t slot, const float* matrix) {
  if (!shader_ || slot < 0 || slot > 3) return;
  const CGraShaderVariable* vertex = shader_->matrixVariables_[STAGE_VERTEX][slot];
  const CGraShaderVariable* pixel = shader_->matrixVariables_[STAGE_PIXEL][slot];
  if (vertex != nullptr && vpBuffer_ != nullptr) {
    // A variable with size 0 is taken as 16 words, a full 4 x 4 matrix; one of 12 words is copied
    // with a count of 12.
    shader_->copyConstants(vpBuffer(), vpSize_, vertex, 0, vertex->sizeInWords != 0 ? vertex->sizeInWords : 16, matrix);
  }
  if (pixel != nullptr && fpBuffer_ != nullptr) {
    shader_->copyConstants(fpBuffer(), fpSize_, pixel, 0, pixel->sizeInWords != 0 ? pixel->sizeInWords : 16, matrix);
  }
}

// The same name may stand for a different slot in each stage, so the stages are looked up and set
// one by one. A null buffer clears the slot.
void CGraShaderParameterBufferBase::setConstantBuffer(const char* name, CGraShaderBufferObject* buffer) {
  if (!shader_ || name == nullptr) return;
  for (std::int32_t stage = 0; stage < STAGE_COUNT; ++stage) {
    const auto found = shader_->constantBufferNames_[stage].find(name);
    if (found == shader_->constantBufferNames_[stage].end() || found->second < 0 || found->second >= kSlots) continue;
    if (buffer == nullptr && !extra_) continue;  // nothing to clear
    SExtra& slots = extra();
    assign((stage == STAGE_VERTEX ? slots.extraVertexConstants : slots.extraPixelConstants)[found->second], buffer);
  }
}

CGraShaderBufferObject* CGraShaderParameterBufferBase::extraConstantBuffer(std::int32_t stage,
                                                                           std::int32_t slot) const {
  if (slot < 0 || slot >= kSlots || !extra_) return nullptr;
  return (stage == STAGE_VERTEX ? extra_->extraVertexConstants : extra_->extraPixelConstants)[slot];
}

void CGraShaderParameterBufferBase::setTexture(std::int32_t unit, CGraTexWin* texture) {
  if (!unitInRange(unit)) return;
  CGraTexWin::assignRetainedHandle(readyUnit(unit).texture, texture);
  if (texture != nullptr) unitsSet_ = std::max(unitsSet_, unit + 1);
}

void CGraShaderParameterBufferBase::setRwTexture(std::int32_t unit, CGraTexWin* texture) {
  if (!unitInRange(unit)) return;
  if (texture == nullptr && !extra_) return;  // nothing to clear
  CGraTexWin::assignRetainedHandle(extra().rwUnits[unit].texture, texture);
}

// The mode is stored unchecked, as the filter is below. If the shader uses the unit, a mode
// outside 0 to 2 or a filter outside 0 to 1 makes commit return false.
void CGraShaderParameterBufferBase::setTextureClampMode(std::int32_t unit, std::int32_t mode) {
  if (unitInRange(unit)) readyUnit(unit).clamp = mode;
}

void CGraShaderParameterBufferBase::setTextureFilter(std::int32_t unit, std::int32_t filter) {
  if (unitInRange(unit)) readyUnit(unit).filter = filter;
}

CGraShaderParameterBufferWin* CGraShaderParameterBufferWin::create(std::shared_ptr<CGraShaderWin> shader,
                                                                   bool perFrame) {
  void* node = pool().alloc();
  auto* buffer = new (node) CGraShaderParameterBufferWin(std::move(shader), perFrame);
  buffer->retain();
  return buffer;
}

void CGraShaderParameterBufferWin::release() {
  if (--refCount_ > 0) return;
  // The destructor is called by hand because the memory is part of a pool block; delete must not
  // be used on these objects.
  this->~CGraShaderParameterBufferWin();
  pool().free(this);
}

CGraShaderParameterBufferWin::~CGraShaderParameterBufferWin() {
  if (perFrame_) return;  // the once heap drops per-frame copies with their frame set
  for (void* copy : {vpBuffer_, fpBuffer_}) {
    if (copy == nullptr) continue;
    CGraMemMgr* heaps = CGraMemMgr::s_singleton;
    if (heaps != nullptr && heaps->gpuIoMapHeap().contains(copy) && CGraDelayFreeMgr::s_singleton != nullptr) {
      CGraDelayFreeMgr::s_singleton->add(copy);
    } else {
      cv::memory::free(copy);
    }
  }
}

void CGraShaderParameterBufferWin::fixParameter() {
  if (fix_) {
    DOVK_ASSERT(fix_ == false);
    return;
  }
  void** copies[2] = {&vpBuffer_, &fpBuffer_};
  const std::uint32_t sizes[2] = {vpSize_, fpSize_};
  for (int i = 0; i < 2; ++i) {
    if (*copies[i] == nullptr) continue;
    // At least 128 bytes are asked for, but only sizes[i] are copied: 40 bytes of constants get
    // 128 bytes of memory, 200 bytes get 200.
    void* frozen = cv::memory::alloc(std::max<std::uint32_t>(sizes[i], 128), 128);
    if (frozen == nullptr) continue;
    std::memcpy(frozen, *copies[i], sizes[i]);
    // Per-frame copies belong to the once heap and are never freed one by one.
    if (!perFrame_) cv::memory::free(*copies[i]);
    *copies[i] = frozen;
  }
  // The frozen copies come from cv::memory and must be freed by the destructor, which would return
  // early and leak them if this stayed true.
  perFrame_ = false;
  fix_ = true;
}

bool CGraShaderParameterBufferWin::commitStage(Device* device, std::int32_t stage) {
  void* copy = stage == STAGE_VERTEX ? vpBuffer_ : fpBuffer_;
  // A stage that declares constants but got no copy has nothing to give: binding the device's
  // buffer as it is would hand the draw the constants of the draw before.
  if (copy == nullptr) return (stage == STAGE_VERTEX ? vpSize_ : fpSize_) == 0;
  const std::int32_t count = shader_->constantBufferCount_[stage];
  // Starts out null, and slots 0 to count - 1 are bound together at the end, so a slot without a
  // buffer is unbound rather than left with one from an earlier draw.
  Buffer* list[CGraShaderBase::kMaxConstantBuffers] = {};
  const std::int32_t globals = shader_->globalsIndex_[stage];
  if (globals >= 0) {
    Buffer* native = shader_->constantBuffers_[stage][globals].native.get();
    void* mapped = nullptr;
    if (native == nullptr || failed(device->mapDiscard(native, &mapped))) return false;
    // Discarding leaves the old contents undefined, so the globals are written whole, not just the
    // constants that changed. The smaller size bounds the copy: 256 bytes of globals for a
    // 240-byte buffer copy 240.
    std::memcpy(mapped, copy, std::min(stage == STAGE_VERTEX ? vpSize_ : fpSize_, native->desc().byteWidth));
    device->unmap(native);
    list[globals] = native;
  }
  for (std::int32_t slot = 0; slot < count; ++slot) {
    CGraShaderBufferObject* extra = extraConstantBuffer(stage, slot);
    // The globals slot already holds this object's own constants, and a buffer set for it by name
    // must not replace them.
    if (slot == globals || extra == nullptr || extra->nativeBuffer() == nullptr) continue;
    Buffer* native = extra->nativeBuffer();
    void* mapped = nullptr;
    if (failed(device->mapDiscard(native, &mapped))) return false;
    if (extra->currentData() != nullptr) {
      std::memcpy(mapped, extra->currentData(), std::min(extra->byteSize(), native->desc().byteWidth));
    }
    device->unmap(native);
    list[slot] = native;
  }
  device->setConstantBuffers(stage == STAGE_VERTEX ? ShaderStage::Vertex : ShaderStage::Pixel, 0,
                             static_cast<std::uint32_t>(count), list);
  return true;
}

// False does not mean that nothing changed: the stages are handled in turn, so when the pixel
// stage fails the vertex constants are already bound.
bool CGraShaderParameterBufferWin::commit(Device* device) {
  if (device == nullptr || !shader_) return false;
  if (!commitStage(device, STAGE_VERTEX)) return false;
  if (!commitStage(device, STAGE_PIXEL)) return false;

  const std::int32_t unitCount = std::min(shader_->textureUnitCount_, kUnits);
  SamplerState* samplers[kUnits] = {};
  for (std::int32_t u = 0; u < unitCount; ++u) {
    const std::int32_t filter = unit(u).filter;
    const std::int32_t clamp = unit(u).clamp;
    // A filter or clamp value outside the tables stops here rather than pick a state past them.
    if (filter < 0 || filter > 1 || clamp < 0 || clamp > 2) return false;
    // Filter 1 with clamp 2 gives 3 * 1 + 2 = 5, the last of the six states.
    samplers[u] = g_samplerStates[3 * filter + clamp].get();
  }

  const std::int32_t resourceCount = std::min(shader_->rwUnitCount_, kSlots);
  // Textures and resource buffers share one range of view slots, so the longer list sets the
  // count, up to kUnits: 2 texture units and 5 resources make 5 views.
  const std::int32_t viewCount = std::min(std::max(unitCount, resourceCount), kUnits);
  ShaderResourceView* views[kUnits] = {};
  for (std::int32_t u = 0; u < viewCount; ++u) {
    if (u < kUnits && unit(u).texture != nullptr) {
      unit(u).texture->setClutIndex(0);
      views[u] = unit(u).texture->nativeTexture();
    }
    CGraShaderBufferObject* resource = extra_ ? extra_->resourceBuffers[u] : nullptr;
    if (resource != nullptr && resource->nativeBuffer() != nullptr) {
      void* mapped = nullptr;
      if (succeeded(device->mapDiscard(resource->nativeBuffer(), &mapped))) {
        if (resource->currentData() != nullptr) {
          std::memcpy(mapped, resource->currentData(),
                      std::min(resource->byteSize(), resource->nativeBuffer()->desc().byteWidth));
        }
        device->unmap(resource->nativeBuffer());
      }
      // A resource buffer takes the slot from a texture of the same number. Its view is bound even
      // when the map failed, and then nothing new has been written to it.
      views[u] = resource->resourceView();
    }
  }
  if (unitCount != 0) device->setSamplers(0, static_cast<std::uint32_t>(unitCount), samplers);
  if (viewCount != 0) device->setShaderResources(0, static_cast<std::uint32_t>(viewCount), views);
  return true;
}

}  // namespace Dovk::Gra
