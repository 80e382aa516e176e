#pragma once
// A 64 x 48 window with the GL device, a swap chain and a view of its back buffer, for tests that
// draw and read back on the real device.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/gfx/GfxDevice.h"
#include "platform/ui/Window.h"

namespace gltest {

inline std::intptr_t quietProc(platform::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

struct GlTestWindow {
  static constexpr std::uint32_t kWidth = 64;
  static constexpr std::uint32_t kHeight = 48;

  // Opens the window under its own class name; call through ASSERT_NO_FATAL_FAILURE.
  void open(const char* className) {
    using namespace platform::gfx;
    platform::WindowClassDesc windowClass;
    windowClass.className = className;
    windowClass.proc = quietProc;
    ASSERT_TRUE(platform::registerWindowClass(windowClass));
    platform::WindowCreateDesc desc;
    desc.className = className;
    desc.width = kWidth;
    desc.height = kHeight;
    window = platform::createWindow(desc);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(createDevice(DriverType::Hardware, kCreateBgraSupport, device), kOk);
    ASSERT_EQ(createFactory(factory), kOk);
    SwapChainDesc chain;
    chain.mode = {kWidth, kHeight, 60, 1, Format::R8G8B8A8_UNORM};
    chain.window = window;
    ASSERT_EQ(factory->createSwapChain(device.get(), chain, swapChain), kOk);
    ASSERT_EQ(swapChain->getBuffer(0, backBuffer), kOk);
    ASSERT_EQ(device->createRenderTargetView(backBuffer.get(), Format::Unknown, backView), kOk);
  }

  // Lets go of the device's objects, the device last, then the window system.
  void close() {
    backView.reset();
    backBuffer.reset();
    swapChain.reset();
    factory.reset();
    device.reset();
    platform::shutdownWindowSystem();
  }

  platform::WindowHandle window = nullptr;
  platform::gfx::Ref<platform::gfx::Device> device;
  platform::gfx::Ref<platform::gfx::Factory> factory;
  platform::gfx::Ref<platform::gfx::SwapChain> swapChain;
  platform::gfx::Ref<platform::gfx::Texture2D> backBuffer;
  platform::gfx::Ref<platform::gfx::RenderTargetView> backView;
};

}  // namespace gltest
