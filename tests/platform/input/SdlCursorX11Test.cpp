// The pointer position as an X server reports it, wherever the pointer is.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/input/InputDevice.h"
#include "platform/ui/Window.h"
#include "tests/support/XServerTest.h"

namespace {

std::intptr_t ignoreMessages(platform::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

TEST(SdlCursorX11, ThePositionIsWhereThePointerIsInsideOrOutsideTheWindowBeforeAnyMotion) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer();
  platform::WindowClassDesc windowClass;
  windowClass.className = "CursorTest";
  windowClass.proc = ignoreMessages;
  ASSERT_TRUE(platform::registerWindowClass(windowClass));
  platform::WindowCreateDesc desc;
  desc.className = "CursorTest";
  desc.style = platform::kStylePopup | platform::kStyleVisible;
  desc.x = 100;
  desc.y = 80;
  desc.width = 320;
  desc.height = 200;
  platform::WindowHandle window = platform::createWindow(desc);
  ASSERT_NE(window, nullptr);
  std::unique_ptr<platform::input::InputSystem> system = platform::input::createInputSystem(nullptr);
  ASSERT_NE(system, nullptr);
  // Without a window manager the window stands where it was asked to.
  int windowX = 0, windowY = 0;
  SDL_GetWindowPosition(static_cast<SDL_Window*>(platform::nativeWindow(window)), &windowX, &windowY);
  ASSERT_EQ(windowX, 100);
  ASSERT_EQ(windowY, 80);

  struct Case {
    int screenX;
    int screenY;
    int clientX;
    int clientY;
  };
  // The first case comes before the program has seen any motion of its own.
  const Case cases[] = {{150, 130, 50, 50}, {10, 20, -90, -60}, {700, 500, 600, 420}, {100, 80, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screenX) + "," + std::to_string(c.screenY));
    SDL_WarpMouseGlobal(c.screenX, c.screenY);
    int x = -1, y = -1;
    EXPECT_TRUE(system->getCursorPos(x, y));
    EXPECT_EQ(x, c.clientX);
    EXPECT_EQ(y, c.clientY);
  }
  system.reset();
  platform::destroyWindow(window);
  platform::shutdownWindowSystem();
}

}  // namespace
