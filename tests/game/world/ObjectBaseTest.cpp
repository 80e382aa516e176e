#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/world/ObjectSound.h"
#include "tests/game/world/ObjectTestSupport.h"

namespace Tavrin {
namespace {

using objecttest::addBox;
using objecttest::clsTestObject;
using objecttest::makeBody;
using objecttest::ObjectFixture;

class ObjectBaseTest : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    savedSound_ = g_objectSoundHooks;
    g_objectSoundHooks = stcObjectSoundHooks{};
  }
  void TearDown() override {
    g_objectSoundHooks = savedSound_;
    ObjectFixture::TearDown();
  }

 private:
  stcObjectSoundHooks savedSound_;
};

// A push is laid over the physics for one frame: a fresh push replaces the body's velocity, a push
// held on adds only to what the step left after its surviving share was taken out again.
TEST_F(ObjectBaseTest, PushReplacesThenAddsAndLastsOneFrame) {
  clsTestObject object;
  place(object, 0.0f, 0.0f);
  object.setGravityScale(0.0f);
  object.getBody()->SetLinearVelocity(b2Vec2(1.0f, 0.0f));

  struct Step {
    float push;           // pixels per second this frame, 0 for none
    float afterPreStep;   // body x velocity the step starts with (m/s)
    float afterPostStep;  // body x velocity left for the next frame
    bool pushing;
  };
  const Step steps[] = {
      {3.0f, 0.03f, 0.0f, true},  // replaces 1.0; the whole push survives and is removed again
      {3.0f, 0.03f, 0.0f, true},  // adds to the 0 left over
      {0.0f, 0.0f, 0.0f, false},  // no push: the last step moved the body (before the correction)
      {50.0f, 0.5f, 0.0f, true},  // a fresh push after a push-free frame replaces again
  };
  int index = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(index++);
    if (s.push != 0.0f) object.setPush(clsVector3{s.push, 0.0f, 0.0f, 1.0f});
    updateTimeChannels();
    object.update();
    object.preStep();
    EXPECT_NEAR(object.getBody()->GetLinearVelocity().x, s.afterPreStep, 1e-6f);
    EXPECT_EQ(object.isPushing(), s.pushing);
    map.stepPhysics();
    object.postStep();
    EXPECT_NEAR(object.getBody()->GetLinearVelocity().x, s.afterPostStep, 1e-6f);
    EXPECT_EQ(object.getPush().x, 0.0f);
    EXPECT_EQ(object.getLastPush().x, s.push);
  }
}

TEST_F(ObjectBaseTest, PushingEndsWhenTheBodyIsSeenMovingAfterAPushFreeStep) {
  clsTestObject object;
  place(object, 0.0f, 0.0f);                           // falls under gravity
  object.setPush(clsVector3{0.0f, 0.0f, 5.0f, 1.0f});  // z only: no body change, still a push
  frame({&object});
  EXPECT_TRUE(object.isPushing());
  frame({&object});  // the push-free frame sees the falling body
  EXPECT_FALSE(object.isPushing());
  EXPECT_LT(object.getPosition().y, 0.0f);
}

TEST_F(ObjectBaseTest, StopWithoutBodyKeepsThePushAndWithABodyClearsIt) {
  clsTestObject loose;
  loose.init(&map);
  loose.setPush(clsVector3{4.0f, 5.0f, 0.0f, 1.0f});
  loose.stop();
  EXPECT_EQ(loose.getPush().x, 4.0f);

  clsTestObject bodied;
  place(bodied, 0.0f, 0.0f);
  bodied.getBody()->SetLinearVelocity(b2Vec2(2.0f, 3.0f));
  bodied.getBody()->SetAngularVelocity(1.0f);
  bodied.setPush(clsVector3{4.0f, 5.0f, 0.0f, 1.0f});
  bodied.stop();
  EXPECT_EQ(bodied.getBody()->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
  EXPECT_EQ(bodied.getBody()->GetAngularVelocity(), 0.0f);
  EXPECT_EQ(bodied.getPush().x, 0.0f);
}

TEST_F(ObjectBaseTest, FixedRotationBodyKeepsItsAngleUnlessForced) {
  clsTestObject object;
  place(object, 0.0f, 0.0f);
  object.getBody()->SetFixedRotation(true);
  object.setAngle(1.0f, false, false);
  EXPECT_EQ(object.getAngle(), 0.0f);
  EXPECT_EQ(object.getBody()->GetAngle(), 0.0f);
  object.setAngle(1.0f, false, true);
  EXPECT_EQ(object.getAngle(), 1.0f);
  EXPECT_FLOAT_EQ(object.getBody()->GetAngle(), 1.0f);
}

// The body moves into the other layer's world; with keepMotion its motion comes along.
TEST_F(ObjectBaseTest, LayerChangeCarriesTheBodyAndItsMotionAcrossWorlds) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    clsTestObject object;
    place(object, 150.0f, -20.0f);
    object.getBody()->SetLinearVelocity(b2Vec2(2.0f, -1.0f));
    object.getBody()->SetAngularVelocity(0.5f);
    const int bodiesBefore = layer(3).world().GetBodyCount();
    object.setLayer(5, keep);
    EXPECT_EQ(object.getLayer(), 5);
    EXPECT_EQ(layer(3).world().GetBodyCount(), bodiesBefore - 1);
    ASSERT_EQ(layer(5).world().GetBodyCount(), 1);
    b2Body* body = object.getBody();
    EXPECT_EQ(body->GetWorld(), &layer(5).world());
    EXPECT_EQ(getBodyObject(body), &object);
    EXPECT_NEAR(body->GetPosition().x, 1.5f, 1e-6f);
    EXPECT_NEAR(body->GetPosition().y, -0.2f, 1e-6f);
    EXPECT_EQ(body->GetLinearVelocity(), keep ? b2Vec2(2.0f, -1.0f) : b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(body->GetAngularVelocity(), keep ? 0.5f : 0.0f);
    object.release();
    EXPECT_EQ(layer(5).world().GetBodyCount(), 0);
  }
  clsTestObject bodiless;
  bodiless.init(&map);
  bodiless.setLayer(7, true);
  EXPECT_EQ(bodiless.getLayer(), 7);
}

TEST_F(ObjectBaseTest, FilterOverridesFollowEveryNewBody) {
  clsTestObject object;
  object.addFilterOverride(stcFilterOverride{0, 0x0004, 0x00F0, -2});
  place(object, 0.0f, 0.0f);
  const b2Filter filter = object.getBody()->GetFixtureList()->GetFilterData();
  EXPECT_EQ(filter.categoryBits, 0x0004);
  EXPECT_EQ(filter.maskBits, 0x00F0);
  EXPECT_EQ(filter.groupIndex, -2);
  object.setCategoryBit(0, true);
  object.setMaskBit(16, true);  // not a bit: ignored
  EXPECT_EQ(object.getBody()->GetFixtureList()->GetFilterData().categoryBits, 0x0005);
  EXPECT_EQ(object.getBody()->GetFixtureList()->GetFilterData().maskBits, 0x00F0);
  EXPECT_EQ(object.getGroupIndex(), -2);
}

TEST_F(ObjectBaseTest, SoundObjectIsMadeOnFirstUseAndGivenBackOnceAtRelease) {
  std::vector<std::string> calls;
  g_objectSoundHooks.newGameObject = [&] {
    calls.push_back("new");
    return 77u;
  };
  g_objectSoundHooks.releaseGameObject = [&](std::uint32_t id) { calls.push_back("release " + std::to_string(id)); };
  g_objectSoundHooks.postEvent = [&](std::uint32_t id, const char* name) {
    calls.push_back("event " + std::to_string(id) + " " + name);
  };
  g_objectSoundHooks.setPosition = [&](std::uint32_t, float x, float y, float z, const float* front, const float*) {
    calls.push_back("pos " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " + std::to_string(int(z)) +
                    " " + std::to_string(int(front[2])));
  };
  clsTestObject object;
  object.init(&map);
  object.setPositionValue(clsVector3{10.0f, 20.0f, 30.0f, 1.0f});
  object.postEvent("Play_A");
  object.postEvent("Play_B");
  object.release();
  object.release();
  const std::vector<std::string> expected = {
      "new", "pos -10 -20 30 -1", "event 77 Play_A", "event 77 Play_B", "event 77 Stop_All_Fade", "release 77"};
  EXPECT_EQ(calls, expected);
}

// An object initialised again without a release (a character set up twice) gives back what the
// first init's object made: no body or sound object is left naming it.
TEST_F(ObjectBaseTest, ASecondInitGivesBackTheBodyAndTheSoundObjectTheFirstMade) {
  std::vector<std::string> calls;
  g_objectSoundHooks.newGameObject = [] { return 77u; };
  g_objectSoundHooks.releaseGameObject = [&](std::uint32_t id) { calls.push_back("release " + std::to_string(id)); };
  clsTestObject object;
  place(object, 0.0f, 0.0f);
  object.postEvent("Play_A");
  ASSERT_EQ(layer(3).world().GetBodyCount(), 1);
  object.init(&map);
  EXPECT_EQ(layer(3).world().GetBodyCount(), 0) << "the first body is left naming the object";
  EXPECT_EQ(object.getBody(), nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{"release 77"});
  place(object, 0.0f, 0.0f);
  object.release();
  EXPECT_EQ(layer(3).world().GetBodyCount(), 0);
}

// The map goes before an object on it is released (its worlds are cleared and gone, and the body
// with them): whatever the object does next lets the gone body be.
TEST_F(ObjectBaseTest, AnObjectWhoseMapWentFirstLetsItsGoneBodyBe) {
  struct Case {
    const char* next;
    std::function<void(std::unique_ptr<clsTestObject>&)> act;
  };
  const Case cases[] = {
      {"initialised on another map", [this](auto& object) { place(*object, 0.0f, 0.0f); }},
      {"released", [](auto& object) { object->release(); }},
      {"destroyed without release", [](auto& object) { object.reset(); }},
      {"given a new body",
       [this](auto& object) {
         object->init(&map);
         object->setLayer(3, false);
         object->setBody(makeBody(layer(3), b2_dynamicBody), true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    clsMap other;
    other.createLayers(0);
    auto object = std::make_unique<clsTestObject>();
    object->init(&other);
    object->setLayer(3, false);
    object->setBody(makeBody(*other.getLayerWorld(3), b2_dynamicBody), false);
    other.release();
    c.act(object);
    if (object != nullptr) object->release();
    EXPECT_EQ(layer(3).world().GetBodyCount(), 0);
  }
}

TEST_F(ObjectBaseTest, BoundingBoxOfBodyFixturesAndAlwaysFixedForSlime) {
  clsTestObject object;
  object.init(&map);
  object.setLayer(3, false);
  b2Body* body = makeBody(layer(3), b2_dynamicBody, 500.0f, 500.0f);
  addBox(body, 40.0f, 20.0f, 10.0f, 0.0f);
  addBox(body, 200.0f, 200.0f, 0.0f, 0.0f, nullptr, true);
  object.attachBody(body);
  const stcIntRect solid = object.getBoundingBox(false);
  EXPECT_EQ((std::vector<int>{solid.x1, solid.y1, solid.x2, solid.y2}), (std::vector<int>{30, 10, -10, -10}));
  const stcIntRect all = object.getBoundingBox(true);
  EXPECT_EQ((std::vector<int>{all.x1, all.y1, all.x2, all.y2}), (std::vector<int>{100, 100, -100, -100}));

  clsTestObject slime(OBJECT_KIND_SLIME);
  const stcIntRect s = slime.getBoundingBox(true);
  EXPECT_EQ((std::vector<int>{s.x1, s.y1, s.x2, s.y2}), (std::vector<int>{40, 40, -40, -40}));
}

TEST_F(ObjectBaseTest, JointsAreMadeInTheLayerWorldAndFoundAndDestroyedByPartner) {
  clsTestObject a;
  clsTestObject b;
  clsTestObject c;
  place(a, 0.0f, 0.0f);
  place(b, 200.0f, 0.0f);
  place(c, 0.0f, 300.0f);
  b2Joint* ab = a.createDistanceJoint(&b, b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f), b2DistanceJointDef());
  ASSERT_NE(ab, nullptr);
  EXPECT_NEAR(static_cast<b2DistanceJoint*>(ab)->GetLength(), 2.0f, 1e-5f);
  b2PrismaticJointDef prismatic;
  prismatic.enableLimit = true;
  prismatic.lowerTranslation = -50.0f;
  prismatic.upperTranslation = 150.0f;
  auto* ac =
      static_cast<b2PrismaticJoint*>(a.createPrismaticJoint(&c, b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 1.0f), prismatic));
  ASSERT_NE(ac, nullptr);
  EXPECT_FLOAT_EQ(ac->GetLowerLimit(), -0.5f);
  EXPECT_FLOAT_EQ(ac->GetUpperLimit(), 1.5f);
  EXPECT_EQ(a.findJointWith(&b), ab);
  a.destroyJointsWith(&b);
  EXPECT_EQ(a.findJointWith(&b), nullptr);
  EXPECT_EQ(a.findJointWith(&c), ac);
  a.destroyAllJoints();
  EXPECT_EQ(layer(3).world().GetJointCount(), 0);
}

TEST_F(ObjectBaseTest, LocalAndWorldPointsWithAndWithoutBody) {
  clsTestObject loose;
  loose.init(&map);
  loose.setPositionValue(clsVector3{100.0f, 50.0f, 7.0f, 1.0f});
  loose.setAngleValue(1.5707964f);
  const clsVector3 local = loose.worldToLocal(clsVector3{100.0f, 60.0f, 7.0f, 1.0f});
  EXPECT_NEAR(local.x, 10.0f, 1e-4f);
  EXPECT_NEAR(local.y, 0.0f, 1e-4f);
  const clsVector3 back = loose.localToWorld(local);
  EXPECT_NEAR(back.x, 100.0f, 1e-4f);
  EXPECT_NEAR(back.y, 60.0f, 1e-4f);

  clsTestObject bodied;
  place(bodied, 100.0f, 50.0f);
  bodied.setAngle(1.5707964f, false, true);
  const clsVector3 l2 = bodied.worldToLocal(clsVector3{100.0f, 60.0f, 0.0f, 1.0f});
  EXPECT_NEAR(l2.x, 10.0f, 1e-3f);
  EXPECT_NEAR(l2.y, 0.0f, 1e-3f);
}

// Places come from stage records, scripts and the physics: x and y are held to the farthest place
// any stage has, and a coordinate that is no number keeps the old one, body and all, so that every
// use of a place in whole pixels stays inside the int range. The depth is left as it is.
TEST_F(ObjectBaseTest, APlaceFartherOutThanAnyStageIsHeldAndNoNumberKeepsTheOldOne) {
  constexpr float kFar = 1.0e7f;
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    clsVector3 wanted;
    clsVector3 held;
  };
  const Case cases[] = {
      {"inside", {-250.5f, 9.0e6f, -3.0e9f, 1.0f}, {-250.5f, 9.0e6f, -3.0e9f, 1.0f}},
      {"the int limit of a record", {2147483648.0f, -2147483648.0f, 0.0f, 1.0f}, {kFar, -kFar, 0.0f, 1.0f}},
      {"endless", {-INFINITY, INFINITY, 0.0f, 1.0f}, {-kFar, kFar, 0.0f, 1.0f}},
      {"no number", {nan, nan, 5.0f, 1.0f}, {100.0f, 50.0f, 5.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool withBody : {false, true}) {
      clsTestObject object;
      if (withBody) {
        place(object, 100.0f, 50.0f);
      } else {
        object.init(&map);
        object.setPositionValue(clsVector3{100.0f, 50.0f, 0.0f, 1.0f});
      }
      object.setPosition(c.wanted, false);
      const clsVector3 p = object.getPosition();
      EXPECT_EQ((std::vector<float>{p.x, p.y, p.z}), (std::vector<float>{c.held.x, c.held.y, c.held.z}));
      if (withBody) {
        EXPECT_FLOAT_EQ(object.getBody()->GetPosition().x * PTM_RATIO, c.held.x);
        EXPECT_FLOAT_EQ(object.getBody()->GetPosition().y * PTM_RATIO, c.held.y);
      }
      object.setPositionValue(c.wanted);
      EXPECT_EQ(object.getPosition().x, c.held.x);
      object.release();
    }
  }
}

}  // namespace
}  // namespace Tavrin
