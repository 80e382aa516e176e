// The map's own animation objects: the stage background and the screen mark are set up with the
// stage, attached and placed at the map's start, drawn in its background pass, and the camera
// area comes from the part tagged "camera" of a gimmick's sequence 2.
#include <gtest/gtest.h>

#include <cstring>

#include "game/framework/GameState.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/MapGimmick.h"
#include "tests/game/world/AnimeTestSupport.h"

namespace Tavrin {
namespace {

using namespace animetest;

constexpr int kStageFile = 990021;
constexpr int kBackgroundId = 101000;
constexpr int kBackgroundMotion = 7;

// Zeroes the whole record first, so a test sets just the fields it cares about. Stage 101 matches
// the stage row that the fixture puts in the tables.
stcMapGimmick gimmickRecord(int id) {
  stcMapGimmick r;
  std::memset(&r, 0, sizeof r);
  r.id = id;
  r.stageId = 101;
  r.placementKey = -1;
  return r;
}

// Builds a one-stage world in the global tables and writes the animation files it refers to, so a
// test can go straight to setupStage, loadAll and init. Tables, hooks and framework state are
// global, hence the destructor puts the hooks back and clears the rest for the next test.
struct MapAnime : AnimeFixture {
  MapAnime() {
    frameworktest::resetFrameworkGlobals();
    savedHooks_ = g_mapHooks;
    g_mapHooks = stcMapHooks{};
    stcMapData stage;
    std::memset(&stage, 0, sizeof stage);
    stage.id = 101;
    stage.animeFile = kStageFile;
    stage.stageMask = 1;
    // Depths run 40, 140, up to 940, all different, so a position read back from a player tells
    // which layer it was placed on.
    for (int i = 0; i < 10; ++i) stage.layerDepths[i] = 40 + i * 100;
    g_dbTables.mapData = {stage};
    // The record names just the data set and the motion; the file comes from the stage row's
    // animeFile.
    stcMapGimmick background = gimmickRecord(1010001);
    background.animeId = kBackgroundId;
    background.animeSeq = kBackgroundMotion;
    *g_dbTables.mapGimmicks[0] = {gimmickRecord(1010000), background};
    writeEffectFiles();
    writeSets(kStageFile, {dataSet(kBackgroundId, {sequence(kBackgroundMotion, {{0, 0}, {9, 8}})}, quadPart())});
    // The screen mark lies in the effect file beside the effects.
    tools::MrwBank effects;
    effects.add(dataSet(162200, {sequence(1000, {{0, 0}, {9, 8}})}, quadPart()));
    writeAnimeFile(10000, effects);
  }
  ~MapAnime() override {
    g_mapHooks = savedHooks_;
    g_dbTables.clear();
    frameworktest::resetFrameworkGlobals();
  }
  stcMapHooks savedHooks_;
};

TEST_F(MapAnime, BackgroundAndScreenMarkAreSetUpWithTheStageAndPlacedAtItsStart) {
  clsMapCamera camera;
  clsMap map;
  ASSERT_TRUE(map.setupStage(101, nullptr, nullptr, &camera, 0, false));
  const clsAnimeActor& background = map.backgroundActor();
  ASSERT_EQ(background.entries().size(), 1u);
  EXPECT_EQ(background.entries()[0].bank, 2);
  EXPECT_EQ(background.entries()[0].file, kStageFile);
  EXPECT_EQ(background.getMotion(), kBackgroundMotion);
  ASSERT_EQ(map.screenMark().entries().size(), 1u);
  EXPECT_EQ(map.screenMark().entries()[0].bank, 6);
  EXPECT_EQ(map.screenMark().entries()[0].file, 10000);
  EXPECT_EQ(map.screenMark().entries()[0].dataId, 162200);
  // Setup has only queued its loads at this point. They must finish before init, which is expected
  // to leave the players with a sequence.
  EXPECT_EQ(getLoadManager().queueSize(1), 2u);
  loadAll();

  map.init();
  const auto* player = background.currentPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_NE(player->pSeq_, nullptr);
  EXPECT_EQ(player->requestCallback_, nullptr) << "the background is never culled";
  EXPECT_EQ(background.coordinateMode_, kAnimeCoordScreen);
  EXPECT_FLOAT_EQ(player->scaleX_, 1.0625f);
  EXPECT_FLOAT_EQ(player->scaleY_, 1.0625f);
  EXPECT_FLOAT_EQ(player->posX_, 480.0f);
  EXPECT_FLOAT_EQ(player->posY_, 272.0f);
  // This is the fixture's layerDepths[0], 40 + 0 x 100, in agreement with the layer index checked
  // below.
  EXPECT_FLOAT_EQ(player->posZ_, 40.0f);
  EXPECT_EQ(background.layerIndex_, 0);

  const auto* mark = map.screenMark().currentPlayer();
  ASSERT_NE(mark, nullptr);
  EXPECT_FLOAT_EQ(mark->posX_, 860.0f);
  EXPECT_FLOAT_EQ(mark->posY_, 100.0f);
  EXPECT_EQ(map.screenMark().coordinateMode_, kAnimeCoordScreen);
  const auto group = mark->layerGroups_.find(animeTag("162200"));
  ASSERT_NE(group, mark->layerGroups_.end());
  EXPECT_EQ(group->second.key0, static_cast<std::uint32_t>(animeTag("01")));

  // The map is still alive during the checks that follow, so it is release itself, not the
  // destructor, that must empty the registry and give back both file uses.
  map.release();
  EXPECT_TRUE(constructAnimeRegistry().live.empty());
  EXPECT_EQ(constructAnimeRegistry().fileUses[kStageFile].useCount, 0);
  EXPECT_EQ(constructAnimeRegistry().fileUses[10000].useCount, 0);
}

TEST_F(MapAnime, BackgroundPassDrawsTheBackgroundAndTheMarkOnlyWithItsFlagAndNoScript) {
  clsMapCamera camera;
  clsMap map;
  ASSERT_TRUE(map.setupStage(101, nullptr, nullptr, &camera, 0, false));
  loadAll();
  map.init();
  struct Case {
    int flag;
    bool script;
    bool markDrawn;
  };
  const Case cases[] = {{0, false, false}, {1, false, true}, {1, true, false}};
  // The order of the cases matters: the last follows one in which the mark was drawn, so it also
  // shows that the request and playing_ drop back once a script runs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag * 10 + c.script);
    setFlag(101, c.flag);
    g_mapHooks.eventScriptRunning = [&c] { return c.script; };
    map.drawBackground();
    EXPECT_TRUE(map.backgroundActor().drawRequest_);
    EXPECT_EQ(map.screenMark().drawRequest_, c.markDrawn);
    // Carries the draw requests over into the players' playing_, which is why drawRequest_ is
    // checked before this call and playing_ after it.
    animeRegistryMarkDrawn();
    EXPECT_EQ(map.screenMark().currentPlayer()->playing_, c.markDrawn ? 1 : 0);
  }
}

TEST_F(MapAnime, ScreenMarkColourTweenGoesToItsLayerOrToTheWholeMark) {
  clsMapCamera camera;
  clsMap map;
  ASSERT_TRUE(map.setupStage(101, nullptr, nullptr, &camera, 0, false));
  loadAll();
  map.init();
  map.screenMarkFade_.start = 0xFF000000u;
  map.screenMarkFade_.end = 0xFF0000FFu;
  map.screenMarkFade_.counter.endFrame = 1;
  map.screenMarkFade_.counter.running = true;
  // With endFrame at 1, two updates bring the tween to its end colour.
  map.update();
  map.update();
  EXPECT_EQ(map.screenMark().currentPlayer()->colour_, 0xFF0000FFu);
  EXPECT_TRUE(map.screenMark().animate_);

  // From here the tween is aimed at one layer. The mark's own colour must keep the value from the
  // first half, which shows that the two targets are exclusive.
  map.screenMarkLayerColor_ = true;
  map.screenMarkLayerTag_ = animeTag("ring");
  map.screenMarkFade_.end = 0xFF00FF00u;
  map.screenMarkFade_.counter = stcFrameCounter{};
  map.screenMarkFade_.counter.running = true;
  map.update();
  EXPECT_EQ(map.screenMark().getLayerColor(animeTag("ring")), 0xFF00FF00u);
  EXPECT_EQ(map.screenMark().currentPlayer()->colour_, 0xFF0000FFu);
}

// The area's corner is the key's position negated, and its size is the rectangle times the scale
// in percent. In x, -100 gives a maximum of 100 and 960 x 50 % = 480 gives a minimum of -380; in
// y, -50 gives 50 and 544 x 200 % = 1088 gives -1038.
TEST_F(MapAnime, CameraAreaComesFromThePartTaggedCameraOfSequenceTwo) {
  MrwPart root = quadPart()[0];
  MrwPart area;
  area.tag = "camera";
  MrwKey key;
  key.x = -100;
  key.y = -50;
  key.rect[2] = 960;
  key.rect[3] = 544;
  key.scaleX = 50;
  key.scaleY = 200;
  area.keys = {key};
  MrwSequence two = sequence(2, {{0, 0}, {9, 8}});
  two.rqLayers = 2;
  writeSets(990022, {dataSet(5, {sequence(1, {{0, 0}, {9, 8}}), two}, {root, area})});
  clsAnime anime;
  // The object is set to motion 1, so the area has to be looked up in sequence 2 whatever motion
  // is current.
  anime.setup(9, 990022, 5, 1);
  loadAll();
  anime.attachPlayers();

  clsMapCamera camera;
  clsMap map;
  ASSERT_TRUE(map.setupStage(101, nullptr, nullptr, &camera, 0, false));
  // Both limits start at a value that none of the expected results equals, so a limit left
  // untouched fails the test.
  camera.limitMax_ = camera.limitMin_ = clsVector3{1, 1, 0, 1};
  map.applyCameraArea(anime);
  EXPECT_FLOAT_EQ(camera.limitMax_.x, 100.0f);
  EXPECT_FLOAT_EQ(camera.limitMax_.y, 50.0f);
  EXPECT_FLOAT_EQ(camera.limitMin_.x, 100.0f - 480.0f);
  EXPECT_FLOAT_EQ(camera.limitMin_.y, 50.0f - 1088.0f);
  // Works off the loads that setupStage queued, as this test has not needed the stage's own files
  // until now.
  loadAll();
}

// Queues `perDraw` sprite requests in each of its draws.
class clsSpriteGimmick : public clsMapGimmick {
 public:
  void draw() override {
    for (int i = 0; i < perDraw; ++i) {
      map->queueSprite(std::make_unique<clsMapSpriteRequest>(nullptr, stcSpriteVector{}, 0.0f, 8.0f, 8.0f, 0.0f, 0.0f,
                                                             1.0f, 1.0f, 0.5f, 0.5f));
    }
  }
  // Not owned; the factory must set it before the first draw, which uses it unchecked.
  clsMap* map = nullptr;
  int perDraw = 2;
};

TEST_F(MapAnime, SpriteRequestsOfADrawPassLastUntilTheNextOneAndGoWithTheMap) {
  const MapGimmickFactory savedFactory = g_mapGimmickFactory;
  g_mapGimmickFactory = [](const stcMapGimmick* record, clsMap* map, void*) -> clsMapGimmick* {
    auto* gimmick = new clsSpriteGimmick;
    gimmick->init(map);
    gimmick->record_ = record;
    // Equal to the stageMask of the fixture's stage.
    gimmick->stageMask_ = 1;
    gimmick->map = map;
    return gimmick;
  };
  *g_dbTables.mapGimmicks[0] = {gimmickRecord(1010000), gimmickRecord(1010010)};
  clsMapCamera camera;
  clsMap map;
  ASSERT_TRUE(map.setupStage(101, nullptr, nullptr, &camera, 0, false));
  // The table holds two records but one gimmick is made, so the request counts below come from a
  // single draw call per pass.
  ASSERT_EQ(map.gimmicks().size(), 1u);
  auto* gimmick = static_cast<clsSpriteGimmick*>(map.gimmicks()[0]);
  gimmick->setEnable(true);
  map.draw();
  EXPECT_EQ(map.spriteRequestCount(), 2u);
  // A different number from the first pass tells the outcomes apart: requests that piled up would
  // give 3, and a pass that queued nothing new would not give 1.
  gimmick->perDraw = 1;
  map.draw();
  EXPECT_EQ(map.spriteRequestCount(), 1u) << "the previous pass's requests were let go";
  map.release();
  EXPECT_EQ(map.spriteRequestCount(), 0u);
  g_mapGimmickFactory = savedFactory;
}

}  // namespace
}  // namespace Tavrin
