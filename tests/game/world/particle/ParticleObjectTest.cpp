#include <gtest/gtest.h>

#include <memory>

#include "game/framework/FrameworkHooks.h"
#include "game/world/Box2DWorld.h"
#include "game/world/particle/ParticleManager.h"
#include "game/world/particle/ParticleObject.h"
#include "game/world/particle/ParticleSystem.h"
#include "tests/game/world/ObjectTestSupport.h"

namespace Tavrin {
namespace {

using objecttest::addBox;
using objecttest::clsTestObject;
using objecttest::makeBody;

class ParticleGeneratorTest : public objecttest::ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    savedHooks_ = g_frameworkHooks;  // the manager's first use fills its hooks
    resetParticleRandom();
  }
  void TearDown() override {
    getParticleManager().clear();
    resetParticleRandom();
    g_frameworkHooks = savedHooks_;
    ObjectFixture::TearDown();
  }
  stcFrameworkHooks savedHooks_;
  // A static object of a kind with a w x h box at (x, y) pixels.
  void placeStatic(clsTestObject& object, float x, float y, float w, float h) {
    object.init(&map);
    object.setLayer(3, false);
    object.setPositionValue(clsVector3{x, y, 0.0f, 1.0f});
    b2Body* body = makeBody(layer(3), b2_staticBody, x, y);
    addBox(body, w, h);
    object.setBody(body, false);
  }
  // One falling particle of radius 5 px from (0, 200) straight down at 2 m/s, living life frames.
  static stcParticleGeneratorDef dropDef(int life, clsObject* owner) {
    stcParticleGeneratorDef def;
    def.point = clsVector3{0.0f, 200.0f, 4.0f, 1.0f};
    def.angleZ = -90.0f;
    def.speed = 2.0f;
    def.radius = 5.0f;
    def.count = 1;
    def.life = life;
    def.colour = 0xFF00FF00u;
    def.owner = owner;
    return def;
  }
  void frames(clsParticleObjectGenerator& generator, int count) {
    for (int i = 0; i < count; ++i) {
      updateTimeChannels();
      generator.update();
      map.stepPhysics();
      generator.draw();  // no renderer: only the stuck particles' places are kept
    }
  }
};

TEST_F(ParticleGeneratorTest, GeneratorBuildsItsOwnSystemAndOneObjectPerParticle) {
  clsTestObject owner(OBJECT_KIND_GIMMICK);
  owner.init(&map);
  stcParticleGeneratorDef def = dropDef(90, &owner);
  def.count = 5;
  def.gravityScale = 0.25f;
  clsParticleObjectGenerator generator(&map, def, nullptr);
  clsParticleSystem* system = generator.system();
  ASSERT_NE(system, nullptr);
  EXPECT_NE(system, layer(3).getParticleSystem()) << "not the world's own system";
  EXPECT_FLOAT_EQ(system->getRadius(), 0.05f);
  EXPECT_FLOAT_EQ(system->def().gravityScale, 0.25f);
  ASSERT_NE(generator.group(), nullptr);
  EXPECT_EQ(generator.group()->getOwner(), &owner);
  EXPECT_EQ(generator.group()->getGroupFlags() & PARTICLE_GROUP_CAN_BE_EMPTY, PARTICLE_GROUP_CAN_BE_EMPTY);
  ASSERT_EQ(generator.objects.size(), 5u);
  for (const auto& object : generator.objects) {
    const int i = object->particleIndex;
    EXPECT_EQ(object->getKind(), OBJECT_KIND_PARTICLE);
    EXPECT_EQ(object->getLayer(), 3);
    EXPECT_EQ(system->getUserDataBuffer()[i], static_cast<clsObjectBase*>(object.get()));
    EXPECT_EQ(system->getFlagsBuffer()[i], PARTICLE_FLAG_DESTRUCTION_LISTENER | PARTICLE_FLAG_FIXTURE_CONTACT_LISTENER |
                                               PARTICLE_FLAG_FIXTURE_CONTACT_FILTER |
                                               PARTICLE_FLAG_PARTICLE_CONTACT_FILTER);
    EXPECT_FLOAT_EQ(system->getPositionBuffer()[i].y, 2.0f);
    EXPECT_NEAR(system->getVelocityBuffer()[i].y, -2.0f, 1e-5f);
    EXPECT_NEAR(system->getParticleLifetime(i), 1.5f, 1.0f / 60.0f);
    EXPECT_EQ(system->getColorBuffer()[i], (stcParticleColor{0x00, 0xFF, 0x00, 0xFF}));
  }
  EXPECT_FLOAT_EQ(generator.depth, 4.0f);
}

TEST_F(ParticleGeneratorTest, ParticleSticksToTheBodyItHitsAndLivesAtMostTwoMoreSeconds) {
  clsTestObject floor;
  placeStatic(floor, 0.0f, 0.0f, 400.0f, 20.0f);
  // The owner's own body lies in the particle's way: a gimmick's particles pass through it.
  clsTestObject owner(OBJECT_KIND_GIMMICK);
  placeStatic(owner, 0.0f, 150.0f, 100.0f, 20.0f);
  owner.setColor(2, 0, true);  // a colourless gimmick's particles touch nothing at all
  clsParticleObjectGenerator generator(&map, dropDef(600, &owner), nullptr);
  clsParticleObject& particle = *generator.objects[0];
  clsParticleSystem* system = generator.system();
  int frame = 0;
  while (!particle.stuck && frame < 120) {
    frames(generator, 1);
    ++frame;
  }
  ASSERT_TRUE(particle.stuck);
  EXPECT_EQ(particle.stuckTo, &floor);
  const int index = particle.particleIndex;
  EXPECT_LE(system->getParticleLifetime(index), 2.0f);
  EXPECT_LT(particle.stuckPoint.y, 0.2f);
  EXPECT_NEAR(particle.stuckOffset.y, particle.stuckPoint.y, 1e-6f) << "the floor is at the origin";
  frames(generator, 30);
  EXPECT_NEAR(system->getPositionBuffer()[index].y, particle.stuckPoint.y, 1e-5f) << "it stays where it stuck";
  // It rides on the object it stuck to.
  floor.setPosition(clsVector3{50.0f, -10.0f, 0.0f, 1.0f}, false);
  frames(generator, 1);
  EXPECT_NEAR(system->getPositionBuffer()[index].x, particle.stuckPoint.x + 0.5f, 1e-5f);
  EXPECT_NEAR(system->getPositionBuffer()[index].y, particle.stuckPoint.y - 0.1f, 1e-5f);
  frames(generator, 88);
  EXPECT_TRUE(system->isParticleAlive(index));
  frames(generator, 2);
  EXPECT_FALSE(system->isParticleAlive(index));
}

TEST_F(ParticleGeneratorTest, ParticleOnARemovedObjectGoesAtTheNextUpdate) {
  clsTestObject floor;
  placeStatic(floor, 0.0f, 0.0f, 400.0f, 20.0f);
  clsParticleObjectGenerator generator(&map, dropDef(600, nullptr), nullptr);
  clsParticleObject& particle = *generator.objects[0];
  for (int i = 0; i < 120 && !particle.stuck; ++i) frames(generator, 1);
  ASSERT_TRUE(particle.stuck);
  floor.setRemoved(true);
  generator.update();
  EXPECT_FALSE(generator.system()->isParticleAlive(particle.particleIndex));
  EXPECT_EQ(particle.stuckTo, nullptr);
}

TEST_F(ParticleGeneratorTest, SpeedGrowsByTheGrowthOnEachTick) {
  stcParticleGeneratorDef def = dropDef(600, nullptr);
  def.growth = 0.5f;
  def.gravityScale = 0.0f;
  clsParticleObjectGenerator generator(&map, def, nullptr);
  clsParticleObject& particle = *generator.objects[0];
  updateTimeChannels();
  generator.update();
  EXPECT_NEAR(generator.system()->getVelocityBuffer()[particle.particleIndex].y, -3.0f, 1e-5f);
  g_timeChannels[TIME_CHANNEL_GAME].factor = 0.0f;  // no tick: no growth
  updateTimeChannels();
  generator.update();
  EXPECT_NEAR(generator.system()->getVelocityBuffer()[particle.particleIndex].y, -3.0f, 1e-5f);
}

TEST_F(ParticleGeneratorTest, CountFromScriptsIsLimitedAndABadRadiusMakesNothing) {
  stcParticleGeneratorDef def = dropDef(60, nullptr);
  def.count = 1 << 28;
  clsParticleObjectGenerator many(&map, def, nullptr);
  EXPECT_EQ(many.objects.size(), static_cast<std::size_t>(clsParticleObjectGenerator::kMaxCount));
  def.count = -3;
  clsParticleObjectGenerator none(&map, def, nullptr);
  EXPECT_TRUE(none.objects.empty());
  def.count = 2;
  def.radius = 0.0f;
  clsParticleObjectGenerator flat(&map, def, nullptr);
  EXPECT_EQ(flat.system(), nullptr);
  EXPECT_TRUE(flat.objects.empty());
  clsParticleObjectGenerator mapless(nullptr, dropDef(60, nullptr), nullptr);
  EXPECT_EQ(mapless.system(), nullptr);
  mapless.update();
}

// A generator whose map has gone holds no particle: the next update gives it back, or the stage's
// clear after the map's end does; neither touches the world that went.
TEST_F(ParticleGeneratorTest, AGeneratorWhoseMapIsGoneGoesWithoutTouchingItsWorld) {
  for (const bool updated : {true, false}) {
    SCOPED_TRACE(updated ? "the next update" : "the clear");
    {
      clsMap stageMap;
      stageMap.createLayers(0);
      clsParticleObjectGenerator* generator = getParticleManager().createGenerator(&stageMap, dropDef(600, nullptr));
      ASSERT_NE(generator->system(), nullptr);
      getParticleManager().update();
      ASSERT_EQ(getParticleManager().generators().size(), 1u);
      stageMap.release();
      EXPECT_EQ(generator->system(), nullptr) << "the world has gone with the map";
      if (updated) {
        getParticleManager().update();
        EXPECT_TRUE(getParticleManager().generators().empty());
      }
    }
    getParticleManager().clear();
    EXPECT_TRUE(getParticleManager().generators().empty());
  }
}

// The manager gives a generator back at the update after its last particle went (it never makes
// more), and counts toward its caps only the generators still holding particles and their live
// particles: as many generators as the cap whose particles have gone leave room for a whole one.
TEST_F(ParticleGeneratorTest, ManagerGivesBackAGeneratorWithNoParticleLeft) {
  clsParticleManager& manager = getParticleManager();
  const auto step = [this, &manager] {
    updateTimeChannels();
    manager.update();
    map.stepPhysics();
  };
  // One particle of ten frames, then a generator of a full count that lives long.
  stcParticleGeneratorDef brief = dropDef(10, nullptr);
  ASSERT_NE(manager.createGenerator(&map, brief), nullptr);
  stcParticleGeneratorDef full = dropDef(6000, nullptr);
  full.count = clsParticleObjectGenerator::kMaxCount;
  ASSERT_NE(manager.createGenerator(&map, full), nullptr);
  EXPECT_EQ(manager.liveGenerators(), 2u);
  EXPECT_EQ(manager.generatorParticles(), 1 + clsParticleObjectGenerator::kMaxCount);
  for (int frame = 0; frame < 10; ++frame) step();
  ASSERT_EQ(manager.generators().size(), 2u);
  EXPECT_EQ(manager.liveGenerators(), 1u) << "its particle's ten frames have run out";
  EXPECT_EQ(manager.generatorParticles(), clsParticleObjectGenerator::kMaxCount);
  step();
  ASSERT_EQ(manager.generators().size(), 1u);
  EXPECT_EQ(manager.generators().front()->liveParticles(), clsParticleObjectGenerator::kMaxCount);

  // Generators whose particle has gone, past the cap of generators, are no longer counted.
  for (std::size_t i = 0; i < clsParticleManager::kMostGenerators + 6; ++i) {
    ASSERT_TRUE(manager.hasRoomForGenerator()) << i;
    ASSERT_NE(manager.createGenerator(&map, brief), nullptr);
    for (int frame = 0; frame < 10; ++frame) step();
  }
  EXPECT_TRUE(manager.hasRoomForGenerator());
  clsParticleObjectGenerator* whole = manager.createGenerator(&map, full);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->liveParticles(), clsParticleObjectGenerator::kMaxCount);
  EXPECT_EQ(manager.generatorParticles(), 2 * clsParticleObjectGenerator::kMaxCount);
  EXPECT_FALSE(manager.hasRoomForGenerator()) << "at the cap of live particles";
}

}  // namespace
}  // namespace Tavrin
