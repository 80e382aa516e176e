// What the window layer makes of SDL's window events: synthetic events are pushed into SDL's
// queue and read back as messages on this thread, which owns the window.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <csignal>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Window.h"

namespace {

using namespace platform;

// What the window procedure received, as it received it (this thread only).
std::vector<MessageRecord>& received() {
  static std::vector<MessageRecord> messages;
  return messages;
}

// Restores the window when the application is activated while minimised, as the game does after
// it minimised itself in full screen.
bool g_restoreOnActivateApp = false;

std::intptr_t quietProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  received().push_back({window, message, wParam, lParam});
  if (message == kMsgActivateApp && wParam != 0 && g_restoreOnActivateApp && isWindowMinimized(window)) {
    showWindow(window, ShowCommand::Restore);
  }
  return 0;
}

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
    g_restoreOnActivateApp = false;
    received().clear();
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

  // Pushes a close event as the end mark and dispatches every message up to it; returns them as the
  // window procedure received them, as "name wParam lParam" lines, without the mark.
  std::vector<std::string> drain() {
    push(SDL_WINDOWEVENT_CLOSE);
    received().clear();
    MessageRecord message;
    while (getMessage(message) && message.message != kMsgClose) dispatchMessage(message);
    std::vector<std::string> lines;
    for (const MessageRecord& seen : received()) {
      lines.push_back(name(seen.message) + " " + std::to_string(seen.wParam) + " " + std::to_string(seen.lParam));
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
      case kMsgDestroy: return "destroy";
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

TEST_F(WindowTranslation, ATerminationSignalDestroysTheWindowOnItsThread) {
  // Without a handler of the window layer the signal would end (or, with SDL's, never end) the
  // process; one signal per process, as a second one ends it at once.
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_TRUE(endSignalReceived()) << "before the window thread took it";
  EXPECT_EQ(drain(), std::vector<std::string>{"destroy 0 0"});
  EXPECT_TRUE(endSignalReceived()) << "after it was delivered";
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

TEST_F(WindowTranslation, AnActivationFindsTheWindowMinimisedOnlyIfItStillIsWhenHandled) {
  int width = 0, height = 0;
  SDL_GetWindowSize(static_cast<SDL_Window*>(nativeWindow(window)), &width, &height);
  const std::string restoredSize = "size 0 " + std::to_string(makeLongParam(width, height));
  struct Case {
    const char* what;
    bool restoreOnActivateApp;
    std::vector<SDL_WindowEventID> events;  // pushed together: one batch of SDL events
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // The restore and the focus come together: the restore's size message is handled first.
      {"restore and focus in one batch",
       false,
       {SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED},
       {"activateapp 1 0", restoredSize, "activateapp 1 0", "activate 1 0"}},
      // The procedure restores the window itself when the application is activated.
      {"restored by the procedure", true, {SDL_WINDOWEVENT_FOCUS_GAINED}, {"activateapp 1 0", "activate 1 0"}},
      // Nobody restores it: the activation comes while minimised.
      {"still minimised",
       false,
       {SDL_WINDOWEVENT_FOCUS_GAINED},
       {"activateapp 1 0", "activate " + std::to_string(0x10001) + " 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_restoreOnActivateApp = c.restoreOnActivateApp;
    push(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(drain(), std::vector<std::string>{"size 1 0"});
    ASSERT_TRUE(isWindowMinimized(window));
    for (SDL_WindowEventID event : c.events) push(event);
    EXPECT_EQ(drain(), c.expected);
    showWindow(window, ShowCommand::Restore);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
}

// Without a display: the same translation as on the window thread, given the raw events.
TEST(WindowEventTranslation, AUserResizeBecomesAWholeSizingMoveAroundItsSizeMessage) {
  const auto windowEvent = [](Uint8 id, Sint32 data1, Sint32 data2) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = id;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
  };
  struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"size message first",
       {windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 700, 400), windowEvent(SDL_WINDOWEVENT_RESIZED, 700, 400)},
       {kMsgEnterSizeMove, kMsgSizing, kMsgSize, kMsgExitSizeMove}},
      {"resize first",
       {windowEvent(SDL_WINDOWEVENT_RESIZED, 700, 400), windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 700, 400)},
       {kMsgEnterSizeMove, kMsgSizing, kMsgExitSizeMove, kMsgSize}},
      {"the size the program set", {windowEvent(SDL_WINDOWEVENT_RESIZED, 640, 360)}, {}},
      // Two steps of one drag in one batch: the second move does not wrap the first one.
      {"back to an earlier size",
       {windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 700, 400), windowEvent(SDL_WINDOWEVENT_RESIZED, 800, 500),
        windowEvent(SDL_WINDOWEVENT_RESIZED, 700, 400)},
       {kMsgSize, kMsgEnterSizeMove, kMsgSizing, kMsgExitSizeMove, kMsgEnterSizeMove, kMsgSizing, kMsgExitSizeMove}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.events.data());
    const std::vector<MessageRecord> messages =
        translateEventsForTesting(bytes, c.events.size() * sizeof(SDL_Event), 640, 360);
    std::vector<std::uint32_t> kinds;
    for (const MessageRecord& message : messages) kinds.push_back(message.message);
    EXPECT_EQ(kinds, c.expected);
  }
}

// SDL's queue is the process's: it may still hold what was reported of another window (one made
// before this one in the same process, as a game run again in one process does). Each event is
// followed by a key of this window that ends the reading, so that a close is read as any other.
TEST_F(WindowTranslation, WhatIsReportedOfAnotherWindowIsNotThisWindowsMessage) {
  const Uint32 ours = SDL_GetWindowID(static_cast<SDL_Window*>(nativeWindow(window)));
  const auto windowEvent = [ours](SDL_WindowEventID id, int data1 = 0, int data2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = ours + 1;
    event.window.event = static_cast<Uint8>(id);
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
  };
  const auto keyEvent = [](Uint32 windowId, SDL_Keycode key, Uint16 mod) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = windowId;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    return event;
  };
  struct Case {
    const char* what;
    SDL_Event event;
  };
  const Case cases[] = {{"focus lost", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)},
                        {"focus gained", windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)},
                        {"size changed", windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1280, 720)},
                        {"resized", windowEvent(SDL_WINDOWEVENT_RESIZED, 1280, 720)},
                        {"minimised", windowEvent(SDL_WINDOWEVENT_MINIMIZED)},
                        {"close", windowEvent(SDL_WINDOWEVENT_CLOSE)},
                        {"Alt+Enter", keyEvent(ours + 1, SDLK_RETURN, KMOD_LALT)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDL_Event event = c.event;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    SDL_Event mark = keyEvent(ours, SDLK_F12, KMOD_NONE);
    ASSERT_EQ(SDL_PushEvent(&mark), 1);
    MessageRecord message;
    std::vector<std::uint32_t> messages;
    while (getMessage(message)) {
      if (message.message == kMsgKeyDown && message.wParam == kKeyF1 + 11) break;
      messages.push_back(message.message);
    }
    EXPECT_EQ(messages, std::vector<std::uint32_t>{});
    EXPECT_FALSE(isWindowMinimized(window));
  }
}

TEST_F(WindowTranslation, TheProgramsOwnMinimiseCountsAtOnce) {
  showWindow(window, ShowCommand::MinimizeNoActivate);
  EXPECT_TRUE(isWindowMinimized(window));
  showWindow(window, ShowCommand::Restore);
  EXPECT_FALSE(isWindowMinimized(window));
}

}  // namespace
