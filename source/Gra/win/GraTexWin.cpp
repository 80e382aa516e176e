/*
 * Turns image memory, or an image file read through a decoder, into device textures with a shader
 * view, and runs their reference-counted life. create uploads a whole image at once, while
 * describe, keepSource and uploadInBands serve images whose native copy can be dropped and made
 * again at a later draw. Drawing does not sample a palette image itself: setClutIndex expands the
 * chosen row into a child texture held in clutIdxTex_, and the drawing queries are passed on to
 * that child. The last release starts a countdown that ends in releaseNative and the return to the
 * pool, unless retain cancels it.
 */
#include "source/Gra/win/GraTexWin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Task.h"
#include "source/Gra/GraMgr.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/TextureFormat.h"
#include "source/Gra/decoder/ImgDecoderFactory.h"

namespace Dovk::Gra {

using platform::gfx::Format;

namespace {

// Frees a released texture after a number of frames: runs once per frame in the engine task list.
class CGraTexReleaseTask final : public Core::CTask {
 public:
  explicit CGraTexReleaseTask(CGraTexWin* texture)
      : CTask(CGraTexWin::kReleaseTaskPriority), texture_(texture), countdown_(CGraTexWin::kReleaseDelayFrames) {}
  void run() override {
    // The count drops before the test: from 10, the first nine runs return here and the tenth
    // frees the texture.
    if (--countdown_ > 0) return;
    // Cleared before the task deletes itself, or a later retain would find the stale pointer and
    // delete the task a second time.
    texture_->releaseTask_ = nullptr;
    texture_->releaseNative();
    CGraTexMgr::returnTexture(texture_);
    delete this;  // the destructor takes the task off the list
  }

 private:
  CGraTexWin* texture_;
  std::int32_t countdown_;
};

// The same two steps as the end of the countdown, for a release that has no frames to wait for.
// Native resources go first, while the object still belongs to the caller and not to the pool.
void freeNow(CGraTexWin* texture) {
  texture->releaseNative();
  CGraTexMgr::returnTexture(texture);
}

}  // namespace

CGraTexWin::~CGraTexWin() { CGraTexWin::releaseNative(); }

// Brings the object back to a state without view, source, expanded rows or memory. Reference
// count, name, size and format stay as they were, so those fields do not tell whether the texture
// still holds anything.
void CGraTexWin::releaseNative() {
  view_.reset();
  texelsOpaque_ = texelsWhite_ = false;
  source_ = nullptr;
  sourceSize_ = 0;
  sourceKeep_.reset();
  unsampledFrames_ = 0;
  sourceFailed_ = false;
  // Gives back the reference each entry holds. The expanded row then follows its own count and its
  // own delayed release, so it can outlive this texture by some frames.
  for (auto& [row, entry] : clutIdxTex_) release(entry.texture);
  clutIdxTex_.clear();
  // Memory whose flag is 0 belongs to someone else: only the pointer to it is dropped below.
  if (ownsPixels_ != 0) cv::memory::free(pMem_);
  if (ownsPalette_ != 0) cv::memory::free(palette_);
  pMem_ = nullptr;
  palette_ = nullptr;
  paletteCount_ = 0;
  memorySize_ = 0;
}

void CGraTexWin::retain(CGraTexWin* texture) {
  if (texture == nullptr) return;
  // Taken up again while its delayed release counts down: the countdown is dropped, or it would
  // free a texture in use (and a later last release would queue a second free).
  if (texture->releaseTask_ != nullptr) delete std::exchange(texture->releaseTask_, nullptr);
  ++texture->refCount_;
}

std::int32_t CGraTexWin::release(CGraTexWin* texture) {
  // The test for 0 matters while a delayed release is pending: the count is 0 then, and a surplus
  // release must neither make it negative nor queue a second task.
  if (texture == nullptr || texture->refCount_ == 0) return 0;
  const std::int32_t left = --texture->refCount_;
  if (left != 0) return left;
  // Nothing draws with it any more (a recorded draw holds a reference): the image file it could be
  // made again from is let go now, with whatever the holder of the file keeps open.
  texture->source_ = nullptr;
  // source_ points into memory that this reference keeps alive, so the two are let go together. A
  // texture retained again during the countdown is therefore no longer made on use and draws with
  // the view it still has.
  texture->sourceKeep_.reset();
  if (texture->releaseAtOnce_) {
    freeNow(texture);
  } else if (Core::CTaskMgr::s_singleton != nullptr) {
    auto* task = new CGraTexReleaseTask(texture);
    // Remembered so that retain can find the pending task and delete it.
    texture->releaseTask_ = task;
    Core::CTaskMgr::s_singleton->add(task);
  } else {
    // Without the task list (engine shut down) there are no frames to wait for.
    freeNow(texture);
  }
  // By now the texture may already be back in the pool, so a caller must not touch it after a
  // result of 0.
  return 0;
}

void CGraTexWin::assignRetainedHandle(CGraTexWin*& holder, CGraTexWin* texture) {
  // The order matters when holder already contains this texture with a count of 1: releasing first
  // would take it to 0 and start its release, or free it at once.
  retain(texture);
  release(holder);
  holder = texture;
}

void CGraTexWin::assignRetainedHandleFrom(CGraTexWin*& holder, CGraTexWin* const& other) {
  assignRetainedHandle(holder, other);
}

// The code splits into a bit width and a kind counted from 1, and the kind less 1 indexes the
// table of that width: 32 bits with kind 2 gives R8G8B8A8_UNORM. The lower bound keeps kind 0 from
// wrapping round to a huge unsigned index. Several codes share one native format, so the mapping
// cannot be reversed.
Format CGraTexWin::nativeFormatOf(std::int32_t format) {
  const std::uint32_t kind = textureFormatKind(format);
  switch (textureFormatBits(format)) {
    case 4:
      if (kind == 1) return Format::R8_UNORM;
      if (kind == 2) return Format::BC1_UNORM;
      break;
    case 8: {
      static constexpr Format kKinds[] = {Format::R8_UNORM, Format::BC2_UNORM, Format::BC3_UNORM, Format::A8_UNORM,
                                          Format::R8_UNORM};
      if (kind >= 1 && kind <= 5) return kKinds[kind - 1];
      break;
    }
    case 16: {
      static constexpr Format kKinds[] = {Format::B5G6R5_UNORM, Format::B5G5R5A1_UNORM, Format::B4G4R4A4_UNORM,
                                          Format::R8G8_UNORM, Format::R16_FLOAT};
      if (kind >= 1 && kind <= 5) return kKinds[kind - 1];
      break;
    }
    case 32: {
      static constexpr Format kKinds[] = {Format::B8G8R8A8_UNORM, Format::R8G8B8A8_UNORM, Format::R8G8B8A8_UNORM,
                                          Format::R8_UNORM,       Format::R8G8B8A8_UNORM, Format::R11G11B10_FLOAT,
                                          Format::R32_FLOAT};
      if (kind >= 1 && kind <= 7) return kKinds[kind - 1];
      break;
    }
    case 64:
      if (kind == 1) return Format::R32G32_FLOAT;
      if (kind == 2) return Format::R16G16B16A16_FLOAT;
      break;
    case 128:
      if (kind == 1) return Format::R32G32B32A32_FLOAT;
      break;
    default: break;
  }
  return Format::Unknown;
}

bool CGraTexWin::isCompressedFormat(std::int32_t format) {
  return format == kTextureFormatDxt1 || format == kTextureFormatDxt3 || format == kTextureFormatDxt5;
}

namespace {

// Gives the smallest power of two not below the value: 5 gives 8, 8 stays 8, 0 gives 1. Callers
// pass 32-bit sizes, so the 64-bit shift cannot run over.
std::uint64_t roundUpToPowerOfTwo(std::uint64_t value) {
  std::uint64_t power = 1;
  while (power < value) power <<= 1;
  return power;
}

// Has to list the same widths as the switch in nativeFormatOf: create and describe ask here first,
// and a width missing here stays Unknown even if the switch handles it.
bool knownBits(std::uint32_t bits) {
  return bits == 4 || bits == 8 || bits == 16 || bits == 32 || bits == 64 || bits == 128;
}

// Whether the rows of an upload hold only opaque texels, and only opaque white ones, for the
// formats where that is cheap to tell: 32-bit colour with alpha, and colour formats that have no
// alpha (which samples as 1). Other formats answer false for both.
void texTexelsSeen(Format format, const void* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t rowPitch,
                   bool& opaque, bool& white) {
  // Set first, so that the default case answers false for both.
  opaque = white = false;
  const auto* rows = static_cast<const std::uint8_t*>(pixels);
  switch (format) {
    case Format::R8_UNORM:
    case Format::R8G8_UNORM: opaque = true; return;  // no blue or alpha: never white
    case Format::B5G6R5_UNORM: {
      opaque = true;
      white = true;
      for (std::uint32_t y = 0; y < height && white; ++y) {
        const std::uint8_t* row = rows + std::size_t{y} * rowPitch;
        // White in this format is 0xFFFF, so comparing single bytes is enough. Only the 2 * width
        // bytes of texels are read, as the pitch may include padding with any content.
        for (std::uint32_t x = 0; x < 2 * width; ++x) {
          if (row[x] != 0xFF) {
            white = false;
            break;
          }
        }
      }
      return;
    }
    case Format::R8G8B8A8_UNORM:
    case Format::B8G8R8A8_UNORM: {
      opaque = true;
      white = true;
      // One texel that is not opaque settles both answers, so the scan ends there. A texel that is
      // merely not white ends only the colour test, and the alpha test goes on.
      for (std::uint32_t y = 0; y < height && opaque; ++y) {
        const std::uint8_t* row = rows + std::size_t{y} * rowPitch;
        for (std::uint32_t x = 0; x < width; ++x) {
          const std::uint8_t* texel = row + std::size_t{x} * 4;
          // Alpha is byte 3 in both channel orders, and the colour test below ANDs the other three
          // bytes, so it does not matter whether red or blue comes first.
          if (texel[3] != 0xFF) {
            opaque = white = false;
            break;
          }
          if (white && (texel[0] & texel[1] & texel[2]) != 0xFF) white = false;
        }
      }
      return;
    }
    default: return;
  }
}

}  // namespace

// Settles the format, then who owns the memory, then the row pitch, and uploads last, because the
// upload reads all of these. The memory pointers are overwritten without being freed, so an object
// that is used again must have gone through releaseNative first.
void CGraTexWin::create(void* pixels, std::uint32_t* palette, std::uint32_t paletteCount, std::uint32_t width,
                        std::uint32_t height, std::uint32_t dataSize, std::int32_t format, std::uint8_t mode,
                        const char* name, std::uint32_t ownership, bool adopt, std::uint32_t, std::uint32_t usage) {
  fmt_ = format;
  const std::uint32_t bits = textureFormatBits(format);
  nativeFormat_ = Format::Unknown;
  // An unknown width is reported but does not stop the call: the memory is still set up, and only
  // the native texture is left out.
  if (!knownBits(bits)) {
    Core::reportBadRoute(__FILE__, 221);
  } else {
    nativeFormat_ = nativeFormatOf(format);
  }
  bitsPerPixel_ = static_cast<std::uint8_t>(bits);
  const bool compressed = isCompressedFormat(format);
  mode_ = compressed ? 2 : mode;
  const std::uint64_t rowBytes = std::uint64_t{bits} * width / 8;
  bytesPerRow_ = static_cast<std::uint16_t>(rowBytes);
  // Block formats are sized as if both sides were powers of two, and at least one 4 x 4 block:
  // sides below 4 would give less than the block the upload reads.
  const std::uint64_t computed = compressed ? roundUpToPowerOfTwo(std::max<std::uint32_t>(height, 4)) * bits *
                                                  roundUpToPowerOfTwo(std::max<std::uint32_t>(width, 4)) / 8
                                            : height * rowBytes;
  // A size from the caller wins over the computed one. A compressed image of 20 x 10 at 4 bits
  // computes to 16 * 4 * 32 / 8 = 256 bytes. With a dataSize of 100, only 100 bytes are held and
  // copied; with 300, the memory holds 300 and 256 are copied.
  const std::uint64_t memorySize = dataSize != 0 ? dataSize : computed;
  const std::uint64_t copySize = std::min(memorySize, computed);
  DOVK_ASSERT(copySize <= memorySize);

  paletteCount_ = 0;
  if (palette != nullptr || paletteCount != 0) {
    ownsPalette_ = 0;
    // For palette images any ownership bit makes the texture use the caller's memory, even without
    // adopt. Images without a palette do so only with adopt.
    if (adopt || ownership != 0) {
      pMem_ = pixels;
      palette_ = palette;
      if (adopt) {
        // With adopt, ownership is compared as a whole and not bit by bit: 1 leaves the pixels
        // with the caller and gives the texture the palette, 2 does the reverse, and 0 or 3 gives
        // the texture both.
        ownsPixels_ = ownership != kOwnPixels ? 1 : 0;
        ownsPalette_ = ownership != kOwnPalette ? 1 : 0;
      } else {
        ownsPixels_ = (ownership & kOwnPixels) != 0 ? 1 : 0;
        ownsPalette_ = (ownership & kOwnPalette) != 0 ? 1 : 0;
      }
      memorySize_ = static_cast<std::uint32_t>(memorySize);
    } else {
      // Copies of both; a source shorter than a whole image leaves the rest zero.
      const std::uint64_t imageBytes = rowBytes * height;
      pMem_ = cv::memory::alloc(static_cast<std::uint32_t>(std::max<std::uint64_t>(imageBytes, 1)), 16);
      // Space for at least one entry, so a palette given with a count of 0 still yields a non-null
      // palette_. The texture then counts as a palette texture, and its rows expand to 0.
      palette_ = static_cast<std::uint32_t*>(cv::memory::alloc(std::max<std::uint32_t>(4 * paletteCount, 4), 16));
      if (pMem_ != nullptr) {
        std::memset(pMem_, 0, static_cast<std::size_t>(imageBytes));
        if (pixels != nullptr) std::memcpy(pMem_, pixels, static_cast<std::size_t>(std::min(imageBytes, memorySize)));
      }
      if (palette_ != nullptr) {
        std::memset(palette_, 0, 4u * paletteCount);
        if (palette != nullptr) std::memcpy(palette_, palette, 4u * paletteCount);
      }
      ownsPixels_ = 1;
      ownsPalette_ = 1;
      // After a failed allocation the size is 0 and the upload below is skipped for lack of
      // memory.
      memorySize_ = pMem_ != nullptr ? static_cast<std::uint32_t>(imageBytes) : 0;
    }
    paletteCount_ = palette_ != nullptr ? paletteCount : 0;
  } else {
    palette_ = nullptr;
    ownsPalette_ = 0;
    if (adopt) {
      pMem_ = pixels;
      ownsPixels_ = ownership != kOwnPixels ? 1 : 0;
      memorySize_ = static_cast<std::uint32_t>(memorySize);
    } else {
      // Small images still get a block of 256 bytes: a 32-bit 4 x 4 image needs 64 and the rest
      // stays zero. memorySize_ records the 64, not the block.
      const auto allocSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(memorySize, 256));
      pMem_ = cv::memory::alloc(allocSize, 256);
      if (pMem_ == nullptr) pMem_ = cv::memory::alloc(allocSize, 256);
      DOVK_ASSERT(pMem_);
      if (pMem_ != nullptr) {
        std::memset(pMem_, 0, allocSize);
        if (pixels != nullptr) std::memcpy(pMem_, pixels, static_cast<std::size_t>(copySize));
      }
      ownsPixels_ = 1;
      memorySize_ = pMem_ != nullptr ? static_cast<std::uint32_t>(memorySize) : 0;
    }
  }

  // For block formats the pitch covers a row of 4 x 4 blocks, not a row of texels: a width of 10
  // makes (10 + 3) / 4 = 3 blocks, which is 24 bytes for BC1 and 48 for BC2 and BC3.
  switch (nativeFormat_) {
    case Format::R8G8B8A8_UNORM:
    case Format::R8_UNORM:
    case Format::B8G8R8A8_UNORM: rowPitch_ = static_cast<std::uint32_t>((std::uint64_t{width} * bits + 7) / 8); break;
    case Format::BC1_UNORM: rowPitch_ = std::max<std::uint32_t>(1, (width + 3) / 4) * 8; break;
    case Format::BC2_UNORM:
    case Format::BC3_UNORM: rowPitch_ = std::max<std::uint32_t>(1, (width + 3) / 4) * 16; break;
    default: rowPitch_ = static_cast<std::uint32_t>(rowBytes); break;
  }

  std::snprintf(name_, sizeof name_, "%s", name != nullptr ? name : "");
  // Dropped before the attempt, so that a failed upload cannot leave the view of an earlier image
  // behind.
  view_.reset();
  platform::gfx::Device* device = CGraMgr::s_singleton != nullptr ? CGraMgr::s_singleton->device() : nullptr;
  // 4-bit palette indices are never sampled (drawing binds the expanded rows) and have no native
  // form of their own, so no native texture is made for them.
  if (device != nullptr && nativeFormat_ != Format::Unknown && format != I4_CLUT_FORMAT && pMem_ != nullptr) {
    platform::gfx::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.mipLevels = 1;
    desc.format = nativeFormat_;
    desc.usage = usage == kUsageDefault ? platform::gfx::Usage::Default : platform::gfx::Usage::Immutable;
    desc.bindFlags = platform::gfx::kBindShaderResource;
    platform::gfx::InitialData initial;
    initial.data = pMem_;
    initial.rowPitch = rowPitch_;
    // Tells the device how much memory lies behind the pointer, which may be less than the image
    // needs when the caller gave a small dataSize.
    initial.byteSize = memorySize_;
    platform::gfx::Ref<platform::gfx::Texture2D> texture;
    // Failures are not reported: the texture then has no view and draws bind nothing.
    if (platform::gfx::succeeded(device->createTexture2D(desc, &initial, texture))) {
      device->createShaderResourceView(texture.get(), nativeFormat_, view_);
    }
  }
  // The device read exactly these rows (it refuses memory shorter than the image).
  texelsOpaque_ = texelsWhite_ = false;
  if (view_) texTexelsSeen(nativeFormat_, pMem_, width, height, rowPitch_, texelsOpaque_, texelsWhite_);
  width_ = static_cast<std::uint16_t>(width);
  height_ = static_cast<std::uint16_t>(height);
  // A flag left from the object's earlier use in the pool must not carry over, so whoever wants
  // release-at-once has to set it after this call.
  releaseAtOnce_ = false;
  created_ = 1;
}

// Fills in what uploadInBands later reads: format, native format and size. Unlike create, it does
// not report an unknown bit width; the native format just stays Unknown and the upload answers
// false.
void CGraTexWin::describe(const CImgDecoder& decoder, const char* name) {
  fmt_ = decoder.format();
  const std::uint32_t bits = textureFormatBits(fmt_);
  nativeFormat_ = knownBits(bits) ? nativeFormatOf(fmt_) : Format::Unknown;
  bitsPerPixel_ = static_cast<std::uint8_t>(bits);
  mode_ = isCompressedFormat(fmt_) ? 2 : decoder.mode();
  bytesPerRow_ = static_cast<std::uint16_t>(std::uint64_t{bits} * decoder.width() / 8);
  rowPitch_ = decoder.uploadRowBytes();
  palette_ = nullptr;
  paletteCount_ = 0;
  ownsPalette_ = 0;
  pMem_ = nullptr;
  ownsPixels_ = 0;
  memorySize_ = 0;
  std::snprintf(name_, sizeof name_, "%s", name != nullptr ? name : "");
  view_.reset();
  texelsOpaque_ = texelsWhite_ = false;
  width_ = decoder.width();
  height_ = decoder.height();
  releaseAtOnce_ = false;
  created_ = 1;
}

// Expects describe to have run on this texture and beginRows on the decoder. Each failure returns
// before the view is made, so a partly filled texture cannot be drawn.
bool CGraTexWin::uploadInBands(CImgDecoder& decoder) {
  view_.reset();
  texelsOpaque_ = texelsWhite_ = false;
  platform::gfx::Device* device = CGraMgr::s_singleton != nullptr ? CGraMgr::s_singleton->device() : nullptr;
  if (device == nullptr || nativeFormat_ == Format::Unknown || fmt_ == I4_CLUT_FORMAT) return false;
  platform::gfx::TextureDesc desc;
  desc.width = width_;
  desc.height = height_;
  desc.mipLevels = 1;
  desc.format = nativeFormat_;
  // The texture is created empty and its rows are written afterwards, which immutable usage would
  // not allow.
  desc.usage = platform::gfx::Usage::Default;
  desc.bindFlags = platform::gfx::kBindShaderResource;
  platform::gfx::Ref<platform::gfx::Texture2D> texture;
  if (platform::gfx::failed(device->createTexture2D(desc, nullptr, texture))) return false;
  // Bands of about a quarter of a megabyte: the device's copy and one band are all there is.
  const std::uint32_t pitch = decoder.uploadRowBytes();
  // A pitch of 4096 bytes gives 262144 / 4096 = 64 rows per band. A pitch above 262144 still gives
  // one row, and a pitch of 0 does not divide by zero.
  const std::uint32_t bandRows = std::max<std::uint32_t>(1, (256u << 10) / std::max<std::uint32_t>(pitch, 1));
  std::unique_ptr<std::uint8_t[]> band(new std::uint8_t[std::size_t{bandRows} * pitch]);
  bool opaque = true;
  bool white = true;
  const bool blocks = isCompressedFormat(fmt_);
  for (std::uint32_t row = 0; row < decoder.uploadRows(); row += bandRows) {
    // The last band takes what is left: 100 rows in bands of 64 go up as 64 and 36.
    const std::uint32_t rows = std::min(bandRows, decoder.uploadRows() - row);
    decoder.nextRows(band.get(), rows);
    if (platform::gfx::failed(device->updateTextureRows(texture.get(), row, rows, band.get(), pitch))) return false;
    // Compressed blocks are not scanned, and once both answers are false no further band can
    // change them.
    if (blocks || (!opaque && !white)) continue;
    bool bandOpaque = false;
    bool bandWhite = false;
    texTexelsSeen(nativeFormat_, band.get(), width_, rows, pitch, bandOpaque, bandWhite);
    // The image is opaque or white only if each band is, so one failing band settles it for the
    // whole.
    opaque = opaque && bandOpaque;
    white = white && bandWhite;
  }
  device->createShaderResourceView(texture.get(), nativeFormat_, view_);
  // For compressed formats the two locals still hold their starting value of true without a scan,
  // so they must not be stored.
  if (view_ && !blocks) {
    texelsOpaque_ = opaque;
    texelsWhite_ = white;
  }
  return static_cast<bool>(view_);
}

// Also clears an earlier failure, so the next draw tries to decode the new file.
void CGraTexWin::keepSource(const void* data, std::size_t size, std::shared_ptr<const void> keep) {
  source_ = data;
  sourceSize_ = size;
  sourceKeep_ = std::move(keep);
  unsampledFrames_ = 0;
  sourceFailed_ = false;
}

void CGraTexWin::dropNativeCopy() {
  // Without a source the native texture could not be made again, so such a texture keeps its view.
  if (source_ == nullptr) return;
  view_.reset();
  texelsOpaque_ = texelsWhite_ = false;
}

void CGraTexWin::dropUploadedPixels() {
  // A palette texture still needs its indices for rows not yet expanded, and without a view the
  // pixels are the only copy left.
  if (palette_ != nullptr || !view_ || pMem_ == nullptr) return;
  if (ownsPixels_ != 0) cv::memory::free(pMem_);
  pMem_ = nullptr;
  ownsPixels_ = 0;
}

// A row already expanded only has its countdown renewed. Otherwise each index is looked up in the
// palette, and the resulting words become a child texture without palette, which draws like an
// ordinary one.
void CGraTexWin::setClutIndex(std::int32_t row) {
  if (palette_ == nullptr) {
    clutIndex_ = row;
    return;
  }
  if (auto found = clutIdxTex_.find(row); found != clutIdxTex_.end()) {
    found->second.countdown = CGraTexMgr::kClutRowFrames;
    clutIndex_ = row;
    return;
  }
  const bool paletteFormat = fmt_ == I4_CLUT_FORMAT || fmt_ == I8_CLUT_FORMAT;
  DOVK_ASSERT_TEXT(paletteFormat, "fmt_ == ETextureFormat::I4_CLUT_FORMAT || fmt_ == ETextureFormat::I8_CLUT_FORMAT");
  // Stored before the steps that can fail. If one does, the row is selected but has no entry, so
  // nativeTexture gives null, and selecting the row again makes a new attempt.
  clutIndex_ = row;
  if (!paletteFormat || CGraTexMgr::s_singleton == nullptr) return;

  const std::size_t pixelCount = std::size_t{width_} * height_;
  // The allocator takes 32-bit lengths: a larger expansion would be cut short and overrun.
  if (4 * pixelCount > 0xFFFFFFFFu) {
    Core::debugPrintf("%s : palette row %d not expanded: %u x %u pixels do not fit one block\n", name_, row, width_,
                      height_);
    return;
  }
  auto* words = static_cast<std::uint32_t*>(
      cv::memory::alloc(static_cast<std::uint32_t>(std::max<std::size_t>(4 * pixelCount, 4)), 16));
  if (words == nullptr) return;
  const auto* indices = static_cast<const std::uint8_t*>(pMem_);
  // Rows start 16 entries apart for both index sizes: in row 2, index 5 reads entry 37. The 64-bit
  // sum keeps extreme or negative rows from overflowing, and the range check below turns them into
  // 0.
  const std::int64_t base = std::int64_t{row} * 16;
  // The palette may be shorter than the indices reach and the memory shorter than the image.
  auto entry = [&](std::uint32_t index) -> std::uint32_t {
    const std::int64_t at = base + index;
    return at >= 0 && at < static_cast<std::int64_t>(paletteCount_) ? palette_[at] : 0u;
  };
  for (std::size_t p = 0; p < pixelCount; ++p) {
    // With 4-bit indices two pixels share a byte: pixels 4 and 5 both read byte 2, and if that is
    // 0xA3 they get index 3 and index 10.
    const std::size_t byte = fmt_ == I8_CLUT_FORMAT ? p : p / 2;
    if (indices == nullptr || byte >= memorySize_) {
      words[p] = 0;
      continue;
    }
    std::uint32_t index = indices[byte];
    if (fmt_ == I4_CLUT_FORMAT) index = p % 2 == 0 ? index & 0xF : index >> 4;  // low nibble first
    words[p] = entry(index);
  }
  // Room for the whole name; the new texture keeps its first 63 characters, as a texture does.
  char rowName[96];
  std::snprintf(rowName, sizeof rowName, "%s_pltt_%02dx16", name_, row);
  // The row's texture takes the expanded words and frees them once the device holds them.
  CGraTexWin* expanded = nullptr;
  // Adopting with both ownership bits makes the child the owner of words under create's rules, and
  // a data size of 0 lets create compute it from the format.
  CGraTexMgr::s_singleton->createTexture(expanded, words, width_, height_, 0, makeTextureFormat(32, 2), mode_, rowName,
                                         kOwnPixels | kOwnPalette, true, 0, 0);
  // No texture took the words over, so they are still this function's to free.
  if (expanded == nullptr) {
    cv::memory::free(words);
    return;
  }
  expanded->dropUploadedPixels();
  // No retain is needed: the entry keeps the reference that came with the new texture, and
  // releaseNative gives it back.
  clutIdxTex_[row] = {expanded, CGraTexMgr::kClutRowFrames};
}

platform::gfx::ShaderResourceView* CGraTexWin::nativeTexture() {
  if (palette_ == nullptr) {
    if (source_ != nullptr) {
      // Each request counts as a use and restarts the wait after which the native copy is given
      // back, even when the view already exists.
      unsampledFrames_ = 0;
      if (!view_ && !sourceFailed_) {
        // Made again from the file, which the decoder reads in place.
        std::unique_ptr<CImgDecoder> decoder = CImgDecoderFactory::create(source_, sourceSize_, name_);
        // The order of the tests matters: a missing decoder is caught before it is used, and
        // beginRows must succeed before rows are read. A failure is remembered, so the file is not
        // decoded again at every draw.
        sourceFailed_ = !decoder || decoder->beginRows() != CImgDecoder::ROWS_READY || !uploadInBands(*decoder);
      }
    }
    return view_.get();
  }
  const auto ite = clutIdxTex_.find(clutIndex_);
  DOVK_ASSERT(ite != clutIdxTex_.end());
  // The child has no palette, so this call ends in its own view.
  return ite != clutIdxTex_.end() ? ite->second.texture->nativeTexture() : nullptr;
}

bool CGraTexWin::drawsOpaque() {
  // nativeTexture has to be called first: it may only now make the texture and so set the flag
  // read after it. The query therefore counts as a use of a texture made on use.
  if (palette_ == nullptr) return nativeTexture() != nullptr && texelsOpaque_;
  const auto ite = clutIdxTex_.find(clutIndex_);
  // A row that was not expanded answers false here without the assertion that nativeTexture
  // raises.
  return ite != clutIdxTex_.end() && ite->second.texture->drawsOpaque();
}

bool CGraTexWin::drawsWhite() {
  // The same order as in drawsOpaque, for the same reason.
  if (palette_ == nullptr) return nativeTexture() != nullptr && texelsWhite_;
  const auto ite = clutIdxTex_.find(clutIndex_);
  return ite != clutIdxTex_.end() && ite->second.texture->drawsWhite();
}

Format CGraTexWin::nativeTextureFormat() {
  // create or describe already settled the format, so asking for it does not decode a file made on
  // use.
  if (palette_ == nullptr) return nativeFormat_;
  const auto ite = clutIdxTex_.find(clutIndex_);
  return ite != clutIdxTex_.end() ? ite->second.texture->nativeTextureFormat() : Format::Unknown;
}

}  // namespace Dovk::Gra
