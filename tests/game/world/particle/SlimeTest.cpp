/*
 * Slimes are made through their manager as blobs of particles in layer 3 and then driven frame by
 * frame. The physics step only records which slimes touch; the manager's update that follows
 * merges, splits, recolours, carries and finally deletes them, so the tests run the two in that
 * order or apart to look in between. Handles find living slimes, while a removed one stays in the
 * list for some updates and keeps its handle taken. The first fixture uses a bare map, the second
 * a whole stage with a giant who can lift a slime.
 */
#include <gtest/gtest.h>

#include "game/world/Box2DWorld.h"
#include "game/world/particle/ParticleSystem.h"
#include "game/world/particle/Slime.h"
#include "tests/game/world/MapTestSupport.h"
#include "tests/game/world/ObjectTestSupport.h"

namespace Tavrin {
namespace {

class SlimeTest : public objecttest::ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    manager.map = &map;
  }
  void TearDown() override {
    // The slimes go first, while the map that holds their particles and bodies still exists.
    manager.clear();
    ObjectFixture::TearDown();
  }
  int create(float x, float y, int count, int colour, int value = 0) {
    return manager.createSlime(stcSlimeDef{value, clsVector3{x, y, 0.0f, 1.0f}, count, colour});
  }
  // One play frame: the channels, the physics step, the manager.
  void frame(int count = 1) {
    for (int i = 0; i < count; ++i) {
      // The step has to come before the update, which consumes the contacts the step has found.
      updateTimeChannels();
      map.stepPhysics();
      manager.update();
    }
  }
  clsParticleSystem& system() { return *layer(3).getParticleSystem(); }
  clsSlimeManager manager;
};

TEST_F(SlimeTest, RadiusGrowsWithTheSquareRootOfTheCount) {
  struct Case {
    int count;
    float radius;
  };
  // The radius is 0.49 times the root of the count, so 4 gives 0.49 * 2 = 0.98. All four slimes
  // share one spot, which does not matter as no step runs to find them touching.
  for (const Case& c : {Case{1, 0.49f}, Case{4, 0.98f}, Case{9, 1.47f}, Case{2, 0.49f * 1.41421356f}}) {
    clsSlime* slime = manager.findSlime(create(0.0f, 0.0f, c.count, 2));
    ASSERT_NE(slime, nullptr);
    EXPECT_NEAR(slime->radius(), c.radius, 1e-5f) << c.count;
  }
}

TEST_F(SlimeTest, SlimeIsABlobOfItsColourInTheLayersOwnSystem) {
  clsSlime* slime = manager.findSlime(create(100.0f, 300.0f, 4, 2, 17));
  ASSERT_NE(slime, nullptr);
  clsParticleGroup* group = slime->group();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->system(), &system());
  EXPECT_GT(group->getParticleCount(), 4) << "the circle is filled on the particle grid";
  EXPECT_EQ(group->getOwner(), slime);
  // The flags are compared whole, so an extra flag fails as well as a missing one. The listener
  // flags report the touching that merging relies on; the filter flags bring in the owners'
  // collision rules.
  const std::uint32_t flags = PARTICLE_FLAG_ELASTIC | PARTICLE_FLAG_VISCOUS | PARTICLE_FLAG_FIXTURE_CONTACT_LISTENER |
                              PARTICLE_FLAG_PARTICLE_CONTACT_LISTENER | PARTICLE_FLAG_FIXTURE_CONTACT_FILTER |
                              PARTICLE_FLAG_PARTICLE_CONTACT_FILTER;
  for (int index : group->particles()) {
    EXPECT_EQ(system().getFlagsBuffer()[index], flags);
    // Red with two thirds of its alpha.
    EXPECT_EQ(system().getColorBuffer()[index], (stcParticleColor{0xFF, 0x00, 0x00, 0xAA}));
    // User data is read back as an object base pointer, so the slime has to be stored as that base
    // and not as its own type.
    EXPECT_EQ(system().getUserDataBuffer()[index], static_cast<clsObjectBase*>(slime));
  }
  const b2Vec2 centre = slime->getCenter();
  // Positions are in game units and the centre in metres, 100 to 1. The tolerance allows for the
  // circle being filled on a grid, which need not be quite symmetric.
  EXPECT_NEAR(centre.x, 1.0f, 0.05f);
  EXPECT_NEAR(centre.y, 3.0f, 0.05f);
  EXPECT_EQ(slime->getKind(), OBJECT_KIND_SLIME);
  EXPECT_EQ(slime->getLayer(), 3);
  EXPECT_EQ(slime->getCategoryBits(), 4);
  EXPECT_EQ(slime->getMaskBits(), 0xFFFF);
  EXPECT_EQ(slime->value(), 17);
  EXPECT_EQ(slime->getBody(), nullptr) << "a coloured slime has no solid body";
}

TEST_F(SlimeTest, TwoTouchingColouredSlimesMergeIntoTheFirstAndTheSecondGoesTenUpdatesLater) {
  const int a = create(0.0f, 100.0f, 3, 2);
  // Radii of 0.49 * sqrt(3) = 0.85 and 0.49 * sqrt(2) = 0.69 add up to 1.54, more than the 1.2
  // between the centres, so the two overlap from the start.
  const int b = create(120.0f, 100.0f, 2, 3);
  clsSlime* first = manager.findSlime(a);
  clsSlime* second = manager.findSlime(b);
  const clsVector3 at = first->getPosition();
  // The frame is taken apart here to see the state between the step, which only notes the merge,
  // and the update, which carries it out.
  updateTimeChannels();
  map.stepPhysics();
  ASSERT_EQ(first->mergeList().size(), 1u) << "the step found them touching";
  EXPECT_TRUE(second->isMerged());
  manager.update();
  EXPECT_EQ(first->count(), 5);
  EXPECT_NEAR(first->radius(), 0.49f * std::sqrt(5.0f), 1e-5f);
  // The merged blob is rebuilt around the first slime's old place, not halfway between the two.
  EXPECT_NEAR(first->getCenter().x * 100.0f, at.x, 5.0f);
  EXPECT_TRUE(second->isRemoved());
  EXPECT_FALSE(second->isEnable());
  EXPECT_EQ(second->removalCounter, 0);
  // The lookup passes over a removed slime although it is still in the list.
  EXPECT_EQ(manager.findSlime(b), nullptr);
  // The handle comes back only once the slime is deleted.
  frame(9);
  // The removed slime has had nine updates since its counter started at 0 and is still listed
  // beside the first.
  EXPECT_EQ(manager.slimes().size(), 2u);
  // Handles 0 and 1 are both taken, so the lowest free one is 2.
  EXPECT_EQ(create(-900.0f, 900.0f, 1, 2), 2);
  frame(1);
  // The tenth update deleted the second slime; the two left are the first and the one just made.
  EXPECT_EQ(manager.slimes().size(), 2u);
  EXPECT_EQ(create(900.0f, 900.0f, 1, 2), b);
}

TEST_F(SlimeTest, ColourlessSlimesDoNotMerge) {
  const int a = create(0.0f, 100.0f, 3, 1);
  // At 1.5 apart these still overlap, as their radii add up to 1.54, so it is the colour and not
  // the distance that keeps them separate.
  const int b = create(150.0f, 100.0f, 2, 1);
  frame();
  EXPECT_EQ(manager.findSlime(a)->count(), 3);
  ASSERT_NE(manager.findSlime(b), nullptr);
  EXPECT_FALSE(manager.findSlime(b)->isMerged());
}

TEST_F(SlimeTest, SplitGivesASlimeOfOneAndOneOfTheRest) {
  const int a = create(0.0f, 100.0f, 5, 2, 33);
  clsSlime* slime = manager.findSlime(a);
  // The request is only a flag; the next update acts on it. No step runs afterwards, so the halves
  // cannot be found touching and merge again.
  slime->splitRequest = true;
  manager.update();
  ASSERT_EQ(manager.slimes().size(), 2u);
  EXPECT_FALSE(slime->splitRequest);
  EXPECT_EQ(slime->count(), 1);
  // The slime that was asked keeps a count of one and moves 50 units to the right; the rest
  // appears 50 units to the left of the old centre.
  EXPECT_NEAR(slime->getCenter().x, 0.5f, 0.05f);
  // New slimes are appended, so the part is the second entry.
  clsSlime* part = manager.slimes()[1];
  EXPECT_EQ(part->handle(), 1);
  EXPECT_EQ(part->count(), 4);
  EXPECT_EQ(part->getColor(), 2);
  EXPECT_EQ(part->value(), 33);
  EXPECT_NEAR(part->getCenter().x, -0.5f, 0.05f);
  // A slime of one only forgets the request.
  slime->splitRequest = true;
  manager.update();
  EXPECT_EQ(manager.slimes().size(), 2u);
  EXPECT_EQ(slime->count(), 1);
  EXPECT_FALSE(slime->splitRequest);
}

TEST_F(SlimeTest, ColourlessSlimeIsASolidBodyAndColouredAgainItIsParticles) {
  clsSlime* slime = manager.findSlime(create(0.0f, 100.0f, 4, 1));
  ASSERT_NE(slime, nullptr);
  b2Body* body = slime->getBody();
  ASSERT_NE(body, nullptr) << "colourless from the start";
  EXPECT_EQ(body->GetType(), b2_staticBody);
  ASSERT_NE(body->GetFixtureList(), nullptr);
  // The body carries the same category as the slime object itself, so filters see no difference
  // between the solid and the particle form.
  EXPECT_EQ(body->GetFixtureList()->GetFilterData().categoryBits, 4);
  // In Box2D, fixtures that share a negative group index never collide with each other, whatever
  // their categories and masks say.
  EXPECT_EQ(body->GetFixtureList()->GetFilterData().groupIndex, -2);
  EXPECT_FLOAT_EQ(body->GetFixtureList()->GetFriction(), 1.0f);

  // Setting the colour does not change the form by itself; the swap between body and particles
  // happens in the update.
  slime->setColor(2, 0, true);
  manager.update();
  EXPECT_EQ(slime->getBody(), nullptr);
  EXPECT_FALSE(system().getPaused());
  for (int index : slime->group()->particles()) EXPECT_EQ(system().getColorBuffer()[index].r, 0xFF);

  slime->setColor(1, 0, true);
  manager.update();
  ASSERT_NE(slime->getBody(), nullptr);
  EXPECT_TRUE(system().getPaused()) << "the whole layer's particles stop";
  EXPECT_EQ(slime->getBody()->GetUserData().pointer, reinterpret_cast<uintptr_t>(static_cast<clsObjectBase*>(slime)));
  // Paused, the blob keeps its place frame after frame.
  const b2Vec2 centre = slime->getCenter();
  frame(10);
  // Exact equality is meant: paused particles are not moved at all, so the average of their
  // positions comes out the same to the last bit.
  EXPECT_EQ(slime->getCenter(), centre);
  for (int index : slime->group()->particles())
    EXPECT_EQ(system().getColorBuffer()[index], (stcParticleColor{0xFF, 0xFF, 0xFF, 0xAA}));
}

TEST_F(SlimeTest, SetPositionMovesTheBlobAndVelocityReachesEveryParticle) {
  clsSlime* slime = manager.findSlime(create(0.0f, 100.0f, 4, 2));
  // The particles are shifted at once, without a step: 300 and -50 units become 3.0 and -0.5
  // metres.
  slime->setPosition(clsVector3{300.0f, -50.0f, 0.0f, 1.0f}, false);
  EXPECT_NEAR(slime->getCenter().x, 3.0f, 1e-4f);
  EXPECT_NEAR(slime->getCenter().y, -0.5f, 1e-4f);
  EXPECT_NEAR(slime->getPosition().x, 300.0f, 1e-2f);
  slime->setLinearVelocity(1.0f, 2.0f);
  for (int index : slime->group()->particles()) EXPECT_EQ(system().getVelocityBuffer()[index], b2Vec2(1.0f, 2.0f));
}

TEST_F(SlimeTest, DestroyedSlimeKeepsItsHandleUntilDeletedAndTouchingOnlyCountsOnce) {
  const int a = create(0.0f, 100.0f, 2, 2);
  const int b = create(500.0f, 100.0f, 2, 2);
  clsSlime* first = manager.findSlime(a);
  clsSlime* second = manager.findSlime(b);
  // The return value tells whether the slime was new to the list, so repeated contacts between two
  // blobs, which touch with many particles, add one entry.
  EXPECT_TRUE(first->addTouching(second));
  EXPECT_FALSE(first->addTouching(second));
  // Destroying only marks the slime; the object stays valid, which is why the pointer may still be
  // read below.
  manager.destroySlime(b);
  EXPECT_TRUE(second->isRemoved());
  EXPECT_EQ(create(-500.0f, 100.0f, 1, 2), 2) << "b's handle is still taken";
  manager.update();
  // The second slime is still in the first one's touching list, so the update has to check for
  // removal before it adds the count.
  EXPECT_EQ(first->count(), 2) << "a removed slime is not absorbed";
  frame(10);
  // Eleven updates have run since the destruction, past the ten a removed slime is kept; the first
  // slime and the one with handle 2 remain.
  EXPECT_EQ(manager.slimes().size(), 2u);
  EXPECT_EQ(create(-900.0f, 100.0f, 1, 2), b);
}

TEST_F(SlimeTest, SlimesLetTheirGroupBeOnceTheWorldHasDroppedIt) {
  clsSlime* slime = manager.findSlime(create(0.0f, 100.0f, 4, 1));
  ASSERT_NE(slime->group(), nullptr);
  // Clearing the layer destroys particles and bodies behind the slime's back, so it must not hold
  // on to either pointer.
  layer(3).clear();
  EXPECT_EQ(slime->group(), nullptr);
  // A colour change would normally turn the solid body back into particles; with the world's side
  // gone, neither the update nor the clear may reach for the particle system.
  slime->setColor(2, 0, true);
  manager.update();
  manager.clear();
  EXPECT_FALSE(layer(3).hasParticleSystem()) << "nothing made the system again";
}

}  // namespace
}  // namespace Tavrin

namespace Tavrin {
namespace {

class clsFacingGiant : public maptest::clsTestCharacter {
 public:
  clsFacingGiant() : clsTestCharacter(CHARA_TYPE_GIANT) {}
  int getFacing() const override { return facing; }
  int getAnimeMotion() const override { return motion; }
  float getAnimeFrame() const override { return frame; }
  // Counts the calls instead of placing anything, so a test can see how often the manager asks.
  void placeLiftedObject() override { ++placements; }
  int facing = 1;
  int motion = 10;
  float frame = 0.0f;
  int placements = 0;
};

class LiftedSlimeTest : public maptest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    // A failed assertion here makes the test body be skipped, so no test runs on a half-made
    // stage.
    ASSERT_TRUE(map.setupStage(101, &girl, &giant, nullptr, 0, false));
    manager.map = &map;
  }
  void TearDown() override {
    manager.clear();
    map.release();
    MapFixture::TearDown();
  }
  // Members are destroyed in reverse order, so the manager and the map go before the characters
  // the stage was given.
  maptest::clsTestCharacter girl{CHARA_TYPE_GIRL};
  clsFacingGiant giant;
  clsMap map;
  clsSlimeManager manager;
};

TEST_F(LiftedSlimeTest, DisabledSlimeRidesAboveTheGiantOnTheSideHeFaces) {
  clsSlime* slime = manager.findSlime(manager.createSlime(stcSlimeDef{0, clsVector3{0.0f, 100.0f, 0.0f, 1.0f}, 4, 2}));
  ASSERT_NE(slime, nullptr);
  slime->setDisable(true);
  struct Case {
    int facing;
    float x, y;
  };
  // The offset from the giant is 20 units towards his facing side and -70 in y: 500 + 20 = 520 or
  // 500 - 20 = 480, and 300 - 70 = 230.
  for (const Case& c : {Case{1, 520.0f, 230.0f}, Case{-1, 480.0f, 230.0f}}) {
    SCOPED_TRACE(c.facing);
    giant.facing = c.facing;
    giant.setPositionValue(clsVector3{500.0f, 300.0f, 0.0f, 1.0f});
    // No step runs, so the place can only come from the giant; the particles have to follow it as
    // well as the object's position.
    manager.update();
    EXPECT_NEAR(slime->getPosition().x, c.x, 0.01f);
    EXPECT_NEAR(slime->getPosition().y, c.y, 0.01f);
    EXPECT_NEAR(slime->getCenter().x * 100.0f, c.x, 0.01f);
    EXPECT_NEAR(slime->getCenter().y * 100.0f, c.y, 0.01f);
  }
  // Put down, it is a blob of the physics again: its place follows its particles.
  slime->setDisable(false);
  updateTimeChannels();
  map.stepPhysics();
  manager.update();
  EXPECT_NEAR(slime->getPosition().y, slime->getCenter().y * 100.0f, 1e-3f);
}

TEST_F(LiftedSlimeTest, SlimeSwingsBehindTheGiantOnlyDuringTheSwingOfHisThrow) {
  clsSlime* slime = manager.findSlime(manager.createSlime(stcSlimeDef{0, clsVector3{0.0f, 100.0f, 0.0f, 1.0f}, 4, 2}));
  ASSERT_NE(slime, nullptr);
  slime->setDisable(true);
  giant.setPositionValue(clsVector3{500.0f, 300.0f, 0.0f, 1.0f});
  struct Case {
    int facing;
    int motion;
    float frame;
    float x, y;
  };
  // The swing covers frames from 24 up to but not including 48 of motion 1100, or -1100 when he
  // faces left. The offset is then 100 units against the facing and 200 up: 500 - 100 = 400, or
  // 500 + 100 = 600, and 300 + 200 = 500.
  const Case cases[] = {
      {1, 1100, 23.9f, 520.0f, 230.0f},    // before the swing: carried on his facing side
      {1, 1100, 24.0f, 400.0f, 500.0f},    // the swing: behind him and above
      {1, 1100, 47.5f, 400.0f, 500.0f},    //
      {1, 1100, 48.0f, 520.0f, 230.0f},    // released
      {-1, -1100, 30.0f, 600.0f, 500.0f},  // facing the other way
      {1, 1010, 30.0f, 520.0f, 230.0f},    // another motion at the same frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.motion << " at " << c.frame);
    giant.facing = c.facing;
    giant.motion = c.motion;
    giant.frame = c.frame;
    // Taken anew for each case, since the counter runs on through the whole loop.
    const int before = giant.placements;
    manager.update();
    EXPECT_EQ(giant.placements, before + 1) << "the giant places what he lifts first";
    EXPECT_NEAR(slime->getPosition().x, c.x, 0.01f);
    EXPECT_NEAR(slime->getPosition().y, c.y, 0.01f);
  }
}

}  // namespace
}  // namespace Tavrin
