// Actions that steer the stage: player actions, events, memory scenes, save points, deadly
// gimmicks, achievements, texts, time attacks, control and other actions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/Settings.h"
#include "game/gimmick/GimmickActionsFlow.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/game/gimmick/GimmickStageActionSupport.h"
#include "tests/game/world/ObjectTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::kAfterRunFlag;
using gimmicktest::kEffectFlag;
using gimmicktest::kOther;
using gimmicktest::kOwner;
using gimmicktest::kStage;
using tools::actionSlot;
using tools::addFlag;
using tools::gimmickRecord;
using tools::invokerSlot;

// Uses the stage fixture unchanged. Throughout these tests flagsSet() reads 3 when a run counted
// and applied its common effects, 2 when it was passed on without them, and 0 when the run did not
// count.
class GimmickActionsFlowTest : public gimmicktest::ActionStageFixture {};

// Two gates stand before the hook: the action must not be the one already running, and bit 0 of
// the current action's flags must be set. After that the hook's own answer decides whether the run
// counts.
TEST_F(GimmickActionsFlowTest, PlayerActionStartsTheGirlsActionUnlessHerCurrentOneForbidsIt) {
  struct Case {
    const char* name;
    int currentId;
    std::uint32_t flags;
    bool accepted;  // the character's answer
    bool runs;
  };
  // 0xFFFE has every bit but bit 0, so the third case shows that no other bit can let her go. The
  // last two cases differ in where they stop: 3020 is never asked for again, while the refusal
  // comes from the hook.
  const Case cases[] = {
      {"no current action", -1, 0xFFFFu, true, true},
      {"a current action that lets her go", 0, 0x0001u, true, true},
      {"a current action that holds her", 0, 0xFFFEu, true, false},
      {"the same action runs already", 3020, 0xFFFFu, true, false},
      {"the character refuses", 0, 0xFFFFu, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture. Without this the flags set by the second case would still read
    // 3 in the third, which needs 0.
    map.release();
    resetSaveData();
    struct Call {
      clsCharacter* who;
      int id, arg;
      clsObject* target;
      std::array<std::int32_t, 18> values;
    };
    std::vector<Call> calls;
    g_gimmickHooks.startPlayerAction = [&](clsCharacter* who, int id, int arg, clsObject* target,
                                           const std::int32_t* values) {
      // The 18 words are copied while the hook runs, so the checks after the call do not depend on
      // how long the action's own array lives.
      Call call{who, id, arg, target, {}};
      std::copy(values, values + 18, call.values.begin());
      calls.push_back(call);
      return c.accepted;
    };
    // Args 0 and 1 are the action id and its argument, and args 2 to 19 become values[0] to
    // values[17]. So 7 arrives first and -4 last, which pins both ends of the copied range.
    build({caller(2, {{0, 3020}, {2, 7}, {19, -4}})});
    actingGirl.actionId = c.currentId;
    actingGirl.actionFlags = c.flags;
    EXPECT_EQ(call(), c.runs);
    EXPECT_EQ(flagsSet(), c.runs ? 3 : 0);
    // Tells a run that was never offered to the character from one she refused: the refusal case
    // still makes one hook call although the run does not count.
    const bool asked = c.currentId != 3020 && (c.flags & 1u) != 0;
    ASSERT_EQ(calls.size(), asked ? 1u : 0u);
    if (!asked) continue;
    EXPECT_EQ(calls[0].who, &actingGirl);
    EXPECT_EQ(calls[0].id, 3020);
    EXPECT_EQ(calls[0].arg, 0);  // unset: 0
    EXPECT_EQ(calls[0].target, gimmick(kOwner));
    EXPECT_EQ(calls[0].values[0], 7);
    EXPECT_EQ(calls[0].values[1], ARG_NULL_VALUE);  // passed on unset
    EXPECT_EQ(calls[0].values[17], -4);
  }
}

// The controller's answer is ignored, unlike the character's answer for a player action: a refused
// event still gives flags 3. A miss is checked before the hook, so no event is even offered then.
TEST_F(GimmickActionsFlowTest, DemoStartsTheEventWithTheOwnerExceptDuringAMiss) {
  struct Case {
    const char* name;
    bool miss;
    bool controllerAccepts;
    bool runs;
  };
  const Case cases[] = {
      {"started", false, true, true},
      {"the controller refuses: the run counts all the same", false, false, true},
      {"during a miss nothing happens", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    resetSaveData();
    std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> events;
    std::vector<clsObject*> subjects;
    // Exactly ten words are copied, args 1 to 10. Arg 1 (5) lands in word 0 and arg 10 (-9) in
    // word 9, while the 77 in arg 11 must not show up.
    g_gimmickHooks.startEvent = [&](std::int32_t id, const std::int32_t* words, clsObject* subject) {
      events.push_back({id, std::vector<std::int32_t>(words, words + 10)});
      subjects.push_back(subject);
      return c.controllerAccepts ? GIMMICK_EVENT_STARTED : GIMMICK_EVENT_REFUSED;
    };
    build({caller(9, {{0, 104200}, {1, 5}, {10, -9}, {11, 77}})});
    // Set after the build, so it is the call that has to look at the miss state.
    map.missFlag_ = c.miss ? 1 : 0;
    EXPECT_EQ(call(), c.runs);
    EXPECT_EQ(flagsSet(), c.runs ? 3 : 0);
    if (c.miss) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, 104200);
    // Unset args reach the event as 0, not as ARG_NULL_VALUE as they do for a player action.
    EXPECT_EQ(events[0].second, (std::vector<std::int32_t>{5, 0, 0, 0, 0, 0, 0, 0, 0, -9}));
    EXPECT_EQ(subjects[0], gimmick(kOwner));
  }
}

TEST_F(GimmickActionsFlowTest, AMemoryFragmentVanishesOnceItsSceneWasSeen) {
  stcMapGimmick r = gimmickRecord(kStage, kOwner, 0);
  r.color = 2;
  // With no invoker in the slot nothing in the test calls the action: building the stage starts it
  // and the frames alone drive it.
  r.invokers[0] = invokerSlot(INVOKER_NONE);
  r.actions[0] = actionSlot(10, {0});
  addFlag(r.actions[0].setFlagsAfterRun, kAfterRunFlag);
  build({r});
  // The set-up's run only starts the watch: it does not count as a run.
  EXPECT_TRUE(action().running);
  EXPECT_EQ(getFlag(kAfterRunFlag), 0);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(gimmick(kOwner)->isEnable());
  // The flag belongs to the stage, at the base plus the stage number. It is set only after three
  // idle frames, so the fragment is seen to stay until then and to go in the very next update.
  setFlag(kFlagMemorySceneBase + kStage, 1);
  frame();
  EXPECT_FALSE(gimmick(kOwner)->isEnable());
}

TEST_F(GimmickActionsFlowTest, ADeathZoneRunsOnlyForARunWithAnObject) {
  build({caller(11, {}), gimmickRecord(kStage, kOther, 0)});
  // The object that entered is the run's subject. Without one the run is turned down and leaves
  // both flags unset.
  EXPECT_FALSE(runWith(INVOKER_TOUCH_START, nullptr));
  EXPECT_EQ(flagsSet(), 0);
  EXPECT_TRUE(runWith(INVOKER_TOUCH_START, gimmick(kOther)));
  EXPECT_EQ(flagsSet(), 2);  // passed on, without common effects
  EXPECT_TRUE(action().running);
}

// Arg 0 names the target gimmick, arg 1 a slot of it, and arg 7 the mode. Disabling and enabling
// keep the action object and its queue, while a rebuild replaces the object and loses its queued
// runs.
TEST_F(GimmickActionsFlowTest, StopActionDisablesEnablesOrRebuildsTheTargetsActions) {
  struct Case {
    const char* name;
    int mode;
    bool enabledAfter;
    bool rebuilt;
  };
  const Case cases[] = {
      {"disable", 0, false, false},
      {"enable", 1, true, false},
      {"rebuild", 2, true, true},
      {"unknown mode", 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    resetSaveData();
    stcMapGimmick target = gimmickRecord(kStage, kOther, 0);
    target.color = 2;
    target.invokers[0] = invokerSlot(INVOKER_CALL_GIMMICK);
    target.actions[4] = actionSlot(0, {0});
    target.actions[4].delay = 50;  // a queued run shows whether the action was rebuilt
    build({caller(18, {{0, kOther}, {1, 4}, {7, c.mode}}), target});
    // Puts one run into the queue of the target's slot 4. Its delay of 50 keeps it there, as no
    // frame passes before the count is read.
    ASSERT_TRUE(gimmick(kOther)->onGimmickCall(nullptr));
    clsGimmickAction* before = gimmick(kOther)->getActionBySlot(4);
    // Each known mode starts from the state opposite to its result, so doing nothing would fail:
    // disable starts enabled, enable and rebuild start disabled. The unknown mode starts disabled
    // and must stay so, which shows it is not taken as enable.
    before->enabled = false;
    if (c.mode == 0) before->enabled = true;
    EXPECT_TRUE(call());
    EXPECT_EQ(flagsSet(), 2);  // no common effects
    clsGimmickAction* after = gimmick(kOther)->getActionBySlot(4);
    // The old pointer is only compared here, not followed, because a rebuild has put another
    // object in the slot.
    EXPECT_EQ(after != before, c.rebuilt);
    EXPECT_EQ(after->enabled, c.enabledAfter);
    // A disabled action keeps its waiting run: the count stays 1 in the cases without a rebuild.
    EXPECT_EQ(after->queuedCount(), c.rebuilt ? 0u : 1u);
  }
}

TEST_F(GimmickActionsFlowTest, StopActionSkipsASlotWithoutAnActionAfterItsReport) {
  // Slot 9 of the target holds no action. The lookup reports a failed assertion, yet the run goes
  // on and still counts.
  build({caller(18, {{0, kOther}, {1, 9}, {2, 0}, {7, 0}}), gimmickRecord(kStage, kOther, 0)});
  testsupport::DebugCapture capture;
  EXPECT_TRUE(call());
  EXPECT_NE(capture.text().find("Assertion failed: 0, file MapGimmick"), std::string::npos);
}

// The build alone leaves the owner harmless; the run sets both the deadly mark and the reason. An
// unset arg 0 gives reason 0.
TEST_F(GimmickActionsFlowTest, GameOverMakesTheOwnerDeadlyWithItsReason) {
  for (const auto& [args, reason] :
       std::vector<std::pair<std::vector<std::pair<int, int>>, int>>{{{}, 0}, {{{0, 4}}, 4}}) {
    map.release();
    build({caller(37, args)});
    EXPECT_FALSE(gimmick(kOwner)->deadly);
    EXPECT_TRUE(call());
    EXPECT_TRUE(gimmick(kOwner)->deadly);
    EXPECT_EQ(gimmick(kOwner)->missReason, reason);
  }
}

TEST_F(GimmickActionsFlowTest, TrophyAppliesItsEffectsOnlyAtTheFirstRunOfAStageStart) {
  bool taken = false;
  // Yields true for the first claim and false after it, since exchange returns the old value and
  // leaves true behind. Clearing taken by hand later plays the part of a new stage start.
  g_gimmickHooks.claimStageTrophy = [&] { return !std::exchange(taken, true); };
  build({caller(38, {})});
  EXPECT_TRUE(call());
  EXPECT_EQ(flagsSet(), 3);
  clearFlags();
  EXPECT_TRUE(call());
  // The second run still counts and is passed on, but the lost claim holds back its common
  // effects: 2 instead of 3.
  EXPECT_EQ(flagsSet(), 2);
  taken = false;  // the next stage start
  EXPECT_TRUE(call());
  EXPECT_EQ(flagsSet(), 3);
}

TEST_F(GimmickActionsFlowTest, StartTimeAttackTimesOnlyAChosenAttack) {
  for (const int id : {0, 3}) {
    SCOPED_TRACE(id);
    map.release();
    resetSaveData();
    build({caller(102, {})});
    // Chosen after the build, so the action has to read the id when it runs. Id 0 means no attack:
    // flag 5000 stays 0, though the run is passed on all the same.
    g_saveData.timeAttackId = id;
    EXPECT_TRUE(call());
    EXPECT_EQ(getFlag(5000), id > 0 ? 1 : 0);
    EXPECT_EQ(flagsSet(), 2);
  }
}

// The action remembers that it has reported and hands itself to the hook. The second call returns
// true without a second report.
TEST_F(GimmickActionsFlowTest, ClearQuestReportsTheQuestOnceAndAlwaysRuns) {
  std::vector<clsGimmickAction_ClearQuest*> reports;
  g_gimmickHooks.clearTimeAttackQuest = [&](clsGimmickAction_ClearQuest* a) { reports.push_back(a); };
  build({caller(106, {})});
  EXPECT_TRUE(call());
  EXPECT_TRUE(call());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], &action());
  EXPECT_EQ(flagsSet(), 2);
}

// The flags are read straight after the call. Taking control away acts at once, while giving it
// only starts the switch counter. In the second case the girl has already lost control and the
// giant does not have it yet, so both read false while the counter runs.
TEST_F(GimmickActionsFlowTest, ChangeControlSwitchesToTheFirstCharacterNotInControl) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    bool girlBefore, giantBefore;
    bool girlAfter, giantAfter;
    bool switching;
  };
  // Arg 0 is for the girl and arg 1 for the giant; 1 gives control and 0 takes it. In the first
  // case the girl's request ends the search, so the giant keeps control despite his 0.
  const Case cases[] = {
      {"to the girl; the giant's argument is not looked at", {{0, 1}, {1, 0}}, false, true, false, true, true},
      {"the girl loses control, the giant gets it", {{0, 0}, {1, 1}}, true, false, false, false, true},
      {"the giant loses control", {{1, 0}}, false, true, false, false, false},
      {"a character in control already", {{0, 1}}, true, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    build({caller(104, c.args)});
    actingGirl.controllable_ = c.girlBefore;
    giant.controllable_ = c.giantBefore;
    EXPECT_TRUE(call());
    EXPECT_EQ(actingGirl.controllable_, c.girlAfter);
    EXPECT_EQ(giant.controllable_, c.giantAfter);
    EXPECT_EQ(map.switchCounter().running, c.switching);
  }
}

// ---- Save points ----

class GimmickSavePointTest : public gimmicktest::ActionStageFixture {
 protected:
  void SetUp() override {
    ActionStageFixture::SetUp();
    scratch_ = std::make_unique<frameworktest::ScratchDirectory>();
    // The load manager is shared by the whole process, so saves queued by an earlier test would
    // otherwise spoil the queue sizes checked here.
    resetLoadManagerState();
    stcSeString lamp{};
    lamp.id = 116;
    std::strcpy(lamp.eventName, "Play_Lamp");
    g_dbTables.seStrings.push_back(lamp);
  }
  void TearDown() override {
    // The queued saves go without writing anything outside the scratch folder.
    resetLoadManagerState();
    scratch_.reset();
    ActionStageFixture::TearDown();
  }
  // An animated save point (its lamp is itself unless lampId) with a 100 x 20 body at (x, y).
  static stcMapGimmick savePoint(int localId, int x, int y, std::vector<std::pair<int, int>> args = {}) {
    stcMapGimmick r = caller(36, std::move(args), localId, MAP_GIMMICK_KIND_ANIME);
    // Records store positions negated, so the signs are turned here to let callers give world
    // coordinates.
    r.posX = -x;
    r.posY = -y;
    r.layer = 3;
    r.color = 2;
    return r;
  }
  clsGimmickAction_SavePoint& point(int localId) { return actionAs<clsGimmickAction_SavePoint>(localId); }

 private:
  std::unique_ptr<frameworktest::ScratchDirectory> scratch_;
};

// The index given at build time picks the flag: point 1 uses flag 301 and point 2 uses 302. The
// first run stores the progress, lights its own lamp, puts out the others and queues one save.
TEST_F(GimmickSavePointTest, SavePointsAreNumberedInBuildOrderAndTheReachedOneLightsItsLamp) {
  build(
      {savePoint(kOwner, 100, 200, {{1, 0}, {2, 0}, {7, -2}}), savePoint(kOther, 500, 300, {{1, 0}, {2, 0}, {7, -2}})});
  EXPECT_EQ(point(kOwner).pointIndex, 1);
  EXPECT_EQ(point(kOther).pointIndex, 2);
  // Motion 2010 is the lit lamp and 2000 the dark one. The first point starts out lit so that the
  // run on the second has a lamp to put out.
  actorOf(kOwner).currentMotion = 2010;
  actingGirl.setColor(3, 0, false);
  EXPECT_TRUE(call(kOther));
  EXPECT_EQ(getFlag(302), 1);
  EXPECT_EQ(getFlag(301), 0);
  EXPECT_EQ(flagsSet(), 3);
  EXPECT_EQ(g_saveData.continueStage, kStage);
  EXPECT_EQ(g_saveData.savePointStage, kStage);
  EXPECT_EQ(g_saveData.savePoint, 2);
  EXPECT_EQ(g_saveData.girlColorState, 3);
  EXPECT_EQ(anime(kOther)->sequence, 2010);
  EXPECT_EQ(anime(kOwner)->sequence, 2000);
  EXPECT_EQ(sounds, (std::vector<gimmicktest::stcSoundCall>{{gimmick(kOther)->soundObjectId(), "Play_Lamp"}}));
  EXPECT_EQ(getLoadManager().queueSize(0), 1u);
  EXPECT_EQ(getLoadManager().mode, LOAD_MODE_BACKGROUND);

  // Again: nothing is saved or lit, but the run applies its effects.
  clearFlags();
  // Both values are disturbed on purpose. A second save would write 2 back here, and a second
  // lighting would turn the first lamp to 2000 again.
  g_saveData.savePoint = 0;
  anime(kOwner)->setAnimeSeq(2010);
  EXPECT_TRUE(call(kOther));
  EXPECT_EQ(flagsSet(), 3);
  EXPECT_EQ(g_saveData.savePoint, 0);
  EXPECT_EQ(anime(kOwner)->sequence, 2010);
  EXPECT_EQ(getLoadManager().queueSize(0), 1u);
}

// Args 1 and 2 are the girl's x and y, stored negated; each one left unset falls back to the
// body's point. Args 4 and 5 are the giant's, taken as they stand and only as a pair. Arg 8 puts
// him at the girl's point instead.
TEST_F(GimmickSavePointTest, TheRestartPositionsComeFromTheArgumentsOrTheBody) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    float girlX, girlY;
    float giantX, giantY;
  };
  // The save point's box is centred on (100.4, 200.6); the giant stands at (40, 50).
  const Case cases[] = {
      {"the body's point, cut to whole pixels; the giant where he is", {}, 100.0f, 200.0f, 40.0f, 50.0f},
      {"stored negated", {{1, -500}, {2, 20}}, 500.0f, -20.0f, 40.0f, 50.0f},
      {"the giant at the girl's point", {{1, -500}, {8, 1}}, 500.0f, 200.0f, 500.0f, 200.0f},
      {"the giant's own point, as stored", {{4, 70}, {5, 80}}, 100.0f, 200.0f, 70.0f, 80.0f},
      {"only one of the giant's coordinates", {{4, 70}}, 100.0f, 200.0f, 40.0f, 50.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The giant was placed in the stage of the previous case, so he is released before the map
    // that holds it.
    giant.release();
    map.release();
    // Also forgets that the point was reached. Otherwise every case after the first would count as
    // a repeat and store no positions.
    resetSaveData();
    build({caller(36, c.args)});
    b2Body* body = objecttest::makeBody(*map.getLayerWorld(3), b2_staticBody, 100.4f, 200.6f);
    objecttest::addBox(body, 100.0f, 20.0f);
    gimmick(kOwner)->setBody(body, false);
    // Box2D works in metres at 100 pixels each, so 1.004 is 100.4 pixels. Setting it after setBody
    // fixes the point being measured; the fractions .4 and .6 show that it is cut and not rounded,
    // as 200.6 gives 200.
    body->SetTransform(b2Vec2(1.004f, 2.006f), 0.0f);
    placeCharacter(giant, 40.0f, 50.0f);
    giant.setPositionValue(clsVector3{40.0f, 50.0f, 7.0f, 1.0f});
    EXPECT_TRUE(call());
    const stcSavePosition& g = g_saveData.restart[0];
    EXPECT_NEAR(g.x, c.girlX, 0.001f);
    EXPECT_NEAR(g.y, c.girlY, 0.001f);
    EXPECT_EQ(g.depth, g_mapLayerDepths[3]);
    EXPECT_EQ(g.w, 1.0f);
    const stcSavePosition& h = g_saveData.restart[1];
    EXPECT_NEAR(h.x, c.giantX, 0.001f);
    EXPECT_NEAR(h.y, c.giantY, 0.001f);
    EXPECT_EQ(h.w, 1.0f);
    // Each case queues a save, which is dropped here so that it does not wait into the next one.
    resetLoadManagerState();
  }
}

// The two refusals are kept apart: the first point has a body and fails only through the miss, the
// second fails with the miss cleared. Neither may leave a flag, a save point number or a queued
// save behind.
TEST_F(GimmickSavePointTest, NothingIsSavedDuringAMissOrWithoutABodyToStandOn) {
  stcMapGimmick bodiless = caller(36, {}, kOther);
  build({savePoint(kOwner, 0, 0), bodiless});
  map.missFlag_ = 1;
  EXPECT_FALSE(call());
  map.missFlag_ = 0;
  testsupport::DebugCapture capture;
  EXPECT_FALSE(call(kOther));
  EXPECT_NE(capture.text().find("fixture != nullptr"), std::string::npos);
  EXPECT_EQ(flagsSet(), 0);
  EXPECT_EQ(getFlag(301), 0);
  EXPECT_EQ(getFlag(302), 0);
  EXPECT_EQ(g_saveData.savePoint, 0);
  EXPECT_EQ(getLoadManager().queueSize(0), 0u);
}

TEST(GimmickFixtureCentreTest, TheBaseCentreIsTheMeanXAndTheLowestYOfTheFixtureCentres) {
  b2World world(b2Vec2(0.0f, 0.0f));
  b2BodyDef def;
  def.position.Set(1.0f, 2.0f);
  def.angle = static_cast<float>(M_PI / 2.0);
  b2Body* body = world.CreateBody(&def);
  clsVector3 out{};
  // A body without fixtures has no centre to give, so it is refused just like a null body.
  EXPECT_FALSE(fixtureBaseCentre(body, out));
  EXPECT_FALSE(fixtureBaseCentre(nullptr, out));
  b2CircleShape circle;
  circle.m_p.Set(0.4f, 0.3f);
  circle.m_radius = 0.1f;
  body->CreateFixture(&circle, 1.0f);
  b2PolygonShape box;
  box.SetAsBox(0.1f, 0.1f, b2Vec2(-0.2f, -0.5f), 0.0f);
  body->CreateFixture(&box, 1.0f);
  b2EdgeShape edge;
  // An edge counts as a centre at the body's origin, whatever its ends are. These lie far off at
  // (5, 5) and (6, 6), so using them would shift the mean x clearly.
  edge.SetTwoSided(b2Vec2(5.0f, 5.0f), b2Vec2(6.0f, 6.0f));
  body->CreateFixture(&edge, 0.0f);
  ASSERT_TRUE(fixtureBaseCentre(body, out));
  // Local (0.2 / 3 * 3 ... ): x = (0.4 - 0.2 + 0) / 3, y = min(0.3, -0.5, 0) = -0.5; turned a
  // quarter to the left and moved to (1, 2).
  const float lx = 0.2f / 3.0f;
  const float ly = -0.5f;
  // The quarter turn takes local (lx, ly) to (-ly, lx). That makes (0.5, 0.0667), and with the
  // body's (1, 2) added and 100 pixels to the metre, about (150, 206.67).
  EXPECT_NEAR(out.x, (1.0f - ly) * 100.0f, 0.01f);
  EXPECT_NEAR(out.y, (2.0f + lx) * 100.0f, 0.01f);
}

// ---- Texts ----

class GimmickTextTest : public gimmicktest::ActionStageFixture {
 protected:
  // Language, input device and controller presence are globals that these tests change, so they
  // are kept here and put back in TearDown. The tables give id 40 in both languages but id 41 only
  // in English, and the slash in its text marks a line break.
  void SetUp() override {
    ActionStageFixture::SetUp();
    savedLanguage_ = g_languageId;
    savedDevice_ = g_lastInputDevice;
    savedPad_ = g_controllerPresent;
    addString(g_dbTables.stringsEn, 40, "Push/the box", 2);
    addString(g_dbTables.stringsEn, 41, "Press E", 1);
    addString(g_dbTables.strings, 40, "JP", 0);
  }
  void TearDown() override {
    g_languageId = savedLanguage_;
    g_lastInputDevice = savedDevice_;
    g_controllerPresent = savedPad_;
    ActionStageFixture::TearDown();
  }
  static void addString(std::vector<stcString>& table, int id, const char* text, int font) {
    stcString s{};
    s.id = id;
    std::strcpy(s.text, text);
    s.font = font;
    table.push_back(s);
  }
  clsGimmickAction_Text& text() { return actionAs<clsGimmickAction_Text>(); }
  // The owner with its action (type 101) run, colour 2 so that the action updates.
  void runText(std::vector<std::pair<int, int>> args) {
    stcMapGimmick r = caller(101, std::move(args));
    r.color = 2;
    build({r});
    ASSERT_TRUE(call());
  }

 private:
  std::int16_t savedLanguage_ = 0;
  int savedDevice_ = 0;
  bool savedPad_ = false;
};

TEST_F(GimmickTextTest, TheTextFadesInWithTheOwnersStateAndHandsOverToShown) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    int framesToFull;
  };
  // One unit of arg 3 lasts two frames: 5 units take 10 frames, a gain of 25.5 in alpha for each.
  // Zero must not divide the fade into nothing; it is full after a single update.
  const Case cases[] = {
      {"five units", {{3, 5}}, 10},
      {"unset: ten units", {}, 20},
      {"zero: at once", {{3, 0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    std::vector<std::pair<int, int>> args = c.args;
    args.emplace_back(0, 40);
    runText(args);
    EXPECT_EQ(text().lines, (std::vector<std::string>{"Push", "the box"}));
    EXPECT_EQ(text().recordFont, 2);
    // The owner's state drives the fade: 1 fades in, 3 is shown, 2 fades out and 0 is hidden. The
    // action itself moves the state on from 1 to 3 once the alpha is full.
    gimmick(kOwner)->gimmickState = 1;
    int frames = 0;
    // The cap of 100 frames ends the loop if the fade never finishes, so the count check fails
    // instead of the test hanging.
    while (gimmick(kOwner)->gimmickState == 1 && frames < 100) {
      frame();
      ++frames;
    }
    EXPECT_EQ(frames, c.framesToFull);
    EXPECT_EQ(text().alpha, 255.0f);
    EXPECT_EQ(gimmick(kOwner)->gimmickState, 3);
  }
}

TEST_F(GimmickTextTest, TheTextFadesOutToHiddenAndOtherStatesLeaveItAlone) {
  // Arg 4 is the fade-out time in the same two-frame units: 2 units are 4 frames, so the alpha
  // drops by 255 / 4 = 63.75 in each.
  runText({{0, 40}, {4, 2}});
  gimmick(kOwner)->gimmickState = 3;
  // The shown state sets full alpha in one update, with no fade before it. State 7 then proves
  // that an unknown state keeps the alpha it finds.
  frame();
  EXPECT_EQ(text().alpha, 255.0f);
  gimmick(kOwner)->gimmickState = 7;
  frame();
  EXPECT_EQ(text().alpha, 255.0f);
  gimmick(kOwner)->gimmickState = 2;
  for (const float expected : {191.25f, 127.5f, 63.75f, 0.0f}) {
    frame();
    EXPECT_FLOAT_EQ(text().alpha, expected);
  }
  // The state becomes hidden in the same update that brings the alpha to 0, not one frame later.
  EXPECT_EQ(gimmick(kOwner)->gimmickState, 0);
}

TEST_F(GimmickTextTest, TheColourWordTakesTheBytesInItsOwnOrder) {
  runText({{0, 40}, {6, 0x11}, {7, 0x22}, {8, 300}});
  text().alpha = 128.9f;
  // From the top byte down the word holds the alpha, arg 7, arg 8 and arg 6. The alpha 128.9 is
  // cut to 128 (0x80), and the 300 in arg 8 is limited to 255 (0xFF) so that it cannot spill into
  // its neighbour.
  EXPECT_EQ(text().colourWord(), 0x8022FF11u);
  EXPECT_EQ(text().scalePercent, 100);
  EXPECT_EQ(text().layoutA, 1);
  EXPECT_EQ(text().layoutB, 1);
}

// Arg 9 names the text for keyboard players. It is chosen when the last input came from the
// keyboard or when no controller is present; otherwise arg 0 is used. draw() makes this choice
// again, so a change of device or language shows without another run.
TEST_F(GimmickTextTest, TheKeyboardTextAndTheLanguageFollowThePlayer) {
  g_languageId = 0;
  g_controllerPresent = true;
  g_lastInputDevice = kInputDeviceController;
  runText({{0, 40}, {9, 41}});
  EXPECT_FALSE(text().useAlt);
  EXPECT_EQ(text().lines, (std::vector<std::string>{"Push", "the box"}));
  g_lastInputDevice = kInputDeviceKeyboard;
  text().draw();
  EXPECT_TRUE(text().useAlt);
  EXPECT_EQ(text().lines, (std::vector<std::string>{"Press E"}));
  g_controllerPresent = false;
  g_lastInputDevice = kInputDeviceController;
  text().draw();
  EXPECT_TRUE(text().useAlt);  // without a controller the keyboard text stays
  g_controllerPresent = true;
  // Returns to the controller text first, so that the next draw differs by the language alone.
  text().draw();
  g_languageId = 1;
  text().draw();
  EXPECT_FALSE(text().useAlt);
  EXPECT_EQ(text().lines, (std::vector<std::string>{"JP"}));
}

TEST_F(GimmickTextTest, ATextWithoutAnIdShowsNothing) {
  runText({});
  EXPECT_FALSE(text().recordLoaded);
  EXPECT_TRUE(text().lines.empty());
  // Even in the shown state, an update and a draw must cope with an empty list of lines and load
  // no record.
  gimmick(kOwner)->gimmickState = 3;
  frame();
  text().draw();  // nothing to draw
  EXPECT_FALSE(text().recordLoaded);
}

}  // namespace
}  // namespace Tavrin
