#pragma once
// A pause menu on the animation component with its sprite file written, its load callback run and
// its sounds recorded; the input records (buttons, pad 0, keyboard, mouse and cursor) start neutral
// with the default bindings, and everything the menu reads or writes is put back afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/Cursor.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "game/menu/PauseMenu.h"
#include "game/world/ObjectSound.h"
#include "game/world/TimeChannels.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"
#include "tests/game/world/AnimeTestSupport.h"

namespace Tavrin::menutest {

// The sound-table rows of the menu, named after their row.
inline std::vector<stcSeString> menuSounds() {
  std::vector<stcSeString> rows;
  for (int id : {kMenuSeOpen, kMenuSeClose, kMenuSeCursor, kMenuSeDecide, kMenuSeCancel, kMenuSeCursorSecond}) {
    stcSeString row;
    std::memset(&row, 0, sizeof row);
    row.id = id;
    std::snprintf(row.eventName, sizeof row.eventName, "se%d", id);
    rows.push_back(row);
  }
  return rows;
}

// Saves and restores the input globals the menu reads, and leaves them neutral meanwhile: input
// enabled for player 0, default bindings, nothing held, no mouse bits, time channel A ticking, the
// cursor readable on a 960 x 544 viewport (so that logical and client pixels are the same) but
// parked outside the screen.
class MenuInputState {
 public:
  MenuInputState() {
    savedBindings_ = g_keyBindings;
    savedPlayer_ = g_activePlayer;
    savedDevice_ = g_lastInputDevice;
    savedController_ = g_controllerPresent;
    std::memcpy(savedPressed_, g_buttonPressed, sizeof savedPressed_);
    savedInputEnabled_ = g_inputEnabled.load();
    savedCursorEnabled_ = g_cursorEnabled;
    savedMouseInput_ = g_mouseInputEnabled;
    savedActive_ = getScreenInfo().active.load();
    savedArea_[0] = g_cursorArea.left.load();
    savedArea_[1] = g_cursorArea.top.load();
    savedArea_[2] = g_cursorArea.right.load();
    savedArea_[3] = g_cursorArea.bottom.load();
    savedLanguage_ = g_languageId;

    for (int b = 0; b < kGameButtonCount; ++b) {
      g_keyBindings.keyboard[b] = {kInputDeviceKeyboard, kDefaultKeyboardCodes[b]};
      g_keyBindings.controller[b] = {kInputDeviceController, static_cast<std::int32_t>(kDefaultControllerMasks[b])};
    }
    g_activePlayer = 0;
    g_inputEnabled = 1;
    g_cursorEnabled = true;
    g_mouseInputEnabled = true;
    getScreenInfo().active = 1;
    g_cursorArea.left = 0;
    g_cursorArea.top = 0;
    g_cursorArea.right = kLogicalScreenWidth;
    g_cursorArea.bottom = kLogicalScreenHeight;
    g_languageId = 0;
    // Nothing held from before: the menu reads the sticks and keys as they are.
    Dovk::Input::resetPads();
    Dovk::Input::g_keyboard = Dovk::Input::CKeyboard{};
    clearInput();
    g_cursorRelX = -100;
    g_cursorRelY = -100;
  }
  ~MenuInputState() {
    clearInput();
    Dovk::Input::resetPads();
    Dovk::Input::g_keyboard = Dovk::Input::CKeyboard{};
    g_keyBindings = savedBindings_;
    g_activePlayer = savedPlayer_;
    g_lastInputDevice = savedDevice_;
    g_controllerPresent = savedController_;
    std::memcpy(g_buttonPressed, savedPressed_, sizeof savedPressed_);
    g_inputEnabled = savedInputEnabled_;
    g_cursorEnabled = savedCursorEnabled_;
    g_mouseInputEnabled = savedMouseInput_;
    getScreenInfo().active = savedActive_;
    g_cursorArea.left = savedArea_[0];
    g_cursorArea.top = savedArea_[1];
    g_cursorArea.right = savedArea_[2];
    g_cursorArea.bottom = savedArea_[3];
    g_cursorRelX = 0;
    g_cursorRelY = 0;
    g_languageId = savedLanguage_;
  }
  MenuInputState(const MenuInputState&) = delete;
  MenuInputState& operator=(const MenuInputState&) = delete;

  // The edges of one frame gone: no button pressed, no mouse bits, no repeat.
  static void clearInput() {
    std::memset(g_buttonPressed, 0, sizeof g_buttonPressed);
    g_mouseBits = 0;
    g_cursorMoved = false;
    Dovk::Input::g_pads[0].m_pressed = 0;
    Dovk::Input::g_pads[0].m_repeat = 0;
    std::memset(Dovk::Input::g_keyboard.m_pressed, 0, sizeof Dovk::Input::g_keyboard.m_pressed);
    std::memset(Dovk::Input::g_keyboard.m_repeat, 0, sizeof Dovk::Input::g_keyboard.m_repeat);
  }
  // The cursor at logical (x, y).
  static void pointAt(int x, int y) {
    g_cursorRelX = x;
    g_cursorRelY = y;
  }

 private:
  stcKeyBindings savedBindings_{};
  int savedPlayer_ = 0;
  int savedDevice_ = 0;
  bool savedController_ = false;
  std::uint8_t savedPressed_[kGameButtonCount] = {};
  std::uint8_t savedInputEnabled_ = 0;
  bool savedCursorEnabled_ = false;
  bool savedMouseInput_ = true;
  std::uint8_t savedActive_ = 0;
  int savedArea_[4] = {};
  std::int16_t savedLanguage_ = 0;
};

// Every motion the menu's sprites play, each a 100-frame sequence.
inline std::vector<std::uint16_t> menuMotions() {
  std::vector<std::uint16_t> motions = {2000, 500, 501,  390,  800,  302,  303,  316,  326,  315,  325, 345, 346,
                                        347,  348, 400,  401,  422,  423,  426,  432,  433,  436,  437, 442, 450,
                                        451,  452, 1000, 1001, 1900, 1901, 1010, 1011, 1015, 1016, 690, 10,  790};
  for (int m = 100; m <= 123; ++m) motions.push_back(static_cast<std::uint16_t>(m));
  // The display page's value motions for both settings, with and without the cursor.
  for (int m : {424, 425, 427, 434, 435, 438, 439, 443}) motions.push_back(static_cast<std::uint16_t>(m));
  for (int m = 460; m <= 467; ++m) motions.push_back(static_cast<std::uint16_t>(m));
  for (int m : {310, 320, 330, 340, 350, 360, 370, 410, 420, 430, 440}) {
    motions.push_back(static_cast<std::uint16_t>(m));
    motions.push_back(static_cast<std::uint16_t>(m + 1));
  }
  for (int row = 0; row < 12; ++row) {
    motions.push_back(static_cast<std::uint16_t>(1100 + 10 * row));
    motions.push_back(static_cast<std::uint16_t>(1101 + 10 * row));
  }
  return motions;
}

struct stcSoundCall {
  std::uint32_t object;
  std::string event;
  bool operator==(const stcSoundCall&) const = default;
};

// The menu's sprite set: every motion a 100-frame sequence over one 4 x 4 quad.
inline animetest::MrwSet menuSpriteSet() {
  std::vector<animetest::MrwSequence> sequences;
  for (std::uint16_t motion : menuMotions()) {
    sequences.push_back(animetest::sequence(motion, {{0, 0}, {99, 8}}));
  }
  return animetest::dataSet(clsPauseMenu::kAnimeDataId, sequences, animetest::quadPart());
}

class MenuFixture : public animetest::AnimeFixture {
 protected:
  MenuFixture() {
    savedSave_ = std::make_unique<stcSaveData>(g_saveData);
    writeSets(clsPauseMenu::kAnimeFile, {menuSpriteSet()});
    g_dbTables.seStrings = menuSounds();
    g_objectSoundHooks.newGameObject = [this] { return ++lastObject; };
    g_objectSoundHooks.releaseGameObject = [this](std::uint32_t id) { released.push_back(id); };
    g_objectSoundHooks.postEvent = [this](std::uint32_t id, const char* name) { sounds.push_back({id, name}); };
    g_timeChannels[TIME_CHANNEL_A].tick = true;
  }
  ~MenuFixture() override {
    menu.reset();
    g_saveData = *savedSave_;
  }

  // A menu whose sprites are attached (its load callback has run).
  void makeMenu() {
    menu = std::make_unique<clsPauseMenu>();
    loadAll();
    ASSERT_TRUE(menu->dimmer_.isAttached());
    ASSERT_NE(menu->dimmer_.currentPlayer(), nullptr);
  }
  // One frame of the open menu with this frame's input; the edges go afterwards.
  void frame() {
    menu->update();
    MenuInputState::clearInput();
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) frame();
  }
  static void press(int button) { g_buttonPressed[button] = 1; }
  // A direction or button repeating on pad 0 this frame (its first frame or a repeat).
  static void repeat(int button) {
    Dovk::Input::g_pads[0].m_repeat |= static_cast<std::uint32_t>(g_keyBindings.controller[button].code);
  }
  // The cursor moved onto (x, y) this frame.
  static void hoverAt(int x, int y) {
    MenuInputState::pointAt(x, y);
    g_cursorMoved = true;
  }
  // The centre of a hit rectangle of the menu.
  void hoverRect(int index) {
    const stcMenuRect& r = menu->hitRects_[index];
    hoverAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // A left click (the button's release) at (x, y).
  static void clickAt(int x, int y) {
    MenuInputState::pointAt(x, y);
    g_mouseBits |= kMouseLeftReleased;
  }
  // The centre of a hit rectangle of the menu.
  void clickRect(int index) {
    const stcMenuRect& r = menu->hitRects_[index];
    clickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Opens the menu and runs the opening up to the page's active frame.
  void openToPage() {
    menu->open(0);
    frames(kMenuFadeFrames);
  }
  // Alpha of a sprite's tint.
  static std::uint32_t alphaOf(const clsAnime& anime) {
    const Dovk::Mirrow::CGraAnmPlayer* player = anime.currentPlayer();
    return player != nullptr ? player->colour_ >> 24 : 0xFFFFFFFFu;
  }
  std::vector<std::string> soundNames() const {
    std::vector<std::string> names;
    for (const stcSoundCall& call : sounds) names.push_back(call.event);
    return names;
  }

  MenuInputState input;
  std::unique_ptr<clsPauseMenu> menu;
  std::uint32_t lastObject = 40;
  std::vector<std::uint32_t> released;
  std::vector<stcSoundCall> sounds;

 private:
  std::unique_ptr<stcSaveData> savedSave_;
};

}  // namespace Tavrin::menutest
