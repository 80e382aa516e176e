#pragma once
// The game's window procedure. It runs on the engine's window thread ("WinProcThread"), installed
// as the target system's window procedure before the graphics module creates the window, and keeps
// the screen information current: activation, sizes, the three window modes, Alt+Enter, Alt+F4
// and the quit confirmation. It talks to the frame loop only through the atomic fields of
// clsScreenInfo and g_inputEnabled; display changes it asks of the graphics manager are carried out
// on the main thread at the next present.
#include <atomic>
#include <cstdint>

#include "platform/ui/Window.h"

namespace Tavrin {

// Set when the game minimised itself after losing activation in full screen; regaining activation
// then restores full screen.
extern std::atomic<std::uint8_t> g_minimisedByGame;

std::intptr_t gameWindowProc(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam);

void resetWindowProcState();

}  // namespace Tavrin
