#pragma once
// The shared index buffer: 65535 sequential 16-bit indices (0 to 65534) through which every draw
// of up to 65535 vertices goes. Held by the graphics module, reference counted, made of a pooled
// node. Main thread only.
#include <cstdint>

#include "platform/gfx/GfxDevice.h"

namespace Dovk::Gra {

class CGraIndexBuffer {
 public:
  static constexpr std::uint32_t kSharedEntries = 65535;

  // A node of the index-buffer pool with its memory and native buffer; null when the memory
  // cannot be had. A failed native creation leaves the object without a native buffer.
  static CGraIndexBuffer* create(std::uint32_t entries);
  void retain() { ++refCount_; }
  void release();

  // Copies into the memory copy; the first write also uploads the whole memory. Writes that do
  // not lie wholly inside the buffer are refused.
  bool write(std::uint32_t byteOffset, const void* data, std::uint32_t length);

  std::uint32_t entryCount() const { return entryCount_; }
  const std::uint16_t* memory() const { return memory_; }
  platform::gfx::Buffer* native() const { return native_; }
  bool uploaded() const { return uploaded_; }
  std::int32_t refCount() const { return refCount_; }

 private:
  CGraIndexBuffer() = default;
  ~CGraIndexBuffer();

  std::int32_t refCount_ = 0;
  std::uint32_t entryCount_ = 0;
  std::uint16_t* memory_ = nullptr;
  platform::gfx::Buffer* native_ = nullptr;  // one reference, held by the object
  bool uploaded_ = false;
};

// The module's shared index buffer (made at start-up, after the texture manager).
void createSharedIndexBuffer();
void releaseSharedIndexBuffer();
// The shared buffer with one more reference (the caller releases it), or null.
CGraIndexBuffer* getSharedIndexBuffer();

}  // namespace Dovk::Gra
