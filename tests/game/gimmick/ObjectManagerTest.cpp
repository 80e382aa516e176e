// The object spawner on a stage file written by the tools' writer: the timed source and its
// interval, the pile that hands out a new child to whoever lifts it, the limit, index reuse, the
// children's record and their deletion five updates after removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/gimmick/ObjectManager.h"
#include "tests/game/gimmick/GimmickTestSupport.h"

namespace Tavrin::gimmicktest {
namespace {

// Puts the spawner through its work on a built stage: each test loads a stage holding one spawner
// record, advances it with frame() and reads the spawner's lists of living children, removed
// children awaiting deletion and free indices. Children arrive by two routes, from the timed
// source during an update or from the pile when setDisable(true) is called between updates.
// Removal is just flagged on the child, so a frame() must follow before the lists show it. The
// last test follows the record itself into the child.
constexpr int kSpawner = 20;
constexpr int kHigh = 5000;  // far above the map's bottom edge (y 0): children fall for seconds

// A spawner record (kind 6) with the spawner arguments (argument type 4) given.
stcMapGimmick objectManagerRecord(std::initializer_list<std::pair<int, int>> args, int y = kHigh) {
  stcMapGimmick r = tools::gimmickRecord(kStage, kSpawner, MAP_GIMMICK_KIND_SPAWNER, 300, y);
  r.animeId = 161500;
  r.animeSeq = 4;
  r.argType = 4;
  // Indices left out keep what gimmickRecord put there. As the tests use them, 0 is the number of
  // children alive at once, 3 the interval in updates, 4 the starting state (1 source, 0 pile), 6
  // the total ever made and 7 bars lifting.
  for (const auto& [index, value] : args) r.args[index] = value;
  return r;
}

class ObjectManagerTest : public GimmickFixture {
 protected:
  // Looks the spawner up by id on each call, so the result stays right after a rebuild or a new
  // stage. The reference cast throws if that gimmick is of another type.
  clsObjectManager& spawner() const { return dynamic_cast<clsObjectManager&>(*gimmick(kSpawner)); }
  std::vector<int> indices() const {
    std::vector<int> out;
    // Keeps the list's order, which is the order of spawning: a reused index shows up at the end,
    // not in its old place.
    for (const stcSpawnedChild& entry : spawner().children) out.push_back(entry.index);
    return out;
  }
  // Removed as the game removes objects (a DestroyGimmick action, the fall below the map).
  static void removeObject(clsObject& object) {
    // Sets flags on the object and leaves the spawner's lists alone; the spawner notices in its
    // next update.
    object.setEnable(false);
    object.setRemoved(true);
  }
};

TEST_F(ObjectManagerTest, ASourceDropsAChildAtOnceThenOneEveryIntervalUntilFullAndRefillsTheUpdateAfterARemoval) {
  buildStage({objectManagerRecord({{4, 1}})});
  ASSERT_EQ(spawner().gimmickState, 1);
  std::vector<int> spawnFrames;
  // Long enough for a fourth child: with the interval unset the drops are 30 apart, so one would
  // come at update 91 if three were not the most.
  for (int update = 1; update <= 120; ++update) {
    const std::size_t before = spawner().children.size();
    frame();
    if (spawner().children.size() > before) spawnFrames.push_back(update);
  }
  EXPECT_EQ(spawnFrames, (std::vector<int>{1, 31, 61})) << "full at three";
  EXPECT_EQ(indices(), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(spawner().isActive()) << "a source is no pile";

  // The last drop was at update 61, so by now the interval has run out and lack of room alone
  // holds the source back.
  removeObject(*spawner().children.front().child);
  frame();
  EXPECT_EQ(indices(), (std::vector<int>{1, 2})) << "the place frees in this update";
  frame();
  EXPECT_EQ(indices(), (std::vector<int>{1, 2, 0})) << "and is filled in the next, with the freed index";
}

TEST_F(ObjectManagerTest, ASourceWithAnyIntervalDropsItsFirstChildInTheFirstUpdate) {
  // Twice the larger intervals does not fit an int.
  struct Case {
    int interval;
    int childrenAfterTwoUpdates;
  };
  // Doubling 1 << 30 gives 2^31, one more than the largest int. The two huge intervals leave one
  // child after two updates, while -10 and 0 drop one in each. A 0 given here differs from an
  // unset argument, which means 30.
  for (const Case& c : {Case{1 << 30, 1}, Case{0x7FFFFFFF, 1}, Case{-10, 2}, Case{0, 2}}) {
    SCOPED_TRACE(c.interval);
    buildStage({objectManagerRecord({{4, 1}, {3, c.interval}})});
    frame();
    EXPECT_EQ(spawner().children.size(), 1u);
    frame();
    EXPECT_EQ(spawner().children.size(), static_cast<std::size_t>(c.childrenAfterTwoUpdates));
    // The next case builds its stage in the same map.
    map.release();
  }
}

TEST_F(ObjectManagerTest, ARemovedChildIsDeletedInTheFifthUpdateCountingTheOneThatSawItRemoved) {
  // One place and an interval of 1, so the refill comes while the removed child is still waiting.
  buildStage({objectManagerRecord({{4, 1}, {0, 1}, {3, 1}})});
  frame();
  ASSERT_EQ(spawner().children.size(), 1u);
  removeObject(*spawner().children.front().child);
  std::vector<std::size_t> waiting;
  for (int update = 1; update <= 6; ++update) {
    frame();
    // Sampled after each update: the child joins the list in the first, stays through the fourth
    // and is gone in the fifth. The sixth shows that its replacement does not follow it.
    waiting.push_back(spawner().releaseList.size());
  }
  // Still there while others may look at it, then gone; the full source refilled meanwhile.
  EXPECT_EQ(waiting, (std::vector<std::size_t>{1, 1, 1, 1, 0, 0}));
  // The index was freed on removal, not on deletion, so the replacement got 0 again.
  EXPECT_EQ(indices(), (std::vector<int>{0}));
}

// The spawner keeps its own copy of its record (without the children's triggers and actions): a
// rebuild in its own memory takes the stage's record, not the copy that goes with the old spawner.
TEST_F(ObjectManagerTest, ASpawnerRebuiltInItsOwnMemoryIsTheSpawnerOfItsRecordAgainWithNoChildOfOld) {
  buildStage({objectManagerRecord({{4, 1}, {0, 2}, {3, 1}})});
  frame();
  frame();
  // With an interval of 1 this third update would add a third child if the maximum of 2 did not
  // hold.
  frame();
  ASSERT_EQ(spawner().children.size(), 2u);
  // Kept for its address; after the rebuild it is compared, not used to reach the old spawner.
  clsObjectManager* old = &spawner();
  ASSERT_TRUE(map.requestRespawn(kStage * 10000 + kSpawner));
  map.runRespawns();
  clsGimmick* rebuilt = gimmick(kSpawner);
  ASSERT_EQ(rebuilt, old) << "not found by its id";
  EXPECT_EQ(int{rebuilt->record()->kind}, int{MAP_GIMMICK_KIND_SPAWNER});
  EXPECT_TRUE(spawner().children.empty());
  EXPECT_TRUE(spawner().releaseList.empty());
  EXPECT_EQ(spawner().maxAlive, 2);
  frame();
  EXPECT_EQ(indices(), (std::vector<int>{0})) << "a timed source again";
}

TEST_F(ObjectManagerTest, AChildThatFallsBelowTheMapIsRemovedAndItsIndexFreed) {
  // Dropped just above the bottom edge (y 0) with nothing below.
  buildStage({objectManagerRecord({{4, 1}, {0, 1}}, 5)});
  frame();
  ASSERT_EQ(spawner().children.size(), 1u);
  // The raw pointer stays usable after the fall because the loop below stops in the update that
  // frees the place, when the release list still owns the child.
  clsMapGimmick_Anime* child = spawner().children.front().child.get();
  int updates = 1;
  while (!spawner().children.empty() && updates < 120) {
    frame();
    ++updates;
  }
  ASSERT_TRUE(spawner().children.empty()) << "never fell out";
  ASSERT_EQ(spawner().releaseList.size(), 1u);
  EXPECT_EQ(spawner().releaseList.front().child.get(), child);
  EXPECT_TRUE(child->isRemoved());
  EXPECT_FALSE(child->isEnable());
  EXPECT_EQ(spawner().freeIndices, (std::vector<int>{0}));
}

TEST_F(ObjectManagerTest, LiftingAPileHandsOutADisabledNewChildAndIndicesComeBackLastFreedFirst) {
  buildStage({objectManagerRecord({})});
  clsObjectManager& pile = spawner();
  ASSERT_TRUE(pile.isActive());
  EXPECT_EQ(pile.setDisable(false), nullptr);
  EXPECT_TRUE(pile.isEnable()) << "the spawner itself is never disabled";
  EXPECT_FALSE(pile.isDisabled());

  std::vector<clsObject*> lifted;
  // Lifting makes the child within the call, so three lifts fill the pile with no update between
  // them.
  for (int i = 0; i < 3; ++i) lifted.push_back(pile.setDisable(true));
  for (clsObject* child : lifted) {
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child, &pile);
    EXPECT_TRUE(child->isDisabled());
    EXPECT_FALSE(child->isEnable());
  }
  EXPECT_FALSE(pile.isActive()) << "full";
  EXPECT_EQ(pile.setDisable(true), nullptr);
  EXPECT_EQ(indices(), (std::vector<int>{0, 1, 2}));

  // The update frees indices in list order, giving {0, 2}. Lifts take from the back, so the next
  // child gets 2 and the one after it 0, behind the surviving 1.
  removeObject(*lifted[0]);
  removeObject(*lifted[2]);
  frame();
  EXPECT_EQ(pile.freeIndices, (std::vector<int>{0, 2}));
  ASSERT_NE(pile.setDisable(true), nullptr);
  ASSERT_NE(pile.setDisable(true), nullptr);
  EXPECT_EQ(indices(), (std::vector<int>{1, 2, 0}));

  pile.gimmickState = 1;
  EXPECT_FALSE(pile.isActive());
  // Makes room, leaving two of three places taken, so the state alone decides the checks that
  // follow.
  removeObject(*pile.children.front().child);
  frame();
  pile.gimmickState = 0;
  EXPECT_TRUE(pile.isActive());
  pile.gimmickState = 2;
  EXPECT_EQ(pile.setDisable(true), nullptr) << "neither pile nor source";
}

TEST_F(ObjectManagerTest, ALimitOfTwoMakesNothingMoreEvenAfterBothChildrenAreGone) {
  struct Case {
    const char* how;
    int state;
  };
  for (const Case& c : {Case{"automatic", 1}, Case{"by lifting", 0}}) {
    SCOPED_TRACE(c.how);
    map.release();
    // The number alive at once is left at its default of three, so the total of 2 is what stops
    // the spawner.
    buildStage({objectManagerRecord({{4, c.state}, {6, 2}, {3, 1}})});
    for (int i = 0; i < 2; ++i) {
      if (c.state == 0) {
        ASSERT_NE(spawner().setDisable(true), nullptr);
      }
      frame();
      // The source needs these updates to drop its children; the pile gets its child from the lift
      // above.
      frame();
    }
    ASSERT_EQ(spawner().children.size(), 2u);
    EXPECT_EQ(spawner().spawnedCount, 2);
    // Removing while looping is fine here, as the list changes in the next update.
    for (stcSpawnedChild& entry : spawner().children) removeObject(*entry.child);
    // Ten updates outlast both the interval of 1 and the five that deletion takes, so a further
    // child would have had time to appear.
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_TRUE(spawner().children.empty());
    EXPECT_EQ(spawner().setDisable(true), nullptr);
    EXPECT_FALSE(spawner().isActive());
    EXPECT_TRUE(spawner().children.empty());
  }
}

TEST_F(ObjectManagerTest, ChildrenAreAnimatedCopiesOfTheRecordWithItsTriggersWhileTheSpawnerKeepsNone) {
  struct Case {
    const char* what;
    int argType;
    int noLift;    // args[7]; unset when 0
    int sequence;  // of the children
    int depth;     // the children's depth offset
    int childMask;
  };
  const Case cases[] = {
      {"arguments", 4, 1, 4, 6, 0xFDFF},
      {"arguments, liftable", 4, 0, 4, 6, 0xFFFF},
      {"no spawner arguments", 0, 1, 1000, 9, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map.release();
    stcMapGimmick record = objectManagerRecord({{2, 4}, {1, 6}});
    record.argType = c.argType;
    if (c.noLift != 0) record.args[7] = c.noLift;
    record.depthOffset = 9;
    // Color, body type and link group are set to values other than those expected of the child (2,
    // 1 and -1), so a plain copy of the record would fail.
    record.color = 1;
    record.bodyType = 0;
    record.linkGroup = 5;
    record.invokers[0] = tools::invokerSlot(INVOKER_CALL_GIMMICK);
    record.actions[0] = tools::actionSlot(15, {0});
    buildStage({record});
    clsObjectManager& pile = spawner();
    EXPECT_EQ(pile.getMaskBits(), 0xFFFF) << "the spawner's own filter is its record's";
    for (const auto& invoker : pile.invokers()) EXPECT_EQ(invoker->type(), INVOKER_NONE);
    for (const auto& action : pile.actions()) EXPECT_EQ(action->type(), 0);

    // Works in the case without spawner arguments too: args[7] is then ignored, the child keeps
    // the record's depth of 9, and the spawner acts as a pile.
    auto* child = dynamic_cast<clsGimmick*>(pile.setDisable(true));
    ASSERT_NE(child, nullptr);
    // Packed fields, read by value.
    const stcMapGimmick copy = *child->record();
    EXPECT_EQ(int{copy.id}, int{pile.record()->id});
    EXPECT_EQ(int{copy.kind}, MAP_GIMMICK_KIND_ANIME);
    EXPECT_EQ(int{copy.bodyType}, 1);
    EXPECT_EQ(int{copy.color}, 2);
    EXPECT_EQ(int{copy.linkGroup}, -1);
    EXPECT_EQ(int{copy.animeSeq}, c.sequence);
    EXPECT_EQ(int{copy.depthOffset}, c.depth);
    // 0xFDFF is 0xFFFF without bit 0x0200, which args[7] = 1 clears when the arguments are read.
    EXPECT_EQ(child->getMaskBits(), c.childMask);
    EXPECT_EQ(child->getColor(), 2);
    ASSERT_EQ(child->actions().size(), 1u);
    EXPECT_EQ(child->actions()[0]->type(), 15) << "the record's actions are the children's";
  }
}

}  // namespace
}  // namespace Tavrin::gimmicktest
