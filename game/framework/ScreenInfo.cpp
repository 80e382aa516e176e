/*
 * Switches the game window between windowed, full-screen and borderless modes, and derives the
 * letterboxed viewport and the mouse area from the resulting sizes. toggleFullScreen and
 * applyWindowMode change the window through platform calls and requestDisplayChange, then record
 * the mode in the flags. updateViewport chooses its source size by the borderless flag, so the
 * flags have to be right before it runs. The display-mode list is rebuilt separately and takes no
 * part in the switching.
 */
#include "game/framework/ScreenInfo.h"

#include <algorithm>
#include <vector>

#include "game/framework/FrameworkHooks.h"
#include "platform/ui/Window.h"
#include "source/Core/system/WinTargetSystem.h"
#include "source/Gra/win/GraMgrWin.h"

namespace Tavrin {

stcCursorArea g_cursorArea;
std::atomic<std::uint8_t> g_inputEnabled{1};

namespace {

using Dovk::Core::System::CWinTargetSystem;

platform::WindowHandle gameWindow() {
  const CWinTargetSystem* target = CWinTargetSystem::s_singleton;
  return target != nullptr ? target->m_window.load() : nullptr;
}

// The display mode of the window's monitor nearest to width x height. Without any listed mode the
// size asked for is kept: a 0 x 0 display cannot be set.
void nearestDisplayMode(int width, int height, int& outWidth, int& outHeight) {
  outWidth = 0;
  outHeight = 0;
  if (CWinTargetSystem* target = CWinTargetSystem::s_singleton)
    target->findDisplayMode(&outWidth, &outHeight, width, height);
  // A missing target system ends here too, because both outputs are still the 0 set above.
  if (outWidth <= 0 || outHeight <= 0) {
    outWidth = width;
    outHeight = height;
  }
}

// The mode is held both in the target system and in the screen record. Writing both here keeps
// them in agreement, and the record is updated even when there is no target system.
void setModeFlags(clsScreenInfo& info, int kind) {
  if (CWinTargetSystem* target = CWinTargetSystem::s_singleton) {
    target->m_fullScreen = kind == WINDOW_MODE_FULL_SCREEN;
    target->m_borderless = kind == WINDOW_MODE_BORDERLESS;
  }
  info.fullScreen = kind == WINDOW_MODE_FULL_SCREEN ? 1 : 0;
  info.borderless = kind == WINDOW_MODE_BORDERLESS ? 1 : 0;
}

// Used to turn a client size into an outer window size. The window itself is given the visible and
// overlapped styles.
constexpr std::uint32_t kFramedStyle = platform::kStylePopup | platform::kStyleOverlappedWindow;

}  // namespace

void requestDisplayChange(int width, int height, bool fullScreen) {
  if (const Dovk::Gra::CGraMgrWin::Use manager; manager) {
    manager->changeDisplayMode(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), fullScreen);
  }
}

clsScreenInfo& getScreenInfo() {
  // C++ makes the initialisation of a local static thread-safe, so the first call may come from
  // either thread.
  static clsScreenInfo info;
  return info;
}

void clsScreenInfo::updateViewport() {
  const bool inBorderless = borderless != 0;
  const int areaWidth = inBorderless ? bufferWidth.load() : clientWidth.load();
  const int areaHeight = inBorderless ? bufferHeight.load() : clientHeight.load();
  // The full width is tried first. A 1280 x 800 area gives height 720 and bars of 40 above and
  // below. A 1920 x 800 area would need 1080, so the height stays 800, the width becomes 1422 and
  // x is 249.
  const int fittedHeight = static_cast<int>(areaWidth * kViewAspectInv);
  int width;
  int height;
  int x;
  int y;
  if (fittedHeight > areaHeight) {
    // Too wide: bars left and right.
    height = areaHeight;
    y = 0;
    width = static_cast<int>(areaHeight / kViewAspectInv);
    x = (areaWidth - width) / 2;
  } else {
    width = areaWidth;
    height = fittedHeight;
    x = 0;
    y = (areaHeight - fittedHeight) / 2;
  }
  viewWidth = width;
  viewHeight = height;
  viewX = x;
  viewY = y;

  // Outside borderless mode the viewport is already in client pixels, so it is copied unscaled,
  // with right and bottom one past the last pixel.
  if (!inBorderless) {
    g_cursorArea.left = x;
    g_cursorArea.top = y;
    g_cursorArea.right = x + width;
    g_cursorArea.bottom = y + height;
    return;
  }
  // In borderless mode the back buffer is stretched over the whole screen: scale the bars to it.
  int screenWidth = 0;
  int screenHeight = 0;
  // The graphics manager's screen size (the main function sets the hook before the window exists).
  if (g_frameworkHooks.graphicsScreenSize) {
    g_frameworkHooks.graphicsScreenSize(screenWidth, screenHeight);
  } else {
    screenWidth = platform::getScreenWidth();
    screenHeight = platform::getScreenHeight();
  }
  // Each atomic is read once into a local, so the zero test and the division below see the same
  // value even if another thread changes the size.
  const int buffer[2] = {bufferWidth, bufferHeight};
  const int dx = buffer[0] > 0 ? static_cast<int>(x * (static_cast<float>(screenWidth) / buffer[0])) : 0;
  const int dy = buffer[1] > 0 ? static_cast<int>(y * (static_cast<float>(screenHeight) / buffer[1])) : 0;
  g_cursorArea.left = dx;
  g_cursorArea.top = dy;
  // The bars are equal on both sides, so the scaled bar is taken off twice. A 1280 x 800 buffer on
  // a 1920 x 1200 screen has y 40, which scales to 60, so the area runs from 60 to 1140.
  g_cursorArea.right = dx + screenWidth - 2 * dx;
  g_cursorArea.bottom = dy + screenHeight - 2 * dy;
}

void clsScreenInfo::refreshDisplayModes() {
  freeDisplayModes();
  const auto* target = Dovk::Core::System::CWinTargetSystem::s_singleton;
  const platform::WindowHandle window = target != nullptr ? target->m_window.load() : nullptr;
  std::vector<stcDisplaySize> list;
  platform::DisplayMode mode;
  for (int index = 0; platform::enumDisplayModes(window, index, mode); ++index) {
    // Sizes alone are compared, so modes that differ in anything else collapse into one entry.
    const bool listed = std::any_of(list.begin(), list.end(), [&](const stcDisplaySize& size) {
      return size.width == mode.width && size.height == mode.height;
    });
    if (listed) continue;
    // This runs before the sort, so the entry dropped is the earliest enumerated, not the
    // smallest.
    if (list.size() == kMaxDisplayModes) list.erase(list.begin());
    list.push_back({mode.width, mode.height});
  }
  std::sort(list.begin(), list.end(), [](const stcDisplaySize& a, const stcDisplaySize& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  });
  modes = std::make_unique<stcDisplaySize[]>(list.size());
  std::copy(list.begin(), list.end(), modes.get());
  modeCount = static_cast<int>(list.size());
}

void clsScreenInfo::freeDisplayModes() {
  modes.reset();
  // The count is cleared together with the array, because readers bound their loops by it.
  modeCount = 0;
}

void clsScreenInfo::updateClientSize() {
  platform::Rect rect;
  if (!platform::getClientRect(gameWindow(), rect)) return;
  if (rect.width() <= 0 || rect.height() <= 0) return;
  clientWidth = rect.width();
  clientHeight = rect.height();
  updateViewport();
}

void clsScreenInfo::toggleFullScreen(int kind) {
  switching = 1;
  const platform::WindowHandle window = gameWindow();
  if (kind == WINDOW_MODE_WINDOWED) {
    // The saved size is a client size. The adjustment adds the frame around it and may move the
    // corner off 0, 0, so only the width and height are used afterwards and the position comes
    // from windowX and windowY.
    platform::Rect rect{0, 0, savedWidth, savedHeight};
    platform::adjustWindowRect(rect, kFramedStyle);
    platform::setWindowStyle(window, platform::kStyleVisible | platform::kStyleOverlappedWindow);
    platform::setWindowPos(window, windowX, windowY, rect.width(), rect.height());
    requestDisplayChange(savedWidth, savedHeight, false);
    // Cleared ahead of setModeFlags because updateClientSize calls updateViewport, which would
    // otherwise still use the back-buffer size after borderless mode.
    fullScreen = 0;
    borderless = 0;
    updateClientSize();
  } else {
    // The placement and client size are taken before any display change, since switching back to
    // windowed mode restores exactly these values.
    platform::Rect windowRect;
    if (platform::getWindowRect(window, windowRect)) {
      windowX = windowRect.left;
      windowY = windowRect.top;
    }
    savedWidth = clientWidth.load();
    savedHeight = clientHeight.load();
    if (kind == WINDOW_MODE_FULL_SCREEN) {
      int width = 0;
      int height = 0;
      nearestDisplayMode(clientWidth, clientHeight, width, height);
      requestDisplayChange(width, height, true);
    }
  }
  setModeFlags(*this, kind);
  switching = 0;
}

void clsScreenInfo::applyWindowMode(int mode, int width, int height) {
  if (mode < WINDOW_MODE_WINDOWED || mode > WINDOW_MODE_BORDERLESS) {
    // Any other number would mark the display windowed without changing it.
    return;
  }
  // Set only after the mode check, so the early return cannot leave the flag at 1.
  switching = 1;
  const platform::WindowHandle window = gameWindow();
  platform::Rect windowRect;
  const bool haveRect = platform::getWindowRect(window, windowRect);
  // Each side is filled in separately. This comes before the saved size is refreshed below, so
  // outside borderless mode a missing side takes the value stored earlier, not the current client
  // size.
  if (width <= 0) width = borderless != 0 ? bufferWidth.load() : savedWidth.load();
  if (height <= 0) height = borderless != 0 ? bufferHeight.load() : savedHeight.load();
  // Only a window's own place and size are remembered: a full-screen or borderless window covers
  // the screen, and a window made from that would too.
  if (fullScreen == 0 && borderless == 0) {
    if (haveRect) {
      windowX = windowRect.left;
      windowY = windowRect.top;
    }
    savedWidth = clientWidth.load();
    savedHeight = clientHeight.load();
  }

  if (mode == WINDOW_MODE_WINDOWED) {
    // Only exclusive full screen has to be left first. From the other modes the single request
    // below is enough.
    if (fullScreen != 0) requestDisplayChange(clientWidth, clientHeight, false);
    platform::Rect rect{0, 0, width, height};
    platform::adjustWindowRect(rect, kFramedStyle);
    platform::setWindowStyle(window, platform::kStyleVisible | platform::kStyleOverlappedWindow);
    requestDisplayChange(width, height, false);
    // The window gets the outer size including its frame, while the fields below keep the bare
    // client size.
    platform::setWindowPos(window, windowX, windowY, rect.width(), rect.height());
    // Replaces the size stored above, so a later return to windowed mode uses the newly applied
    // resolution.
    savedWidth = width;
    savedHeight = height;
    clientWidth = width;
    clientHeight = height;
  } else if (mode == WINDOW_MODE_FULL_SCREEN) {
    // Full screen is entered at the current screen size and then changed to the chosen mode. When
    // already in full screen, only the second request is made.
    if (fullScreen == 0) requestDisplayChange(platform::getScreenWidth(), platform::getScreenHeight(), true);
    int modeWidth = 0;
    int modeHeight = 0;
    nearestDisplayMode(width, height, modeWidth, modeHeight);
    requestDisplayChange(modeWidth, modeHeight, true);
    // The mode found is stored, not the size asked for, so the viewport fits what the display
    // really shows.
    clientWidth = modeWidth;
    clientHeight = modeHeight;
  } else {
    requestDisplayChange(clientWidth, clientHeight, false);
    platform::setWindowStyle(window, platform::kStylePopup | platform::kStyleVisible);
    platform::Rect monitor;
    if (!platform::getMonitorRect(window, monitor)) {
      monitor = {0, 0, platform::getScreenWidth(), platform::getScreenHeight()};
    }
    // The monitor's corner is used because a monitor other than the primary one need not start at
    // 0, 0.
    platform::setWindowPos(window, monitor.left, monitor.top, monitor.width(), monitor.height());
    if (const Dovk::Gra::CGraMgrWin::Use manager; manager) {
      // The target covers the monitor while the buffers keep the requested resolution. For 1280 x
      // 720 on a 1920 x 1080 monitor, the buffer fields hold the first size and the client fields
      // the second.
      manager->resizeTarget(static_cast<std::uint32_t>(monitor.width()), static_cast<std::uint32_t>(monitor.height()));
      manager->resizeBuffers(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    }
    bufferWidth = width;
    bufferHeight = height;
    clientWidth = monitor.width();
    clientHeight = monitor.height();
  }
  // The viewport reads the borderless flag: set the record's flags first.
  setModeFlags(*this, mode);
  updateViewport();
  // Guards both divisions. With a zero side the previous ratios stay.
  if (clientWidth > 0 && clientHeight > 0) {
    clientAspect = static_cast<float>(clientWidth) / static_cast<float>(clientHeight);
    clientAspectInv = static_cast<float>(clientHeight) / static_cast<float>(clientWidth);
  }
  switching = 0;
}

// The record cannot be assigned as a whole because its copy assignment is deleted, so each field
// is reset by hand. A field added to the class needs its own line here, matching its initialiser
// in the header.
void resetScreenInfoState() {
  clsScreenInfo& info = getScreenInfo();
  info.freeDisplayModes();
  info.quit = 0;
  info.windowAspect = 1.7777778f;
  info.windowAspectInv = 0.5625f;
  info.clientAspect = 1.7777778f;
  info.clientAspectInv = 0.5625f;
  info.clientWidth = 1280;
  info.clientHeight = 720;
  info.viewWidth = kLogicalScreenWidth;
  info.viewHeight = kLogicalScreenHeight;
  info.viewX = 0;
  info.viewY = 0;
  info.bufferWidth = kLogicalScreenWidth;
  info.bufferHeight = kLogicalScreenHeight;
  info.windowX = 0;
  info.windowY = 0;
  info.active = 1;
  info.fullScreen = 0;
  info.borderless = 0;
  info.frameWidth = 0;
  info.frameHeight = 0;
  info.switching = 0;
  info.savedWidth = 0;
  info.savedHeight = 0;
  info.soundReady = 0;
  g_cursorArea.left = 0;
  g_cursorArea.top = 0;
  g_cursorArea.right = 0;
  g_cursorArea.bottom = 0;
  g_inputEnabled = 1;
}

}  // namespace Tavrin
