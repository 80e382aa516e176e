/*
 * Hands out texture objects from chunks that stay in place until the manager is destroyed, and
 * fills them from memory, image files or render targets. Objects move between two rings, free and
 * used, each closed by a head object, so linking has no empty case. The creation functions take an
 * object, fill it, then retain it, so the caller ends up with one reference. Image files are first
 * probed by openUpload, which chooses between an upload in bands and a full decode. Once per
 * frame, update walks the used ring to drop idle native textures and expired palette rows.
 */
#include "source/Gra/GraTexMgr.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Singleton.h"
#include "source/Core/Task.h"
#include "source/Gra/GraMgr.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/decoder/ImgDecoderFactory.h"

namespace Dovk::Gra {

CGraTexMgr* CGraTexMgr::s_singleton = nullptr;

void CGraTexMgr::create() { Core::createSingleton(s_singleton, "CGraTexMgr", DOVK_HERE); }
void CGraTexMgr::release() { Core::releaseSingleton(s_singleton, "CGraTexMgr", DOVK_HERE); }

// An empty ring is a head that points at itself both ways. allocTexture tests for exactly that and
// pushFront follows head.next_ unchecked, so both heads must be linked before any other call.
CGraTexMgr::CGraTexMgr() {
  free_.next_ = free_.prev_ = &free_;
  used_.next_ = used_.prev_ = &used_;
}

// Goes through the chunks rather than the rings, so free and still referenced objects are both
// covered. The chunks themselves are freed after this body, when the members are destroyed; a
// pointer held elsewhere is not valid past that.
CGraTexMgr::~CGraTexMgr() {
  for (std::int32_t c = 0; c < chunksMade_; ++c) {
    for (std::int32_t i = 0; i < kChunkSize; ++i) {
      CGraTexWin& texture = chunks_[c][i];
      // A release still counting down would free an object of the deleted pool.
      delete texture.releaseTask_;
      texture.releaseTask_ = nullptr;
      texture.releaseNative();
      texture.refCount_ = 0;
    }
  }
}

bool CGraTexMgr::growPool() {
  if (chunksMade_ >= kChunkCount) return false;
  auto chunk = std::make_unique<CGraTexWin[]>(kChunkSize);
  // The third chunk, with chunksMade_ at 2, starts at 128 and covers 128 to 191. The last index
  // possible is 255 * 64 + 63 = 16383, which fits the 16 bits of poolIndex_.
  const std::int32_t first = chunksMade_ * kChunkSize;
  for (std::int32_t i = 0; i < kChunkSize; ++i) chunk[i].poolIndex_ = static_cast<std::uint16_t>(first + i);
  // Behind what is free already, lowest index first: objects given back stay in front.
  for (std::int32_t i = 0; i < kChunkSize; ++i) pushFront(*free_.prev_, &chunk[i]);
  // Moving the pointer leaves the array where it is, so the links made above stay valid.
  chunks_[chunksMade_++] = std::move(chunk);
  return true;
}

CGraTexWin* CGraTexMgr::poolObject(std::int32_t index) {
  if (index < 0 || index >= madeCount()) return nullptr;
  // Index 130 is slot 2 of chunk 2. The object may be on either list.
  return &chunks_[index / kChunkSize][index % kChunkSize];
}

bool CGraTexMgr::inPool(const CGraTexWin* texture) const {
  if (texture == nullptr) return false;
  // The index names the only place the object can be; the list heads and objects of no pool
  // have none of their own there.
  const std::int32_t index = texture->poolIndex_;
  // The count is tested first because a chunk not yet made is a null pointer. Comparing addresses
  // then refuses an outside object whose index happens to be in range.
  return index < madeCount() && &chunks_[index / kChunkSize][index % kChunkSize] == texture;
}

// Leaves both links null, so a second call does nothing. inUse_ is left to the callers.
void CGraTexMgr::unlink(CGraTexWin* texture) {
  if (texture->prev_ != nullptr) texture->prev_->next_ = texture->next_;
  if (texture->next_ != nullptr) texture->next_->prev_ = texture->prev_;
  texture->prev_ = texture->next_ = nullptr;
}

// The texture must be on no list. Any linked object can stand in for head: growPool passes the
// last free one, which appends at the end of the ring.
void CGraTexMgr::pushFront(CGraTexWin& head, CGraTexWin* texture) {
  texture->next_ = head.next_;
  texture->prev_ = &head;
  // Has to run before head.next_ is overwritten. In an empty ring head.next_ is the head itself,
  // so this sets the head's own prev_.
  head.next_->prev_ = texture;
  head.next_ = texture;
}

// The object comes back unretained and with whatever its last use left in it, so each creation
// path has to set the fields it relies on.
CGraTexWin* CGraTexMgr::allocTexture() {
  if (free_.next_ == &free_ && !growPool()) {
    Core::reportBadRoute(__FILE__, 82);
    return nullptr;
  }
  CGraTexWin* texture = free_.next_;
  unlink(texture);
  pushFront(used_, texture);
  ++inUse_;
  if (inUse_ > highWater_) highWater_ = inUse_;
  return texture;
}

// The object goes to the front, so the last one given back is the next handed out. Give it back
// once per allocation: inPool tells that it belongs to the pool, not that it is in use.
void CGraTexMgr::returnTexture(CGraTexWin* texture) {
  if (s_singleton == nullptr || texture == nullptr || !s_singleton->inPool(texture)) return;
  unlink(texture);
  pushFront(s_singleton->free_, texture);
  --s_singleton->inUse_;
}

void CGraTexMgr::createTexture(CGraTexWin*& out, void* pixels, std::uint32_t* palette, std::uint32_t paletteCount,
                               std::uint32_t width, std::uint32_t height, std::uint32_t dataSize, std::int32_t format,
                               std::uint8_t mode, const char* name, std::uint32_t ownership, bool adopt,
                               std::uint32_t reserved, std::uint32_t usage) {
  out = allocTexture();
  if (out == nullptr) return;
  out->create(pixels, palette, paletteCount, width, height, dataSize, format, mode, name, ownership, adopt, reserved,
              usage);
  CGraTexWin::retain(out);
}

void CGraTexMgr::createTexture(CGraTexWin*& out, void* pixels, std::uint32_t width, std::uint32_t height,
                               std::uint32_t dataSize, std::int32_t format, std::uint8_t mode, const char* name,
                               std::uint32_t ownership, bool adopt, std::uint32_t reserved, std::uint32_t usage) {
  createTexture(out, pixels, nullptr, 0, width, height, dataSize, format, mode, name, ownership, adopt, reserved,
                usage);
}

namespace {

// How a picture's file goes to the device: not at all (no decoder knows it, or its header is
// damaged), decoded whole (a palette, or a format with no native form), or a band of rows at a time
// through decoder.
enum class EUpload { Refused, Whole, Bands };

// On Bands the decoder has already begun its rows and the caller goes on with that same decoder.
// On Whole it is not used further, and the decode starts again from the file's bytes.
EUpload openUpload(const void* data, std::size_t size, const char* name, std::unique_ptr<CImgDecoder>& decoder) {
  if (data == nullptr) return EUpload::Refused;
  decoder = CImgDecoderFactory::create(data, size, name);
  if (!decoder) return EUpload::Refused;
  const CImgDecoder::ERows rows = decoder->beginRows();
  if (rows == CImgDecoder::ROWS_REFUSED) return EUpload::Refused;
  return rows == CImgDecoder::ROWS_READY &&
                 CGraTexWin::nativeFormatOf(decoder->format()) != platform::gfx::Format::Unknown
             ? EUpload::Bands
             : EUpload::Whole;
}

}  // namespace

void CGraTexMgr::createTextureFromImage(CGraTexWin*& out, const void* data, std::size_t size, const char* name) {
  createTextureFromFile(out, data, size, name, false, nullptr);
}

void CGraTexMgr::createTextureFromImageOnUse(CGraTexWin*& out, const void* data, std::size_t size, const char* name,
                                             std::shared_ptr<const void> keep) {
  createTextureFromFile(out, data, size, name, true, std::move(keep));
}

void CGraTexMgr::createTextureFromFile(CGraTexWin*& out, const void* data, std::size_t size, const char* name,
                                       bool onUse, std::shared_ptr<const void> keep) {
  out = nullptr;
  std::unique_ptr<CImgDecoder> decoder;
  switch (openUpload(data, size, name, decoder)) {
    case EUpload::Refused: return;
    // keep is not passed on here, so this call's hold on the file ends when it returns.
    case EUpload::Whole: createTextureFromWholeImage(out, data, size, name); return;
    case EUpload::Bands:
      out = allocTexture();
      if (out == nullptr) return;
      // Comes before the choice below, so the size and format are known even while no native
      // texture exists.
      out->describe(*decoder, name);
      if (onUse) {
        out->keepSource(data, size, std::move(keep));
      } else {
        out->uploadInBands(*decoder);  // a device that refuses leaves a texture without a view
      }
      CGraTexWin::retain(out);
      return;
  }
}

void CGraTexMgr::createTextureFromWholeImage(CGraTexWin*& out, const void* data, std::size_t size, const char* name) {
  SDecodedImage image;
  if (!decodeImage(data, size, name, image)) return;
  // The texture never reads more than the decoder produced. A size that computes to 0 (a few
  // pixels of under 8 bits) would make the texture size its copy from the format code instead,
  // past the decoded bytes: such images pass the decoded size.
  const std::uint64_t computed = std::uint64_t{image.height} * image.bitsPerPixel * image.width / 8;
  // A 100 by 50 image at 32 bits computes to 20000 bytes; a single pixel at 4 bits gives 4 / 8 = 0
  // and falls back to pixelBytes. The 64-bit first factor keeps the product from wrapping at 32
  // bits.
  const std::uint64_t wanted = image.dataSize != 0 ? image.dataSize : computed;
  const auto dataSize =
      static_cast<std::uint32_t>(wanted != 0 ? std::min<std::uint64_t>(wanted, image.pixelBytes) : image.pixelBytes);
  constexpr std::uint32_t kOwnBoth = CGraTexWin::kOwnPixels | CGraTexWin::kOwnPalette;
  if (image.palette != nullptr) {
    createTexture(out, image.pixels, image.palette, image.paletteCount, image.width, image.height, dataSize,
                  image.format, image.mode, name, kOwnBoth, false, 0, 0);
    if (out == nullptr) freeDecodedImage(image);  // otherwise the texture owns both blocks
    return;
  }
  // The texture takes the decoded memory (no copy of it is made) and frees it once the device holds
  // the pixels: a texture read from a file keeps no copy of them.
  createTexture(out, image.pixels, image.width, image.height, dataSize, image.format, image.mode, name, kOwnBoth, true,
                0, 0);
  if (out == nullptr) {
    // With no texture object nothing took over the decoded blocks, so they are still this
    // function's to free.
    freeDecodedImage(image);
    return;
  }
  out->dropUploadedPixels();
}

void CGraTexMgr::createTextureFromRenderTarget(CGraTexWin*& out, Renderer::CGraRenderTarget* target, std::int32_t width,
                                               std::int32_t height, const char* name) {
  using platform::gfx::Format;
  out = nullptr;
  if (target == nullptr) return;
  CGraTexWin* texture = allocTexture();
  if (texture == nullptr) return;
  const bool depth = target->kind_ == Renderer::CGraRenderTarget::KIND_DEPTH;
  Format textureFormat = Format::Unknown;
  Format viewFormat = Format::Unknown;  // the depth-stencil view's
  Format shaderFormat = Format::Unknown;
  if (!depth) {
    textureFormat = shaderFormat = Renderer::CGraRenderTargetWin::colorDeviceFormat(target->format_);
  } else if (target->format_ == 0) {
    // One block of memory is seen in two ways, so it is made typeless: the depth-stencil view
    // reads it as D24 with S8, while shaders sample the 24 depth bits through the other format.
    textureFormat = Format::R24G8_TYPELESS;
    viewFormat = Format::D24_UNORM_S8_UINT;
    shaderFormat = Format::R24_UNORM_X8_TYPELESS;
  } else if (target->format_ == 1) {
    textureFormat = Format::R16_TYPELESS;
    viewFormat = Format::D16_UNORM;
    shaderFormat = Format::R16_FLOAT;
  }
  // create is not called on this path, so the fields are set by hand; the object may still hold
  // those of an earlier texture.
  texture->fmt_ = -1;
  texture->bitsPerPixel_ = 0;
  texture->pMem_ = nullptr;
  texture->palette_ = nullptr;
  texture->ownsPixels_ = texture->ownsPalette_ = 0;
  texture->created_ = 1;
  texture->releaseAtOnce_ = false;
  texture->texelsOpaque_ = texture->texelsWhite_ = false;  // what is drawn into it is not known
  texture->nativeFormat_ = shaderFormat;
  // Each side falls back separately: width 0 and height 256 on a 1280 by 720 target give 1280 by
  // 256.
  const std::int32_t w = width != 0 ? width : target->width_;
  const std::int32_t h = height != 0 ? height : target->height_;
  texture->width_ = static_cast<std::uint16_t>(w);
  texture->height_ = static_cast<std::uint16_t>(h);

  platform::gfx::Device* device = CGraMgr::s_singleton != nullptr ? CGraMgr::s_singleton->device() : nullptr;
  platform::gfx::Ref<platform::gfx::Texture2D> native;
  if (device != nullptr && w > 0 && h > 0) {
    platform::gfx::TextureDesc desc;
    desc.width = static_cast<std::uint32_t>(w);
    desc.height = static_cast<std::uint32_t>(h);
    desc.format = textureFormat;
    desc.usage = platform::gfx::Usage::Default;
    desc.bindFlags = platform::gfx::kBindShaderResource |
                     (depth ? platform::gfx::kBindDepthStencil : platform::gfx::kBindRenderTarget);
    device->createTexture2D(desc, nullptr, native);
  }
  if (native) {
    std::snprintf(texture->name_, sizeof texture->name_, "%s", name != nullptr ? name : "");
    // The target gives up its old views only once the new texture exists, so a failed creation
    // leaves it as it was.
    target->releaseTargets();
    if (depth) {
      platform::gfx::Ref<platform::gfx::DepthStencilView> view;
      device->createDepthStencilView(native.get(), viewFormat, view);
      target->setDepthView(view.get(), native.get());
    } else {
      platform::gfx::Ref<platform::gfx::RenderTargetView> view;
      device->createRenderTargetView(native.get(), textureFormat, view);
      target->setColorView(view.get());
    }
    // The texture keeps the view for sampling and the target gets the one for drawing, both on the
    // same native texture: what is drawn into the target is what shaders read.
    device->createShaderResourceView(native.get(), shaderFormat, texture->view_);
  }
  // Also reached when there is no device, a size is not positive or the device refuses: the caller
  // still gets a retained texture.
  CGraTexWin::retain(texture);
  out = texture;
}

void CGraTexMgr::update() {
  // next_ is read after the body, so a palette row's texture released below can leave the ring
  // without breaking the walk, which stands on its owner.
  for (CGraTexWin* texture = used_.next_; texture != &used_; texture = texture->next_) {
    // The order of the tests matters: the count goes up only for a texture made on use that has a
    // view at the moment.
    if (texture->madeOnUse() && texture->view_ && ++texture->unsampledFrames_ >= kUnsampledFrames) {
      texture->dropNativeCopy();
    }
    for (auto it = texture->clutIdxTex_.begin(); it != texture->clutIdxTex_.end();) {
      // The value is tested before it is lowered: a countdown of 2 survives two updates and the
      // row goes in the third.
      if (it->second.countdown-- <= 0) {
        // Released before the erase, which destroys the entry holding the pointer.
        CGraTexWin::release(it->second.texture);
        it = texture->clutIdxTex_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

}  // namespace Dovk::Gra
