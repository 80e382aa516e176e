// Play on the sample tree: whichever way the girl misses, the miss event plays and the stage
// starts again at its entry; a stretch of ordinary play finds every record it looks up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "game/character/CharacterMotions.h"
#include "game/character/PlayerCharacter.h"
#include "game/framework/SoundManager.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/script/DemoController.h"
#include "game/stage/Task_MainGame.h"
#include "platform/gfx/GfxFault.h"
#include "platform/input/FakeInput.h"
#include "platform/sound/SoundEngine.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/CharacterAnimeWriter.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleCreatures.h"
#include "tools/lib/SamplePlatforms.h"

using namespace Tavrin;

namespace {

using sampleruntest::buttonRow;
using sampleruntest::drawnQuadsOf;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::setButton;
using sampleruntest::stcDrawnQuad;

// The log names each miss with its cause, so that whoever reads a run's course sees why the stage
// started again.
TEST(SamplePlay, FallingOutOfTheMapOrGivingUpPlaysTheMissEventAndRetriesTheStage) {
  struct Case {
    const char* what;
    // Run once the player has control: makes the girl miss.
    std::function<void(clsTask_MainGame&, platform::input::FakeInput&)> miss;
    int cause;
  };
  const Case cases[] = {
      {"out of the map",
       [](clsTask_MainGame& stage, platform::input::FakeInput&) {
         const clsVector3 at = stage.girl.getPosition();
         const float below = static_cast<float>(stage.map.getMapRect().y2) - 100.0f;
         stage.girl.setPosition(clsVector3{at.x, below, at.z, 1.0f}, false);
       },
       MISS_OUT_OF_MAP},
      {"giving up", [](clsTask_MainGame&, platform::input::FakeInput& input) { setButton(input, BUTTON_SELECT, true); },
       MISS_GIVE_UP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::input::FakeInput input;
    SampleRun run(SampleRun::kWithEvents);
    initGimmickFactory();
    run.game.frameLimit = 1500;
    run.untilStage();
    // The opening event of stage 101 holds the player first.
    auto opening = std::make_shared<int>(0);
    run.game.step([opening] {
      clsTask_MainGame* stage = runningStage();
      return (stage != nullptr && stage->girl.controllable_ && !g_demoController->isScriptRunning()) ||
             ++*opening > 400;
    });
    clsTask_MainGame* first = nullptr;
    run.game.check([&] {
      first = runningStage();
      ASSERT_NE(first, nullptr);
      ASSERT_TRUE(first->girl.controllable_);
      c.miss(*first, input);
    });
    bool missPlayed = false;
    run.game.everyFrame = [&] {
      if (g_demoController != nullptr && g_demoController->kind_ == DEMO_KIND_MISS) {
        missPlayed = true;
        setButton(input, BUTTON_SELECT, false);
      }
    };
    auto waited = std::make_shared<int>(0);
    run.game.step([first, waited] {
      clsTask_MainGame* stage = runningStage();
      return (stage != nullptr && stage != first && stage->retry) || ++*waited > 900;
    });
    run.game.check([&] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      EXPECT_NE(stage, first) << "the stage never started again";
      EXPECT_TRUE(stage->retry);
      EXPECT_EQ(stage->stageId, 101);
      EXPECT_EQ(stage->entry, 0);
    });
    EXPECT_EQ(run.game.run(), 0);
    EXPECT_EQ(run.game.stepsLeft(), 0u);
    EXPECT_TRUE(missPlayed);
    EXPECT_TRUE(run.game.lines({"Assertion failed"}).empty()) << run.game.lines({"Assertion failed"}).front();
    const std::vector<std::string> logged = run.game.lines({"miss of "});
    ASSERT_EQ(logged.size(), 1u);
    const std::string cause = "): cause " + std::to_string(c.cause);
    EXPECT_EQ(logged[0].rfind("miss of the girl at (", 0), 0u) << logged[0];
    EXPECT_TRUE(logged[0].ends_with(cause)) << logged[0];
  }
}

// Walking both ways over the floor switch (the door opens and closes), jumping, lifting, trying
// to switch characters, pausing and going back: none of it asks the tables for a missing record.
TEST(SamplePlay, SixHundredFramesOfPlayOnStage101FindEveryRecordTheyLookUp) {
  platform::input::FakeInput input;
  SampleRun run(SampleRun::kWithEvents);
  initGimmickFactory();
  run.untilStage();
  // Once the opening event has handed control to the girl.
  auto opening = std::make_shared<int>(0);
  run.game.step([opening] {
    clsTask_MainGame* stage = runningStage();
    return (stage != nullptr && stage->girl.controllable_ && !g_demoController->isScriptRunning()) || ++*opening > 400;
  });
  // From then: the frame, the button and whether it goes down or up.
  const std::vector<std::pair<int, std::pair<int, bool>>> script = {
      {20, {BUTTON_LS_LEFT, true}},   {200, {BUTTON_LS_LEFT, false}},   // onto the switch
      {230, {BUTTON_CROSS, true}},    {232, {BUTTON_CROSS, false}},     // a jump on it
      {260, {BUTTON_LS_RIGHT, true}}, {330, {BUTTON_LS_RIGHT, false}},  // off it: the door closes
      {340, {BUTTON_SQUARE, true}},   {342, {BUTTON_SQUARE, false}},    // lift
      {360, {BUTTON_L, true}},        {362, {BUTTON_L, false}},         // switch characters
      {380, {BUTTON_START, true}},    {382, {BUTTON_START, false}},     // pause
      {420, {BUTTON_START, true}},    {422, {BUTTON_START, false}},     // and back
      {450, {BUTTON_LS_LEFT, true}},  {520, {BUTTON_LS_LEFT, false}},
      {540, {BUTTON_CROSS, true}},    {542, {BUTTON_CROSS, false}},
  };

  int frame = 0;
  bool onSwitch = false;  // world x grows to the left: the switch is at 400
  const std::size_t reportsBefore = run.game.lines({"Assertion failed"}).size();
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    if (stage == nullptr) return;
    for (const auto& [at, press] : script) {
      if (at == frame) setButton(input, press.first, press.second);
    }
    if (stage->girl.getPosition().x >= 395.0f) onSwitch = true;
    ++frame;
  };
  run.game.frames(600);
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  EXPECT_GE(frame, 600);
  EXPECT_TRUE(onSwitch) << "the girl never reached the floor switch";
  const std::vector<std::string> reports = run.game.lines({"Assertion failed"});
  EXPECT_EQ(reports.size(), reportsBefore) << reports.back();
}

// The player of a character's main animation, or null while it is hidden.
// What the giant and the girl drew in one frame.
struct stcCarryPicture {
  bool taken = false;
  bool girlShown = false;
  std::vector<stcDrawnQuad> giantBody, girlOnGiant, girlBody;
};

// The giant lifts the girl on the sample tree: while he carries her she is hidden and his own
// animation draws her quad above his hands; once he puts her down his picture of her is gone and
// she draws herself again.
TEST(SamplePlay, TheGiantShowsTheGirlHeCarriesUntilHePutsHerDown) {
  platform::input::FakeInput input;
  SampleRun run;
  initGimmickFactory();
  sampleruntest::startOnStage(run, tools::kSampleSecondStage);
  run.untilStage();
  const std::uint32_t girlColour = tools::characterColour(0);
  const std::uint32_t giantColour = tools::characterColour(1);
  // Pictures are taken as the second pass of a frame begins, when the first has drawn the stage.
  stcCarryPicture carrying, afterwards;
  stcCarryPicture* wanted = nullptr;
  const sampleruntest::clsDrawnPassWatch watch([&] {
    clsTask_MainGame* stage = runningStage();
    if (wanted == nullptr || stage == nullptr) return;
    wanted->giantBody = drawnQuadsOf(sampleruntest::characterMainPlayer(stage->giant), giantColour);
    if (wanted->giantBody.empty()) return;
    wanted->taken = true;
    wanted->girlShown = stage->girl.isVisible();
    wanted->girlOnGiant = drawnQuadsOf(sampleruntest::characterMainPlayer(stage->giant), girlColour);
    wanted->girlBody = drawnQuadsOf(sampleruntest::characterMainPlayer(stage->girl), girlColour);
    wanted = nullptr;
  });
  const auto giantControlled = [](clsTask_MainGame& s) {
    return s.map.controlledType() == CHARA_TYPE_GIANT && s.giant.controllable_;
  };
  sampleruntest::clsStageScript script({
      // The giant takes over...
      buttonRow(input, BUTTON_L, true, 30),
      buttonRow(input, BUTTON_L, false, 2),
      // ...with the girl beside him, within his reach...
      {10, giantControlled,
       [](clsTask_MainGame& s) {
         const clsVector3 at = s.giant.getPosition();
         s.girl.setPosition(clsVector3{at.x + 90.0f, at.y, s.girl.getPosition().z, 1.0f}, false);
       }},
      // ...lifts her and carries her for a while...
      buttonRow(input, BUTTON_SQUARE, true, 20, [](clsTask_MainGame& s) { return s.giant.targetObject_ == &s.girl; }),
      buttonRow(input, BUTTON_SQUARE, false, 2),
      {60, [](clsTask_MainGame& s) { return s.giant.liftStage_ == 4; }, [&](clsTask_MainGame&) { wanted = &carrying; }},
      // ...and puts her down.
      buttonRow(input, BUTTON_CIRCLE, true, 0, [&](clsTask_MainGame&) { return carrying.taken; }),
      buttonRow(input, BUTTON_CIRCLE, false, 2),
      {40, [](clsTask_MainGame& s) { return s.giant.liftStage_ == 0; },
       [&](clsTask_MainGame&) { wanted = &afterwards; }},
  });
  run.game.everyFrame = [&] {
    if (clsTask_MainGame* stage = runningStage()) script.frame(*stage);
  };
  run.game.step([&] { return afterwards.taken || script.frames() > 900; });
  EXPECT_EQ(run.game.run(), 0);
  ASSERT_TRUE(carrying.taken) << "the giant never carried her (rows done: " << script.rowsDone() << ")";
  ASSERT_TRUE(afterwards.taken) << "the giant never put her down";
  // Carried: she is hidden; his body and, over it, her quad in her shape with its feet at the
  // height he holds her, 130 of his 200 pixels up.
  EXPECT_FALSE(carrying.girlShown);
  EXPECT_TRUE(carrying.girlBody.empty());
  ASSERT_EQ(carrying.giantBody.size(), 1u);
  ASSERT_EQ(carrying.girlOnGiant.size(), 1u);
  const stcDrawnQuad& body = carrying.giantBody[0];
  const stcDrawnQuad& her = carrying.girlOnGiant[0];
  const float scale = (body.bottom - body.top) / static_cast<float>(characterShape(1).height);
  EXPECT_NEAR((body.bottom - her.bottom) / scale, kCarriedCharacterHeight, 0.5f);
  EXPECT_NEAR((her.bottom - her.top) / scale, static_cast<float>(characterShape(0).height), 0.5f);
  // Put down: his picture of her is gone and she draws herself.
  EXPECT_TRUE(afterwards.girlShown);
  EXPECT_EQ(afterwards.giantBody.size(), 1u);
  EXPECT_TRUE(afterwards.girlOnGiant.empty());
  EXPECT_EQ(afterwards.girlBody.size(), 1u);
}

// The giant's K lifts the girl waiting on either side of him, as far as 60 pixels beyond his body,
// and where she stands in his body too (the two pass through each other): in each place she is
// among his targets, and chosen, K takes her up. Stage 102 at its entry; world x grows to the left
// of the screen.
TEST(SamplePlay, TheGiantLiftsTheGirlWaitingInsideHimOrBesideHimWithinHisReach) {
  const float giantHalf = sampleruntest::halfWidthOf(CHARA_TYPE_GIANT);
  const float girlHalf = sampleruntest::halfWidthOf(CHARA_TYPE_GIRL);
  const sampleruntest::stcGirlByGiant cases[] = {
      {"inside him, at his middle", 0.0f},
      {"inside him, against his left side", giantHalf - girlHalf},
      {"inside him, against his right side", girlHalf - giantHalf},
      {"half over his left side", giantHalf},
      {"half over his right side", -giantHalf},
      {"beside him on the left, 20 pixels off", giantHalf + 20.0f + girlHalf},
      {"beside him on the right, 20 pixels off", -(giantHalf + 20.0f + girlHalf)},
      {"on the left, her far side at the end of his reach", giantHalf + static_cast<float>(kFollowerReach) - girlHalf},
      {"on the right, her far side at the end of his reach",
       -(giantHalf + static_cast<float>(kFollowerReach) - girlHalf)},
  };
  for (const sampleruntest::stcGirlByGiant& c : cases) {
    SCOPED_TRACE(c.where);
    platform::input::FakeInput input;
    SampleRun run;
    initGimmickFactory();
    sampleruntest::startOnStage(run, tools::kSampleSecondStage);
    if (HasFatalFailure()) return;
    run.untilStage();
    sampleruntest::stcGirlPutDown put;
    sampleruntest::putGirlByGiant(run, input, c.offset, put);
    run.game.frames(40);
    // What the giant's search found with her standing there.
    bool standing = false;
    bool found = false;
    bool chosen = false;
    float placedAt = 0.0f;
    run.game.check([&] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_EQ(stage, put.stage) << "the stage started again";
      clsPlayerCharacter& giant = stage->giant;
      clsPlayerCharacter& girl = stage->girl;
      placedAt = girl.getPosition().x - giant.getPosition().x;
      standing = std::abs(girl.getPosition().y - giant.getPosition().y) < 2.0f && girl.isOnGround(-1) &&
                 giant.controllable_ && giant.liftStage_ == 0;
      found = std::any_of(giant.targetCandidates_.begin(), giant.targetCandidates_.end(),
                          [&girl](const stcTargetCandidate& t) { return t.object == &girl; });
      chosen = giant.targetObject_ == &girl;
      if (chosen) setButton(input, BUTTON_SQUARE, true);
    });
    run.game.frames(5);
    run.game.check([&] { setButton(input, BUTTON_SQUARE, false); });
    auto left = std::make_shared<int>(120);
    run.game.step([left] {
      clsTask_MainGame* stage = runningStage();
      return stage == nullptr || --*left <= 0 || stage->giant.liftStage_ == 4;
    });
    bool lifted = false;
    run.game.check([&] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      lifted = stage->giant.liftStage_ == 4 && stage->giant.targetObject_ == &stage->girl;
    });
    EXPECT_EQ(run.game.run(), 0);
    ASSERT_TRUE(put.giantControlled) << "the giant did not take control";
    ASSERT_TRUE(standing) << "she is not standing on the floor with him idle under control";
    EXPECT_NEAR(placedAt, c.offset, 2.0f);
    EXPECT_TRUE(found) << "she is not among his targets";
    EXPECT_TRUE(chosen) << "she is not the chosen target";
    EXPECT_TRUE(lifted) << "K did not lift her";
  }
}

// Stage 101's boxes are solid: the girl, put down past the door and walking on towards them, stops
// against the first one (world x grows to the left: her right side meets its near side).
TEST(SamplePlay, TheGirlWalkingTowardsTheBoxesOfStage101StopsAgainstTheFirst) {
  platform::input::FakeInput input;
  SampleRun run(SampleRun::kWithEvents);
  initGimmickFactory();
  run.untilStage();
  auto opening = std::make_shared<int>(0);
  run.game.step([opening] {
    clsTask_MainGame* stage = runningStage();
    return (stage != nullptr && stage->girl.controllable_ && !g_demoController->isScriptRunning()) || ++*opening > 400;
  });
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    const clsVector3 at = stage->girl.getPosition();
    stage->girl.setPosition(clsVector3{520.0f, at.y, at.z, 1.0f}, false);
    setButton(input, BUTTON_LS_LEFT, true);
  });
  run.game.frames(90);
  float reached = 0.0f;
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    reached = stage->girl.getPosition().x;
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  const float stop =
      static_cast<float>(tools::kSampleBoxFirstX - 40) - static_cast<float>(characterShape(0).width) / 2.0f;
  EXPECT_NEAR(reached, stop, 3.0f);
}

// The floor of a sample stage ends at a wall on either side: the girl walking on towards an end
// stops against its wall, and the stage goes on without a restart.
TEST(SamplePlay, TheGirlWalkingToAnEndOfTheFloorStopsAgainstItsWall) {
  struct Case {
    int stage;
    int entry;
    int button;  // world x grows to the left of the screen
  };
  const Case cases[] = {
      {102, 0, BUTTON_LS_RIGHT}, {105, 1, BUTTON_LS_RIGHT}, {102, 1, BUTTON_LS_LEFT}, {105, 3, BUTTON_LS_LEFT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stage) + " entry " + std::to_string(c.entry) +
                 (c.button == BUTTON_LS_RIGHT ? " to the right" : " to the left"));
    platform::input::FakeInput input;
    SampleRun run(SampleRun::kWithEvents);
    initGimmickFactory();
    sampleruntest::startOnStage(run, c.stage, c.entry);
    if (HasFatalFailure()) return;
    run.untilStage();
    run.game.frames(30);
    clsTask_MainGame* first = nullptr;
    run.game.check([&] {
      first = runningStage();
      ASSERT_NE(first, nullptr);
      // Nearer the end than the entry: the walk there is short.
      const clsVector3 at = first->girl.getPosition();
      const float x = c.button == BUTTON_LS_RIGHT ? 150.0f : static_cast<float>(tools::kSampleFloorWidth) - 150.0f;
      first->girl.setPosition(clsVector3{x, at.y, at.z, 1.0f}, false);
      setButton(input, c.button, true);
    });
    run.game.frames(240);
    float reached = 0.0f;
    run.game.check([&] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      EXPECT_EQ(stage, first) << "the stage started again";
      EXPECT_FALSE(stage->retry);
      reached = stage->girl.getPosition().x;
    });
    EXPECT_EQ(run.game.run(), 0);
    const float reach =
        static_cast<float>(characterShape(0).width) / 2.0f + static_cast<float>(tools::kSampleWallWidth);
    const float stop = c.button == BUTTON_LS_RIGHT ? reach : static_cast<float>(tools::kSampleFloorWidth) - reach;
    EXPECT_NEAR(reached, stop, 3.0f);
  }
}

// The player walks or jumps one character into the other, which waits where it was left: the two
// pass through each other, so the waiting one stays where it waits instead of being shoved along
// (onto stage 104's lift, which would carry her up out of view, or into stage 106's flytrap, which
// would swallow her and restart the stage), and the one under control goes on to where the player
// takes it, beyond the middle of the waiting one (short of the lift and the flytrap).
TEST(SamplePlay, ACharacterWalkingOrJumpingIntoItsWaitingPartnerPassesThroughWithoutShovingIt) {
  struct Case {
    const char* what;
    int stage;
    int entry;
    bool giantMoves;  // else the girl moves into the waiting giant
    bool jumps;       // from a jump's length before `to`, the key towards it held
    int toward;       // world x grows to the left of the screen
    float to;         // where the player takes the one under control (its middle)
  };
  // Stage 104 entry 0: the girl at 300, the giant at 200, the lift from 420 on. Stage 106 entry 1:
  // the girl at 700, the giant at 600, the flytrap's mouth from 805; entry 2: the girl at 950, the
  // giant at 1050, the flytrap the other way beyond her.
  const Case cases[] = {
      {"104: the giant walks into the girl beside the lift", tools::kSamplePlatformStage, 0, true, false,
       BUTTON_LS_LEFT, 360.0f},
      {"104: the giant jumps into the girl beside the lift", tools::kSamplePlatformStage, 0, true, true, BUTTON_LS_LEFT,
       360.0f},
      {"106: the giant walks into the girl beside the flytrap", tools::kSampleCreatureStage, 1, true, false,
       BUTTON_LS_LEFT, 725.0f},
      {"106: the giant jumps into the girl beside the flytrap", tools::kSampleCreatureStage, 1, true, true,
       BUTTON_LS_LEFT, 725.0f},
      {"106: the giant walks into the girl before the flytrap", tools::kSampleCreatureStage, 2, true, false,
       BUTTON_LS_RIGHT, 970.0f},
      {"106: the giant jumps into the girl before the flytrap", tools::kSampleCreatureStage, 2, true, true,
       BUTTON_LS_RIGHT, 970.0f},
      {"106: the girl walks into the giant", tools::kSampleCreatureStage, 2, false, false, BUTTON_LS_LEFT, 1080.0f},
  };
  // A jump with the key held carries a character about 160 pixels on.
  constexpr float kJumpRun = 180.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::input::FakeInput input;
    SampleRun run(SampleRun::kWithEvents);
    initGimmickFactory();
    sampleruntest::startOnStage(run, c.stage, c.entry);
    if (HasFatalFailure()) return;
    run.untilStage();
    run.game.frames(30);
    if (c.giantMoves) {
      sampleruntest::holdButton(run, input, BUTTON_L, 5);
      run.game.frames(30);
    }
    const float sign = c.toward == BUTTON_LS_LEFT ? 1.0f : -1.0f;
    const int away = c.toward == BUTTON_LS_LEFT ? BUTTON_LS_RIGHT : BUTTON_LS_LEFT;
    const auto mover = [&c](clsTask_MainGame& stage) -> clsPlayerCharacter& {
      return c.giantMoves ? stage.giant : stage.girl;
    };
    // Walks the one under control until its middle has passed x going the way of `button`.
    const auto walkPast = [&](int button, float x) {
      const float way = button == BUTTON_LS_LEFT ? 1.0f : -1.0f;
      run.game.check([&input, button] { setButton(input, button, true); });
      auto left = std::make_shared<int>(400);
      run.game.step([&, way, x, left] {
        clsTask_MainGame* stage = runningStage();
        return stage == nullptr || --*left <= 0 || (mover(*stage).getPosition().x - x) * way >= 0.0f;
      });
      run.game.check([&input, button] { setButton(input, button, false); });
      run.game.frames(30);
    };
    clsTask_MainGame* first = nullptr;
    clsVector3 waitedAt;
    float liftAt = 0.0f;
    const auto lift = [](clsTask_MainGame& stage) {
      return stage.map.findGimmick(tools::kSamplePlatformStage * 10000 + tools::kSampleLiftLocalId);
    };
    run.game.check([&] {
      first = runningStage();
      ASSERT_NE(first, nullptr);
      ASSERT_EQ(first->map.controlledType(), c.giantMoves ? CHARA_TYPE_GIANT : CHARA_TYPE_GIRL);
      waitedAt = (c.giantMoves ? first->girl : first->giant).getPosition();
      if (c.stage == tools::kSamplePlatformStage) liftAt = lift(*first)->getPosition().y;
    });
    if (c.jumps) {
      // Back to a jump's length before `to`, then the jump with the key towards her held until he
      // lands.
      walkPast(away, c.to - sign * kJumpRun);
      run.game.check([&] {
        setButton(input, c.toward, true);
        setButton(input, BUTTON_CROSS, true);
      });
      run.game.frames(5);
      run.game.check([&] { setButton(input, BUTTON_CROSS, false); });
      auto left = std::make_shared<int>(120);
      run.game.step([&, left] {
        clsTask_MainGame* stage = runningStage();
        return stage == nullptr || --*left <= 0 || (mover(*stage).getPosition().x - c.to) * sign >= 0.0f;
      });
      run.game.check([&] { setButton(input, c.toward, false); });
      run.game.frames(60);
    } else {
      walkPast(c.toward, c.to);
    }
    run.game.frames(120);
    run.game.check([&] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      ASSERT_EQ(stage, first) << "the stage started again";
      const clsPlayerCharacter& moved = c.giantMoves ? stage->giant : stage->girl;
      const clsPlayerCharacter& waiting = c.giantMoves ? stage->girl : stage->giant;
      EXPECT_TRUE(waiting.isEnable());
      EXPECT_NEAR(waiting.getPosition().x, waitedAt.x, 2.0f);
      EXPECT_NEAR(waiting.getPosition().y, waitedAt.y, 2.0f);
      // The one under control went on into the waiting one, further than it could standing
      // against it, as far as it was taken.
      const float touching =
          static_cast<float>(characterShape(CHARA_TYPE_GIRL).width + characterShape(CHARA_TYPE_GIANT).width) / 2.0f;
      EXPECT_GT((moved.getPosition().x - waitedAt.x) * sign, 20.0f - touching) << "at x " << moved.getPosition().x;
      EXPECT_NEAR(moved.getPosition().y, waitedAt.y, 2.0f) << "standing on the floor";
      if (c.stage == tools::kSamplePlatformStage) {
        EXPECT_EQ(lift(*stage)->getPosition().y, liftAt) << "the lift rose";
      }
    });
    EXPECT_EQ(run.game.run(), 0);
    EXPECT_TRUE(run.game.lines({"miss of "}).empty()) << run.game.lines({"miss of "}).front();
  }
}

// The girl bumped while standing on the floor stops within a step of where the bump found her,
// under control or waiting while the giant is, instead of sliding on to the end of the floor.
TEST(SamplePlay, TheGirlBumpedWhileStandingStopsWithinAStep) {
  struct Case {
    const char* name;
    bool giantInControl;
  };
  for (const Case& c : {Case{"under control", false}, Case{"waiting", true}}) {
    SCOPED_TRACE(c.name);
    platform::input::FakeInput input;
    SampleRun run(SampleRun::kWithEvents);
    initGimmickFactory();
    sampleruntest::startOnStage(run, tools::kSampleSecondStage);
    run.untilStage();
    if (c.giantInControl) sampleruntest::holdButton(run, input, BUTTON_L, 10);
    run.game.frames(60);
    float bumpedAt = 0.0f;
    run.game.check([&] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      EXPECT_EQ(stage->map.controlledType(), c.giantInControl ? CHARA_TYPE_GIANT : CHARA_TYPE_GIRL);
      bumpedAt = stage->girl.getPosition().x;
      stage->girl.setLinearVelocity(2.0f, 0.0f);
    });
    run.game.frames(120);
    float restedAt = 0.0f;
    float speed = 0.0f;
    run.game.check([&] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      restedAt = stage->girl.getPosition().x;
      speed = stage->girl.getLinearVelocity().x;
    });
    EXPECT_EQ(run.game.run(), 0);
    EXPECT_LT(std::abs(speed), 0.01f);
    EXPECT_LT(std::abs(restedAt - bumpedAt), 40.0f);
  }
}

// The stage's frame as drawn (640 x 360, RGBA rows from the top).
std::vector<std::uint8_t> samplePlayFrame() {
  std::vector<std::uint8_t> pixels;
  platform::gfx::Ref<platform::gfx::Texture2D> buffer;
  EXPECT_FALSE(platform::gfx::failed(gameruntest::GameRun::graphics().swapChain_->getBuffer(0, buffer)));
  EXPECT_FALSE(platform::gfx::failed(
      gameruntest::GameRun::graphics().device()->readPixels(buffer.get(), 0, 0, 640, 360, pixels)));
  return pixels;
}

// The colour mode darkens the stage by a quarter: the picture stays in sight under the tint.
TEST(SamplePlay, TheColourModeDarkensTheStageWithoutHidingIt) {
  SampleRun run(SampleRun::kWithEvents);
  run.game.writeSettings("ResolutionWidth=640\nResolutionHeight=360\nWindowMode=0\n");
  initGimmickFactory();
  sampleruntest::startOnStage(run, tools::kSampleSecondStage);
  run.untilStage();
  run.game.frames(60);
  std::vector<std::uint8_t> before;
  std::vector<std::uint8_t> tinted;
  run.game.check([&] { before = samplePlayFrame(); });
  run.game.check([] { runningStage()->setColourMode(true); });
  run.game.frames(20);
  run.game.check([&] { tinted = samplePlayFrame(); });
  run.game.check([] { runningStage()->setColourMode(false); });
  EXPECT_EQ(run.game.run(), 0);
  ASSERT_EQ(before.size(), 640u * 360u * 4u);
  ASSERT_EQ(tinted.size(), before.size());
  // The sky, high in the middle: its blue a quarter darker.
  const std::size_t sky = (40u * 640u + 320u) * 4u + 2u;
  ASSERT_GT(before[sky], 0x40u);
  EXPECT_NEAR(tinted[sky], before[sky] * 3 / 4, 4);
}

// Stage 101 as a new game starts it and as a save with the partner flag (1000) does. On a new game
// the giant is not the girl's partner yet: he stands drawn at full brightness, and Q takes nothing.
// With the flag he waits beside her drawn half as bright, and Q takes him: then she is the one drawn
// half as bright.
TEST(SamplePlay, OnANewGameTheGiantIsNoPartnerYetAndWithItsFlagHeWaitsDimmedUntilQTakesHim) {
  struct Case {
    const char* what;
    bool partnerFlag;
    std::uint32_t giantBefore, giantAfter, girlAfter;  // 0xRRGGBB as drawn
    int controlledAfter;
  };
  constexpr std::uint32_t kGiantFull = 0x3c5a7a;
  constexpr std::uint32_t kGiantDim = 0x1e2c3c;
  constexpr std::uint32_t kGirlFull = 0xe6508c;
  constexpr std::uint32_t kGirlDim = 0x722846;
  const Case cases[] = {
      {"a new game", false, kGiantFull, kGiantFull, kGirlFull, CHARA_TYPE_GIRL},
      {"a save with flag 1000", true, kGiantDim, kGiantFull, kGirlDim, CHARA_TYPE_GIANT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::input::FakeInput input;
    SampleRun run(SampleRun::kWithEvents);
    run.game.writeSettings("ResolutionWidth=640\nResolutionHeight=360\nWindowMode=0\n");
    initGimmickFactory();
    if (c.partnerFlag) run.continueAt(tools::kSampleFirstStage, 0, {1000});
    run.untilStage();
    // Past the stage's opening event, which holds the player.
    run.game.frames(120);
    // The middles of the two characters' bodies on the 640 x 360 frame (world x grows to the left,
    // y upwards; the view shows 960 x 544 world pixels around its place).
    const auto colourOf = [](const std::vector<std::uint8_t>& pixels, const clsVector3& view, const clsVector3& feet,
                             int height) {
      const float scale = 640.0f / 960.0f;
      const auto sx = static_cast<std::size_t>(320.0f - (feet.x - view.x) * scale);
      const auto sy = static_cast<std::size_t>(180.0f - (feet.y + static_cast<float>(height) * 0.4f - view.y) * scale);
      const std::size_t at = (sy * 640u + sx) * 4u;
      return static_cast<std::uint32_t>(pixels[at]) << 16 | static_cast<std::uint32_t>(pixels[at + 1]) << 8 |
             pixels[at + 2];
    };
    std::uint32_t giantBefore = 0;
    std::uint32_t giantAfter = 0;
    std::uint32_t girlAfter = 0;
    int controlledAfter = -1;
    run.game.check([&] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      giantBefore = colourOf(samplePlayFrame(), stage->camera.getViewPosition(), stage->giant.getPosition(),
                             characterShape(1).height);
      setButton(input, BUTTON_L, true);
    });
    run.game.frames(5);
    run.game.check([&] { setButton(input, BUTTON_L, false); });
    // The switch's flashes are over.
    run.game.frames(90);
    run.game.check([&] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      const std::vector<std::uint8_t> pixels = samplePlayFrame();
      const clsVector3 view = stage->camera.getViewPosition();
      giantAfter = colourOf(pixels, view, stage->giant.getPosition(), characterShape(1).height);
      girlAfter = colourOf(pixels, view, stage->girl.getPosition(), characterShape(0).height);
      controlledAfter = stage->map.controlledType();
    });
    EXPECT_EQ(run.game.run(), 0);
    releaseGimmickFactory();
    EXPECT_EQ(giantBefore, c.giantBefore) << std::hex << giantBefore;
    EXPECT_EQ(giantAfter, c.giantAfter) << std::hex << giantAfter;
    EXPECT_EQ(girlAfter, c.girlAfter) << std::hex << girlAfter;
    EXPECT_EQ(controlledAfter, c.controlledAfter);
  }
}

// The strength of one frequency in a frame's share of the output (left channel), by the Goertzel
// filter: picks out one effect's tone among the music and the other effects.
double sampleToneStrength(const std::vector<std::int16_t>& stereo, double frequency, int sampleRate) {
  const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / sampleRate);
  double previous = 0.0, older = 0.0;
  for (std::size_t i = 0; i < stereo.size(); i += 2) {
    const double next = stereo[i] + coefficient * previous - older;
    older = previous;
    previous = next;
  }
  return std::sqrt(std::max(0.0, previous * previous + older * older - coefficient * previous * older)) /
         static_cast<double>(stereo.size() / 2);
}

// The stage's music plays from the start and a jump adds its effect on top, each on its own
// volume; walking onto the floor switch opens the door, whose slide is heard; the characters'
// own stop entry leaves the music playing and the stage's stops it. With both volumes at 0 the
// stage is silent. The test pulls the mixer once a frame itself.
TEST(SamplePlay, TheStageMusicLoopsAndAJumpAndTheDoorAreHeardAndBothVolumesAt0AreSilent) {
  struct Case {
    const char* what;
    const char* settings;
    bool audible;
  };
  const Case cases[] = {{"the default volumes", "", true}, {"both at 0", "BgmVolume=0\nSeVolume=0\n", false}};
  const sampleruntest::clsAudioDeviceClosed closed;
  // The door's tone in the sample bank, far from the music's and the characters' tones.
  constexpr double kDoorTone = 1800.0;
  constexpr std::size_t kFrames = 340;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::input::FakeInput input;
    SampleRun run(SampleRun::kWithEvents);
    initGimmickFactory();
    run.game.writeSettings(c.settings);
    run.untilStage();
    auto opening = std::make_shared<int>(0);
    run.game.step([opening] {
      clsTask_MainGame* stage = runningStage();
      return (stage != nullptr && stage->girl.controllable_ && !g_demoController->isScriptRunning()) ||
             ++*opening > 400;
    });
    // The loudness (root mean square) of each frame's share of the output, and the strength of the
    // door's tone in it, from the frame the player has control on. The jump is pressed on frame 90,
    // after the music's first second and a half (its tone is half a second long, so that a loop
    // that does not loop ends in silence); from frame 110 the girl walks onto the switch (world x
    // grows to the left) and stays there; on frame 250 the girl posts the stop entry on herself, on
    // frame 280 the stage posts it, as it does when its music ends.
    std::vector<double> loudness;
    std::vector<double> door;
    bool onSwitch = false;
    run.game.check([&] {
      run.game.everyFrame = [&] {
        platform::sound::SoundEngine& engine = platform::sound::soundEngine();
        const std::size_t frames = static_cast<std::size_t>(engine.sampleRate() / 60);
        std::vector<std::int16_t> stereo(frames * 2);
        engine.mix(stereo.data(), frames);
        double sum = 0.0;
        for (const std::int16_t value : stereo) sum += static_cast<double>(value) * value;
        loudness.push_back(std::sqrt(sum / static_cast<double>(stereo.size())));
        door.push_back(sampleToneStrength(stereo, kDoorTone, engine.sampleRate()));
        clsTask_MainGame* stage = runningStage();
        if (stage == nullptr) return;
        if (stage->girl.getPosition().x >= 395.0f) onSwitch = true;
        const stcSeString* stop = dbFindSeString(kSeMusicStop);
        switch (loudness.size()) {
          case 90: setButton(input, BUTTON_CROSS, true); break;
          case 92: setButton(input, BUTTON_CROSS, false); break;
          case 110: setButton(input, BUTTON_LS_LEFT, true); break;
          case 250:
            ASSERT_NE(stop, nullptr);
            stage->girl.postEvent(
                std::string(stop->eventName, strnlen(stop->eventName, sizeof stop->eventName)).c_str());
            break;
          case 280: soundPostEventById(kSeMusicStop); break;
          default: break;
        }
        if (onSwitch) setButton(input, BUTTON_LS_LEFT, false);
      };
    });
    run.game.frames(kFrames);
    EXPECT_EQ(run.game.run(), 0);
    EXPECT_EQ(run.game.stepsLeft(), 0u);
    ASSERT_GE(loudness.size(), kFrames);
    EXPECT_TRUE(onSwitch) << "the girl never reached the floor switch";
    double musicLow = 1e9, musicHigh = 0.0, jumpHigh = 0.0, doorBefore = 0.0, doorHigh = 0.0, endHigh = 0.0;
    for (std::size_t i = 0; i < kFrames; ++i) {
      if (i < 88) {
        musicLow = std::min(musicLow, loudness[i]);
        musicHigh = std::max(musicHigh, loudness[i]);
        doorBefore = std::max(doorBefore, door[i]);
      } else if (i < 108) {
        jumpHigh = std::max(jumpHigh, loudness[i]);
        doorBefore = std::max(doorBefore, door[i]);
      } else if (i < 280) {
        // The music plays on through the walk, the door and the girl's own stop entry.
        musicLow = std::min(musicLow, loudness[i]);
        doorHigh = std::max(doorHigh, door[i]);
      }
    }
    for (std::size_t i = 280 + 35; i < kFrames; ++i) endHigh = std::max(endHigh, loudness[i]);
    if (c.audible) {
      EXPECT_GT(musicLow, 100.0) << "a frame without music";
      EXPECT_GT(jumpHigh, musicHigh * 1.5) << "no jump heard over the music";
      EXPECT_GT(doorHigh, doorBefore * 10.0 + 50.0) << "no door heard";
    } else {
      EXPECT_EQ(musicHigh, 0.0);
      EXPECT_EQ(jumpHigh, 0.0);
      EXPECT_EQ(doorHigh, 0.0);
    }
    EXPECT_EQ(endHigh, 0.0) << "the stage's stop entry left the music playing";
  }
}

}  // namespace
