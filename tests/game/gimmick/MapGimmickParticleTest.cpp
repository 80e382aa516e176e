// The slime spawner makes slime of its size and colour at its point while the stage holds fewer
// than its limit, its slimes call it back through the CallGimmickAction action, and it is never
// taken for a slime; the figure stands in layer 0 at its stored place and shows the motion its
// direction picks.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/gimmick/GimmickActionsItem.h"
#include "game/gimmick/MapGimmickFigure.h"
#include "game/gimmick/MapGimmickParticle.h"
#include "game/world/particle/Slime.h"
#include "tests/game/gimmick/GimmickStageActionSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::kOther;
using gimmicktest::kOwner;
using gimmicktest::kStage;
using tools::actionSlot;
using tools::gimmickRecord;
using tools::invokerSlot;

using Args = std::vector<std::pair<int, int>>;
// Local id of a plain gimmick of kind 0, which serves as a target that is no spawner and as the
// gimmick whose touch action calls a slime's spawner.
constexpr int kDrain = 12;

// A spawner at (300, 500), colour 2, whose Slime action runs when it is called.
stcMapGimmick spawnerRecord(int localId, int argType, const Args& args) {
  stcMapGimmick r = gimmickRecord(kStage, localId, MAP_GIMMICK_KIND_PARTICLE, 300, 500);
  r.depthOffset = 7;
  r.argType = argType;
  for (const auto& [index, value] : args) r.args[index] = value;
  // Invoker slot 0 and action slot 0 belong together: the {0} names the invoker slot that starts
  // the action, so moving one means changing the other.
  r.invokers[0] = invokerSlot(INVOKER_CALL_GIMMICK);
  r.actions[0] = actionSlot(79, {0});
  return r;
}

class MapGimmickParticleTest : public gimmicktest::ActionStageFixture {
 protected:
  void SetUp() override {
    ActionStageFixture::SetUp();
    // The slime manager is shared by the whole process, so slimes left by an earlier test would
    // count towards a spawner's limit here.
    getSlimeManager().clear();
  }
  void TearDown() override {
    getSlimeManager().clear();
    // The map belongs to the fixture while the manager outlives it, so the pointer is cleared
    // before the fixture is torn down.
    getSlimeManager().map = nullptr;
    ActionStageFixture::TearDown();
  }
  void buildWithSlimes(const std::vector<stcMapGimmick>& records) {
    build(records);
    getSlimeManager().map = &map;
  }
  clsMapGimmick_Particle* spawner(int localId = kOwner) const {
    // Null when the id belongs to another class of gimmick, so tests check the result or use ids
    // they built as spawners.
    return dynamic_cast<clsMapGimmick_Particle*>(gimmick(localId));
  }
  // Slimes of the stage that are not removed.
  static int liveSlimes() {
    int n = 0;
    // The manager's list can still hold slimes already flagged as removed, so the size of the list
    // alone would count too many.
    for (const clsSlime* s : getSlimeManager().slimes()) n += s->isRemoved() ? 0 : 1;
    return n;
  }
  // A slime made elsewhere (by no spawner).
  static int otherSlime() { return getSlimeManager().createSlime(stcSlimeDef{0, clsVector3{0, 800, 0, 1}, 1, 2}); }
};

TEST_F(MapGimmickParticleTest, ASpawnerIsAPointOfItsRecordThatReportsItselfAsSlime) {
  struct Case {
    const char* name;
    int argType;
    Args args;
    int size, limit;
  };
  // Args count only with argument type 5, where args[0] is the size and args[1] the limit. The
  // first case sets 5 and 9 under type 0 and still gets size 1 and limit 3; type 5 with nothing
  // set gives size 1 and limit -1, which means no limit.
  const Case cases[] = {
      {"without its own arguments: single slimes, three at most", 0, {{0, 5}, {1, 9}}, 1, 3},
      {"argument type 5: size and limit", 5, {{0, 4}, {1, 2}}, 4, 2},
      {"argument type 5 with nothing set: no limit", 5, {}, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    stcMapGimmick r = spawnerRecord(kOwner, c.argType, c.args);
    r.color = 3;
    buildWithSlimes({r});
    clsMapGimmick_Particle* s = spawner();
    ASSERT_NE(s, nullptr);
    // The kind is that of a slime although the object is a gimmick, so code that picks slimes by
    // kind alone would also pick the spawner.
    EXPECT_EQ(s->getKind(), OBJECT_KIND_SLIME);
    EXPECT_EQ(s->slimeSize, c.size);
    EXPECT_EQ(s->maxSlimes, c.limit);
    EXPECT_EQ(s->slimeColor, 3);
    EXPECT_EQ(s->getColor(), 3);
    EXPECT_EQ(s->getViewColor(), 3);
    EXPECT_FLOAT_EQ(s->spawnPosition.x, 300.0f);
    EXPECT_FLOAT_EQ(s->spawnPosition.y, 500.0f);
    EXPECT_FLOAT_EQ(s->spawnPosition.z, 7.0f);
    EXPECT_EQ(s->getBody(), nullptr);
  }
}

TEST_F(MapGimmickParticleTest, ASpawnerMakesSlimeOfItsSizeAndColourWhileTheStageHoldsFewerThanItsLimit) {
  struct Case {
    const char* name;
    int argType;
    Args args;
    int others;   // slimes of the stage before
    int removed;  // of them, taken away already
    bool enabled;
    bool spawns;
  };
  // The limit is compared with all slimes of the stage, not just the spawner's own. Under the
  // default of three, two others allow a spawn and three stop it; with limit -1, six others do not
  // matter. A slime already flagged as removed no longer counts.
  const Case cases[] = {
      {"below the default three", 0, {}, 2, 0, true, true},
      {"three in the stage", 0, {}, 3, 0, true, false},
      {"no limit", 5, {{0, 2}}, 6, 0, true, true},
      {"a limit of one reached", 5, {{1, 1}}, 1, 0, true, false},
      {"a limit of one, the one taken away this frame", 5, {{1, 1}}, 1, 1, true, true},
      {"a disabled spawner", 0, {}, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    getSlimeManager().clear();
    map.release();
    stcMapGimmick r = spawnerRecord(kOwner, c.argType, c.args);
    r.startEnabled = c.enabled ? 1 : 0;
    buildWithSlimes({r});
    for (int i = 0; i < c.others; ++i) {
      const int handle = otherSlime();
      if (i < c.removed) getSlimeManager().destroySlime(handle);
    }
    // Taken after the removals, so the check below measures only what this run adds, whether or
    // not removed slimes are still listed.
    const int before = static_cast<int>(getSlimeManager().slimes().size());
    // The run reports success even when the limit or a disabled spawner keeps it from making
    // anything; only the counts below tell the cases apart.
    EXPECT_TRUE(runWith(INVOKER_CALL_GIMMICK, gimmick(kOwner)));
    ASSERT_EQ(static_cast<int>(getSlimeManager().slimes().size()), before + (c.spawns ? 1 : 0));
    ASSERT_EQ(spawner()->slimeHandles.size(), c.spawns ? 1u : 0u);
    if (!c.spawns) continue;
    const clsSlime* made = getSlimeManager().findSlime(spawner()->slimeHandles[0]);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->count(), spawner()->slimeSize);
    EXPECT_EQ(made->storedColor(), 2);
    // The slime stores the full id, stage times 10000 plus local id, and findSlimeSpawner turns
    // that back into the gimmick.
    EXPECT_EQ(made->value(), kStage * 10000 + kOwner) << "the slime knows its spawner";
    EXPECT_EQ(findSlimeSpawner(&map, *made), spawner());
  }
}

TEST_F(MapGimmickParticleTest, TheSlimeActionSpawnsOnlyForTheSetUpOrACallAndOnlyFromASpawner) {
  struct Case {
    const char* name;
    int trigger;
    int target;  // args[0]; 0: unset (the owner)
    int spawned;
  };
  const Case cases[] = {
      {"a call", INVOKER_CALL_GIMMICK, 0, 1},
      {"the set-up's run", INVOKER_NONE, 0, 1},
      {"a touch: nothing", INVOKER_TOUCH_START, 0, 0},
      {"another spawner", INVOKER_CALL_GIMMICK, kOther, 1},
      {"a gimmick that is no spawner", INVOKER_CALL_GIMMICK, kDrain, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    getSlimeManager().clear();
    map.release();
    resetSaveData();
    stcMapGimmick owner = gimmickRecord(kStage, kOwner, 0);
    owner.invokers[0] = invokerSlot(INVOKER_CALL_GIMMICK);
    owner.actions[0] = actionSlot(79, {0});
    if (c.target != 0) owner.actions[0].args[0] = c.target;
    // The owner's own place is no spawner; as the target it is one.
    if (c.target == 0) owner = spawnerRecord(kOwner, 0, {});
    // The second spawner stands in every case, so one slime with an unset target also shows that a
    // call does not set off every spawner.
    buildWithSlimes({owner, spawnerRecord(kOther, 0, {}), gimmickRecord(kStage, kDrain, 0)});
    // The context object is the plain gimmick, never a spawner, so the spawner has to come from
    // args[0] or from the action's owner.
    EXPECT_TRUE(runWith(c.trigger, gimmick(kDrain)));
    EXPECT_EQ(liveSlimes(), c.spawned);
  }
}

TEST_F(MapGimmickParticleTest, ASlimeCallsBackItsSpawnerAndAPieceSplitFromItDoesToo) {
  // The drain: a slime that touches it calls the slime's spawner.
  stcMapGimmick drain = gimmickRecord(kStage, kDrain, 0);
  drain.invokers[0] = invokerSlot(INVOKER_TOUCH_START);
  drain.actions[0] = actionSlot(75, {0});
  // -3 stands for the object the run is about, here the touching slime, from which the action
  // finds the spawner to call.
  drain.actions[0].args[0] = -3;
  // Size 2 gives the slime something to split off, and the unset limit lets the second call spawn
  // while the first slime is still there.
  buildWithSlimes({spawnerRecord(kOwner, 5, {{0, 2}}), drain});
  ASSERT_TRUE(runWith(INVOKER_CALL_GIMMICK, gimmick(kDrain)));
  ASSERT_EQ(liveSlimes(), 1);
  clsSlime* slime = getSlimeManager().findSlime(spawner()->slimeHandles[0]);
  ASSERT_NE(slime, nullptr);
  EXPECT_TRUE(gimmick(kDrain)->actions()[0]->run(stcActionRunContext{slime, INVOKER_TOUCH_START}));
  EXPECT_EQ(liveSlimes(), 2) << "its spawner made another";
  // A piece split from it keeps the spawner.
  slime->splitRequest = true;
  // Setting splitRequest alone makes no piece; the manager's update does the split and puts the
  // new piece at the end of its list.
  getSlimeManager().update();
  ASSERT_EQ(liveSlimes(), 3);
  const clsSlime* piece = getSlimeManager().slimes().back();
  EXPECT_EQ(findSlimeSpawner(&map, *piece), spawner());
  // A slime made by no spawner calls nobody; the run still counts.
  const int stray = otherSlime();
  EXPECT_TRUE(gimmick(kDrain)->actions()[0]->run(stcActionRunContext{getSlimeManager().findSlime(stray), 1}));
  EXPECT_EQ(liveSlimes(), 4);
}

TEST_F(MapGimmickParticleTest, ASpawnerThatCausedARemovalIsTakenAwayAsAGimmickNotAsASlime) {
  stcMapGimmick owner = spawnerRecord(kOwner, 0, {});
  owner.invokers[1] = invokerSlot(INVOKER_CALL_GIMMICK);
  owner.actions[1] = actionSlot(15, {1});
  // -3 makes the removal act on the run's context object, which below is the spawner itself.
  owner.actions[1].args[0] = -3;
  buildWithSlimes({owner});
  // A bystander slime, which would be the one to vanish if the removal went by the spawner's kind
  // and looked for a slime.
  const int handle = otherSlime();
  EXPECT_TRUE(gimmick(kOwner)->actions()[1]->run(stcActionRunContext{gimmick(kOwner), INVOKER_CALL_GIMMICK}));
  EXPECT_TRUE(gimmick(kOwner)->isRemoved());
  EXPECT_NE(getSlimeManager().findSlime(handle), nullptr) << "no slime was taken in the spawner's place";
}

// ---- the figure ----

TEST_F(MapGimmickParticleTest, AFiguresDirectionPicksTheMotionOfItsGroup) {
  struct Case {
    int degrees;
    int current;
    int shown;
  };
  // Motions pair up as 100/110 and 120/130, and the sign of the current one is ignored. From -90
  // to -1 degrees the lower of the pair shows, from 0 to 89 the upper, from 90 to 180 the upper
  // negated and from -180 to -91 the lower negated. So 90 is already negated while -90 is not.
  // Motions outside the pairs, such as 200, and angles beyond 180 either way leave the motion as
  // it is.
  const Case cases[] = {
      {-45, 110, 100},   {-45, 130, 120}, {-45, -100, 100}, {-45, 200, 200}, {0, 100, 110},
      {89, 120, 130},    {90, 100, -110}, {180, 130, -130}, {-90, 110, 100}, {-91, 110, -100},
      {-180, 130, -120}, {181, 110, 110}, {-181, 120, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << " degrees, motion " << c.current);
    EXPECT_EQ(figureMotion(c.current, c.degrees), c.shown);
  }
}

TEST_F(MapGimmickParticleTest, AFigureStandsInLayerZeroAtItsStoredPlaceAndShowsItsDirectionsMotion) {
  stcMapGimmick r = gimmickRecord(kStage, kOwner, MAP_GIMMICK_KIND_FIGURE, 0, 0);
  // The place comes from posX and posY; the record's ordinary coordinates stay 0, so a figure that
  // read those would stand at the origin.
  r.posX = 120;
  r.posY = 340;
  r.depthOffset = 15;
  r.layer = 5;
  r.animeId = 161500;
  r.animeSeq = 130;
  build({r});
  auto* figure = dynamic_cast<clsMapGimmick_MF_Character*>(gimmick(kOwner));
  ASSERT_NE(figure, nullptr);
  EXPECT_EQ(figure->getLayer(), 0);
  EXPECT_FLOAT_EQ(figure->getPosition().x, 120.0f);
  EXPECT_FLOAT_EQ(figure->getPosition().y, 340.0f);
  EXPECT_FLOAT_EQ(figure->getPosition().z, 15.0f);
  EXPECT_EQ(figure->hasSequence, 1);
  EXPECT_EQ(figure->direction, -45);
  // The direction acts on the motion during an update: the stored 130 at -45 degrees becomes 120,
  // the lower of its pair.
  frame();
  EXPECT_EQ(actorOf(kOwner).motion(), 120);
  // Drawn where its update placed it: no parallax for its layer.
  map.draw();
  EXPECT_EQ(actorOf(kOwner).drawn, 1);
  // Drawing negates both world axes, so the figure at (120, 340) is placed at (-120, -340).
  EXPECT_FLOAT_EQ(actorOf(kOwner).placed.x, -120.0f);
  EXPECT_FLOAT_EQ(actorOf(kOwner).placed.y, -340.0f);
  figure->setVisible(false);
  map.draw();
  // The actor's draw count adds up over calls, so staying at 1 means the second draw skipped it.
  EXPECT_EQ(actorOf(kOwner).drawn, 1) << "a hidden figure is not drawn";
}

}  // namespace
}  // namespace Tavrin
