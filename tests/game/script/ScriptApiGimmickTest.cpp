// Sound, gimmicks and physics objects as scripts see them: events and triggers on objects or the
// global sound object, the script's own bank list, gimmick switches, liquid and blood particles
// and distance joints; unbound ids make nothing.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "game/framework/LoadManager.h"
#include "game/framework/SoundManager.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/ObjectSound.h"
#include "game/world/physics/PhysicsAdapter.h"
#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tests/game/script/ScriptApiTestSupport.h"
#include "tests/game/world/MapTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Tavrin;
using scripttest::ScriptApiTest;

class ScriptApiGimmickTest : public ScriptApiTest {
 protected:
  ScriptApiGimmickTest() {
    savedSound_ = g_objectSoundHooks;
    g_objectSoundHooks = stcObjectSoundHooks{};
    g_objectSoundHooks.newGameObject = [this] { return ++nextSoundId_; };
    g_objectSoundHooks.releaseGameObject = [](std::uint32_t) {};
    g_objectSoundHooks.postEvent = [this](std::uint32_t id, const char* name) {
      sounds.push_back(std::to_string(id) + " event " + name);
    };
    g_objectSoundHooks.postTrigger = [this](std::uint32_t id, const char* name) {
      sounds.push_back(std::to_string(id) + " trigger " + name);
    };
    g_objectSoundHooks.setSwitch = [](std::uint32_t, const char*, const char*) {};
    g_objectSoundHooks.setPosition = [](std::uint32_t, float, float, float, const float*, const float*) {};
    savedMusic_ = g_soundCurrentEvent;
    savedUnloads_ = clsSoundManager::getInstance().pendingUnloads;
    savedHolds_.swap(clsSoundManager::getInstance().holds);

    const GimmickActorFactory savedFactory = g_gimmickActorFactory;
    g_gimmickActorFactory = [] { return std::make_unique<gimmicktest::clsFakeActor>(); };
    gimmick = std::make_unique<clsMapGimmick_Anime>();
    g_gimmickActorFactory = savedFactory;

    // Ids 4 and 5: dynamic objects with 40 x 40 boxes in layer 3 at x 0 and 200; 6: one in layer 2;
    // 7: a plain object at (30, 40) in layer 3 without body; 8: an animated gimmick.
    map.createLayers(0);
    addBodied(a, 3, 0.0f);
    addBodied(b, 3, 200.0f);
    addBodied(elsewhere, 2, 0.0f);
    plain.init(&map);
    plain.setLayer(3, false);
    plain.setPositionValue(clsVector3{30.0f, 40.0f, 0.0f, 1.0f});
    objects[4] = &a;
    objects[5] = &b;
    objects[6] = &elsewhere;
    objects[7] = &plain;
    objects[8] = gimmick.get();
  }
  ~ScriptApiGimmickTest() override {
    if (script.running_) script.stop();
    for (clsObject* o : {&a, &b, &elsewhere}) o->release();
    g_objectSoundHooks = savedSound_;
    g_soundCurrentEvent = savedMusic_;
    clsSoundManager::getInstance().pendingUnloads = savedUnloads_;
    clsSoundManager::getInstance().holds = savedHolds_;
  }
  void addBodied(clsObject& object, int layer, float x) {
    object.init(&map);
    object.setLayer(layer, false);
    object.setPositionValue(clsVector3{x, 0.0f, 0.0f, 1.0f});
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(x / 100.0f, 0.0f);
    b2Body* body = map.getLayerWorld(layer)->world().CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(0.2f, 0.2f);
    body->CreateFixture(&shape, 1.0f);
    object.setBody(body, false);
  }
  std::vector<std::string> pendingUnloads() const {
    std::vector<std::string> out;
    for (const stcPendingUnload& p : clsSoundManager::getInstance().pendingUnloads) {
      out.push_back(p.name + " " + std::to_string(p.frames));
    }
    return out;
  }
  clsParticleSystem& system(int layer) { return *map.getLayerWorld(layer)->getParticleSystem(); }

  stcObjectSoundHooks savedSound_;
  std::string savedMusic_;
  std::list<stcPendingUnload> savedUnloads_;
  std::map<std::string, int> savedHolds_;
  std::uint32_t nextSoundId_ = 100;
  std::vector<std::string> sounds;
  clsMap map;
  clsObject a;
  clsObject b;
  clsObject elsewhere;
  clsObject plain;
  std::unique_ptr<clsMapGimmick_Anime> gimmick;
};

TEST_F(ScriptApiGimmickTest, EventsGoToTheObjectOrTheGlobalObjectAndTriggersNeedAnObject) {
  call("nil", "PostEvent(7, 'Play_Door') PostEvent(9, 'Play_Wind') PostTrigger(7, 'Hit') PostTrigger(9, 'Lost')");
  EXPECT_EQ(sounds, (std::vector<std::string>{"101 event Play_Door", "0 event Play_Wind", "101 trigger Hit"}));
  call("nil", "PostMusicEvent('Play_Theme')");
  EXPECT_EQ(g_soundCurrentEvent, "Play_Theme");
}

TEST_F(ScriptApiGimmickTest, BanksTheScriptLoadedAreUnloadedOnceAndOthersNever) {
  clsSoundManager::getInstance().pendingUnloads.clear();
  struct Case {
    const char* calls;
    std::vector<std::string> kept;
    std::vector<std::string> unloads;
  };
  const Case cases[] = {
      {"LoadSoundBank('boss') LoadSoundBank('boss') LoadSoundBank('wind')", {"boss", "boss", "wind"}, {}},
      {"LoadSoundBank('boss') LoadSoundBank('boss') UnloadSoundBank('boss')", {}, {"boss 30"}},
      {"UnloadSoundBank('menu')", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    // The end of the run before unloads what that run still held.
    if (script.running_) script.stop();
    clsSoundManager::getInstance().pendingUnloads.clear();
    call("nil", c.calls);
    EXPECT_EQ(script.loadedBanks_, c.kept);
    EXPECT_EQ(pendingUnloads(), c.unloads);
  }
  // The script's end unloads what it still holds.
  script.stop();
  call("nil", "LoadSoundBank('wind')");
  clsSoundManager::getInstance().pendingUnloads.clear();
  script.stop();
  EXPECT_EQ(pendingUnloads(), (std::vector<std::string>{"wind 30"}));
}

// The stage holds its bank; a script that loads the same bank gives back what its own loads took,
// however it lets go (its unload, a second unload, its end, a second stop), and never the stage's:
// the stage's own unload is still the one that lets the bank go.
TEST_F(ScriptApiGimmickTest, AScriptLettingGoOfTheStagesBankGivesBackOnlyItsOwnHolds) {
  clsSoundManager& sound = clsSoundManager::getInstance();
  const char* const cases[] = {
      "LoadSoundBank('Stage_1.bnk') UnloadSoundBank('Stage_1.bnk')",
      "LoadSoundBank('Stage_1.bnk') LoadSoundBank('Stage_1.bnk') UnloadSoundBank('Stage_1.bnk')",
      "LoadSoundBank('Stage_1.bnk') UnloadSoundBank('Stage_1.bnk') UnloadSoundBank('Stage_1.bnk')",
      "UnloadSoundBank('Stage_1.bnk')",
      "LoadSoundBank('Stage_1.bnk') LoadSoundBank('Stage_1.bnk')",  // given back by its end
  };
  for (const char* calls : cases) {
    SCOPED_TRACE(calls);
    if (script.running_) script.stop();
    sound.pendingUnloads.clear();
    static_cast<void>(sound.loadBank("Stage_1.bnk"));  // the stage's
    call("nil", calls);
    script.stop();
    script.stop();
    EXPECT_EQ(pendingUnloads(), std::vector<std::string>{});
    sound.unloadBank("Stage_1.bnk", 30);
    EXPECT_EQ(pendingUnloads(), (std::vector<std::string>{"Stage_1.bnk 30"}));
  }
}

TEST_F(ScriptApiGimmickTest, GimmickStateAndActionSwitchReachGimmicksOnly) {
  call("nil", "GimmickSetState(8, 3) CharSetActiveAction(8, false) GimmickSetState(7, 3) CharSetActiveAction(7, 1)");
  EXPECT_EQ(gimmick->gimmickState, 3);
  EXPECT_FALSE(gimmick->updateEnabled);
  call("nil", "CharSetActiveAction(8, 1)");
  EXPECT_TRUE(gimmick->updateEnabled);
}

TEST_F(ScriptApiGimmickTest, LiquidIsOneParticleInLayerThreeWithHalfItsAlpha) {
  call("nil", "CreateLiquid(9, 0, 0, 0, 0, 1, 2, 3, 255, 5)");
  EXPECT_FALSE(map.getLayerWorld(3)->hasParticleSystem());
  call("nil", "CreateLiquid(7, 10, -20, 1.5, 2, 10, 20, 30, 255, 5)");
  clsParticleSystem& s = system(3);
  ASSERT_EQ(s.getLiveParticleCount(), 1);
  EXPECT_FLOAT_EQ(s.getPositionBuffer()[0].x, 0.4f);
  EXPECT_FLOAT_EQ(s.getPositionBuffer()[0].y, 0.2f);
  EXPECT_FLOAT_EQ(s.getVelocityBuffer()[0].x, 1.5f);
  EXPECT_EQ(s.getColorBuffer()[0], (stcParticleColor{10, 20, 30, 127}));
  EXPECT_EQ(s.getFlagsBuffer()[0], 0x4000u);
  EXPECT_EQ(s.def().radius, 0.12f);
}

// A row of drops, from its first on, as far as the world's particles have room: all of it on an
// empty stage; cut short (and said) at the cap.
TEST_F(ScriptApiGimmickTest, BloodLiesInARowTenPixelsApartAroundTheObject) {
  struct Case {
    int count;
    int made;
    float first;  // pixels from the object
    bool cut;
  };
  const Case cases[] = {
      {3, 3, -10.0f, false},
      {4, 4, -20.0f, false},
      {1, 1, 0.0f, false},
      {0, 0, 0.0f, false},
      {-2, 0, 0.0f, false},
      {8000, 8000, -40000.0f, false},
      {20000, clsParticleSystem::kMostParticles, -100000.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    map.getLayerWorld(3)->destroyParticleSystem(map.getLayerWorld(3)->getParticleSystem());
    testsupport::DebugCapture output;
    call("nil", "CreateBlood(5, " + std::to_string(c.count) + ", 2.0)");
    clsParticleSystem& s = system(3);
    ASSERT_EQ(s.getLiveParticleCount(), c.made);
    for (int i = 0; i < c.made; ++i) {
      EXPECT_NEAR(s.getPositionBuffer()[i].x * 100.0f, 200.0f + c.first + 10.0f * static_cast<float>(i), 1e-2);
      EXPECT_EQ(s.getPositionBuffer()[i].y, 0.0f);
      EXPECT_EQ(s.getColorBuffer()[i], (stcParticleColor{125, 0, 0, 225}));
      EXPECT_EQ(s.getFlagsBuffer()[i], 0x4020u);
      EXPECT_FLOAT_EQ(s.getParticleLifetime(i), 2.0f);
    }
    EXPECT_EQ(output.text(), c.cut ? "script data/script/api.lua: CreateBlood: cut short, a world's particle system "
                                     "keeps at most 16384 particles\n"
                                   : "");
  }
}

// Drops and liquid are the world's: they live on after the script stops, until their lifetime
// runs out or the world is cleared at the stage's end. The world's particle system takes them up
// to its cap, counting every particle there whoever made it; a call at the cap says so once, its
// repeats counted.
TEST_F(ScriptApiGimmickTest, DropsAndLiquidAreTheWorldsUpToItsCapAndOutliveTheScript) {
  stcParticleDef other;
  other.position = b2Vec2(5.0f, 5.0f);
  ASSERT_EQ(system(3).createParticle(other), 0);
  testsupport::DebugCapture output;
  call("nil",
       "for i = 1, 3 do CreateBlood(5, 8000, 0) end\n"
       "for i = 1, 100 do CreateLiquid(7, 0, 0, 0, 0, 1, 2, 3, 255, 0) end");
  EXPECT_EQ(system(3).getLiveParticleCount(), clsParticleSystem::kMostParticles);
  const std::string cap = ", a world's particle system keeps at most 16384 particles";
  const std::string blood = "script data/script/api.lua: CreateBlood: cut short" + cap;
  const std::string liquid = "script data/script/api.lua: CreateLiquid: nothing made" + cap;
  EXPECT_EQ(output.text(), blood + "\n" + liquid + "\n");
  script.stop();
  EXPECT_EQ(output.text(), blood + "\n" + liquid + "\n" + liquid + " (repeated 99 times)\n");
  EXPECT_EQ(system(3).getLiveParticleCount(), clsParticleSystem::kMostParticles) << "the drops went with the script";
  // The stage's end clears the world, its particles with it.
  map.getLayerWorld(3)->clear();
  EXPECT_FALSE(map.getLayerWorld(3)->hasParticleSystem());
}

// A repeat of a report at a cap is the same call having done the same at the same cap: calls that
// made nothing after one that was cut short say so on a line of their own, and only they count as
// its repeats.
TEST_F(ScriptApiGimmickTest, CallsThatMadeNothingAreNotCountedAsRepeatsOfOneCutShort) {
  testsupport::DebugCapture output;
  call("nil", "for i = 1, 6 do CreateBlood(5, 8000, 0) end");
  EXPECT_EQ(system(3).getLiveParticleCount(), clsParticleSystem::kMostParticles);
  const std::string cap = ", a world's particle system keeps at most 16384 particles";
  const std::string cut = "script data/script/api.lua: CreateBlood: cut short" + cap;
  const std::string nothing = "script data/script/api.lua: CreateBlood: nothing made" + cap;
  script.stop();
  EXPECT_EQ(output.text(), cut + "\n" + nothing + "\n" + nothing + " (repeated 2 times)\n");
}

// Drops that have gone by themselves (their lifetime ran out) make room for new ones.
TEST_F(ScriptApiGimmickTest, DropsThatHaveGoneMakeRoomForMore) {
  testsupport::DebugCapture output;
  call("nil", "CreateBlood(5, 16384, 0.01) CreateLiquid(7, 0, 0, 0, 0, 1, 2, 3, 255, 0)");
  EXPECT_EQ(system(3).getLiveParticleCount(), clsParticleSystem::kMostParticles);
  EXPECT_NE(output.text().find("CreateLiquid: nothing made"), std::string::npos) << output.text();
  // The drops' lifetime runs out at the first step.
  map.getLayerWorld(3)->step();
  ASSERT_EQ(system(3).getLiveParticleCount(), 0);
  ASSERT_TRUE(runMore("CreateBlood(5, 8000, 0) CreateLiquid(7, 0, 0, 0, 0, 1, 2, 3, 255, 0)"));
  EXPECT_EQ(system(3).getLiveParticleCount(), 8001);
  script.stop();
  EXPECT_EQ(system(3).getLiveParticleCount(), 8001);
}

TEST_F(ScriptApiGimmickTest, AJointHoldsTwoBodiesOfOneWorldAtTheLengthGiven) {
  b2World& world = map.getLayerWorld(3)->world();
  call("nil", "CreateJoint(4, 0, 0, 9, 0, 0, 100) CreateJoint(4, 0, 0, 7, 0, 0, 100) CreateJoint(4, 0, 0, 4, 0, 0, 1)");
  call("nil", "CreateJoint(6, 0, 0, 5, 0, 0, 100) CreateJoint(4, 0, 0, 5, 0, 0, 0/0)");
  EXPECT_EQ(world.GetJointCount(), 0);
  EXPECT_EQ(map.getLayerWorld(2)->world().GetJointCount(), 0);

  call("nil", "CreateJoint(4, 10, 0, 5, -10, 5, 150)");
  ASSERT_EQ(world.GetJointCount(), 1);
  auto* joint = static_cast<b2DistanceJoint*>(world.GetJointList());
  EXPECT_EQ(joint->GetType(), e_distanceJoint);
  EXPECT_FLOAT_EQ(joint->GetLength(), 1.5f);
  EXPECT_NEAR(joint->GetAnchorA().x, 0.1f, 1e-5);
  EXPECT_NEAR(joint->GetAnchorB().x, 1.9f, 1e-5);
  EXPECT_NEAR(joint->GetAnchorB().y, 0.05f, 1e-5);
  EXPECT_GT(joint->GetStiffness(), 0.0f);
}

// Joints are the world's: it keeps at most 256, whoever made them (a call at the cap says so once,
// its repeats counted); one the world destroys makes room again. The script keeps no handle of
// them and gives them no address of its own: they live on after it stops, until a body they hold
// or the world goes.
TEST_F(ScriptApiGimmickTest, JointsAreTheWorldsUpToItsCapAndOutliveTheScript) {
  b2World& world = map.getLayerWorld(3)->world();
  static_cast<void>(createDistanceJoint(world, a.getBody(), b.getBody(), b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f), 1.0f,
                                        0.0f, 0.0f, false));
  testsupport::DebugCapture output;
  call("nil", "for i = 1, 300 do CreateJoint(4, 0, 0, 5, 0, 0, 100) end");
  EXPECT_EQ(world.GetJointCount(), clsBox2DWorld::kMostJoints);
  const std::string line = "script data/script/api.lua: CreateJoint: nothing made, a world keeps at most 256 joints";
  EXPECT_EQ(output.text(), line + "\n");
  for (int i = 0; i < 4; ++i) world.DestroyJoint(world.GetJointList());
  ASSERT_TRUE(runMore("for i = 1, 10 do CreateJoint(4, 0, 0, 5, 0, 0, 100) end"));
  EXPECT_EQ(world.GetJointCount(), clsBox2DWorld::kMostJoints);
  script.stop();
  EXPECT_EQ(world.GetJointCount(), clsBox2DWorld::kMostJoints) << "the joints went with the script";
  for (const b2Joint* joint = world.GetJointList(); joint != nullptr; joint = joint->GetNext()) {
    ASSERT_EQ(const_cast<b2Joint*>(joint)->GetUserData().pointer, 0u) << "named by nobody";
  }
  EXPECT_EQ(output.text(), line + "\n" + line + " (repeated 50 times)\n");
  // A body that goes takes its joints with it.
  a.release();
  EXPECT_EQ(world.GetJointCount(), 0);
}

TEST_F(ScriptApiGimmickTest, CreateGimmickEnablesTheDisabledGimmickOfItsLocalOrFullNumber) {
  const auto savedMapData = g_dbTables.mapData;
  const auto savedTable = g_dbTables.mapGimmicks[0];
  const MapGimmickFactory savedFactory = g_mapGimmickFactory;
  float savedDepths[kMapLayerCount];
  std::copy(std::begin(g_mapLayerDepths), std::end(g_mapLayerDepths), savedDepths);
  g_mapGimmickFactory = maptest::buildTestGimmick;
  stcMapData record;
  std::memset(&record, 0, sizeof record);
  record.id = 101;
  g_dbTables.mapData.push_back(record);
  auto table = std::make_shared<stcMapGimmickTable>();
  table->push_back(maptest::makeGimmickRecord(1010012, 101));
  table->push_back(maptest::makeGimmickRecord(1010013, 101));
  g_dbTables.mapGimmicks[0] = table;
  {
    clsMap stageMap;
    ASSERT_TRUE(stageMap.setupStage(101, nullptr, nullptr, nullptr, 0, false));
    ASSERT_EQ(stageMap.gimmicks().size(), 2u);
    stage.stageMap = &stageMap;
    for (clsMapGimmick* g : stageMap.gimmicks()) g->setEnable(false);
    // 12 is the local number; 3010013 names number 13 of another stage, taken as this stage's.
    call("nil", "CreateGimmick(14) CreateGimmick(12)");
    EXPECT_TRUE(stageMap.gimmicks()[0]->isEnable());
    EXPECT_FALSE(stageMap.gimmicks()[1]->isEnable());
    call("nil", "CreateGimmick(3010013) CreateGimmick(12)");
    EXPECT_TRUE(stageMap.gimmicks()[0]->isEnable());
    EXPECT_TRUE(stageMap.gimmicks()[1]->isEnable());
    script.stop();
    stage.stageMap = nullptr;
  }
  g_dbTables.mapData = savedMapData;
  g_dbTables.mapGimmicks[0] = savedTable;
  g_mapGimmickFactory = savedFactory;
  std::copy(std::begin(savedDepths), std::end(savedDepths), g_mapLayerDepths);
}

// The functions that name the script's map (SetObject, CreateGimmick, BGSeq) use the memory
// scene's map once the script has called one, or once it starts while its stage task runs one, and
// the stage's map otherwise; a script that plays in the scene moves the scene's camera.
TEST_F(ScriptApiGimmickTest, MapFunctionsUseTheMemorySceneOnceTheScriptPlaysInIt) {
  const auto savedMapData = g_dbTables.mapData;
  const std::shared_ptr<stcMapGimmickTable> savedTables[2] = {g_dbTables.mapGimmicks[0], g_dbTables.mapGimmicks[1]};
  const MapGimmickFactory savedFactory = g_mapGimmickFactory;
  float savedDepths[kMapLayerCount];
  std::copy(std::begin(g_mapLayerDepths), std::end(g_mapLayerDepths), savedDepths);
  g_mapGimmickFactory = maptest::buildTestGimmick;
  for (int id : {101, 203}) {
    stcMapData record;
    std::memset(&record, 0, sizeof record);
    record.id = id;
    g_dbTables.mapData.push_back(record);
  }
  // Each map with a background (local id 1) and one gimmick (local id 12).
  for (int slot = 0; slot < 2; ++slot) {
    const int id = slot == 0 ? 101 : 203;
    g_dbTables.mapGimmicks[slot] = std::make_shared<stcMapGimmickTable>(stcMapGimmickTable{
        maptest::makeGimmickRecord(id * 10000 + 1, id), maptest::makeGimmickRecord(id * 10000 + 12, id)});
  }
  int sceneToken = 0;
  auto* scene = reinterpret_cast<clsTask_MemoryFlagment*>(&sceneToken);
  {
    clsMap stageMap;
    clsMap sceneMap;
    ASSERT_TRUE(stageMap.setupStage(101, nullptr, nullptr, nullptr, 0, false));
    ASSERT_TRUE(sceneMap.setupStage(203, nullptr, nullptr, nullptr, 0, true));
    clsMapGimmick* stageGimmick = stageMap.gimmicks().at(0);
    clsMapGimmick* sceneGimmick = sceneMap.gimmicks().at(0);
    stage.stageMap = &stageMap;
    stage.sceneMap = &sceneMap;
    stage.sceneToMake = scene;

    struct Case {
      const char* how;
      const char* prelude;  // before the calls
      bool sceneRuns;       // the stage task runs the scene when the script starts
      bool inScene;
    };
    const Case cases[] = {
        {"on the stage", "", false, false},
        {"after CallStage", "CallStage(203)", false, true},
        {"started while the scene runs", "", true, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.how);
      stage.scene = c.sceneRuns ? scene : nullptr;
      for (clsMapGimmick* g : {stageGimmick, sceneGimmick}) g->setEnable(false);
      call("nil", std::string(c.prelude) + " SetObject(4, 12) CreateGimmick(12) BGSeq(7)");
      clsMapGimmick* played = c.inScene ? sceneGimmick : stageGimmick;
      clsMapGimmick* other = c.inScene ? stageGimmick : sceneGimmick;
      EXPECT_EQ(script.findObject(4), played);
      EXPECT_TRUE(played->isEnable());
      EXPECT_FALSE(other->isEnable());
      EXPECT_EQ((c.inScene ? sceneMap : stageMap).backgroundActor().getMotion(), 7);
      EXPECT_NE((c.inScene ? stageMap : sceneMap).backgroundActor().getMotion(), 7);
      EXPECT_EQ(script.camera_, c.inScene ? &stage.sceneCamera : &stage.mapCamera);
      stageMap.backgroundActor().setMotion(0);
      sceneMap.backgroundActor().setMotion(0);
    }
    script.stop();
    stage.scene = nullptr;
    stage.stageMap = nullptr;
    stage.sceneMap = nullptr;
    stageMap.release();
    sceneMap.release();
  }
  // The backgrounds asked for their files.
  resetLoadManagerState();
  g_dbTables.mapData = savedMapData;
  g_dbTables.mapGimmicks[0] = savedTables[0];
  g_dbTables.mapGimmicks[1] = savedTables[1];
  g_mapGimmickFactory = savedFactory;
  std::copy(std::begin(savedDepths), std::end(savedDepths), g_mapLayerDepths);
}

}  // namespace
