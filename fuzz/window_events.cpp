// Any bytes as a run of window-system events (SDL_Event records back to back): the messages made
// of them are only those the window procedure knows, every sizing move is whole (entered, sized,
// left, in that order), and no event makes more than a handful of messages.
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ui/Window.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The first bytes give the size the program set last, small so that resizes can match it.
  const int width = data[0] % 8 * 100;
  const int height = data[1] % 8 * 100;
  data += 2;
  size -= 2;
  const std::vector<platform::MessageRecord> messages = platform::translateEventsForTesting(data, size, width, height);
  const std::size_t events = (size + sizeof(SDL_Event) - 1) / sizeof(SDL_Event);
  if (messages.size() > events * 4) std::abort();
  int moves = 0;
  bool sizing = false;
  for (const platform::MessageRecord& message : messages) {
    if (message.window != nullptr) std::abort();
    switch (message.message) {
      case platform::kMsgEnterSizeMove:
        if (moves != 0) std::abort();
        moves = 1;
        sizing = false;
        break;
      case platform::kMsgSizing:
        if (moves != 1) std::abort();
        sizing = true;
        break;
      case platform::kMsgExitSizeMove:
        if (moves != 1 || !sizing) std::abort();
        moves = 0;
        break;
      case platform::kMsgKeyDown:
      case platform::kMsgKeyUp:
      case platform::kMsgSysKeyDown:
      case platform::kMsgSysKeyUp:
        if (message.wParam == 0) std::abort();
        break;
      case platform::kMsgClose:
      case platform::kMsgSize:
      case platform::kMsgActivate:
      case platform::kMsgActivateApp:
      case platform::kMsgDisplayChange: break;
      default: std::abort();
    }
  }
  if (moves != 0) std::abort();
  return 0;
}
