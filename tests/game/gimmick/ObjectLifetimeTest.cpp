// Objects that go while something holds them: every holder of a stage object (a web's catch, a
// delayed run's context, a water's floater, a crane's load, a catapult's passengers and loader, a
// flytrap's victim, a mushroom's bouncer, a bird's load, a mover's load, a looker's target, a
// camera look, a running player action's target, the giant's load, the barrel the girl rides, a
// call marker, an effect that follows, a demo request, a boss's projectiles, the particle group of a
// generator the object owns, the group of the drops it sprayed) against every way an object goes
// (the spawner deletes a removed child five updates later, a rebuilt spawner frees its children at
// once, a respawn builds a new gimmick in the old one's memory, a stage exit frees the map, its
// object before its holder, under whatever outlives it, and so does a memory scene's end, whose
// map goes while the particle manager lives on; a boss defeated while it holds its projectile hides
// it, which is then rebuilt). The stages are stage files of real gimmicks; run under
// AddressSanitizer nothing freed may be touched, play goes on (after a stage exit, on the next
// stage), and each holder does the sound thing with an object that is gone. A web the girl hangs
// in lets her go when it loses its colour or goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/character/Action.h"
#include "game/framework/GameRandom.h"
#include "game/framework/SaveData.h"
#include "game/framework/TextureManager.h"
#include "game/gimmick/GimmickActionBlan.h"
#include "game/gimmick/GimmickActionViola.h"
#include "game/gimmick/GimmickActionsBug.h"
#include "game/gimmick/GimmickActionsCreature.h"
#include "game/gimmick/GimmickActionsDevice.h"
#include "game/gimmick/GimmickActionsHazard.h"
#include "game/gimmick/GimmickActionsLook.h"
#include "game/gimmick/GimmickActionsPlant.h"
#include "game/gimmick/GimmickActionsSpring.h"
#include "game/gimmick/GimmickActionsTransform.h"
#include "game/gimmick/GimmickBossSupport.h"
#include "game/gimmick/ObjectManager.h"
#include "game/script/DemoRequest.h"
#include "game/world/EffectManager.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/ParticleManager.h"
#include "game/world/particle/ParticleObject.h"
#include "game/world/particle/ParticleSystem.h"
#include "tests/game/gimmick/CreatureTestSupport.h"
#include "tests/game/world/EffectBanksSupport.h"
#include "tools/lib/BlanTableWriter.h"
#include "tools/lib/ViolaRows.h"

namespace Tavrin {
namespace {

using creaturetest::kStage;

// What each animation id of these stages shows: a box w x h standing on the object's place whose
// fixtures are of one hit kind, and sequences that end (the body stops being rebuilt once its
// sequence has ended).
struct stcLifetimeShape {
  int w;
  int h;
  int hitKind = 0;
  std::map<int, int> lengths;
};

constexpr int kCrateAnime = 11;
constexpr int kWebAnime = 12;
constexpr int kWaterAnime = 13;
constexpr int kPlateAnime = 14;
constexpr int kBucketAnime = 15;
constexpr int kMouthAnime = 16;
constexpr int kCapAnime = 17;
constexpr int kBirdAnime = 18;
constexpr int kBlockAnime = 19;
constexpr int kBossAnime = 20;
constexpr int kThornAnime = 21;

const std::map<int, stcLifetimeShape>& lifetimeShapes() {
  static const std::map<int, stcLifetimeShape> shapes = {
      {kCrateAnime, {40, 40, 0, {{1000, 1}}}},
      {kWebAnime, {200, 200, 0, {{100, 1}}}},
      {kWaterAnime, {400, 100, 0, {{100, 1}}}},
      {kPlateAnime, {100, 20, 0, {{4, 1}}}},
      {kBucketAnime, {100, 40, 5, {{1000, 1}, {1010, 30}, {1020, 10}}}},
      {kMouthAnime, {100, 40, 5, {{1000, 1}, {1010, 20}}}},
      {kCapAnime, {100, 40, 0, {{1000, 1}, {1010, 30}}}},
      {kBirdAnime, {60, 40, 0, {{100, 1}, {200, 20}}}},
      {kBlockAnime, {200, 40, 0, {{1000, 1}}}},
      {kBossAnime, {100, 100, 0, {{10, 1}}}},
      {kThornAnime, {40, 40, 2, {}}},
  };
  return shapes;
}

class clsShapedActor : public creaturetest::clsTimedActor {
 public:
  void setup(int bank_, int group, int dataId_, int motion_) override {
    clsTimedActor::setup(bank_, group, dataId_, motion_);
    const auto found = lifetimeShapes().find(dataId_);
    if (found == lifetimeShapes().end()) return;
    const stcLifetimeShape& shape = found->second;
    set = creaturetest::standingBox(shape.w, shape.h);
    box = stcIntRect{shape.w / 2, shape.h, -shape.w / 2, 0};
    hitKind = shape.hitKind;
    lengths = shape.lengths;
  }
};

// How the object goes.
enum class eWay { SpawnerDeletion, SpawnerRebuild, Respawn, StageExit, MemorySceneEnd, BossDefeated };

// The ways that free the whole map.
bool freesMap(eWay way) { return way == eWay::StageExit || way == eWay::MemorySceneEnd; }

const char* wayName(eWay way) {
  switch (way) {
    case eWay::SpawnerDeletion: return "removed and deleted by its spawner";
    case eWay::SpawnerRebuild: return "freed by its spawner's rebuild";
    case eWay::Respawn: return "rebuilt by a respawn";
    case eWay::StageExit: return "freed with the stage";
    case eWay::MemorySceneEnd: return "freed with a memory scene's map at the scene's end";
    case eWay::BossDefeated: return "hidden by its boss's defeat, then rebuilt by a respawn";
  }
  return "";
}

// The texture number the characters draw with.
constexpr int kCharacterTextureNumber = 300;

constexpr int kSpawner = 40;
constexpr int kObject = 41;  // the object as a stage gimmick
constexpr int kHolder = 50;
constexpr int kPart = 51;  // partners of the holder
constexpr int kPartB = 52;
constexpr int kPartC = 53;
constexpr int kSecond = 54;  // a second object that stays
constexpr int kAfterRunFlag = 600;
constexpr int kBoardingFlag = 601;

int fullId(int localId) { return kStage * 10000 + localId; }

class ObjectLifetimeTest : public creaturetest::CreatureFixture {
 protected:
  // Markers and the creatures' effects are effects: their sets are in their banks.
  animetest::clsEffectBanks effectBanks;

  void SetUp() override {
    CreatureFixture::SetUp();
    g_gimmickActorFactory = [this] {
      auto actor = std::make_unique<clsShapedActor>();
      actor->speed = 1.0f;
      actors.push_back(actor.get());
      return actor;
    };
  }
  void TearDown() override {
    g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
    getParticleManager().clear();
    CreatureFixture::TearDown();
    resetGameRandom();
  }

  // An animated gimmick of an animation id above, showing `sequence`, at (x, y); static unless
  // bodyType says otherwise.
  static stcMapGimmick shaped(int localId, int animeId, int sequence, int x, int y, int bodyType = 0) {
    stcMapGimmick r = tools::gimmickRecord(kStage, localId, MAP_GIMMICK_KIND_ANIME, x, y);
    r.animeId = animeId;
    r.animeSeq = sequence;
    r.animeSpeed = 100;
    r.bodyType = bodyType;
    r.mass = 100;
    return r;
  }
  // Gives the record's action slot `slot` of type with the arguments, started by trigger slot
  // `slot` of type `trigger`.
  static void addAction(stcMapGimmick& r, int slot, int trigger, int type, const std::vector<std::pair<int, int>>& args,
                        int delay = 0) {
    r.invokers[slot] = tools::invokerSlot(trigger);
    r.actions[slot] = tools::actionSlot(type, {slot});
    for (const auto& [index, value] : args) r.actions[slot].args[index] = value;
    r.actions[slot].delay = delay;
  }

  // The object of the case at (x, y): a crate dropped by a timed source of one child there, or a
  // stage crate, as the way needs; `dressed` gives it triggers and actions of its own.
  stcMapGimmick object(int x, int y, const std::function<void(stcMapGimmick&)>& dressed = {}) const {
    stcMapGimmick r = shaped(kObject, kCrateAnime, 1000, x, y, 1);
    if (spawned_) {
      r = shaped(kSpawner, kCrateAnime, 0, x, y);
      r.kind = MAP_GIMMICK_KIND_SPAWNER;
      r.argType = 4;
      r.args[0] = 1;  // one at a time
      r.args[2] = 1000;
      r.args[4] = 1;  // a timed source
      r.args[6] = 1;  // one in all
    }
    if (dressed) dressed(r);
    return r;
  }
  clsObjectManager* spawner() const { return dynamic_cast<clsObjectManager*>(gimmick(kSpawner)); }
  // The object of the case as it stands now; null while the spawner has not dropped it yet.
  clsObject* currentObject() const {
    if (!spawned_) return gimmick(objectId_);
    clsObjectManager* s = spawner();
    return s != nullptr && !s->children.empty() ? s->children.front().child.get() : nullptr;
  }

  // A case of the way: the stage is to be built from the records asked for from now on.
  void startCase(eWay way, int objectId = kObject) {
    way_ = way;
    spawned_ = way == eWay::SpawnerDeletion || way == eWay::SpawnerRebuild;
    objectId_ = objectId;
  }
  void buildCase(std::vector<stcMapGimmick> records) {
    if (freesMap(way_)) {
      // The object is freed first at the stage's end: whatever holds it is released after it went.
      const std::int32_t objectId = fullId(spawned_ ? kSpawner : objectId_);
      std::stable_partition(records.begin(), records.end(),
                            [objectId](const stcMapGimmick& r) { return r.id == objectId; });
    }
    camera.reset(&map);
    buildStage(records);
  }
  // Updates until `done` holds (at most `limit`); whether it did.
  bool runUntil(const std::function<bool()>& done, int limit = 300) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      frame();
    }
    return done();
  }

  // The map rebuilds the gimmick now, as it does at its safe point when asked.
  void rebuild(int localId) {
    ASSERT_TRUE(map.requestRespawn(fullId(localId)));
    map.runRespawns();
  }
  // The object goes the way of the case.
  void makeGo(clsObject* taken) {
    switch (way_) {
      case eWay::SpawnerDeletion: {
        taken->setEnable(false);
        taken->setRemoved(true);
        frames(6);
        ASSERT_TRUE(spawner()->children.empty());
        ASSERT_TRUE(spawner()->releaseList.empty()) << "not deleted";
        break;
      }
      case eWay::SpawnerRebuild: rebuild(kSpawner); break;
      case eWay::Respawn: rebuild(objectId_); break;
      case eWay::StageExit: {
        // As the game leaves a stage: the characters first, then the map (the camera, the effects
        // and the demo requests outlive it).
        girl.release();
        giant.release();
        map.release();
        getParticleManager().clear();
        break;
      }
      case eWay::BossDefeated: {
        // The holder (the boss) is defeated while it holds the object: its defeat event starts
        // and it hides its projectiles; then the object is rebuilt, as a respawn frees the old one.
        g_gimmickHooks.startEvent = [](std::int32_t, const std::int32_t*, clsObject*) { return GIMMICK_EVENT_STARTED; };
        clsGimmick* boss = gimmick(kHolder);
        if (auto* blan = dynamic_cast<clsGimmickAction_Blan*>(boss->actions().front().get())) {
          blan->phase = 4;
          boss->gimmickState = BLAN_STATE_DEFEAT;
          // Past the fall: the defeat event is asked for at once.
          bossSetFrame(blan->stateCounter, 60.0f);
          frame();
          ASSERT_FALSE(boss->isEnable()) << "the boss was not defeated";
          ASSERT_FALSE(taken->isEnable()) << "the defeat left its thorn out";
        } else if (auto* viola = dynamic_cast<clsGimmickAction_Viola*>(boss->actions().front().get())) {
          boss->gimmickState = VIOLA_STATE_DEFEAT;
          // Past her fall and the fade: the defeat event is asked for at once.
          bossSetFrame(viola->stateCounter, 340.0f);
          frame();
          ASSERT_FALSE(boss->isVisible()) << "the boss was not defeated";
        }
        g_gimmickHooks.startEvent = nullptr;
        frames(2);
        rebuild(objectId_);
        break;
      }
      case eWay::MemorySceneEnd: {
        // As a memory scene ends: the particle manager, which goes on for the stage, forgets the
        // scene's map, then the map goes (the characters are the stage's, not the scene's).
        girl.release();
        giant.release();
        getParticleManager().forgetMap(map);
        map.release();
        break;
      }
    }
  }

  // The world's own particle system of the characters' layer (water drops, slimes).
  clsParticleSystem& particles() { return *map.getLayerWorld(3)->getParticleSystem(); }
  // The groups of the world's own system that name the object.
  int groupsOf(const clsObjectBase* object) {
    const auto& groups = particles().groups();
    return static_cast<int>(std::count_if(groups.begin(), groups.end(),
                                          [object](const clsParticleGroup* g) { return g->getOwner() == object; }));
  }
  // Each of the two characters, for the tests that run with both.
  struct stcCharacterCase {
    const char* what;
    clsPlayerCharacter* character;
    int type;
  };
  std::vector<stcCharacterCase> characterCases() {
    return {{"the girl", &girl, CHARA_TYPE_GIRL}, {"the giant", &giant, CHARA_TYPE_GIANT}};
  }
  // The bodies of the map's worlds (every layer's and its own) whose user data names the object.
  int bodiesNaming(const clsObjectBase* object) {
    int count = 0;
    const auto countIn = [&](clsBox2DWorld* world) {
      if (world == nullptr) return;
      for (b2Body* body = world->world().GetBodyList(); body != nullptr; body = body->GetNext()) {
        if (getBodyObject(body) == object) ++count;
      }
    };
    for (int layer = 0; layer < kMapLayerCount; ++layer) countIn(map.getLayerWorld(layer));
    countIn(&map.ownWorld());
    return count;
  }
  // Particles falling from (0, 200) onto the floor, owned by owner, as a script's ParticleStartBox2D
  // makes them.
  clsParticleObjectGenerator* startGenerator(clsObject* owner) {
    stcParticleGeneratorDef def;
    def.point = clsVector3{0.0f, 200.0f, 0.0f, 1.0f};
    def.angleZ = -90.0f;
    def.spreadZ = 90.0f;
    def.speed = 2.0f;
    def.radius = 5.0f;
    def.count = 20;
    def.life = 600;
    def.owner = owner;
    return getParticleManager().createGenerator(&map, def);
  }
  // Drops the object sprays upwards from 100 pixels above it, to fall back onto it and the floor.
  static void sprayDrops(clsObject* object, int count) {
    auto* sprayer = dynamic_cast<clsMapGimmick_Anime*>(object);
    ASSERT_NE(sprayer, nullptr);
    for (int i = 0; i < count; ++i) ASSERT_GE(sprayer->emitWater(10, 0xFFFF0000u, 90, 100.0f, 0.0f, 100.0f), 0);
  }
  // Frames as the stage plays them, with the particle manager's update.
  void playFrames(int n) {
    for (int i = 0; i < n; ++i) {
      frame();
      getParticleManager().update();
    }
  }

  eWay way_ = eWay::SpawnerDeletion;
  bool spawned_ = false;
  int objectId_ = kObject;
};

// One holder: the stage around the object, how the holder takes it (the way the game hands it
// over: a run whose context it is, or its touch), and what the holder shows once it is gone.
struct stcHolderCase {
  const char* name;
  std::vector<eWay> ways;
  std::function<std::vector<stcMapGimmick>()> records;
  // Before each update until it holds: true once the holder holds the object.
  std::function<bool()> take;
  // Just before the object goes, and just after: for a holder that loses its colour meanwhile.
  std::function<void()> before;
  std::function<void()> after;
  // Updates after the object went, then the check (after a stage exit only for a holder that
  // outlives the stage).
  int settle;
  std::function<void()> check;
  // The object's local id when it is a stage gimmick.
  int objectId = kObject;
  bool outlivesStage = false;
};

TEST_F(ObjectLifetimeTest, EveryHolderDoesWithoutItsObjectOnceItGoes) {
  const std::vector<eWay> allWays{eWay::SpawnerDeletion, eWay::SpawnerRebuild, eWay::Respawn, eWay::StageExit};
  // Holders that outlive the map also outlive a memory scene's.
  const std::vector<eWay> outlivingWays{eWay::SpawnerDeletion, eWay::SpawnerRebuild, eWay::Respawn, eWay::StageExit,
                                        eWay::MemorySceneEnd};
  // A boss takes its projectiles by their stage ids, never a spawned child.
  const std::vector<eWay> stageWays{eWay::Respawn, eWay::StageExit};
  const std::vector<eWay> bossWays{eWay::Respawn, eWay::StageExit, eWay::BossDefeated};
  const auto grey = [this] { gimmick(kHolder)->setColor(1, 0, true); };
  const auto colour = [this] { gimmick(kHolder)->setColor(2, 0, true); };
  std::shared_ptr<clsAction> ledge;
  std::unique_ptr<clsMarker> marker;
  stcDemoRequest request{};
  const auto holderAction = [this](int index = 0) -> clsGimmickAction& {
    return *gimmick(kHolder)->actions()[static_cast<std::size_t>(index)];
  };

  // ---- a web ----
  const auto web = [this] { return &actionOf<clsGimmickAction_SpiderWeb>(kHolder); };
  const auto webRecords = [this] {
    stcMapGimmick r = shaped(kHolder, kWebAnime, 100, 0, 100, 2);
    addAction(r, 0, INVOKER_TOUCH_START, 81, {{1, 0}});
    // The object first: at the stage's end it is freed before the web.
    return std::vector<stcMapGimmick>{object(0, 1200), r};
  };
  const auto webLetGo = [this, web] {
    EXPECT_TRUE(web()->caught.empty());
    EXPECT_EQ(gimmick(kHolder)->getBody()->GetJointList(), nullptr) << "a joint is left";
  };

  // ---- a catapult with a crate in its bucket besides the object, and its loader ----
  const auto catapult = [this] { return &actionOf<clsGimmickAction_Catapult>(kHolder); };
  const auto bucket = [] {
    stcMapGimmick r = shaped(kHolder, kBucketAnime, 1000, 0, 100);
    // Args 3: without a loader it throws 10 frames after a call.
    addAction(r, 0, INVOKER_CALL_GIMMICK, 77, {{3, 5}});
    return r;
  };
  // Watches the catapult throw and reset: whether the crate that stayed was thrown, and whether a
  // rebuilt object was.
  const auto watchThrow = [this](bool& keptThrown, bool& rebuiltThrown) {
    for (int i = 0; i < 120 && !(keptThrown && gimmick(kHolder)->gimmickState == CATAPULT_IDLE); ++i) {
      frame();
      keptThrown = keptThrown || gimmick(kSecond)->getLinearVelocity().y > 2.0f;
      if (way_ == eWay::Respawn) rebuiltThrown = rebuiltThrown || gimmick(kObject)->getLinearVelocity().y > 2.0f;
    }
  };

  const stcHolderCase cases[] = {
      {"a web", allWays, webRecords, [web] { return !web()->caught.empty(); }, {}, {}, 2, webLetGo},
      {"a grey web coloured again", allWays, webRecords, [web] { return !web()->caught.empty(); }, grey, colour, 2,
       webLetGo},

      {"a delayed run of the object's touch",
       allWays,
       [this] {
         // A goal: its touch takes the toucher away at once, and runs on it again 20 frames later.
         stcMapGimmick goal = shaped(kHolder, kPlateAnime, 4, 0, 0);
         addAction(goal, 0, INVOKER_TOUCH_START, 15, {{0, -3}});
         goal.actions[1] = tools::actionSlot(15, {0});
         goal.actions[1].args[0] = -3;
         goal.actions[1].delay = 10;
         tools::addFlag(goal.actions[1].setFlagsAfterRun, kAfterRunFlag);
         return std::vector<stcMapGimmick>{object(0, 1200), goal};
       },
       [holderAction] { return holderAction(1).queuedCount() == 1; },
       {},
       {},
       25,
       [this, holderAction] {
         EXPECT_EQ(getFlag(kAfterRunFlag), 1) << "the delayed run did not run";
         EXPECT_EQ(holderAction(1).context(), nullptr) << "it ran with an object that is gone";
         if (way_ == eWay::Respawn) {
           EXPECT_TRUE(gimmick(kObject)->isEnable()) << "the rebuilt object was taken away";
         }
       }},

      {"a water level",
       allWays,
       [this] {
         stcMapGimmick water = shaped(kHolder, kWaterAnime, 100, 0, 0, 2);
         addAction(water, 0, INVOKER_TOUCH_START, 43, {{0, fullId(kPartB)}, {1, fullId(kPartC)}});
         // The partner (the next id) and the valves; valve A open keeps the water low.
         return std::vector<stcMapGimmick>{object(0, 1200), water, tools::gimmickRecord(kStage, kPart, 0, 50, 0),
                                           tools::gimmickRecord(kStage, kPartB, 0),
                                           tools::gimmickRecord(kStage, kPartC, 0)};
       },
       [this] {
         gimmick(kPartB)->gimmickState = 1;
         const b2Body* body = currentObject()->getBody();
         return actionOf<clsGimmickAction_301Water>(kHolder).floaters.size() == 1u && body != nullptr &&
                body->GetType() == b2_staticBody;
       },
       {},
       {},
       2,
       [this] {
         EXPECT_TRUE(actionOf<clsGimmickAction_301Water>(kHolder).floaters.empty());
         if (way_ == eWay::Respawn) {
           EXPECT_EQ(gimmick(kObject)->getBody()->GetType(), b2_dynamicBody) << "the rebuilt object was held";
         }
       }},

      {"a crane's hook",
       allWays,
       [this] {
         // The anchor (first: its body takes the rope along), the hook hanging at its lowest under it
         // grabbing what falls on it, and the switch.
         stcMapGimmick hook = shaped(kHolder, kPlateAnime, 4, 186, 400, 1);
         addAction(hook, 0, INVOKER_NONE, 97, {{0, kPartB}, {1, kPart}, {5, 1}, {7, 1}});
         return std::vector<stcMapGimmick>{shaped(kPart, kPlateAnime, 4, 0, 940), hook,
                                           shaped(kPartB, kPlateAnime, 4, 600, 0), object(186, 1200)};
       },
       [this] { return actionOf<clsGimmickAction_Crane>(kHolder).held == currentObject(); },
       {},
       {},
       2,
       [this] { EXPECT_EQ(actionOf<clsGimmickAction_Crane>(kHolder).held, nullptr); }},

      {"a catapult's passengers, slowed eightfold between their collection and the throw",
       allWays,
       [this, bucket] {
         return std::vector<stcMapGimmick>{object(-30, 1200), shaped(kSecond, kCrateAnime, 1000, 30, 300, 1), bucket(),
                                           shaped(kPart, kPlateAnime, 4, 300, 0)};
       },
       [this, catapult] {
         clsObject* object = currentObject();
         if (gimmick(kHolder)->gimmickState == CATAPULT_IDLE && object->isTouchingObject(gimmick(kHolder)) &&
             gimmick(kSecond)->isTouchingObject(gimmick(kHolder))) {
           // Its lever loads it.
           EXPECT_TRUE(run(kHolder, INVOKER_CALL_GIMMICK, gimmick(kPart)));
         }
         return gimmick(kHolder)->gimmickState == CATAPULT_THROWING && catapult()->passengers.size() == 2u;
       },
       [] { g_timeChannels[TIME_CHANNEL_B].factor = 8.0f; },
       {},
       0,
       [this, catapult, watchThrow] {
         bool keptThrown = false;
         bool rebuiltThrown = false;
         watchThrow(keptThrown, rebuiltThrown);
         EXPECT_TRUE(keptThrown) << "what is left is thrown";
         EXPECT_FALSE(rebuiltThrown);
         EXPECT_TRUE(catapult()->passengers.empty());
         EXPECT_EQ(gimmick(kHolder)->gimmickState, CATAPULT_IDLE);
       }},

      {"a catapult's loader",
       allWays,
       [this, bucket] {
         // The loader is the object: landing, it calls the catapult.
         return std::vector<stcMapGimmick>{object(300, 1200,
                                                  [](stcMapGimmick& r) {
                                                    addAction(r, 0, INVOKER_TOUCH_START, 0, {});
                                                    r.actions[0].targetIds[0] = fullId(kHolder);
                                                  }),
                                           shaped(kSecond, kCrateAnime, 1000, 0, 300, 1), bucket()};
       },
       [this, catapult] {
         return gimmick(kHolder)->gimmickState == CATAPULT_LOADED && catapult()->loader == currentObject();
       },
       {},
       {},
       0,
       [this, catapult, watchThrow] {
         EXPECT_EQ(catapult()->loader, nullptr);
         bool keptThrown = false;
         bool rebuiltThrown = false;
         // Without its loader it throws after its own time.
         watchThrow(keptThrown, rebuiltThrown);
         EXPECT_TRUE(keptThrown);
         EXPECT_EQ(gimmick(kHolder)->gimmickState, CATAPULT_IDLE);
       }},

      {"a grey flytrap coloured again", allWays,
       [this] {
         stcMapGimmick r = shaped(kHolder, kMouthAnime, 1000, 0, 0);
         addAction(r, 0, INVOKER_NONE, 87, {});
         return std::vector<stcMapGimmick>{object(0, 1200), r};
       },
       [this] { return gimmick(kHolder)->gimmickState == 1; }, grey, colour, 2,
       [this] {
         EXPECT_TRUE(actionOf<clsGimmickAction_Flytrap>(kHolder).victims.empty());
         ASSERT_TRUE(runUntil([this] { return gimmick(kHolder)->gimmickState == 2; }, 40)) << "it never shut";
         EXPECT_TRUE(gimmickMisses.empty());
         if (way_ == eWay::Respawn) {
           EXPECT_TRUE(gimmick(kObject)->isEnable()) << "the rebuilt object was swallowed";
         }
       }},

      {"a grey mushroom coloured again", allWays,
       [this] {
         stcMapGimmick r = shaped(kHolder, kCapAnime, 1000, 0, 0);
         addAction(r, 0, INVOKER_TOUCHING, 88, {{0, 500}, {1, 1000}, {2, 3}});
         return std::vector<stcMapGimmick>{object(0, 1200), r};
       },
       [this] {
         return gimmick(kHolder)->gimmickState == 1 && actionOf<clsGimmickAction_Kinoko>(kHolder).bouncers.size() == 1u;
       },
       grey, colour, 2,
       [this] {
         EXPECT_TRUE(actionOf<clsGimmickAction_Kinoko>(kHolder).bouncers.empty());
         EXPECT_TRUE(runUntil([this] { return gimmick(kHolder)->gimmickState == 0; }, 40)) << "the cap never rested";
       }},

      {"a bird",
       allWays,
       [this] {
         stcMapGimmick bird = shaped(kHolder, kBirdAnime, 100, 0, 300);
         addAction(bird, 0, INVOKER_CALL_GIMMICK, 30, {{0, fullId(kPart)}});
         return std::vector<stcMapGimmick>{object(-200, 1200), bird, shaped(kPart, kBirdAnime, 110, 300, 300)};
       },
       [this] {
         auto& bird = actionOf<clsGimmickAction_Bird>(kHolder);
         if (bird.carryState == 0) {
           EXPECT_TRUE(run(kHolder, INVOKER_CALL_GIMMICK, currentObject()));
         }
         return bird.carried == currentObject();
       },
       {},
       {},
       25,
       [this] {
         auto& bird = actionOf<clsGimmickAction_Bird>(kHolder);
         EXPECT_EQ(bird.carried, nullptr);
         EXPECT_EQ(bird.carryState, 0) << "the bird never came back";
         EXPECT_EQ(anime(kHolder)->getAnimeMotion(), 100);
         if (way_ == eWay::Respawn) {
           EXPECT_TRUE(gimmick(kObject)->isEnable()) << "it carried off the rebuilt object";
         }
       }},

      {"a mover",
       allWays,
       [this] {
         // It moves whatever calls it up to (0, 600) over a long time, and sets a flag at the end.
         stcMapGimmick r = shaped(kHolder, kPlateAnime, 4, 600, 0);
         addAction(r, 0, INVOKER_CALL_GIMMICK, 4, {{0, -3}, {2, 0}, {3, 600}, {4, 0}, {9, 100}});
         tools::addFlag(r.actions[0].setFlags, kAfterRunFlag);
         return std::vector<stcMapGimmick>{object(0, 100), r};
       },
       [this] {
         auto& mover = actionOf<clsGimmickAction_Transform>(kHolder);
         if (!mover.transformActive) {
           EXPECT_TRUE(run(kHolder, INVOKER_CALL_GIMMICK, currentObject()));
         }
         return mover.transformActive && mover.param.target == currentObject();
       },
       {},
       {},
       2,
       [this] {
         // The move is over, with its effects.
         EXPECT_FALSE(actionOf<clsGimmickAction_Transform>(kHolder).transformActive);
         EXPECT_EQ(getFlag(kAfterRunFlag), 1);
         if (way_ == eWay::Respawn) {
           EXPECT_LT(gimmick(kObject)->getPosition().y, 150.0f) << "it moves the rebuilt object";
         }
       }},

      {"a looker",
       allWays,
       [this] {
         stcMapGimmick looker = shaped(kHolder, kPlateAnime, 4, 0, 300);
         looker.rotatable = 1;
         // It looks at whatever calls it.
         addAction(looker, 0, INVOKER_CALL_GIMMICK, 29, {{1, -3}});
         return std::vector<stcMapGimmick>{object(200, 1200), looker};
       },
       [this] {
         auto& look = actionOf<clsGimmickAction_TargetLook>(kHolder);
         if (look.lookTarget == nullptr) {
           EXPECT_TRUE(run(kHolder, INVOKER_CALL_GIMMICK, currentObject()));
         }
         return look.lookTarget == currentObject() && gimmick(kHolder)->getAngle() != 0.0f;
       },
       {},
       {},
       2,
       [this] {
         EXPECT_EQ(actionOf<clsGimmickAction_TargetLook>(kHolder).lookTarget, nullptr);
         gimmick(kHolder)->setAngle(0.0f, false, true);
         frames(5);
         EXPECT_EQ(gimmick(kHolder)->getAngle(), 0.0f) << "it still turns";
       }},

      {"a camera look",
       outlivingWays,
       [this] {
         stcMapGimmick r = shaped(kHolder, kPlateAnime, 4, 600, 0);
         // The camera follows whatever calls it.
         addAction(r, 0, INVOKER_CALL_GIMMICK, 42, {{0, -3}});
         return std::vector<stcMapGimmick>{object(-300, 1200), r};
       },
       [this] {
         if (camera.targets(0).empty()) {
           EXPECT_TRUE(run(kHolder, INVOKER_CALL_GIMMICK, currentObject()));
         }
         return camera.targets(0).size() == 1u && camera.targets(0).front().object == currentObject();
       },
       {},
       {},
       2,
       [this] {
         // The camera goes on without the object (it neither reads it nor takes it for a place).
         camera.update();
         for (int list = 0; list < clsMapCamera::kListCount; ++list) {
           for (const stcCameraTarget& target : camera.targets(list)) EXPECT_FALSE(target.object.isGone());
         }
       },
       kObject,
       true},

      {"the girl's ledge action started by the object she stands on",
       allWays,
       [this] {
         // A block whose touch holds the girl at a ledge far away (she never steps off by herself).
         return std::vector<stcMapGimmick>{object(0, 100, [](stcMapGimmick& r) {
           r.animeId = kBlockAnime;
           addAction(r, 0, INVOKER_TOUCH_START, 2,
                     {{0, ACTION_FALL_LIKELY}, {1, 0}, {2, 0}, {3, 1}, {4, 2000}, {5, 0}, {7, 1}});
         })};
       },
       [this, &ledge] {
         clsObject* block = currentObject();
         if (girl.getOwnerMap() == nullptr && block->getLinearVelocity().Length() < 0.01f &&
             block->getPosition().y < 5.0f) {
           place(girl, CHARA_TYPE_GIRL, 60.0f, 60.0f, true);
         }
         ledge = girl.action_;
         return girl.currentActionId() == ACTION_FALL_LIKELY;
       },
       {},
       {},
       10,
       [this, &ledge] {
         EXPECT_TRUE(ledge->hasEnded()) << "the action holds on to a block that is gone";
         // She walks again.
         const float x = girl.getPosition().x;
         holdStick(-100);
         frames(30);
         holdStick(0);
         EXPECT_GT(girl.getPosition().x, x + 30.0f);
       }},

      {"the giant's load",
       {eWay::SpawnerRebuild, eWay::Respawn},
       [this] { return std::vector<stcMapGimmick>{object(150, 100)}; },
       [this] {
         if (giant.getOwnerMap() == nullptr) place(giant, CHARA_TYPE_GIANT, 0.0f, 1.0f, true);
         clsObject* crate = currentObject();
         if (giant.liftStage_ == 0 && crate->getLinearVelocity().Length() < 0.01f && crate->getPosition().y < 5.0f) {
           giant.lift(crate);
         }
         return giant.liftStage_ == 4 && giant.targetObject_ == crate;
       },
       {},
       {},
       2,
       [this] {
         // His hands are empty again, and he walks.
         EXPECT_EQ(giant.targetObject_, nullptr);
         EXPECT_EQ(giant.liftStage_, 0) << "he carries what is gone";
         EXPECT_EQ(giant.throwStage_, 0);
         const float x = giant.getPosition().x;
         holdStick(125);
         frames(30);
         holdStick(0);
         EXPECT_LT(giant.getPosition().x, x - 30.0f);
       }},

      {"the girl riding a barrel",
       {eWay::SpawnerRebuild, eWay::Respawn},
       [this] {
         return std::vector<stcMapGimmick>{object(100, 100, [](stcMapGimmick& r) {
           // She gets into it when she touches it, while the flag allows (a new barrel dropped or
           // rebuilt where she is must not take her in again).
           addAction(r, 0, INVOKER_TOUCH_START, 86, {});
           r.invokers[0].requiredFlags[0] = kBoardingFlag;
         })};
       },
       [this] {
         clsObject* barrel = currentObject();
         if (girl.getOwnerMap() == nullptr && barrel->getLinearVelocity().Length() < 0.01f &&
             barrel->getPosition().y < 5.0f) {
           setFlag(kBoardingFlag, 1);
           place(girl, CHARA_TYPE_GIRL, 100.0f, 60.0f, true);
         }
         return girl.carrier_ == barrel;
       },
       [] { setFlag(kBoardingFlag, 0); },
       {},
       2,
       [this] {
         // She is out, to be seen where it stood, and walks.
         EXPECT_EQ(girl.carrier_, nullptr);
         EXPECT_NE(girl.state_, CHARA_STATE_RIDING) << "she rides what is gone";
         EXPECT_TRUE(girl.isVisible());
         // Away from where it stood (a barrel dropped or rebuilt there may stand in the way).
         frames(30);
         const float x = girl.getPosition().x;
         holdStick(-125);
         frames(30);
         holdStick(0);
         EXPECT_GT(girl.getPosition().x, x + 30.0f);
       }},

      {"a call marker of the girl's",
       {eWay::Respawn},
       [] {
         // Above her head, within her reach, a gimmick she may call.
         stcMapGimmick r = shaped(kObject, kPlateAnime, 4, 0, 160);
         addAction(r, 0, INVOKER_CALL_CHARA, 0, {});
         return std::vector<stcMapGimmick>{r};
       },
       [this] {
         if (girl.getOwnerMap() == nullptr) place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
         return girl.callMarkers_.size() == 1u;
       },
       {},
       {},
       2,
       [this] {
         // The rebuilt gimmick gets a marker of its own, which shows where it stands.
         ASSERT_EQ(girl.callMarkers_.size(), 1u);
         const stcEffectRequest* shown = getEffectManager().findRequest(girl.callMarkers_.front()->effect_.handle);
         ASSERT_NE(shown, nullptr);
         EXPECT_EQ(shown->followTarget, gimmick(kObject));
       }},

      {"an effect following the object",
       outlivingWays,
       [this] { return std::vector<stcMapGimmick>{object(0, 1200)}; },
       [this, &marker] {
         marker = std::make_unique<clsMarker>();
         marker->init(currentObject(), 0, 0, clsVector3{0.0f, 100.0f, 0.0f, 1.0f});
         marker->start();
         return true;
       },
       {},
       {},
       2,
       [&marker] {
         // It stays where it was put and stops following.
         getEffectManager().update();
         const stcEffectRequest* followed = getEffectManager().findRequest(marker->effect_.handle);
         ASSERT_NE(followed, nullptr);
         EXPECT_EQ(followed->followTarget, nullptr);
         marker.reset();
       },
       kObject,
       true},

      {"a demo request",
       outlivingWays,
       [this] {
         stcMapGimmick r = shaped(kHolder, kPlateAnime, 4, 600, 0);
         return std::vector<stcMapGimmick>{object(0, 1200), r};
       },
       [this, &request] {
         clearDemoRequest(request);
         request.objectA = currentObject();
         return true;
       },
       {},
       {},
       2,
       [&request] {
         // Its script finds nobody rather than whatever was built in the object's place.
         EXPECT_EQ(request.objectA.get(), nullptr);
       },
       kObject,
       true},

      {"the particle group of a generator the object owns",
       outlivingWays,
       [this] { return std::vector<stcMapGimmick>{object(300, 300)}; },
       [this] {
         if (getParticleManager().generators().empty()) startGenerator(currentObject());
         return true;
       },
       {},
       {},
       0,
       [this] {
         const auto& generators = getParticleManager().generators();
         if (freesMap(way_)) {
           // The stage's end clears the manager; a memory scene's end has it forget the scene's map.
           EXPECT_TRUE(generators.empty()) << "a generator outlives its map";
           return;
         }
         ASSERT_EQ(generators.size(), 1u);
         const clsParticleObjectGenerator& generator = *generators.front();
         EXPECT_EQ(generator.owner(), nullptr);
         EXPECT_EQ(generator.group()->getOwner(), nullptr) << "its group names an object that is gone";
         // Its particles go on without their owner and land.
         playFrames(90);
         const auto stuck = std::count_if(generator.objects.begin(), generator.objects.end(),
                                          [](const auto& particle) { return particle->stuck; });
         EXPECT_GT(stuck, 0);
       },
       kObject,
       true},

      {"the group of the drops the object sprayed",
       allWays,
       [this] { return std::vector<stcMapGimmick>{object(0, 300)}; },
       [this] {
         if (particles().getLiveParticleCount() == 0) sprayDrops(currentObject(), 8);
         return particles().getLiveParticleCount() == 8;
       },
       {},
       {},
       30,
       [this] {
         // Its group stays in the particle system naming nobody while the drops in it fly on (the
         // empty group of a rebuilt spawner goes at once).
         EXPECT_EQ(particles().getLiveParticleCount(), 8) << "its drops went with it";
         EXPECT_EQ(groupsOf(nullptr), 1) << "its group went with it, or an empty one stays";
         if (way_ == eWay::Respawn) {
           EXPECT_EQ(groupsOf(gimmick(kObject)), 1) << "the rebuilt object has a group of its own";
         }
       }},

      {"Blan's ground thorn",
       bossWays,
       [] {
         stcMapGimmick boss = shaped(kHolder, kBossAnime, 10, 0, 50, 1);
         addAction(boss, 0, INVOKER_NONE, 98, {{7, 0}});
         stcMapGimmick thorn = shaped(kBlanGroundThornFirst, kThornAnime, 3100, 0, 300);
         thorn.startEnabled = 0;
         thorn.maskBits = 0x0201;
         g_dbTables.blanAttackThorn = {tools::blanAttackThorn(1, 0, 1, -400, 0, 2)};
         g_dbTables.blanAttackPattern = {tools::blanAttackPattern(1, 1, 0, 0, 5, 100, 0, 0, 0, 0, 0)};
         return std::vector<stcMapGimmick>{boss, thorn};
       },
       [this] {
         auto& blan = actionOf<clsGimmickAction_Blan>(kHolder);
         if (blan.thorns.empty()) {
           // The boss waits no more: its ground-thorn attack starts.
           blan.waitTime = 100000;
           blan.patternIndex = 0;
           blan.attackCounter.frame = 0.0f;
           blan.attackCounter.previousFrame = 0.0f;
           blan.attackCounter.crossed = true;
           (void)blan.attackGroundThorns(1);
         }
         return blan.thorns.size() == 1u;
       },
       {},
       {},
       30,
       [this] {
         EXPECT_TRUE(actionOf<clsGimmickAction_Blan>(kHolder).thorns.empty());
         EXPECT_FALSE(gimmick(kBlanGroundThornFirst)->isEnable()) << "the boss raised the rebuilt thorn";
       },
       kBlanGroundThornFirst},

      {"Viola's bat",
       bossWays,
       [] {
         stcMapGimmick boss = shaped(kHolder, kBossAnime, 10, 990, 300, 1);
         boss.maskBits = 0x1;
         addAction(boss, 0, INVOKER_NONE, kViolaActionType, {{6, 1000}});
         // The one bat of group 1.
         stcMapGimmick bat = shaped(3110, kPlateAnime, 4, 100, 100);
         bat.startEnabled = 0;
         g_dbTables.violaAttackPattern = {tools::violaPatternRow(1, 1, VIOLA_ATTACK_BATS, 1, 100, {{5, 110}, {5, 0}})};
         stcViolaAttackList list{};
         list.id = 1;
         list.kind = 0;
         list.phase = 1;
         list.waitTime = 1000;
         list.holdTime = 3;
         list.pauseTime = 2;
         g_dbTables.violaAttackList = {list};
         g_dbTables.violaAttackBat = {stcViolaAttackBat{1, 1, {}}};
         gameSeedRandom(7);
         return std::vector<stcMapGimmick>{boss, bat};
       },
       [this] {
         auto& viola = actionOf<clsGimmickAction_Viola>(kHolder);
         if (viola.entries.empty() && gimmick(kHolder)->gimmickState != VIOLA_STATE_ATTACK) {
           // Past her entrance, her first attack starts at once.
           viola.introDone = true;
           gimmick(kHolder)->gimmickState = VIOLA_STATE_WAIT;
           viola.waitCounter.frame = 100000.0f;
         }
         return !viola.entries.empty();
       },
       {},
       {},
       30,
       [this] {
         const auto& entries = actionOf<clsGimmickAction_Viola>(kHolder).entries;
         if (way_ == eWay::BossDefeated) {
           // Defeated, she attacks no more: the bat she still names reads as gone.
           for (const stcViolaEntry& entry : entries) EXPECT_EQ(entry.object.get(), nullptr);
         } else {
           EXPECT_TRUE(entries.empty());
         }
         EXPECT_EQ(anime(3110)->sequence, 4) << "she flies the rebuilt bat";
         EXPECT_FALSE(gimmick(3110)->isEnable());
       },
       3110},
  };

  for (const stcHolderCase& c : cases) {
    for (const eWay way : c.ways) {
      SCOPED_TRACE(std::string(c.name) + ", its object " + wayName(way));
      clearStage();
      getParticleManager().clear();
      g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
      startCase(way, c.objectId);
      buildCase(c.records());
      clsObject* taken = nullptr;
      const auto takes = [&] {
        taken = currentObject();
        return taken != nullptr && c.take();
      };
      ASSERT_TRUE(runUntil(takes)) << "the holder never took its object";
      if (c.before) c.before();
      makeGo(taken);
      if (HasFatalFailure()) return;
      if (freesMap(way)) {
        if (c.outlivesStage) c.check();
        // Play goes on: the next stage, of the same records, has its holder take its object.
        clearStage();
        g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
        buildCase(c.records());
        ASSERT_TRUE(runUntil(takes)) << "the next stage does not play";
        frames(60);
        continue;
      }
      if (c.after) c.after();
      frames(c.settle);
      c.check();
      // Play goes on.
      frames(60);
    }
  }
}

TEST_F(ObjectLifetimeTest, TheGirlCaughtByAWebThatLosesItsColourOrGoesWalksAndJumpsAgain) {
  struct Case {
    const char* what;
    std::function<void(clsGimmick&)> happen;
  };
  const Case cases[] = {
      {"grey", [](clsGimmick& web) { web.setColor(1, 0, true); }},
      {"disabled", [](clsGimmick& web) { web.setEnable(false); }},
      {"removed",
       [](clsGimmick& web) {
         web.setEnable(false);
         web.setRemoved(true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearStage();
    // A web on the floor: she drops a short way.
    stcMapGimmick r = shaped(kHolder, kWebAnime, 100, 0, 0, 2);
    addAction(r, 0, INVOKER_TOUCH_START, 81, {{1, 0}});
    startCase(eWay::Respawn);
    buildCase({r});
    place(girl, CHARA_TYPE_GIRL, 0.0f, 150.0f, true);
    ASSERT_TRUE(runUntil([this] { return girl.caught_ != 0; }, 60)) << "she was never caught";
    frames(10);
    c.happen(*gimmick(kHolder));
    frame();
    EXPECT_EQ(girl.caught_, 0);
    // She drops to the floor, walks and jumps.
    ASSERT_TRUE(runUntil([this] { return girl.state_ == CHARA_STATE_STANDING && girl.getPosition().y < 2.0f; }, 60))
        << "she never stood on the floor";
    const float x = girl.getPosition().x;
    holdStick(125);
    frames(20);
    holdStick(0);
    EXPECT_LT(girl.getPosition().x, x - 20.0f) << "she does not walk";
    frames(30);
    press(7);
    frame();
    EXPECT_EQ(girl.state_, CHARA_STATE_JUMP_START) << "she does not jump";
  }
}

TEST_F(ObjectLifetimeTest, AGeneratorOwnedByASpawnedChildGoesOnWithoutItOnceItsSpawnerDeletesIt) {
  startCase(eWay::SpawnerDeletion);
  buildCase({object(300, 300)});
  ASSERT_TRUE(runUntil([this] { return currentObject() != nullptr; }));
  clsObject* child = currentObject();
  clsParticleObjectGenerator* generator = startGenerator(child);
  ASSERT_NE(generator->group(), nullptr);
  ASSERT_EQ(generator->group()->getOwner(), child);
  makeGo(child);
  if (HasFatalFailure()) return;
  // The particles reach the floor after their owner went: their contacts ask for it.
  playFrames(90);
  EXPECT_EQ(generator->group()->getOwner(), nullptr);
  const auto stuck = std::count_if(generator->objects.begin(), generator->objects.end(),
                                   [](const auto& particle) { return particle->stuck; });
  EXPECT_GT(stuck, 0) << "the particles no longer land";
}

// The drops a child sprayed fly on after its spawner deleted it, in the group it made, which stays
// in the particle system naming nobody; they go when their lifetime ends, the group with the last
// of them, and nothing of them touches the child that is gone meanwhile.
TEST_F(ObjectLifetimeTest, TheDropsASpawnedChildSprayedLiveOnAfterItsSpawnerDeletesIt) {
  startCase(eWay::SpawnerDeletion);
  buildCase({object(0, 300)});
  ASSERT_TRUE(runUntil([this] { return currentObject() != nullptr; }));
  clsObject* child = currentObject();
  const std::size_t groups = particles().groups().size();
  sprayDrops(child, 12);
  ASSERT_EQ(particles().getLiveParticleCount(), 12);
  auto* sprayer = dynamic_cast<clsMapGimmick_Anime*>(child);
  ASSERT_NE(sprayer, nullptr);
  const clsParticleGroupRef group = sprayer->particleGroup();
  ASSERT_NE(group.get(), nullptr);
  playFrames(20);  // the drops fly and land
  makeGo(child);
  if (HasFatalFailure()) return;
  EXPECT_EQ(particles().getLiveParticleCount(), 12) << "its drops went with it";
  ASSERT_EQ(particles().groups().size(), groups) << "its group went with it";
  EXPECT_EQ(groupsOf(nullptr), 1) << "its group still names it";
  ASSERT_NE(group.get(), nullptr);
  EXPECT_EQ(group.get()->getParticleCount(), 12);
  // Ten seconds of lifetime, two once stuck: then they are gone, their objects with them.
  playFrames(660);
  EXPECT_EQ(particles().getLiveParticleCount(), 0) << "its drops outlive their lifetime";
  EXPECT_EQ(group.get(), nullptr) << "a group that names nobody and holds no drop stays";
  EXPECT_EQ(particles().groups().size(), groups - 1);
}

// Each gimmick a respawn builds makes a group of its own. The group of one it replaces stays in the
// particle system naming nobody only while drops fly in it: fifty respawns leave the first one's
// group with its drops, then the rebuilt gimmick's alone.
TEST_F(ObjectLifetimeTest, AGimmickRespawnedFiftyTimesLeavesOneGroupOnceTheFirstOnesDropsAreGone) {
  startCase(eWay::Respawn);
  buildCase({object(0, 300)});
  const std::size_t groups = particles().groups().size();
  ASSERT_EQ(groupsOf(gimmick(kObject)), 1);
  sprayDrops(gimmick(kObject), 3);
  for (int i = 0; i < 50; ++i) {
    rebuild(kObject);
    frame();
  }
  EXPECT_EQ(particles().groups().size(), groups + 1);
  EXPECT_EQ(groupsOf(gimmick(kObject)), 1);
  EXPECT_EQ(groupsOf(nullptr), 1) << "the first one's group went with its drops flying, or empty ones stay";
  EXPECT_EQ(particles().getLiveParticleCount(), 3) << "the first one's drops went with it";
  // Their lifetime ends, and their group with them.
  playFrames(660);
  EXPECT_EQ(particles().getLiveParticleCount(), 0);
  EXPECT_EQ(particles().groups().size(), groups);
  EXPECT_EQ(groupsOf(gimmick(kObject)), 1);
  EXPECT_EQ(groupsOf(nullptr), 0);
  // The rebuilt gimmick sprays into its own group.
  sprayDrops(gimmick(kObject), 1);
  EXPECT_EQ(anime(kObject)->particleGroup()->getParticleCount(), 1);
  EXPECT_EQ(particles().getLiveParticleCount(), 1);
}

TEST_F(ObjectLifetimeTest, ACharacterSetUpTwiceKeepsItsBodiesAndItsDropGroupAndGivesThemBackWhenReleased) {
  // Each character as the stage start places it (init, layer, position, set-up), twice on one map:
  // the second init gives back the body and the follower body the first set-up made. Each set-up
  // makes a group for its drops and lets the one before go; a group it let go without drops goes,
  // and so does its last one when the character is released.
  for (const stcCharacterCase& c : characterCases()) {
    SCOPED_TRACE(c.what);
    clearStage();
    startCase(eWay::Respawn);
    buildCase({});
    // The uses of the characters' texture record (both characters ask for it at init).
    const auto textureUses = [] {
      const stcTextureEntry* entry = getTextureManager().findEntry(textureResolveId(kCharacterTextureNumber));
      return entry != nullptr ? entry->useCount : 0;
    };
    const std::size_t groups = particles().groups().size();
    const int uses = textureUses();
    place(*c.character, c.type, 0.0f, 1.0f, true);
    EXPECT_EQ(particles().groups().size(), groups + 1);
    const int bodies = bodiesNaming(c.character);
    EXPECT_EQ(bodies, 2) << "its body and its follower body";
    EXPECT_EQ(textureUses(), uses + 1);
    place(*c.character, c.type, 100.0f, 1.0f, true);
    EXPECT_EQ(particles().groups().size(), groups + 1);
    EXPECT_EQ(groupsOf(c.character), 1);
    EXPECT_EQ(bodiesNaming(c.character), bodies) << "the first set-up's bodies are left";
    EXPECT_EQ(textureUses(), uses + 1) << "the first init's use of the texture is left";
    frames(2);
    c.character->release();
    EXPECT_EQ(particles().groups().size(), groups);
    EXPECT_EQ(groupsOf(c.character), 0) << "groups still name the released character";
    EXPECT_EQ(bodiesNaming(c.character), 0) << "bodies still name the released character";
    EXPECT_EQ(textureUses(), uses);
  }
}

TEST_F(ObjectLifetimeTest, AReferenceMadeAfterItsObjectsReleaseReadsNullUntilTheObjectIsInitialisedAgain) {
  // The characters are kept from one stage to the next: released at a stage's end, placed again on
  // the next.
  for (const stcCharacterCase& c : characterCases()) {
    SCOPED_TRACE(c.what);
    clearStage();
    startCase(eWay::StageExit);
    buildCase({});
    place(*c.character, c.type, 0.0f, 1.0f, true);
    frames(2);
    c.character->release();
    const clsObjectRef<clsObject> late = c.character;
    EXPECT_EQ(late.get(), nullptr);
    EXPECT_TRUE(late.isGone());
    clearStage();
    buildCase({});
    place(*c.character, c.type, 0.0f, 1.0f, true);
    const clsObjectRef<clsObject> fresh = c.character;
    EXPECT_EQ(fresh.get(), c.character);
    EXPECT_EQ(late.get(), nullptr) << "made while it was released";
    frames(2);
  }
}

}  // namespace
}  // namespace Tavrin
