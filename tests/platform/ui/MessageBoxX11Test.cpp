// A message box on an X server closed by the desktop (its close button sends the window the
// delete request) answers as Escape would: Cancel or No, never the default button. A box the window
// thread shows for its window leaves the window answering the desktop, and closing the window again
// meanwhile asks no second question.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XServerTest.h"

// Xlib last (SDL's window-system header includes it): its macros (None, Bool, Status) would rename
// what the headers above declare.
#include <SDL2/SDL_syswm.h>

namespace {

using namespace platform;
using namespace std::chrono_literals;

TEST(MessageBoxX11, ClosingABoxAnswersCancelOrNoAndABoxWithOnlyOkAnswersOk) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer();
  testsupport::Desktop desktop;
  ASSERT_TRUE(desktop.connected());
  struct Case {
    MessageBoxButtons buttons;
    int defaultButton;
    int answer;
  };
  // The default button is the first, the one that acts (Yes, OK, Retry).
  const Case cases[] = {
      {MessageBoxButtons::YesNo, 0, kAnswerNo},
      {MessageBoxButtons::OkCancel, 0, kAnswerCancel},
      {MessageBoxButtons::RetryCancel, 0, kAnswerCancel},
      {MessageBoxButtons::Ok, 0, kAnswerOk},
  };
  int number = 0;
  for (const Case& c : cases) {
    const std::string caption = "Question " + std::to_string(++number);
    SCOPED_TRACE(caption);
    MessageBoxRequest request;
    request.text = "Do you want to exit the game?";
    request.caption = caption;
    request.buttons = c.buttons;
    request.icon = MessageBoxIcon::Information;
    request.defaultButton = c.defaultButton;
    std::future<int> answer = std::async(std::launch::async, [request] { return showMessageBox(request); });
    const unsigned long box = desktop.waitForWindow(caption, true, testsupport::kHangBackstop);
    ASSERT_NE(box, 0u) << "the box never showed";
    desktop.sendDeleteRequest(box);
    ASSERT_EQ(answer.wait_for(testsupport::kHangBackstop), std::future_status::ready);
    EXPECT_EQ(answer.get(), c.answer);
  }
}

// The window's procedure asks whether to quit on each close it gets, with a box the window owns, as
// the game's does; it counts the questions, and notes a size of 330 x 210.
std::atomic<int> g_questionsAsked{0};
std::atomic<bool> g_resizedTo330{false};
constexpr const char* kQuitCaption = "Quit while asked";

std::intptr_t askOnClose(WindowHandle window, std::uint32_t message, std::uintptr_t, std::intptr_t lParam) {
  if (message == kMsgClose) {
    ++g_questionsAsked;
    MessageBoxRequest request;
    request.text = "Do you want to exit the game?";
    request.caption = kQuitCaption;
    request.buttons = MessageBoxButtons::YesNo;
    request.owner = window;
    showMessageBox(request);
  }
  if (message == kMsgSize && lowWord(static_cast<std::uintptr_t>(lParam)) == 330 &&
      highWord(static_cast<std::uintptr_t>(lParam)) == 210) {
    g_resizedTo330 = true;
  }
  return 0;
}

struct stcModalSeen {
  bool boxShown = false;
  bool pingAnsweredWhileAsked = false;
  bool pingAnsweredAfterSecondClose = false;
};

TEST(MessageBoxX11, TheWindowAnswersPingsWhileItsQuestionIsOpenAndASecondCloseAsksNothingMore) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer();
  setMessageBoxSink({});
  // This thread is the window thread: it makes the window and reads its messages.
  WindowHandle window = testsupport::makeFramedTestWindow("ModalQuestionTest", askOnClose);
  ASSERT_NE(window, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_EQ(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(nativeWindow(window)), &info), SDL_TRUE);
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  const unsigned long gameWindow = info.info.x11.window;

  std::future<stcModalSeen> desktopSide = std::async(std::launch::async, [gameWindow] {
    stcModalSeen seen;
    testsupport::Desktop desktop;
    // No, from the box's close button; a later box may have the same window number, so the answer
    // waits until the box is gone.
    const auto answerNo = [&desktop](unsigned long box) {
      desktop.sendDeleteRequest(box);
      desktop.waitForWindow(kQuitCaption, false, testsupport::kHangBackstop);
    };
    desktop.sendDeleteRequest(gameWindow);
    const unsigned long box = desktop.waitForWindow(kQuitCaption, true, testsupport::kHangBackstop);
    seen.boxShown = box != 0;
    if (box != 0) {
      desktop.sendPing(gameWindow, 1001);
      seen.pingAnsweredWhileAsked = desktop.pingAnswered(1001, testsupport::kHangBackstop);
      desktop.sendDeleteRequest(gameWindow);
      // Answered after the close request: it has been read.
      desktop.sendPing(gameWindow, 1002);
      seen.pingAnsweredAfterSecondClose = desktop.pingAnswered(1002, testsupport::kHangBackstop);
      answerNo(box);
    }
    // A size the window reports after all that: every close before it has been handled when it
    // arrives. A second question on the way is answered no as well.
    desktop.resize(gameWindow, 330, 210);
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
    while (!g_resizedTo330 && std::chrono::steady_clock::now() < deadline) {
      if (const unsigned long again = desktop.findWindow(kQuitCaption)) answerNo(again);
      std::this_thread::sleep_for(20ms);
    }
    postQuitMessage(0);
    return seen;
  });
  MessageRecord message;
  while (getMessage(message)) dispatchMessage(message);
  ASSERT_EQ(desktopSide.wait_for(testsupport::kHangBackstop), std::future_status::ready);
  const stcModalSeen seen = desktopSide.get();
  destroyWindow(window);
  shutdownWindowSystem();
  EXPECT_TRUE(seen.boxShown);
  EXPECT_TRUE(seen.pingAnsweredWhileAsked) << "the desktop would mark the program as not responding";
  EXPECT_TRUE(seen.pingAnsweredAfterSecondClose);
  EXPECT_TRUE(g_resizedTo330) << "the window's events come through after the question";
  EXPECT_EQ(g_questionsAsked, 1) << "the second close asked again";
}

}  // namespace
