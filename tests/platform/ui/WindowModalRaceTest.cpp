// A modal task of the window thread (a message box) runs on a thread of its own while the window
// thread goes on reading the window's events; the window's close requests of that time are dropped,
// the rest wait for the message loop. Synthetic events are pushed into SDL's queue, from the task's
// thread too, and read back as messages on this thread, which owns the window.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace platform;

// The messages the window procedure got (this thread only).
std::vector<std::string>& modalReceived() {
  static std::vector<std::string> messages;
  return messages;
}

std::intptr_t recordModalMessage(WindowHandle, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
  modalReceived().push_back(std::to_string(message) + " " + std::to_string(wParam));
  return 0;
}

struct WindowModalRace : testing::Test {
  WindowModalRace() {
    WindowClassDesc windowClass;
    windowClass.className = "ModalRaceTest";
    windowClass.proc = recordModalMessage;
    EXPECT_TRUE(registerWindowClass(windowClass));
    WindowCreateDesc desc;
    desc.className = "ModalRaceTest";
    desc.style = kStylePopup | kStyleOverlappedWindow;
    desc.width = 320;
    desc.height = 200;
    window = createWindow(desc);
    EXPECT_NE(window, nullptr);
    // Forget what the creation itself reported.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    modalReceived().clear();
  }
  ~WindowModalRace() override {
    destroyWindow(window);
    shutdownWindowSystem();
    modalReceived().clear();
  }

  // Any thread: SDL's queue takes events from every thread.
  void push(SDL_WindowEventID id) const {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(nativeWindow(window)));
    event.window.event = static_cast<Uint8>(id);
    EXPECT_EQ(SDL_PushEvent(&event), 1);
  }

  WindowHandle window = nullptr;
};

const std::string kFocusLost[] = {std::to_string(kMsgActivate) + " 0", std::to_string(kMsgActivateApp) + " 0"};
const std::string kFocusGained[] = {std::to_string(kMsgActivateApp) + " 1", std::to_string(kMsgActivate) + " 1"};

TEST_F(WindowModalRace, TheWindowThreadReadsOnWhileItsTaskRunsAndDropsTheWindowsCloseRequests) {
  // One batch: the close that asks, the focus going to the box, and a second close.
  push(SDL_WINDOWEVENT_CLOSE);
  push(SDL_WINDOWEVENT_FOCUS_LOST);
  push(SDL_WINDOWEVENT_CLOSE);
  MessageRecord message;
  ASSERT_TRUE(getMessage(message));
  ASSERT_EQ(message.message, kMsgClose);
  bool readMeanwhile = false;
  std::thread::id taskThread;
  const int answer = runModal(window, [&] {
    taskThread = std::this_thread::get_id();
    push(SDL_WINDOWEVENT_CLOSE);
    push(SDL_WINDOWEVENT_FOCUS_GAINED);
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
    while (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    readMeanwhile = SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_FALSE;
    return kAnswerNo;
  });
  EXPECT_EQ(answer, kAnswerNo);
  EXPECT_NE(taskThread, std::this_thread::get_id());
  EXPECT_TRUE(readMeanwhile) << "the window thread read nothing while the task ran";
  EXPECT_TRUE(modalReceived().empty()) << "nothing reaches the procedure during the task";
  // What was read waits for the message loop, without a close; a close after the task is a close.
  push(SDL_WINDOWEVENT_CLOSE);
  while (getMessage(message) && message.message != kMsgClose) dispatchMessage(message);
  EXPECT_EQ(message.message, kMsgClose);
  const std::vector<std::string> expected = {kFocusLost[0], kFocusLost[1], kFocusGained[0], kFocusGained[1]};
  EXPECT_EQ(modalReceived(), expected);
}

TEST_F(WindowModalRace, ATaskOfAnotherThreadOrWithoutAnOwnerKeepsTheCloseRequests) {
  // Another thread than the window's runs the task itself.
  std::thread::id ranOn;
  std::thread other([&] {
    runModal(window, [&ranOn] {
      ranOn = std::this_thread::get_id();
      return kAnswerOk;
    });
  });
  const std::thread::id otherId = other.get_id();
  other.join();
  EXPECT_EQ(ranOn, otherId);
  // Without an owner the window's closes are its own: they come after the task.
  push(SDL_WINDOWEVENT_CLOSE);
  runModal(nullptr, [this] {
    push(SDL_WINDOWEVENT_FOCUS_LOST);
    return kAnswerOk;
  });
  MessageRecord message;
  ASSERT_TRUE(getMessage(message));
  EXPECT_EQ(message.message, kMsgClose);
}

}  // namespace
