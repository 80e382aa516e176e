// What the window layer makes of SDL's window events: synthetic events are pushed into SDL's
// queue and read back as messages on this thread, which owns the window.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Window.h"

namespace {

using namespace platform;

std::intptr_t quietProc(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

struct WindowTranslation : testing::Test {
  WindowTranslation() {
    WindowClassDesc windowClass;
    windowClass.className = "TranslationTest";
    windowClass.proc = quietProc;
    EXPECT_TRUE(registerWindowClass(windowClass));
    WindowCreateDesc desc;
    desc.className = "TranslationTest";
    desc.style = kStylePopup | kStyleOverlappedWindow;
    desc.width = 640;
    desc.height = 360;
    window = createWindow(desc);
    EXPECT_NE(window, nullptr);
    // Forget what the creation itself reported.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  ~WindowTranslation() override {
    destroyWindow(window);
    shutdownWindowSystem();
  }

  void push(SDL_WindowEventID id, int data1 = 0, int data2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(nativeWindow(window)));
    event.window.event = static_cast<Uint8>(id);
    event.window.data1 = data1;
    event.window.data2 = data2;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }

  // Pushes a close event as the end mark and dispatches every message up to it; returns them as
  // "name wParam lParam" lines, without the mark.
  std::vector<std::string> drain() {
    push(SDL_WINDOWEVENT_CLOSE);
    std::vector<std::string> lines;
    MessageRecord message;
    while (getMessage(message) && message.message != kMsgClose) {
      dispatchMessage(message);
      lines.push_back(name(message.message) + " " + std::to_string(message.wParam) + " " +
                      std::to_string(message.lParam));
    }
    return lines;
  }

  static std::string name(std::uint32_t message) {
    switch (message) {
      case kMsgSize: return "size";
      case kMsgActivate: return "activate";
      case kMsgActivateApp: return "activateapp";
      case kMsgSizing: return "sizing";
      case kMsgEnterSizeMove: return "entersizemove";
      case kMsgExitSizeMove: return "exitsizemove";
      default: return std::to_string(message);
    }
  }

  WindowHandle window = nullptr;
};

const std::string kSize700x400 = std::to_string(makeLongParam(700, 400));

TEST_F(WindowTranslation, AResizeByTheUserIsDeliveredAsAWholeSizingMove) {
  // SDL reports the size change first, then that it came from outside.
  push(SDL_WINDOWEVENT_SIZE_CHANGED, 700, 400);
  push(SDL_WINDOWEVENT_RESIZED, 700, 400);
  const std::vector<std::string> expected = {"entersizemove 0 0", "sizing 8 0", "size 0 " + kSize700x400,
                                             "exitsizemove 0 0"};
  EXPECT_EQ(drain(), expected);
}

TEST_F(WindowTranslation, ASizeTheProgramSetIsOnlyASizeMessage) {
  setWindowPos(window, 0, 0, 700, 400);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  push(SDL_WINDOWEVENT_SIZE_CHANGED, 700, 400);
  push(SDL_WINDOWEVENT_RESIZED, 700, 400);
  EXPECT_EQ(drain(), std::vector<std::string>{"size 0 " + kSize700x400});
}

TEST_F(WindowTranslation, ARestoreFromMinimisedActivatesTheApplicationWhileStillMinimised) {
  push(SDL_WINDOWEVENT_MINIMIZED);
  EXPECT_EQ(drain(), std::vector<std::string>{"size 1 0"});
  EXPECT_TRUE(isWindowMinimized(window));

  push(SDL_WINDOWEVENT_FOCUS_GAINED);
  const std::vector<std::string> activated = {"activateapp 1 0", "activate " + std::to_string(0x10001) + " 0"};
  EXPECT_EQ(drain(), activated);

  push(SDL_WINDOWEVENT_RESTORED);
  MessageRecord message;
  ASSERT_TRUE(getMessage(message));
  EXPECT_EQ(message.message, kMsgActivateApp);
  EXPECT_EQ(message.wParam, 1u);
  dispatchMessage(message);
  // The activation is handled while the window still counts as minimised.
  EXPECT_TRUE(isWindowMinimized(window));
  ASSERT_TRUE(getMessage(message));
  EXPECT_EQ(message.message, kMsgSize);
  EXPECT_EQ(message.wParam, kSizeRestored);
  dispatchMessage(message);
  EXPECT_FALSE(isWindowMinimized(window));

  push(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ(drain(), (std::vector<std::string>{"activateapp 1 0", "activate 1 0"}));
}

TEST_F(WindowTranslation, TheProgramsOwnMinimiseCountsAtOnce) {
  showWindow(window, ShowCommand::MinimizeNoActivate);
  EXPECT_TRUE(isWindowMinimized(window));
  showWindow(window, ShowCommand::Restore);
  EXPECT_FALSE(isWindowMinimized(window));
}

}  // namespace
