/*
 * Tests a stage map from its records to its running gimmicks: what gets built, where it stands,
 * how it is stepped, paused and respawned. Where a test needs placed gimmicks, records go through
 * a stage file into the load slot, and setupStage then builds from that slot, so the load has to
 * come first. The fixture supplies the table entry for stage 101 and a factory for counting
 * gimmicks, whose counters show which calls reached them. Layer depths, flags, sound hooks and the
 * screen fade are globals that the tests set or read directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/Task.h"
#include "game/world/MapCamera.h"
#include "game/world/ObjectSound.h"
#include "tests/game/world/MapTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/DatabaseWriter.h"

namespace Tavrin {
namespace {

using maptest::clsTestGimmick;
using maptest::makeGimmickRecord;
using maptest::MapFixture;

// Ids come out in the map's own list order, so comparing the whole vector also catches extra,
// repeated or reordered gimmicks.
std::vector<int> gimmickIds(const clsMap& map) {
  std::vector<int> ids;
  for (const clsMapGimmick* g : map.gimmicks()) ids.push_back(int{g->record_->id});  // a copy: the records are packed
  return ids;
}

class MapTest : public MapFixture {
 protected:
  // Writes stage 101's file with the given records and loads it into slot 0.
  void loadStage(const std::vector<stcMapGimmick>& records) {
    // ASSERT macros return from the function they stand in, so this helper has to return void, and
    // a failure here ends the helper but not the test that called it.
    ASSERT_TRUE(tools::writeStageFile(".", 101, records, false));
    loadStageGimmicks(101, false);
    ASSERT_TRUE(databasetest::runLoads());
  }
  // Positions and points are stored with the opposite sign of the map's coordinates. The
  // background and entry records differ from the box only in id and posY, yet no gimmick is
  // expected for them: the id sets them apart.
  std::vector<stcMapGimmick> stageRecords() {
    stcMapGimmick rect = makeGimmickRecord(1010000, 101);
    rect.posX = -100;
    rect.posY = -200;
    rect.points[0] = -500;
    rect.points[1] = -300;
    rect.points[6] = 500;
    rect.points[7] = 300;
    stcMapGimmick background = makeGimmickRecord(1010001, 101);
    stcMapGimmick entry = makeGimmickRecord(1010005, 101);
    stcMapGimmick box = makeGimmickRecord(1010010, 101);
    box.posY = -300;  // at y = 300
    stcMapGimmick savePointTwo = makeGimmickRecord(1010011, 101);
    // The default key is -1, which is built whatever the save point; key 2 is built only when
    // setupStage is given save point 2.
    savePointTwo.placementKey = 2;
    savePointTwo.posX = -400;
    stcMapGimmick unknownKind = makeGimmickRecord(1010012, 101);
    // The test factory returns null for kinds above 8, so this record must leave no entry in the
    // map's list.
    unknownKind.kind = 9;
    stcMapGimmick otherStage = makeGimmickRecord(1020010, 102);
    return {rect, background, entry, box, savePointTwo, unknownKind, otherStage};
  }
  // Declared before files, so it is constructed first and destroyed last.
  frameworktest::ScratchDirectory scratch;
  databasetest::FileModule files;
};

TEST_F(MapTest, SetupFromAStageFileBuildsLayersRectangleAndGimmicks) {
  loadStage(stageRecords());
  clsMapCamera camera;
  clsMap map;
  ASSERT_TRUE(map.setupStage(101, nullptr, nullptr, &camera, 0, false));
  ASSERT_TRUE(map.hasLayers());
  for (int i = 0; i < kMapLayerCount; ++i) {
    ASSERT_NE(map.getLayerWorld(i), nullptr);
    EXPECT_EQ(map.getLayerWorld(i)->layerIndex(), i);
    EXPECT_EQ(map.getLayerWorld(i)->world().GetGravity(), b2Vec2(0.0f, -9.8f));
    EXPECT_EQ(g_mapLayerDepths[i], i * 100.0f);
  }
  EXPECT_EQ(map.getLayerWorld(10), nullptr);
  EXPECT_EQ(map.getLayerWorld(-1), nullptr);
  // The table holds zoom in hundredths: 50 becomes 0.5 and 150 becomes 1.5.
  EXPECT_FLOAT_EQ(map.zoomMin(), 0.5f);
  EXPECT_FLOAT_EQ(map.zoomMax(), 1.5f);
  EXPECT_EQ(map.stageMask(), 3);
  EXPECT_EQ(map.controlledType(), -1);
  // Only the box: the save-point record waits for save point 2, kind 9 is unknown, the other
  // stage's record is not this stage's.
  EXPECT_EQ(gimmickIds(map), (std::vector<int>{1010010}));
  // Each corner is the negated sum of position and point: x1 = -(-100 - 500) = 600, y1 = -(-200 -
  // 300) = 500, x2 = -(-100 + 500) = -400, y2 = -(-200 + 300) = -100. The first corner is thus the
  // larger one and becomes the camera's upper limit.
  const stcIntRect rect = map.getMapRect();
  EXPECT_EQ((std::vector<int>{rect.x1, rect.y1, rect.x2, rect.y2}), (std::vector<int>{600, 500, -400, -100}));
  EXPECT_EQ(camera.limitMax_.x, 600.0f);
  EXPECT_EQ(camera.limitMax_.y, 500.0f);
  EXPECT_EQ(camera.limitMin_.x, -400.0f);
  EXPECT_EQ(camera.limitMin_.y, -100.0f);

  map.init();
  // The cast holds because the fixture's factory builds nothing but clsTestGimmick.
  auto* box = static_cast<clsTestGimmick*>(map.gimmicks()[0]);
  EXPECT_EQ(box->setups, 1);

  // A floor in layer 3 and a loose body in layer 0: only layer 3 is stepped.
  b2Body* floor = objecttest::makeBody(*map.getLayerWorld(3), b2_staticBody, 0.0f, -50.0f);
  // Centred at y = -50 and 100 high, the floor has its top at y = 0. The 40 x 40 box falls from y
  // = 300 and comes to rest with its centre near 20.
  objecttest::addBox(floor, 2000.0f, 100.0f);
  // Dynamic and with nothing beneath it, this body would fall if its world were stepped, so an
  // exact comparison with its starting place is enough.
  b2Body* still = objecttest::makeBody(*map.getLayerWorld(0), b2_dynamicBody, 0.0f, 0.0f);
  objecttest::addBox(still, 10.0f, 10.0f);
  for (int i = 0; i < 120; ++i) {
    updateTimeChannels();
    map.update();
    map.stepPhysics();
  }
  EXPECT_NEAR(box->getPosition().y, 20.0f, 1.5f);
  EXPECT_TRUE(box->isOnGround(0));
  EXPECT_EQ(box->updates, 120);
  EXPECT_EQ(box->preSteps, 120);
  EXPECT_EQ(still->GetPosition(), b2Vec2(0.0f, 0.0f));

  // A second map is built from the same filled slot without another load, and without a camera.
  // Only the save point differs, which adds record 1010011 after the box.
  clsMap withSavePoint;
  ASSERT_TRUE(withSavePoint.setupStage(101, nullptr, nullptr, nullptr, 2, false));
  EXPECT_EQ(gimmickIds(withSavePoint), (std::vector<int>{1010010, 1010011}));
}

// A stage file's rectangle is the sum of its record's position and points: corners beyond the int
// range (where a plain conversion is undefined) are held to it, as far out as it reaches.
TEST_F(MapTest, ARectangleReachingPastTheIntRangeIsHeldToIt) {
  struct Case {
    std::int32_t posX, posY, point0, point1, point6, point7;
    stcIntRect rect;
  };
  // The expected values are those of float sums. INT32_MAX rounds up to 2147483648 as a float, so
  // INT32_MIN + INT32_MAX gives 0 where whole numbers would give -1. In the last row x2 is
  // -2147483648 for the same reason.
  const Case cases[] = {
      {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, {INT32_MAX, INT32_MAX, 0, 0}},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, {INT32_MIN, INT32_MIN, 0, 0}},
      {0, 0, INT32_MIN, 0, INT32_MAX, 0, {INT32_MAX, 0, INT32_MIN, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.posX << " " << c.point0);
    stcMapGimmick rect = makeGimmickRecord(1010000, 101);
    rect.posX = c.posX;
    rect.posY = c.posY;
    rect.points[0] = c.point0;
    rect.points[1] = c.point1;
    rect.points[6] = c.point6;
    rect.points[7] = c.point7;
    loadStage({rect});
    clsMap map;
    ASSERT_TRUE(map.setupStage(101, nullptr, nullptr, nullptr, 0, false));
    const stcIntRect r = map.getMapRect();
    EXPECT_EQ((std::vector<int>{r.x1, r.y1, r.x2, r.y2}),
              (std::vector<int>{c.rect.x1, c.rect.y1, c.rect.x2, c.rect.y2}));
    map.release();
  }
}

// The fixture's table knows only stage 101, so 999 has to fail and leave the map without layers.
TEST_F(MapTest, AStageWithoutRecordBuildsNothing) {
  clsMap map;
  testsupport::DebugCapture capture;  // the lookup reports its miss
  EXPECT_FALSE(map.setupStage(999, nullptr, nullptr, nullptr, 0, false));
  EXPECT_FALSE(map.hasLayers());
}

// A retry reloads the stage slot while the old map still runs: its gimmicks keep reading the
// records they were built from.
TEST_F(MapTest, GimmicksKeepTheirRecordsWhenTheStageSlotIsRefilled) {
  loadStage(stageRecords());
  clsMap map;
  ASSERT_TRUE(map.setupStage(101, nullptr, nullptr, nullptr, 0, false));
  const clsMapGimmick* box = map.findGimmick(1010010);
  ASSERT_NE(box, nullptr);
  std::vector<stcMapGimmick> changed = stageRecords();
  // Every record changes, the box's included, so a gimmick still reading the slot would show -777
  // instead of -300.
  for (stcMapGimmick& r : changed) r.posY = -777;
  loadStage(changed);
  // A second refill in a row: the held records have to outlast more than one reload.
  loadStage(changed);
  EXPECT_EQ(int{box->record_->posY}, -300);
  EXPECT_EQ(int{box->record_->id}, 1010010);
  EXPECT_EQ(map.findGimmick(1010010), box);
  clsMapGimmick* rebuilt = nullptr;
  // The callback receives the new gimmick and writes to a local by reference, so that local has to
  // live until runRespawns is done.
  ASSERT_TRUE(map.requestRespawn(1010010, [&rebuilt](clsMapGimmick& g) { rebuilt = &g; }));
  map.runRespawns();
  auto* respawned = static_cast<clsTestGimmick*>(rebuilt);
  ASSERT_NE(respawned, nullptr);
  EXPECT_EQ(respawned->getPosition().y, 300.0f);  // rebuilt from its own, held record
  EXPECT_EQ(respawned->setups, 1);
  EXPECT_EQ(map.findGimmick(1010010), respawned);
  // Background loading until the queue-4 callback puts blocking back after the loads before it.
  EXPECT_EQ(getLoadManager().mode, LOAD_MODE_BACKGROUND);
  EXPECT_EQ(getLoadManager().queueSize(4), 1u);
  ASSERT_TRUE(databasetest::runLoads());
  EXPECT_EQ(getLoadManager().mode, LOAD_MODE_BLOCK);
  map.release();
  clsMap fresh;
  ASSERT_TRUE(fresh.setupStage(101, nullptr, nullptr, nullptr, 0, false));
  // A map set up after the refill does take the new records: posY -777 puts the box at y = 777.
  EXPECT_EQ(fresh.findGimmick(1010010)->getPosition().y, 777.0f);
}

TEST_F(MapTest, NearestLayerTruncatesDistancesAndPrefersTheLowerIndex) {
  // Layers 2 to 9 lie at 1400, 1600 and so on up to 2800, far from layers 0 and 1 at 10 and 12.
  for (int i = 0; i < kMapLayerCount; ++i) g_mapLayerDepths[i] = 1000.0f + i * 200.0f;
  g_mapLayerDepths[0] = 10.0f;
  g_mapLayerDepths[1] = 12.0f;
  struct Case {
    float z;
    int layer;
  };
  // At 11.9 the distances 1.9 and 0.1 become 1 and 0, so layer 1 wins. At 11.0 both are 1 and the
  // lower index wins, as at 1500, which is 100 from both layer 2 and layer 3.
  for (const Case c :
       {Case{11.9f, 1}, Case{11.0f, 0}, Case{-50.0f, 0}, Case{1390.0f, 2}, Case{1500.0f, 2}, Case{5000.0f, 9}}) {
    EXPECT_EQ(mapFindNearestLayer(c.z), c.layer) << c.z;
  }
}

TEST_F(MapTest, GimmicksOutsideTheStageMaskRestAndDisabledOnesLoseTheirBody) {
  std::vector<stcMapGimmick> records = stageRecords();
  stcMapGimmick outside = makeGimmickRecord(1010020, 101);
  outside.linkGroup = 4;  // no bit of the stage's mask 3
  outside.posX = -300;
  stcMapGimmick child = makeGimmickRecord(1010021, 101);
  child.parentId = 1010010;
  child.posX = 300;
  records.push_back(outside);
  records.push_back(child);
  loadStage(records);
  clsMap map;
  ASSERT_TRUE(map.setupStage(101, nullptr, nullptr, nullptr, 0, false));
  auto* box = static_cast<clsTestGimmick*>(map.findGimmick(1010010));
  auto* out = static_cast<clsTestGimmick*>(map.findGimmick(1010020));
  ASSERT_NE(out, nullptr);
  for (int i = 0; i < 3; ++i) {
    map.update();
    map.stepPhysics();
  }
  // The counters only go up, so a sum of 0 means that none of the three calls was made.
  EXPECT_EQ(out->updates + out->preSteps + out->postSteps, 0);
  EXPECT_NE(out->getBody(), nullptr);
  EXPECT_EQ(box->postSteps, 3);

  clsMapGimmick* children[4] = {};
  EXPECT_EQ(map.collectChildGimmicks(children, box), 1);
  EXPECT_EQ(children[0], map.findGimmick(1010021));
  // Starting at the second element shows that an empty result writes nothing: children[1] stays
  // null.
  EXPECT_EQ(map.collectChildGimmicks(children + 1, out), 0);
  EXPECT_EQ(children[1], nullptr);

  box->setEnable(false);
  map.update();
  EXPECT_EQ(box->getBody(), nullptr);
}

// Pausing stops the sound of every coloured gimmick that has one; resuming starts it again.
TEST_F(MapTest, PauseAndResumeReachOnlyColouredGimmicksWithASoundObject) {
  std::vector<stcMapGimmick> records = stageRecords();
  stcMapGimmick second = makeGimmickRecord(1010030, 101);
  records.push_back(second);
  loadStage(records);
  for (const auto& [id, name] : {std::pair{274, "Pause"}, std::pair{276, "Resume"}}) {
    stcSeString entry{};
    entry.id = id;
    std::strcpy(entry.eventName, name);
    g_dbTables.seStrings.push_back(entry);
  }
  // The map fixture does not save these hooks, and the new ones capture locals by reference, so
  // the old ones have to be back before those locals go.
  const stcObjectSoundHooks savedHooks = g_objectSoundHooks;
  std::vector<std::pair<std::uint32_t, std::string>> events;
  std::uint32_t nextId = 1;
  g_objectSoundHooks = stcObjectSoundHooks{};
  g_objectSoundHooks.newGameObject = [&] { return nextId++; };
  g_objectSoundHooks.postEvent = [&](std::uint32_t id, const char* name) { events.emplace_back(id, name); };
  {
    clsMap map;
    ASSERT_TRUE(map.setupStage(101, nullptr, nullptr, nullptr, 0, false));
    clsMapGimmick* coloured = map.findGimmick(1010010);
    clsMapGimmick* colourless = map.findGimmick(1010030);
    coloured->setColor(2, 0, true);
    // A sound object is made at the first event, so the order of these two calls gives the
    // coloured gimmick id 1 and the colourless one id 2.
    coloured->postEvent("Loop");
    colourless->postEvent("Loop");
    // Drops the two Loop events, leaving only what pause and resume post.
    events.clear();
    map.pauseGimmickSounds();
    map.resumeGimmickSounds();
    const std::vector<std::pair<std::uint32_t, std::string>> expected = {{1, "Pause"}, {1, "Resume"}};
    EXPECT_EQ(events, expected);
  }
  g_objectSoundHooks = savedHooks;
}

TEST_F(MapTest, BlockCountdownClearsItsFlagWhenItRunsOut) {
  clsMap map;
  ASSERT_TRUE(map.setupStage(101, nullptr, nullptr, nullptr, 0, false));
  setFlag(915, 1);
  // The count goes from 2 to 1 in the first update, which leaves the flag set, and to 0 in the
  // second, which clears it.
  map.blockCountdown_ = 2;
  map.update();
  EXPECT_EQ(getFlag(915), 1);
  map.update();
  EXPECT_EQ(getFlag(915), 0);
}

TEST_F(MapTest, StageSetupStartFadesInFromBlackAndAsksForThePlayState) {
  // Supplies the overrides a task needs to be created; declared before the setup that points to
  // it, it also outlives it.
  struct clsStageTaskStandIn : clsTask {
    int getKind() const override { return 3; }
    void setup(int) override {}
    void init() override {}
  } task;
  clsStageSetup setup(&task);
  setup.start();
  EXPECT_EQ(g_screenFade.current, 0xFF000000u);
  EXPECT_EQ(g_screenFade.target, 0x00000000u);
  EXPECT_EQ(g_screenFade.count, 60);
  EXPECT_EQ(g_screenFade.depth, -10.0f);
  // The state is only asked for here: start leaves it pending on the task.
  EXPECT_EQ(task.pendingStateId, 1);
}

}  // namespace
}  // namespace Tavrin
