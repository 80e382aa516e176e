#pragma once
// The window layer: one top-level window on SDL2 whose events are turned into the numbered
// messages a window procedure handles. The window is created, and its messages are pumped, on
// one thread (the window thread); postMessage and the read-only queries may be used from any
// thread. A modal task of the window thread (runModal) runs on a thread of its own, which the
// window thread waits for while it goes on pumping.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

struct WindowImpl;
using WindowHandle = WindowImpl*;

// Message numbers. The values follow the numbering the game's window procedure was written for,
// so that application messages such as 0x800A keep their meaning.
//
// What SDL reports becomes: window close -> kMsgClose; focus gained -> kMsgActivateApp (1), then
// kMsgActivate (active; high word 1 while minimised); focus lost -> kMsgActivate (inactive), then
// kMsgActivateApp (0); size changed, minimised, maximised, restored -> kMsgSize (a restore of a
// minimised window is preceded by kMsgActivateApp (1)); a resize by the user -> kMsgEnterSizeMove,
// kMsgSizing, kMsgSize, kMsgExitSizeMove around each new size, as X11 reports no start or end of
// a drag; keys -> kMsgKeyDown/Up, or kMsgSysKeyDown/Up while Alt is held; display added, removed
// or turned -> kMsgDisplayChange. SDL has no system commands (it keeps the screen saver off
// itself) and no input-method context message: kMsgSysCommand and kMsgImeSetContext come only
// from the program.
constexpr std::uint32_t kMsgCreate = 0x0001;
constexpr std::uint32_t kMsgDestroy = 0x0002;
constexpr std::uint32_t kMsgSize = 0x0005;
constexpr std::uint32_t kMsgActivate = 0x0006;
constexpr std::uint32_t kMsgClose = 0x0010;
constexpr std::uint32_t kMsgQuit = 0x0012;
constexpr std::uint32_t kMsgActivateApp = 0x001C;
constexpr std::uint32_t kMsgDisplayChange = 0x007E;
constexpr std::uint32_t kMsgKeyDown = 0x0100;
constexpr std::uint32_t kMsgKeyUp = 0x0101;
constexpr std::uint32_t kMsgSysKeyDown = 0x0104;
constexpr std::uint32_t kMsgSysKeyUp = 0x0105;
constexpr std::uint32_t kMsgSysCommand = 0x0112;
constexpr std::uint32_t kMsgSizing = 0x0214;
constexpr std::uint32_t kMsgEnterSizeMove = 0x0231;
constexpr std::uint32_t kMsgExitSizeMove = 0x0232;
constexpr std::uint32_t kMsgImeSetContext = 0x0281;
constexpr std::uint32_t kMsgApp = 0x8000;

// kMsgSize parameter: how the window changed.
constexpr std::uintptr_t kSizeRestored = 0;
constexpr std::uintptr_t kSizeMinimized = 1;
constexpr std::uintptr_t kSizeMaximized = 2;
// kMsgActivate parameter, low word.
constexpr std::uintptr_t kActivateInactive = 0;
constexpr std::uintptr_t kActivateActive = 1;
// kMsgSysCommand parameters.
constexpr std::uintptr_t kSysCommandClose = 0xF060;
constexpr std::uintptr_t kSysCommandScreenSave = 0xF140;
constexpr std::uintptr_t kSysCommandMonitorPower = 0xF170;

// Virtual key codes carried by the key messages.
constexpr std::uintptr_t kKeyBack = 0x08;
constexpr std::uintptr_t kKeyTab = 0x09;
constexpr std::uintptr_t kKeyReturn = 0x0D;
constexpr std::uintptr_t kKeyShift = 0x10;
constexpr std::uintptr_t kKeyControl = 0x11;
constexpr std::uintptr_t kKeyMenu = 0x12;  // Alt
constexpr std::uintptr_t kKeyEscape = 0x1B;
constexpr std::uintptr_t kKeySpace = 0x20;
constexpr std::uintptr_t kKeyLeft = 0x25;
constexpr std::uintptr_t kKeyUp = 0x26;
constexpr std::uintptr_t kKeyRight = 0x27;
constexpr std::uintptr_t kKeyDown = 0x28;
constexpr std::uintptr_t kKeyF1 = 0x70;
constexpr std::uintptr_t kKeyF4 = 0x73;

// Packs two 16-bit values as message parameters do (low word first).
constexpr std::intptr_t makeLongParam(int low, int high) {
  return static_cast<std::intptr_t>(static_cast<std::uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
constexpr int lowWord(std::uintptr_t value) { return static_cast<int>(value & 0xFFFF); }
constexpr int highWord(std::uintptr_t value) { return static_cast<int>((value >> 16) & 0xFFFF); }

using WindowProc = std::intptr_t (*)(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam);

struct MessageRecord {
  WindowHandle window = nullptr;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// Window styles the game uses.
constexpr std::uint32_t kStylePopup = 0x80000000u;
constexpr std::uint32_t kStyleVisible = 0x10000000u;
constexpr std::uint32_t kStyleOverlappedWindow = 0x00CF0000u;

struct WindowClassDesc {
  const char* className = nullptr;
  WindowProc proc = nullptr;
  std::uint32_t iconId = 0;
};

struct WindowCreateDesc {
  const char* className = nullptr;
  const char* title = "";
  std::uint32_t style = 0;
  int x = 0;
  int y = 0;
  int width = 0;  // outer size, as adjustWindowRect gives it
  int height = 0;
  bool fullScreen = false;  // exclusive full screen at width x height
};

// Starts the window system (SDL's video part) once for the process. The display queries below
// start it themselves, so they work before any window exists (settings are read first); the
// window thread then creates the window and pumps its events, which X11 (made thread-safe) and
// the offscreen driver allow from a thread other than the starting one. False when it cannot start.
bool startWindowSystem();
// Starts the window system if needed and records the class. False when the window system cannot
// start.
bool registerWindowClass(const WindowClassDesc& desc);
// Creates the window of a registered class and sends it kMsgCreate. Null on failure.
WindowHandle createWindow(const WindowCreateDesc& desc);
// Sends kMsgDestroy and destroys the window.
void destroyWindow(WindowHandle window);
// Ends the window system; call after the window thread has ended.
void shutdownWindowSystem();

// Turns a wanted client rectangle into the outer rectangle for the style. Window decorations are
// drawn outside the client area by the desktop, so sizes given to the window layer are client
// sizes and the rectangle is kept as it is.
void adjustWindowRect(Rect& rect, std::uint32_t style);

// Waits for the next message of the window thread. False when it is kMsgQuit. A SIGTERM or SIGINT
// that arrived meanwhile destroys the window first (kMsgDestroy reaches its procedure); a second
// one ends the process at once.
bool getMessage(MessageRecord& out);
// True once a SIGTERM or SIGINT asked the process to end, whether or not a window was there to
// take it: a program that runs the game more than once (a benchmark) then starts no further run.
bool endSignalReceived();
void translateMessage(const MessageRecord& message);
// The window thread's translation of window-system events into messages, run without a display
// for tests and fuzzing: events holds SDL_Event records back to back (a short last one is filled
// with zeros), translated in order as if they came for a window the program last sized to
// width x height whose SDL number is 0 (events naming another window are not its). The messages
// come back in the order the procedure would get them, with no window. Any thread that does not
// run the window system.
std::vector<MessageRecord> translateEventsForTesting(const std::uint8_t* events, std::size_t size, int width,
                                                     int height);
// Calls the window's procedure. An activation (kMsgActivate, low word non-zero) reaches it with the
// high word set while the window counts as minimised at that moment.
std::intptr_t dispatchMessage(const MessageRecord& message);
// Calls the window procedure directly on the calling thread.
std::intptr_t sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
// Queues a message for the window thread; usable from any thread.
bool postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
// Queues kMsgQuit, which ends the window thread's message loop.
void postQuitMessage(int exitCode);
// Runs a modal task (a message box) to its end and gives its result. Called on the window thread,
// which would read no events until the task ends, the task runs on a thread of its own while the
// window thread goes on reading them: the desktop's pings are answered (a desktop greys out a
// program that leaves them unanswered as not responding), and what the events report waits,
// translated, for the message loop. The owner's close requests are dropped meanwhile, as a window
// under its modal box takes none: the question open is the one a close would ask. On any other
// thread the task runs on the calling thread.
int runModal(WindowHandle owner, const std::function<int()>& task);
// What a window does with a message it does not handle itself: closing destroys the window,
// Alt+F4 closes it, everything else is ignored.
std::intptr_t defWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

bool getClientRect(WindowHandle window, Rect& out);
bool getWindowRect(WindowHandle window, Rect& out);
std::uint32_t getWindowStyle(WindowHandle window);
void setWindowStyle(WindowHandle window, std::uint32_t style);
// Puts the window's outer corner (its frame's, as getWindowRect gives it) at x, y with the size
// adjustWindowRect gives; a size of 0 or less keeps the size.
void setWindowPos(WindowHandle window, int x, int y, int width, int height);

enum class ShowCommand { Show, Hide, Restore, MinimizeNoActivate };
void showWindow(WindowHandle window, ShowCommand command);
// Minimised as the messages handled so far tell: set by showWindow's minimise and by the
// minimise event, cleared by showWindow's restore and once a restore's kMsgSize is dispatched.
bool isWindowMinimized(WindowHandle window);
void setForegroundWindow(WindowHandle window);
void setFocus(WindowHandle window);
// Switches the window to exclusive full screen at a display mode of width x height, or back.
bool setWindowFullScreen(WindowHandle window, bool fullScreen, int width, int height);
// The size a full-screen window asking for width x height gets: the display's own mode for it,
// which may be larger than asked (a display without that mode), or its largest mode when none is
// that large; width x height when the display cannot tell.
void fullScreenModeFor(WindowHandle window, int width, int height, int& outWidth, int& outHeight);

// Where the pointer is now, in the window's client coordinates (negative or beyond the size when
// it is outside), as the window system reports it. False where the window system cannot tell a
// position outside the program's windows (only X11 can), and without a window. Any thread.
bool pointerInClientArea(WindowHandle window, int& x, int& y);
// Area of the monitor nearest to the window (the first monitor without a window).
bool getMonitorRect(WindowHandle window, Rect& out);
// Size of the primary monitor.
int getScreenWidth();
int getScreenHeight();
// Replaces the primary monitor's size (tests), 0 x 0 meaning no screen; negative sizes bring back
// the real one.
void setScreenSizeForTesting(int width, int height);
// How long a show or a restore waits for the desktop to map the window before it leaves the map to
// the window thread (tests on a busy machine lengthen it); 0 or less brings back the default.
void setMapBackstopForTesting(std::chrono::milliseconds backstop);
// Makes window classes and windows fail as when the window system cannot be reached (tests): the
// video system, once started, stays up for the process, so a test cannot make it fail otherwise.
void setWindowSystemFailureForTesting(bool fail);

struct DisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  int refreshRate = 60;
};
// The index-th display mode of the monitor nearest to the window; false past the last one.
bool enumDisplayModes(WindowHandle window, int index, DisplayMode& out);
// Replaces the modes of every monitor (tests); null brings back the real ones.
void setDisplayModesForTesting(const std::vector<DisplayMode>* modes);

// The cursor's display counter: showing raises it, hiding lowers it, and the cursor is visible
// while it is 0 or more. Returns the new counter.
int showCursor(bool show);
int cursorCounter();

// The SDL window behind a handle, for the graphics layer of this platform.
void* nativeWindow(WindowHandle window);
// The handle of the window that exists, or null.
WindowHandle currentWindow();

}  // namespace platform
