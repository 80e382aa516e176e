// The pause menu's tables of any content as its pages use them: the castle map (map table, its
// pictures, the stages' collection items), the collection board (board table, items, pictures),
// the menu, map, collection and note strings, the fonts' spacing, the time attacks and their
// trophies, and the save's fields and flags the menu reads (held as the save file's reader holds
// them), filled from the bytes. The real menu opens on the map or the collection page and runs
// frame by frame with buttons, repeats, clicks and cursor places from the bytes, every frame drawn
// on the recording graphics device with the sample tree's sprite bank, picture sheets and fonts:
// the rooms, corridors, markers, items, highlights, record list, notes and dialogs. A travel or
// a time attack chosen on the map starts a stage task with its record as the game starts one,
// which starts the attack, reaches its goal or is cleared; the trophies are checked at the end.
// Everything must stay inside the tables, the save image, the sheets and the int range.
//
// The sprite bank, its sheets and the fonts are written once into "data/" of the current folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzFields.h"
#include "fuzz/FuzzGraphics.h"
#include "fuzz/FuzzQuiet.h"
#include "game/Database.h"
#include "game/framework/Cursor.h"
#include "game/framework/GameState.h"
#include "game/framework/GameText.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "game/framework/TextureManager.h"
#include "game/framework/TimeAttackRecords.h"
#include "game/menu/MenuHooks.h"
#include "game/menu/PauseMenu.h"
#include "game/stage/Task_MainGame.h"
#include "game/stage/TimeAttack.h"
#include "game/world/Anime.h"
#include "game/world/ObjectSound.h"
#include "game/world/TimeChannels.h"
#include "source/Core/Core.h"
#include "source/File/File.h"
#include "source/File/FileModule.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/TextureFormat.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/GraUtil/GraUtil.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleData.h"

using namespace Tavrin;

namespace {

using Dovk::Gra::CGraTexWin;

void runLoads() {
  for (int step = 0; step < 1000 && !getLoadManager().isIdle(); ++step) {
    Dovk::File::update();
    getLoadManager().update();
  }
}

// The sample tree's content: the menu's part marks the items of the stages the other parts add.
tools::SampleContent sampleTree() {
  tools::SampleContent sample;
  for (const tools::SampleContribution add : tools::sampleContributions()) add(sample);
  return sample;
}

// The graphics and animation modules on the recording device with the menu's sprite bank loaded
// and kept loaded, the fonts set up and the texture table's mark and icon sheet made: once for the
// whole run.
struct MenuWorld {
  MenuWorld() {
    const tools::SampleContent sample = sampleTree();
    if (!tools::writeSampleBank(".", sample, clsPauseMenu::kAnimeFile) || !tools::writeSampleFonts(".")) std::abort();
    Dovk::File::initialize(nullptr);
    Dovk::Mirrow::CGraAnmInitParam anime;
    anime.playerCount = 160;
    Dovk::Mirrow::initialize(&anime);
    Dovk::Mirrow::g_anmTimeScale = 1.0f;
    loadFontFiles();
    runLoads();
    buildCharacterTable();
    // The fonts hold files of the file module's table, which goes at exit before the fonts would.
    std::atexit(releaseFontFiles);
    for (const stcTextureData& record : sample.textures) {
      const int size = record.textureNumber == 800 ? 128 : 2048;
      std::vector<std::uint32_t> texels(static_cast<std::size_t>(size) * 128, 0xFFFFFFFFu);
      CGraTexWin* texture = nullptr;
      Dovk::Gra::CGraTexMgr::s_singleton->createTexture(
          texture, texels.data(), static_cast<std::uint32_t>(size), 128u, static_cast<std::uint32_t>(texels.size() * 4),
          Dovk::Gra::kTextureFormatBgra8888, 0, record.memberName, 0, false, 0, 0);
      if (texture == nullptr) std::abort();
      getTextureManager().entry(record.id).texture = texture;
      textureRows.push_back(record);
    }
    // The bank stays loaded for every menu of the run.
    holder.setup(clsPauseMenu::kAnimeBank, clsPauseMenu::kAnimeFile, clsPauseMenu::kAnimeDataId, 2000);
    runLoads();
  }

  // One 2D pass on the 960 x 544 screen.
  void drawFrame(clsPauseMenu& menu) {
    Dovk::Gra::CGraOnceHeap::s_singleton->flip(true);
    auto& cameras = *Dovk::Framework::GraUtil::CGraOrthoCameraMgr::s_singleton;
    cameras.setOrtho(0, 0, 960, 0, 544, -100, 100);
    cameras.selectCamera(0);
    Dovk::Gra::Renderer::CGraRenderer& r = *graphics.renderer;
    r.reset();
    Dovk::Gra::CGraMgrWin::instance()->bindDefaultTargets(&r);
    r.projection_ = cameras.currentCamera()->projection_;
    Dovk::Core::getIdentityMatrix(r.view_);
    r.matricesChanged_ = true;
    r.beginScene();
    Dovk::Framework::GraUtil::g_graUtilRenderer = &r;
    setTextRenderer(&r);
    menu.draw();
    r.endScene();
    r.flushAndRender();
    Dovk::Framework::GraUtil::g_graUtilRenderer = nullptr;
    setTextRenderer(nullptr);
    // The frame is shown: the scratch buffers of the draws go back to their pools.
    Dovk::Gra::CGraMgrWin::instance()->flip();
    graphics.backend.clearLog();
  }

  // The sprites' players come from the once heap: room for the menu's many.
  stcFuzzGraphics graphics{8};
  std::vector<stcTextureData> textureRows;
  clsAnime holder;
};

// Input as the window's thread leaves it for a frame of the menu: player 0, input on, the default
// bindings, the cursor on a 960 x 544 client, time channel A ticking.
void neutralInput() {
  inputSetDefaultBindings();
  g_activePlayer = 0;
  g_inputEnabled = 1;
  g_cursorEnabled = true;
  g_mouseInputEnabled = true;
  getScreenInfo().active = 1;
  g_cursorArea.left = 0;
  g_cursorArea.top = 0;
  g_cursorArea.right = kLogicalScreenWidth;
  g_cursorArea.bottom = kLogicalScreenHeight;
  g_cursorRelX = -100;
  g_cursorRelY = -100;
  g_timeChannels[TIME_CHANNEL_A].tick = true;
}

void clearFrameInput() {
  std::memset(g_buttonPressed, 0, sizeof g_buttonPressed);
  g_mouseBits = 0;
  g_cursorMoved = false;
  Dovk::Input::g_pads[0].m_pressed = 0;
  Dovk::Input::g_pads[0].m_repeat = 0;
}

// One frame's input: a button press, a repeat of a button on pad 0 (a direction, say), the mouse's
// buttons and the cursor's place.
void frameInput(clsFuzzFields& in) {
  const std::uint8_t what = in.byte();
  if ((what & 1) != 0) g_buttonPressed[in.byte() % kGameButtonCount] = 1;
  if ((what & 2) != 0) {
    Dovk::Input::g_pads[0].m_repeat |=
        static_cast<std::uint32_t>(g_keyBindings.controller[in.byte() % kGameButtonCount].code);
  }
  if ((what & 4) != 0) {
    const std::uint32_t low = in.byte();
    g_mouseBits = low | (static_cast<std::uint32_t>(in.byte() & 3) << 8);
  }
  if ((what & 8) != 0) {
    // The window system's cursor places are 16-bit numbers.
    g_cursorRelX = std::clamp(in.number(), -32768, 32767);
    g_cursorRelY = std::clamp(in.number(), -32768, 32767);
    g_cursorMoved = true;
  }
}

template <class T>
T stringRow(clsFuzzFields& in) {
  T row{};
  row.id = in.number();
  const std::string text = in.text(sizeof row.text - 1);
  std::memcpy(row.text, text.data(), text.size());
  row.font = in.number();
  return row;
}

template <class T>
std::vector<T> stringRows(clsFuzzFields& in, int most) {
  std::vector<T> out(static_cast<std::size_t>(in.count(most)));
  for (T& row : out) row = stringRow<T>(in);
  return out;
}

stcNoteString noteRow(clsFuzzFields& in) {
  stcNoteString row{};
  row.id = in.number();
  row.noteId = in.number();
  row.page = in.number();
  const std::string text = in.text(255);
  std::memcpy(row.text, text.data(), text.size());
  row.font = in.number();
  return row;
}

// The tables of the menu.
void fillTables(clsFuzzFields& in, const MenuWorld& world) {
  g_dbTables.textureData = world.textureRows;
  for (int id : {kMenuSeOpen, kMenuSeClose, kMenuSeCursor, kMenuSeDecide, kMenuSeCancel, kMenuSeCursorSecond}) {
    stcSeString row{};
    row.id = id;
    row.eventName[0] = 's';
    g_dbTables.seStrings.push_back(row);
  }
  g_dbTables.mapTableData = in.rows<stcMapTableData>(8);
  g_dbTables.mapTexture = in.rows<stcMapTexture>(16);
  g_dbTables.mapData = in.rows<stcMapData>(6);
  g_dbTables.collectionTableData = in.rows<stcCollectionTableData>(6);
  g_dbTables.collectionData = in.rows<stcCollectionData>(12);
  g_dbTables.collectionTexture = in.rows<stcCollectionTexture>(12);
  g_dbTables.timeAttack = in.rows<stcTimeAttack>(6);
  g_dbTables.timeAttackTrophy = in.rows<stcTimeAttackTrophy>(6);
  g_dbTables.fontData = in.rows<stcFontData>(4);
  g_dbTables.strings = stringRows<stcString>(in, 40);
  g_dbTables.stringsEn = stringRows<stcString>(in, 40);
  g_dbTables.mapStrings = stringRows<stcMapString>(in, 8);
  g_dbTables.mapStringsEn = stringRows<stcMapString>(in, 8);
  g_dbTables.collectionStrings = stringRows<stcCollectionString>(in, 8);
  g_dbTables.collectionStringsEn = stringRows<stcCollectionString>(in, 8);
  for (std::vector<stcNoteString>* notes : {&g_dbTables.noteStrings, &g_dbTables.noteStringsEn}) {
    for (int n = in.count(6); n > 0; --n) notes->push_back(noteRow(in));
  }
}

// The save as the reader leaves it: flags set by number (a base the menu reads and an offset),
// best times, the time attack, the volumes; then the reader's hold on the fields.
void fillSave(clsFuzzFields& in) {
  static const int kBases[] = {0, 2000, 3000, 5100, 7000, 949, 5400, 41456};
  for (int n = in.count(24); n > 0; --n) {
    const int base = kBases[in.byte() % 8];
    const long long flag = static_cast<long long>(base) + in.number();
    if (flag >= 0 && flag < kFlagCount) g_saveData.flags[flag] = 1;
  }
  for (int n = in.count(8); n > 0; --n) {
    const int id = in.byte() % (kTimeAttackIdLast + 1);
    g_saveData.bestTimes[id] = in.number();
  }
  g_saveData.timeAttackId = in.number();
  g_saveData.timeAttackTimer = in.number();
  g_saveData.bgmVolume = static_cast<std::int16_t>(in.number());
  g_saveData.seVolume = static_cast<std::int16_t>(in.number());
  checkSaveDataFields(g_saveData, "fuzz");
}

// A stage task of stage with the record, as the menu's travel and the game's start make one; its
// time attack starts as its set-up starts it.
std::unique_ptr<clsTask_MainGame> startStageTask(int stage, const stcTimeAttack* record) {
  auto task = std::make_unique<clsTask_MainGame>(1, stage, 0, 0, 0, false, record);
  task->startTimeAttack();
  return task;
}

// What the stage does with a running attack afterwards: the stages of its route and its goal
// reached, the boss that ends it defeated, the quest done, or the stage left.
void playTimeAttack(clsFuzzFields& in, clsTask_MainGame& task) {
  const stcTimeAttack* record = g_saveData.timeAttackId != 0 ? dbFindTimeAttack(g_saveData.timeAttackId) : nullptr;
  g_saveData.timeAttackTimer = in.number();
  for (int n = in.count(3); n > 0; --n) {
    switch (in.byte() % 5) {
      case 0:
        task.checkTimeAttackStage(record != nullptr ? record->routeStages[in.byte() % 5] : in.number(), false, false);
        break;
      case 1: task.checkTimeAttackStage(record != nullptr ? record->goalStage : in.number(), false, true); break;
      case 2: task.clearTimeAttack(); break;
      case 3: task.clearTimeAttackQuest(nullptr); break;
      default: task.checkTimeAttackStage(in.number(), true, true); break;
    }
  }
}

// ---- the seed corpus ----

template <class T>
void writeStringRows(clsFuzzFieldWriter& out, const std::vector<T>& rows, int most) {
  const int n = std::min(static_cast<int>(rows.size()), most);
  out.byte(static_cast<std::uint8_t>(n));
  for (int i = 0; i < n; ++i) {
    const T& row = rows[static_cast<std::size_t>(i)];
    out.number(row.id);
    out.text(std::string(row.text, strnlen(row.text, sizeof row.text)).substr(0, sizeof row.text - 1));
    out.number(row.font);
  }
}

void writeNoteRows(clsFuzzFieldWriter& out, const std::vector<stcNoteString>& rows) {
  const int n = std::min(static_cast<int>(rows.size()), 6);
  out.byte(static_cast<std::uint8_t>(n));
  for (int i = 0; i < n; ++i) {
    const stcNoteString& row = rows[static_cast<std::size_t>(i)];
    out.number(row.id);
    out.number(row.noteId);
    out.number(row.page);
    out.text(std::string(row.text, strnlen(row.text, sizeof row.text)).substr(0, 255));
    out.number(row.font);
  }
}

stcTimeAttack seedTimeAttack(int id, int start, int route, int goalType, int goal) {
  stcTimeAttack r{};
  r.id = id;
  r.startStage = start;
  r.routeStages[0] = route;
  r.goalType = goalType;
  r.goalStage = goal;
  r.setFlags[0] = 700 + id;
  r.clearFlags[0] = 710 + id;
  return r;
}

// One frame's input of the seeds: nothing, or a press of a button.
void seedPress(clsFuzzFieldWriter& out, int button) {
  out.byte(1);
  out.byte(static_cast<std::uint8_t>(button));
}

void seedRepeat(clsFuzzFieldWriter& out, int button) {
  out.byte(2);
  out.byte(static_cast<std::uint8_t>(button));
}

// The sample tree's menu tables with two time attacks from its first stage, its stages visited,
// its items collected, the attacks cleared and the records shown; the map and the collection page
// each taken through its questions, lists and notes.
void writeSeeds(const std::string& folder) {
  tools::SampleContent sample = sampleTree();
  sample.timeAttacks = {seedTimeAttack(1, 101, 102, 0, 102), seedTimeAttack(2, 101, 0, 2, 0)};
  sample.timeAttackTrophies = {{1, 6010, 1, 0, 5, 0, 0}, {2, 6011, 0, 0, 10, 0, 0}};
  stcMapData stage{};
  stage.id = 101;
  stage.collectionId = 2;
  sample.maps = {stage};
  struct Scenario {
    const char* name;
    std::uint8_t options;
    std::vector<std::pair<int, int>> presses;  // (frame, button); a button above 100 repeats it - 100
  };
  const Scenario scenarios[] = {
      {"map_idle", 0x04, {}},
      {"map_time_attack",
       0x04,
       {{14, BUTTON_TRIANGLE}, {28, BUTTON_CROSS}, {42, 100 + BUTTON_LEFT}, {44, BUTTON_CROSS}}},
      {"map_records", 0x04, {{14, BUTTON_SQUARE}, {28, 100 + BUTTON_RIGHT}, {50, BUTTON_CROSS}}},
      {"map_restart", 0x05, {{14, BUTTON_CROSS}, {28, 100 + BUTTON_LEFT}, {30, BUTTON_CROSS}}},
      {"map_reset_record",
       0x04,
       {{14, BUTTON_SELECT}, {28, BUTTON_CROSS}, {40, 100 + BUTTON_LEFT}, {42, BUTTON_CROSS}}},
      {"collection_note", 0x06, {{14, BUTTON_CROSS}, {28, 100 + BUTTON_RIGHT}, {45, BUTTON_CROSS}}},
      {"collection_notice", 0x0F, {{20, 100 + BUTTON_RIGHT}, {40, BUTTON_CIRCLE}}},
      {"collection_items", 0x06, {{14, 100 + BUTTON_RIGHT}, {20, 100 + BUTTON_RIGHT}, {30, BUTTON_CROSS}}},
  };
  for (const Scenario& scenario : scenarios) {
    clsFuzzFieldWriter out;
    out.byte(scenario.options);
    out.byte(95);
    out.number(101);
    out.number(1);
    out.rows(sample.mapTable, 8);
    out.rows(sample.mapTextures, 16);
    out.rows(sample.maps, 6);
    out.rows(sample.collectionTable, 6);
    out.rows(sample.collections, 12);
    out.rows(sample.collectionTextures, 12);
    out.rows(sample.timeAttacks, 6);
    out.rows(sample.timeAttackTrophies, 6);
    out.rows(sample.fonts, 4);
    writeStringRows(out, sample.strings, 40);
    writeStringRows(out, sample.strings, 40);
    writeStringRows(out, sample.mapStrings, 8);
    writeStringRows(out, sample.mapStrings, 8);
    writeStringRows(out, sample.collectionStrings, 8);
    writeStringRows(out, sample.collectionStrings, 8);
    writeNoteRows(out, sample.noteStrings);
    writeNoteRows(out, sample.noteStrings);
    // Flags: stages 101 and 102 visited, items 1 to 3 collected, both attacks cleared, the time
    // attacks shown, area 1's map items.
    const std::pair<int, int> flags[] = {{1, 101}, {1, 102}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {0, 3305}, {5, 1}};
    out.byte(static_cast<std::uint8_t>(std::size(flags)));
    for (const auto& [base, offset] : flags) {
      out.byte(static_cast<std::uint8_t>(base));
      out.number(offset);
    }
    out.byte(2);
    out.byte(1);
    out.number(5000);
    out.byte(2);
    out.number(9000);
    out.number(0);
    out.number(0);
    out.number(3);
    out.number(3);
    for (int frame = 0; frame < 95; ++frame) {
      const auto press = std::find_if(scenario.presses.begin(), scenario.presses.end(),
                                      [frame](const std::pair<int, int>& p) { return p.first == frame; });
      if (press == scenario.presses.end()) {
        out.byte(0);
      } else if (press->second >= 100) {
        seedRepeat(out, press->second - 100);
      } else {
        seedPress(out, press->second);
      }
    }
    // The started attack: its goal reached, then the boss that ends it defeated.
    out.number(3000);
    out.byte(2);
    out.byte(1);
    out.byte(2);
    writeSeedFile(folder, scenario.name, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  writeSeedsWhenAsked(writeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  static MenuWorld* world = new MenuWorld;  // lives as long as the process
  if (size > 16384) return 0;
  clsFuzzFields in(data, size);
  resetGameState();
  resetTimeChannels();
  resetMenuState();
  neutralInput();
  const std::uint8_t options = in.byte();
  g_languageId = static_cast<std::int16_t>(options & 1);
  const int page = (options & 2) != 0 ? MENU_STATE_COLLECTION : MENU_STATE_MAP;
  const int frames = 4 + in.byte() % 160;
  const int runningStage = in.number();
  const int noticeItem = in.number();
  fillTables(in, *world);
  fillSave(in);

  silenceObjectSounds();
  // The stage the menu was opened on (entered as the game enters it), and the one it leaves for.
  std::unique_ptr<clsTask_MainGame> running;
  // A stage task plays a stage number the start, the scripts and the travel let through.
  if ((options & 4) != 0 && isStageNumber(runningStage)) running = startStageTask(runningStage, nullptr);
  std::unique_ptr<clsTask_MainGame> started;
  g_menuHooks.runningStageId = [&] { return running != nullptr ? running->stageId : -1; };
  g_menuHooks.leaveStage = [&](int stage) {
    if (running != nullptr) running->checkTimeAttackStage(stage, true, true);
  };
  g_menuHooks.startStage = [&](int stage, const stcTimeAttack* record) { started = startStageTask(stage, record); };
  {
    auto menu = std::make_unique<clsPauseMenu>();
    runLoads();
    if ((options & 8) != 0) menu->noticeItemId_ = noticeItem;
    menu->open(0);
    // The page it opens on: the map as the save's flag opens it, or the collection, which the
    // tabs reach with the page reset as the opening leaves it (a notice opens the collection anyway).
    if (menu->noticeItemId_ <= 0) menu->tab_ = static_cast<std::int8_t>(page - MENU_STATE_PAUSE);
    for (int frame = 0; frame < kMenuFadeFrames; ++frame) menu->update();
    for (int frame = 0; frame < frames && menu->isOpen_ != 0; ++frame) {
      // The map and the collection pages only: the other pages change the window, the settings
      // and the save file.
      if (menu->state_ != MENU_STATE_MAP && menu->state_ != MENU_STATE_COLLECTION &&
          menu->state_ != MENU_STATE_CLOSING) {
        break;
      }
      frameInput(in);
      updateTimeChannels();
      g_timeChannels[TIME_CHANNEL_A].tick = true;
      menu->update();
      animeRegistryAdvance();
      animeRegistryMarkDrawn();
      world->drawFrame(*menu);
      clearFrameInput();
    }
    menu->release();
  }
  if (started != nullptr) playTimeAttack(in, *started);
  checkTimeAttackTrophies();
  started.reset();
  running.reset();
  g_objectSoundHooks = stcObjectSoundHooks{};
  resetMenuState();
  resetGameState();
  resetTimeChannels();
  return 0;
}
