#pragma once
// The whole game on the sample data tree inside a test: the tree written into the run's folder,
// the stage tasks' hooks installed (and, when asked, the demo controller and the stage's side of
// the script host), the running stage task found, buttons pressed through the fake input and
// screenshots read back.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/character/CharacterAnimeActor.h"
#include "game/character/CharacterHooks.h"
#include "game/character/CharacterMotions.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/GameOptions.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/SoundManager.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/script/DemoController.h"
#include "game/script/Script.h"
#include "game/script/ScriptHooks.h"
#include "game/script/ScriptStage.h"
#include "game/stage/StageHooks.h"
#include "game/stage/StageScriptBridge.h"
#include "game/stage/Task_MainGame.h"
#include "game/world/AnimeHooks.h"
#include "game/world/Map.h"
#include "platform/input/FakeInput.h"
#include "source/Mirrow/GraAnmPlayer.h"
#include "tests/game/framework/GameRunSupport.h"
#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleScripts.h"
#include "tools/lib/SaveDataWriter.h"

namespace sampleruntest {

using namespace Tavrin;
using gameruntest::GameRun;

// The sample tree as tools::writeSampleDataTree writes it, written once a process into a folder of
// its own (removed at the process's end) and copied into each run's folder: writing it (pictures
// drawn, blocks compressed, tones encoded) costs a test more than a second of processor time under
// the sanitizers, copying it a few milliseconds. Every run still gets a tree of its own to change.
class clsSampleTreeCopy {
 public:
  static bool copyInto(const std::string& root, std::string& error) {
    static const clsSampleTreeCopy kept;
    if (!kept.error_.empty()) {
      error = kept.error_;
      return false;
    }
    std::error_code failed;
    std::filesystem::copy(kept.folder_, root,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          failed);
    if (failed) error = "the kept sample tree could not be copied: " + failed.message();
    return !failed;
  }

 private:
  clsSampleTreeCopy() {
    char pattern[] = "/tmp/dovk-sample-tree-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      error_ = "no folder for the kept sample tree";
      return;
    }
    folder_ = pattern;
    if (!tools::writeSampleDataTree(folder_, error_) && error_.empty()) error_ = "the sample tree was not written";
  }
  ~clsSampleTreeCopy() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  std::string folder_;
  std::string error_;
};

inline clsTask_MainGame* runningStage() {
  if (g_currentTask == nullptr || g_currentTask->getKind() != kTaskKindMainGame) return nullptr;
  if (g_taskSwitchState != kTaskSwitchRunning) return nullptr;
  return static_cast<clsTask_MainGame*>(g_currentTask);
}

// The game on the sample tree, with the stage tasks installed (and, when asked, the demo controller
// and the stage's side of the script host, so the stage's events play); the hooks go back afterwards.
class SampleRun {
 public:
  enum eEvents { kNoEvents, kWithEvents };
  explicit SampleRun(eEvents events = kNoEvents) {
    std::string error;
    written = clsSampleTreeCopy::copyInto(game.folder(), error);
    EXPECT_TRUE(written) << error;
    // A small window unless a test asks for its own: the stage is played and drawn as it is in a
    // larger one, for a seventh of the software renderer's work.
    game.writeSettings("ResolutionWidth=480\nResolutionHeight=272\nWindowMode=0\n");
    savedMapHooks_ = g_mapHooks;
    savedFactory_ = g_mapGimmickFactory;
    savedEvent_ = g_soundCurrentEvent;
    // The stage hooks fill gimmick hooks too.
    savedGimmickHooks_ = g_gimmickHooks;
    installStageHooks();
    // The real animation objects, with the run's own watchers still called after them.
    const stcFrameworkHooks watchers = g_frameworkHooks;
    installAnimeHooks();
    const stcFrameworkHooks real = g_frameworkHooks;
    const auto both = [](std::function<void()> first, std::function<void()> second) {
      return [first, second] {
        if (first) first();
        if (second) second();
      };
    };
    g_frameworkHooks.startAnimeObjects = both(real.startAnimeObjects, watchers.startAnimeObjects);
    g_frameworkHooks.animeRegistryAdvance = both(real.animeRegistryAdvance, watchers.animeRegistryAdvance);
    g_frameworkHooks.animeRegistryFreeze = both(real.animeRegistryFreeze, watchers.animeRegistryFreeze);
    g_frameworkHooks.animeRegistryClear = both(real.animeRegistryClear, watchers.animeRegistryClear);
    g_frameworkHooks.clearEffects = both(real.clearEffects, watchers.clearEffects);
    savedCharacterHooks_ = g_characterHooks;
    if (events == kWithEvents) {
      installScriptHooks();
      installStageScriptBridge();
    }
  }
  ~SampleRun() {
    setScriptStage(nullptr);
    g_characterHooks = savedCharacterHooks_;
    g_gimmickHooks = savedGimmickHooks_;
    g_soundCurrentEvent = savedEvent_;
    g_mapHooks = savedMapHooks_;
    g_mapGimmickFactory = savedFactory_;
    resetStageState();
  }
  // The game continues at stage and entry (a save with the continue flag and the further flags
  // set), written before the run.
  void continueAt(int stage, int entry, const std::vector<int>& flags = {}) {
    stcSaveData image = tools::freshSaveImage();
    image.flags[1003] = 1;
    for (const int flag : flags) image.flags[flag] = 1;
    image.continueStage = stage;
    image.continueEntry = entry;
    std::filesystem::create_directories(game.folder() + "/" + kSaveDataFolder);
    ASSERT_TRUE(tools::writeSaveImageFile(game.folder() + "/" + kSaveDataPath, image));
  }
  // Waits for the stage task to run. The load manager of a test process was built before the
  // animation objects' hooks were installed, so its overlay is the stand-in that never plays its
  // opening: the run moves it to the opening's last motion, as the end of the opening does.
  void untilStage() {
    game.step([] { return runningStage() != nullptr; });
    game.check([] {
      clsLoadIndicator& overlay = getLoadManager().overlay();
      if (overlay.getMotion() < 1000) overlay.setMotion(1000);
    });
  }

  GameRun game;
  bool written = false;

 private:
  stcMapHooks savedMapHooks_;
  stcCharacterHooks savedCharacterHooks_;
  stcGimmickHooks savedGimmickHooks_;
  MapGimmickFactory savedFactory_;
  std::string savedEvent_;
};

// The audio device stays closed while alive (and is given back as it was, whatever happens): the
// test pulls the sound engine's mixer itself.
class clsAudioDeviceClosed {
 public:
  clsAudioDeviceClosed() { clsSoundManager::getInstance().openAudioDevice = false; }
  ~clsAudioDeviceClosed() { clsSoundManager::getInstance().openAudioDevice = saved_; }
  clsAudioDeviceClosed(const clsAudioDeviceClosed&) = delete;
  clsAudioDeviceClosed& operator=(const clsAudioDeviceClosed&) = delete;

 private:
  bool saved_ = clsSoundManager::getInstance().openAudioDevice;
};

// Presses the key of a button (or lets it go) through the fake input.
inline void setButton(platform::input::FakeInput& input, int button, bool down) {
  input.setKey(static_cast<std::uint8_t>(g_keyBindings.keyboard[button].code), down);
}

// Queues a button held down for `frames` frames of the run, then let go.
inline void holdButton(SampleRun& run, platform::input::FakeInput& input, int button, int frames) {
  run.game.check([&input, button] { setButton(input, button, true); });
  run.game.frames(frames);
  run.game.check([&input, button] { setButton(input, button, false); });
}

// A player's script on the running stage: each row acts once the stage is ready for it (no test:
// at once), at least `after` stage frames after the row before. One row a frame at most, so that a
// key let go goes up in a later frame than it went down.
struct stcStageScriptRow {
  int after;
  std::function<bool(clsTask_MainGame&)> ready;
  std::function<void(clsTask_MainGame&)> act;
};
class clsStageScript {
 public:
  explicit clsStageScript(std::vector<stcStageScriptRow> rows) : rows_(std::move(rows)) {}
  // Once a stage frame.
  void frame(clsTask_MainGame& stage) {
    ++frame_;
    if (next_ >= rows_.size()) return;
    const stcStageScriptRow& row = rows_[next_];
    if (frame_ - last_ < row.after || (row.ready && !row.ready(stage))) return;
    row.act(stage);
    last_ = frame_;
    ++next_;
  }
  std::size_t rowsDone() const { return next_; }
  int frames() const { return frame_; }

 private:
  std::vector<stcStageScriptRow> rows_;
  std::size_t next_ = 0;
  int frame_ = 0;
  int last_ = 0;
};

// A row that presses a button (down) or lets it go.
inline stcStageScriptRow buttonRow(platform::input::FakeInput& input, int button, bool down, int after,
                                   std::function<bool(clsTask_MainGame&)> ready = nullptr) {
  return {after, std::move(ready), [&input, button, down](clsTask_MainGame&) { setButton(input, button, down); }};
}

// A continue save that starts the run on a stage at an entry, with the characters' switch allowed
// (flag 1000).
inline void startOnStage(SampleRun& run, int stageId, int entry = 0) { run.continueAt(stageId, entry, {1000}); }

// Where the girl is put down beside the giant: her middle's x from his (world x grows to the left
// of the screen), and the words that name the place.
struct stcGirlByGiant {
  const char* where;
  float offset;
};
// Half a character's width: her offsets against his sides are sums of the two.
inline float halfWidthOf(int type) { return static_cast<float>(characterShape(type).width) / 2.0f; }
// What the run found as it put her down: the running stage (to tell later whether it started
// again) and whether the giant had control.
struct stcGirlPutDown {
  clsTask_MainGame* stage = nullptr;
  bool giantControlled = false;
};
// Once the stage runs: 30 frames on, the giant takes control (L held for 5 frames) and, 30 frames
// later, the girl is put down level with him at `offset` from his middle; `put` is filled then.
inline void putGirlByGiant(SampleRun& run, platform::input::FakeInput& input, float offset, stcGirlPutDown& put) {
  run.game.frames(30);
  holdButton(run, input, BUTTON_L, 5);
  run.game.frames(30);
  run.game.check([&put, offset] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    put.stage = stage;
    put.giantControlled = stage->map.controlledType() == CHARA_TYPE_GIANT;
    const clsVector3 at = stage->giant.getPosition();
    stage->girl.setPosition(clsVector3{at.x + offset, at.y, stage->girl.getPosition().z, 1.0f}, false);
  });
}

// The two ways a boss's closing event (its defeat) is kept from starting at once: another event
// runs, or its script file is gone.
struct stcClosingEventCase {
  const char* name;
  bool otherEventFirst;
  bool scriptMissing;
};
inline constexpr stcClosingEventCase kClosingEventCases[] = {
    {"another event runs: the closing event follows it", true, false},
    {"its script is gone: reported once, the fight ends without it", false, true},
};
// What became of it: the events that ran from the defeat on, in order, and the report lines made
// since.
struct stcClosingEventRun {
  std::vector<int> eventsRun;
  std::vector<std::string> reports;
};
// The closing event `eventId` follows the other event without a report, or none runs and one
// report is made.
inline void expectClosingEventOutcome(const stcClosingEventCase& c, const stcClosingEventRun& result, int eventId) {
  if (c.scriptMissing) {
    EXPECT_EQ(result.reports, std::vector<std::string>{gimmicktest::kBossEventRefusedReport});
    EXPECT_TRUE(result.eventsRun.empty());
  } else {
    EXPECT_TRUE(result.reports.empty());
    // What the stage the closing event goes on to plays after it is that stage's own.
    const std::vector<int> expected = {tools::openingEventStage101().id, eventId};
    const std::vector<int> first(
        result.eventsRun.begin(),
        result.eventsRun.begin() + static_cast<std::ptrdiff_t>(std::min(result.eventsRun.size(), expected.size())));
    EXPECT_EQ(first, expected);
  }
}
// Once the stage's opening has played: takes the script file of event `eventId` out of the data
// tree or starts another event first, as the case says, and lets `defeat` put the boss into its
// defeat; then runs `frames` frames and fills `out`.
inline void runBossClosingEvent(SampleRun& run, int eventId, const stcClosingEventCase& c,
                                std::function<void(clsTask_MainGame&)> defeat, int frames,
                                std::shared_ptr<stcClosingEventRun> out) {
  const bool otherEventFirst = c.otherEventFirst;
  const bool scriptMissing = c.scriptMissing;
  run.game.step([] { return !g_demoController->isScriptRunning(); });
  auto reportsBefore = std::make_shared<std::size_t>(0);
  auto watching = std::make_shared<bool>(false);
  run.game.everyFrame = [out, watching] {
    if (!*watching || !g_demoController->isScriptRunning()) return;
    const int id = g_demoController->script_->args_.eventId;
    if (out->eventsRun.empty() || out->eventsRun.back() != id) out->eventsRun.push_back(id);
  };
  run.game.check([&run, eventId, otherEventFirst, scriptMissing, defeat, reportsBefore, watching] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    if (scriptMissing) {
      const auto record = std::find_if(g_dbTables.demoData.begin(), g_dbTables.demoData.end(),
                                       [eventId](const stcDemoData& d) { return d.id == eventId; });
      ASSERT_NE(record, g_dbTables.demoData.end());
      const std::string name(record->scriptName, strnlen(record->scriptName, sizeof record->scriptName));
      ASSERT_TRUE(std::filesystem::remove(run.game.folder() + "/data/" + name));
    }
    if (otherEventFirst) {
      stcDemoRequest request;
      clearDemoRequest(request);
      request.eventId = tools::openingEventStage101().id;
      ASSERT_TRUE(getDemoController().start(request));
    }
    *reportsBefore = run.game.lines({"Assertion failed"}).size();
    *watching = true;
    defeat(*stage);
  });
  run.game.frames(frames);
  run.game.check([&run, out, reportsBefore] {
    const std::vector<std::string> reports = run.game.lines({"Assertion failed"});
    ASSERT_GE(reports.size(), *reportsBefore);
    out->reports.assign(reports.begin() + static_cast<std::ptrdiff_t>(*reportsBefore), reports.end());
  });
}

// A quad an animation player drew: its key's colour, its top and bottom on the screen (the
// smallest and the largest y of its corners) and its corners in drawing order.
struct stcDrawnQuad {
  std::uint32_t colour;
  float top;
  float bottom;
  float cornerX[4] = {};
  float cornerY[4] = {};
};

// The quads of one key colour a player drew in the pass that walked it last, as the draw takes
// them (shown, with a picture and its vertices). A pass that does not draw the player empties its
// list: read it as the next pass begins (see clsDrawnPassWatch).
inline std::vector<stcDrawnQuad> drawnQuadsOf(const Dovk::Mirrow::CGraAnmPlayer* player, std::uint32_t colour) {
  std::vector<stcDrawnQuad> quads;
  if (player == nullptr) return quads;
  for (std::int32_t i = 0; i < player->requestCount(); ++i) {
    const Dovk::Mirrow::SAnmDrawRq* rq = player->request(i);
    if (rq == nullptr || rq->disabled != 0 || rq->pKey == nullptr) continue;
    if (rq->pKey->resource != -2 && rq->texture == nullptr) continue;
    if (rq->vertexCount != 4 || rq->vertices == nullptr || Dovk::Mirrow::keyColour(*rq->pKey, 0) != colour) continue;
    const auto* v = static_cast<const Dovk::Mirrow::SMirrowVertex*>(rq->vertices);
    stcDrawnQuad quad{colour, v[0].y, v[0].y};
    for (int k = 0; k < 4; ++k) {
      quad.top = std::min(quad.top, v[k].y);
      quad.bottom = std::max(quad.bottom, v[k].y);
      quad.cornerX[k] = v[k].x;
      quad.cornerY[k] = v[k].y;
    }
    quads.push_back(quad);
  }
  return quads;
}

// The player that draws a character's own picture while it is shown (null while it is hidden).
inline const Dovk::Mirrow::CGraAnmPlayer* characterMainPlayer(const clsPlayerCharacter& character) {
  const auto* actor = dynamic_cast<const clsCharacterAnimeActor*>(character.mainAnime());
  return actor != nullptr && actor->isVisible() ? actor->actor().currentPlayer() : nullptr;
}

// Calls look as the second draw pass of each frame begins, when the players still hold what the
// first pass (the stage's) drew; the registry's own mark follows. The hook goes back at the end.
class clsDrawnPassWatch {
 public:
  explicit clsDrawnPassWatch(std::function<void()> look) : saved_(g_frameworkHooks.animeRegistryMarkDrawn) {
    g_frameworkHooks.animeRegistryMarkDrawn = [look = std::move(look), real = saved_] {
      look();
      if (real) real();
    };
  }
  ~clsDrawnPassWatch() { g_frameworkHooks.animeRegistryMarkDrawn = saved_; }
  clsDrawnPassWatch(const clsDrawnPassWatch&) = delete;
  clsDrawnPassWatch& operator=(const clsDrawnPassWatch&) = delete;

 private:
  std::function<void()> saved_;
};

// Reads a PNG file as RGBA rows; empty on failure.
inline std::vector<std::uint8_t> readPng(const std::string& file, std::uint32_t& width, std::uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  width = image.width;
  height = image.height;
  return pixels;
}

// The last frame of a run as a 480 x 272 picture: asked for before the run, read once it has ended
// and kept as sample-NAME.png in the work folder for a reviewer to look at.
class clsRunPicture {
 public:
  clsRunPicture(SampleRun& run, std::string name)
      : run_(run), name_(std::move(name)), workFolder_(std::filesystem::current_path()) {
    run.game.writeSettings("ResolutionWidth=480\nResolutionHeight=272\nWindowMode=0\n");
    file_ = run.game.folder() + "/" + name_ + ".png";
    g_gameOptions.screenshotPath = file_;
  }
  ~clsRunPicture() { resetGameOptions(); }
  clsRunPicture(const clsRunPicture&) = delete;
  clsRunPicture& operator=(const clsRunPicture&) = delete;
  // Runs the game to its end; the picture's RGBA rows, empty (with a failure) when the run failed
  // or the picture is not 480 x 272.
  std::vector<std::uint8_t> take() {
    const int result = run_.game.run();
    resetGameOptions();
    EXPECT_EQ(result, 0);
    if (result != 0) return {};
    std::error_code ignored;
    std::filesystem::copy_file(file_, workFolder_ / ("sample-" + name_ + ".png"),
                               std::filesystem::copy_options::overwrite_existing, ignored);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels = readPng(file_, width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    if (width != kWidth || height != kHeight) return {};
    return pixels;
  }
  // The colour of the picture's pixel at a world point (the view is viewWidth x its 544 / 960 world
  // pixels, 960 x 544 at the closest zoom, drawn around the camera's place into the picture; the
  // world's x grows to the left of the screen).
  static std::array<int, 3> colourAt(const std::vector<std::uint8_t>& pixels, const clsVector3& view, float x, float y,
                                     float viewWidth = 960.0f) {
    const float scale = static_cast<float>(kWidth) / viewWidth;
    const int sx = static_cast<int>(240.0f - (x - view.x) * scale);
    const int sy = static_cast<int>(136.0f - (y - view.y) * scale);
    const std::size_t at = (static_cast<std::size_t>(sy) * kWidth + static_cast<std::size_t>(sx)) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
  }
  static constexpr std::uint32_t kWidth = 480;
  static constexpr std::uint32_t kHeight = 272;

 private:
  SampleRun& run_;
  std::string name_;
  std::filesystem::path workFolder_;
  std::string file_;
};

}  // namespace sampleruntest
