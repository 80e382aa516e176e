/*
 * Supplies small helpers for the menu pages: text fades, string and flag lookups, free cursor
 * input and highlight motions. Cursor movement and zoom are read from sticks, bound keys and the
 * mouse wheel, and reading a held direction also updates the last input device. A highlight is
 * restarted, drawn and ended through its animation's frame, from which the alpha of its text is
 * derived, so no separate fade counter is kept.
 */
#include "game/menu/MenuInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/Database.h"
#include "game/framework/Cursor.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenInfo.h"
#include "game/menu/PauseMenu.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"

namespace Tavrin::menuinternal {

namespace {

constexpr float kFreeCursorZoomMin = 0.5f;
constexpr float kFreeCursorZoomMax = 1.0f;
// The frame from which a highlight's motion plays its ending.
constexpr std::uint32_t kHighlightEndFrame = 21;

// Held on pad 0 (the pad becomes the last device and the mouse cursor hides), else on the
// keyboard (which becomes the last device).
bool isDirectionHeld(int button) {
  // The pad is tested first, so it becomes the last device when both are held.
  const auto mask = static_cast<std::uint32_t>(g_keyBindings.controller[button].code);
  if ((Dovk::Input::g_pads[0].m_held & mask) != 0) {
    g_lastInputDevice = kInputDeviceController;
    cursorShow(false);
    return true;
  }
  if (Dovk::Input::g_keyboard.isOn(g_keyBindings.keyboard[button].code)) {
    g_lastInputDevice = kInputDeviceKeyboard;
    return true;
  }
  return false;
}

}  // namespace

// Rises to 255 at frame length, then falls until twice that. With length 10, frame 4 gives 102,
// frame 10 gives 255 and frame 15 gives 129.
std::uint32_t menuTextFadeAlpha(int frame, int length) {
  if (length <= 0 || frame < 0 || frame >= 2 * length) return 0;
  const auto f = static_cast<unsigned>(frame);
  const auto n = static_cast<unsigned>(length);
  if (f < n) return f * 255u / n;
  // The falling formula would give 256 here, one more than a byte holds.
  if (f == n) return 255u;
  return 511u - f * 255u / n;
}

// A field may be filled to its end without a terminator, so the length is bounded by its size.
std::string menuText(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

const stcString* findMenuString(int id) { return dbFindString(dbStringTable(), id); }

bool isStageVisited(int stageId) { return menuFlag(kFlagStageVisitedBase, stageId) != 0; }

bool isItemCollected(int itemId) { return menuFlag(kFlagCollectionFirst, itemId) != 0; }

void readFreeCursorInput(float& x, float& y) {
  x = static_cast<float>(inputGetLeftStickX()) / 128.0f;
  y = static_cast<float>(inputGetLeftStickY()) / 128.0f;
  // The dead zone is round: the length of the deflection counts, not each axis.
  if (std::sqrt(x * x + y * y) < 0.5f) {
    x = 0.0f;
    y = 0.0f;
  }
  // This skips only the held buttons; the stick's values are still returned.
  if (g_inputEnabled.load() == 0 || g_activePlayer != 0) return;
  if (isDirectionHeld(BUTTON_LEFT)) x -= 0.5f;
  if (isDirectionHeld(BUTTON_RIGHT)) x += 0.5f;
  if (isDirectionHeld(BUTTON_UP)) y -= 0.5f;
  if (isDirectionHeld(BUTTON_DOWN)) y += 0.5f;
}

float stepFreeCursorZoom(float zoom) {
  const std::int32_t stick = inputGetRightStickY();
  // Deflections up to 63 are ignored. At 64 the zoom shrinks by 0.0075 a call.
  if (std::abs(stick) > 63) zoom -= static_cast<float>(stick) / 128.0f * 0.015f;
  if ((g_mouseBits & kMouseWheelAbove) != 0) {
    zoom += 0.1f;
  } else if ((g_mouseBits & kMouseWheelBelow) != 0) {
    zoom -= 0.1f;
  }
  return std::clamp(zoom, kFreeCursorZoomMin, kFreeCursorZoomMax);
}

std::uint32_t highlightTextAlpha(const clsAnime& anime, std::uint8_t pageAlpha) {
  const Dovk::Mirrow::CGraAnmPlayer* player = anime.currentPlayer();
  const double frame = player != nullptr ? player->frame_ : 0.0;
  const double a = pageAlpha;
  // With a page alpha of 200, frame 10 gives 100, frame 20 gives 200 and frame 40 gives 0.
  const double alpha = frame <= 20.0 ? a * frame / 20.0 : a - a * (frame - 20.0) / 20.0;
  // Past frame 40 the value is negative, and casting that to unsigned would be undefined.
  return alpha <= 0.0 ? 0u : static_cast<std::uint32_t>(alpha);
}

void endHighlight(clsAnime& anime) {
  Dovk::Mirrow::CGraAnmPlayer* player = anime.currentPlayer();
  if (player == nullptr) return;
  player->release_ = 1;
  // Jumping just past frame 20 puts the text on its falling side at once.
  player->setFrame(kHighlightEndFrame);
}

void restartHighlight(clsAnime& anime, int motion) {
  // A motion given again keeps its frame: passing through 0 restarts it.
  anime.setMotion(0);
  anime.setMotion(motion);
}

std::uint32_t drawHighlightSprite(clsAnime& anime, float x, float y, float zoom, std::uint8_t pageAlpha) {
  anime.setScale(zoom, zoom);
  anime.setPosition(clsVector3{x, y, -0.5f, 1.0f});
  requestSprite(anime);
  return highlightTextAlpha(anime, pageAlpha);
}

}  // namespace Tavrin::menuinternal
