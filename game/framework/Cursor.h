#pragma once
// The mouse cursor on the 960 x 544 logical screen: where it points inside the letterboxed
// viewport, which mouse buttons changed this frame (g_mouseBits), and whether the system cursor is
// shown. The cursor hides after 182 frames without movement or buttons, in full screen and
// borderless mode only.
//
// Threads: everything belongs to the main thread, except cursorShow, which the window procedure
// also calls once while the window is being created (the main thread then waits in createWindow).
// Show and hide reach the window thread as posted messages.
#include <atomic>
#include <cstdint>

namespace Tavrin {

// Mouse bits.
constexpr std::uint32_t kMouseLeftDown = 0x1;  // went down this frame
constexpr std::uint32_t kMouseLeftHeld = 0x2;
constexpr std::uint32_t kMouseLeftReleased = 0x4;  // held in the previous frame, not now
constexpr std::uint32_t kMouseRightDown = 0x8;
constexpr std::uint32_t kMouseRightHeld = 0x10;
constexpr std::uint32_t kMouseRightReleased = 0x20;
constexpr std::uint32_t kMouseMiddleDown = 0x40;
constexpr std::uint32_t kMouseWheelAbove = 0x80;   // the wheel turned, value above the reference
constexpr std::uint32_t kMouseWheelBelow = 0x100;  // the wheel turned, value below the reference
constexpr std::uint32_t kMouseMiddleHeld = 0x200;

// Idle frames counted before the frame that hides the cursor.
constexpr std::int32_t kCursorIdleLimit = 180;

extern bool g_cursorEnabled;      // set by cursorInit
extern bool g_mouseInputEnabled;  // initially true
// The state last asked of the system cursor; initially shown.
extern std::atomic<bool> g_cursorShown;
// The cursor relative to the top-left corner of the letterboxed viewport, in client pixels.
extern std::int32_t g_cursorRelX;
extern std::int32_t g_cursorRelY;
extern std::uint32_t g_mouseBits;          // this frame
extern std::uint32_t g_mousePreviousBits;  // the frame before
extern bool g_cursorMoved;                 // the cursor moved this frame
extern std::int32_t g_wheelReference;
extern std::int32_t g_cursorIdleFrames;

// Start-up, after the Input module: enables the cursor and mouse input, takes the cursor position
// and the wheel value as they are now, clears the mouse bits.
void cursorInit();
// Once per frame after the game's input step: position, movement, mouse bits and idle hiding.
void cursorUpdate();
// The cursor on the logical screen (0 to 960, 0 to 544, truncated); -1 unless the cursor and mouse
// input are enabled and the screen is active, or while the viewport has no size.
int cursorGetX();
int cursorGetY();
// Whether the logical cursor lies in rect (left, top, right, bottom), edges included; false for
// no rectangle.
bool cursorInRect(const std::int32_t* rect);
// Asks for the system cursor to be shown or hidden. Windowed mode always shows it. A change is
// posted to the game window as kMsgShowCursor or kMsgHideCursor, whose message loop moves the
// cursor's display counter.
void cursorShow(bool show);

// Puts every cursor and mouse value back to its start-up state.
void resetCursorState();

}  // namespace Tavrin
