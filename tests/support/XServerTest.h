#pragma once
// Tests that need a real X server. SDL's video driver is chosen once per process, and the other
// tests run with the offscreen one, so such a test starts a virtual X server (Xvfb) and runs itself
// again in a child process on it:
//
//   TEST(Suite, Name) {
//     if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer();
//     ... the test, with SDL on the X server ...
//   }
//
// Where Xvfb is missing or does not start, the test is skipped with the reason. The child's output
// is shown when it fails; a skip in the child is a skip here.
//
// A test of what a desktop does to windows (frames with title bars, where a framed window is put)
// asks for a window manager as well; the test is skipped when none is installed (openbox). A late
// window manager is one of a busy machine: it is kept stopped most of the time, and let run until
// it waits again, so that whatever it does (framing a window, giving its frame's size, carrying
// out full screen or a move) comes a good while after the program asked.
//
// A test may play the desktop itself with a Desktop: what a window manager sends to a program's
// windows (close requests, pings), on an X connection of its own.
#include <chrono>
#include <string>

struct _XDisplay;

namespace testsupport {

struct XServerOptions {
  bool windowManager = false;
  bool lateWindowManager = false;
};

// Where a top-level window and the frame around it stand on the screen, as the X server has them
// (without a window manager the frame is the window itself).
struct stcWindowPlace {
  int frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;
  int clientX = 0, clientY = 0, clientWidth = 0, clientHeight = 0;
};

bool inXServerChild();
void runInChildOnXServer(XServerOptions options = {});

// The desktop's side of the X server of DISPLAY. Windows are X window numbers. It watches the root
// window's substructure, where a program's answers to pings arrive. One thread at a time.
class Desktop {
 public:
  Desktop();
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool connected() const { return display_ != nullptr; }
  // The window titled title, searched depth first below the root; 0 when none.
  unsigned long findWindow(const std::string& title) const;
  // Waits until a window titled title is there (shown) or none is (not shown); the window found then,
  // 0 when none.
  unsigned long waitForWindow(const std::string& title, bool shown, std::chrono::milliseconds within) const;
  // What a window manager sends when the window's close button is pressed.
  void sendDeleteRequest(unsigned long window);
  // What a window manager sends to see whether the program still answers; pingAnswered waits for the
  // answer with that token.
  void sendPing(unsigned long window, long token);
  bool pingAnswered(long token, std::chrono::milliseconds within);
  void resize(unsigned long window, int width, int height);
  // News of a new size of the window, as a window manager sends it, while the window itself keeps
  // its size.
  void sendConfigureNotice(unsigned long window, int width, int height);
  // Where the window and its frame stand now; false when the window is gone.
  bool place(unsigned long window, stcWindowPlace& out) const;

 private:
  void sendProtocol(unsigned long window, const char* protocol, long token);

  _XDisplay* display_ = nullptr;
};

}  // namespace testsupport
