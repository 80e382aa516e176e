#pragma once
// A texture: a two-dimensional device texture with its shader view, the image memory it was made
// from and, for palette images, the palette and the rows of it expanded to 32-bit textures.
// Texture objects live in the texture manager's pool and are reference counted: the last release
// frees the native resources ten frames later (or at once with the release-at-once flag) and
// gives the object back to the pool. Main thread only.
#include <cstdint>
#include <map>

#include "platform/gfx/GfxDevice.h"

namespace Dovk::Gra {

class CGraTexWin {
 public:
  // Frames between the last release and the freeing of the native resources.
  static constexpr std::int32_t kReleaseDelayFrames = 10;
  static constexpr std::uint16_t kReleaseTaskPriority = 0x8000;

  CGraTexWin() = default;
  virtual ~CGraTexWin();
  CGraTexWin(const CGraTexWin&) = delete;
  CGraTexWin& operator=(const CGraTexWin&) = delete;

  // Releases the shader view and every expanded palette row, then frees the pixel and palette
  // memory the texture owns.
  virtual void releaseNative();

  // A null texture is ignored.
  static void retain(CGraTexWin* texture);
  // Returns the new count; a null texture or a count already at 0 returns 0 and does nothing.
  static std::int32_t release(CGraTexWin* texture);
  // Stores a texture in a holder, retaining the new one before releasing the old one.
  static void assignRetainedHandle(CGraTexWin*& holder, CGraTexWin* texture);
  static void assignRetainedHandleFrom(CGraTexWin*& holder, CGraTexWin* const& other);

  // Selects the palette row used for drawing; a texture without palette only stores it.
  virtual void setClutIndex(std::int32_t row);
  // The view to bind for drawing (the expanded row's view for a palette texture).
  virtual platform::gfx::ShaderResourceView* nativeTexture();
  virtual platform::gfx::Format nativeTextureFormat();

  struct SClutEntry {
    CGraTexWin* texture = nullptr;  // retained
    std::int32_t countdown = 0;
  };

  platform::gfx::Ref<platform::gfx::ShaderResourceView> view_;
  platform::gfx::Format nativeFormat_ = platform::gfx::Format::Unknown;
  std::int32_t fmt_ = 0;
  CGraTexWin* prev_ = nullptr;
  CGraTexWin* next_ = nullptr;
  std::int32_t refCount_ = 0;
  bool releaseAtOnce_ = false;
  void* pMem_ = nullptr;
  std::uint32_t* palette_ = nullptr;
  std::int32_t clutIndex_ = 0;
  std::uint8_t bitsPerPixel_ = 0;
  std::uint16_t poolIndex_ = 0;
  std::uint16_t bytesPerRow_ = 0;
  std::uint16_t width_ = 0;
  std::uint16_t height_ = 0;
  std::uint8_t created_ = 0;
  std::uint16_t ownsPixels_ = 0;
  std::uint16_t ownsPalette_ = 0;
  char name_[64] = {};
  std::map<std::int32_t, SClutEntry> clutIdxTex_;
  std::uint8_t mode_ = 0;
};

}  // namespace Dovk::Gra
