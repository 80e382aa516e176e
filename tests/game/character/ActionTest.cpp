// Player actions on a character standing on stage 101: what the factory builds for each id, how
// the chain is started, run and unwound, and the helpers the kinds of action share.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/MapGimmickRecord.h"
#include "game/character/Action.h"
#include "game/framework/MissingHook.h"

#include "tests/game/character/CharacterTestSupport.h"

namespace Tavrin {
namespace {

using chartest::CharacterFixture;

// An action of the tests' own that logs its calls, refuses to start or finishes when told.
struct stcProbeControl {
  // By default a probe starts, runs without finishing and reports flags 2, so a test sets only
  // what it wants to differ.
  bool accept = true;
  bool finish = false;
  std::uint32_t flags = 2;
};

// Holds references to its control and to the log, so a test can change how a running probe behaves
// through the probes map. Both must outlive the probe. References into a std::map stay valid when
// other ids are added later.
class clsProbeAction : public clsAction {
 public:
  clsProbeAction(int id, stcProbeControl& control, std::vector<std::string>& log)
      : id_(id), control_(control), log_(log) {}
  bool onStart() override {
    log_.push_back("start " + std::to_string(id_));
    return control_.accept;
  }
  void onEnd() override { log_.push_back("end " + std::to_string(id_)); }
  // The nested value is logged because it tells the head of the chain (0) from the actions below
  // it (1). Returning true reports the action as finished.
  bool onUpdate(int nested) override {
    log_.push_back("update " + std::to_string(id_) + " nested " + std::to_string(nested));
    return control_.finish;
  }
  void onLightHit(int a, int b) override {
    log_.push_back("light " + std::to_string(id_) + " " + std::to_string(a) + " " + std::to_string(b));
  }
  std::uint32_t getFlags() const override { return control_.flags; }

 private:
  int id_;
  stcProbeControl& control_;
  std::vector<std::string>& log_;
};

class ActionTest : public CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    // For an id without a probe the override returns null and the normal factory takes over, so
    // probes and real actions can be mixed in one chain. The lookup uses find(), as operator[]
    // would add a probe for every id asked about.
    savedOverride_ = setActionBuildOverride([this](int id) -> std::shared_ptr<clsAction> {
      const auto found = probes.find(id);
      if (found == probes.end()) return nullptr;
      return std::make_shared<clsProbeAction>(id, found->second, log);
    });
    savedObserver_ = g_missingHookObserver;
    // Collects reported calls instead of letting them pass unnoticed, so tests can require that
    // there were none.
    g_missingHookObserver = [this](const char* call) { reports.emplace_back(call); };
  }
  void TearDown() override {
    // The observer and the override both capture this fixture, so the earlier ones are put back
    // before it is destroyed; otherwise later calls would use a dead object.
    g_missingHookObserver = savedObserver_;
    setActionBuildOverride(savedOverride_);
    CharacterFixture::TearDown();
  }

  // The girl standing on the floor.
  void standGirl() {
    // The 30 frames let her settle on the floor from 1 pixel above it.
    buildStage();
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    frames(30);
  }

  // The ids of the chain from the newest action, with "(ended)" after ended ones.
  std::vector<std::string> chain(const clsPlayerCharacter& who) const {
    std::vector<std::string> ids;
    // Follows the links from the head towards the oldest action. Ended actions are listed too,
    // since an action may have ended and still be in the chain.
    for (std::shared_ptr<clsAction> a = who.action_; a; a = a->getNextAction()) {
      ids.push_back(std::to_string(a->getId()) + (a->hasEnded() ? " (ended)" : ""));
    }
    return ids;
  }

  // Keyed by action id. An id needs an entry here before it is started, and the entry is read live
  // for as long as the probe runs.
  std::map<int, stcProbeControl> probes;
  std::vector<std::string> log;
  std::vector<std::string> reports;

 private:
  ActionBuildOverride savedOverride_;
  MissingHookObserver savedObserver_;
};

using Log = std::vector<std::string>;

TEST_F(ActionTest, FactoryBuildsTheTableAndStartsWithTheWholeParameterBlock) {
  standGirl();
  struct Case {
    int id;
    bool built;
    std::uint32_t flags;
    const char* report;  // null: none
    int finishesAtOnce;  // stand-ins 1, plain actions 0; -1: the kind's own business
  };
  // Expected result for each id when started with argument 7, the ground as target and a full
  // block of values. Ids without an action, such as 500 and -1, give null and no report.
  const Case cases[] = {
      {ACTION_DEFAULT, true, 0xFFFFu, nullptr, 0},
      {ACTION_KEEP_FACING, true, 0xFFFFu, nullptr, 0},
      {ACTION_COLOR, true, 0xFFFFu, nullptr, -1},
      // Started with a step other than 0, neither takes a book nor ends by itself.
      {ACTION_BOOK, true, 2u, nullptr, 0},
      {ACTION_BOOKSHELF, true, 2u, nullptr, 0},
      {ACTION_FALL, true, 2u, nullptr, -1},
      {ACTION_FALL_LIKELY, true, 0xFFFFu, nullptr, -1},
      {ACTION_FALL_LIKELY_JUMP, true, 0xFFFFu, nullptr, -1},
      // A ladder refuses to start without a record of its other end (none has id 100).
      {ACTION_LADDER, false, 2u, nullptr, -1},
      {ACTION_LADDER_BUD, true, 2u, nullptr, -1},
      {500, false, 0u, nullptr, 0},
      {-1, false, 0u, nullptr, 0},
      {3021, false, 0u, nullptr, 0},
  };
  int values[kActionValueCount];
  // Each slot holds 100 plus its index, so a value read from the wrong slot shows: slot 3 must
  // give 103 and slot 17 must give 117. It also makes the ladder's other end local id 100, for
  // which the stage has no record.
  for (int i = 0; i < kActionValueCount; ++i) values[i] = 100 + i;
  // Marks slot 4 as unset, to show that valueOr() then returns the caller's default.
  values[4] = ARG_NULL_VALUE;
  clsObject* target = map.findGimmick(101 * 10000 + 10);
  ASSERT_NE(target, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    reports.clear();
    // Builds and starts the action without putting it into the girl's chain.
    std::shared_ptr<clsAction> action = createAction(&girl, c.id, 7, target, values);
    if (!c.built) {
      EXPECT_FALSE(action);
      EXPECT_TRUE(reports.empty());
      continue;
    }
    ASSERT_TRUE(action);
    EXPECT_EQ(action->getId(), c.id);
    EXPECT_EQ(action->params_.arg, 7);
    // A climb starts at the end it stands at, an exchange with a given partner at once.
    const int firstStep = c.id == ACTION_LADDER_BUD ? 100 : (c.id == ACTION_COLOR ? 1 : 7);
    EXPECT_EQ(action->step_, firstStep) << "the argument is the first step of the others";
    EXPECT_EQ(action->params_.target, target);
    EXPECT_EQ(action->owner_, &girl);
    EXPECT_EQ(action->params_.values[17], 117);
    EXPECT_EQ(action->params_.reserved[0], 0);
    EXPECT_EQ(action->params_.reserved[1], 0);
    EXPECT_EQ(action->valueOr(3, -5), 103);
    EXPECT_EQ(action->valueOr(4, -5), -5) << "an unset value takes the default";
    EXPECT_EQ(action->getFlags(), c.flags);
    EXPECT_FALSE(action->hasEnded());
    EXPECT_EQ(reports, c.report != nullptr ? Log{c.report} : Log{});
    // The plain actions never finish by themselves.
    if (c.finishesAtOnce < 0) continue;
    bool finished = false;
    // Stops at the first update that returns true. An action that should go on must return false
    // in all three.
    for (int i = 0; i < 3 && !finished; ++i) finished = action->update(0);
    EXPECT_EQ(finished, c.finishesAtOnce == 1);
  }
}

TEST_F(ActionTest, StartRefusesPendingUnknownAndRefusingActionsAndLeavesTheChainAsItWas) {
  standGirl();
  ASSERT_FALSE(girl.action_) << "set-up leaves the chain empty";
  // With an empty chain there is no id, given as -1, and no restriction, so all flag bits are set.
  EXPECT_EQ(girl.currentActionId(), -1);
  EXPECT_EQ(girl.getActionFlags(), 0xFFFFu);
  probes[5001].accept = false;
  // The empty braces create the entry with its defaults; without an entry the override would not
  // supply this id.
  probes[5002] = {};

  EXPECT_TRUE(girl.startAction(ACTION_DEFAULT, 0, nullptr));
  EXPECT_EQ(chain(girl), (Log{"0"})) << "the first start makes a chain of one";
  EXPECT_TRUE(girl.startAction(ACTION_BOOK, 0, nullptr));
  EXPECT_EQ(chain(girl), (Log{"700", "0"}));
  EXPECT_EQ(girl.currentActionId(), ACTION_BOOK);

  // Kept to compare by pointer after the refusals, which shows that the head is the same object
  // and not a new action with the same id.
  const std::shared_ptr<clsAction> head = girl.action_;
  reports.clear();
  EXPECT_FALSE(girl.startAction(ACTION_BOOK, 0, nullptr)) << "the book is pending";
  EXPECT_FALSE(girl.startAction(ACTION_DEFAULT, 0, nullptr)) << "a pending id deeper in the chain";
  EXPECT_TRUE(reports.empty()) << "a pending id is refused before anything is built";
  EXPECT_FALSE(girl.startAction(500, 0, nullptr));
  EXPECT_FALSE(girl.startAction(5001, 0, nullptr));
  // There is a start but no end in the log: an action that refuses its start is discarded without
  // onEnd().
  EXPECT_EQ(log, (Log{"start 5001"})) << "the refusing action was asked";
  EXPECT_FALSE(girl.hasPendingAction(5001));
  EXPECT_EQ(girl.action_, head);
  EXPECT_EQ(chain(girl), (Log{"700", "0"}));

  // An action that has ended no longer counts as pending, even while it is still in the chain.
  EXPECT_TRUE(girl.startAction(5002, 0, nullptr));
  // Ends the action directly, outside the frame update that would remove it. That leaves an ended
  // action in the chain, where a second one with the same id may be put on top.
  girl.action_->end();
  EXPECT_FALSE(girl.hasPendingAction(5002));
  EXPECT_TRUE(girl.startAction(5002, 0, nullptr));
  EXPECT_EQ(chain(girl), (Log{"5002", "5002 (ended)", "700", "0"}));
}

TEST_F(ActionTest, ChainRunsNewestFirstAndDropsAFinishedInnerActionWithoutItsEnd) {
  standGirl();
  for (int id : {5001, 5002, 5003}) probes[id] = {};
  // Differs from the flags of the other probes (2) and of the default action (0xFFFF), so the
  // result shows that the head alone decides the flags.
  probes[5003].flags = 0x10;
  ASSERT_TRUE(girl.startAction(ACTION_DEFAULT, 0, nullptr));
  for (int id : {5001, 5002, 5003}) ASSERT_TRUE(girl.startAction(id, 0, nullptr));
  // Three links down from the head: 5003, 5002, 5001, then the default action.
  std::shared_ptr<clsAction> oldest = girl.action_->getNextAction()->getNextAction()->getNextAction();
  ASSERT_EQ(oldest->getId(), ACTION_DEFAULT);
  log.clear();

  frame();
  EXPECT_EQ(log, (Log{"update 5003 nested 0", "update 5002 nested 1", "update 5001 nested 1"}));
  // The default action writes nothing to the probe log, so its frame counter is used to show that
  // it was updated.
  EXPECT_EQ(oldest->totalCounter_.frame, 1.0f) << "the default action at the end of the chain runs too";
  EXPECT_EQ(girl.getActionFlags(), 0x10u);

  // The middle one finishes: it leaves the chain without its end, the rest goes on.
  probes[5002].finish = true;
  log.clear();
  frame();
  // The finishing action still gets its update in this frame, and so does the one below it. Only
  // afterwards is it gone from the chain, with no "end 5002" in the log.
  EXPECT_EQ(log, (Log{"update 5003 nested 0", "update 5002 nested 1", "update 5001 nested 1"}));
  EXPECT_EQ(chain(girl), (Log{"5003", "5001", "0"}));
  log.clear();
  frame();
  EXPECT_EQ(log, (Log{"update 5003 nested 0", "update 5001 nested 1"}));

  // The head and the inner one finish in the same frame: only the head gets its end, and the
  // character is back at the default action.
  probes[5003].finish = true;
  probes[5001].finish = true;
  log.clear();
  frame();
  // The updates go through the whole chain first and the head's end comes after them. 5001
  // finishes in the same frame but is dropped without an end, as 5002 was.
  EXPECT_EQ(log, (Log{"update 5003 nested 0", "update 5001 nested 1", "end 5003"}));
  EXPECT_EQ(chain(girl), (Log{"0"}));
  EXPECT_EQ(girl.action_, oldest);
  EXPECT_EQ(girl.getActionFlags(), 0xFFFFu);
  EXPECT_EQ(girl.currentActionId(), ACTION_DEFAULT);
}

TEST_F(ActionTest, AFinishedBookReturnsToTheDefaultAction) {
  stcMapGimmick item = maptest::makeGimmickRecord(101 * 10000 + 20, 101);
  // Record coordinates are negated, so the item lies at (1500, 500), far from the girl at x = 0.
  // The action still puts it in her hands, so distance plays no part here.
  item.layer = 3;
  item.posX = -1500;
  item.posY = -500;
  buildStage({item});
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(30);
  clsObject* target = map.findGimmick(101 * 10000 + 20);
  ASSERT_TRUE(girl.startAction(ACTION_DEFAULT, 0, nullptr));
  // Argument 0 is the first step. From there the target is taken and the action ends within one
  // frame; started at another step, as in the factory test, it does neither.
  ASSERT_TRUE(girl.startAction(ACTION_BOOK, 0, target));
  EXPECT_EQ(girl.getActionFlags(), 2u) << "a book holds the girl in place";
  const std::shared_ptr<clsAction> book = girl.action_;
  frame();
  EXPECT_TRUE(book->hasEnded());
  EXPECT_EQ(chain(girl), (Log{"0"}));
  EXPECT_EQ(girl.getActionFlags(), 0xFFFFu);
  EXPECT_EQ(girl.heldItem_, target);
  // Empties her hands first, so that the restart depends only on the ended action no longer being
  // pending.
  girl.dropItem();
  EXPECT_TRUE(girl.startAction(ACTION_BOOK, 0, target)) << "an ended book may start again";
}

TEST_F(ActionTest, LightHitsGoToTheHeadAndReleaseEndsOnlyTheHead) {
  standGirl();
  for (int id : {5001, 5002}) probes[id] = {};
  ASSERT_TRUE(girl.startAction(5001, 0, nullptr));
  ASSERT_TRUE(girl.startAction(5002, 0, nullptr));
  log.clear();
  // Both arguments arrive unchanged at the head, and the action below it hears nothing.
  EXPECT_FALSE(girl.onLightHit(3, 4));
  EXPECT_EQ(log, (Log{"light 5002 3 4"}));
  log.clear();
  // The ended head stays in the chain and 5001 below it is neither ended nor removed.
  girl.release();
  EXPECT_EQ(log, (Log{"end 5002"}));
  EXPECT_EQ(chain(girl), (Log{"5002 (ended)", "5001"})) << "the chain stays until the character goes";
}

TEST_F(ActionTest, SetUpEmptiesTheChainWithoutEndingAnything) {
  standGirl();
  probes[5001] = {};
  ASSERT_TRUE(girl.startAction(ACTION_DEFAULT, 0, nullptr));
  ASSERT_TRUE(girl.startAction(5001, 0, nullptr));
  log.clear();
  // Clears the chain by letting go of the actions; the empty log shows that onEnd() is not called
  // for them.
  girl.setup();
  EXPECT_FALSE(girl.action_);
  EXPECT_TRUE(log.empty());
}

TEST_F(ActionTest, StepsCountFromTheirChangeAndTheTotalNeverRestarts) {
  standGirl();
  // This action is not in the girl's chain, so only the explicit update() calls below advance its
  // counters.
  std::shared_ptr<clsAction> action = createAction(&girl, ACTION_DEFAULT, 2, nullptr, nullptr);
  ASSERT_TRUE(action);
  for (int i = 0; i < 5; ++i) action->update(0);
  // Restarts only the sub-step's count. After 5 updates, this change and 1 more update, the
  // sub-step is at 1 while the step and the total are at 6.
  action->changeSubStep(4);
  action->update(0);
  EXPECT_EQ(action->subStep_, 4);
  EXPECT_EQ(action->subStepFrame(), 1.0f);
  EXPECT_EQ(action->stepFrame(), 6.0f);
  // Set by hand so that the reset is visible. changeStep() must clear this flag along with the
  // step count, the sub-step and the sub-step count, leaving only the total at 6.
  action->stepEntered_ = true;
  action->changeStep(9);
  EXPECT_EQ(action->step_, 9);
  EXPECT_EQ(action->stepFrame(), 0.0f);
  EXPECT_EQ(action->subStep_, 0);
  EXPECT_EQ(action->subStepFrame(), 0.0f);
  EXPECT_FALSE(action->stepEntered_);
  EXPECT_EQ(action->totalCounter_.frame, 6.0f);
  EXPECT_EQ(action->stuckCounter_.frame, 0.0f) << "only the stuck test steps the stuck counter";
  action->update(0);
  EXPECT_EQ(action->stepFrame(), 1.0f);
}

TEST_F(ActionTest, StuckAfterTwentyOneStillTestsOrOnceTheStepHasLastedOneHundredTwentyFrames) {
  standGirl();
  std::shared_ptr<clsAction> action = createAction(&girl, ACTION_DEFAULT, 0, nullptr, nullptr);
  ASSERT_TRUE(action);
  // Standing at her previous position counts as no movement. No frames run in this test, so that
  // position stays fixed and each isStuck() call is one more test against it.
  const clsVector3 still = girl.getPreviousPosition();
  const clsVector3 moved{still.x + 5.0f, still.y, still.z, 1.0f};
  girl.setPositionValue(still);

  // The first 20 tests return false and the 21st true, which also sets the count back to 0. The
  // next line confirms this with 20 more false results.
  for (int i = 1; i <= 21; ++i) EXPECT_EQ(action->isStuck(), i == 21) << i;
  for (int i = 1; i <= 20; ++i) EXPECT_FALSE(action->isStuck()) << "counting again from 0: " << i;

  // A move of a pixel or a turn starts the count again.
  struct Case {
    const char* what;
    bool move;
    int motion;
  };
  for (const Case& c : {Case{"moved", true, 10}, Case{"turning", false, -30}}) {
    SCOPED_TRACE(c.what);
    // Leaves a partly filled count for the reset to clear. In the first case the 20 from above
    // become 21 on the first call and restart, leaving 14; in the second the count reaches 15.
    for (int i = 0; i < 15; ++i) (void)action->isStuck();
    girl.setPositionValue(c.move ? moved : still);
    girl.mainAnime()->setMotion(c.motion);
    EXPECT_FALSE(action->isStuck());
    girl.setPositionValue(still);
    girl.mainAnime()->setMotion(10);
    // A full 21 tests are needed again. Had the count survived, true would have come on the 7th
    // test in the first case and on the 6th in the second.
    for (int i = 1; i <= 21; ++i) EXPECT_EQ(action->isStuck(), i == 21) << i;
  }

  // 120 frames into the step it is stuck even while the owner moves.
  girl.setPositionValue(moved);
  // isStuck() does not advance the step's frame count, so these are the step's first 119 frames.
  // As the owner counts as moving, the true result after the 120th can only come from the time
  // limit.
  for (int i = 0; i < 119; ++i) action->update(0);
  EXPECT_FALSE(action->isStuck());
  action->update(0);
  EXPECT_TRUE(action->isStuck());
}

TEST_F(ActionTest, FindObjectGivesTheOwnerTheGirlOrTheFirstGimmickOfThatRecordId) {
  stcMapGimmick first = maptest::makeGimmickRecord(101 * 10000 + 20, 101);
  first.kind = chartest::kFloorKind;
  first.posY = 3000;
  first.args[0] = 10;
  first.args[1] = 10;
  // A second record with the same id, placed elsewhere, so that the lookup has to choose between
  // two gimmicks.
  stcMapGimmick second = first;
  second.posX = 500;
  buildStage({first, second});
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  place(giant, CHARA_TYPE_GIANT, 400.0f, 1.0f, false);
  clsMapGimmick* firstTwin = nullptr;
  // Finds the expected gimmick by walking the map's own order, so the expectation does not depend
  // on the lookup being tested.
  for (clsMapGimmick* g : map.gimmicks()) {
    if (g->record_->id == first.id) {
      firstTwin = g;
      break;
    }
  }
  ASSERT_NE(firstTwin, nullptr);
  // The giant is the owner, so that -2 (the owner) and -1 (the girl) must give different objects.
  std::shared_ptr<clsAction> action = createAction(&giant, ACTION_DEFAULT, 0, nullptr, nullptr);
  ASSERT_TRUE(action);
  struct Case {
    int id;
    clsObject* expected;
  };
  // Negative ids other than -1 and -2, and ids no gimmick has, give null.
  const Case cases[] = {
      {-2, &giant},     {-1, &girl},   {first.id, firstTwin}, {101 * 10000 + 10, map.findGimmick(101 * 10000 + 10)},
      {12345, nullptr}, {-3, nullptr}, {-4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(action->findObject(c.id), c.expected);
  }
}

TEST_F(ActionTest, OwnerMotionFollowsTheFacingAndTheOwnersEntry) {
  standGirl();
  std::shared_ptr<clsAction> action = createAction(&girl, ACTION_DEFAULT, 0, nullptr, nullptr);
  ASSERT_TRUE(action);
  clsCharacterAnime& anime = *girl.mainAnime();
  struct Case {
    const char* what;
    int motion, entry, ownerEntry;
    float frame;
    int play;
    int expectedMotion, expectedEntry;
    float expectedFrame;
  };
  // The motion asked for is positive in every row; the sign of the motion already playing supplies
  // the facing. With -10 playing, 3020 becomes -3020 and starts at frame 0. With -3020 already
  // playing, nothing restarts and frame 5 is kept.
  const Case cases[] = {
      {"facing +1", 10, 0, 0, 5.0f, 3020, 3020, 0, 0.0f},
      {"facing -1 mirrors", -10, 0, 0, 5.0f, 3020, -3020, 0, 0.0f},
      {"the same motion keeps its frame", -3020, 0, 0, 5.0f, 3020, -3020, 0, 5.0f},
      {"the owner's entry is taken", 10, 0, 1, 5.0f, 3020, 3020, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    anime.setCurrentEntry(c.entry);
    anime.setMotion(c.motion);
    // Set last, so that 5 is the frame in place when the motion is requested; a result of 0 then
    // means a restart.
    anime.setFrame(c.frame);
    girl.animeEntry_ = c.ownerEntry;
    action->playOwnerMotion(c.play);
    EXPECT_EQ(anime.getMotion(), c.expectedMotion);
    EXPECT_EQ(anime.getCurrentEntry(), c.expectedEntry);
    EXPECT_EQ(anime.getFrame(), c.expectedFrame);
  }
  anime.setCurrentEntry(0);
  girl.animeEntry_ = 0;

  // Values other than 0, so that the test can see setOwnerState() clear both the step and the time
  // along with changing the state.
  girl.stateStep_ = 1;
  girl.stateTime_ = 9;
  action->setOwnerState(CHARA_STATE_LADDER);
  EXPECT_EQ(girl.state_, CHARA_STATE_LADDER);
  EXPECT_EQ(girl.stateStep_, 0);
  EXPECT_EQ(girl.stateTime_, 0);
}

}  // namespace
}  // namespace Tavrin
