// The whole game on stage 103 of the sample tree, driven by key presses: the giant lifts crates
// from the pile, the source drops crates and deletes the removed ones, the girl carries both books
// to the shelf, an event plays the memory scene of stage 109, a replayed one is skipped once the
// curtain allows it, and the call icon and the throw guide show in the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/character/PlayerCharacter.h"
#include "game/framework/SteamAchievement.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/ObjectManager.h"
#include "game/script/DemoController.h"
#include "game/script/Script.h"
#include "game/stage/Task_MemoryFlagment.h"
#include "game/world/TimeChannels.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleSpawner.h"

using namespace Tavrin;

namespace {

using gameruntest::GameRun;
using sampleruntest::clsRunPicture;
using sampleruntest::holdButton;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::setButton;

constexpr int kStage = tools::kSampleSpawnerStage;

// Named apart from the other stage tests' helpers: a unity batch sees them all.
clsMapGimmick* spawnerStageGimmick(int localId) {
  clsTask_MainGame* stage = runningStage();
  return stage != nullptr ? stage->map.findGimmick(kStage * 10000 + localId) : nullptr;
}

clsObjectManager* spawnerOf(int localId) { return dynamic_cast<clsObjectManager*>(spawnerStageGimmick(localId)); }

// Stage 103 from the given entry with the game's gimmicks (and events when asked), settled on the
// floor; the save's further flags (1000: both characters in play) set.
class SpawnerStageRun : public SampleRun {
 public:
  SpawnerStageRun(int entry, eEvents events, std::initializer_list<int> flags = {}) : SampleRun(events) {
    continueAt(kStage, entry, flags);
    initGimmickFactory();
    untilStage();
    game.frames(30);
    game.check([] {
      ASSERT_NE(runningStage(), nullptr);
      ASSERT_EQ(runningStage()->stageId, kStage);
    });
  }
  ~SpawnerStageRun() { releaseGimmickFactory(); }

  // A key pressed for one frame.
  void press(int button) {
    holdButton(*this, input, button, 1);
    game.frames(1);
  }
  // Frames until done() holds; a failure after limit frames.
  void until(const std::function<bool(clsTask_MainGame&)>& done, int limit, const std::string& what) {
    auto waited = std::make_shared<int>(0);
    game.step([done, waited, limit] {
      clsTask_MainGame* stage = runningStage();
      return stage == nullptr || done(*stage) || ++*waited > limit;
    });
    game.check([waited, limit, what] { ASSERT_LE(*waited, limit) << what; });
  }
  // Holds the stick toward x until who's x has reached it (world x grows to the left of the screen).
  void walkTo(bool giant, float x) {
    auto direction = std::make_shared<int>(0);
    game.check([this, giant, x, direction] {
      const clsCharacter& who = giant ? runningStage()->giant : runningStage()->girl;
      *direction = who.getPosition().x < x ? BUTTON_LS_LEFT : BUTTON_LS_RIGHT;
      setButton(input, *direction, true);
    });
    until(
        [giant, x, direction](clsTask_MainGame& stage) {
          const float at = (giant ? stage.giant : stage.girl).getPosition().x;
          return *direction == BUTTON_LS_LEFT ? at >= x : at <= x;
        },
        300, "never reached x " + std::to_string(static_cast<int>(x)));
    game.check([this, direction] { setButton(input, *direction, false); });
    game.frames(10);
  }

  // Starts the memory event and waits for its scene to run.
  void playMemoryScene() {
    game.check([] {
      stcDemoRequest request;
      clearDemoRequest(request);
      request.eventId = tools::kSampleMemoryEvent;
      ASSERT_TRUE(getDemoController().start(request));
    });
    until([](clsTask_MainGame& stage) { return stage.calledStage() != nullptr && stage.calledStage()->active; }, 120,
          "the scene never ran");
  }
  // The girl walks to book n (0 or 1) lying on the floor (where it lies at the start, or at x) and
  // takes it.
  void takeBook(int n, float x = -1.0f) {
    const std::string trace = "book " + std::to_string(n);
    const auto book = [n] { return spawnerStageGimmick(tools::kSampleFirstBookLocalId + n); };
    walkTo(false, x >= 0.0f ? x : 420.0f + 60.0f * static_cast<float>(n));
    until([book](clsTask_MainGame& stage) { return stage.girl.callTarget_ == book(); }, 60, trace + ": never marked");
    press(BUTTON_CIRCLE);
    until([book](clsTask_MainGame& stage) { return stage.girl.heldItem_ == book(); }, 30, trace + ": never taken");
  }
  // The girl, in front of the shelf, marks slot n of its two (the next marker is O's).
  void chooseSlot(int n) {
    const std::string trace = "slot " + std::to_string(n);
    const auto shelf = [] { return spawnerStageGimmick(tools::kSampleShelfLocalId); };
    until([shelf](clsTask_MainGame& stage) { return stage.girl.callTarget_ == shelf(); }, 60,
          trace + ": the shelf never marked");
    game.check([this, n] {
      if (runningStage()->girl.callTargetPoint_ != n) setButton(input, BUTTON_RIGHT, true);
    });
    game.frames(1);
    game.check([this] { setButton(input, BUTTON_RIGHT, false); });
    until([n](clsTask_MainGame& stage) { return stage.girl.callTargetPoint_ == n; }, 30, trace + ": never chosen");
  }
  // The girl, in front of the shelf, puts the book she holds in slot n.
  void shelveBook(int n) {
    chooseSlot(n);
    press(BUTTON_CIRCLE);
    until([](clsTask_MainGame& stage) { return stage.girl.heldItem_ == nullptr; }, 30,
          "book " + std::to_string(n) + ": never shelved");
  }

  platform::input::FakeInput input;
};

TEST(SampleSpawnerBoot, TheGiantLiftsThreeCratesInARowFromThePileAndThenItIsEmpty) {
  SpawnerStageRun run(1, SampleRun::kNoEvents);
  run.game.check([] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_TRUE(stage->giant.controllable_);
    ASSERT_NE(spawnerOf(tools::kSamplePileLocalId), nullptr);
  });
  for (int round = 1; round <= 3; ++round) {
    const std::string trace = "round " + std::to_string(round);
    run.until([](clsTask_MainGame& stage) { return stage.giant.targetObject_ == spawnerOf(tools::kSamplePileLocalId); },
              200, trace + ": the giant never chose the pile");
    run.press(BUTTON_SQUARE);
    run.until([](clsTask_MainGame& stage) { return stage.giant.liftStage_ == 4; }, 300, trace + ": never lifted");
    run.game.check([round] {
      clsTask_MainGame* stage = runningStage();
      clsObjectManager* pile = spawnerOf(tools::kSamplePileLocalId);
      ASSERT_EQ(pile->children.size(), static_cast<std::size_t>(round));
      EXPECT_EQ(stage->giant.targetObject_, pile->children.back().child.get()) << "he carries the new crate";
      EXPECT_TRUE(pile->isEnable());
    });
    // Aim, then let go: the crate flies off.
    run.game.check([&run] { setButton(run.input, BUTTON_SQUARE, true); });
    run.game.frames(10);
    run.game.check([&run] {
      EXPECT_EQ(runningStage()->giant.throwStage_, 1);
      setButton(run.input, BUTTON_SQUARE, false);
    });
    run.until([](clsTask_MainGame& stage) { return stage.giant.throwStage_ == 0 && stage.giant.liftStage_ == 0; }, 300,
              trace + ": the throw never ended");
  }
  run.game.frames(30);
  run.game.check([] {
    clsObjectManager* pile = spawnerOf(tools::kSamplePileLocalId);
    EXPECT_EQ(pile->children.size(), 3u);
    EXPECT_FALSE(pile->isActive()) << "three crates are out: the pile gives no more";
    EXPECT_EQ(pile->setDisable(true), nullptr);
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
}

TEST(SampleSpawnerBoot, TheSourceDropsACrateEveryIntervalAndDeletesTheRemovedOnesFiveUpdatesLater) {
  SpawnerStageRun run(0, SampleRun::kNoEvents);
  int frame = 0;
  std::vector<int> spawnFrames;
  std::size_t mostAlive = 0;
  std::vector<const clsMapGimmick_Anime*> previous;
  std::map<const clsMapGimmick_Anime*, int> waiting;
  int longestWait = 0;
  int removed = 0;
  run.game.everyFrame = [&] {
    const clsObjectManager* source = runningStage() != nullptr ? spawnerOf(tools::kSampleSourceLocalId) : nullptr;
    if (source == nullptr) return;
    ++frame;
    std::vector<const clsMapGimmick_Anime*> living;
    for (const stcSpawnedChild& entry : source->children) {
      living.push_back(entry.child.get());
      if (std::find(previous.begin(), previous.end(), entry.child.get()) == previous.end())
        spawnFrames.push_back(frame);
    }
    previous = living;
    mostAlive = std::max(mostAlive, living.size());
    std::map<const clsMapGimmick_Anime*, int> still;
    for (const stcSpawnedChild& entry : source->releaseList) {
      EXPECT_TRUE(entry.child->isRemoved());
      const int frames = waiting[entry.child.get()] + 1;
      if (frames == 1) ++removed;
      still[entry.child.get()] = frames;
      longestWait = std::max(longestWait, frames);
    }
    waiting = still;
  };
  run.game.frames(420);
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  ASSERT_GE(spawnFrames.size(), 4u);
  EXPECT_EQ(spawnFrames[1] - spawnFrames[0], tools::kSampleSourceInterval);
  EXPECT_EQ(spawnFrames[2] - spawnFrames[1], tools::kSampleSourceInterval);
  EXPECT_EQ(mostAlive, 3u);
  EXPECT_GE(removed, 2) << "crates are removed after their life";
  // Seen waiting at the end of four updates, gone in the fifth.
  EXPECT_EQ(longestWait, 4);
}

// Alone, or with the giant waiting (switching allowed): the shelf is reached without a restart,
// and the giant stays where he waits.
TEST(SampleSpawnerBoot, TheGirlCarriesBothBooksToTheShelfAndTheShelfSetsItsFlagAndEarnsTheLibraryAchievement) {
  struct Case {
    const char* what;
    std::initializer_list<int> flags;
  };
  const Case cases[] = {{"the girl alone", {}}, {"the giant waiting", {1000}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpawnerStageRun run(0, SampleRun::kNoEvents, c.flags);
    const auto book = [](int n) { return spawnerStageGimmick(tools::kSampleFirstBookLocalId + n); };
    clsTask_MainGame* first = nullptr;
    clsVector3 giantAt{};
    run.game.check([&] {
      first = runningStage();
      giantAt = first->giant.getPosition();
    });
    for (int n = 0; n < 2; ++n) {
      run.takeBook(n);
      run.walkTo(false, 120.0f);
      run.shelveBook(n);
      run.game.check([&book, n] {
        EXPECT_EQ(book(n)->bookState, 2);
        EXPECT_TRUE(book(n)->isDisabled());
      });
    }
    run.game.frames(60);
    run.game.check([&] {
      EXPECT_EQ(getFlag(tools::kSampleShelfFlag), 1);
      // The text that tells it has faded in and stays.
      const clsMapGimmick* text = spawnerStageGimmick(tools::kSampleLibraryTextLocalId);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->gimmickState, 3);
      // The full shelf clears the library: its achievement is earned.
      const clsSteamAchievement* achievements = getSteamAchievements().achievements;
      ASSERT_NE(achievements, nullptr);
      const stcSteamAchievementRecord* records = achievements->records();
      const stcSteamAchievementRecord* library = std::find_if(
          records, records + achievements->recordCount(),
          [](const stcSteamAchievementRecord& r) { return std::strcmp(r.apiName, "TROPHY_CLEAR_LIBRARY") == 0; });
      ASSERT_NE(library, records + achievements->recordCount());
      bool stored = false;
      platform::steam::UserStats* stats = platform::steam::userStats();
      if (stats != nullptr) (void)stats->getAchievement(library->apiName, stored);
      EXPECT_TRUE(stored || achievements->isPending(library->index));
      clsTask_MainGame* stage = runningStage();
      ASSERT_EQ(stage, first) << "the stage started again";
      EXPECT_FALSE(stage->retry);
      EXPECT_NEAR(stage->giant.getPosition().x, giantAt.x, 1.0f);
      EXPECT_NEAR(stage->giant.getPosition().y, giantAt.y, 1.0f);
    });
    EXPECT_EQ(run.game.run(), 0);
    EXPECT_EQ(run.game.stepsLeft(), 0u);
  }
}

// Put down short of the shelf (L with nothing to call), the book falls to the floor where she
// stood, stays there when she walks away, and is taken again from there.
TEST(SampleSpawnerBoot, ABookPutDownShortOfTheShelfFallsToTheFloorAndIsTakenAgain) {
  SpawnerStageRun run(0, SampleRun::kNoEvents);
  const auto book = [] { return spawnerStageGimmick(tools::kSampleFirstBookLocalId); };
  run.takeBook(0);
  // The shelf answers calls from x 225 on (its working zone reaches to x 200, the girl calls 25
  // pixels to either side of her).
  constexpr float kShort = 250.0f;
  run.walkTo(false, kShort);
  float dropX = 0.0f;
  run.game.check([&dropX] {
    clsTask_MainGame& stage = *runningStage();
    EXPECT_EQ(stage.girl.callTarget_, nullptr) << "the shelf is out of reach";
    dropX = stage.girl.getPosition().x;
  });
  run.press(BUTTON_CIRCLE);
  run.until([](clsTask_MainGame& stage) { return stage.girl.heldItem_ == nullptr; }, 30, "never put down");
  run.game.frames(60);
  const auto expectOnTheFloor = [&book, &dropX](const char* when) {
    ASSERT_NE(book(), nullptr);
    EXPECT_FALSE(book()->isDisabled()) << when;
    EXPECT_EQ(book()->bookState, 0) << when;
    EXPECT_NEAR(book()->getPosition().y, static_cast<float>(tools::kSampleFloorTop), 2.0f) << when;
    EXPECT_NEAR(book()->getPosition().x, dropX, 2.0f) << when;
  };
  run.game.check([&] { expectOnTheFloor("put down"); });
  run.walkTo(false, 500.0f);
  run.game.frames(30);
  run.game.check([&] { expectOnTheFloor("after she walked away"); });
  run.takeBook(0, kShort);
  run.walkTo(false, 120.0f);
  run.shelveBook(0);
  run.game.check([&book] { EXPECT_EQ(book()->bookState, 2); });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
}

// L at the shelf uses the slot marked: an empty one takes the book she carries, one that holds a
// book gives it to her in exchange.
TEST(SampleSpawnerBoot, LPutsTheBookInTheMarkedSlotAndSwapsItForABookThatSlotHolds) {
  struct Case {
    const char* what;
    int marked;
    int inMarkedSlot;  // the book in the marked slot afterwards
    int held;          // the book in her hands afterwards (-1 none)
  };
  const Case cases[] = {{"the empty slot marked", 1, 1, -1}, {"the filled slot marked", 0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpawnerStageRun run(0, SampleRun::kNoEvents);
    const auto book = [](int n) { return spawnerStageGimmick(tools::kSampleFirstBookLocalId + n); };
    run.takeBook(0);
    run.walkTo(false, 120.0f);
    run.shelveBook(0);
    run.takeBook(1);
    run.walkTo(false, 120.0f);
    run.chooseSlot(c.marked);
    run.press(BUTTON_CIRCLE);
    run.game.frames(5);
    run.game.check([&] {
      clsTask_MainGame& stage = *runningStage();
      clsMapGimmick* shelf = spawnerStageGimmick(tools::kSampleShelfLocalId);
      ASSERT_NE(shelf, nullptr);
      EXPECT_EQ(shelf->getSubstitute(c.marked), book(c.inMarkedSlot));
      EXPECT_EQ(stage.girl.heldItem_, c.held < 0 ? nullptr : book(c.held));
      EXPECT_EQ(book(c.inMarkedSlot)->bookState, 2);
    });
    EXPECT_EQ(run.game.run(), 0);
    EXPECT_EQ(run.game.stepsLeft(), 0u);
  }
}

// At the giant's entry he walks left under the source to the lamp post, whose touch starts the
// memory event: the scene plays, ends, and play goes on at the post without a restart.
TEST(SampleSpawnerBoot, TheGiantWalksUnderTheSourceToTheLampAndItsMemorySceneRunsToItsEnd) {
  SpawnerStageRun run(1, SampleRun::kWithEvents);
  clsTask_MainGame* first = nullptr;
  std::set<int> events;
  bool sceneRan = false;
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    if (getDemoController().isScriptRunning()) events.insert(getDemoController().script_->args_.eventId);
    if (stage != nullptr && stage->calledStage() != nullptr && stage->calledStage()->active) sceneRan = true;
  };
  run.game.check([&] {
    first = runningStage();
    ASSERT_TRUE(first->giant.controllable_);
    setButton(run.input, BUTTON_LS_LEFT, true);
  });
  run.until([&events](clsTask_MainGame&) { return events.count(tools::kSampleMemoryEvent) != 0; }, 400,
            "the lamp never started its event");
  run.game.check([&run] {
    setButton(run.input, BUTTON_LS_LEFT, false);
    EXPECT_GT(runningStage()->giant.getPosition().x, 1700.0f) << "started before the lamp";
  });
  run.until([](clsTask_MainGame& stage) { return stage.subTask == nullptr && !getDemoController().isScriptRunning(); },
            600, "the scene never ended");
  run.game.frames(30);
  run.game.check([&] {
    EXPECT_TRUE(sceneRan);
    EXPECT_EQ(events.count(tools::kSampleMemoryOpeningEvent), 1u);
    EXPECT_EQ(events.count(kMissEventId), 0u);
    clsTask_MainGame* stage = runningStage();
    ASSERT_EQ(stage, first) << "the stage started again";
    EXPECT_FALSE(stage->retry);
    EXPECT_EQ(stage->current->id, kMainGameStatePlay);
    EXPECT_TRUE(stage->giant.isEnable());
    EXPECT_TRUE(stage->giant.controllable_);
    EXPECT_LT(stage->giant.getPosition().x, 1850.0f);
    EXPECT_NEAR(stage->giant.getPosition().y, static_cast<float>(tools::kSampleFloorTop), 5.0f);
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
}

// The memory event calls stage 109's map as a memory scene, whose own opening event plays it: its
// gimmicks move, no character is in it, it runs at normal speed although the stage's channel B is
// slowed, and FinalizeStage brings play back with the factors as they were.
TEST(SampleSpawnerBoot, TheMemoryEventPlaysTheOtherStagesMapAndFinalizeStageReturnsToPlay) {
  SpawnerStageRun run(0, SampleRun::kWithEvents);
  run.game.check([] { g_timeChannels[TIME_CHANNEL_B].factor = 3.0f; });
  run.playMemoryScene();
  const auto scene = [](clsTask_MainGame& stage) { return stage.calledStage(); };
  run.game.check([&scene] {
    clsTask_MainGame& stage = *runningStage();
    clsTask_MemoryFlagment& memory = *scene(stage);
    ASSERT_NE(memory.map.stageRecord(), nullptr);
    EXPECT_EQ(memory.map.stageRecord()->id, tools::kSampleMemoryStage);
    EXPECT_EQ(memory.map.girl(), nullptr);
    EXPECT_EQ(memory.map.giant(), nullptr);
    EXPECT_EQ(g_timeChannels[TIME_CHANNEL_B].factor, 1.0f);
    EXPECT_EQ(stage.current->id, kMainGameStateSubTask);
    // The memory stage's opening event plays in the scene, on its map.
    const clsScript* script = getDemoController().script_;
    ASSERT_TRUE(getDemoController().isScriptRunning());
    EXPECT_EQ(script->args_.eventId, tools::kSampleMemoryOpeningEvent);
    EXPECT_EQ(script->calledStage_, &memory);
    EXPECT_EQ(script->camera_, &memory.camera);
  });
  run.game.frames(30);
  run.game.check([&scene] {
    clsTask_MemoryFlagment& memory = *scene(*runningStage());
    const auto* source = dynamic_cast<clsObjectManager*>(
        memory.map.findGimmick(tools::kSampleMemoryStage * 10000 + tools::kSampleSourceLocalId));
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->children.empty()) << "the scene's own gimmicks play";
    EXPECT_EQ(getDemoController().script_->findObject(4), source);
  });
  run.until([](clsTask_MainGame& stage) { return stage.subTask == nullptr; }, 300, "the scene never ended");
  run.game.frames(2);
  run.game.check([] {
    clsTask_MainGame& stage = *runningStage();
    EXPECT_EQ(stage.current->id, kMainGameStatePlay);
    EXPECT_EQ(g_timeChannels[TIME_CHANNEL_B].factor, 3.0f);
    EXPECT_FALSE(getDemoController().isScriptRunning());
    EXPECT_TRUE(stage.girl.controllable_);
    EXPECT_EQ(getDemoController().map_, &stage.map);
    g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
}

// A memory scene with nothing to play, of a stage the data lack or of one whose stage file is gone,
// has no event of its own that would end it: it ends at its start with a report and play goes on.
TEST(SampleSpawnerBoot, AMemorySceneWithoutItsStageEndsAtOnceWithAReport) {
  struct Case {
    const char* name;
    int stage;
    bool removeFile;
    const char* report;
  };
  const Case cases[] = {
      {"a stage the data lack", 199, false, "memory scene: stage 199 has no map record; the scene ends"},
      {"the memory stage without its stage file", tools::kSampleMemoryStage, true,
       "memory scene: stage 109 has no stage records (its stage file is missing or damaged); the scene ends"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpawnerStageRun run(0, SampleRun::kWithEvents);
    // The lamp's event calls the scene and ends; nothing else waits for the scene.
    std::ofstream(run.game.folder() + "/data/script/Stage103Memory.lua")
        << "function Main()\n  CallStage(" << c.stage << ")\nend\n";
    if (c.removeFile) {
      ASSERT_TRUE(std::filesystem::remove(run.game.folder() + "/data/stage/1-9.dat"));
    }
    run.game.check([] {
      stcDemoRequest request;
      clearDemoRequest(request);
      request.eventId = tools::kSampleMemoryEvent;
      ASSERT_TRUE(getDemoController().start(request));
    });
    run.until([](clsTask_MainGame& stage) { return stage.calledStage() != nullptr; }, 60, "the scene never came");
    run.until([](clsTask_MainGame& stage) { return stage.subTask == nullptr; }, 20, "the scene never ended");
    run.game.frames(2);
    run.game.check([] {
      clsTask_MainGame& stage = *runningStage();
      EXPECT_EQ(stage.current->id, kMainGameStatePlay);
      EXPECT_FALSE(getDemoController().isScriptRunning());
      EXPECT_TRUE(stage.girl.controllable_);
      EXPECT_EQ(getDemoController().map_, &stage.map);
    });
    EXPECT_EQ(run.game.run(), 0);
    EXPECT_EQ(run.game.stepsLeft(), 0u);
    EXPECT_EQ(run.game.lines({"memory scene:"}), std::vector<std::string>{c.report});
  }
}

// A replayed event (flag 920) behind the curtain: the skip key does nothing until the curtain's
// motion 1002 reaches frame 170; then the curtain plays 1003, the event ends and the memory scene
// with it, and play goes on.
TEST(SampleSpawnerBoot, SkippingAReplayedEventWorksOnlyAfterFrame170OfTheCurtain) {
  SpawnerStageRun run(0, SampleRun::kWithEvents);
  run.game.check([] {
    setFlag(kFlagCollectionReplay, 1);
    stcDemoRequest request;
    clearDemoRequest(request);
    request.eventId = tools::kSampleReplayEvent;
    ASSERT_TRUE(getDemoController().start(request));
  });
  run.until([](clsTask_MainGame& stage) { return stage.curtainMotion == 1002 && stage.curtain->getFrame() >= 100.0f; },
            200, "the curtain never played");
  run.press(BUTTON_CROSS);
  run.game.check([] {
    EXPECT_FALSE(getDemoController().skipping_) << "too early";
    EXPECT_FALSE(runningStage()->isCurtainSkippable());
  });
  run.until([](clsTask_MainGame& stage) { return stage.isCurtainSkippable(); }, 120, "never skippable");
  run.game.check([] {
    EXPECT_GE(runningStage()->curtain->getFrame(), 170.0f);
    EXPECT_LT(runningStage()->curtain->getFrame(), 175.0f);
    EXPECT_NE(runningStage()->calledStage(), nullptr) << "the scene plays behind the curtain";
  });
  run.press(BUTTON_CROSS);
  run.game.check([] {
    EXPECT_TRUE(getDemoController().skipping_);
    EXPECT_EQ(runningStage()->curtainMotion, 1003);
  });
  run.until([](clsTask_MainGame& stage) { return stage.subTask == nullptr && !getDemoController().isScriptRunning(); },
            400, "the skip never ended the event");
  run.game.check([] {
    clsTask_MainGame& stage = *runningStage();
    EXPECT_EQ(getFlag(kFlagCollectionReplay), 0);
    EXPECT_FALSE(stage.curtainVisible);
    EXPECT_EQ(stage.collectionReplay, 0);
  });
  run.game.frames(2);
  run.game.check([] { EXPECT_EQ(runningStage()->current->id, kMainGameStatePlay); });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
}

// The call icon while the girl has a book marked, and the throw guide while the giant aims, drawn
// above the character in the last frame's picture (magenta and green in the sample).
TEST(SampleSpawnerBoot, TheCallIconAndTheThrowGuideShowInThePicture) {
  struct Case {
    const char* what;
    int entry;
    bool giant;
    std::array<int, 3> colour;
  };
  const Case cases[] = {{"call icon", 0, false, {0xff, 0x00, 0xff}}, {"throw guide", 1, true, {0x00, 0xff, 0x00}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpawnerStageRun run(c.entry, SampleRun::kNoEvents);
    clsRunPicture picture(run, c.giant ? "103-guide" : "103-icon");
    if (c.giant) {
      run.until(
          [](clsTask_MainGame& stage) { return stage.giant.targetObject_ == spawnerOf(tools::kSamplePileLocalId); },
          200, "the pile never marked");
      run.press(BUTTON_SQUARE);
      run.until([](clsTask_MainGame& stage) { return stage.giant.liftStage_ == 4; }, 300, "never lifted");
      run.game.check([&run] { setButton(run.input, BUTTON_SQUARE, true); });  // aiming, held to the end
    } else {
      run.walkTo(false, 420.0f);
      run.until([](clsTask_MainGame& stage) { return stage.girl.callTarget_ != nullptr; }, 60, "nothing marked");
    }
    run.game.frames(10);
    clsVector3 feet{};
    clsVector3 view{};
    run.game.check([&] {
      clsTask_MainGame& stage = *runningStage();
      feet = (c.giant ? stage.giant : stage.girl).getPosition();
      view = stage.camera.getViewPosition();
      if (c.giant) {
        EXPECT_EQ(stage.giant.throwStage_, 1);
      }
    });
    const std::vector<std::uint8_t> pixels = picture.take();
    if (pixels.empty()) continue;
    const float lift = static_cast<float>(c.giant ? tools::kSampleThrowGuideLift : tools::kSampleCallIconLift);
    const std::array<int, 3> seen = clsRunPicture::colourAt(pixels, view, feet.x, feet.y + lift + 12.0f);
    for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(seen[channel], c.colour[channel], 8) << channel;
  }
}

// The call marker of the slot L acts on is seen around that slot: the picture shows the magenta
// frame at the point the game marks for the second slot (chosen with O after the first), and the
// book she puts there right inside it.
TEST(SampleSpawnerBoot, TheMarkedSlotIsSeenWhereTheBookGoes) {
  const auto colourOf = [](std::uint32_t abgr) {
    return std::array<int, 3>{static_cast<int>(abgr & 0xff), static_cast<int>(abgr >> 8 & 0xff),
                              static_cast<int>(abgr >> 16 & 0xff)};
  };
  constexpr int kSlot = 1;
  SpawnerStageRun run(0, SampleRun::kNoEvents);
  clsRunPicture picture(run, "103-marked-slot");
  run.takeBook(0);
  run.walkTo(false, 120.0f);
  run.chooseSlot(kSlot);
  clsVector3 marked{};
  run.game.check([&marked] {
    const clsPlayerCharacter& girl = runningStage()->girl;
    bool found = false;
    for (const std::shared_ptr<clsMarker>& marker : girl.callMarkers_) {
      if (marker->valueA_ != kSlot || marker->owner_.get() == nullptr) continue;
      EXPECT_TRUE(marker->variant_) << "the chosen marker shows the chosen look";
      marked = vec3Add(marker->owner_.get()->getCenterPos(), marker->position_);
      found = true;
    }
    ASSERT_TRUE(found);
  });
  run.press(BUTTON_CIRCLE);
  run.until([](clsTask_MainGame& stage) { return stage.girl.heldItem_ == nullptr; }, 30, "never shelved");
  run.game.frames(10);
  clsVector3 view{};
  run.game.check([&view] { view = runningStage()->camera.getViewPosition(); });
  const std::vector<std::uint8_t> pixels = picture.take();
  ASSERT_FALSE(pixels.empty());
  const auto expectColour = [&](float dx, const std::array<int, 3>& wanted, const char* what) {
    const std::array<int, 3> seen = clsRunPicture::colourAt(pixels, view, marked.x + dx, marked.y);
    for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(seen[channel], wanted[channel], 8) << what << channel;
  };
  expectColour(0.0f, colourOf(tools::kSampleBookColours[0]), "the book at the marked point: ");
  // The frame's sides stand 15 to 19 pixels either side of the point.
  const float side = static_cast<float>(tools::kSampleCallMarkerWidth) / 2.0f - 2.0f;
  expectColour(side, colourOf(tools::kSampleChosenCallMarkerColour), "the frame's one side: ");
  expectColour(-side, colourOf(tools::kSampleChosenCallMarkerColour), "the frame's other side: ");
}

}  // namespace

// The memory scene shows its stage: a picture taken while it plays is its background, its floor
// and its crate source, not a black screen. The scene's map is drawn in the world's pass, whose
// camera keeps depths 0 (nearest) to 100, and the sub-task's black backdrop in the screen pass,
// after it: a backdrop at depth 0 would cover the whole map whatever depths the scene's data give
// its layers, so it lies behind them. Both the sample's layers (90 down to 0) and layers close to
// the camera (10 down to 1) show.
TEST(SampleSpawnerBoot, TheMemorySceneShowsItsStageWhileItPlays) {
  const auto colourOf = [](std::uint32_t abgr) {
    return std::array<int, 3>{static_cast<int>(abgr & 0xff), static_cast<int>(abgr >> 8 & 0xff),
                              static_cast<int>(abgr >> 16 & 0xff)};
  };
  // The memory stage's floor and its crate source's hopper (colours of the sample tree).
  const std::array<int, 3> floor = colourOf(tools::kSampleFloorColour);
  const std::array<int, 3> hopper = colourOf(0xff606060u);
  struct Case {
    const char* what;
    int farthestDepth;  // the memory stage's layers from this depth down by 1 each; -1: the sample's own
  };
  const Case cases[] = {{"the sample's layers", -1}, {"layers close to the camera", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpawnerStageRun run(0, SampleRun::kWithEvents);
    if (c.farthestDepth >= 0) {
      tools::SampleContent content;
      for (const tools::SampleContribution part : tools::sampleContributions()) part(content);
      std::vector<stcMapData> maps = content.maps;
      for (stcMapData& map : maps) {
        if (map.id != tools::kSampleMemoryStage) continue;
        for (int i = 0; i < kMapLayerCount; ++i) map.layerDepths[i] = c.farthestDepth - i;
      }
      std::stable_sort(maps.begin(), maps.end(), [](const stcMapData& a, const stcMapData& b) { return a.id < b.id; });
      ASSERT_TRUE(
          tools::writeBytesFile(run.game.folder() + "/data/database/Map.dat", tools::databaseTable(maps, false)));
    }
    clsRunPicture picture(run, std::string("103-memory") + (c.farthestDepth >= 0 ? "-near" : ""));
    run.playMemoryScene();
    const auto scene = [](clsTask_MainGame& stage) { return stage.calledStage(); };
    run.game.frames(tools::kSampleMemorySceneFrames / 2);
    run.game.check([&scene] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      ASSERT_NE(scene(*stage), nullptr) << "the scene ended before the picture";
    });
    const std::vector<std::uint8_t> pixels = picture.take();
    ASSERT_FALSE(pixels.empty());
    const auto count = [&pixels](const std::array<int, 3>& colour) {
      std::size_t n = 0;
      for (std::size_t at = 0; at + 3 < pixels.size(); at += 4) {
        bool near = true;
        for (std::size_t channel = 0; channel < 3; ++channel) {
          near = near && std::abs(pixels[at + channel] - colour[channel]) <= 8;
        }
        if (near) ++n;
      }
      return n;
    };
    EXPECT_GT(count(colourOf(tools::kSampleMemoryBackground)), pixels.size() / 4 / 2) << "the scene's background";
    EXPECT_GT(count(floor), 1000u) << "the scene's floor";
    EXPECT_GT(count(hopper), 100u) << "the scene's crate source";
  }
}

// What the girl and the shelf hold is seen: the book she carries shows before her chest, the shelf's
// slots are dark while empty and show each book once she has put it there.
TEST(SampleSpawnerBoot, TheBookTheGirlCarriesAndTheBooksOnTheShelfShowInThePicture) {
  const auto colourOf = [](std::uint32_t abgr) {
    return std::array<int, 3>{static_cast<int>(abgr & 0xff), static_cast<int>(abgr >> 8 & 0xff),
                              static_cast<int>(abgr >> 16 & 0xff)};
  };
  const std::array<int, 3> empty[2] = {colourOf(tools::kSampleShelfSlotColours[0]),
                                       colourOf(tools::kSampleShelfSlotColours[1])};
  const std::array<int, 3> books[2] = {colourOf(tools::kSampleBookColours[0]), colourOf(tools::kSampleBookColours[1])};
  struct Case {
    const char* what;
    int shelved;  // books put on the shelf before the picture; the next one is carried
    std::array<int, 3> slots[2];
  };
  const Case cases[] = {{"the first book carried", 0, {empty[0], empty[1]}},
                        {"both books shelved", 2, {books[0], books[1]}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpawnerStageRun run(0, SampleRun::kNoEvents);
    clsRunPicture picture(run, "103-books-" + std::to_string(c.shelved));
    for (int n = 0; n < c.shelved; ++n) {
      run.takeBook(n);
      run.walkTo(false, 120.0f);
      run.shelveBook(n);
    }
    if (c.shelved == 0) {
      run.takeBook(0);
      run.walkTo(false, 260.0f);
    }
    // Long enough for the text of a cleared library to fade in (20 frames).
    run.game.frames(40);
    clsVector3 feet{};
    clsVector3 view{};
    run.game.check([&] {
      clsTask_MainGame& stage = *runningStage();
      feet = stage.girl.getPosition();
      view = stage.camera.getViewPosition();
    });
    const std::vector<std::uint8_t> pixels = picture.take();
    if (pixels.empty()) continue;
    const auto expectColour = [](const std::array<int, 3>& seen, const std::array<int, 3>& wanted, const char* what) {
      for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(seen[channel], wanted[channel], 8) << what << channel;
    };
    if (c.shelved == 0) {
      // The book stands 50 to 90 pixels above her feet.
      expectColour(clsRunPicture::colourAt(pixels, view, feet.x, feet.y + 70.0f), books[0], "her chest: ");
    }
    for (int slot = 0; slot < 2; ++slot) {
      const float x = 120.0f - static_cast<float>(tools::sampleShelfSlotX(slot));
      const float y =
          static_cast<float>(tools::kSampleFloorTop + tools::kSampleShelfSlotLift + tools::kSampleBookHeight / 2);
      expectColour(clsRunPicture::colourAt(pixels, view, x, y), c.slots[slot], slot == 0 ? "slot 0: " : "slot 1: ");
    }
    // The line that tells the library cleared, in white letters across its place, once both are in.
    int letters = 0;
    for (int dx = -80; dx <= 80; dx += 2) {
      for (int dy = -10; dy <= 10; dy += 2) {
        const std::array<int, 3> seen =
            clsRunPicture::colourAt(pixels, view, static_cast<float>(tools::kSampleLibraryTextX + dx),
                                    static_cast<float>(tools::kSampleLibraryTextY + dy));
        if (seen[0] > 0xe0 && seen[1] > 0xe0 && seen[2] > 0xe0) ++letters;
      }
    }
    if (c.shelved == 2) {
      EXPECT_GT(letters, 40);
    } else {
      EXPECT_EQ(letters, 0);
    }
  }
}
