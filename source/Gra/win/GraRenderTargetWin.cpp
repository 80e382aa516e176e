/*
 * Makes and holds the device views behind a render target. A create call turns a format number
 * into a device format, makes a texture on the graphics manager's device and keeps a view of it,
 * while the set calls take views made elsewhere. kind_ records which sort came last, and
 * releaseTargets goes by it when it decides whether depth references are dropped.
 */
#include "source/Gra/win/GraRenderTargetWin.h"

#include "source/Core/Debug/DebugPrint.h"
#include "source/Gra/GraMgr.h"

namespace Dovk::Gra::Renderer {

using namespace platform::gfx;

namespace {
Device* currentDevice() { return CGraMgr::s_singleton != nullptr ? CGraMgr::s_singleton->device() : nullptr; }

// The surface of a target: a texture of its size in the device format, bound for its use.
Result createSurface(Device* device, std::int32_t width, std::int32_t height, Format format, std::uint32_t bindFlags,
                     Ref<Texture2D>& texture) {
  TextureDesc desc;
  desc.width = static_cast<std::uint32_t>(width);
  desc.height = static_cast<std::uint32_t>(height);
  desc.format = format;
  desc.bindFlags = bindFlags;
  return device->createTexture2D(desc, nullptr, texture);
}
}  // namespace

// The format number is the index into the table, so 3 gives R32_FLOAT and the order of the entries
// must not change. Below 0 or from 8 up the result is Unknown, which createColorTargetFull turns
// into kErrorInvalidArg.
Format CGraRenderTargetWin::colorDeviceFormat(std::int32_t format) {
  static constexpr Format kFormats[] = {Format::B8G8R8A8_UNORM,  Format::R8G8_UNORM,        Format::R8_UNORM,
                                        Format::R32_FLOAT,       Format::R32G32_FLOAT,      Format::R16G16_FLOAT,
                                        Format::R11G11B10_FLOAT, Format::R16G16B16A16_FLOAT};
  return format >= 0 && format < 8 ? kFormats[format] : Format::Unknown;
}

Format CGraRenderTargetWin::depthDeviceFormat(std::int32_t format) {
  if (format == 0) return Format::D24_UNORM_S8_UINT;
  if (format == 1) return Format::D16_UNORM;
  return Format::Unknown;
}

// releaseTargets drops the depth references only while kind_ is KIND_DEPTH. A target given a depth
// view and then a color view counts as color and still holds them, so they are reset here.
CGraRenderTargetWin::~CGraRenderTargetWin() {
  releaseTargets();
  colorView_.reset();
  depthView_.reset();
  depthTexture_.reset();
}

std::int32_t CGraRenderTargetWin::createColorTarget(std::int32_t format, std::int32_t width, std::int32_t height,
                                                    std::int32_t a, std::int32_t b) {
  // The pitch is the width rounded up to a multiple of 32: for 100, 131 / 32 = 4 and 4 * 32 = 128.
  // createColorTargetFull ignores it.
  return createColorTargetFull(format, width, height, (width + 31) / 32 * 32, a, b);
}

std::int32_t CGraRenderTargetWin::createColorTargetSimple(std::int32_t format, std::int32_t width, std::int32_t height,
                                                          std::int32_t pitch, std::int32_t a, std::int32_t b) {
  return createColorTargetFull(format, width, height, pitch, a, b);
}

std::int32_t CGraRenderTargetWin::createColorTargetFull(std::int32_t format, std::int32_t width, std::int32_t height,
                                                        std::int32_t, std::int32_t, std::int32_t) {
  DOVK_ASSERT_TEXT(format < static_cast<std::int32_t>(EColorSurfaceFormat::COLOR_SURFACE_MAX),
                   "format<EColorSurfaceFormat::COLOR_SURFACE_MAX");
  const Format deviceFormat = colorDeviceFormat(format);
  Device* device = currentDevice();
  if (deviceFormat == Format::Unknown || width <= 0 || height <= 0) return kErrorInvalidArg;
  if (device == nullptr) return kErrorInvalidCall;
  Ref<Texture2D> texture;
  if (Result result = createSurface(device, width, height, deviceFormat, kBindRenderTarget, texture); failed(result))
    return result;
  format_ = format;
  Ref<RenderTargetView> view;
  if (Result result = device->createRenderTargetView(texture.get(), deviceFormat, view); failed(result)) return result;
  // The view, size and kind_ change only once both device calls have succeeded, so a failure
  // before this leaves the old view in use.
  colorView_ = view;
  width_ = width;
  height_ = height;
  kind_ = KIND_COLOR;
  return kOk;  // the view keeps the surface alive
}

std::int32_t CGraRenderTargetWin::createDepthTarget(std::int32_t format, std::int32_t width, std::int32_t height,
                                                    std::int32_t, std::int32_t) {
  format_ = format;
  // Set before anything can fail, so releaseTargets still drops the depth references after a
  // failed call.
  kind_ = KIND_DEPTH;
  const Format deviceFormat = depthDeviceFormat(format);
  Device* device = currentDevice();
  if (deviceFormat == Format::Unknown || width <= 0 || height <= 0) {
    DOVK_ASSERT_TEXT(deviceFormat != Format::Unknown, "format<EDepthSurfaceFormat::DEPTH_SURFACE_MAX");
    return kErrorInvalidArg;
  }
  if (device == nullptr) return kErrorInvalidCall;
  Ref<Texture2D> texture;
  if (Result result = createSurface(device, width, height, deviceFormat, kBindDepthStencil, texture); failed(result))
    return result;
  // The texture is kept beside its view because depthTexture() hands it out; a color target keeps
  // its view alone.
  depthTexture_ = texture;
  Ref<DepthStencilView> view;
  if (Result result = device->createDepthStencilView(texture.get(), deviceFormat, view); failed(result)) return result;
  depthView_ = view;
  width_ = width;
  height_ = height;
  return kOk;
}

std::int32_t CGraRenderTargetWin::releaseTargets() {
  if (kind_ == KIND_NONE) return -1;
  colorView_.reset();
  if (kind_ == KIND_DEPTH) {
    depthView_.reset();
    depthTexture_.reset();
  }
  kind_ = KIND_NONE;
  return 0;
}

// Only the view and kind_ change; width_, height_ and format_ keep their earlier values.
void CGraRenderTargetWin::setColorView(RenderTargetView* view) {
  colorView_ = view;  // retains the new view, then releases the old one
  kind_ = KIND_COLOR;
}

void CGraRenderTargetWin::setDepthView(DepthStencilView* view, Texture2D* texture) {
  depthView_ = view;
  depthTexture_ = texture;
  kind_ = KIND_DEPTH;
}

}  // namespace Dovk::Gra::Renderer
