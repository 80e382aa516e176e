// One process making a window after another on an X server (a game run again in one process):
// SDL reports that a window it destroys lost the focus, and the desktop's news of the first
// window may come in after its thread has stopped reading. Whoever reads the events next must not
// hand them to the new window.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XServerTest.h"

namespace {

using namespace platform;

std::vector<MessageRecord>& successionMessages() {
  static std::vector<MessageRecord> messages;
  return messages;
}

std::intptr_t recordSuccessionMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam) {
  successionMessages().push_back({window, message, wParam, lParam});
  return 0;
}

WindowHandle makeSuccessionWindow() {
  WindowHandle window = testsupport::makeFramedTestWindow("SuccessionTest", recordSuccessionMessage);
  if (window != nullptr) setFocus(window);
  return window;
}

// Reads and dispatches the window's messages until it is active (or the backstop has passed);
// false without the activation. Each round ends at a key of the window's own pushed behind what
// SDL has, so that reading never waits for news that does not come.
bool dispatchUntilActive(WindowHandle window) {
  const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
  SDL_Event mark{};
  mark.type = SDL_KEYDOWN;
  mark.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(nativeWindow(window)));
  mark.key.keysym.sym = SDLK_F12;
  while (std::chrono::steady_clock::now() < deadline) {
    SDL_PumpEvents();
    if (SDL_PushEvent(&mark) != 1) return false;
    MessageRecord message;
    while (getMessage(message) && !(message.message == kMsgKeyDown && message.wParam == kKeyF1 + 11)) {
      dispatchMessage(message);
      if (message.message == kMsgActivate && lowWord(message.wParam) != 0) return true;
    }
    SDL_Delay(10);
  }
  return false;
}

TEST(WindowSuccessionX11, ANewWindowIsNotToldThatTheWindowBeforeItLostTheFocus) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer({.windowManager = true});
  WindowHandle first = makeSuccessionWindow();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(dispatchUntilActive(first)) << "the first window never became active";
  // Its thread stops reading here: what SDL and the desktop report of its end stays queued.
  destroyWindow(first);
  shutdownWindowSystem();

  successionMessages().clear();
  WindowHandle second = makeSuccessionWindow();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(dispatchUntilActive(second)) << "the second window never became active";
  for (const MessageRecord& message : successionMessages()) {
    const bool deactivation = (message.message == kMsgActivate && lowWord(message.wParam) == 0) ||
                              (message.message == kMsgActivateApp && message.wParam == 0);
    EXPECT_FALSE(deactivation) << "message " << message.message << " " << message.wParam;
  }
  destroyWindow(second);
  shutdownWindowSystem();
  successionMessages().clear();
}

}  // namespace
