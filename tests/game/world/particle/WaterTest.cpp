/*
 * Water drops are sprayed or built by hand in layer 3 and stepped until they hit something or run
 * out. Each drop is an object tied to one particle through the particle's user data, and the end
 * of the particle, by lifetime, update or the world going away, deletes the object. A hit marks
 * the drop spent, fixes it to the gimmick, shortens its life and may add to the gimmick's water
 * count, which can change its colour. The tests count destructor calls to check that each object
 * is deleted once.
 */
#include <gtest/gtest.h>

#include "game/world/Box2DWorld.h"
#include "game/world/particle/ParticleSystem.h"
#include "game/world/particle/Water.h"
#include "tests/game/world/ObjectTestSupport.h"

namespace Tavrin {
namespace {

using objecttest::addBox;
using objecttest::clsTestObject;
using objecttest::makeBody;

// A drop that counts its deletion.
class clsCountedWater : public clsWater {
 public:
  // The counter belongs to the fixture and has to outlive the drop, whose destructor writes to it.
  clsCountedWater(clsMap* map, int* deletions) : clsWater(map), deletions_(deletions) {}
  ~clsCountedWater() override { ++*deletions_; }

 private:
  int* deletions_;
};

constexpr std::uint32_t kDropFlags =
    PARTICLE_FLAG_DESTRUCTION_LISTENER | PARTICLE_FLAG_FIXTURE_CONTACT_LISTENER | PARTICLE_FLAG_FIXTURE_CONTACT_FILTER;

class WaterTest : public objecttest::ObjectFixture {
 protected:
  // The object's position and the body are set to the same place, so the stick offset is measured
  // from where the body really stands.
  void placeStatic(clsTestObject& object, float x, float y, float w, float h) {
    object.init(&map);
    object.setLayer(3, false);
    object.setPositionValue(clsVector3{x, y, 0.0f, 1.0f});
    b2Body* body = makeBody(layer(3), b2_staticBody, x, y);
    addBox(body, w, h);
    object.setBody(body, false);
  }
  static stcParticleDef dropDef(float x, float y, float lifetime) {
    stcParticleDef def;
    // The destruction listener flag is what reports the particle's end; without it the drop object
    // would never be deleted.
    def.flags = kDropFlags;
    def.position.Set(x / 100.0f, y / 100.0f);
    // The drop starts downwards at 2 m/s, so it reaches the ground well within the frame limits of
    // the tests.
    def.velocity.Set(0.0f, -2.0f);
    def.color = stcParticleColor{0x20, 0x40, 0xFF, 0xC0};
    def.lifetime = lifetime;
    return def;
  }
  clsCountedWater* countedDrop(float x, float y, float lifetime) {
    // Nothing here deletes the drop: once its particle exists, that particle's end does. The index
    // has to be written back, as the drop finds its particle by it.
    auto* water = new clsCountedWater(&map, &deletions);
    stcParticleDef def = dropDef(x, y, lifetime);
    def.userData = static_cast<clsObjectBase*>(water);
    water->particleIndex = system().createParticle(def);
    return water;
  }
  void step(int frames) {
    for (int i = 0; i < frames; ++i) {
      updateTimeChannels();
      map.stepPhysics();
    }
  }
  clsParticleSystem& system() { return *layer(3).getParticleSystem(); }
  int deletions = 0;
};

TEST_F(WaterTest, SprayMakesTheDropsObjectItsParticlesOwner) {
  clsWater* water = clsWater::spray(&map, 3, dropDef(10.0f, 20.0f, 3.0f));
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->getKind(), OBJECT_KIND_WATER);
  EXPECT_EQ(water->getLayer(), 3);
  EXPECT_FALSE(water->spent);
  ASSERT_TRUE(system().isParticleAlive(water->particleIndex));
  EXPECT_EQ(system().getUserDataBuffer()[water->particleIndex], static_cast<clsObjectBase*>(water));
  EXPECT_FLOAT_EQ(system().getPositionBuffer()[water->particleIndex].x, 0.1f);
  // A refused spray returns null, so the caller has no drop to look after.
  EXPECT_EQ(clsWater::spray(&map, 12, dropDef(0.0f, 0.0f, 1.0f)), nullptr) << "no such layer";
  EXPECT_EQ(clsWater::spray(nullptr, 3, dropDef(0.0f, 0.0f, 1.0f)), nullptr);
  // The world deletes the drop with its particle.
  layer(3).clear();
}

TEST_F(WaterTest, DropSticksWhereItHitsAndIsDeletedWhenItsLifetimeEnds) {
  clsTestObject gimmick(OBJECT_KIND_GIMMICK);
  placeStatic(gimmick, 0.0f, 0.0f, 400.0f, 20.0f);
  gimmick.setColor(2, 0, true);
  clsCountedWater* water = countedDrop(0.0f, 60.0f, 5.0f);
  const int index = water->particleIndex;
  // The cap turns a drop that never lands into a failed assertion instead of an endless loop.
  int frames = 0;
  while (!water->spent && frames < 120) {
    step(1);
    ++frames;
  }
  ASSERT_TRUE(water->spent);
  EXPECT_EQ(water->stuckTo, &gimmick);
  // Within a particle's reach of the top face.
  EXPECT_GT(water->hitPoint.y, 0.1f);
  EXPECT_LT(water->hitPoint.y, 0.1f + 0.24f + 0.05f);
  EXPECT_NEAR(water->hitPoint.x, 0.0f, 1e-4f);
  // The gimmick stands at the origin, so the offset from it equals the hit point.
  EXPECT_FLOAT_EQ(water->stickOffset.y, water->hitPoint.y);
  EXPECT_NEAR(water->hitNormal.y, 1.0f, 1e-3f);
  // The hit cuts the five seconds given to at most two.
  EXPECT_LE(system().getParticleLifetime(index), 2.0f);
  EXPECT_EQ(gimmick.getWaterCount(), 1);
  // Drawn, the drop rides on the gimmick it hit, pushed out along the normal by 1.5 half sizes.
  gimmick.setPosition(clsVector3{100.0f, 50.0f, 0.0f, 1.0f}, false);
  water->draw(index);
  const float half = 12.0f;  // still over a second to live: the radius
  EXPECT_NEAR(system().getPositionBuffer()[index].x, 1.0f + water->stickOffset.x, 1e-4f);
  // The push along the upward normal is 12 * 1.5 = 18 units, or 0.18 m, on top of the gimmick's
  // new height of 0.5 and the offset.
  EXPECT_NEAR(system().getPositionBuffer()[index].y, 0.5f + water->stickOffset.y + half * 1.5f / 100.0f, 1e-4f);
  // Two seconds are 120 frames: after 119 the drop is still there, after 121 it is gone.
  step(119);
  EXPECT_EQ(deletions, 0);
  step(2);
  EXPECT_EQ(deletions, 1);
  EXPECT_FALSE(system().isParticleAlive(index));
}

TEST_F(WaterTest, HundredthDropTurnsAColourlessGimmicksColour) {
  clsTestObject gimmick(OBJECT_KIND_GIMMICK);
  // Wide enough for the whole row: the drops land from -1500 to -1500 + 30 * 99 = 1470, and the
  // box reaches from -2000 to 2000.
  placeStatic(gimmick, 0.0f, 0.0f, 4000.0f, 20.0f);
  gimmick.setColor(1, 0, true);
  // Each drop lands on a spot of its own.
  const auto spray = [&](int first, int count) {
    for (int i = first; i < first + count; ++i) {
      ASSERT_NE(clsWater::spray(&map, 3, dropDef(-1500.0f + 30.0f * static_cast<float>(i), 60.0f, 5.0f)), nullptr);
    }
    step(60);
  };
  spray(0, 99);
  // One drop short of the limit nothing has changed yet, which pins the change to the hundredth.
  EXPECT_EQ(gimmick.getColor(), 1);
  EXPECT_EQ(gimmick.getWaterCount(), 99);
  spray(99, 1);
  EXPECT_EQ(gimmick.getColor(), 2);
  EXPECT_EQ(gimmick.getViewColor(), 2);
  // The count starts over once the colour has turned.
  EXPECT_EQ(gimmick.getWaterCount(), 0);
}

TEST_F(WaterTest, DropWithLessThanASecondLeftWetsButDoesNotCount) {
  clsTestObject gimmick(OBJECT_KIND_GIMMICK);
  placeStatic(gimmick, 0.0f, 0.0f, 400.0f, 20.0f);
  gimmick.setColor(2, 0, true);
  clsCountedWater* water = countedDrop(0.0f, 40.0f, 0.9f);
  for (int i = 0; i < 40 && !water->spent; ++i) step(1);
  ASSERT_TRUE(water->spent);
  EXPECT_EQ(gimmick.getWaterCount(), 0);
  // Sixty frames outlast the 0.9 seconds the drop was given, so it goes without its life being
  // extended by the hit.
  step(60);
  EXPECT_EQ(deletions, 1);
}

TEST_F(WaterTest, DropOnARemovedGimmickGoesAtItsNextUpdate) {
  clsTestObject gimmick(OBJECT_KIND_GIMMICK);
  placeStatic(gimmick, 0.0f, 0.0f, 400.0f, 20.0f);
  gimmick.setColor(2, 0, true);
  clsCountedWater* water = countedDrop(0.0f, 60.0f, 5.0f);
  for (int i = 0; i < 120 && !water->spent; ++i) step(1);
  ASSERT_TRUE(water->spent);
  // While the gimmick stands, an update leaves the drop alone.
  water->update();
  EXPECT_TRUE(system().isParticleAlive(water->particleIndex));
  gimmick.setRemoved(true);
  // The index is copied first because the update below deletes the drop, after which its members
  // may not be read.
  const int index = water->particleIndex;
  water->update();
  EXPECT_FALSE(system().isParticleAlive(index));
  EXPECT_EQ(deletions, 1) << "a drop's particle always reports its end, which deletes the drop";
}

TEST_F(WaterTest, ClearingTheWorldDeletesTheObjectsOfLiveDrops) {
  countedDrop(0.0f, 100.0f, 5.0f);
  // A lifetime of 0 means the particle does not expire by itself, so only the clear can end this
  // one.
  countedDrop(50.0f, 100.0f, 0.0f);
  step(1);
  layer(3).clear();
  EXPECT_EQ(deletions, 2);
  EXPECT_FALSE(layer(3).hasParticleSystem());
}

TEST_F(WaterTest, WorldThatGoesWithoutAClearDeletesTheObjectsOfLiveDrops) {
  {
    // The inner scope destroys the world without a clear; its destructor alone has to report the
    // particle's end.
    clsBox2DWorld world;
    world.init(-9.8f, 3);
    auto* water = new clsCountedWater(nullptr, &deletions);
    stcParticleDef def = dropDef(0.0f, 100.0f, 5.0f);
    def.userData = static_cast<clsObjectBase*>(water);
    water->particleIndex = world.getParticleSystem()->createParticle(def);
  }
  EXPECT_EQ(deletions, 1);
}

TEST_F(WaterTest, DropSwellsDuringItsSecondToLastSecond) {
  struct Case {
    float left;
    float half;
  };
  for (const Case& c :
       {Case{3.0f, 12.0f}, Case{2.0f, 12.0f}, Case{1.5f, 18.0f}, Case{1.0f, 24.0f}, Case{0.5f, 24.0f}}) {
    // The size holds until two seconds are left, grows evenly to double at one second and then
    // stays: at 1.5 seconds it is 12 * 1.5 = 18.
    EXPECT_FLOAT_EQ(waterDropHalfSize(12.0f, c.left), c.half) << c.left;
  }
}

}  // namespace
}  // namespace Tavrin
