/*
 * Puts the display side of the graphics interface on top of SDL windows: a factory leads to one
 * adapter, the adapter to one output, and the factory makes swap chains for windows. A swap chain
 * draws into an ordinary texture, which present copies into the window's own framebuffer before
 * swapping. Window size and buffer size change separately, and a new windowed size waits until the
 * chain is next presented or has its buffers resized. Many methods ask takeFault early and return
 * its result if that is a failure.
 */
#include "platform/gfx/gl/GlSwapChain.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/GfxFault.h"
#include "platform/gfx/PlainObjects.h"
#include "platform/ui/Window.h"

namespace platform::gfx::gl {

namespace {

// Describes the display of one window; only the handle is kept, and modes are looked up anew on
// each call.
class GlOutput final : public Output {
 public:
  explicit GlOutput(WindowHandle window) : Output(&kTag), window_(window) {}
  // Meant to be called twice: with null modes it stores the number of modes in count, then with an
  // array it fills that. Each kind of call has its own fault point.
  Result getDisplayModeList(Format format, std::uint32_t* count, ModeDesc* modes) override {
    if (count == nullptr) return kErrorInvalidArg;
    if (Result fault = takeFault(modes == nullptr ? FaultPoint::DisplayModeCount : FaultPoint::DisplayModeList);
        failed(fault))
      return fault;
    std::vector<ModeDesc> list;
    // Any other format succeeds with an empty list, so count becomes 0.
    if (format == Format::R8G8B8A8_UNORM || format == Format::B8G8R8A8_UNORM) {
      DisplayMode mode;
      for (int index = 0; enumDisplayModes(window_, index, mode); ++index) {
        ModeDesc desc;
        desc.width = static_cast<std::uint32_t>(mode.width);
        desc.height = static_cast<std::uint32_t>(mode.height);
        desc.refreshNumerator = static_cast<std::uint32_t>(mode.refreshRate);
        // The rate is passed on as a whole number over 1, so 60 becomes 60/1.
        desc.refreshDenominator = 1;
        desc.format = format;
        list.push_back(desc);
      }
    }
    if (modes == nullptr) {
      *count = static_cast<std::uint32_t>(list.size());
      return kOk;
    }
    // count is the room in the array on entry and the number written on return. With room for 10
    // and 25 modes, the first 10 are copied and the call still succeeds.
    const std::uint32_t written = std::min<std::uint32_t>(*count, static_cast<std::uint32_t>(list.size()));
    std::copy_n(list.begin(), written, modes);
    *count = written;
    return kOk;
  }
  // Only the size is matched, by fullScreenModeFor; format and refresh rate come back as they were
  // asked for.
  Result findClosestMatchingMode(const ModeDesc& wanted, ModeDesc& closest) override {
    if (wanted.width == 0 || wanted.height == 0) return kErrorInvalidArg;
    int width = 0;
    int height = 0;
    fullScreenModeFor(window_, static_cast<int>(wanted.width), static_cast<int>(wanted.height), width, height);
    closest = wanted;
    closest.width = static_cast<std::uint32_t>(width);
    closest.height = static_cast<std::uint32_t>(height);
    return kOk;
  }

 private:
  WindowHandle window_;
};

class GlFactory;

class GlAdapter final : public Adapter {
 public:
  GlAdapter() : Adapter(&kTag) {}
  Result enumOutputs(std::uint32_t index, Ref<Output>& out) override {
    out.reset();
    if (Result fault = takeFault(FaultPoint::EnumOutputs); failed(fault)) return fault;
    // There is a single output, so a caller counting upwards stops at index 1 with kErrorNotFound.
    if (index > 0) return kErrorNotFound;
    out = Ref<Output>::adopt(new GlOutput(currentWindow()));
    return kOk;
  }
  Result getDesc(AdapterDesc& out) override {
    if (Result fault = takeFault(FaultPoint::AdapterDesc); failed(fault)) return fault;
    out = {};
    // The renderer's name is known only while a share group is live; before that the description
    // is plain "OpenGL".
    out.description = ShareGroup::live != nullptr && !ShareGroup::live->renderer.empty()
                          ? "OpenGL " + ShareGroup::live->renderer
                          : std::string("OpenGL");
    return kOk;
  }
  // Defined below GlFactory, because creating one needs the complete class.
  Result getFactory(Ref<Factory>& out) override;
};

// Holds a reference to the device, which makes its buffer and lends the GL context for presenting.
// There is one real buffer, whatever bufferCount says.
class GlSwapChain final : public SwapChain {
 public:
  GlSwapChain(GlDeviceAccess* device, const SwapChainDesc& desc) : SwapChain(&kTag), device_(device), desc_(desc) {}

  // Lets go of the old buffer before asking for the new one. After a failure there may be no
  // buffer, which present and getBuffer answer with kErrorInvalidCall. Someone still holding the
  // old texture keeps it, but it is no longer shown.
  Result makeBuffer() {
    buffer_.reset();
    return device_->createTexture2D(swapChainBufferDesc(desc_.mode), nullptr, buffer_);
  }

  Result present(std::uint32_t syncInterval, std::uint32_t) override {
    ShareGroup& group = device_->group();
    if (!group.onOwnerThread()) return kErrorInvalidCall;
    if (Result fault = takeFault(FaultPoint::Present); failed(fault)) return fault;
    auto* window = static_cast<SDL_Window*>(nativeWindow(desc_.window));
    if (window == nullptr || !buffer_) return kErrorInvalidCall;
    // Has to come before the drawable size is read, so that this frame is scaled to the window's
    // new size.
    applyWindowResize();
    // Waiting for several refreshes is not offered: an interval of 3 acts like 1.
    const int interval = syncInterval > 0 ? 1 : 0;
    if (interval != swapInterval_) {
      SDL_GL_SetSwapInterval(interval);  // refused by drivers without a display: presents then run free
      swapInterval_ = interval;
    }
    // The group has one context, made current on its own window. Another window borrows it for the
    // copy and the swap, and it is handed back below.
    if (window != group.window) SDL_GL_MakeCurrent(window, group.context);
    Functions& gl = device_->functions();
    int drawableWidth = 0, drawableHeight = 0;
    // Measured in pixels, which on high-density displays can differ from the window's size in
    // screen units.
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, device_->scratchFramebuffer());
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureName(buffer_.get()), 0);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const GLenum back = GL_BACK;
    gl.DrawBuffers(1, &back);
    // A blit obeys the scissor test, so a rectangle left from drawing would crop the picture.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const auto width = static_cast<GLint>(buffer_->desc().width);
    const auto height = static_cast<GLint>(buffer_->desc().height);
    // Equal sizes are copied pixel for pixel. Otherwise the buffer is stretched over the whole
    // window with smoothing, without keeping its proportions.
    const bool sameSize = width == drawableWidth && height == drawableHeight;
    // Row 0 of the buffer is the top; the window's row 0 is the bottom.
    gl.BlitFramebuffer(0, 0, width, height, 0, drawableHeight, drawableWidth, 0, GL_COLOR_BUFFER_BIT,
                       sameSize ? GL_NEAREST : GL_LINEAR);
    // Takes the texture off the scratch framebuffer again; an attachment left behind would keep
    // its storage alive after the texture's name is deleted.
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(window);
    // The rings in ShareGroup measure age by this count: a store may be written again in place
    // once two presents have passed since it was left.
    ++group.presents;
    if (window != group.window) SDL_GL_MakeCurrent(group.window, group.context);
    // Framebuffer bindings, scissor test and colour mask were changed above, and ShareGroup::bound
    // records none of them, so the device is notified here.
    device_->touchTargets();
    return kOk;
  }

  Result getBuffer(std::uint32_t index, Ref<Texture2D>& out) override {
    out.reset();
    if (Result fault = takeFault(FaultPoint::GetBuffer); failed(fault)) return fault;
    // Index 0 is the only one accepted, even when the description asks for more buffers.
    if (index != 0 || !buffer_) return kErrorInvalidCall;
    out = buffer_;
    return kOk;
  }
  Result getContainingOutput(Ref<Output>& out) override {
    out.reset();
    if (Result fault = takeFault(FaultPoint::ContainingOutput); failed(fault)) return fault;
    out = Ref<Output>::adopt(new GlOutput(desc_.window));
    return kOk;
  }
  // Sets the size of the window or screen mode, not of the buffer, which resizeBuffers changes. In
  // full screen the new mode is applied at once; windowed, the size is only noted.
  Result resizeTarget(const ModeDesc& mode) override {
    if (Result fault = takeFault(FaultPoint::ResizeTarget); failed(fault)) return fault;
    if (mode.width == 0 || mode.height == 0) return kErrorInvalidArg;
    // Remembered before the window is touched, so a later setFullscreenState uses this size even
    // if the call fails below.
    targetWidth_ = mode.width;
    targetHeight_ = mode.height;
    if (fullScreen_) {
      return setWindowFullScreen(desc_.window, true, static_cast<int>(mode.width), static_cast<int>(mode.height))
                 ? kOk
                 : kErrorUnsupported;
    }
    // The rectangle itself is not used; the call only checks that the window can still be queried.
    Rect rect;
    if (!getWindowRect(desc_.window, rect)) return kErrorInvalidCall;
    // The window takes the size when the swap chain is next used windowed. A window about to go
    // full screen is left as it is: a desktop remembers the window as full screen found it (a
    // window stretched to the screen's size is also pushed onto the screen) and gives that back
    // when full screen ends.
    windowResizePending_ = true;
    return kOk;
  }
  // Uses the last size given to resizeTarget, or the buffer's size if there was none. The chain's
  // own state changes only after the window has accepted the switch.
  Result setFullscreenState(bool fullScreen) override {
    if (Result fault = takeFault(FaultPoint::SetFullscreenState); failed(fault)) return fault;
    const int width = static_cast<int>(targetWidth_ != 0 ? targetWidth_ : desc_.mode.width);
    const int height = static_cast<int>(targetHeight_ != 0 ? targetHeight_ : desc_.mode.height);
    // Leaving (or staying out of) full screen sizes the window to the target itself.
    if (!setWindowFullScreen(desc_.window, fullScreen, width, height)) return kErrorUnsupported;
    windowResizePending_ = false;
    fullScreen_ = fullScreen;
    desc_.windowed = !fullScreen;
    return kOk;
  }
  Result getDesc(SwapChainDesc& out) override {
    out = desc_;
    return kOk;
  }
  // Zero sizes are refused rather than taken to mean the window's size. Format::Unknown keeps the
  // current format.
  Result resizeBuffers(std::uint32_t count, std::uint32_t width, std::uint32_t height, Format format,
                       bool allowModeSwitch) override {
    if (Result fault = takeFault(FaultPoint::ResizeBuffers); failed(fault)) return fault;
    if (width == 0 || height == 0 || count == 0) return kErrorInvalidArg;
    applyWindowResize();
    // Saved because makeBuffer reads its size and format from desc_, which therefore has to be
    // changed before it is known whether the new buffer can be made.
    const SwapChainDesc previous = desc_;
    desc_.bufferCount = count;
    desc_.mode.width = width;
    desc_.mode.height = height;
    if (format != Format::Unknown) desc_.mode.format = format;
    desc_.allowModeSwitch = allowModeSwitch;
    const Result result = makeBuffer();
    if (failed(result)) {
      desc_ = previous;
      // Tries to restore a buffer of the earlier size, with new contents. The caller still gets
      // the first failure, whatever comes of this attempt.
      makeBuffer();
    }
    return result;
  }

 private:
  // A windowed target size not given to the window yet: it keeps its place and takes the size.
  void applyWindowResize() {
    if (!windowResizePending_) return;
    // Cleared before the checks, so a request is tried once and then dropped if the chain is full
    // screen or the window cannot be queried.
    windowResizePending_ = false;
    Rect rect;
    if (fullScreen_ || !getWindowRect(desc_.window, rect)) return;
    setWindowPos(desc_.window, rect.left, rect.top, static_cast<int>(targetWidth_), static_cast<int>(targetHeight_));
  }

  Ref<GlDeviceAccess> device_;
  SwapChainDesc desc_;
  Ref<Texture2D> buffer_;
  // -1 matches neither 0 nor 1, so the first present sets the interval.
  int swapInterval_ = -1;
  bool fullScreen_ = false;
  // 0 means that resizeTarget has not given a size yet.
  std::uint32_t targetWidth_ = 0;
  std::uint32_t targetHeight_ = 0;
  bool windowResizePending_ = false;
};

class GlFactory final : public Factory {
 public:
  GlFactory() : Factory(&kTag) {}
  Result enumAdapters(std::uint32_t index, Ref<Adapter>& out) override {
    out.reset();
    if (Result fault = takeFault(FaultPoint::EnumAdapters); failed(fault)) return fault;
    if (index > 0) return kErrorNotFound;
    out = Ref<Adapter>::adopt(new GlAdapter);
    return kOk;
  }
  // out is filled only at the very end, so a failure at any step leaves it null.
  Result createSwapChain(Device* device, const SwapChainDesc& desc, Ref<SwapChain>& out) override {
    out.reset();
    if (Result fault = takeFault(FaultPoint::CreateSwapChain); failed(fault)) return fault;
    // mine checks the device against this implementation's tag before casting; null is refused
    // together with windows that have no native counterpart.
    auto* own = mine<GlDeviceAccess>(device);
    if (own == nullptr || nativeWindow(desc.window) == nullptr || desc.mode.width == 0 || desc.mode.height == 0)
      return kErrorInvalidArg;
    if (!own->group().onOwnerThread()) return kErrorInvalidCall;
    auto* chain = new GlSwapChain(own, desc);
    // Adopted before the steps that can fail, so an early return releases the half-made chain.
    Ref<SwapChain> ref = Ref<SwapChain>::adopt(chain);
    if (Result result = chain->makeBuffer(); failed(result)) return result;
    // A new chain starts out windowed, so full screen is entered through the same call that
    // callers use, including its own fault point.
    if (!desc.windowed) {
      if (Result result = chain->setFullscreenState(true); failed(result)) return result;
    }
    out = std::move(ref);
    return kOk;
  }
  // Accepted so that callers can go on, but nothing is stored or changed.
  Result makeWindowAssociation(WindowHandle, std::uint32_t) override { return kOk; }
};

Result GlAdapter::getFactory(Ref<Factory>& out) {
  out.reset();
  if (Result fault = takeFault(FaultPoint::AdapterFactory); failed(fault)) return fault;
  out = Ref<Factory>::adopt(new GlFactory);
  return kOk;
}

}  // namespace

// Each call makes a new object; factories and adapters hold no state of their own, so several can
// exist side by side.
Ref<Factory> makeFactory() { return Ref<Factory>::adopt(new GlFactory); }
Ref<Adapter> makeAdapter() { return Ref<Adapter>::adopt(new GlAdapter); }

}  // namespace platform::gfx::gl
