#include "game/framework/GameMain.h"

#include "game/framework/GameOptions.h"
#include "platform/ui/Window.h"
#include "source/Core/Core.h"
#include "source/Core/system/VirtualVBlank.h"
#include "source/Core/system/WinTargetSystem.h"

using Dovk::Core::System::CWinTargetSystem;

int gameMain() {
  Dovk::Core::initialize();

  CWinTargetSystem* target = CWinTargetSystem::s_singleton;
  if (!target->createWindow(1280, 720, 0, "Tavrin", 101)) {
    Dovk::Core::terminate();
    return 1;
  }

  g_vblankRate = 60;
  std::int64_t frame = 0;
  while (!g_engineQuitFlag) {
    Dovk::Core::update();
    Dovk::Core::System::waitVBlank();
    if (++frame == g_gameOptions.frames) platform::postMessage(target->m_window, platform::kMsgClose, 0, 0);
  }

  Dovk::Core::terminate();
  return 0;
}
