/*
 * Runs the game's window on a thread of its own. winMain sets up one static target system, calls
 * the game's main function and releases the system afterwards. createWindow fills a start block
 * and starts the thread, which makes the window, publishes its handle through the block and pumps
 * messages until quit, while the creator polls the block's atomics for a handle or a failure.
 * release ends that loop, joins the thread and only then shuts the window system down.
 */
#include "source/Core/system/WinTargetSystem.h"

#include <cstdlib>

#include "platform/kernel/Process.h"
#include "platform/ui/MessageBox.h"
#include "source/Core/Core.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Dovk::Core::System {

CWinTargetSystem* CWinTargetSystem::s_singleton = nullptr;

namespace {
CWinTargetSystem g_targetSystem;

void showWindowInitFailure() {
  wchar_t text[kFormatMessageChars];
  if (platform::getUserDefaultLocale() == platform::kLocaleJapanese) {
    formatMessageW(text, L"PROCESS_NUMBER:%d\n%ls", 301, L"ウィンドウの初期化に失敗しました。");
  } else {
    formatMessageW(text, L"PROCESS_NUMBER:%d\n%ls", 301, L"Failed to initialize the window.");
  }
  // Four bytes is the longest UTF-8 form of a character, so the converted text fits.
  char utf8[kFormatMessageChars * 4];
  wideToUtf8(text, utf8, sizeof utf8);
  platform::MessageBoxRequest box;
  box.text = utf8;
  box.caption = "Error";
  box.icon = platform::MessageBoxIcon::Warning;
  platform::showMessageBox(box);
}
}  // namespace

void CWinTargetSystem::create(void* instance) {
  if (s_singleton != nullptr) reportAssertion(__FILE__, __LINE__, __PRETTY_FUNCTION__, "s_singleton == NULL");
  // The object is static and may hold values from an earlier run. A custom m_windowProc has to be
  // set after this call and before createWindow, which reads it once.
  g_targetSystem.m_title.clear();
  g_targetSystem.m_windowProc = nullptr;
  g_targetSystem.m_instance = instance;
  s_singleton = &g_targetSystem;
  debugPrintf("Create Singleton [%s]\n", "CWinTargetSystem");
}

void CWinTargetSystem::release() {
  if (s_singleton == nullptr) {
    reportAssertion(__FILE__, __LINE__, __PRETTY_FUNCTION__, "s_singleton != NULL");
    return;
  }
  CWinTargetSystem& self = *s_singleton;
  if (self.m_windowThread != nullptr) {
    // End the message loop if the window procedure has not, so the window system can be shut
    // down cleanly before the process ends.
    if (!self.m_windowThread->hasEnded()) platform::postQuitMessage(0);
    // Deleting the holder only closes the handle, so the join has to come first. Until it returns,
    // the thread still reads m_startBlock and m_messageHook, which belong to this object.
    self.m_windowThread->wait();
    delete self.m_windowThread;
    self.m_windowThread = nullptr;
  }
  platform::shutdownWindowSystem();
  self.m_window = nullptr;
  self.m_messageHook = nullptr;
  self.m_title.clear();
  s_singleton = nullptr;
  debugPrintf("Release Singleton [%s]\n", "CWinTargetSystem");
}

// Body of the window thread. The argument is the creator's m_startBlock and stays in use for the
// whole loop, because the hook is reached through it. Returns 1 when no window was made and 0
// after the quit message.
unsigned CWinTargetSystem::windowThreadMain(void* argument) {
  auto* start = static_cast<SStartBlock*>(argument);

  platform::WindowClassDesc windowClass;
  windowClass.className = "DovkGraWindow";
  windowClass.proc = start->windowProc;
  windowClass.iconId = start->iconId;
  // A failed registration only shows the message; the window creation below decides whether the
  // start counts as failed.
  if (!platform::registerWindowClass(windowClass)) showWindowInitFailure();

  platform::Rect rect{0, 0, start->width, start->height};
  int x = start->x;
  int y = start->y;
  if (start->fullScreen) x = y = 0;
  const std::uint32_t style = (start->fullScreen || start->borderless)
                                  ? platform::kStylePopup
                                  : platform::kStylePopup | platform::kStyleOverlappedWindow;
  // The requested size is meant for the client area. The rectangle grows by the frame that the
  // style adds, and this outer size goes into the creation call.
  platform::adjustWindowRect(rect, style);

  platform::WindowCreateDesc desc;
  desc.className = "DovkGraWindow";
  desc.title = start->title;
  desc.style = style;
  desc.x = x;
  desc.y = y;
  desc.width = rect.width();
  desc.height = rect.height();
  desc.fullScreen = start->fullScreen;
  platform::WindowHandle window = platform::createWindow(desc);
  if (window == nullptr) {
    start->failed = true;
    return 1;
  }
  platform::showWindow(window, platform::ShowCommand::Show);
  platform::setForegroundWindow(window);
  platform::setFocus(window);
  // Storing the handle releases the creator's polling loop, so it comes after the window has been
  // shown and given the focus.
  start->window = window;

  platform::MessageRecord message;
  while (platform::getMessage(message)) {
    MessageHook hook = start->messageHook->load();
    if (hook == nullptr || hook(&message) == 0) {
      platform::translateMessage(message);
      platform::dispatchMessage(message);
    }
    // Tested outside the hook check, so a hook that consumes the message does not stop the cursor
    // change. showCursor moves a counter by one and returns it, and the cursor shows from 0 up: at
    // -3, showing takes three calls (-2, -1, 0). Hiding likewise undoes however many shows came
    // before.
    if (message.message == kMsgShowCursor) {
      while (platform::showCursor(true) < 0) {
      }
    } else if (message.message == kMsgHideCursor) {
      while (platform::showCursor(false) >= 0) {
      }
    }
  }
  return 0;
}

bool CWinTargetSystem::createWindow(int width, int height, int mode, const char* title, std::uint32_t iconId) {
  m_title.assign(title);
  m_width = width;
  m_height = height;
  m_fullScreen = mode == 1;
  m_borderless = mode == 2;
  // Drops a hook that was set earlier, so hooks have to be installed after this point.
  m_messageHook = nullptr;

  m_startBlock.windowProc = m_windowProc != nullptr ? m_windowProc : defaultWindowProc;
  m_startBlock.instance = m_instance;
  // The block borrows the characters of m_title, so the title must stay unchanged until the thread
  // has made the window.
  m_startBlock.title = m_title.c_str();
  m_startBlock.width = width;
  m_startBlock.height = height;
  m_startBlock.iconId = iconId;
  m_startBlock.fullScreen = m_fullScreen;
  m_startBlock.borderless = m_borderless;
  // Both results are reset before the thread starts; a handle or failure left from an earlier call
  // would end the polling loop too soon.
  m_startBlock.window = nullptr;
  m_startBlock.failed = false;
  m_startBlock.messageHook = &m_messageHook;
  m_startBlock.x = m_windowPos[0];
  m_startBlock.y = m_windowPos[1];

  m_windowThread = CThread::start(windowThreadMain, &m_startBlock, 0, true, "WinProcThread");
  if (m_windowThread == nullptr) return false;
  while (m_startBlock.window.load() == nullptr) {
    if (m_startBlock.failed.load()) {
      m_windowThread->wait();
      delete m_windowThread;
      m_windowThread = nullptr;
      return false;
    }
    // A count of 0 only yields the processor, so the loop notices the handle soon after it is
    // stored.
    sleep(0);
  }
  m_window = m_startBlock.window.load();
  platform::getClientRect(m_window, m_clientRect);
  platform::getWindowRect(m_window, m_windowRect);
  return true;
}

// Nearness is the width difference plus the height difference. For 1920 x 1080, 1280 x 720 lies
// 640 + 360 = 1000 away and 1600 x 900 lies 320 + 180 = 500 away, so the latter wins. A tie keeps
// the mode listed first. Without a window rectangle the outputs stay unwritten.
bool CWinTargetSystem::findDisplayMode(int* outWidth, int* outHeight, int width, int height) {
  platform::Rect rect;
  if (!platform::getWindowRect(m_window, rect)) return false;
  int bestWidth = 0;
  int bestHeight = 0;
  // The distance to 0 x 0, which is also what the outputs get when no listed mode is nearer than
  // that.
  int bestDistance = width + height;
  platform::DisplayMode mode;
  for (int index = 0; platform::enumDisplayModes(m_window, index, mode); ++index) {
    if (mode.width == width && mode.height == height) {
      *outWidth = width;
      *outHeight = height;
      return true;
    }
    const int distance = std::abs(mode.width - width) + std::abs(mode.height - height);
    if (distance < bestDistance) {
      bestDistance = distance;
      bestWidth = mode.width;
      bestHeight = mode.height;
    }
  }
  *outWidth = bestWidth;
  *outHeight = bestHeight;
  return false;
}

std::intptr_t defaultWindowProc(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  switch (message) {
    case platform::kMsgClose:
    case platform::kMsgDestroy:
      // Makes getMessage end the loop in windowThreadMain. The quit flag set next also keeps
      // runVirtualVBlankPass from running queued copies.
      platform::postQuitMessage(0);
      g_engineQuitFlag = true;
      return 0;
    case platform::kMsgDisplayChange: return 0;
    default: return platform::defWindowProc(window, message, wParam, lParam);
  }
}

int winMain(int (*gameMain)()) {
  CWinTargetSystem::create(nullptr);
  const int result = gameMain();
  CWinTargetSystem::release();
  return result;
}

}  // namespace Dovk::Core::System
