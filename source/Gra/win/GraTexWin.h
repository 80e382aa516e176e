#pragma once
// A texture: a two-dimensional device texture with its shader view, the image memory it was made
// from and, for palette images, the palette and the rows of it expanded to 32-bit textures.
// Texture objects live in the texture manager's pool and are reference counted: the last release
// frees the native resources ten frames later (or at once with the release-at-once flag) and
// gives the object back to the pool. Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/gfx/GfxDevice.h"

namespace Dovk::Core {
class CTask;
}

namespace Dovk::Gra {

class CImgDecoder;

class CGraTexWin {
 public:
  // Frames between the last release and the freeing of the native resources.
  static constexpr std::int32_t kReleaseDelayFrames = 10;
  static constexpr std::uint16_t kReleaseTaskPriority = 0x8000;

  CGraTexWin() = default;
  virtual ~CGraTexWin();
  CGraTexWin(const CGraTexWin&) = delete;
  CGraTexWin& operator=(const CGraTexWin&) = delete;

  // Ownership mode bits of create: the texture owns the pixel memory, the palette memory.
  static constexpr std::uint32_t kOwnPixels = 1;
  static constexpr std::uint32_t kOwnPalette = 2;
  static constexpr std::uint32_t kUsageDefault = 1;  // any other usage value: immutable

  // Makes the native texture from memory (CGraTexMgr::createTexture gives the arguments).
  // dataSize: bytes of pixel memory (0: computed from the size and format); never more than the
  // caller's pixel memory holds. palette and paletteCount: 32-bit entries, or null and 0.
  // ownership: kOwnPixels | kOwnPalette. adopt: use the caller's memory instead of copying.
  virtual void create(void* pixels, std::uint32_t* palette, std::uint32_t paletteCount, std::uint32_t width,
                      std::uint32_t height, std::uint32_t dataSize, std::int32_t format, std::uint8_t mode,
                      const char* name, std::uint32_t ownership, bool adopt, std::uint32_t reserved,
                      std::uint32_t usage);
  // Releases the shader view and every expanded palette row, then frees the pixel and palette
  // memory the texture owns.
  virtual void releaseNative();
  // Once the native texture of a texture without palette holds its pixels, frees the pixel memory
  // the texture owns (pMem_ null afterwards): drawing reads the native texture alone. A palette
  // texture keeps its indices, which its rows are expanded from; a texture whose upload failed
  // keeps its pixels.
  void dropUploadedPixels();

  // The fields create sets, for the image a decoder's beginRows read (ROWS_READY): format, size,
  // mode, row pitch of the upload rows, name; no pixel memory and no native texture yet.
  void describe(const CImgDecoder& decoder, const char* name);
  // Makes the native texture (default usage) from the decoder a band of upload rows at a time: no
  // copy of the whole decoded image is ever made. False, leaving no view, when the format has no
  // native form or the device refuses.
  bool uploadInBands(CImgDecoder& decoder);
  // Makes this a texture of an image file that stays in memory (keep holds it): its native texture
  // is made when a draw first samples it (nativeTexture) and given back by the texture manager's
  // update once no draw has sampled it for CGraTexMgr::kUnsampledFrames frames, to be made again
  // from the file at the next draw that samples it. describe must have run.
  void keepSource(const void* data, std::size_t size, std::shared_ptr<const void> keep);
  bool madeOnUse() const { return source_ != nullptr; }
  // Gives back the native texture of a texture made on use (nothing for others).
  void dropNativeCopy();

  // A null texture is ignored.
  static void retain(CGraTexWin* texture);
  // Returns the new count; a null texture or a count already at 0 returns 0 and does nothing.
  static std::int32_t release(CGraTexWin* texture);
  // Stores a texture in a holder, retaining the new one before releasing the old one.
  static void assignRetainedHandle(CGraTexWin*& holder, CGraTexWin* texture);
  static void assignRetainedHandleFrom(CGraTexWin*& holder, CGraTexWin* const& other);

  // Selects the palette row used for drawing; a texture without palette only stores it. A row
  // not yet expanded is expanded into a 32-bit texture ("<name>_pltt_<row>x16") of palette
  // entries row x 16 + index, which lives until kClutRowFrames updates pass without a selection.
  // Entries past the palette's end expand to 0.
  virtual void setClutIndex(std::int32_t row);
  // The view to bind for drawing: for a palette texture the view of the current row's expansion
  // (null, with an assertion report, when that row was never selected).
  virtual platform::gfx::ShaderResourceView* nativeTexture();
  // What the texture nativeTexture gives shows wherever it is sampled: alpha 1 everywhere; opaque
  // white everywhere. Known from the pixels the native texture was made from; false when not
  // known (no view, a render target, a format these are not told for).
  bool drawsOpaque();
  bool drawsWhite();
  virtual platform::gfx::Format nativeTextureFormat();

  // The native format of a texture format code: Unknown for kind 0 and codes not in the table.
  static platform::gfx::Format nativeFormatOf(std::int32_t format);
  // The block-compressed kinds (4 bits kind 2, 8 bits kinds 2 and 3).
  static bool isCompressedFormat(std::int32_t format);
  bool hasPalette() const { return palette_ != nullptr; }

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
  // Beyond the fields above: what bounds the palette expansion and what the upload used.
  std::uint32_t paletteCount_ = 0;
  std::uint32_t memorySize_ = 0;  // bytes of pixel memory
  std::uint32_t rowPitch_ = 0;    // row pitch of the native upload
  // The pending delayed release, so that the manager can drop it when it goes first.
  Core::CTask* releaseTask_ = nullptr;
  // What the pixels the native texture was made from hold (drawsOpaque, drawsWhite).
  bool texelsOpaque_ = false;
  bool texelsWhite_ = false;
  // Of a texture made on use (keepSource): the image file, what keeps it, the frames since a draw
  // last sampled the native texture, and whether making it failed (it is not tried again).
  const void* source_ = nullptr;
  std::size_t sourceSize_ = 0;
  std::shared_ptr<const void> sourceKeep_;
  std::int32_t unsampledFrames_ = 0;
  bool sourceFailed_ = false;
};

}  // namespace Dovk::Gra
