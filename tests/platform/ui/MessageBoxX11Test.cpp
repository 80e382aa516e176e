// A message box on an X server closed by the desktop (its close button sends the window the
// delete request) answers as Escape would: Cancel or No, never the default button.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "platform/ui/MessageBox.h"
#include "tests/support/XServerTest.h"

// Xlib last: its macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace platform;

// The window named name below start, searched depth first; 0 when none is.
::Window findNamedWindow(Display* display, ::Window start, const std::string& name) {
  // The title as the window system stores it (SDL writes it as UTF-8 text, which the caption here
  // also is).
  XTextProperty title{};
  if (XGetWMName(display, start, &title) != 0 && title.value != nullptr) {
    const bool same = name == std::string(reinterpret_cast<const char*>(title.value), title.nitems);
    XFree(title.value);
    if (same) return start;
  }
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, start, &root, &parent, &children, &count) == 0) return 0;
  ::Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) found = findNamedWindow(display, children[i], name);
  if (children != nullptr) XFree(children);
  return found;
}

// What a window manager sends when its close button is pressed.
void sendDeleteRequest(Display* display, ::Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

TEST(MessageBoxX11, ClosingABoxAnswersCancelOrNoAndABoxWithOnlyOkAnswersOk) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer();
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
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
    ::Window box = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (box == 0 && std::chrono::steady_clock::now() < deadline) {
      box = findNamedWindow(display, DefaultRootWindow(display), caption);
      if (box == 0) usleep(20000);
    }
    ASSERT_NE(box, 0u) << "the box never showed";
    sendDeleteRequest(display, box);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(answer.get(), c.answer);
  }
  XCloseDisplay(display);
}

}  // namespace
