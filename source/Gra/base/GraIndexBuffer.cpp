/*
 * Makes and shares 16-bit index buffers, each a CPU copy paired with a native buffer where a
 * device exists. create places the object in a pool node with a count of zero, so whoever takes it
 * must call retain; the release that brings the count to zero or below destroys it. The shared
 * instance lives in g_shared, which holds one reference of its own.
 */
#include "source/Gra/base/GraIndexBuffer.h"

#include <cstring>
#include <new>

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Memory/FreeListThreadSafe.h"
#include "source/Gra/GraMgr.h"

namespace Dovk::Gra {

using namespace platform::gfx;

namespace {
using IndexBufferPool = Core::Memory::FreeListThreadSafe<32>;
// Objects are placed in raw 32-byte pool nodes, so a field that pushes the class past that must
// fail the build.
static_assert(sizeof(CGraIndexBuffer) <= 32);

IndexBufferPool& pool() {
  static IndexBufferPool instance;
  return instance;
}

CGraIndexBuffer* g_shared = nullptr;
}  // namespace

CGraIndexBuffer* CGraIndexBuffer::create(std::uint32_t entries) {
  void* node = pool().alloc();
  auto* buffer = new (node) CGraIndexBuffer;
  buffer->entryCount_ = entries;
  const std::uint32_t bytes = entries * 2;
  buffer->memory_ = static_cast<std::uint16_t*>(cv::memory::alloc(bytes, 16));
  if (buffer->memory_ == nullptr) {
    buffer->~CGraIndexBuffer();
    pool().free(node);
    return nullptr;
  }
  std::memset(buffer->memory_, 0, bytes);
  if (Device* device = CGraMgr::s_singleton != nullptr ? CGraMgr::s_singleton->device() : nullptr) {
    BufferDesc desc;
    desc.byteWidth = bytes;
    desc.usage = Usage::Default;
    desc.bindFlags = kBindIndexBuffer;
    Ref<Buffer> made;
    if (succeeded(device->createBuffer(desc, buffer->memory_, made))) {
      buffer->native_ = made.get();
      // The local Ref drops its reference when this block ends; the object needs its own, which
      // the destructor releases.
      buffer->native_->addRef();
      buffer->uploaded_ = false;
    }
  }
  return buffer;
}

CGraIndexBuffer::~CGraIndexBuffer() {
  cv::memory::free(memory_);
  if (native_ != nullptr) native_->release();
}

void CGraIndexBuffer::release() {
  if (--refCount_ > 0) return;
  this->~CGraIndexBuffer();
  pool().free(this);
}

bool CGraIndexBuffer::write(std::uint32_t byteOffset, const void* data, std::uint32_t length) {
  // Summed in 64 bits: offset 0xFFFFFFFF plus length 2 would wrap to 1 in 32 bits and pass the
  // check.
  const std::uint64_t end = std::uint64_t{byteOffset} + length;
  if (data == nullptr || end > std::uint64_t{entryCount_} * 2) return false;
  std::memcpy(reinterpret_cast<std::uint8_t*>(memory_) + byteOffset, data, length);
  // Without a device the flag stays false, so a later write tries the upload again.
  if (!uploaded_ && native_ != nullptr && CGraMgr::s_singleton != nullptr &&
      CGraMgr::s_singleton->device() != nullptr) {
    CGraMgr::s_singleton->device()->updateSubresource(native_, memory_);
    uploaded_ = true;
  }
  return true;
}

void createSharedIndexBuffer() {
  // A repeated call replaces the buffer; holders of the old one keep it until they release it.
  releaseSharedIndexBuffer();
  CGraIndexBuffer* buffer = CGraIndexBuffer::create(CGraIndexBuffer::kSharedEntries);
  if (buffer == nullptr) return;
  buffer->retain();
  g_shared = buffer;
  std::uint16_t indices[CGraIndexBuffer::kSharedEntries];
  for (std::uint32_t i = 0; i < CGraIndexBuffer::kSharedEntries; ++i) indices[i] = static_cast<std::uint16_t>(i);
  buffer->write(0, indices, sizeof indices);
}

void releaseSharedIndexBuffer() {
  if (g_shared == nullptr) return;
  std::exchange(g_shared, nullptr)->release();
}

CGraIndexBuffer* getSharedIndexBuffer() {
  if (g_shared != nullptr) g_shared->retain();
  return g_shared;
}

}  // namespace Dovk::Gra
