/*
 * Exercises how gimmick triggers and actions behave once a stage is built. Each test but one fills
 * in records, passes them to buildStageInMemory, then fires a trigger with onGimmickCall or lets
 * the build itself fire it. Results are read back through save flags, gimmickState, action queues
 * and captured debug text. Records have to be complete before the build, since later changes go to
 * the built objects from gimmick(). Flags live in the shared g_saveData, so a test that fires
 * twice resets them or uses its own numbers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::kStage;
using tools::actionSlot;
using tools::addFlag;
using tools::gimmickRecord;
using tools::invokerSlot;

// Compared with the whole captured text, so it also proves that there was exactly one report. It
// contains a file name and line number: moving that assertion means updating this string.
const char* const kCycleReport = "Assertion failed: callDepth < kMaxGimmickCallDepth, file MapGimmick, line 120\n";

class GimmickActionTest : public gimmicktest::GimmickFixture {
 protected:
  // A gimmick called by other gimmicks (trigger slot 0) whose action (slot 0) sets `flag`.
  static stcMapGimmick called(int localId, int flag) {
    stcMapGimmick r = gimmickRecord(kStage, localId, 0);
    r.invokers[0] = invokerSlot(INVOKER_CALL_GIMMICK);
    // The first argument is the action type; the list names the trigger slots that run the action,
    // so {0} ties it to invokers[0] above.
    r.actions[0] = actionSlot(0, {0});
    addFlag(r.actions[0].setFlags, flag);
    return r;
  }
  // Updates of the gimmick until `flag` is set; -1 when it is not set within `limit`.
  int updatesUntilFlag(int flag, int limit = 50) {
    // The flag is read only after a frame, so a result of 1 means the first update, and a flag
    // that was already set gives 1 too. Check that it is clear before counting.
    for (int i = 1; i <= limit; ++i) {
      frame();
      if (getFlag(flag) != 0) return i;
    }
    return -1;
  }
};

TEST_F(GimmickActionTest, TheRequiredStateAndFlagsDecideWhetherATriggerFires) {
  stcMapGimmick r = called(10, 500);
  r.invokers[0].requiredState = 2;
  // Flag 0 is never set here, so the last step could not fire if this entry counted as a real
  // requirement.
  addFlag(r.invokers[0].requiredFlags, 0);  // unused entry
  addFlag(r.invokers[0].requiredFlags, 600);
  addFlag(r.invokers[0].forbiddenFlags, 151);
  buildStageInMemory({r});
  clsGimmick* g = gimmick(10);
  struct Step {
    const char* name;
    int state;
    std::vector<int> flags;
    bool fires;
  };
  // Each failing row breaks a single condition and keeps the others, so a wrong result points at
  // one check. In the third row the forbidden flag 151 is never set directly; leaving 445 clear is
  // enough to block the trigger.
  const Step steps[] = {
      {"state 1", 1, {600, 445}, false},
      {"flag 600 clear", 2, {445}, false},
      {"151 reads set while 445 is clear", 2, {600}, false},
      {"all hold", 2, {600, 445}, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    resetSaveData();
    for (const int f : s.flags) setFlag(f, 1);
    g->gimmickState = s.state;
    EXPECT_EQ(g->onGimmickCall(nullptr), s.fires);
    EXPECT_EQ(getFlag(500), s.fires ? 1 : 0);
  }
}

TEST_F(GimmickActionTest, ADelayedActionRunsTwoUpdatesPerUnitAndPausesWithoutColour) {
  stcMapGimmick r = called(10, 500);
  r.actions[0].delay = 2;
  buildStageInMemory({r});
  clsGimmick* g = gimmick(10);
  ASSERT_TRUE(g->onGimmickCall(nullptr));
  EXPECT_EQ(getFlag(500), 0);
  // A delay of 2 units at two updates each gives 4.
  EXPECT_EQ(updatesUntilFlag(500), 4);

  resetSaveData();
  ASSERT_TRUE(g->onGimmickCall(nullptr));
  frame();
  g->setColor(0, 0, true);  // the gimmick's update stops, and with it the countdown
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(getFlag(500), 0);
  g->setColor(1, 0, true);  // grey gimmicks still count
  // One of the 4 updates was spent before the colour went, and the 10 colourless frames cost
  // nothing, so 3 remain.
  EXPECT_EQ(updatesUntilFlag(500), 3);
}

TEST_F(GimmickActionTest, AnEffectThatDoesNotRunLeavesFlagsCallsAndStateAlone) {
  stcMapGimmick r = called(10, 500);
  r.actions[0].stateAfterRun = 7;
  r.actions[0].targetIds[0] = kStage * 10000 + 11;
  addFlag(r.actions[0].setFlagsAfterRun, 501);
  // This second action has no flags or targets. It is there to be queued, which gives the trigger
  // something to report while slot 0 is disabled.
  r.actions[1] = actionSlot(0, {0});
  r.actions[1].delay = 1;
  buildStageInMemory({r, called(11, 502)});
  clsGimmick* g = gimmick(10);
  g->getActionBySlot(0)->enabled = false;
  // The delayed one was queued, so the trigger reports a success.
  EXPECT_TRUE(g->onGimmickCall(nullptr));
  EXPECT_EQ(getFlag(500), 0);
  EXPECT_EQ(getFlag(501), 0);
  EXPECT_EQ(getFlag(502), 0);
  EXPECT_EQ(g->gimmickState, 0);

  g->getActionBySlot(0)->enabled = true;
  EXPECT_TRUE(g->onGimmickCall(nullptr));
  EXPECT_EQ(getFlag(500), 1);
  EXPECT_EQ(getFlag(501), 1);
  EXPECT_EQ(getFlag(502), 1);
  EXPECT_EQ(g->gimmickState, 7);
}

TEST_F(GimmickActionTest, CommonEffectsSetStateAndFlagsAndAfterRunFlagsClearLast) {
  stcMapGimmick r = called(10, 500);
  r.actions[0].state = 3;
  addFlag(r.actions[0].clearFlags, 510);
  addFlag(r.actions[0].setFlagsAfterRun, 511);
  // Flag 500 is also in setFlags, so its final value shows the order: it ends at 0 only if the
  // after-run clearing comes later than the effect.
  addFlag(r.actions[0].clearFlagsAfterRun, 500);
  buildStageInMemory({r});
  setFlag(510, 1);
  EXPECT_TRUE(gimmick(10)->onGimmickCall(nullptr));
  EXPECT_EQ(gimmick(10)->gimmickState, 3);
  // The map and the characters read the state through the world's gimmick.
  const clsMapGimmick& seen = *gimmick(10);
  EXPECT_EQ(seen.gimmickState, 3);
  EXPECT_EQ(getFlag(510), 0);
  EXPECT_EQ(getFlag(511), 1);
  EXPECT_EQ(getFlag(500), 0);  // set by the effect, cleared after the run
}

TEST_F(GimmickActionTest, CallsOfAChainRunInOrder) {
  // Each link fires only when the link before it has set its flag.
  stcMapGimmick a = called(10, 500);
  // Call targets are full ids, the stage number times 10000 plus the local id.
  a.actions[0].targetIds[0] = kStage * 10000 + 11;
  stcMapGimmick b = called(11, 501);
  addFlag(b.invokers[0].requiredFlags, 500);
  b.actions[0].targetIds[0] = kStage * 10000 + 12;
  stcMapGimmick c = called(12, 502);
  addFlag(c.invokers[0].requiredFlags, 501);
  buildStageInMemory({a, b, c});
  testsupport::DebugCapture capture;
  EXPECT_TRUE(gimmick(10)->onGimmickCall(nullptr));
  EXPECT_EQ(getFlag(502), 1);
  // Three nested calls stay below the depth limit, so nothing may be reported.
  EXPECT_EQ(capture.text(), "");
}

TEST_F(GimmickActionTest, ACallChainThatReachesBackEndsWithOneReport) {
  // Each calls the other twice: unbounded, the calls would double at every level.
  stcMapGimmick a = called(10, 500);
  // With two targets on both sides, level n would hold 2 to the power n calls, for example 1024 at
  // level 10. Stopping only the deepest call would still leave a report for every branch, so the
  // single report shows that the whole chain is given up.
  a.actions[0].targetIds[0] = a.actions[0].targetIds[1] = kStage * 10000 + 11;
  stcMapGimmick b = called(11, 501);
  b.actions[0].targetIds[0] = b.actions[0].targetIds[1] = kStage * 10000 + 10;
  buildStageInMemory({a, b});
  testsupport::DebugCapture capture;
  EXPECT_TRUE(gimmick(10)->onGimmickCall(nullptr));
  EXPECT_EQ(getFlag(500), 1);
  EXPECT_EQ(getFlag(501), 1);
  EXPECT_EQ(capture.text(), kCycleReport);
  // The chain has unwound: the next call works and reports again only when it cycles again.
  capture.clear();
  EXPECT_TRUE(gimmick(11)->onGimmickCall(nullptr));
  EXPECT_EQ(capture.text(), kCycleReport);
}

TEST_F(GimmickActionTest, TargetIdsAreFullIdsComparedAsTheyStand) {
  stcMapGimmick caller = called(10, 500);
  caller.actions[0].targetIds[0] = 1234;
  caller.actions[0].targetIds[1] = 99999;  // matches nothing
  stcMapGimmick exact = called(0, 501);
  // Replaces the id built from stage and local number, so that the record's full id is the bare
  // 1234. The other record has 1234 only as its local id and must not be called.
  exact.id = 1234;
  buildStageInMemory({caller, exact, called(1234, 502)});
  ASSERT_NE(map.findGimmick(1234), nullptr);
  EXPECT_TRUE(gimmick(10)->onGimmickCall(nullptr));
  EXPECT_EQ(getFlag(501), 1);
  EXPECT_EQ(getFlag(502), 0);
}

TEST_F(GimmickActionTest, LinksAreMadeOnlyToBuiltTriggersAndTwiceMeansTwice) {
  stcMapGimmick r = gimmickRecord(kStage, 10, 0);
  r.invokers[0] = invokerSlot(INVOKER_CALL_GIMMICK);
  r.invokers[1] = invokerSlot(12);   // no such trigger type
  r.invokers[2] = invokerSlot(200);  // nor this
  // Slot 0 is named twice and gives two links. Slots 1 and 2 hold triggers that are not built, and
  // 10 and -1 name no slot, so these four give none.
  r.actions[0] = actionSlot(0, {0, 0, 1, 2, 10, -1});
  // The long delay keeps runs in the queue, where queuedCount can show how often the trigger
  // started the action.
  r.actions[0].delay = 1000;
  r.actions[1] = actionSlot(109, {0});  // no such action type
  r.actions[2] = actionSlot(108, {0});  // built as the base action until its own behaviour exists
  r.actions[2].delay = 1000;
  buildStageInMemory({r});
  clsGimmick* g = gimmick(10);
  ASSERT_EQ(g->invokers().size(), 1u);
  ASSERT_EQ(g->actions().size(), 2u);
  // Two links come from the first action and one from the type 108 action. The type 109 action is
  // not built, so type 108 moves up to index 1 in actions().
  EXPECT_EQ(g->invokers()[0]->actions.size(), 3u);
  EXPECT_TRUE(g->onGimmickCall(nullptr));
  EXPECT_EQ(g->actions()[0]->queuedCount(), 2u);
  EXPECT_EQ(g->actions()[1]->queuedCount(), 1u);
  EXPECT_EQ(g->actions()[1]->type(), 108);
}

TEST_F(GimmickActionTest, SetUpFiresEachTypeZeroTriggerOnceWithTheOwner) {
  stcMapGimmick r = gimmickRecord(kStage, 10, 0);
  r.invokers[0] = invokerSlot(INVOKER_NONE);
  r.invokers[1] = invokerSlot(INVOKER_NONE);
  // Linked to both triggers, so one firing of each during the build leaves two queued runs. The
  // action below has no delay and has already set its flag when the build returns.
  r.actions[0] = actionSlot(0, {0, 1});
  r.actions[0].delay = 1000;
  r.actions[1] = actionSlot(0, {1});
  addFlag(r.actions[1].setFlags, 500);
  buildStageInMemory({r});
  clsGimmick* g = gimmick(10);
  EXPECT_EQ(g->actions()[0]->queuedCount(), 2u);
  EXPECT_EQ(getFlag(500), 1);
  EXPECT_EQ(g->actions()[1]->context(), g);
}

TEST_F(GimmickActionTest, TargetLookupsKnowTheirOwnSpecialIds) {
  stcMapGimmick r = called(10, 500);
  buildStageInMemory({r, gimmickRecord(kStage, 11, 0)});
  clsGimmick* g = gimmick(10);
  clsGimmickInvoker& trigger = *g->invokers()[0];
  clsGimmickAction& action = *g->actions()[0];
  clsGimmick* other = gimmick(11);
  // The call has to come before the lookups: it gives the action its context, which id -3 then
  // resolves to. The trigger finds nothing for -3 or -4.
  ASSERT_TRUE(g->onGimmickCall(other));
  struct Case {
    int id;
    clsObject* trigger;
    clsObject* action;
  };
  // Both lookups accept a local id as well as a full one, so 11 and the stage's full id reach the
  // same gimmick; 57 matches nothing and gives null.
  for (const Case c : {Case{-1, &girl, &girl}, Case{-2, g, g}, Case{-3, nullptr, other}, Case{-4, nullptr, &giant},
                       Case{11, other, other}, Case{kStage * 10000 + 11, other, other}, Case{57, nullptr, nullptr}}) {
    EXPECT_EQ(trigger.findTarget(c.id), c.trigger) << c.id;
    EXPECT_EQ(action.findTarget(c.id), c.action) << c.id;
  }
}

TEST_F(GimmickActionTest, FlagNumbersOutsideTheSaveImageAreReportedAndChangeNothing) {
  stcMapGimmick r = called(10, 500);
  addFlag(r.actions[0].setFlags, 100000);
  addFlag(r.actions[0].clearFlags, -4);
  stcMapGimmick blocked = called(11, 501);
  // A required flag that is out of range counts as not met, so this trigger must stay silent.
  addFlag(blocked.invokers[0].requiredFlags, 100000);
  buildStageInMemory({r, blocked});
  const stcSaveData before = g_saveData;
  testsupport::DebugCapture capture;
  EXPECT_TRUE(gimmick(10)->onGimmickCall(nullptr));
  EXPECT_FALSE(gimmick(11)->onGimmickCall(nullptr));
  EXPECT_NE(capture.text(), "");
  EXPECT_EQ(getFlag(500), 1);
  EXPECT_EQ(getFlag(501), 0);
  // Undoes the one expected change, so that the comparison of the whole image reveals any stray
  // write.
  g_saveData.flags[500] = 0;
  EXPECT_EQ(std::memcmp(&before, &g_saveData, sizeof before), 0);
}

TEST_F(GimmickActionTest, DelaysBeyondTheIntRangeWaitAndNegativeOnesRunAtTheNextUpdate) {
  EXPECT_EQ(actionDelayFrames(3), 6);
  // Doubling would overflow int, so the result stays at INT_MAX; negative delays become 0.
  EXPECT_EQ(actionDelayFrames(INT_MAX), INT_MAX);
  EXPECT_EQ(actionDelayFrames(-5), 0);
  stcMapGimmick r = called(10, 500);
  r.actions[0].delay = -5;
  buildStageInMemory({r});
  EXPECT_TRUE(gimmick(10)->onGimmickCall(nullptr));
  EXPECT_EQ(updatesUntilFlag(500), 1);
}

}  // namespace
}  // namespace Tavrin
