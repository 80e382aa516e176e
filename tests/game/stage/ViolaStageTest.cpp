// The boss Viola's sample stage played to its end headless, as a player meets it: the girl takes
// colour from the lantern and waits aside, the giant throws the knocked-down boss at each phase's
// background through three phase changes, then throws her fallen knives at her until the fifth
// marker starts the final; given colour by the girl in time, the final is won and play goes on at
// the next stage; left grey, it is lost and the stage starts again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/gimmick/GimmickActionViola.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/script/DemoController.h"
#include "game/script/Script.h"
#include "game/world/EffectManager.h"
#include "game/world/MapCamera.h"
#include "platform/kernel/Clock.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/CharacterAnimeWriter.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleViola.h"

namespace Tavrin::stagetest {
namespace {

using sampleruntest::buttonRow;
using sampleruntest::clsStageScript;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::stcStageScriptRow;

constexpr int kViolaStage = tools::kSampleViolaStage;
constexpr int kWonFlag = 6002;
// The fight's final object (its own numbering of the stage's gimmicks).
constexpr int kFinalObjectLocalId = 860;

clsMapGimmick* violaStageGimmick(clsTask_MainGame& stage, int localId) {
  return stage.map.findGimmick(kViolaStage * 10000 + localId);
}

clsGimmickAction_Viola* violaFight(clsTask_MainGame& stage) {
  auto* boss = dynamic_cast<clsMapGimmick_Anime*>(violaStageGimmick(stage, tools::kSampleViolaBossLocalId));
  if (boss == nullptr || boss->actions().empty()) return nullptr;
  return dynamic_cast<clsGimmickAction_Viola*>(boss->actions().front().get());
}

int violaState(clsTask_MainGame& stage) {
  const clsGimmickAction_Viola* fight = violaFight(stage);
  return fight != nullptr ? fight->owner()->gimmickState : -1;
}

// One of her knives, fallen and coloured, that the giant has chosen to lift.
bool giantChoseAFallenKnife(clsTask_MainGame& stage) {
  const auto* knife = dynamic_cast<const clsMapGimmick*>(stage.giant.targetObject_.get());
  if (knife == nullptr || knife->record_ == nullptr) return false;
  const int local = knife->record_->id % 10000;
  return local >= 5000 && local < 5200 && knife->getColor() == 2 && (knife->getMaskBits() & 0x200) != 0;
}

// How many of her knives lie fallen and coloured, to be lifted.
long fallenKnivesLying(clsTask_MainGame& stage) {
  const clsGimmickAction_Viola* fight = violaFight(stage);
  if (fight == nullptr) return 0;
  return std::count_if(fight->entries.begin(), fight->entries.end(), [](const stcViolaEntry& entry) {
    return entry.kind == VIOLA_ENTRY_FLYING_KNIFE && entry.object->getColor() == 2 &&
           (entry.object->getMaskBits() & 0x200) != 0 && entry.object->isEnable();
  });
}

bool aFallenKnifeLies(clsTask_MainGame& stage) { return fallenKnivesLying(stage) > 0; }

// What the fight went through.
struct stcViolaSeen {
  std::vector<int> phases;
  std::set<int> states;
  std::set<int> events;
  int mostMarkers = 0;
  bool girlColoured = false;
  std::vector<int> backgroundsShown;
  // Frames in which the girl or the giant stood outside the camera's view, and how far at most.
  int framesOutOfView = 0;
  float furthestOutOfView = 0.0f;
  // Frames in which her bats were shown, and those in which one of them was not wholly in view.
  int batFrames = 0;
  int batFramesOutOfView = 0;
};

class ViolaStageRun {
 public:
  ViolaStageRun() : run(SampleRun::kWithEvents) {
    initGimmickFactory();
    sampleruntest::startOnStage(run, kViolaStage);
    run.game.frameLimit = 12000;
    run.untilStage();
  }
  ~ViolaStageRun() { releaseGimmickFactory(); }

  // Plays the rows once a stage frame and notes what the fight does.
  void play(std::vector<stcStageScriptRow> rows) {
    script = std::make_shared<clsStageScript>(std::move(rows));
    run.game.everyFrame = [this] {
      clsTask_MainGame* stage = runningStage();
      if (stage == nullptr) return;
      if (g_demoController != nullptr && g_demoController->isScriptRunning())
        seen.events.insert(g_demoController->script_->args_.eventId);
      // The fight as first met: a restart ends what is noted.
      if (stage->stageId != kViolaStage || stage->retry) return;
      if (first == nullptr) first = stage;
      if (clsGimmickAction_Viola* fight = violaFight(*stage)) {
        if (seen.phases.empty() || seen.phases.back() != fight->phase) seen.phases.push_back(fight->phase);
        seen.states.insert(fight->owner()->gimmickState);
        seen.mostMarkers = std::max(seen.mostMarkers, fight->hitCount);
        for (int slot = 0; slot < 4; ++slot) {
          const clsMapGimmick* background = violaStageGimmick(*stage, 7000 + 10 * slot);
          if (background != nullptr && background->isEnable() &&
              std::find(seen.backgroundsShown.begin(), seen.backgroundsShown.end(), slot) ==
                  seen.backgroundsShown.end())
            seen.backgroundsShown.push_back(slot);
        }
      }
      seen.girlColoured = seen.girlColoured || stage->girl.getColor() == 2;
      noteOutOfView(*stage);
      noteBats(*stage);
      script->frame(*stage);
    };
  }

  // A player follows both characters on the screen: neither may leave the view.
  void noteOutOfView(clsTask_MainGame& stage) {
    const clsMapCamera* camera = stage.map.camera();
    if (camera == nullptr) return;
    const stcIntRect view = camera->getViewRect();
    bool out = false;
    for (const clsPlayerCharacter* character : {&stage.girl, &stage.giant}) {
      if (!character->isEnable()) continue;
      const float x = character->getPosition().x;
      const float beyond = std::max(static_cast<float>(view.x1) - x, x - static_cast<float>(view.x2));
      if (beyond <= 0.0f) continue;
      out = true;
      seen.furthestOutOfView = std::max(seen.furthestOutOfView, beyond);
    }
    if (out) ++seen.framesOutOfView;
  }

  // Her bats, shown while she calls them: a player sees them only where the view shows them whole.
  void noteBats(clsTask_MainGame& stage) {
    const clsGimmickAction_Viola* fight = violaFight(stage);
    const clsMapCamera* camera = stage.map.camera();
    if (fight == nullptr || camera == nullptr) return;
    const stcIntRect view = camera->getViewRect();
    constexpr float kHalf = 20.0f;
    bool shown = false;
    bool out = false;
    for (const stcViolaEntry& entry : fight->entries) {
      if (entry.kind != VIOLA_ENTRY_BAT || !entry.object->isVisible()) continue;
      shown = true;
      const clsVector3 at = entry.object->getPosition();
      out = out || at.x - kHalf < static_cast<float>(view.x1) || at.x + kHalf > static_cast<float>(view.x2) ||
            at.y - kHalf < static_cast<float>(view.y1) || at.y + kHalf > static_cast<float>(view.y2);
    }
    if (shown) ++seen.batFrames;
    if (out) ++seen.batFramesOutOfView;
  }

  // Also calls the watcher once a frame on the running stage, after play's own notes.
  void alsoEveryFrame(std::function<void(clsTask_MainGame&)> watcher) {
    const std::function<void()> before = run.game.everyFrame;
    run.game.everyFrame = [before, watcher] {
      if (before) before();
      if (clsTask_MainGame* stage = runningStage()) watcher(*stage);
    };
  }

  // Runs until the condition holds, at most `limit` frames run (frames that wait for loads are not
  // counted); the flag tells afterwards (in a later step) whether the limit ended it.
  std::shared_ptr<bool> runUntil(std::function<bool()> done, int limit) {
    auto from = std::make_shared<int>(-1);
    auto timedOut = std::make_shared<bool>(false);
    const sampleruntest::GameRun& game = run.game;
    run.game.step([done, from, timedOut, &game, limit] {
      if (done()) return true;
      if (*from < 0) *from = game.framesRun();
      *timedOut = game.framesRun() - *from >= limit;
      return *timedOut;
    });
    return timedOut;
  }

  // Runs until the script's rows are all done and the giant holds what he lifted.
  std::shared_ptr<bool> runUntilRowsDoneAndLifted(std::size_t allRows, int limit) {
    return runUntil(
        [this, allRows] {
          const clsTask_MainGame* stage = runningStage();
          return script->rowsDone() == allRows && stage != nullptr && stage->giant.liftStage_ == 4;
        },
        limit);
  }

  platform::input::FakeInput input;
  SampleRun run;
  std::shared_ptr<clsStageScript> script;
  stcViolaSeen seen;
  clsTask_MainGame* first = nullptr;
};

using S = clsTask_MainGame;

// The giant takes over and waits facing the middle of the arena, the way he throws her.
void appendGiantTakesOver(std::vector<stcStageScriptRow>& rows, platform::input::FakeInput& input) {
  rows.push_back(buttonRow(input, BUTTON_L, true, 10));
  rows.push_back(buttonRow(input, BUTTON_L, false, 2));
  rows.push_back(
      {0, [](S& s) { return s.map.controlledType() == CHARA_TYPE_GIANT && s.giant.controllable_; }, [](S&) {}});
}

// A player whose giant takes over first, before anything else.
std::vector<stcStageScriptRow> giantTakesOverFirst(platform::input::FakeInput& input) {
  std::vector<stcStageScriptRow> rows;
  appendGiantTakesOver(rows, input);
  return rows;
}

// Phases 1 up to `last`: each time her knife knocks her down he lifts her and throws her.
void appendPhaseThrows(std::vector<stcStageScriptRow>& rows, platform::input::FakeInput& input, int last) {
  for (int phase = 1; phase <= last; ++phase) {
    rows.push_back(buttonRow(input, BUTTON_SQUARE, true, 0, [](S& s) {
      const clsGimmickAction_Viola* fight = violaFight(s);
      return fight != nullptr && violaState(s) == VIOLA_STATE_DOWN && fight->stateCounter.frame >= 10.0f;
    }));
    rows.push_back(buttonRow(input, BUTTON_SQUARE, false, 2));
    rows.push_back(buttonRow(input, BUTTON_SQUARE, true, 10, [](S& s) { return s.giant.liftStage_ == 4; }));
    rows.push_back(buttonRow(input, BUTTON_SQUARE, false, 10));
    rows.push_back(
        {0, [phase](S& s) { return violaFight(s) != nullptr && violaFight(s)->phase == phase + 1; }, [](S&) {}});
  }
}

// The player up to her last phase: the girl takes colour from the lantern and waits aside; the
// giant takes over and throws the boss at the background each time her knife knocks her down.
std::vector<stcStageScriptRow> violaPlayerUpToTheLastPhase(platform::input::FakeInput& input) {
  const auto lantern = [](S& s) { return violaStageGimmick(s, tools::kSampleViolaLanternLocalId); };
  std::vector<stcStageScriptRow> rows = {
      buttonRow(input, BUTTON_LS_LEFT, true, 30),
      buttonRow(input, BUTTON_LS_LEFT, false, 0,
                [](S& s) { return s.girl.getPosition().x >= tools::kSampleViolaLanternX - 100; }),
      buttonRow(input, BUTTON_SQUARE, true, 5, [lantern](S& s) { return s.girl.targetObject_ == lantern(s); }),
      buttonRow(input, BUTTON_SQUARE, false, 6),
      buttonRow(input, BUTTON_LS_RIGHT, true, 0, [](S& s) { return s.girl.getColor() == 2; }),
      buttonRow(input, BUTTON_LS_RIGHT, false, 0,
                [](S& s) { return s.girl.getPosition().x <= tools::kSampleViolaGirlWaitX; }),
  };
  appendGiantTakesOver(rows, input);
  appendPhaseThrows(rows, input, 3);
  return rows;
}

// The player up to the final: as up to her last phase, then the giant fetches her fallen knives
// and throws them at her; at the final the girl takes over again.
std::vector<stcStageScriptRow> violaPlayerUpToTheFinal(platform::input::FakeInput& input) {
  std::vector<stcStageScriptRow> rows = violaPlayerUpToTheLastPhase(input);
  // Each knife: he walks back to the fallen knives, lifts one, turns to her and throws it.
  for (int marker = 1; marker <= tools::kSampleViolaLastKnifeCount; ++marker) {
    rows.push_back(buttonRow(input, BUTTON_LS_LEFT, true, 0, aFallenKnifeLies));
    rows.push_back(buttonRow(input, BUTTON_LS_LEFT, false, 0, [](S& s) {
      return giantChoseAFallenKnife(s) && s.giant.getPosition().x >= tools::kSampleViolaThrowFromX;
    }));
    rows.push_back(buttonRow(input, BUTTON_SQUARE, true, 5, giantChoseAFallenKnife));
    rows.push_back(buttonRow(input, BUTTON_SQUARE, false, 2));
    rows.push_back(buttonRow(input, BUTTON_LS_RIGHT, true, 10, [](S& s) { return s.giant.liftStage_ == 4; }));
    rows.push_back(buttonRow(input, BUTTON_LS_RIGHT, false, 0, [](S& s) { return s.giant.getFacing() < 0; }));
    rows.push_back(buttonRow(input, BUTTON_SQUARE, true, 5));
    rows.push_back(buttonRow(input, BUTTON_SQUARE, false, 10));
    rows.push_back(
        {0, [marker](S& s) { return violaFight(s) != nullptr && violaFight(s)->hitCount >= marker; }, [](S&) {}});
  }
  rows.push_back(buttonRow(input, BUTTON_L, true, 0, [](S& s) { return violaState(s) == VIOLA_STATE_FINAL_START; }));
  rows.push_back(buttonRow(input, BUTTON_L, false, 2));
  return rows;
}

// Waits for the stage to start again at its entry; the flag tells afterwards whether it never did.
std::shared_ptr<bool> violaUntilRestart(ViolaStageRun& fight, int limit) {
  return fight.runUntil(
      [&fight] {
        const clsTask_MainGame* stage = runningStage();
        return stage != nullptr && stage->stageId == kViolaStage && stage != fight.first && stage->retry;
      },
      limit);
}

TEST(ViolaStage, TheFightGoesThroughEveryPhaseToTheFinalAndColouredInTimeItIsWonAndPlayGoesOn) {
  ViolaStageRun fight;
  platform::input::FakeInput& input = fight.input;
  std::vector<stcStageScriptRow> rows = violaPlayerUpToTheFinal(input);
  // The girl gives the final object her colour.
  rows.push_back(buttonRow(input, BUTTON_SQUARE, true, 10, [](clsTask_MainGame& s) {
    return violaState(s) == VIOLA_STATE_FINAL && s.girl.controllable_ &&
           s.girl.targetObject_ == violaStageGimmick(s, kFinalObjectLocalId);
  }));
  rows.push_back(buttonRow(input, BUTTON_SQUARE, false, 6));
  const std::size_t allRows = rows.size();
  fight.play(std::move(rows));
  // Every sound and row the fight asks for is in the sample tree.
  std::vector<std::string> reportsBefore;
  fight.run.game.check([&] { reportsBefore = fight.run.game.lines({"Assertion failed"}); });
  const std::shared_ptr<bool> stayed = fight.runUntil(
      [] {
        const clsTask_MainGame* stage = runningStage();
        return stage != nullptr && stage->stageId == tools::kSampleViolaNextStage;
      },
      11000);
  fight.run.game.frames(90);
  fight.run.game.check([&] {
    EXPECT_FALSE(*stayed) << "play never went on; rows done: " << fight.script->rowsDone() << " of " << allRows;
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->stageId, tools::kSampleViolaNextStage);
    EXPECT_FALSE(stage->retry);
    EXPECT_EQ(getFlag(kWonFlag), 1);
    EXPECT_EQ(getFlag(915), 0) << "the characters' input stays off";
    EXPECT_EQ(g_screenFade.current >> 24, 0u) << "the screen stays black";
    EXPECT_TRUE(stage->girl.controllable_ || stage->giant.controllable_);
  });
  EXPECT_EQ(fight.run.game.run(), 0);
  // A game that ended by itself would leave the checks after the fight unrun.
  EXPECT_EQ(fight.run.game.stepsLeft(), 0u) << "the game ended before the fight's checks ran";
  EXPECT_EQ(fight.script->rowsDone(), allRows);
  EXPECT_EQ(fight.seen.phases, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(fight.seen.backgroundsShown, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(fight.seen.mostMarkers, kViolaFinalMarkers);
  EXPECT_TRUE(fight.seen.girlColoured);
  EXPECT_EQ(fight.seen.framesOutOfView, 0) << "as far as " << fight.seen.furthestOutOfView << " pixels";
  EXPECT_GT(fight.seen.batFrames, 0) << "her second and third phases call her bats";
  EXPECT_EQ(fight.seen.batFramesOutOfView, 0) << "of " << fight.seen.batFrames << " frames with bats";
  for (const int state : {VIOLA_STATE_DOWN, VIOLA_STATE_PHASE_CHANGE, VIOLA_STATE_ENTRANCE, VIOLA_STATE_FINAL_START,
                          VIOLA_STATE_FINAL, VIOLA_STATE_FINAL_WON, VIOLA_STATE_DEFEAT})
    EXPECT_EQ(fight.seen.states.count(state), 1u) << state;
  EXPECT_EQ(fight.seen.states.count(VIOLA_STATE_FINAL_LOST), 0u);
  EXPECT_EQ(fight.seen.events.count(kViolaDefeatEvent), 1u);
  EXPECT_EQ(fight.seen.events.count(kMissEventId), 0u);
  EXPECT_EQ(fight.run.game.lines({"Assertion failed"}), reportsBefore);
}

// Left grey, the final object loses the fight: the loss event, then the miss, and the stage starts
// again with the fight from its first phase.
TEST(ViolaStage, LeftGreyTheFinalIsLostAndTheStageStartsAgain) {
  ViolaStageRun fight;
  std::vector<stcStageScriptRow> rows = violaPlayerUpToTheFinal(fight.input);
  const std::size_t allRows = rows.size();
  fight.play(std::move(rows));
  const std::shared_ptr<bool> late = violaUntilRestart(fight, 11000);
  fight.run.game.check([&] {
    EXPECT_FALSE(*late) << "the stage never started again; rows done: " << fight.script->rowsDone() << " of "
                        << allRows;
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->entry, 0);
    clsGimmickAction_Viola* again = violaFight(*stage);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->phase, 1);
    EXPECT_EQ(getFlag(kWonFlag), 0);
  });
  EXPECT_EQ(fight.run.game.run(), 0);
  // A game that ended by itself would leave the checks after the fight unrun.
  EXPECT_EQ(fight.run.game.stepsLeft(), 0u) << "the game ended before the fight's checks ran";
  EXPECT_EQ(fight.script->rowsDone(), allRows);
  EXPECT_EQ(fight.seen.phases, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(fight.seen.mostMarkers, kViolaFinalMarkers);
  for (const int state : {VIOLA_STATE_FINAL, VIOLA_STATE_FINAL_LOST}) EXPECT_EQ(fight.seen.states.count(state), 1u);
  EXPECT_EQ(fight.seen.states.count(VIOLA_STATE_FINAL_WON), 0u);
  EXPECT_EQ(fight.seen.events.count(kMissEventId), 1u);
}

// The camera keeps her and the boss in one view: the girl walked along the arena to its far end
// (past the lantern, as a player overshoots) stays on the screen all the way.
TEST(ViolaStage, TheGirlWalkingToTheFarEndOfTheArenaStaysInView) {
  ViolaStageRun fight;
  platform::input::FakeInput& input = fight.input;
  fight.play({buttonRow(input, BUTTON_LS_LEFT, true, 30),
              buttonRow(input, BUTTON_LS_LEFT, false, 0, [](S& s) { return s.girl.getPosition().x >= 850.0f; })});
  fight.runUntil([&fight] { return fight.script->rowsDone() == 2; }, 600);
  fight.run.game.frames(60);
  EXPECT_EQ(fight.run.game.run(), 0);
  EXPECT_EQ(fight.script->rowsDone(), 2u) << "she never reached the far end";
  EXPECT_EQ(fight.seen.framesOutOfView, 0) << "as far as " << fight.seen.furthestOutOfView << " pixels";
}

// What a player sees of a colour exchange at the lantern: the lantern lit or grey, and whether the
// girl's dress (her colour parts) is drawn.
enum class eLanternLook { kNone, kLit, kGrey };
struct stcColourLook {
  eLanternLook lantern = eLanternLook::kNone;
  bool dress = false;
  bool operator==(const stcColourLook&) const = default;
};

// The girl walks to the lantern and presses K: the lantern's colour goes out of it and, as the
// exchange's scene goes on, shows on her dress; her colour state follows what is drawn. K again
// while the last exchange cools down does nothing; K once it is over gives the colour back: her
// dress goes, then the lantern lights again. She is drawn all the while (her charge and exchange
// poses are in her set).
TEST(ViolaStage, KAtTheLanternTakesItsColourOntoTheGirlsDressAndAKAfterTheCoolDownGivesItBack) {
  ViolaStageRun fight;
  platform::input::FakeInput& input = fight.input;
  const auto lantern = [](S& s) { return violaStageGimmick(s, tools::kSampleViolaLanternLocalId); };
  // The block after an exchange lasts 40 frames from the release of K.
  constexpr int kSoonAfter = 20;
  auto coloursAtSecondK = std::make_shared<std::pair<int, int>>(0, 0);
  auto coloursAfterSecondK = std::make_shared<std::pair<int, int>>(0, 0);
  fight.play({
      buttonRow(input, BUTTON_LS_LEFT, true, 30),
      buttonRow(input, BUTTON_LS_LEFT, false, 0,
                [](S& s) { return s.girl.getPosition().x >= tools::kSampleViolaLanternX - 100; }),
      buttonRow(input, BUTTON_SQUARE, true, 5, [lantern](S& s) { return s.girl.targetObject_ == lantern(s); }),
      buttonRow(input, BUTTON_SQUARE, false, 6),
      // Soon after the exchange: K does nothing.
      buttonRow(input, BUTTON_SQUARE, true, kSoonAfter,
                [coloursAtSecondK, lantern](S& s) {
                  *coloursAtSecondK = {s.girl.getColor(), lantern(s)->getColor()};
                  return true;
                }),
      buttonRow(input, BUTTON_SQUARE, false, 6),
      {60, nullptr,
       [coloursAfterSecondK, lantern](S& s) {
         *coloursAfterSecondK = {s.girl.getColor(), lantern(s)->getColor()};
       }},
      // Once it is over: K gives the colour back.
      buttonRow(input, BUTTON_SQUARE, true, 0, [lantern](S& s) { return s.girl.targetObject_ == lantern(s); }),
      buttonRow(input, BUTTON_SQUARE, false, 6),
  });
  std::vector<stcColourLook> looks;
  int framesWatched = 0;
  int framesGirlUndrawn = 0;
  const sampleruntest::clsDrawnPassWatch watch([&] {
    clsTask_MainGame* stage = runningStage();
    if (stage == nullptr || stage != fight.first || fight.script->rowsDone() < 2) return;
    const auto* lamp = dynamic_cast<clsMapGimmick_Anime*>(violaStageGimmick(*stage, tools::kSampleViolaLanternLocalId));
    const Dovk::Mirrow::CGraAnmPlayer* girl = sampleruntest::characterMainPlayer(stage->girl);
    const Dovk::Mirrow::CGraAnmPlayer* giant = sampleruntest::characterMainPlayer(stage->giant);
    // A pass that drew the giant drew the girl too.
    if (giant == nullptr || giant->requestCount() == 0) return;
    ++framesWatched;
    if (sampleruntest::drawnQuadsOf(girl, tools::characterColour(0)).size() != 1) ++framesGirlUndrawn;
    stcColourLook look;
    look.dress = sampleruntest::drawnQuadsOf(girl, tools::kCarriedColour).size() == 1;
    const Dovk::Mirrow::CGraAnmPlayer* picture = lamp != nullptr ? lamp->anime()->currentPlayer() : nullptr;
    if (!sampleruntest::drawnQuadsOf(picture, tools::kCarriedColour).empty()) look.lantern = eLanternLook::kLit;
    if (!sampleruntest::drawnQuadsOf(picture, tools::kSampleViolaLanternGrey).empty())
      look.lantern = eLanternLook::kGrey;
    if (looks.empty() || !(looks.back() == look)) looks.push_back(look);
  });
  const std::shared_ptr<bool> late = fight.runUntil([&fight] { return fight.script->rowsDone() == 9; }, 900);
  fight.run.game.frames(60);
  fight.run.game.check([lantern] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->girl.getColor(), 1) << "the colour given back";
    EXPECT_EQ(lantern(*stage)->getColor(), 2);
  });
  EXPECT_EQ(fight.run.game.run(), 0);
  EXPECT_FALSE(*late) << "rows done: " << fight.script->rowsDone();
  EXPECT_EQ(*coloursAtSecondK, std::make_pair(2, 1)) << "the girl's and the lantern's colour after the first K";
  EXPECT_EQ(*coloursAfterSecondK, std::make_pair(2, 1)) << "K while the exchange cools down changes nothing";
  const std::vector<stcColourLook> expected = {{eLanternLook::kLit, false},
                                               {eLanternLook::kGrey, false},
                                               {eLanternLook::kGrey, true},
                                               {eLanternLook::kGrey, false},
                                               {eLanternLook::kLit, false}};
  ASSERT_EQ(looks.size(), expected.size()) << "looks seen: " << looks.size();
  for (std::size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(looks[i].lantern, expected[i].lantern);
    EXPECT_EQ(looks[i].dress, expected[i].dress);
  }
  EXPECT_GT(framesWatched, 0);
  EXPECT_EQ(framesGirlUndrawn, 0) << "of " << framesWatched << " frames";
}

// Knocked down by her knife she lies where she fell, within reach of the giant beside her, for as
// long as she lies: a player has her whole time down to lift her.
TEST(ViolaStage, KnockedDownSheLiesWithinTheGiantsReachUntilSheGetsUp) {
  ViolaStageRun fight;
  std::vector<stcStageScriptRow> rows = giantTakesOverFirst(fight.input);
  fight.play(std::move(rows));
  int framesDown = 0;
  int framesOutOfReach = 0;
  bool gotUp = false;
  fight.alsoEveryFrame([&](clsTask_MainGame& stage) {
    const clsGimmickAction_Viola* viola = violaFight(stage);
    if (viola == nullptr || gotUp) return;
    if (violaState(stage) != VIOLA_STATE_DOWN) {
      gotUp = framesDown > 0;
      return;
    }
    // Lying: from her landing to her getting up, 480 frames after the hit.
    if (viola->stateCounter.frame < 10.0f || viola->stateCounter.frame >= 480.0f) return;
    ++framesDown;
    if (stage.giant.targetObject_.get() != violaStageGimmick(stage, tools::kSampleViolaBossLocalId)) ++framesOutOfReach;
  });
  fight.runUntil([&gotUp] { return gotUp; }, 1500);
  EXPECT_EQ(fight.run.game.run(), 0);
  EXPECT_TRUE(gotUp);
  EXPECT_EQ(framesDown, 470);
  EXPECT_EQ(framesOutOfReach, 0) << "of " << framesDown << " frames down";
}

// The girl waits at her entry, right behind the giant; knocked down, Viola lies before him. Both
// are in his reach: Viola, not a character, comes first and is what K lifts unless the player
// chooses otherwise; O moves the choice to the girl and I back, each shown by which of them has the
// selected marker; K then lifts Viola, and the girl stays standing where she waits.
TEST(ViolaStage, KnockedDownBeforeTheGiantWithTheGirlBehindHimSheIsWhatKLiftsAndIAndOChooseBetweenThem) {
  ViolaStageRun fight;
  platform::input::FakeInput& input = fight.input;
  struct stcChoice {
    std::vector<const clsObject*> candidates;
    const clsObject* selected = nullptr;
    std::vector<int> motions;
  };
  std::vector<stcChoice> seen;
  const auto note = [&seen](S& s) {
    stcChoice choice;
    for (const stcTargetCandidate& candidate : s.giant.targetCandidates_) {
      choice.candidates.push_back(candidate.object);
      const stcEffectRequest* marker = getEffectManager().findRequest(candidate.effect.handle);
      choice.motions.push_back(candidate.active && marker != nullptr ? marker->motion : -1);
    }
    choice.selected = s.giant.targetObject_.get();
    seen.push_back(choice);
  };
  const auto noteRow = [note](int after) { return stcStageScriptRow{after, nullptr, note}; };
  std::vector<stcStageScriptRow> rows = giantTakesOverFirst(input);
  rows.push_back({0,
                  [](S& s) {
                    const clsGimmickAction_Viola* viola = violaFight(s);
                    return viola != nullptr && violaState(s) == VIOLA_STATE_DOWN && viola->stateCounter.frame >= 10.0f;
                  },
                  note});
  for (const int button : {BUTTON_RIGHT, BUTTON_LEFT}) {
    rows.push_back(buttonRow(input, button, true, 1));
    rows.push_back(buttonRow(input, button, false, 1));
    rows.push_back(noteRow(2));
  }
  rows.push_back(buttonRow(input, BUTTON_SQUARE, true, 1));
  rows.push_back(buttonRow(input, BUTTON_SQUARE, false, 2));
  const std::size_t allRows = rows.size();
  fight.play(std::move(rows));
  const std::shared_ptr<bool> late = fight.runUntilRowsDoneAndLifted(allRows, 1500);
  const clsObject* lifted = nullptr;
  const clsObject* viola = nullptr;
  const clsObject* girl = nullptr;
  bool girlStanding = false;
  fight.run.game.check([&] {
    EXPECT_FALSE(*late) << "rows done: " << fight.script->rowsDone() << " of " << allRows;
    clsTask_MainGame* stage = runningStage();
    ASSERT_EQ(stage, fight.first) << "the stage started again";
    lifted = stage->giant.targetObject_.get();
    viola = violaStageGimmick(*stage, tools::kSampleViolaBossLocalId);
    girl = &stage->girl;
    girlStanding = stage->girl.isEnable() && stage->girl.carrier_ == nullptr &&
                   std::abs(stage->girl.getPosition().x - tools::kSampleViolaGirlEntryX) < 2.0f;
  });
  EXPECT_EQ(fight.run.game.run(), 0);
  ASSERT_EQ(seen.size(), 3u);
  const std::vector<const clsObject*> both{viola, girl};
  const struct {
    const char* when;
    const clsObject* selected;
    std::vector<int> motions;
  } expected[] = {
      {"as she lies", viola, {1000, 1010}}, {"after O", girl, {1010, 1000}}, {"after I", viola, {1000, 1010}}};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(expected[i].when);
    EXPECT_EQ(seen[i].candidates, both);
    EXPECT_EQ(seen[i].selected, expected[i].selected);
    EXPECT_EQ(seen[i].motions, expected[i].motions);
  }
  EXPECT_EQ(lifted, viola);
  EXPECT_TRUE(girlStanding) << "the girl was moved from her entry";
}

// The girl left standing at her entry is caught by the thorn that rises there once the second
// phase has begun, after its warning, and the stage starts again.
TEST(ViolaStage, AGirlLeftAtHerEntryIsCaughtByAThornOfTheSecondPhase) {
  ViolaStageRun fight;
  std::vector<stcStageScriptRow> rows = giantTakesOverFirst(fight.input);
  appendPhaseThrows(rows, fight.input, 1);
  fight.play(std::move(rows));
  int warnedFrames = 0;
  bool caught = false;
  fight.alsoEveryFrame([&](clsTask_MainGame& stage) {
    if (&stage != fight.first || caught) return;
    if (g_demoController != nullptr && g_demoController->kind_ == DEMO_KIND_MISS) caught = true;
    const clsGimmickAction_Viola* viola = violaFight(stage);
    if (viola == nullptr) return;
    for (const stcViolaEntry& entry : viola->entries) {
      const bool atHerEntry = std::abs(entry.object->getPosition().x - tools::kSampleViolaGirlEntryX) < 1.0f;
      if (entry.kind == VIOLA_ENTRY_THORN && atHerEntry && std::abs(entry.object->sequence) == 2000) ++warnedFrames;
    }
  });
  const std::shared_ptr<bool> late = violaUntilRestart(fight, 3000);
  fight.run.game.check([&] { EXPECT_FALSE(*late) << "the stage never started again"; });
  EXPECT_EQ(fight.run.game.run(), 0);
  EXPECT_TRUE(caught);
  EXPECT_EQ(fight.seen.phases, (std::vector<int>{1, 2}));
  EXPECT_EQ(fight.seen.events.count(kMissEventId), 1u);
  // Two seconds of warning before the thorn came out.
  EXPECT_GE(warnedFrames, 110);
}

// However the giant throws her, she comes back into her arena and the fight goes on: thrown away
// from the middle, off either end of the arena (at her place facing her end, or carried to the far
// end), she lands or falls out, gets up in the arena and her next knife knocks her down again.
TEST(ViolaStage, ThrownAwayFromTheMiddleOffEitherEndSheComesBackAndTheFightGoesOn) {
  struct Case {
    const char* name;
    float carryToX;  // 0: thrown where she lay
    int faceDirection;
  };
  const Case cases[] = {
      {"at her place, turned to face her end", 0.0f, -1},
      {"carried to the far end, facing it", 700.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViolaStageRun fight;
    platform::input::FakeInput& input = fight.input;
    std::vector<stcStageScriptRow> rows = giantTakesOverFirst(input);
    rows.push_back(buttonRow(input, BUTTON_SQUARE, true, 0, [](S& s) {
      const clsGimmickAction_Viola* viola = violaFight(s);
      return viola != nullptr && violaState(s) == VIOLA_STATE_DOWN && viola->stateCounter.frame >= 10.0f;
    }));
    rows.push_back(buttonRow(input, BUTTON_SQUARE, false, 2));
    const int toward = c.carryToX > 0.0f ? BUTTON_LS_LEFT : BUTTON_LS_RIGHT;
    if (c.carryToX != 0.0f) {
      rows.push_back(buttonRow(input, toward, true, 10, [](S& s) { return s.giant.liftStage_ == 4; }));
      rows.push_back(buttonRow(input, toward, false, 0, [x = c.carryToX](S& s) {
        return x > 0.0f ? s.giant.getPosition().x >= x : s.giant.getPosition().x <= x;
      }));
    }
    // A tap towards the end he throws to turns him to it.
    const int face = c.faceDirection > 0 ? BUTTON_LS_LEFT : BUTTON_LS_RIGHT;
    rows.push_back(buttonRow(input, face, true, 10, [](S& s) { return s.giant.liftStage_ == 4; }));
    rows.push_back(
        buttonRow(input, face, false, 0, [d = c.faceDirection](S& s) { return s.giant.getFacing() * d > 0; }));
    rows.push_back(buttonRow(input, BUTTON_SQUARE, true, 5));
    rows.push_back(buttonRow(input, BUTTON_SQUARE, false, 10));
    const std::size_t allRows = rows.size();
    fight.play(std::move(rows));
    int downs = 0;
    int lastState = -1;
    float thrownFurthest = 0.0f;
    float downAgainAtX = 0.0f;
    bool thrown = false;
    // The view keeps her in it until the giant has lifted her off the ground, and not again in
    // this phase: thrown off the end, she is out of it.
    bool followedBeforeTheLift = false;
    bool lifted = false;
    int framesFollowedSinceTheLift = 0;
    int framesOutOfViewSinceTheLift = 0;
    fight.alsoEveryFrame([&](clsTask_MainGame& stage) {
      if (&stage != fight.first) return;
      const clsGimmickAction_Viola* viola = violaFight(stage);
      if (viola == nullptr) return;
      bool followed = false;
      for (int list = 0; list < clsMapCamera::kListCount; ++list) {
        for (const stcCameraTarget& target : stage.camera.targets(list))
          followed = followed || target.object == viola->boss;
      }
      // Lifted: in his hands, off the ground.
      lifted = lifted || viola->boss->isDisabled();
      if (!lifted) followedBeforeTheLift = followedBeforeTheLift || followed;
      if (lifted && downs == 1) {
        if (followed) ++framesFollowedSinceTheLift;
        const stcIntRect view = stage.camera.getViewRect();
        const float x = viola->boss->getPosition().x;
        if (x < static_cast<float>(view.x1) || x > static_cast<float>(view.x2)) ++framesOutOfViewSinceTheLift;
      }
      const int state = violaState(stage);
      if (state == VIOLA_STATE_DOWN && lastState != VIOLA_STATE_DOWN) {
        ++downs;
        if (downs == 2) downAgainAtX = viola->boss->getPosition().x;
      }
      lastState = state;
      if (fight.script->rowsDone() == allRows && downs == 1) {
        thrown = true;
        thrownFurthest = std::max(thrownFurthest, std::abs(viola->boss->getPosition().x));
      }
    });
    const std::shared_ptr<bool> late = fight.runUntil([&downs] { return downs >= 2; }, 2500);
    fight.run.game.check([&] {
      EXPECT_FALSE(*late) << "her knife never knocked her down again; rows done: " << fight.script->rowsDone() << " of "
                          << allRows << ", her state " << lastState;
      clsTask_MainGame* stage = runningStage();
      ASSERT_EQ(stage, fight.first) << "the stage started again";
      const clsGimmickAction_Viola* viola = violaFight(*stage);
      ASSERT_NE(viola, nullptr);
      EXPECT_EQ(viola->phase, 1);
      EXPECT_TRUE(viola->boss->isEnable());
    });
    EXPECT_EQ(fight.run.game.run(), 0);
    EXPECT_TRUE(thrown);
    // Thrown beyond the floor's end, she came back onto it.
    EXPECT_GT(thrownFurthest, 960.0f);
    EXPECT_LT(std::abs(downAgainAtX), 960.0f);
    EXPECT_EQ(fight.seen.events.count(kMissEventId), 0u);
    EXPECT_TRUE(followedBeforeTheLift);
    EXPECT_EQ(framesFollowedSinceTheLift, 0);
    EXPECT_GT(framesOutOfViewSinceTheLift, 0);
  }
}

// In her last phase the giant walks on through her fallen knives, as a player overshoots: the knives
// lie still where they fell, and the girl waiting beyond them stays where she waits instead of
// being pushed on along the floor and off the end of the arena.
TEST(ViolaStage, FallenKnivesTheGiantWalksThroughLieStillAndTheWaitingGirlStaysWhereSheWaits) {
  ViolaStageRun fight;
  platform::input::FakeInput& input = fight.input;
  std::vector<stcStageScriptRow> rows = violaPlayerUpToTheLastPhase(input);
  // He walks on for two seconds from where he could lift the first.
  rows.push_back(buttonRow(input, BUTTON_LS_LEFT, true, 0, aFallenKnifeLies));
  rows.push_back({0, [](S& s) { return s.giant.getPosition().x >= tools::kSampleViolaThrowFromX; }, [](S&) {}});
  rows.push_back(buttonRow(input, BUTTON_LS_LEFT, false, 120));
  const std::size_t allRows = rows.size();
  fight.play(std::move(rows));
  bool missed = false;
  float girlFurthest = 0.0f;
  fight.alsoEveryFrame([&](clsTask_MainGame& stage) {
    if (&stage != fight.first) return;
    missed = missed || (g_demoController != nullptr && g_demoController->kind_ == DEMO_KIND_MISS);
    const clsGimmickAction_Viola* viola = violaFight(stage);
    if (viola == nullptr || viola->phase != 4) return;
    girlFurthest = std::max(girlFurthest, std::abs(stage.girl.getPosition().x - tools::kSampleViolaGirlWaitX));
  });
  const std::shared_ptr<bool> late =
      fight.runUntil([&fight, allRows] { return fight.script->rowsDone() == allRows; }, 4000);
  // Time for a knife left sliding to reach her, and her to reach the end of the floor, were they
  // shoved.
  fight.run.game.frames(600);
  fight.run.game.check([&] {
    EXPECT_FALSE(*late) << "he never reached the knives; rows done: " << fight.script->rowsDone();
    clsTask_MainGame* stage = runningStage();
    ASSERT_EQ(stage, fight.first) << "the stage started again";
    const clsGimmickAction_Viola* viola = violaFight(*stage);
    ASSERT_NE(viola, nullptr);
    for (const stcViolaEntry& entry : viola->entries) {
      if (entry.kind != VIOLA_ENTRY_FLYING_KNIFE) continue;
      SCOPED_TRACE(entry.object->getPosition().x);
      EXPECT_LT(std::abs(entry.object->getLinearVelocity().x), 0.01f) << "a knife still slides";
    }
    EXPECT_LT(std::abs(stage->girl.getLinearVelocity().x), 0.01f) << "the girl still slides";
  });
  EXPECT_EQ(fight.run.game.run(), 0);
  EXPECT_FALSE(missed);
  // Nudged at most by the last knife of the row he pushed.
  EXPECT_LT(girlFurthest, 40.0f);
}

// A machine so busy that the game finds a second gone at every look at the clock: every frame is
// late, and a script's run waits for a core far longer than its own work takes.
class clsBusyMachineClock {
 public:
  clsBusyMachineClock() {
    game() = std::this_thread::get_id();
    platform::setPerformanceCounterSource(next);
  }
  ~clsBusyMachineClock() { platform::setPerformanceCounterSource(nullptr); }
  clsBusyMachineClock(const clsBusyMachineClock&) = delete;
  clsBusyMachineClock& operator=(const clsBusyMachineClock&) = delete;

 private:
  // The game's own thread finds the second gone; the others read the time it last found.
  static std::thread::id& game() {
    static std::thread::id id;
    return id;
  }
  static std::uint64_t next() {
    static std::atomic<std::uint64_t> now{0};
    if (std::this_thread::get_id() != game()) return now.load();
    return now += platform::kPerformanceFrequency;
  }
};

// Her last phase gives the giant time to fetch and throw her fallen knives, as a player does it,
// one walk, lift, turn and throw after another: her next launch, which drops the knives still
// lying (and sends new ones down where they lay), comes no sooner than 45 seconds after they fell.
// The fight is counted in the frames the game runs, so it runs the same on a busy machine, whose
// loads take the game's loop through many more frames of waiting.
TEST(ViolaStage, InHerLastPhaseTheFallenKnivesLieFortyFiveSecondsBeforeHerNextLaunch) {
  const clsBusyMachineClock busy;
  ViolaStageRun fight;
  fight.play(violaPlayerUpToTheLastPhase(fight.input));
  constexpr int kFetchFrames = 45 * 60;
  // Frames run (GameRun::framesRun) when the knives fell and when they were dropped.
  int fellAt = -1;
  int droppedAt = -1;
  long lying = 0;
  int state = -1;
  fight.alsoEveryFrame([&](clsTask_MainGame& stage) {
    if (&stage != fight.first || droppedAt >= 0) return;
    const int frame = fight.run.game.framesRun();
    state = violaState(stage);
    const long now = fallenKnivesLying(stage);
    if (fellAt < 0 && now > 0) fellAt = frame;
    // Nobody lifts them: fewer lying is her launch dropping them.
    if (fellAt >= 0 && now < lying) droppedAt = frame;
    lying = now;
  });
  const auto whereTheFightStood = [&] {
    std::ostringstream where;
    where << "the knives fell at frame " << fellAt << " (" << lying << " lay at the last look); her phases:";
    for (const int phase : fight.seen.phases) where << " " << phase;
    where << ", her state " << state << "; frames run: " << fight.run.game.framesRun()
          << ", frames waited for loads: " << fight.run.game.loadWaitFrames;
    return where.str();
  };
  const std::shared_ptr<bool> late = fight.runUntil([&droppedAt] { return droppedAt >= 0; }, 7000);
  fight.run.game.check([&] { EXPECT_FALSE(*late) << "the knives were never dropped; " << whereTheFightStood(); });
  EXPECT_EQ(fight.run.game.run(), 0);
  ASSERT_GE(fellAt, 0) << "no knife ever lay fallen; " << whereTheFightStood();
  EXPECT_EQ(fight.seen.phases.back(), 4);
  ASSERT_GE(droppedAt, 0) << "the knives were never dropped; " << whereTheFightStood();
  EXPECT_GE(droppedAt - fellAt, kFetchFrames) << whereTheFightStood();
}

// Her third phase change, as the giant's throw at the background starts it, once her entrance is
// over: the fight goes on in her last phase.
void appendHerThirdPhaseChange(std::vector<stcStageScriptRow>& rows) {
  rows.push_back({0,
                  [](S& s) {
                    const clsGimmickAction_Viola* fight = violaFight(s);
                    return fight != nullptr && fight->introDone && violaState(s) == VIOLA_STATE_WAIT;
                  },
                  [](S& s) {
                    violaFight(s)->phase = 3;
                    violaFight(s)->owner()->gimmickState = VIOLA_STATE_PHASE_CHANGE;
                  }});
}

// Her third phase change, then her last phase until its knives have fallen and stay for the giant
// to lift.
void appendTheLastPhaseBegins(std::vector<stcStageScriptRow>& rows) {
  appendHerThirdPhaseChange(rows);
  rows.push_back({0, [](S& s) { return violaFight(s)->phase == 4 && aFallenKnifeLies(s); }, [](S&) {}});
}

// Holds a walk key until the giant stands at x or beyond, the way the key walks him.
void appendGiantWalksTo(std::vector<stcStageScriptRow>& rows, platform::input::FakeInput& input, float x) {
  // A walk key towards -x is the right one on the screen.
  auto towards = std::make_shared<int>(BUTTON_LS_RIGHT);
  rows.push_back({0, nullptr, [&input, towards, x](S& s) {
                    *towards = x < s.giant.getPosition().x ? BUTTON_LS_RIGHT : BUTTON_LS_LEFT;
                    sampleruntest::setButton(input, *towards, true);
                  }});
  rows.push_back({0,
                  [towards, x](S& s) {
                    const float at = s.giant.getPosition().x;
                    return *towards == BUTTON_LS_RIGHT ? at <= x : at >= x;
                  },
                  [&input, towards](S&) { sampleruntest::setButton(input, *towards, false); }});
}

// A throw of the giant at her from x: he walks to the nearest fallen knife (from her side or from
// beyond it; while none lies he waits for her next launch), lifts one, carries it to x, turns to
// her and throws it; the marker it leaves is the `marker`-th.
void appendKnifeThrownFrom(std::vector<stcStageScriptRow>& rows, platform::input::FakeInput& input, float x,
                           int marker) {
  rows.push_back({0,
                  [&input](S& s) {
                    const float at = s.giant.getPosition().x;
                    const clsGimmickAction_Viola* fight = violaFight(s);
                    const clsObject* nearest = nullptr;
                    if (fight != nullptr) {
                      for (const stcViolaEntry& entry : fight->entries) {
                        const clsObject* knife = entry.object.get();
                        if (entry.kind != VIOLA_ENTRY_FLYING_KNIFE || knife == nullptr || knife->getColor() != 2 ||
                            (knife->getMaskBits() & 0x200) == 0 || !knife->isEnable()) {
                          continue;
                        }
                        if (nearest == nullptr ||
                            std::abs(knife->getPosition().x - at) < std::abs(nearest->getPosition().x - at)) {
                          nearest = knife;
                        }
                      }
                    }
                    const bool toMore = nearest != nullptr && nearest->getPosition().x > at;
                    sampleruntest::setButton(input, BUTTON_LS_LEFT, nearest != nullptr && toMore);
                    sampleruntest::setButton(input, BUTTON_LS_RIGHT, nearest != nullptr && !toMore);
                    return giantChoseAFallenKnife(s) && at >= tools::kSampleViolaThrowFromX;
                  },
                  [&input](S&) {
                    sampleruntest::setButton(input, BUTTON_LS_LEFT, false);
                    sampleruntest::setButton(input, BUTTON_LS_RIGHT, false);
                  }});
  rows.push_back(buttonRow(input, BUTTON_SQUARE, true, 5, giantChoseAFallenKnife));
  rows.push_back(buttonRow(input, BUTTON_SQUARE, false, 2));
  rows.push_back({10, [](S& s) { return s.giant.liftStage_ == 4; }, [](S&) {}});
  appendGiantWalksTo(rows, input, x);
  // A tap towards her turns him to her.
  const int toHer = x > static_cast<float>(tools::kSampleViolaPlace) ? BUTTON_LS_RIGHT : BUTTON_LS_LEFT;
  const int facing = x > static_cast<float>(tools::kSampleViolaPlace) ? -1 : 1;
  rows.push_back(buttonRow(input, toHer, true, 10));
  rows.push_back(buttonRow(input, toHer, false, 0, [facing](S& s) { return s.giant.getFacing() == facing; }));
  rows.push_back(buttonRow(input, BUTTON_SQUARE, true, 5));
  rows.push_back(buttonRow(input, BUTTON_SQUARE, false, 10));
  rows.push_back(
      {0, [marker](S& s) { return violaFight(s) != nullptr && violaFight(s)->hitCount >= marker; }, [](S&) {}});
}

// True when (px, py) lies inside the drawn quad (its corners are drawn as a strip: 0, 1, 3, 2 go
// round it).
bool quadCovers(const sampleruntest::stcDrawnQuad& quad, float px, float py) {
  constexpr int kRound[4] = {0, 1, 3, 2};
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const int k = kRound[i];
    const int n = kRound[(i + 1) % 4];
    const float cross = (quad.cornerX[n] - quad.cornerX[k]) * (py - quad.cornerY[k]) -
                        (quad.cornerY[n] - quad.cornerY[k]) * (px - quad.cornerX[k]);
    const int s = cross > 0.0f ? 1 : (cross < 0.0f ? -1 : 0);
    if (s == 0) continue;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

// In her last phase the giant walks into her between his throws, as a player overshoots, and throws
// her knives at her from the middle's side, from behind her and from afar: she stays at her place,
// every knife leaves its marker, each marker is drawn through the point above her that the knife
// flew at, and the fifth starts the final.
TEST(ViolaStage, InHerLastPhaseKnivesThrownFromEverySideAndTheGiantWalkingIntoHerLeaveHerAtHerPlace) {
  ViolaStageRun fight;
  platform::input::FakeInput& input = fight.input;
  // The girl waits far from the way of the throws.
  std::vector<stcStageScriptRow> rows = {
      buttonRow(input, BUTTON_LS_LEFT, true, 30),
      buttonRow(input, BUTTON_LS_LEFT, false, 0, [](S& s) { return s.girl.getPosition().x >= 500.0f; }),
  };
  appendGiantTakesOver(rows, input);
  appendTheLastPhaseBegins(rows);
  const float place = static_cast<float>(tools::kSampleViolaPlace);
  struct Throw {
    const char* from;
    float x;
    bool walkIntoHerFirst;
  };
  // Every throw but the last is made on her side of the knives, and the giant walks to them from
  // her side, lifting the one nearest her. The throw from afar carries the last one past where they
  // lay.
  const Throw throws[] = {
      {"where the knives lie", static_cast<float>(tools::kSampleViolaThrowFromX), true},
      {"behind her", place - 200.0f, false},
      {"close, on the middle's side", place + 160.0f, false},
      {"where the knives lie, after a walk into her", static_cast<float>(tools::kSampleViolaThrowFromX), true},
      {"afar, beyond the middle", 200.0f, true},
  };
  int marker = 0;
  for (const Throw& t : throws) {
    // Into her and on, well past her middle.
    if (t.walkIntoHerFirst) appendGiantWalksTo(rows, input, place - 80.0f);
    appendKnifeThrownFrom(rows, input, t.x, ++marker);
  }
  const std::size_t allRows = rows.size();
  fight.play(std::move(rows));
  float furthest = 0.0f;
  std::set<const clsMapGimmick_Anime*> markersDrawn;
  int markersOffTheMark = 0;
  bool finalStarted = false;
  fight.alsoEveryFrame([&](clsTask_MainGame& stage) {
    if (&stage != fight.first) return;
    const clsGimmickAction_Viola* viola = violaFight(stage);
    if (viola == nullptr || viola->phase != 4) return;
    furthest = std::max(furthest, std::abs(viola->boss->getPosition().x - place));
    finalStarted = finalStarted || violaState(stage) == VIOLA_STATE_FINAL_START;
  });
  const sampleruntest::clsDrawnPassWatch watch([&] {
    clsTask_MainGame* stage = runningStage();
    const clsGimmickAction_Viola* viola = stage == fight.first && stage != nullptr ? violaFight(*stage) : nullptr;
    if (viola == nullptr || viola->boss->anime() == nullptr) return;
    // The point above her that the knives fly at, 150 pixels over her feet, drawn with y down.
    std::vector<sampleruntest::stcDrawnQuad> body =
        sampleruntest::drawnQuadsOf(viola->boss->anime()->currentPlayer(), tools::kSampleViolaLastPhaseColour);
    if (body.size() != 1) return;
    const float aboveX = (body[0].cornerX[0] + body[0].cornerX[1] + body[0].cornerX[2] + body[0].cornerX[3]) / 4.0f;
    const float aboveY = body[0].bottom - 150.0f;
    for (const stcViolaEntry& entry : viola->entries) {
      if (entry.kind != VIOLA_ENTRY_MARKER || entry.object->anime() == nullptr) continue;
      for (const sampleruntest::stcDrawnQuad& ray :
           sampleruntest::drawnQuadsOf(entry.object->anime()->currentPlayer(), tools::kSampleViolaMarkerColour)) {
        markersDrawn.insert(entry.object.get());
        if (!quadCovers(ray, aboveX, aboveY)) ++markersOffTheMark;
      }
    }
  });
  const std::shared_ptr<bool> late = fight.runUntil([&finalStarted] { return finalStarted; }, 4000);
  // The fifth marker drawn.
  fight.run.game.frames(10);
  fight.run.game.check([&] {
    const int missed = std::min(fight.seen.mostMarkers, kViolaFinalMarkers - 1);
    EXPECT_FALSE(*late) << "the final never started; rows done: " << fight.script->rowsDone() << " of " << allRows
                        << ", the throw " << throws[missed].from << " left no marker";
  });
  EXPECT_EQ(fight.run.game.run(), 0);
  EXPECT_EQ(fight.script->rowsDone(), allRows);
  EXPECT_EQ(fight.seen.mostMarkers, kViolaFinalMarkers);
  EXPECT_LT(furthest, 5.0f) << "she was moved from her place";
  EXPECT_EQ(markersDrawn.size(), static_cast<std::size_t>(kViolaFinalMarkers));
  EXPECT_EQ(markersOffTheMark, 0) << "frames of a marker drawn away from the point above her";
  EXPECT_EQ(fight.seen.events.count(kMissEventId), 0u);
}

// The knives of her last phase that still come down: the ones resting on something above the floor.
std::vector<const clsObject*> knivesHeldUp(clsTask_MainGame& stage) {
  std::vector<const clsObject*> held;
  const clsGimmickAction_Viola* fight = violaFight(stage);
  if (fight == nullptr) return held;
  for (const stcViolaEntry& entry : fight->entries) {
    const clsObject* knife = entry.object.get();
    if (entry.kind == VIOLA_ENTRY_FLYING_KNIFE && knife != nullptr && knife->isEnable() &&
        knife->getPosition().y > static_cast<float>(tools::kSampleFloorTop) + 100.0f)
      held.push_back(knife);
  }
  return held;
}

// In her last phase knives come down where the giant stands: they pass through him to the floor and
// lie there with the others, none held up on him, and he lifts one where he stands.
TEST(ViolaStage, InHerLastPhaseKnivesComingDownWhereTheGiantStandsFallThroughHimToTheFloorAndHeLiftsOne) {
  ViolaStageRun fight;
  platform::input::FakeInput& input = fight.input;
  std::vector<stcStageScriptRow> rows = giantTakesOverFirst(input);
  appendHerThirdPhaseChange(rows);
  // Under the last two knives of the row, before they come down.
  appendGiantWalksTo(rows, input, static_cast<float>(tools::kSampleViolaLastKnifeX[4] + 15));
  std::vector<const clsObject*> onHim;
  long lying = 0;
  // A second after the first lies, every knife is down.
  rows.push_back({60, [](S& s) { return violaFight(s)->phase == 4 && aFallenKnifeLies(s); },
                  [&onHim, &lying](S& s) {
                    onHim = knivesHeldUp(s);
                    lying = fallenKnivesLying(s);
                  }});
  rows.push_back(buttonRow(input, BUTTON_SQUARE, true, 5, giantChoseAFallenKnife));
  rows.push_back(buttonRow(input, BUTTON_SQUARE, false, 2));
  const std::size_t allRows = rows.size();
  fight.play(std::move(rows));
  const std::shared_ptr<bool> late = fight.runUntilRowsDoneAndLifted(allRows, 3000);
  fight.run.game.check([&] {
    EXPECT_FALSE(*late) << "rows done: " << fight.script->rowsDone() << " of " << allRows;
    clsTask_MainGame* stage = runningStage();
    ASSERT_EQ(stage, fight.first) << "the stage started again";
    EXPECT_EQ(stage->giant.liftStage_, 4);
  });
  EXPECT_EQ(fight.run.game.run(), 0);
  EXPECT_TRUE(onHim.empty()) << onHim.size() << " knives held up above the floor";
  EXPECT_EQ(lying, tools::kSampleViolaLastKnifeCount);
}

// In her last phase the giant walks on through her fallen knives, towards the middle or towards her:
// they stay where they fell, none shoved along, and he walks back to one and lifts it.
TEST(ViolaStage, InHerLastPhaseTheGiantWalksThroughHerFallenKnivesWhichStayWhereTheyFell) {
  struct Case {
    const char* name;
    float waitX;  // where he waits while they come down
    float throughToX;
  };
  const Case cases[] = {
      {"from her side towards the middle", static_cast<float>(tools::kSampleViolaGiantEntryX), 0.0f},
      {"from the middle towards her", 0.0f, static_cast<float>(tools::kSampleViolaGiantEntryX)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViolaStageRun fight;
    platform::input::FakeInput& input = fight.input;
    std::vector<stcStageScriptRow> rows = giantTakesOverFirst(input);
    appendHerThirdPhaseChange(rows);
    appendGiantWalksTo(rows, input, c.waitX);
    std::vector<float> fellAt;
    const auto knifeXs = [](S& s) {
      std::vector<float> xs;
      for (const stcViolaEntry& entry : violaFight(s)->entries) {
        if (entry.kind == VIOLA_ENTRY_FLYING_KNIFE) xs.push_back(entry.object->getPosition().x);
      }
      return xs;
    };
    rows.push_back(
        {30,
         [](S& s) { return violaFight(s)->phase == 4 && fallenKnivesLying(s) == tools::kSampleViolaLastKnifeCount; },
         [&fellAt, knifeXs](S& s) { fellAt = knifeXs(s); }});
    appendGiantWalksTo(rows, input, c.throughToX);
    std::vector<float> afterTheWalk;
    rows.push_back({30, nullptr, [&afterTheWalk, knifeXs](S& s) { afterTheWalk = knifeXs(s); }});
    appendGiantWalksTo(rows, input, static_cast<float>(tools::kSampleViolaLastKnifeX[2]));
    rows.push_back(buttonRow(input, BUTTON_SQUARE, true, 5, giantChoseAFallenKnife));
    rows.push_back(buttonRow(input, BUTTON_SQUARE, false, 2));
    const std::size_t allRows = rows.size();
    fight.play(std::move(rows));
    const std::shared_ptr<bool> late = fight.runUntilRowsDoneAndLifted(allRows, 3000);
    fight.run.game.check([&] {
      EXPECT_FALSE(*late) << "rows done: " << fight.script->rowsDone() << " of " << allRows;
      clsTask_MainGame* stage = runningStage();
      ASSERT_EQ(stage, fight.first) << "the stage started again";
    });
    EXPECT_EQ(fight.run.game.run(), 0);
    ASSERT_EQ(fellAt.size(), static_cast<std::size_t>(tools::kSampleViolaLastKnifeCount));
    ASSERT_EQ(afterTheWalk.size(), fellAt.size());
    for (std::size_t i = 0; i < fellAt.size(); ++i) EXPECT_NEAR(afterTheWalk[i], fellAt[i], 0.5f) << i;
    EXPECT_EQ(fight.seen.events.count(kMissEventId), 0u);
  }
}
}  // namespace
}  // namespace Tavrin::stagetest
