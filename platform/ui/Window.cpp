#include "platform/ui/Window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

struct WindowImpl {
  SDL_Window* sdl = nullptr;
  // SDL's number of the window, which its events carry (0 for the stand-in of the translation
  // without a display).
  std::uint32_t sdlId = 0;
  WindowProc proc = nullptr;
  std::atomic<std::uint32_t> style{0};  // set and read on the window and the main thread
  bool destroyed = false;
  // Minimised as far as the messages handled so far tell (set by the minimise event or by the
  // program minimising; cleared when a restore has been handled), so that a procedure handling
  // the activation that comes with a restore still sees the window minimised, as it would on
  // Windows.
  std::atomic<bool> minimized{false};
  // The client size the program asked for last: a resize event of another size came from the
  // user or the desktop. Written by whichever thread places the window.
  std::atomic<int> requestedWidth{0};
  std::atomic<int> requestedHeight{0};
  // The window's place as it is kept and read back, and the frame the desktop last reported
  // around it. Window and main thread.
  std::mutex frameMutex;
  // Left, top, right and bottom widths of the frame last reported.
  Rect lastFrame;
  // The frame's corner: the place given last, until the desktop shows the frame there (in news
  // that came after the request), from then on where the desktop shows it (the player may move
  // the window). A desktop busy with earlier requests reports places on the way (the full screen
  // asked for before, a client area not framed yet, a frame whose news came before the client's):
  // they are not the window's place.
  int placeX = 0;
  int placeY = 0;
  bool placeShown = false;
  // The X11 request that gave the place (the serial of the next request then), and the serial of
  // the last news of the window's geometry read: news older than the request tells nothing of it.
  unsigned long placeRequest = 0;
  unsigned long lastConfigureSerial = 0;
  // Likewise the client size asked for last (requestedWidth, requestedHeight): until the desktop
  // shows it, news of another size is the desktop on its way there, neither the window's size nor
  // a resize by the player. Set by sizes asked of an X11 window.
  bool sizeShown = true;
  unsigned long sizeRequest = 0;
  // Full screen ended while the window's _NET_WM_STATE, kept by the window manager, still held it:
  // until the window manager drops it, it may yet carry out its own restore of the place the window
  // had before full screen, after the place given here (a busy one does). Meanwhile the place is
  // neither taken as shown nor followed; once the state is dropped, the place is asked again.
  bool leavingFullScreen = false;
  // News of a change of that state came meanwhile, not looked into yet.
  bool fullScreenStateNews = false;
  // The X11 window, 0 with another video driver, and the atom _NET_WM_STATE of its display. Set
  // once at creation.
  unsigned long x11Window = 0;
  unsigned long wmStateAtom = 0;
  // The thread that made the window and pumps its events.
  std::thread::id thread;
  // A map asked of the X11 window (a show, or a restore of a minimised window) that SDL has not
  // been told of yet, as the desktop had not carried it out when the request stopped waiting (see
  // askMap). Under the sdl mutex.
  enum class PendingMap { Nothing, Show, Restore };
  PendingMap pendingMap = PendingMap::Nothing;
  // When that map was last asked.
  std::chrono::steady_clock::time_point mapAsked;
};

namespace {

// Posted by destroyWindow on another thread: the window thread hides the window. Below kMsgApp,
// where no message of the program's lies.
constexpr std::uint32_t kMsgHideDestroyed = 0x7FF0;
// How long the window thread sleeps at most while neither SDL nor the program has a message: a
// frame at 60 frames a second.
constexpr int kIdleLookMilliseconds = 16;

struct WindowSystem {
  std::mutex mutex;  // guards posted and classes
  // Held while SDL reads the window system's news and while another thread changes the window
  // through SDL: SDL takes the window's size and place from its own record of them when it asks
  // the desktop for a change, and news read meanwhile (a slow desktop's answer to an earlier
  // change) would rewrite that record between the call and the request, which would then ask for
  // the old size or place.
  std::recursive_mutex sdlMutex;
  std::deque<MessageRecord> posted;
  // Signalled when a message is posted; the window thread sleeps on it while nothing comes.
  std::condition_variable postedSignal;
  std::map<std::string, WindowClassDesc> classes;
  std::deque<MessageRecord> translated;  // window thread only
  std::atomic<WindowImpl*> window{nullptr};
  std::atomic<bool> videoReady{false};
  std::atomic<int> cursorCounter{0};
  std::atomic<bool> failWindowSystem{false};
  std::mutex testModesMutex;
  bool useTestModes = false;
  std::vector<DisplayMode> testModes;
};

WindowSystem& system() {
  static WindowSystem instance;
  return instance;
}

// A request to end (SIGTERM, or SIGINT from the terminal), set by the signal handler and taken by
// the window thread, which destroys the window: the game then ends as when the player quits, and
// saves its settings. Lock-free, so the handler may touch them.
std::atomic<bool> g_endRequested{false};
std::atomic<bool> g_endDelivered{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onEndSignal(int number) {
  if (g_endDelivered.load() || g_endRequested.exchange(true)) {
    // Asked again: the orderly end is under way or stuck, so end at once as without a handler.
    std::signal(number, SIG_DFL);
    std::raise(number);
  }
}

// SDL's own handlers would turn these signals into a quit event that nothing here reads, so the
// game could not be ended from outside. A signal ignored by whoever started the process (SIGINT of
// a background job) stays ignored.
void installEndSignalHandlers() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  for (const int number : {SIGTERM, SIGINT}) {
    struct sigaction previous {};
    if (sigaction(number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
  }
}

// Xlib's own handler ends the process at any error. The desktop may take a window away at any
// time (a window manager's frame goes when the window is hidden), and a request about it that
// was already under way then fails: that is reported and the game goes on. Called inside Xlib,
// which may not be called from here.
extern "C" int reportXError(Display*, XErrorEvent* error) {
  std::fprintf(stderr, "X11: request %u failed with error %u on resource 0x%lx; ignored\n",
               static_cast<unsigned>(error->request_code), static_cast<unsigned>(error->error_code),
               static_cast<unsigned long>(error->resourceid));
  return 0;
}

// Window thread: hands a pending end request to the window, once one exists.
void deliverEndRequest() {
  if (!g_endRequested.load()) return;
  WindowImpl* window = system().window.load();
  if (window == nullptr) return;
  g_endRequested = false;
  g_endDelivered = true;
  destroyWindow(window);
}

bool x11Requested() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && driver[0] != '\0' && std::string(driver) != "x11") return false;
  return std::getenv("DISPLAY") != nullptr;
}

// The graphics layer draws from the main thread into a window owned by the window thread; Xlib
// then has to be made thread-safe before its first use.
void prepareThreadedX11() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (x11Requested()) XInitThreads();
  });
}

std::uintptr_t virtualKeyFromSdl(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return kKeyF1 + (key - SDLK_F1);
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kKeyReturn;
    case SDLK_ESCAPE: return kKeyEscape;
    case SDLK_SPACE: return kKeySpace;
    case SDLK_TAB: return kKeyTab;
    case SDLK_BACKSPACE: return kKeyBack;
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_UP: return kKeyUp;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return kKeyShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return kKeyControl;
    case SDLK_LALT:
    case SDLK_RALT: return kKeyMenu;
    default: return 0;
  }
}

// Where translated messages go: the window they are for and the queue of the window thread.
struct Translation {
  WindowImpl* window;
  std::deque<MessageRecord>& queue;

  void push(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (window == nullptr) return;
    queue.push_back({window, message, wParam, lParam});
  }
};

// X11 tells nothing of the start and end of a resize by the user, only each new size (a resize
// event, which the window system sends only for sizes the program did not set itself). Each such
// step is delivered as a whole sizing move: kMsgEnterSizeMove and kMsgSizing before the size
// message of that size, kMsgExitSizeMove after it.
void translateUserResize(Translation& out, int width, int height) {
  WindowImpl* window = out.window;
  if (window == nullptr) return;
  if (window->sdl != nullptr && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0) return;
  if (width == window->requestedWidth && height == window->requestedHeight) return;
  window->requestedWidth = width;
  window->requestedHeight = height;
  auto& queue = out.queue;
  const std::intptr_t size = makeLongParam(width, height);
  // Only a size message after the last sizing move can be wrapped: one before it would put this
  // move around the earlier one.
  auto sizeMessage = queue.end();
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (it->message == kMsgSize && it->lParam == size) sizeMessage = it;
    if (it->message == kMsgExitSizeMove) sizeMessage = queue.end();
  }
  // kMsgSizing's parameter: the edge being dragged (8, bottom right: X11 does not say).
  constexpr std::uintptr_t kSizingBottomRight = 8;
  if (sizeMessage == queue.end()) {
    out.push(kMsgEnterSizeMove, 0, 0);
    out.push(kMsgSizing, kSizingBottomRight, 0);
  } else {
    sizeMessage = queue.insert(sizeMessage, {window, kMsgSizing, kSizingBottomRight, 0});
    queue.insert(sizeMessage, {window, kMsgEnterSizeMove, 0, 0});
  }
  out.push(kMsgExitSizeMove, 0, 0);
}

// SDL's event queue is the process's, not the window's: it may still hold what was reported of a
// window made before this one (SDL reports that a window it destroys lost the focus and the
// pointer, and the desktop's news of a hidden window may come after its thread stopped reading).
// Such an event is not this window's message: a focus loss taken for this window's would drop a
// full-screen game to a window. Keys reported with no window (none had the focus) are kept.
bool eventForWindow(const SDL_Event& event, const WindowImpl* window) {
  if (window == nullptr) return false;
  switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID == window->sdlId;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID == 0 || event.key.windowID == window->sdlId;
    default: return true;
  }
}

// Whether news of a client size of width x height tells the window's size (see
// WindowImpl::sizeShown); news of the size asked for shows it. Window thread.
bool sizeNewsCounts(WindowImpl* window, int width, int height) {
  // In full screen the window has the display's size, whatever was asked.
  if (window->sdl != nullptr && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0) return true;
  std::lock_guard lock(window->frameMutex);
  return window->sizeShown || (width == window->requestedWidth && height == window->requestedHeight);
}

void translateSdlEvent(const SDL_Event& event, Translation& out) {
  WindowImpl* const window = out.window;
  if (!eventForWindow(event, window)) return;
  switch (event.type) {
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out.push(kMsgClose, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // Whether the window is still minimised is added when the activation is dispatched.
          out.push(kMsgActivateApp, 1, 0);
          out.push(kMsgActivate, kActivateActive, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out.push(kMsgActivate, kActivateInactive, 0);
          out.push(kMsgActivateApp, 0, 0);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          if (window != nullptr && !sizeNewsCounts(window, event.window.data1, event.window.data2)) break;
          // A minimised window that changes size stays minimised.
          const bool minimized = window != nullptr && window->minimized;
          out.push(kMsgSize, minimized ? kSizeMinimized : kSizeRestored,
                   makeLongParam(event.window.data1, event.window.data2));
          break;
        }
        case SDL_WINDOWEVENT_RESIZED:
          if (window != nullptr && !sizeNewsCounts(window, event.window.data1, event.window.data2)) break;
          translateUserResize(out, event.window.data1, event.window.data2);
          break;
        case SDL_WINDOWEVENT_MINIMIZED: {
          if (window != nullptr) window->minimized = true;
          out.push(kMsgSize, kSizeMinimized, 0);
          break;
        }
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: {
          int width = 0, height = 0;
          if (window != nullptr && window->sdl != nullptr) SDL_GetWindowSize(window->sdl, &width, &height);
          // Windows activates an application restored from the task bar while it is still
          // minimised; the focus event comes only after the restore here.
          if (window != nullptr && window->minimized) out.push(kMsgActivateApp, 1, 0);
          out.push(kMsgSize, event.window.event == SDL_WINDOWEVENT_MAXIMIZED ? kSizeMaximized : kSizeRestored,
                   makeLongParam(width, height));
          break;
        }
        default: break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const std::uintptr_t key = virtualKeyFromSdl(event.key.keysym.sym);
      if (key == 0) break;
      const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
      const bool down = event.type == SDL_KEYDOWN;
      std::uint32_t message = down ? (alt ? kMsgSysKeyDown : kMsgKeyDown) : (alt ? kMsgSysKeyUp : kMsgKeyUp);
      // Bit 29: Alt is down; bit 30: the key was already down (a repeat); bit 31: released.
      std::uint32_t flags = 1u | (alt ? 1u << 29 : 0u) | (event.key.repeat ? 1u << 30 : 0u) | (down ? 0u : 3u << 30);
      out.push(message, key, static_cast<std::intptr_t>(flags));
      break;
    }
    case SDL_DISPLAYEVENT: out.push(kMsgDisplayChange, 32, 0); break;
    default: break;
  }
}

// The frame the desktop reports around the window now (left, top, right and bottom widths); false
// for a framed window around which none is reported (not framed yet, full screen, or no window
// manager).
bool reportedFrame(WindowImpl* window, Rect& out) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  out = {left, top, right, bottom};
  return top != 0 || left != 0 || bottom != 0 || right != 0 || (window->style & kStyleOverlappedWindow) == 0;
}

// Window thread: notes the serial of the window system's news of the window's geometry, which
// shows the size asked for when it came after the request (SDL passes on no news of a size it set
// itself).
void noteWindowSystemEvent(WindowImpl* window, const SDL_SysWMmsg* message) {
  if (window == nullptr || message == nullptr || message->subsystem != SDL_SYSWM_X11) return;
  const XEvent& event = message->msg.x11.event;
  if (event.type == PropertyNotify && event.xproperty.window == window->x11Window &&
      event.xproperty.atom == window->wmStateAtom) {
    std::lock_guard lock(window->frameMutex);
    window->fullScreenStateNews = window->leavingFullScreen;
    return;
  }
  if (event.type != ConfigureNotify || event.xconfigure.window != window->x11Window) return;
  std::lock_guard lock(window->frameMutex);
  window->lastConfigureSerial = event.xany.serial;
  if (!window->sizeShown && event.xany.serial >= window->sizeRequest &&
      event.xconfigure.width == window->requestedWidth && event.xconfigure.height == window->requestedHeight) {
    window->sizeShown = true;
  }
}

// How long a show or restore waits for the desktop to map the window: a desktop maps it within
// milliseconds, a busy one within a few hundred. One later than this is left to it: the window is
// mapped, and SDL told so, whenever the desktop comes to it (noteLateMap), and the map is asked
// again at this pace meanwhile, as a window manager that is still starting drops what it is asked
// (openbox does, between announcing itself and managing windows). Tests may lengthen it.
constexpr std::chrono::milliseconds kMapBackstop{1000};
std::atomic<std::chrono::milliseconds::rep> g_mapBackstop{kMapBackstop.count()};

std::chrono::milliseconds mapBackstop() { return std::chrono::milliseconds{g_mapBackstop.load()}; }

// The window's X11 connection and window; false with another video driver.
bool x11Handles(WindowImpl* window, Display*& display, ::Window& x11) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window->sdl == nullptr || SDL_GetWindowWMInfo(window->sdl, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  display = info.info.x11.display;
  x11 = info.info.x11.window;
  return true;
}

// Mapped as SDL takes it: shown, or mapped inside a frame the desktop has not shown yet. A round
// trip that reads no news away from SDL.
bool x11Mapped(Display* display, ::Window x11) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, x11, &attributes) != 0 && attributes.map_state != IsUnmapped;
}

// The 32-bit items (atoms, windows) of the X11 window's property name of the type; none when it is
// not there. A round trip that reads no news away from SDL.
std::vector<unsigned long> propertyItems(Display* display, ::Window x11, const char* name, Atom type) {
  std::vector<unsigned long> items;
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, x11, XInternAtom(display, name, False), 0, 256, False, type, &actualType, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands 32-bit items over as longs.
    if (actualType == type && format == 32) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      items.assign(values, values + count);
    }
    XFree(data);
  }
  return items;
}

bool holdsAtom(const std::vector<unsigned long>& items, Display* display, const char* name) {
  return std::find(items.begin(), items.end(), XInternAtom(display, name, False)) != items.end();
}

// Whether the window's _NET_WM_STATE holds full screen.
bool fullScreenStateHeld(Display* display, ::Window x11) {
  return holdsAtom(propertyItems(display, x11, "_NET_WM_STATE", XA_ATOM), display, "_NET_WM_STATE_FULLSCREEN");
}

// Whether a window manager runs that keeps windows' _NET_WM_STATE and carries out full screen: one
// that announces itself (the root window's _NET_SUPPORTING_WM_CHECK names a window that names
// itself), with full screen among what it supports.
bool windowManagerKeepsFullScreenState(Display* display) {
  const ::Window root = DefaultRootWindow(display);
  const std::vector<unsigned long> check = propertyItems(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.size() != 1 || propertyItems(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != check) {
    return false;
  }
  return holdsAtom(propertyItems(display, root, "_NET_SUPPORTED", XA_ATOM), display, "_NET_WM_STATE_FULLSCREEN");
}

void placeFrameCorner(WindowImpl* window, int x, int y);

// Window thread, under the sdl mutex: whether full screen has ended for the window manager as well
// (see WindowImpl::leavingFullScreen). The place is asked again as it drops the state.
bool fullScreenLeft(WindowImpl* window) {
  {
    std::lock_guard lock(window->frameMutex);
    if (!window->leavingFullScreen) return true;
    if (!window->fullScreenStateNews) return false;
    window->fullScreenStateNews = false;
  }
  Display* display = nullptr;
  ::Window x11 = 0;
  if (x11Handles(window, display, x11) && fullScreenStateHeld(display, x11)) return false;
  int x = 0, y = 0;
  {
    std::lock_guard lock(window->frameMutex);
    window->leavingFullScreen = false;
    x = window->placeX;
    y = window->placeY;
  }
  placeFrameCorner(window, x, y);
  return false;
}

// Window thread, once the events read have been taken in (under the sdl mutex): follows the
// window's place to where the desktop shows the frame (see WindowImpl::placeX).
void followFramePlace(WindowImpl* window) {
  if (window == nullptr || window->sdl == nullptr) return;
  if ((SDL_GetWindowFlags(window->sdl) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) != 0) return;
  if (!fullScreenLeft(window)) return;
  Rect frame;
  if (!reportedFrame(window, frame)) return;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window->sdl, &x, &y);
  const int cornerX = x - frame.left;
  const int cornerY = y - frame.top;
  std::lock_guard lock(window->frameMutex);
  if (!window->placeShown) {
    window->placeShown =
        window->lastConfigureSerial >= window->placeRequest && cornerX == window->placeX && cornerY == window->placeY;
    return;
  }
  window->placeX = cornerX;
  window->placeY = cornerY;
}

// Tells SDL that the window the desktop has mapped is shown (or restored): SDL's call finds it
// mapped and asks nothing of the desktop. Under the sdl mutex.
void tellSdlOfMap(WindowImpl* window, WindowImpl::PendingMap map) {
  window->pendingMap = WindowImpl::PendingMap::Nothing;
  if (map == WindowImpl::PendingMap::Restore) {
    SDL_RestoreWindow(window->sdl);
  } else {
    SDL_ShowWindow(window->sdl);
  }
}

// Asks the desktop to show or restore the window. SDL's X11 driver maps the window and then waits
// among the window system's news for the map's, with no end: a desktop that maps windows late (a
// busy machine) or never would hold the window thread there, and with it the game waiting for its
// window. The map is asked here and SDL is told once the window is mapped: at once when SDL has it
// mapped already (or it is no X11 window), else by waitForMap or, when the desktop comes to it
// later, by the window thread (noteLateMap). Under the sdl mutex; true when the caller is to call
// waitForMap once it has let go of that mutex.
bool askMap(WindowImpl* window, WindowImpl::PendingMap map) {
  const Uint32 flags = SDL_GetWindowFlags(window->sdl);
  const bool unmappedForSdl =
      map == WindowImpl::PendingMap::Restore ? (flags & SDL_WINDOW_MINIMIZED) != 0 : (flags & SDL_WINDOW_SHOWN) == 0;
  Display* display = nullptr;
  ::Window x11 = 0;
  if (!unmappedForSdl || !x11Handles(window, display, x11)) {
    tellSdlOfMap(window, map);
    return false;
  }
  XMapRaised(display, x11);
  XFlush(display);
  window->pendingMap = map;
  window->mapAsked = std::chrono::steady_clock::now();
  return true;
}

// Waits, within the backstop, for the desktop to carry out the map askMap asked, by asking the
// window's state, and then tells SDL unless that was done meanwhile or the map was taken back (a
// hide). Not under the sdl mutex: the wait holds up no other thread changing the window nor the
// window thread reading the news (Xlib is thread-safe; the state is asked in round trips that read
// no news away from SDL).
void waitForMap(WindowImpl* window, WindowImpl::PendingMap map) {
  Display* display = nullptr;
  ::Window x11 = 0;
  {
    std::lock_guard sdlLock(system().sdlMutex);
    if (window->pendingMap != map || !x11Handles(window, display, x11)) return;
  }
  const auto deadline = std::chrono::steady_clock::now() + mapBackstop();
  while (!x11Mapped(display, x11)) {
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::lock_guard sdlLock(system().sdlMutex);
  if (window->pendingMap == map) tellSdlOfMap(window, map);
}

// Window thread, once the events read have been taken in: a map SDL has not been told of is told
// once the desktop has carried it out, and asked again while it has not. SDL may not learn of it
// from its news: some of its own calls take the news of a map out of the stream (SDL_SetWindowBordered
// does, for desktops that map a window again to change its frame). Under the sdl mutex.
void noteLateMap(WindowImpl* window) {
  if (window == nullptr || window->pendingMap == WindowImpl::PendingMap::Nothing) return;
  Display* display = nullptr;
  ::Window x11 = 0;
  if (!x11Handles(window, display, x11)) return;
  if (x11Mapped(display, x11)) {
    tellSdlOfMap(window, window->pendingMap);
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - window->mapAsked < mapBackstop()) return;
  XMapRaised(display, x11);
  XFlush(display);
  window->mapAsked = now;
}

// Hides the window. A map SDL has not been told of is taken back here: SDL, taking the window for
// hidden, would leave it to be shown when the desktop comes to it. Any thread.
void hideWindow(WindowImpl* window) {
  std::lock_guard sdlLock(system().sdlMutex);
  Display* display = nullptr;
  ::Window x11 = 0;
  if (window->pendingMap != WindowImpl::PendingMap::Nothing && x11Handles(window, display, x11)) {
    window->pendingMap = WindowImpl::PendingMap::Nothing;
    XWithdrawWindow(display, x11, DefaultScreen(display));
    XFlush(display);
  }
  SDL_HideWindow(window->sdl);
}

// Window thread: translates what SDL has read for the window into messages of the queue; false when
// it had nothing.
bool translatePendingEvents(std::deque<MessageRecord>& queue) {
  WindowSystem& sys = system();
  // SDL reads the news under the lock, one event at a time, so that a thread changing the window
  // does not wait for a stream of news to end.
  const auto poll = [&sys](SDL_Event& event) {
    std::lock_guard sdlLock(sys.sdlMutex);
    return SDL_PollEvent(&event) != 0;
  };
  SDL_Event event;
  if (!poll(event)) {
    // The news of a map may have been taken out of the stream before it was read.
    std::lock_guard sdlLock(sys.sdlMutex);
    noteLateMap(sys.window.load());
    return false;
  }
  Translation translation{sys.window.load(), queue};
  do {
    if (event.type == SDL_SYSWMEVENT) {
      noteWindowSystemEvent(translation.window, event.syswm.msg);
    } else {
      translateSdlEvent(event, translation);
    }
  } while (poll(event));
  std::lock_guard sdlLock(sys.sdlMutex);
  followFramePlace(translation.window);
  noteLateMap(translation.window);
  return true;
}

}  // namespace

bool endSignalReceived() { return g_endRequested.load() || g_endDelivered.load(); }

bool startWindowSystem() {
  WindowSystem& sys = system();
  static std::mutex startMutex;
  std::lock_guard start(startMutex);
  if (sys.videoReady) return true;
  prepareThreadedX11();
  installEndSignalHandlers();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::string(driver) == "x11") XSetErrorHandler(reportXError);
  // The window system's own news of the window tells when the desktop has carried out a place
  // given (followFramePlace).
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // Mesa's drivers run the OpenGL calls on a thread of their own: the state checks, vertex work
  // and binning of each draw leave the main thread, which only queues them (the graphics device
  // keeps calls that wait for that thread out of its frames). The driver reads this when the
  // library opens its display, here; mesa_glthread=false in the environment turns it off.
  setenv("mesa_glthread", "true", 0);
  // Keep the GL library loaded for the life of the process, not only while a window exists.
  SDL_GL_LoadLibrary(nullptr);
  sys.videoReady = true;
  return true;
}

bool registerWindowClass(const WindowClassDesc& desc) {
  WindowSystem& sys = system();
  if (desc.className == nullptr || desc.proc == nullptr || sys.failWindowSystem) return false;
  if (!startWindowSystem()) return false;
  std::lock_guard lock(sys.mutex);
  sys.classes[desc.className] = desc;
  return true;
}

namespace {

// A window made full screen at creation switches the display to a mode of exactly its size with
// 32 bits a pixel (four bytes, as the mode lists count them). Where the display has none, that is
// reported and SDL's closest mode is kept, so that the game still starts full screen. (Switching
// modes later, from the swap chain, takes the closest mode as the call it stands in for does.)
void useExactFullScreenMode(SDL_Window* window, int width, int height) {
  const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
  const int count = SDL_GetNumDisplayModes(display);
  for (int index = 0; index < count; ++index) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(display, index, &mode) != 0) continue;
    if (mode.w == width && mode.h == height && SDL_BYTESPERPIXEL(mode.format) == 4) {
      // No refresh rate is asked for: the first of the list (the highest) is taken.
      SDL_SetWindowDisplayMode(window, &mode);
      return;
    }
  }
  std::fprintf(stderr, "Full screen: the display has no %dx%d mode with 32 bits per pixel; the closest mode is used.\n",
               width, height);
}

}  // namespace

WindowHandle createWindow(const WindowCreateDesc& desc) {
  WindowSystem& sys = system();
  if (!sys.videoReady || sys.failWindowSystem || desc.className == nullptr) return nullptr;
  WindowProc proc = nullptr;
  {
    std::lock_guard lock(sys.mutex);
    auto found = sys.classes.find(desc.className);
    if (found == sys.classes.end()) return nullptr;
    proc = found->second.proc;
  }
  // The cursor counter belongs to the thread that runs the window, as each new window thread's
  // does: it starts at 0, whatever an earlier window left it at.
  sys.cursorCounter = 0;

  // The graphics layer renders with an OpenGL 3.3 core context into this window.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  const bool framed = (desc.style & kStyleOverlappedWindow) != 0;
  // The overlapped style has a sizing frame.
  flags |= framed ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_BORDERLESS;
  if (desc.fullScreen) flags |= SDL_WINDOW_FULLSCREEN;
  SDL_Window* sdlWindow =
      SDL_CreateWindow(desc.title != nullptr ? desc.title : "", desc.x, desc.y, desc.width, desc.height, flags);
  if (sdlWindow == nullptr) return nullptr;
  if (desc.fullScreen) useExactFullScreenMode(sdlWindow, desc.width, desc.height);

  auto* window = new WindowImpl;
  window->sdl = sdlWindow;
  window->sdlId = SDL_GetWindowID(sdlWindow);
  window->proc = proc;
  window->style = desc.style;
  window->requestedWidth = desc.width;
  window->requestedHeight = desc.height;
  window->thread = std::this_thread::get_id();
  window->placeX = desc.x;
  window->placeY = desc.y;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdlWindow, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    window->x11Window = info.info.x11.window;
    window->wmStateAtom = XInternAtom(info.info.x11.display, "_NET_WM_STATE", False);
  }
  sys.window = window;
  sendMessage(window, kMsgCreate, 0, 0);
  if ((desc.style & kStyleVisible) != 0) showWindow(window, ShowCommand::Show);
  return window;
}

void destroyWindow(WindowHandle window) {
  if (window == nullptr || window->destroyed) return;
  window->destroyed = true;
  sendMessage(window, kMsgDestroy, 0, 0);
  // The SDL window stays until shutdownWindowSystem: the graphics layer may still be presenting
  // into it from the main thread. Hiding waits for the window system's answer among the window's
  // events, which only the window thread reads: another thread would wait for it for ever.
  if (window->sdl == nullptr) return;
  if (std::this_thread::get_id() == window->thread) {
    hideWindow(window);
  } else {
    postMessage(window, kMsgHideDestroyed, 0, 0);
  }
}

void shutdownWindowSystem() {
  WindowSystem& sys = system();
  WindowImpl* window = sys.window.exchange(nullptr);
  if (window != nullptr) {
    if (window->sdl != nullptr) SDL_DestroyWindow(window->sdl);
    delete window;
  }
  {
    std::lock_guard lock(sys.mutex);
    sys.posted.clear();
    sys.classes.clear();
  }
  sys.translated.clear();
  // SDL's video part stays up until the process ends: shutting it down unloads the GL driver,
  // whose remaining allocations would then look like leaks, and a later window would only start
  // it again.
}

void adjustWindowRect(Rect&, std::uint32_t) {}

bool getMessage(MessageRecord& out) {
  WindowSystem& sys = system();
  for (;;) {
    deliverEndRequest();
    WindowImpl* hide = nullptr;
    {
      std::lock_guard lock(sys.mutex);
      if (!sys.posted.empty()) {
        const MessageRecord next = sys.posted.front();
        sys.posted.pop_front();
        if (next.message != kMsgHideDestroyed) {
          out = next;
          return out.message != kMsgQuit;
        }
        hide = next.window;
      }
    }
    if (hide != nullptr) {
      if (hide->sdl != nullptr) hideWindow(hide);
      continue;
    }
    if (!sys.translated.empty()) {
      out = sys.translated.front();
      sys.translated.pop_front();
      return true;
    }
    if (!sys.videoReady) {
      SDL_Delay(10);
      continue;
    }
    if (translatePendingEvents(sys.translated)) continue;
    // SDL's own wait looks every millisecond once controllers are open (and always headless).
    // Instead the thread sleeps until a message is posted or a frame's time has passed, then
    // looks again: input is taken once a frame, as the game reads it.
    std::unique_lock lock(sys.mutex);
    sys.postedSignal.wait_for(lock, std::chrono::milliseconds(kIdleLookMilliseconds),
                              [&sys] { return !sys.posted.empty(); });
  }
}

void translateMessage(const MessageRecord&) {}

std::vector<MessageRecord> translateEventsForTesting(const std::uint8_t* events, std::size_t size, int width,
                                                     int height) {
  WindowImpl standIn;
  standIn.requestedWidth = width;
  standIn.requestedHeight = height;
  std::deque<MessageRecord> queue;
  Translation translation{&standIn, queue};
  for (std::size_t at = 0; at < size; at += sizeof(SDL_Event)) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    std::memcpy(&event, events + at, std::min(sizeof event, size - at));
    translateSdlEvent(event, translation);
  }
  std::vector<MessageRecord> out(queue.begin(), queue.end());
  for (MessageRecord& message : out) message.window = nullptr;
  return out;
}

std::intptr_t dispatchMessage(const MessageRecord& message) {
  if (message.window == nullptr || message.window->proc == nullptr) return 0;
  if (message.message == kMsgSize && message.wParam != kSizeMinimized) message.window->minimized = false;
  std::uintptr_t wParam = message.wParam;
  // The high word of an activation tells that the window is activated while minimised. It is
  // decided when the message is handled, as Windows decides it when it sends the message: a
  // procedure that restored the window on the application's activation just before, or a restore
  // handled earlier in the same batch of events, leaves the window active rather than minimised.
  if (message.message == kMsgActivate && lowWord(wParam) != 0 && message.window->minimized) wParam |= 0x10000u;
  return message.window->proc(message.window, message.message, wParam, message.lParam);
}

std::intptr_t sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  if (window == nullptr || window->proc == nullptr) return 0;
  return window->proc(window, message, wParam, lParam);
}

bool postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  WindowSystem& sys = system();
  {
    std::lock_guard lock(sys.mutex);
    sys.posted.push_back({window, message, wParam, lParam});
  }
  sys.postedSignal.notify_all();
  return true;
}

void postQuitMessage(int exitCode) { postMessage(nullptr, kMsgQuit, static_cast<std::uintptr_t>(exitCode), 0); }

int runModal(WindowHandle owner, const std::function<int()>& task) {
  WindowSystem& sys = system();
  const WindowImpl* window = sys.window.load();
  if (window == nullptr || window->thread != std::this_thread::get_id() || !sys.videoReady) return task();
  int answer = 0;
  bool done = false;  // guarded by sys.mutex
  std::thread runner([&] {
    const int result = task();
    {
      std::lock_guard lock(sys.mutex);
      answer = result;
      done = true;
    }
    sys.postedSignal.notify_all();
  });
  for (;;) {
    // SDL answers the desktop's pings as it reads them.
    translatePendingEvents(sys.translated);
    // Also a close read before the task began, in the batch of the one that asked the question.
    if (owner != nullptr) {
      std::erase_if(sys.translated, [owner](const MessageRecord& message) {
        return message.window == owner && message.message == kMsgClose;
      });
    }
    std::unique_lock lock(sys.mutex);
    if (sys.postedSignal.wait_for(lock, std::chrono::milliseconds(kIdleLookMilliseconds), [&done] { return done; })) {
      break;
    }
  }
  runner.join();
  return answer;
}

std::intptr_t defWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
  switch (message) {
    case kMsgClose: destroyWindow(window); return 0;
    case kMsgSysKeyDown:
      if (wParam == kKeyF4) sendMessage(window, kMsgClose, 0, 0);
      return 0;
    case kMsgSysCommand:
      if ((wParam & 0xFFF0) == kSysCommandClose) sendMessage(window, kMsgClose, 0, 0);
      return 0;
    default: return 0;
  }
}

bool getClientRect(WindowHandle window, Rect& out) {
  if (window == nullptr || window->sdl == nullptr) return false;
  int width = 0, height = 0;
  SDL_GetWindowSize(window->sdl, &width, &height);
  if ((SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) == 0) {
    std::lock_guard lock(window->frameMutex);
    if (!window->sizeShown) {
      width = window->requestedWidth;
      height = window->requestedHeight;
    }
  }
  out = {0, 0, width, height};
  return true;
}

namespace {

// Gives the window the client size; the size it has from now on.
void askClientSize(WindowImpl* window, int width, int height) {
  {
    std::lock_guard lock(window->frameMutex);
    window->requestedWidth = width;
    window->requestedHeight = height;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window->x11Window != 0 && SDL_GetWindowWMInfo(window->sdl, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11) {
      XLockDisplay(info.info.x11.display);
      window->sizeRequest = NextRequest(info.info.x11.display);
      XUnlockDisplay(info.info.x11.display);
      window->sizeShown = false;
    }
  }
  SDL_SetWindowSize(window->sdl, width, height);
}

}  // namespace

bool getWindowRect(WindowHandle window, Rect& out) {
  if (window == nullptr || window->sdl == nullptr) return false;
  int width = 0, height = 0;
  SDL_GetWindowSize(window->sdl, &width, &height);
  if ((SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0) {
    // A full-screen window covers the screen without a frame; its place is where its frame goes
    // back to when full screen ends.
    std::lock_guard lock(window->frameMutex);
    out = {window->placeX, window->placeY, window->placeX + width, window->placeY + height};
    return true;
  }
  // A framed window for which the desktop reports no frame (just made, or just back from full
  // screen, before the desktop has framed it again) has the frame it last had.
  Rect frame;
  const bool reported = reportedFrame(window, frame);
  std::lock_guard lock(window->frameMutex);
  if (reported && (frame.left != 0 || frame.top != 0 || frame.right != 0 || frame.bottom != 0)) {
    window->lastFrame = frame;
  } else if ((window->style & kStyleOverlappedWindow) != 0) {
    frame = window->lastFrame;
  }
  out = {window->placeX, window->placeY, window->placeX + frame.left + width + frame.right,
         window->placeY + frame.top + height + frame.bottom};
  return true;
}

std::uint32_t getWindowStyle(WindowHandle window) { return window != nullptr ? window->style.load() : 0u; }

namespace {

// SDL leaves a full-screen window's frame as it is: the style is given again when full screen
// ends.
void applyFrameStyle(WindowImpl* window) {
  const SDL_bool framed = (window->style & kStyleOverlappedWindow) != 0 ? SDL_TRUE : SDL_FALSE;
  SDL_SetWindowBordered(window->sdl, framed);
  SDL_SetWindowResizable(window->sdl, framed);
}

// Puts the frame's corner at x, y, which is the window's place from now on.
void placeFrameCorner(WindowImpl* window, int x, int y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  std::lock_guard lock(window->frameMutex);
  window->placeX = x;
  window->placeY = y;
  window->placeShown = false;
  if (SDL_GetWindowWMInfo(window->sdl, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    // A window manager puts the frame's corner where a window of the default gravity is moved to,
    // whether or not the frame is known here yet (it is not, just after full screen: SDL would
    // take the client's place for the frame's then, or the other way round as its news of the
    // frame comes in). Xlib was made thread-safe before the window system started; its lock keeps
    // the request's serial the one noted.
    Display* display = info.info.x11.display;
    XLockDisplay(display);
    window->placeRequest = NextRequest(display);
    XMoveWindow(display, info.info.x11.window, x, y);
    XFlush(display);
    XUnlockDisplay(display);
    return;
  }
  SDL_SetWindowPosition(window->sdl, x + window->lastFrame.left, y + window->lastFrame.top);
}

}  // namespace

void setWindowStyle(WindowHandle window, std::uint32_t style) {
  if (window == nullptr || window->sdl == nullptr) return;
  bool waitMap = false;
  {
    std::lock_guard sdlLock(system().sdlMutex);
    window->style = style;
    applyFrameStyle(window);
    if ((style & kStyleVisible) != 0) waitMap = askMap(window, WindowImpl::PendingMap::Show);
  }
  if (waitMap) waitForMap(window, WindowImpl::PendingMap::Show);
}

void setWindowPos(WindowHandle window, int x, int y, int width, int height) {
  if (window == nullptr || window->sdl == nullptr) return;
  std::lock_guard sdlLock(system().sdlMutex);
  // The window system places the client area; x and y are the frame's corner, as getWindowRect
  // reads it back, so that a place read and set again does not move the window by its title bar.
  // A full-screen window takes the place when full screen ends (SDL and the desktop would give it
  // back the place it had before full screen, or 0, 0 for a window made full screen).
  const bool fullScreen = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
  if (width > 0 && height > 0) {
    // Sized first: SDL moves a window without a sizing frame back to the place it last heard of
    // when it sizes it.
    askClientSize(window, width, height);
  }
  if (fullScreen) {
    std::lock_guard lock(window->frameMutex);
    window->placeX = x;
    window->placeY = y;
    window->placeShown = false;
  } else {
    placeFrameCorner(window, x, y);
  }
}

void showWindow(WindowHandle window, ShowCommand command) {
  if (window == nullptr || window->sdl == nullptr) return;
  WindowImpl::PendingMap waitMap = WindowImpl::PendingMap::Nothing;
  {
    std::lock_guard sdlLock(system().sdlMutex);
    switch (command) {
      case ShowCommand::Show:
        if (askMap(window, WindowImpl::PendingMap::Show)) waitMap = WindowImpl::PendingMap::Show;
        break;
      case ShowCommand::Hide: hideWindow(window); break;
      case ShowCommand::Restore:
        window->minimized = false;
        if (askMap(window, WindowImpl::PendingMap::Restore)) waitMap = WindowImpl::PendingMap::Restore;
        break;
      case ShowCommand::MinimizeNoActivate:
        // Minimised from now on, even where the window system has no minimised state to report.
        window->minimized = true;
        SDL_MinimizeWindow(window->sdl);
        break;
    }
  }
  if (waitMap != WindowImpl::PendingMap::Nothing) waitForMap(window, waitMap);
}

bool isWindowMinimized(WindowHandle window) { return window != nullptr && window->minimized; }

void setForegroundWindow(WindowHandle window) {
  if (window != nullptr && window->sdl != nullptr) SDL_RaiseWindow(window->sdl);
}

void setFocus(WindowHandle window) {
  if (window != nullptr && window->sdl != nullptr) SDL_SetWindowInputFocus(window->sdl);
}

namespace {

// The display mode a full-screen window that asks for width x height gets: the smallest of the
// window's display at least that large, else the display's largest (a window larger than the
// screen cannot be shown whole); false for a display that lists no modes.
bool closestDisplayMode(WindowHandle window, int width, int height, SDL_DisplayMode& out) {
  if (!system().videoReady) return false;
  SDL_DisplayMode wanted{};
  wanted.w = width;
  wanted.h = height;
  int display = 0;
  if (window != nullptr && window->sdl != nullptr) display = std::max(SDL_GetWindowDisplayIndex(window->sdl), 0);
  if (SDL_GetClosestDisplayMode(display, &wanted, &out) != nullptr) return true;
  // SDL lists a display's modes largest first.
  return SDL_GetNumDisplayModes(display) > 0 && SDL_GetDisplayMode(display, 0, &out) == 0;
}

}  // namespace

bool setWindowFullScreen(WindowHandle window, bool fullScreen, int width, int height) {
  if (window == nullptr || window->sdl == nullptr) return false;
  std::lock_guard sdlLock(system().sdlMutex);
  if (!fullScreen) {
    const bool wasFullScreen = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
    if (SDL_SetWindowFullscreen(window->sdl, 0) != 0) return false;
    // Sized before the frame is given back: SDL asks the desktop again for the size it holds as it
    // changes the frame, which until then is the full-screen size (the desktop has not yet said
    // otherwise). A busy desktop carries that out after the size asked here, and the window would
    // grow back to the screen's size as if the player had sized it, pushed onto the screen at its
    // corner.
    if (width > 0 && height > 0) askClientSize(window, width, height);
    if (wasFullScreen) applyFrameStyle(window);
    if (wasFullScreen) {
      // The frame goes back to the window's place, however late the desktop is with the full
      // screen it was asked for, and again once the window manager has seen full screen through
      // (without one that keeps the state, or with one that has dropped it already, there is
      // nothing to wait for).
      Display* display = nullptr;
      ::Window x11 = 0;
      const bool stateKept = x11Handles(window, display, x11) && fullScreenStateHeld(display, x11) &&
                             windowManagerKeepsFullScreenState(display);
      int x = 0, y = 0;
      {
        std::lock_guard lock(window->frameMutex);
        x = window->placeX;
        y = window->placeY;
        window->leavingFullScreen = stateKept;
        window->fullScreenStateNews = false;
      }
      placeFrameCorner(window, x, y);
    }
    return true;
  }
  SDL_DisplayMode closest{};
  if (closestDisplayMode(window, width, height, closest)) SDL_SetWindowDisplayMode(window->sdl, &closest);
  {
    // The size a window was asked for no longer stands, nor an end of full screen not seen through.
    std::lock_guard lock(window->frameMutex);
    window->sizeShown = true;
    window->leavingFullScreen = false;
  }
  return SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN) == 0;
}

void fullScreenModeFor(WindowHandle window, int width, int height, int& outWidth, int& outHeight) {
  outWidth = width;
  outHeight = height;
  SDL_DisplayMode closest{};
  if (closestDisplayMode(window, width, height, closest) && closest.w > 0 && closest.h > 0) {
    outWidth = closest.w;
    outHeight = closest.h;
  }
}

bool pointerInClientArea(WindowHandle window, int& x, int& y) {
  if (window == nullptr || window->sdl == nullptr) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window->sdl, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned int buttons = 0;
  // Xlib was made thread-safe before the window system started.
  if (XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, &windowX, &windowY,
                    &buttons) == False) {
    return false;  // on another screen
  }
  x = windowX;
  y = windowY;
  return true;
}

bool getMonitorRect(WindowHandle window, Rect& out) {
  if (!startWindowSystem()) return false;
  int display = 0;
  if (window != nullptr && window->sdl != nullptr) display = SDL_GetWindowDisplayIndex(window->sdl);
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return false;
  out = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
  return true;
}

// Screen size given by a test; 0 x 0 while none is.
// A screen size set by a test; negative: measure the real screen.
static std::atomic<int> s_testScreenWidth{-1};
static std::atomic<int> s_testScreenHeight{-1};

void setScreenSizeForTesting(int width, int height) {
  s_testScreenWidth = width;
  s_testScreenHeight = height;
}

int getScreenWidth() {
  if (s_testScreenWidth >= 0) return s_testScreenWidth;
  SDL_DisplayMode mode{};
  if (!startWindowSystem() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  return mode.w;
}

int getScreenHeight() {
  if (s_testScreenHeight >= 0) return s_testScreenHeight;
  SDL_DisplayMode mode{};
  if (!startWindowSystem() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  return mode.h;
}

bool enumDisplayModes(WindowHandle window, int index, DisplayMode& out) {
  WindowSystem& sys = system();
  if (index < 0) return false;
  {
    std::lock_guard lock(sys.testModesMutex);
    if (sys.useTestModes) {
      if (static_cast<std::size_t>(index) >= sys.testModes.size()) return false;
      out = sys.testModes[static_cast<std::size_t>(index)];
      return true;
    }
  }
  if (!startWindowSystem()) return false;
  int display = 0;
  if (window != nullptr && window->sdl != nullptr) display = SDL_GetWindowDisplayIndex(window->sdl);
  if (display < 0) display = 0;
  SDL_DisplayMode mode{};
  if (index >= SDL_GetNumDisplayModes(display) || SDL_GetDisplayMode(display, index, &mode) != 0) return false;
  out = {mode.w, mode.h, static_cast<int>(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate};
  return true;
}

void setDisplayModesForTesting(const std::vector<DisplayMode>* modes) {
  WindowSystem& sys = system();
  std::lock_guard lock(sys.testModesMutex);
  sys.useTestModes = modes != nullptr;
  sys.testModes = modes != nullptr ? *modes : std::vector<DisplayMode>{};
}

void setWindowSystemFailureForTesting(bool fail) { system().failWindowSystem = fail; }

int showCursor(bool show) {
  WindowSystem& sys = system();
  const int counter = show ? ++sys.cursorCounter : --sys.cursorCounter;
  if (sys.videoReady) SDL_ShowCursor(counter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return counter;
}

int cursorCounter() { return system().cursorCounter.load(); }

void setMapBackstopForTesting(std::chrono::milliseconds backstop) {
  g_mapBackstop = backstop.count() > 0 ? backstop.count() : kMapBackstop.count();
}

void* nativeWindow(WindowHandle window) { return window != nullptr ? window->sdl : nullptr; }

WindowHandle currentWindow() { return system().window.load(); }

}  // namespace platform
