#include "game/framework/Cursor.h"

#include <array>

#include "game/framework/ScreenInfo.h"
#include "platform/ui/Window.h"
#include "source/Core/system/WinTargetSystem.h"
#include "source/Input/Mouse.h"

namespace Tavrin {

bool g_cursorEnabled = false;
bool g_mouseInputEnabled = true;
std::atomic<bool> g_cursorShown{true};
std::int32_t g_cursorRelX = 0;
std::int32_t g_cursorRelY = 0;
std::uint32_t g_mouseBits = 0;
std::uint32_t g_mousePreviousBits = 0;
bool g_cursorMoved = false;
std::int32_t g_wheelReference = 0;
std::int32_t g_cursorIdleFrames = 0;

namespace {

// The cursor in client pixels, made relative to the top-left corner of the viewport.
void readRelativeCursor(std::int32_t& x, std::int32_t& y) {
  const std::array<float, 4> position = Dovk::Input::g_mouse.getCursorPos();
  x = static_cast<std::int32_t>(position[0]) - g_cursorArea.left;
  y = static_cast<std::int32_t>(position[1]) - g_cursorArea.top;
}

bool cursorReadable() { return g_cursorEnabled && g_mouseInputEnabled && getScreenInfo().active != 0; }

// relative / extent x logical, truncated. A viewport without size (none computed yet) has no
// cursor position, rather than a division by zero.
int toLogical(std::int32_t relative, int extent, int logical) {
  if (extent <= 0) return -1;
  return static_cast<int>(static_cast<float>(relative) / static_cast<float>(extent) * static_cast<float>(logical));
}

std::uint32_t collectMouseBits() {
  const Dovk::Input::CMouse& mouse = Dovk::Input::g_mouse;
  std::uint32_t bits = 0;
  if (mouse.isWheelTrigger()) {
    if (mouse.m_state.z > g_wheelReference) bits |= kMouseWheelAbove;
    if (mouse.m_state.z < g_wheelReference) bits |= kMouseWheelBelow;
  }
  if (mouse.isLeftTrigger()) bits |= kMouseLeftDown;
  if (mouse.isLeftOn()) {
    bits |= kMouseLeftHeld;
  } else if ((g_mousePreviousBits & kMouseLeftHeld) != 0) {
    bits |= kMouseLeftReleased;
  }
  if (mouse.isRightTrigger()) bits |= kMouseRightDown;
  if (mouse.isRightOn()) {
    bits |= kMouseRightHeld;
  } else if ((g_mousePreviousBits & kMouseRightHeld) != 0) {
    bits |= kMouseRightReleased;
  }
  if (mouse.isMiddleTrigger()) bits |= kMouseMiddleDown;
  if (mouse.isMiddleOn()) bits |= kMouseMiddleHeld;
  return bits;
}

}  // namespace

void cursorInit() {
  g_cursorEnabled = true;
  g_mouseInputEnabled = true;
  readRelativeCursor(g_cursorRelX, g_cursorRelY);
  g_wheelReference = Dovk::Input::g_mouse.m_state.z;
  g_mouseBits = 0;
}

void cursorUpdate() {
  if (!g_cursorEnabled) return;
  g_mousePreviousBits = g_mouseBits;
  g_cursorMoved = false;
  g_mouseBits = 0;
  if (getScreenInfo().active == 0 || !g_mouseInputEnabled) return;

  std::int32_t x = 0;
  std::int32_t y = 0;
  readRelativeCursor(x, y);
  const int width = g_cursorArea.right - g_cursorArea.left;
  const int height = g_cursorArea.bottom - g_cursorArea.top;
  // Over the bars around the picture the cursor neither moves nor clicks.
  if (x >= 0 && x <= width && y >= 0 && y <= height) {
    if (x != g_cursorRelX || y != g_cursorRelY) {
      g_cursorMoved = true;
      g_cursorRelX = x;
      g_cursorRelY = y;
    }
    g_mouseBits = collectMouseBits();
  }

  if (g_cursorMoved || g_mouseBits != 0) {
    g_cursorIdleFrames = 0;
    cursorShow(true);
  } else if (g_cursorShown) {
    if (g_cursorIdleFrames++ > kCursorIdleLimit) {
      g_cursorIdleFrames = 0;
      cursorShow(false);
    }
  }
}

int cursorGetX() {
  if (!cursorReadable()) return -1;
  return toLogical(g_cursorRelX, g_cursorArea.right - g_cursorArea.left, kLogicalScreenWidth);
}

int cursorGetY() {
  if (!cursorReadable()) return -1;
  return toLogical(g_cursorRelY, g_cursorArea.bottom - g_cursorArea.top, kLogicalScreenHeight);
}

bool cursorInRect(const std::int32_t* rect) {
  if (rect == nullptr) return false;
  const int x = cursorGetX();
  const int y = cursorGetY();
  return rect[0] <= x && x <= rect[2] && rect[1] <= y && y <= rect[3];
}

void cursorShow(bool show) {
  const clsScreenInfo& info = getScreenInfo();
  // A framed window shares the desktop: its cursor stays visible.
  if (info.fullScreen == 0 && info.borderless == 0) show = true;
  if (g_cursorShown.exchange(show) == show) return;
  // The window procedure calls this while the window is being created, before the target system
  // knows its handle; the message loop acts on the message number alone, so a null handle is
  // enough then.
  const auto* target = Dovk::Core::System::CWinTargetSystem::s_singleton;
  if (target == nullptr) return;
  platform::postMessage(target->m_window.load(),
                        show ? Dovk::Core::System::kMsgShowCursor : Dovk::Core::System::kMsgHideCursor, 0, 0);
}

void resetCursorState() {
  g_cursorEnabled = false;
  g_mouseInputEnabled = true;
  g_cursorShown = true;
  g_cursorRelX = 0;
  g_cursorRelY = 0;
  g_mouseBits = 0;
  g_mousePreviousBits = 0;
  g_cursorMoved = false;
  g_wheelReference = 0;
  g_cursorIdleFrames = 0;
}

}  // namespace Tavrin
