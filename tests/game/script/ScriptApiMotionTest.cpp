// Object motion, physics and trace as scripts see them: walks, tweened moves and turns, velocities,
// filter bits, body switches, centre positions and the trace link; unbound ids answer nothing.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <numbers>

#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Map.h"
#include "game/world/Transition.h"
#include "tests/game/script/ScriptApiTestSupport.h"

namespace {

using namespace Tavrin;
using Answers = std::vector<std::string>;
using scripttest::ScriptApiTest;

// Scripts give angles in degrees while the objects hold radians; this factor converts the expected
// values.
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

// Sets up places whose numbers the tests calculate with: object 6 at (1, 2, 3), object 7 at (100,
// 0, 0) and point 5 at (-50, 10, 0). Only object 4 has a physics body, so calls can be tried both
// with and without one.
class ScriptApiMotionTest : public ScriptApiTest {
 protected:
  ScriptApiMotionTest() {
    // The layers have to exist before anything else here, since the body is created in the world
    // of layer 3.
    map.createLayers(0);
    // Id 4: a dynamic object with a 40 x 40 box in layer 3; ids 6 and 7: plain objects without body.
    body.init(&map);
    body.setLayer(3, false);
    body.setPositionValue(clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* b = map.getLayerWorld(3)->world().CreateBody(&def);
    b2PolygonShape shape;
    // SetAsBox takes half sizes, so 0.2 gives a side of 0.4 in Box2D units, which is 40 at 100 to
    // the unit.
    shape.SetAsBox(0.2f, 0.2f);
    b->CreateFixture(&shape, 1.0f);
    body.setBody(b, false);
    plain.init(&map);
    other.init(&map);
    plain.setPosition(clsVector3{1.0f, 2.0f, 3.0f, 1.0f}, false);
    other.setPosition(clsVector3{100.0f, 0.0f, 0.0f, 1.0f}, false);
    objects[4] = &body;
    objects[6] = &plain;
    objects[7] = &other;
    points[5] = clsVector3{-50.0f, 10.0f, 0.0f, 1.0f};
  }
  ~ScriptApiMotionTest() override {
    if (script.running_) script.stop();
    // The body lives in a world of the map, so it is let go while the map still exists.
    body.release();
  }
  clsVector3 at(const clsObject& object) const { return object.getPosition(); }

  // Declared before the objects, so it is destroyed after them: they were initialised with a
  // pointer to it.
  clsMap map;
  clsObject body;
  clsObject plain;
  clsObject other;
};

TEST_F(ScriptApiMotionTest, AnUnboundIdAnswersNothing) {
  for (const char* expression : {"CharWalkIsEnd(9)", "CharGetVelocity(9)", "CharGetEnable(9)", "CharIsGround(9)",
                                 "CharIsGentleGround(9)", "CharGetCenterPos(9)", "CharSetPos(9, 5, 0, 0, 0)"}) {
    SCOPED_TRACE(expression);
    EXPECT_TRUE(call(expression).empty());
  }
  call("nil", "CharSetTrace(9, 6, 0, 0, 0) CharMove(9, 5, 0, 0, 0, 0, 0) CharRot(9, 10, 0, 0)");
  // Object 6 is named as the parent of an unbound id; the refused trace must not move it either.
  EXPECT_EQ(at(plain).x, 1.0f);
}

TEST_F(ScriptApiMotionTest, MovesAndTurnsReachTheirTargetAtOnceWithoutDuration) {
  struct Case {
    const char* expression;
    clsVector3 position;
  };
  // An offset is added to the base: point 5 at (-50, 10, 0) plus (1, 1, 1) is (-49, 11, 1). The
  // middle move goes a share of the way from the present place to the base: half of the way from
  // (1, 2, 3) to (100, 0, 0) is (50.5, 1, 1.5), and share 0 stays put.
  const Case cases[] = {
      {"CharMove(6, 5, 1, 1, 1, 0, 0)", {-49.0f, 11.0f, 1.0f, 1.0f}},
      {"CharMove(6, 8, 1, 1, 1, 0, 0)", {1.0f, 1.0f, 1.0f, 1.0f}},  // unknown base: the origin
      {"CharSetPos(6, 7, 0, 5, 0)", {100.0f, 5.0f, 0.0f, 1.0f}},
      {"CharMoveMidPos(6, 7, 0, 0, 0, 0, 0, 0.5)", {50.5f, 1.0f, 1.5f, 1.0f}},
      {"CharMoveMidPos(6, 7, 0, 0, 0, 0, 0, 0)", {1.0f, 2.0f, 3.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // The middle moves start from the present place, so each case needs the same start.
    plain.setPosition(clsVector3{1.0f, 2.0f, 3.0f, 1.0f}, false);
    call(c.expression);
    EXPECT_FLOAT_EQ(at(plain).x, c.position.x);
    EXPECT_FLOAT_EQ(at(plain).y, c.position.y);
    EXPECT_FLOAT_EQ(at(plain).z, c.position.z);
  }
  // Starting from 30 degrees tells the two turns apart: the relative one adds 90 and ends at 120,
  // the absolute one ends at -45 whatever came before.
  plain.setAngle(30.0f * kDegree, false, true);
  call("CharRot(6, 90, 0, 0)");
  EXPECT_NEAR(plain.getAngle(), 120.0f * kDegree, 1e-5);
  call("CharRotAbs(6, -45, 0, 0)");
  EXPECT_NEAR(plain.getAngle(), -45.0f * kDegree, 1e-5);
}

TEST_F(ScriptApiMotionTest, DurationsInTwoFrameUnitsAreDoubledAndFrameDurationsAreNot) {
  struct Case {
    const char* expression;
    int frames;
  };
  // The tweens count on channel B, which ticks every frame here.
  const Case cases[] = {
      {"CharMove(6, 7, 0, 0, 0, 15, 0)", 30},          {"CharMoveMidPos(6, 7, 0, 0, 0, 30, 0, 1)", 30},
      {"CharTraceRot(6, 0, 0, 90, 30, 0)", 60},        {"CharTraceRotAbs(6, 0, 0, 90, 30, 0)", 30},
      {"CharTraceScale(6, 200, 200, 100, 15, 0)", 30}, {"CharRot(6, 90, 15, 0)", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    plain.setPosition(clsVector3{1.0f, 2.0f, 3.0f, 1.0f}, false);
    plain.setAngle(0.0f, false, true);
    // The trace values go back with duration 0, at once. Two cases in a row turn the trace to 90
    // degrees, so without this the second would count as done at frame 0.
    plain.traceRotateTo(0.0f, 0, clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
    plain.traceScaleTo(0.0f, 0, clsVector3{1.0f, 1.0f, 1.0f, 1.0f});
    call(c.expression);
    // Each case drives just one of these four values while the others are reset, so whichever
    // reaches its target ends the count. The comparison is exact because a finished tween must
    // land on the target itself.
    auto done = [&] {
      return at(plain).x == 100.0f || plain.getAngle() == 90.0f * kDegree ||
             plain.getTraceRotation().z == 90.0f * kDegree || plain.getTraceScale().x == 2.0f;
    };
    int frames = 0;
    while (!done() && frames < 200) {
      // The channels tick before the object updates, so that the tween sees the new frame; the
      // limit of 200 ends a move that never arrives.
      updateTimeChannels();
      plain.update();
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
  }
}

TEST_F(ScriptApiMotionTest, EasingInPercentBendsTheMoveAlongTheCurve) {
  // 50 percent is the curve 0.5: after half the frames the object is well short of halfway.
  call("CharMove(6, 7, 0, 0, 0, 10, 50)");
  // Ten frames are half of the move, because its duration of 10 units is doubled to 20 frames.
  for (int frame = 0; frame < 10; ++frame) {
    updateTimeChannels();
    plain.update();
  }
  const float share = transitionShare(10.0f, 20.0f, 0.5f);
  // Without easing the share would be 0.5, so this bound makes sure the curve really bends the
  // move before the place is compared with it.
  EXPECT_LT(share, 0.2f);
  // The move covers the 99 from x = 1 to x = 100, so the place is the start plus that share of 99.
  EXPECT_NEAR(at(plain).x, 1.0f + 99.0f * share, 0.5f);
}

TEST_F(ScriptApiMotionTest, WalksStartStopAndTakeTheAccelerationGiven) {
  EXPECT_EQ(call("CharWalkIsEnd(6)", "CharWalk(6, 7, 500, 0, 0, 3)"), (Answers{"false"}));
  EXPECT_TRUE(plain.isWalking());
  EXPECT_EQ(plain.walkSpeed(), 1.5f);
  call("nil", "CharSetAutoChangeWalkAccele(6, false) CharSetWalkAccele(6, 10)");
  plain.update();
  // One update with the acceleration of 10 raises the speed from 1.5 by a tenth of it, 0.15.
  EXPECT_FLOAT_EQ(plain.walkSpeed(), 1.65f);
  EXPECT_EQ(call("CharWalkIsEnd(6)", "CharWalkEnd(6)"), (Answers{"true"}));
  EXPECT_FALSE(plain.isWalking());
}

TEST_F(ScriptApiMotionTest, VelocityGravityAndBodySwitchesActOnTheBodyAndSkipObjectsWithout) {
  // Setting replaces the velocity and adding builds on it: (2, 3) plus (1, 1) is (3, 4).
  EXPECT_EQ(call("CharGetVelocity(4)", "CharSetVelocity(4, 2, 3) CharAddVelocity(4, 1, 1)"), (Answers{"3", "4"}));
  // An object without a body answers zeros, unlike an unbound id, which answers nothing.
  EXPECT_EQ(call("CharGetVelocity(6)", "CharSetVelocity(6, 2, 3)"), (Answers{"0", "0"}));
  call("nil", "CharSetGravity(4, 0.5) CharRotFix(4, 1) CharSetBodyActive(4, false)");
  EXPECT_EQ(body.getGravityScale(), 0.5f);
  EXPECT_TRUE(body.getBody()->IsFixedRotation());
  EXPECT_FALSE(body.getBody()->IsEnabled());
  // The switches take numbers as well as booleans, and 0 has to mean off although Lua itself
  // counts 0 as true. The calls on object 6 have no body to act on and must pass without effect.
  call("nil", "CharRotFix(4, 0) CharSetBodyActive(4, 1) CharRotFix(6, 1) CharSetBodyActive(6, false)");
  EXPECT_FALSE(body.getBody()->IsFixedRotation());
  EXPECT_TRUE(body.getBody()->IsEnabled());
}

TEST_F(ScriptApiMotionTest, PlacesAndVelocitiesThatAreNotFiniteNumbersAreRefused) {
  // In Lua 0/0 is not a number and 1/0 is infinite. 1e39 is still finite as a Lua number, but it
  // is past the largest float, about 3.4e38, so a check made before narrowing would let it
  // through.
  const char* const calls[] = {
      "CharSetPos(4, 4, 0/0, 0, 0)",      "CharSetPos(4, 4, 0, 1e39, 0)",
      "CharSetPos(4, 4, 0, 0, -1/0)",     "CharSetVelocity(4, 0/0, 1)",
      "CharSetVelocity(4, 1, 1e39)",      "CharAddVelocity(4, 1/0, 0)",
      "CharAddVelocity(4, 0, 0/0)",       "CharMove(4, 4, 0/0, 0, 0, 0, 0)",
      "CharMove(4, 4, 1e39, 0, 0, 4, 0)", "CharMoveMidPos(4, 4, 10, 0, 0, 0, 0, 0/0)",
  };
  for (const char* expression : calls) {
    SCOPED_TRACE(expression);
    body.setPosition(clsVector3{5.0f, 6.0f, 0.0f, 1.0f}, false);
    body.getBody()->SetLinearVelocity(b2Vec2(0.5f, -0.5f));
    call("nil", expression);
    // Eight updates match the timed move's 4 units doubled; the place has to hold after the object
    // has updated, not only right after the call.
    for (int i = 0; i < 8; ++i) body.update();
    EXPECT_EQ(at(body).x, 5.0f);
    EXPECT_EQ(at(body).y, 6.0f);
    EXPECT_EQ(at(body).z, 0.0f);
    // Nothing here steps the physics world, so gravity cannot change the velocity and it can be
    // compared exactly.
    EXPECT_EQ(body.getBody()->GetLinearVelocity(), b2Vec2(0.5f, -0.5f));
  }
}

TEST_F(ScriptApiMotionTest, FilterBitsTakeWholeWordsOrSingleBitsUpTo15) {
  struct Case {
    const char* calls;
    std::uint16_t category;
    std::uint16_t mask;
  };
  // Traced from the top: 0x10003 keeps only its low 16 bits, 0x0003; bit 4 adds 0x10 and gives
  // 0x13; bits 16 and -1 are out of range and change nothing; clearing bit 2 takes 0x04 from 0x34
  // and leaves 0x30.
  const Case cases[] = {
      {"CharSetCategoryBits(4, 0x12, 0x34)", 0x12, 0x34},
      {"CharSetCategoryBit(4, 0x10003)", 0x0003, 0x34},
      {"CharChangeCategoryBit(4, 4, true)", 0x0013, 0x34},
      {"CharChangeCategoryBit(4, 16, true) CharChangeMaskBit(4, -1, true)", 0x0013, 0x34},
      {"CharChangeMaskBit(4, 2, false)", 0x0013, 0x30},
      {"CharSetMaskBit(4, 0xFF)", 0x0013, 0xFF},
  };
  for (const Case& c : cases) {  // in order: each builds on the one before
    SCOPED_TRACE(c.calls);
    call("nil", c.calls);
    // Read from the Box2D fixture itself, to show that the bits reach the physics and not just the
    // object.
    const b2Filter filter = body.getBody()->GetFixtureList()->GetFilterData();
    EXPECT_EQ(filter.categoryBits, c.category);
    EXPECT_EQ(filter.maskBits, c.mask);
  }
}

TEST_F(ScriptApiMotionTest, LayersEnableGroundAndCentre) {
  call("nil", "CharSetLayer(4, 5)");
  EXPECT_EQ(body.getLayer(), 5);
  call("nil", "CharSetLayer(4, 10) CharSetLayer(4, -1)");
  // Layers 10 and -1 are refused, and the object stays in the layer it had.
  EXPECT_EQ(body.getLayer(), 5);
  EXPECT_EQ(call("CharGetEnable(6)", "CharSetEnable(6, false)"), (Answers{"false"}));
  EXPECT_EQ(call("CharGetEnable(6)", "CharSetEnable(6, 1)"), (Answers{"true"}));
  EXPECT_EQ(call("CharIsGround(4), CharIsGentleGround(4)"), (Answers{"false", "false"}));

  stage.girl.setPosition(clsVector3{100.0f, 200.0f, 0.0f, 1.0f}, false);
  // The centre of the girl under id 0 lies 90 above her position, 200 plus 90; the plain object
  // below answers its position unchanged.
  EXPECT_EQ(call("CharGetCenterPos(0)"), (Answers{"100", "290", "0"}));
  EXPECT_EQ(call("CharGetCenterPos(6)"), (Answers{"1", "2", "3"}));
}

TEST_F(ScriptApiMotionTest, TracedObjectsJumpToTheirPlaceAndFollowTheirParent) {
  call("nil", "CharSetTrace(6, 7, 10, 0, 0)");
  EXPECT_EQ(plain.getTraceParent(), &other);
  // The jump comes with the call, before any update: the parent's 100 plus the offset 10. Later
  // moves of the parent show only once the child updates.
  EXPECT_EQ(at(plain).x, 110.0f);
  other.setPosition(clsVector3{200.0f, 0.0f, 0.0f, 1.0f}, false);
  plain.update();
  EXPECT_EQ(at(plain).x, 210.0f);

  call("nil", "CharDeleteTrace(6)");
  EXPECT_EQ(plain.getTraceParent(), nullptr);
  // Deleting the link leaves the object where the trace had put it.
  EXPECT_EQ(at(plain).x, 210.0f);

  // Keeping the present offset: no jump, then the same moves as the parent.
  plain.setPosition(clsVector3{5.0f, 5.0f, 0.0f, 1.0f}, false);
  call("nil", "CharSetTraceDirect(6, 7)");
  EXPECT_EQ(at(plain).x, 5.0f);
  EXPECT_EQ(at(plain).y, 5.0f);
  // The offset kept is 5 minus 200, or -195, so moving the parent to 210 brings the object to 15.
  other.setPosition(clsVector3{210.0f, 0.0f, 0.0f, 1.0f}, false);
  plain.update();
  EXPECT_EQ(at(plain).x, 15.0f);

  // No parent when the parent is unbound or the object itself.
  call("nil", "CharDeleteTrace(6) CharSetTrace(6, 9, 1, 0, 0) CharSetTrace(6, 6, 1, 0, 0) CharSetTraceDirect(6, 6)");
  EXPECT_EQ(plain.getTraceParent(), nullptr);
  EXPECT_EQ(at(plain).x, 15.0f);
}

TEST_F(ScriptApiMotionTest, CollisionTypeChangesOnlyAnimatedGimmicks) {
  clsMapGimmick_Anime gimmick;
  // Cleared first, so that the 1 checked below can only come from the call.
  gimmick.bodyDirty = 0;
  objects[8] = &gimmick;
  call("nil", "CharSetCollisionType(8, 2) CharSetCollisionType(6, 2)");
  EXPECT_EQ(gimmick.bodyKind, 2);
  EXPECT_EQ(gimmick.bodyDirty, 1);
  // The gimmick is local to this test and dies before the fixture's destructor runs, so the script
  // that can reach it through id 8 is stopped here.
  script.stop();
}

}  // namespace
