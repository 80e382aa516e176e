#pragma once
// What the game knows about its window: quit request, active state, window mode, client size,
// the 16:9 viewport that letterboxes the 960 x 544 logical screen into the client area, the
// remembered windowed placement and the list of display modes.
//
// Threads: the window procedure (window thread) writes quit, active, the mode bytes, the sizes and
// the viewport; the frame loop (main thread) reads them. Those fields are atomics. The display-mode
// list is the main thread's alone.
#include <atomic>
#include <cstdint>
#include <memory>

namespace Tavrin {

// Window modes as settings.ini stores them and the Alt+Enter switch takes them.
enum eWINDOW_MODE : int { WINDOW_MODE_WINDOWED = 0, WINDOW_MODE_FULL_SCREEN = 1, WINDOW_MODE_BORDERLESS = 2 };

constexpr int kLogicalScreenWidth = 960;
constexpr int kLogicalScreenHeight = 544;
// Height over width of the letterboxed picture.
constexpr double kViewAspectInv = 0.5625;
// The display-mode list keeps the last this many distinct sizes enumerated.
constexpr int kMaxDisplayModes = 30;

struct stcDisplaySize {
  int width;
  int height;
};

class clsScreenInfo {
 public:
  clsScreenInfo() = default;
  clsScreenInfo(const clsScreenInfo&) = delete;
  clsScreenInfo& operator=(const clsScreenInfo&) = delete;

  // Recomputes the viewport and g_cursorArea from the client size (the back-buffer size in
  // borderless mode).
  void updateViewport();
  // Reads the window's client rectangle; when both sides are positive, stores them as the client
  // size and updates the viewport; otherwise (a minimised window) changes nothing.
  void updateClientSize();
  // The Alt+Enter switch: kind 0 back to a framed window at the saved size and position, 1 to
  // exclusive full screen at the display mode nearest the client size, 2 marks borderless.
  // Window thread (or main thread before the window exists); the display changes themselves are
  // carried out by the graphics manager on the main thread at its next present.
  void toggleFullScreen(int kind);
  // Applies mode 0 windowed, 1 full screen or 2 borderless with a resolution; a width or height of
  // 0 or less takes the stored one (the back buffer's in borderless mode, else the saved client
  // size). Other modes change nothing. Threads as toggleFullScreen.
  void applyWindowMode(int mode, int width, int height);
  // Rebuilds the display-mode list from the monitor of the game window (main thread).
  void refreshDisplayModes();
  // Shutdown.
  void freeDisplayModes();

  std::atomic<std::uint8_t> quit{0};            // non-zero ends the frame loop
  std::atomic<float> windowAspect{1.7777778f};  // adjusted window width / height
  std::atomic<float> windowAspectInv{0.5625f};
  std::atomic<float> clientAspect{1.7777778f};  // client width / height
  std::atomic<float> clientAspectInv{0.5625f};
  std::atomic<int> clientWidth{1280};
  std::atomic<int> clientHeight{720};
  std::atomic<int> viewWidth{kLogicalScreenWidth};  // letterboxed viewport
  std::atomic<int> viewHeight{kLogicalScreenHeight};
  std::atomic<int> viewX{0};
  std::atomic<int> viewY{0};
  std::atomic<int> bufferWidth{kLogicalScreenWidth};  // back buffer in borderless mode
  std::atomic<int> bufferHeight{kLogicalScreenHeight};
  std::atomic<int> windowX{0};  // remembered windowed placement
  std::atomic<int> windowY{0};
  std::atomic<std::uint8_t> active{1};      // the frame loop updates only while set
  std::atomic<std::uint8_t> fullScreen{0};  // exclusive full screen
  std::atomic<std::uint8_t> borderless{0};  // borderless full-screen window
  int modeCount = 0;                        // entries of modes
  std::unique_ptr<stcDisplaySize[]> modes;  // sorted by width, then height
  std::atomic<int> frameWidth{0};           // window minus client size at start-up
  std::atomic<int> frameHeight{0};
  std::atomic<std::uint8_t> switching{0};  // a mode switch or sizing move is in progress
  std::atomic<int> savedWidth{0};          // client size before the last switch
  std::atomic<int> savedHeight{0};
  std::atomic<std::uint8_t> soundReady{0};  // the sound engine may be suspended and woken
};

// The instance, built with the defaults on first use.
clsScreenInfo& getScreenInfo();

// The viewport in client pixels of the window, for mapping the mouse into the logical screen.
struct stcCursorArea {
  std::atomic<int> left{0};
  std::atomic<int> top{0};
  std::atomic<int> right{0};
  std::atomic<int> bottom{0};
};
extern stcCursorArea g_cursorArea;

// 0 while the window is inactive or the quit box is shown: input readers then report nothing.
extern std::atomic<std::uint8_t> g_inputEnabled;

// Asks the graphics manager for a display change: on the main thread at once, on another thread at
// its next present. Nothing once the manager is gone.
void requestDisplayChange(int width, int height, bool fullScreen);

// Puts the screen information, the cursor area and the input switch back to their defaults.
void resetScreenInfoState();

}  // namespace Tavrin
