// A desktop that maps a program's window late, or only when it comes to it (the window manager of a
// busy machine, or one that has stopped answering): showing the window does not wait for it, and
// once the desktop has mapped the window it is the program's to use, whatever the program did with
// it meanwhile.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowMessages.h"
#include "tests/support/XServerTest.h"

// Xlib last: its macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xlib.h>

namespace {

using namespace platform;

// How long the desktop holds a map at most: far beyond what a show may wait for it.
constexpr std::chrono::seconds kHoldBackstop{30};

// A window manager that carries out the maps asked of it only when the test lets it, and may drop
// the first one as a window manager still starting does: it takes the root window's substructure,
// as a window manager does, on an X connection and a thread of its own, and notes the full-screen
// requests programs send it.
class HoldingDesktop {
 public:
  explicit HoldingDesktop(bool dropFirstMap) : display_(XOpenDisplay(nullptr)), dropFirstMap_(dropFirstMap) {
    if (display_ == nullptr) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display_, False);
    wmState_ = XInternAtom(display_, "_NET_WM_STATE", False);
    fullScreenState_ = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    thread_ = std::thread([this] { serve(); });
  }
  ~HoldingDesktop() {
    if (display_ == nullptr) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    XCloseDisplay(display_);
  }
  HoldingDesktop(const HoldingDesktop&) = delete;
  HoldingDesktop& operator=(const HoldingDesktop&) = delete;

  bool connected() const { return display_ != nullptr; }
  // Lets the desktop carry out the map asked (or the next one).
  void letMap() {
    std::lock_guard lock(mutex_);
    letMap_ = true;
  }
  bool mapped() const {
    std::lock_guard lock(mutex_);
    return mapped_;
  }
  // Lets the desktop carry out the map and waits until it has; false after the backstop.
  bool mapNow() {
    letMap();
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testsupport::kHangBackstop, [this] { return mapped_; });
  }
  // Whether the desktop mapped the window on its own, the program having waited for it beyond the
  // hold's backstop.
  bool gaveUpHolding() const {
    std::lock_guard lock(mutex_);
    return gaveUp_;
  }
  // Waits until a program has asked the desktop to map its window (a map it holds); false after the
  // backstop.
  bool waitForMapRequest() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testsupport::kHangBackstop, [this] { return mapRequested_; });
  }
  // Whether a program has asked for its window to be made full screen.
  bool fullScreenAsked() const {
    std::lock_guard lock(mutex_);
    return fullScreenAsked_;
  }

 private:
  void serve() {
    ::Window held = 0;
    std::chrono::steady_clock::time_point heldSince;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      while (XPending(display_) > 0) {
        XEvent event{};
        XNextEvent(display_, &event);
        if (event.type == MapRequest && dropFirstMap_) {
          dropFirstMap_ = false;
        } else if (event.type == MapRequest) {
          held = event.xmaprequest.window;
          heldSince = std::chrono::steady_clock::now();
          mapRequested_ = true;
          changed_.notify_all();
        } else if (event.type == ClientMessage && event.xclient.message_type == wmState_ &&
                   static_cast<Atom>(event.xclient.data.l[1]) == fullScreenState_ && event.xclient.data.l[0] == 1) {
          fullScreenAsked_ = true;
          changed_.notify_all();
        }
      }
      const bool holdOver = held != 0 && std::chrono::steady_clock::now() - heldSince > kHoldBackstop;
      if (held != 0 && (letMap_ || holdOver)) {
        XMapWindow(display_, held);
        XSync(display_, False);
        held = 0;
        mapped_ = true;
        gaveUp_ = gaveUp_ || !letMap_;
        changed_.notify_all();
      }
      changed_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stopping_; });
    }
  }

  Display* display_ = nullptr;
  bool dropFirstMap_;  // desktop thread
  Atom wmState_ = 0;
  Atom fullScreenState_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;  // these guarded by mutex_
  bool letMap_ = false;
  bool mapRequested_ = false;
  bool mapped_ = false;
  bool gaveUp_ = false;
  bool fullScreenAsked_ = false;
};

std::intptr_t ignoreLateMapMessages(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

WindowHandle makeFramedLateMapWindow() {
  return testsupport::makeFramedTestWindow("LateMapTest", ignoreLateMapMessages);
}

// A window of the late-map class with that style and size.
WindowHandle makeLateMapWindow(std::uint32_t style, int width, int height, bool fullScreen) {
  WindowClassDesc windowClass;
  windowClass.className = "LateMapTest";
  windowClass.proc = ignoreLateMapMessages;
  if (!registerWindowClass(windowClass)) return nullptr;
  WindowCreateDesc desc;
  desc.className = "LateMapTest";
  desc.style = style;
  desc.width = width;
  desc.height = height;
  desc.fullScreen = fullScreen;
  return createWindow(desc);
}

// A framed window made hidden, shown later.
WindowHandle makeHiddenLateMapWindow() {
  return makeLateMapWindow(kStylePopup | kStyleOverlappedWindow, 320, 200, false);
}

// A full-screen window, as a game started in full screen makes.
WindowHandle makeFullScreenTestWindow() { return makeLateMapWindow(kStylePopup | kStyleVisible, 1024, 768, true); }

// The window is shown while the desktop holds the map (or drops it): the show goes on without it.
// What the program does with the window before the desktop maps it, or after the desktop has mapped
// it but before the window's thread has read that news, leaves it a window that goes to full screen
// when asked once the desktop has mapped it.
TEST(WindowLateMapX11, AShowGoesOnWithoutTheDesktopAndTheWindowIsUsableOnceTheDesktopMapsIt) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer();
  constexpr std::uint32_t kFramedVisible = kStylePopup | kStyleOverlappedWindow | kStyleVisible;
  struct Case {
    const char* what;
    WindowHandle (*make)();
    bool dropFirstMap;
    void (*meanwhile)(WindowHandle window, HoldingDesktop& desktop);
  };
  const Case cases[] = {
      {"a framed window given its frame style again before the map", makeFramedLateMapWindow, false,
       [](WindowHandle window, HoldingDesktop& desktop) {
         setWindowStyle(window, kFramedVisible);
         EXPECT_TRUE(desktop.mapNow());
       }},
      {"a map the desktop dropped", makeFramedLateMapWindow, true,
       [](WindowHandle window, HoldingDesktop& desktop) {
         desktop.letMap();
         EXPECT_TRUE(testsupport::readMessagesUntil(window, [&desktop] { return desktop.mapped(); }))
             << "the map was not asked again";
       }},
      // Back from full screen, as the game started in full screen goes to a window: the frame
      // style is given when full screen ends, and SDL, giving a window a frame, takes the news of a
      // map out of the stream.
      {"a full-screen window made a framed one, mapped before full screen ends", makeFullScreenTestWindow, false,
       [](WindowHandle window, HoldingDesktop& desktop) {
         setWindowStyle(window, kFramedVisible);
         EXPECT_TRUE(desktop.mapNow());
         EXPECT_TRUE(setWindowFullScreen(window, false, 320, 200));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The window system first: Xlib is made thread-safe before the desktop's connection opens.
    ASSERT_TRUE(startWindowSystem());
    HoldingDesktop desktop(c.dropFirstMap);
    ASSERT_TRUE(desktop.connected());
    WindowHandle window = c.make();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(desktop.gaveUpHolding()) << "showing the window waited for the desktop to map it";
    c.meanwhile(window, desktop);
    ASSERT_TRUE(setWindowFullScreen(window, true, 1024, 768));
    EXPECT_TRUE(testsupport::readMessagesUntil(window, [&desktop] { return desktop.fullScreenAsked(); }))
        << "the desktop was never asked to make the window full screen";
    destroyWindow(window);
    shutdownWindowSystem();
  }
}

// While a show waits for the desktop to map the window, another thread changing the window goes
// on: a desktop that maps the window only once that change has been made maps it within the show,
// which then leaves the window shown for SDL as well.
TEST(WindowLateMapX11, AShowWaitingForTheDesktopHoldsUpNoOtherThreadChangingTheWindow) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer();
  ASSERT_TRUE(startWindowSystem());
  // The show waits as long as it takes the desktop: only the move lets the desktop map.
  setMapBackstopForTesting(std::chrono::duration_cast<std::chrono::milliseconds>(testsupport::kHangBackstop));
  HoldingDesktop desktop(false);
  ASSERT_TRUE(desktop.connected());
  WindowHandle window = makeHiddenLateMapWindow();
  ASSERT_NE(window, nullptr);
  std::atomic<bool> moved{false};
  std::thread mover([&desktop, &moved, window] {
    if (!desktop.waitForMapRequest()) return;
    setWindowPos(window, 40, 30, 0, 0);
    moved = true;
    desktop.letMap();
  });
  showWindow(window, ShowCommand::Show);
  const bool movedDuringShow = moved.load();
  mover.join();
  setMapBackstopForTesting(std::chrono::milliseconds{0});
  EXPECT_TRUE(movedDuringShow) << "the move waited for the show";
  EXPECT_FALSE(desktop.gaveUpHolding());
  EXPECT_NE(SDL_GetWindowFlags(static_cast<SDL_Window*>(nativeWindow(window))) & SDL_WINDOW_SHOWN, 0u);
  destroyWindow(window);
  shutdownWindowSystem();
}

}  // namespace
