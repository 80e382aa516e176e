#pragma once
// The texture manager: a pool of texture objects threaded into a free list and a used list, so
// that no texture object is allocated one by one. The pool holds at most kPoolSize objects and is
// made a chunk at a time as textures are asked for: a stage's few dozen textures touch a chunk or
// two, not the memory of sixteen thousand objects. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "source/Gra/win/GraTexWin.h"

namespace Dovk::Gra {

namespace Renderer {
class CGraRenderTarget;
}

class CGraTexMgr {
 public:
  static constexpr std::int32_t kPoolSize = 16384;
  // Objects made at once when the free list runs dry; the pool never shrinks, so an object's
  // address stays valid for the manager's life.
  static constexpr std::int32_t kChunkSize = 64;
  static constexpr std::int32_t kChunkCount = kPoolSize / kChunkSize;
  static_assert(kPoolSize % kChunkSize == 0);
  // Frames an expanded palette row lives after its last selection.
  static constexpr std::int32_t kClutRowFrames = 600;
  static CGraTexMgr* s_singleton;
  static void create();
  static void release();

  CGraTexMgr();
  ~CGraTexMgr();
  CGraTexMgr(const CGraTexMgr&) = delete;
  CGraTexMgr& operator=(const CGraTexMgr&) = delete;

  // Every creation function overwrites out (which must hold no reference) with the new texture,
  // holding one reference, or with null on any failure (the pool used up included).

  // A texture from memory; see CGraTexWin::create for the arguments.
  void createTexture(CGraTexWin*& out, void* pixels, std::uint32_t* palette, std::uint32_t paletteCount,
                     std::uint32_t width, std::uint32_t height, std::uint32_t dataSize, std::int32_t format,
                     std::uint8_t mode, const char* name, std::uint32_t ownership, bool adopt, std::uint32_t reserved,
                     std::uint32_t usage);
  void createTexture(CGraTexWin*& out, void* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t dataSize,
                     std::int32_t format, std::uint8_t mode, const char* name, std::uint32_t ownership, bool adopt,
                     std::uint32_t reserved, std::uint32_t usage);
  // Decodes an image file of size bytes (IMY, DDS or TGA, chosen by content) into a texture. A
  // palette image keeps the decoded memory; any other goes to the device a band of rows at a time
  // as it is decoded (CGraTexWin::uploadInBands), so that no decoded copy of all of it is made, and
  // the texture keeps no pixel memory. Nothing decoded is left behind on failure.
  void createTextureFromImage(CGraTexWin*& out, const void* data, std::size_t size, const char* name);
  // Frames without a draw that samples it after which a texture made on use gives back its native
  // texture (10 seconds at 60 frames a second).
  static constexpr std::int32_t kUnsampledFrames = 600;
  // A texture of an image file that stays in memory (keep holds it as long as the texture needs
  // it): the size and format are read from the file now, the native texture is made (in bands)
  // when a draw first samples it and given back once no draw has sampled it for kUnsampledFrames
  // frames, to be made again by the next draw that does (CGraTexWin::keepSource). keep is let go
  // at the texture's last release. An image with a palette, or of a format with no native form,
  // is made at once as createTextureFromImage does.
  void createTextureFromImageOnUse(CGraTexWin*& out, const void* data, std::size_t size, const char* name,
                                   std::shared_ptr<const void> keep);
  // The texture that stores a render target: the target's views are replaced by views of the new
  // texture, which shaders can then sample. width or height 0 take the target's own.
  void createTextureFromRenderTarget(CGraTexWin*& out, Renderer::CGraRenderTarget* target, std::int32_t width,
                                     std::int32_t height, const char* name);

  // The next free object (lowest pool index first), or null (with a bad-route report) when all
  // kPoolSize objects are in use.
  CGraTexWin* allocTexture();
  // Gives an object back; objects outside the pool, or when there is no manager, are left alone.
  static void returnTexture(CGraTexWin* texture);
  // Once per frame: ages the expanded palette rows of every texture in use, and gives back the
  // native texture of a texture made on use that no draw sampled for kUnsampledFrames frames.
  void update();

  std::int32_t inUse() const { return inUse_; }
  std::int32_t highWater() const { return highWater_; }
  CGraTexWin* usedHead() { return used_.next_; }
  // The object of a pool index, or null while its chunk has not been made.
  CGraTexWin* poolObject(std::int32_t index);
  bool inPool(const CGraTexWin* texture) const;
  // Objects made so far (a multiple of kChunkSize).
  std::int32_t madeCount() const { return chunksMade_ * kChunkSize; }

  std::uint8_t flag_ = 0;  // read by the animation component, stays 0

 private:
  // An image file's texture, made now or (onUse) when first sampled, keep holding the file.
  void createTextureFromFile(CGraTexWin*& out, const void* data, std::size_t size, const char* name, bool onUse,
                             std::shared_ptr<const void> keep);
  // A picture that cannot go in bands, decoded whole into a texture (createTextureFromImage).
  void createTextureFromWholeImage(CGraTexWin*& out, const void* data, std::size_t size, const char* name);
  static void unlink(CGraTexWin* texture);
  static void pushFront(CGraTexWin& head, CGraTexWin* texture);
  // Makes the next chunk and puts its objects on the free list in index order; false when all
  // chunks are made.
  bool growPool();

  std::int32_t inUse_ = 0;
  std::int32_t highWater_ = 0;
  std::unique_ptr<CGraTexWin[]> chunks_[kChunkCount];
  std::int32_t chunksMade_ = 0;
  CGraTexWin free_;
  CGraTexWin used_;
};

}  // namespace Dovk::Gra
