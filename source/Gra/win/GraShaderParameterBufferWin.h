#pragma once
// Everything a draw gives one shader besides its vertices: copies of the shader's two "$Globals"
// buffers, sixteen texture units with their filter and clamp choice, read-write units and slots
// for extra constant and resource buffers. Pooled and reference counted; created, written,
// committed and released on the main thread (the pool itself is locked).
//
// Every draw of a frame makes one, so the node is kept small: the read-write units and the four
// arrays of extra slots, which few buffers use, live in a block of their own made on first use.
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "platform/gfx/GfxDevice.h"

namespace Dovk::Gra {

class CGraShaderWin;
class CGraTexWin;

// A constant or resource buffer object that a parameter buffer can carry in its extra slots.
class CGraShaderBufferObject {
 public:
  virtual ~CGraShaderBufferObject() = default;
  virtual platform::gfx::Buffer* nativeBuffer() = 0;
  virtual std::uint32_t byteSize() = 0;
  virtual const void* currentData() = 0;
  virtual platform::gfx::ShaderResourceView* resourceView() = 0;
  void retain() { ++refCount_; }
  void release() {
    if (--refCount_ <= 0) delete this;
  }

 private:
  std::int32_t refCount_ = 1;
};

class CGraShaderParameterBufferBase {
 public:
  static constexpr std::int32_t kUnits = 16;
  static constexpr std::int32_t kSlots = 32;

  struct STextureUnit {
    CGraTexWin* texture = nullptr;  // retained
    std::int32_t filter = 1;        // 0 point, 1 linear
    std::int32_t clamp = 0;         // 0 clamp, 1 wrap, 2 border
  };

  virtual ~CGraShaderParameterBufferBase();
  virtual void fixParameter() = 0;
  virtual bool commit(platform::gfx::Device* device) = 0;
  // Several passes (a multi-pass kind); this form has one.
  virtual bool multiPass() const { return false; }

  // Write access: the copy of a stage (null when the stage has no "$Globals"). Asserts after
  // fixParameter.
  void* vpBuffer();
  void* fpBuffer();
  // Three words into the named variable of each stage that declares it.
  void setParameter(const char* name, const void* data);
  // slot 0 projection, 1 view, 2 world, 3 view-projection, into the stages that declare it.
  void setMatrix(std::int32_t slot, const float* matrix);
  void setConstantBuffer(const char* name, CGraShaderBufferObject* buffer);
  void setTexture(std::int32_t unit, CGraTexWin* texture);
  void setRwTexture(std::int32_t unit, CGraTexWin* texture);
  void setTextureClampMode(std::int32_t unit, std::int32_t mode);
  void setTextureFilter(std::int32_t unit, std::int32_t filter);

  const std::shared_ptr<CGraShaderWin>& shader() const { return shader_; }
  // Draws with a twin of the shader (SShaderDrawTraits) instead: its constants are laid out as
  // the shader's, so the copies written for the shader serve it as they are.
  void useTwin(std::shared_ptr<CGraShaderWin> twin) { shader_ = std::move(twin); }
  std::uint32_t vpSize() const { return vpSize_; }
  std::uint32_t fpSize() const { return fpSize_; }
  const void* vpData() const { return vpBuffer_; }
  const void* fpData() const { return fpBuffer_; }
  bool fixed() const { return fix_; }
  bool written() const { return written_; }
  bool perFrame() const { return perFrame_; }
  // Read-write units or extra buffer slots were written (their contents are read at the commit).
  bool hasExtraSlots() const { return extra_ != nullptr; }
  const STextureUnit& unit(std::int32_t index) const {
    static const STextureUnit kDefault;
    return index >= 0 && index < unitsReady_ ? units()[index] : kDefault;
  }
  CGraShaderBufferObject* extraConstantBuffer(std::int32_t stage, std::int32_t slot) const;
  // A stage declares constants but has no copy for them: the per-frame area was full when the
  // buffer was made. Such a buffer cannot give a draw its constants.
  bool constantsMissing() const {
    return (vpSize_ != 0 && vpBuffer_ == nullptr) || (fpSize_ != 0 && fpBuffer_ == nullptr);
  }

 protected:
  CGraShaderParameterBufferBase(std::shared_ptr<CGraShaderWin> shader, bool perFrame);
  static bool unitInRange(std::int32_t unit);
  static void assign(CGraShaderBufferObject*& slot, CGraShaderBufferObject* buffer);

  // What few buffers use; made on first write.
  struct SExtra {
    STextureUnit rwUnits[kUnits];
    CGraShaderBufferObject* firstSlots[kSlots] = {};
    CGraShaderBufferObject* resourceBuffers[kSlots] = {};
    CGraShaderBufferObject* extraVertexConstants[kSlots] = {};
    CGraShaderBufferObject* extraPixelConstants[kSlots] = {};
  };
  SExtra& extra();

  std::shared_ptr<CGraShaderWin> shader_;
  std::uint32_t vpSize_ = 0;
  std::uint32_t fpSize_ = 0;
  void* vpBuffer_ = nullptr;
  void* fpBuffer_ = nullptr;
  bool fix_ = false;
  bool written_ = false;
  bool perFrame_ = false;
  std::int32_t refCount_ = 0;
  // The sixteen units are made on first write: a draw's buffer usually sets one or none, and
  // the ones past unitsReady_ read as the defaults.
  STextureUnit* units() { return std::launder(reinterpret_cast<STextureUnit*>(unitBytes_)); }
  const STextureUnit* units() const { return std::launder(reinterpret_cast<const STextureUnit*>(unitBytes_)); }
  STextureUnit& readyUnit(std::int32_t index) {
    while (unitsReady_ <= index) new (&unitBytes_[sizeof(STextureUnit) * unitsReady_++]) STextureUnit();
    return units()[index];
  }
  alignas(STextureUnit) unsigned char unitBytes_[sizeof(STextureUnit) * kUnits];
  std::int32_t unitsReady_ = 0;
  std::int32_t unitsSet_ = 0;  // units past this never had a texture
  std::unique_ptr<SExtra> extra_;
};

class CGraShaderParameterBufferWin final : public CGraShaderParameterBufferBase {
 public:
  // A buffer for the shader from the pool, retained once. Per-frame buffers take their copies
  // from the once heap; others from the engine allocator.
  static CGraShaderParameterBufferWin* create(std::shared_ptr<CGraShaderWin> shader, bool perFrame = true);

  void retain() { ++refCount_; }
  // The last release destroys the buffer and gives its node back.
  void release();
  std::int32_t refCount() const { return refCount_; }

  // Freezes the copies into blocks of the engine allocator so that they outlive the frame.
  void fixParameter() override;
  // Uploads the constants and binds them, the samplers and the views. False when it stopped early.
  bool commit(platform::gfx::Device* device) override;

 private:
  CGraShaderParameterBufferWin(std::shared_ptr<CGraShaderWin> shader, bool perFrame)
      : CGraShaderParameterBufferBase(std::move(shader), perFrame) {}
  ~CGraShaderParameterBufferWin() override;
  bool commitStage(platform::gfx::Device* device, std::int32_t stage);
};

// Holds one reference of a parameter buffer.
class CGraShaderParameterBufferRef {
 public:
  CGraShaderParameterBufferRef() = default;
  explicit CGraShaderParameterBufferRef(CGraShaderParameterBufferWin* buffer) { reset(buffer); }
  CGraShaderParameterBufferRef(const CGraShaderParameterBufferRef& other) { reset(other.buffer_); }
  CGraShaderParameterBufferRef(CGraShaderParameterBufferRef&& other) noexcept : buffer_(other.buffer_) {
    other.buffer_ = nullptr;
  }
  CGraShaderParameterBufferRef& operator=(const CGraShaderParameterBufferRef& other) {
    reset(other.buffer_);
    return *this;
  }
  CGraShaderParameterBufferRef& operator=(CGraShaderParameterBufferRef&& other) noexcept {
    if (this != &other) {
      reset(nullptr);
      buffer_ = other.buffer_;
      other.buffer_ = nullptr;
    }
    return *this;
  }
  ~CGraShaderParameterBufferRef() { reset(nullptr); }
  // Retains the new buffer before releasing the old one.
  void reset(CGraShaderParameterBufferWin* buffer) {
    if (buffer != nullptr) buffer->retain();
    if (buffer_ != nullptr) buffer_->release();
    buffer_ = buffer;
  }
  // Takes over a reference the caller owns.
  void adopt(CGraShaderParameterBufferWin* buffer) {
    reset(nullptr);
    buffer_ = buffer;
  }
  CGraShaderParameterBufferWin* get() const { return buffer_; }
  CGraShaderParameterBufferWin* operator->() const { return buffer_; }
  explicit operator bool() const { return buffer_ != nullptr; }

 private:
  CGraShaderParameterBufferWin* buffer_ = nullptr;
};

}  // namespace Dovk::Gra
