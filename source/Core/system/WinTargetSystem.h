#pragma once
// The engine's target system: one static object holding the window, the thread that owns it
// ("WinProcThread"), the window settings, the window procedure and a message hook. The window is
// created and pumped on its own thread; everything else only reads the handle.
#include <atomic>
#include <cstdint>

#include "platform/ui/Window.h"
#include "source/Core/CString.h"
#include "source/Core/Thread.h"

namespace Dovk::Core::System {

// Called by the message loop before dispatch; a non-zero result consumes the message.
using MessageHook = int (*)(platform::MessageRecord* message);

// Messages posted by the game's cursor code: show and hide the cursor.
constexpr std::uint32_t kMsgShowCursor = 0x800A;
constexpr std::uint32_t kMsgHideCursor = 0x800B;

class CWinTargetSystem {
 public:
  static CWinTargetSystem* s_singleton;
  static void create(void* instance);
  static void release();

  // Creates the window on a new window thread and returns once it exists: mode 1 full screen,
  // 2 borderless, anything else a framed window. False when the window could not be made.
  bool createWindow(int width, int height, int mode, const char* title, std::uint32_t iconId);
  // The display mode of the window's monitor nearest to width x height: true with an exact match,
  // false with the nearest one (both written to the outputs) or when the window is missing.
  bool findDisplayMode(int* outWidth, int* outHeight, int width, int height);

  void* m_instance = nullptr;
  std::atomic<platform::WindowHandle> m_window{nullptr};
  CThread* m_windowThread = nullptr;
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  bool m_fullScreen = false;
  CString m_title;
  std::atomic<MessageHook> m_messageHook{nullptr};
  platform::WindowProc m_windowProc = nullptr;
  std::int32_t m_windowPos[2] = {0, 0};
  platform::Rect m_clientRect{};
  platform::Rect m_windowRect{};
  bool m_borderless = false;
  bool m_vsync = false;

  // What the creator hands to the window thread.
  struct SStartBlock {
    platform::WindowProc windowProc;
    void* instance;
    const char* title;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t iconId;
    bool fullScreen;
    bool borderless;
    std::atomic<platform::WindowHandle> window{nullptr};
    std::atomic<bool> failed{false};
    std::atomic<MessageHook>* messageHook;
    std::int32_t x;
    std::int32_t y;
  };

 private:
  static unsigned windowThreadMain(void* startBlock);
  SStartBlock m_startBlock;
};

// The window procedure used when m_windowProc is null: closing ends the message loop and sets
// g_engineQuitFlag.
std::intptr_t defaultWindowProc(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam);

// The process entry: creates the target system, runs the game's main function, releases the
// target system. Returns the game's result.
int winMain(int (*gameMain)());

}  // namespace Dovk::Core::System
