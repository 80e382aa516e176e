#include "game/framework/ScreenInfo.h"

#include <algorithm>
#include <vector>

#include "game/framework/FrameworkHooks.h"
#include "platform/ui/Window.h"
#include "source/Core/system/WinTargetSystem.h"

stcCursorArea g_cursorArea;
std::atomic<std::uint8_t> g_inputEnabled{1};

clsScreenInfo& getScreenInfo() {
  static clsScreenInfo info;
  return info;
}

void clsScreenInfo::updateViewport() {
  const bool inBorderless = borderless != 0;
  const int areaWidth = inBorderless ? bufferWidth.load() : clientWidth.load();
  const int areaHeight = inBorderless ? bufferHeight.load() : clientHeight.load();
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
  // Later piece: the graphics manager's screen size.
  if (g_frameworkHooks.graphicsScreenSize) {
    g_frameworkHooks.graphicsScreenSize(screenWidth, screenHeight);
  } else {
    screenWidth = platform::getScreenWidth();
    screenHeight = platform::getScreenHeight();
  }
  const int buffer[2] = {bufferWidth, bufferHeight};
  const int dx = buffer[0] > 0 ? static_cast<int>(x * (static_cast<float>(screenWidth) / buffer[0])) : 0;
  const int dy = buffer[1] > 0 ? static_cast<int>(y * (static_cast<float>(screenHeight) / buffer[1])) : 0;
  g_cursorArea.left = dx;
  g_cursorArea.top = dy;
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
    const bool listed = std::any_of(list.begin(), list.end(), [&](const stcDisplaySize& size) {
      return size.width == mode.width && size.height == mode.height;
    });
    if (listed) continue;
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
  modeCount = 0;
}
