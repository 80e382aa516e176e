// A window back from full screen goes to the place it keeps, however the desktop orders its own
// restore of the place the window had before full screen: a busy window manager may carry out the
// program's moves first and its restore afterwards, and only then say that full screen has ended.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowMessages.h"
#include "tests/support/XServerTest.h"

// Xlib last: its macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace platform;

// The frame the stand-in window manager reports around a window that is not full screen (left,
// right, top and bottom widths, as _NET_FRAME_EXTENTS has them).
constexpr long kFrameExtents[4] = {1, 1, 20, 1};

// A window manager that keeps _NET_WM_STATE and, when a window leaves full screen, carries out the
// program's moves and holds its own restore of the place the window had before full screen until
// the test lets it; only then does it drop the full-screen state. It frames nothing: it puts the
// window where a frame of kFrameExtents would have it, and reports that frame. It takes the root
// window's substructure on an X connection and a thread of its own, and announces itself as a
// window manager that supports full screen.
class RestoringDesktop {
 public:
  RestoringDesktop() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    const ::Window root = DefaultRootWindow(display_);
    XSelectInput(display_, root, SubstructureRedirectMask | SubstructureNotifyMask);
    wmState_ = XInternAtom(display_, "_NET_WM_STATE", False);
    fullScreenState_ = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    frameExtents_ = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
    supported_ = XInternAtom(display_, "_NET_SUPPORTED", False);
    check_ = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    checkWindow_ = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
    XChangeProperty(display_, checkWindow_, check_, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&checkWindow_), 1);
    XChangeProperty(display_, root, check_, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&checkWindow_), 1);
    Atom supported[] = {wmState_, fullScreenState_, frameExtents_};
    XChangeProperty(display_, root, supported_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(supported), 3);
    XSync(display_, False);
    thread_ = std::thread([this] { serve(); });
  }
  ~RestoringDesktop() {
    if (display_ == nullptr) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    // The next window manager on this X server announces itself.
    XDeleteProperty(display_, DefaultRootWindow(display_), supported_);
    XDeleteProperty(display_, DefaultRootWindow(display_), check_);
    XCloseDisplay(display_);
  }
  RestoringDesktop(const RestoringDesktop&) = delete;
  RestoringDesktop& operator=(const RestoringDesktop&) = delete;

  bool connected() const { return display_ != nullptr; }
  bool fullScreen() const {
    std::lock_guard lock(mutex_);
    return fullScreen_;
  }
  // The client sizes the program has asked for since the last call, each as width x height.
  std::vector<std::string> takeSizesAsked() {
    std::lock_guard lock(mutex_);
    return std::exchange(sizesAsked_, {});
  }
  // Lets the desktop carry out its restore of the place before full screen, asked or to be asked,
  // and waits until it has; false after the backstop.
  bool restore() {
    std::unique_lock lock(mutex_);
    letRestore_ = true;
    return changed_.wait_for(lock, testsupport::kHangBackstop, [this] { return restored_; });
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      while (XPending(display_) > 0) {
        XEvent event{};
        XNextEvent(display_, &event);
        if (event.type == MapRequest) {
          map(event.xmaprequest.window);
        } else if (event.type == ClientMessage && event.xclient.window == client_ &&
                   event.xclient.message_type == wmState_ &&
                   (static_cast<Atom>(event.xclient.data.l[1]) == fullScreenState_ ||
                    static_cast<Atom>(event.xclient.data.l[2]) == fullScreenState_)) {
          const long action = event.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
          const bool wanted = action == 1 || (action == 2 && !fullScreen_);
          if (wanted && !fullScreen_) {
            beforeFullScreenX_ = placeOf(client_).first - kFrameExtents[0];
            beforeFullScreenY_ = placeOf(client_).second - kFrameExtents[2];
            enterFullScreen();
          } else if (!wanted && fullScreen_) {
            // Framed again at once; the place follows.
            restorePending_ = true;
            setFrameExtents(true);
          }
        } else if (event.type == ConfigureRequest) {
          configure(event.xconfigurerequest);
        }
        changed_.notify_all();
      }
      if (restorePending_ && letRestore_) {
        restoreBeforeFullScreen();
        changed_.notify_all();
      }
      changed_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stopping_; });
    }
  }

  std::pair<int, int> placeOf(::Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    return {attributes.x, attributes.y};
  }

  void setFrameExtents(bool framed) {
    long extents[4] = {0, 0, 0, 0};
    if (framed) std::copy(std::begin(kFrameExtents), std::end(kFrameExtents), extents);
    XChangeProperty(display_, client_, frameExtents_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(extents), 4);
  }

  void setFullScreenState(bool fullScreen) {
    Atom state[] = {fullScreenState_};
    XChangeProperty(display_, client_, wmState_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state),
                    fullScreen ? 1 : 0);
  }

  void enterFullScreen() {
    fullScreen_ = true;
    setFrameExtents(false);
    XMoveResizeWindow(display_, client_, 0, 0, DisplayWidth(display_, DefaultScreen(display_)),
                      DisplayHeight(display_, DefaultScreen(display_)));
    setFullScreenState(true);
    XSync(display_, False);
  }

  // The place a window asks as it is mapped is its frame's corner; one asking for full screen then
  // goes back to the screen's corner when full screen ends. A map asked again of the window managed
  // (the program asks once more when the first is slow to come) maps it where it stands.
  void map(::Window window) {
    if (window == client_) {
      XMapWindow(display_, window);
      XSync(display_, False);
      return;
    }
    client_ = window;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool askedFullScreen = false;
    if (XGetWindowProperty(display_, window, wmState_, 0, 32, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
      for (unsigned long i = 0; i < count; ++i) {
        askedFullScreen = askedFullScreen || reinterpret_cast<Atom*>(data)[i] == fullScreenState_;
      }
      XFree(data);
    }
    if (askedFullScreen) {
      beforeFullScreenX_ = 0;
      beforeFullScreenY_ = 0;
      enterFullScreen();
    } else {
      setFrameExtents(true);
      const auto [x, y] = placeOf(window);
      XMoveWindow(display_, window, x + kFrameExtents[0], y + kFrameExtents[2]);
    }
    XMapWindow(display_, window);
    XSync(display_, False);
  }

  // Carries out what the program asks of its window, except while the window is full screen (and
  // full screen has not been asked to end); the place asked is the frame's corner.
  void configure(const XConfigureRequestEvent& request) {
    if (request.window == client_ && (request.value_mask & (CWWidth | CWHeight)) != 0) {
      sizesAsked_.push_back(std::to_string(request.width) + "x" + std::to_string(request.height));
    }
    if (request.window != client_ || (fullScreen_ && !restorePending_)) return;
    XWindowChanges changes{};
    changes.x = request.x + kFrameExtents[0];
    changes.y = request.y + kFrameExtents[2];
    changes.width = request.width;
    changes.height = request.height;
    XConfigureWindow(display_, client_, request.value_mask & (CWX | CWY | CWWidth | CWHeight), &changes);
    XSync(display_, False);
  }

  // The end of full screen: the place before it, and only then the state's change.
  void restoreBeforeFullScreen() {
    restorePending_ = false;
    fullScreen_ = false;
    setFrameExtents(true);
    XMoveWindow(display_, client_, beforeFullScreenX_ + kFrameExtents[0], beforeFullScreenY_ + kFrameExtents[2]);
    XSync(display_, False);
    setFullScreenState(false);
    XSync(display_, False);
    restored_ = true;
  }

  Display* display_ = nullptr;
  Atom wmState_ = 0;
  Atom fullScreenState_ = 0;
  Atom frameExtents_ = 0;
  Atom supported_ = 0;
  Atom check_ = 0;
  ::Window checkWindow_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;  // these guarded by mutex_
  ::Window client_ = 0;
  bool fullScreen_ = false;
  bool restorePending_ = false;
  bool letRestore_ = false;
  bool restored_ = false;
  std::vector<std::string> sizesAsked_;
  int beforeFullScreenX_ = 0;
  int beforeFullScreenY_ = 0;
};

std::intptr_t ignoreFullScreenPlaceMessages(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

std::string describe(const Rect& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.width()) + "x" +
         std::to_string(rect.height());
}

TEST(WindowFullScreenPlaceX11, AWindowBackFromFullScreenGoesToItsPlaceWhenTheDesktopRestoresAfterTheMove) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer();
  constexpr std::uint32_t kFramedVisible = kStylePopup | kStyleOverlappedWindow | kStyleVisible;
  struct Case {
    const char* what;
    bool madeFullScreen;  // else made a window, then made full screen
    int x, y;             // where it is made
  };
  const Case cases[] = {
      {"made full screen at the screen's corner, as a game started in full screen is", true, 0, 0},
      {"made a window at 250,40, then made full screen", false, 250, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The window system first: Xlib is made thread-safe before the desktop's connection opens.
    ASSERT_TRUE(startWindowSystem());
    RestoringDesktop desktop;
    ASSERT_TRUE(desktop.connected());
    WindowClassDesc windowClass;
    windowClass.className = "FullScreenPlace";
    windowClass.proc = ignoreFullScreenPlaceMessages;
    ASSERT_TRUE(registerWindowClass(windowClass));
    WindowCreateDesc desc;
    desc.className = windowClass.className;
    desc.title = "FullScreenPlace";
    desc.style = c.madeFullScreen ? kStylePopup | kStyleVisible : kFramedVisible;
    desc.x = c.x;
    desc.y = c.y;
    desc.width = c.madeFullScreen ? 1024 : 320;
    desc.height = c.madeFullScreen ? 768 : 200;
    desc.fullScreen = c.madeFullScreen;
    WindowHandle window = createWindow(desc);
    ASSERT_NE(window, nullptr);
    testsupport::Desktop observer;
    const unsigned long x11 = observer.waitForWindow("FullScreenPlace", true, testsupport::kHangBackstop);
    ASSERT_NE(x11, 0u);
    testsupport::stcWindowPlace shown;
    if (!c.madeFullScreen) {
      ASSERT_TRUE(testsupport::readMessagesUntil(
          window, [&] { return observer.place(x11, shown) && shown.clientX == c.x + kFrameExtents[0]; }));
      ASSERT_TRUE(setWindowFullScreen(window, true, 1024, 768));
    }
    ASSERT_TRUE(testsupport::readMessagesUntil(window, [&] { return desktop.fullScreen(); }))
        << "the window never went full screen";
    // The place the window keeps, given in full screen; back in a window, framed.
    setWindowPos(window, 100, 150, 0, 0);
    setWindowStyle(window, kFramedVisible);
    desktop.takeSizesAsked();
    ASSERT_TRUE(setWindowFullScreen(window, false, 512, 384));
    // The program's moves carried out, and the window's news of them read; then the restore.
    ASSERT_TRUE(testsupport::readMessagesUntil(
        window, [&] { return observer.place(x11, shown) && shown.clientX == 101 && shown.clientY == 170; }))
        << "the desktop shows the client area at " << shown.clientX << "," << shown.clientY;
    ASSERT_TRUE(desktop.restore()) << "full screen was not asked to end";
    Rect rect;
    const bool settled = testsupport::readMessagesUntil(window, [&] {
      const bool read = getWindowRect(window, rect);
      return observer.place(x11, shown) && shown.clientX == 101 && shown.clientY == 170 && read && rect.left == 100 &&
             rect.top == 150;
    });
    EXPECT_TRUE(settled) << "the desktop shows the client area at " << shown.clientX << "," << shown.clientY << " "
                         << shown.clientWidth << "x" << shown.clientHeight << " (the frame's corner 1,20 above it)"
                         << "; the window reads its frame at " << describe(rect);
    // Nothing asks for the size the window had in full screen once it has left it: the desktop may
    // carry out such a request after the size asked, and the window would then grow back to it as
    // if the player had sized it (and be pushed onto the screen, away from its place).
    for (const std::string& size : desktop.takeSizesAsked()) EXPECT_EQ(size, "512x384");
    destroyWindow(window);
    shutdownWindowSystem();
  }
}

}  // namespace
