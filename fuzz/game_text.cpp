// Feeds arbitrary bytes to the game text functions as a text from the string tables: the language
// forms, the icon placeholders for both devices, splitting and the icon walk of a line. The first
// byte picks the language and the device; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzQuiet.h"
#include "game/framework/GameText.h"
#include "game/framework/KeyBindings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  if (size == 0 || size > 1u << 16) return 0;
  const std::uint8_t choice = data[0];
  // The text as the tables give it: up to its first terminator.
  const auto* characters = reinterpret_cast<const char*>(data + 1);
  const std::string text(characters, strnlen(characters, size - 1));
  using namespace Tavrin;
  g_controllerPresent = (choice & 2) != 0;
  g_lastInputDevice = (choice & 4) != 0 ? kInputDeviceKeyboard : kInputDeviceController;
  const std::int32_t language = (choice & 1) != 0 ? 1 : 0;

  const std::string full = Tavrin::textToFullWidth(text, language);
  const std::string expanded = Tavrin::textExpandIcons(full);
  std::vector<std::string> lines;
  Tavrin::textSplit(expanded, lines, '/');
  // No font is loaded: the walk measures with the fallback advances and draws nothing.
  Tavrin::textDrawIcons(0, full, 0.0f, 0.0f, 0.0f, 16.0f, 16.0f, 2.0f, 0xFFFFFFFFu, 0.5f);
  Tavrin::textDraw(lines, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 1, 1, 0);
  return 0;
}
