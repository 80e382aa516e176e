#include "game/framework/GameWindowProc.h"

#include "game/framework/Cursor.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "platform/sound/SoundEngine.h"
#include "platform/ui/MessageBox.h"
#include "source/Core/system/WinTargetSystem.h"
#include "source/Gra/win/GraMgrWin.h"

namespace Tavrin {

std::atomic<std::uint8_t> g_minimisedByGame{0};

namespace {

using Dovk::Core::System::CWinTargetSystem;

// The sound engine is told only once the sound manager is up, and only on a change of the active
// state.
void suspendSound(const clsScreenInfo& info) {
  if (info.soundReady != 0 && info.active != 0) platform::sound::soundEngine().suspend(false);
}

void wakeSound(const clsScreenInfo& info) {
  if (info.soundReady != 0 && info.active == 0) platform::sound::soundEngine().wakeUpFromSuspend();
}

void deactivate(clsScreenInfo& info) {
  suspendSound(info);
  info.active = 0;
  g_inputEnabled = 0;
}

void activate(clsScreenInfo& info) {
  wakeSound(info);
  info.active = 1;
  g_inputEnabled = 1;
}

// Alt+Enter: full screen goes back to a window; a window, or borderless by way of a window, goes
// to exclusive full screen at the display mode nearest the client size.
void altEnter(clsScreenInfo& info) {
  if (info.fullScreen != 0) {
    info.toggleFullScreen(0);
    return;
  }
  if (info.borderless != 0) info.toggleFullScreen(0);
  // Remembers the window's place and size, then full screen at the nearest display mode.
  info.toggleFullScreen(1);
}

// The close box of a window asks first; in full screen there is no box to see. A game that is
// ending already (the question answered yes, Alt+F4) asks nothing more: the answer would come after
// the frame loop has ended, with the main thread waiting for this one.
void confirmQuit(platform::WindowHandle window, clsScreenInfo& info) {
  if (info.quit != 0) return;
  if (info.fullScreen != 0) {
    info.quit = 1;
    return;
  }
  const std::uint8_t inputWas = g_inputEnabled;
  g_inputEnabled = 0;
  platform::MessageBoxRequest box;
  if (languageId() == 1) {
    box.text = "ゲームを終了しますか？";
    box.caption = "終了確認";
  } else {
    box.text = "Do you want to exit the game?";
    box.caption = "Quit";
  }
  box.buttons = platform::MessageBoxButtons::YesNo;
  box.icon = platform::MessageBoxIcon::Information;
  box.topmost = true;
  box.owner = window;
  if (platform::showMessageBox(box) == platform::kAnswerYes) info.quit = 1;
  g_inputEnabled = inputWas;
  platform::showWindow(window, platform::ShowCommand::Restore);
}

void activateApp(platform::WindowHandle window, clsScreenInfo& info, bool activated) {
  const CWinTargetSystem* target = CWinTargetSystem::s_singleton;
  if (!activated && target != nullptr && target->m_fullScreen) {
    // Leaving a full-screen game for another program: drop to a minimised window.
    info.applyWindowMode(0, info.clientWidth, info.clientHeight);
    platform::showWindow(window, platform::ShowCommand::MinimizeNoActivate);
    suspendSound(info);
    info.active = 0;
    g_minimisedByGame = 1;
  } else if (activated && platform::isWindowMinimized(window) && g_minimisedByGame != 0) {
    platform::showWindow(window, platform::ShowCommand::Restore);
    // Height 0: the saved height applies.
    info.applyWindowMode(1, info.clientWidth, 0);
    wakeSound(info);
    info.active = 1;
    g_minimisedByGame = 0;
  }
}

}  // namespace

std::intptr_t gameWindowProc(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
  clsScreenInfo& info = getScreenInfo();
  switch (message) {
    case platform::kMsgCreate: cursorShow(false); return platform::defWindowProc(window, message, wParam, lParam);
    case platform::kMsgDestroy: info.quit = 1; return 0;
    case platform::kMsgSize: {
      platform::Rect rect;
      if (!platform::getClientRect(window, rect) || info.switching != 0) return 0;
      info.updateClientSize();
      // Display changes are carried out later on the main thread, and each one sends size
      // messages of its own, which must not ask for another change (on Windows they come while
      // the switch is still under way and are ignored): none is asked for while a change is queued
      // or running, nor for a size the graphics manager already has.
      const Dovk::Gra::CGraMgrWin::Use manager;
      if (!manager || manager->displayChangePending() ||
          (manager->screenWidth == info.clientWidth && manager->screenHeight == info.clientHeight)) {
        return 0;
      }
      if (info.borderless != 0) {
        manager->resizeTarget(static_cast<std::uint32_t>(info.clientWidth.load()),
                              static_cast<std::uint32_t>(info.clientHeight.load()));
        manager->resizeBuffers(static_cast<std::uint32_t>(info.bufferWidth.load()),
                               static_cast<std::uint32_t>(info.bufferHeight.load()));
      } else {
        manager->changeDisplayMode(static_cast<std::uint32_t>(info.clientWidth.load()),
                                   static_cast<std::uint32_t>(info.clientHeight.load()), info.fullScreen != 0);
      }
      return 0;
    }
    case platform::kMsgActivate:
      if (platform::lowWord(wParam) != 0 && platform::highWord(wParam) == 0) {
        activate(info);
      } else {
        deactivate(info);
      }
      return platform::defWindowProc(window, message, wParam, lParam);
    case platform::kMsgClose: confirmQuit(window, info); return 0;
    case platform::kMsgActivateApp: activateApp(window, info, wParam != 0); return 0;
    case platform::kMsgDisplayChange:
    case platform::kMsgImeSetContext: return 0;
    case platform::kMsgSysKeyDown:
      if (wParam == platform::kKeyReturn) {
        altEnter(info);
      } else if (wParam == platform::kKeyF4) {
        info.quit = 1;
      }
      // Any other key with Alt is swallowed: no system menu.
      return 0;
    case platform::kMsgSysCommand: {
      const std::uintptr_t command = wParam & 0xFFF0;
      if (command == platform::kSysCommandMonitorPower || command == platform::kSysCommandScreenSave) return 0;
      return platform::defWindowProc(window, message, wParam, lParam);
    }
    case platform::kMsgSizing: deactivate(info); return 0;
    case platform::kMsgEnterSizeMove:
      deactivate(info);
      info.savedWidth = info.clientWidth.load();
      info.savedHeight = info.clientHeight.load();
      info.switching = 1;
      return 0;
    case platform::kMsgExitSizeMove:
      activate(info);
      info.updateClientSize();
      if (info.clientWidth != info.savedWidth || info.clientHeight != info.savedHeight) {
        requestDisplayChange(info.clientWidth, info.clientHeight, false);
      }
      info.switching = 0;
      return 0;
    default: return platform::defWindowProc(window, message, wParam, lParam);
  }
}

void resetWindowProcState() { g_minimisedByGame = 0; }

}  // namespace Tavrin
