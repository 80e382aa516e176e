#pragma once
// Reading a window's messages in a test, as the window thread does, while what the test waits for
// comes from the desktop. For tests that run SDL on an X server (see XServerTest.h).
#include <SDL2/SDL.h>

#include <chrono>

#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

// Reads the window's messages, as its thread does, until the condition holds; false after the
// backstop. Each round ends at a key of the window's own pushed behind what SDL has.
template <class Condition>
bool readMessagesUntil(platform::WindowHandle window, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kHangBackstop;
  SDL_Event mark{};
  mark.type = SDL_KEYDOWN;
  mark.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(platform::nativeWindow(window)));
  mark.key.keysym.sym = SDLK_F12;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    SDL_PumpEvents();
    if (SDL_PushEvent(&mark) != 1) return false;
    platform::MessageRecord message;
    while (platform::getMessage(message) &&
           !(message.message == platform::kMsgKeyDown && message.wParam == platform::kKeyF1 + 11)) {
      platform::dispatchMessage(message);
    }
    SDL_Delay(5);
  }
  return true;
}

}  // namespace testsupport
