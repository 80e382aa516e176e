// Physical devices: the spring (plate, working zone, charge, slow motion), the pendulum (pivot,
// motor turning back at two angles) and the crane (rope from its anchor, winding between its
// limits, holding and grabbing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "game/gimmick/GimmickActionsSpring.h"
#include "game/world/TimeChannels.h"
#include "game/world/physics/PhysicsAdapter.h"
#include "tests/game/gimmick/GimmickDeviceTestSupport.h"
#include "tests/game/gimmick/GimmickStageActionSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin::springtest {
namespace {

using gimmicktest::boxShape;
using gimmicktest::kOther;
using gimmicktest::kOwner;
using gimmicktest::kStage;
using tools::gimmickRecord;

using Args = std::vector<std::pair<int, int>>;
// Puts each device on a stage with real Box2D bodies, starts it with a trigger and compares its
// phase, joints, motions and recorded sounds with worked-out values. frame() advances the whole
// stage including physics, while a direct update() runs the action alone, which keeps positions
// and speeds exact. The pendulum and the crane need a run with INVOKER_NONE before anything else,
// since that run creates their joint or rope; the spring is started with kEventActionTrigger.
// Positions are in pixels, 100 to the metre, so 300 here reads as 3.0 on a body.
constexpr float kPi = std::numbers::pi_v<float>;
// Local ids of the extra gimmicks on the stage. Actions find their partners by these numbers, as
// the crane does with its switch in args[0] and its anchor in args[1].
constexpr int kBox = 12;
constexpr int kAnchor = 13;
constexpr int kSwitch = 14;
constexpr int kLoad = 15;

// A plate 100 x 20 centred on the place (hit kind 0) with a working zone 100 x 10 on top of it
// (hit kind 5, a sensor), in every sequence the spring plays.
class clsPlateActor : public gimmicktest::clsFakeActor {
 public:
  clsPlateActor() {
    set = stcHitAreaSet{};
    stcHitAreaKey plate;
    plate.hitType = 1;
    plate.width = 100;
    plate.height = 20;
    plate.pivotX = 50.0f;
    plate.pivotY = 10.0f;
    stcHitAreaKey zone = plate;
    zone.height = 10;
    zone.pivotY = 5.0f;
    // Offsets grow downwards here. The plate covers -10 to 10, and the zone, 10 high around -15,
    // covers -20 to -10, so it lies directly on the plate's upper edge.
    zone.y = -15.0f;
    zone.hitBit = 5;
    set.keys = {plate, zone};
    stcHitAreaPart platePart;
    std::memcpy(platePart.tag, "plate", 5);
    platePart.keyCount = 1;
    // Links the two parts: the plate uses key 0 and names part 1 as its sibling, and the zone
    // starts at key 1. The indices must follow the order of the keys and parts lists.
    platePart.nextSibling = 1;
    stcHitAreaPart zonePart;
    std::memcpy(zonePart.tag, "zone", 4);
    zonePart.firstKey = 1;
    zonePart.keyCount = 1;
    set.parts = {platePart, zonePart};
    // All the motions share index 0, so the shape stays the same when the spring changes its
    // motion.
    for (const int motion : {4, 1000, 1100, 1101, 1110}) {
      set.sequences.push_back({static_cast<std::uint16_t>(motion), 0});
    }
  }
  // Tells the zone from the plate by the part tag stored on the fixture. Four bytes are enough, as
  // the tags differ from the first letter, and a fixture without a tag counts as kind 0.
  int fixtureHitKind(const b2Fixture* fixture) const override {
    const void* tag = getFixtureUserData(fixture);
    return tag != nullptr && std::memcmp(tag, "zone", 4) == 0 ? 5 : 0;
  }
};

class GimmickActionsSpringTest : public gimmicktest::ActionStageFixture {
 protected:
  void SetUp() override {
    ActionStageFixture::SetUp();
    // The devices' sounds show up in the recorder under names such as se146, which is what
    // soundCount looks for.
    gimmicktest::addSoundRows({82, 146, 147, 165, 274, 276});
  }
  void TearDown() override {
    // The time factor is global, and the slow-motion cases leave it at 2, which would slow down
    // later tests.
    g_timeChannels[TIME_CHANNEL_A].factor = 1.0f;
    ActionStageFixture::TearDown();
  }
  // Hides the base version so that every stage here begins with a wide map rectangle ahead of the
  // given records.
  void build(std::vector<stcMapGimmick> records) {
    records.insert(records.begin(), gimmicktest::wideMapRect(kStage));
    ActionStageFixture::build(records);
  }
  // Records store positions with the opposite sign, so callers pass world coordinates and both are
  // negated here: y 300 is stored as -300 and gives a body at 3 m.
  static stcMapGimmick device(int type, const Args& args, int x, int y, int motion = 4, int localId = kOwner) {
    stcMapGimmick r = caller(type, args, localId, MAP_GIMMICK_KIND_ANIME);
    r.posX = -x;
    r.posY = -y;
    r.animeSeq = motion;
    r.mass = 100;
    return r;
  }
  static stcMapGimmick animated(int localId, int x, int y, int bodyType = 0) {
    stcMapGimmick r = gimmicktest::animatedRecord(kStage, localId, x, y, bodyType);
    r.rotatable = 1;
    return r;
  }
  // The spring and the crane both keep their phase in gimmickState, so one reader serves both.
  int phase(int localId = kOwner) const { return gimmick(localId)->gimmickState; }
  // Counts exact matches over the whole list, so tests that loop over cases must clear sounds
  // between them.
  int soundCount(const char* name) const {
    int n = 0;
    for (const auto& s : sounds) n += s.what == name ? 1 : 0;
    return n;
  }
};

// ---- the spring ----

TEST(SpringThrow, TheThrowLeavesAtTheRecordsAnglePlusNinetyDegreesMirroredByItsScale) {
  struct Case {
    int power;
    std::int32_t angle;
    std::int32_t scaleX;
    float vx;
    float vy;
  };
  // 3 m/s along a diagonal gives about 2.12 on each axis. Power 300 at 45 degrees leaves at 135,
  // hence (-r, r); a scale of -100 mirrors x to +r, and a scale of 0 counts as mirrored too.
  const float r = 3.0f / std::sqrt(2.0f);
  const Case cases[] = {
      {300, 0, 100, 0.0f, 3.0f}, {300, 45, 100, -r, r},       {300, 45, -100, r, r},
      {300, 45, 0, r, r},        {150, -90, 100, 1.5f, 0.0f}, {-200, 0, 100, 0.0f, -2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.power) + " at " + std::to_string(c.angle) + " scale " + std::to_string(c.scaleX));
    const b2Vec2 v = clsGimmickAction_Spring::throwVelocity(c.power, c.angle, c.scaleX);
    EXPECT_NEAR(v.x, c.vx, 1e-5f);
    EXPECT_NEAR(v.y, c.vy, 1e-5f);
  }
}

class SpringTest : public GimmickActionsSpringTest {
 protected:
  void SetUp() override {
    GimmickActionsSpringTest::SetUp();
    // Has to be set before the stage is built, since the gimmicks take their actors from it.
    // Ownership goes to the caller, and the test keeps only a bare pointer for actorOf.
    g_gimmickActorFactory = [this] {
      auto actor = std::make_unique<clsPlateActor>();
      actors.push_back(actor.get());
      return actor;
    };
  }
  // The spring at (0, 0) and a 20 x 20 box (kind 1, 1 kg) that falls onto its plate.
  void buildSpring(const Args& args) {
    // The box spans 40 to 60 in height and the plate's top is at 10, so it falls through the
    // working zone, whose top is at 20, before it lands.
    build({device(89, args, 0, 0, 1000), boxShape(kBox, -10, 40, 20, 20, 1, 100)});
    // Running without a press of its own.
    ASSERT_TRUE(runWith(kEventActionTrigger, gimmick(kOwner)));
  }
  // Updates until the spring reaches `wanted` (at most `limit`); the count, or -1.
  int updatesUntil(int wanted, int limit) {
    // The phase is read after each frame, so a result of 1 means the very next update. A phase
    // already reached is not reported as 0.
    for (int i = 1; i <= limit; ++i) {
      frame();
      if (phase() == wanted) return i;
    }
    return -1;
  }
};

TEST_F(SpringTest, AGimmickOnTheSpringFiresItAfterItsChargeAndTheZoneThrowsIt) {
  struct Case {
    const char* name;
    Args args;
    float slowness;  // of the characters' time
    int pressedToFiring;
    float vy;
  };
  const Case cases[] = {
      {"no charge: at once, 3 m/s", {}, 1.0f, 1, 3.0f},
      {"charge 5: ten frames later", {{1, 5}}, 1.0f, 11, 3.0f},
      {"power 500", {{2, 500}}, 1.0f, 1, 5.0f},
      {"slow motion: half the power", {{2, 500}}, 2.0f, 1, 2.5f},
      {"slow motion with its own power", {{2, 500}, {3, 120}}, 2.0f, 1, 1.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    // These are bare pointers to actors of the stage just released, so they have to go before the
    // next build adds new ones.
    actors.clear();
    sounds.clear();
    g_timeChannels[TIME_CHANNEL_A].factor = 1.0f;
    buildSpring(c.args);
    ASSERT_GT(updatesUntil(SPRING_PRESSED, 60), 0) << "the box never landed";
    EXPECT_EQ(actorOf(kOwner).currentMotion, 1100);
    EXPECT_EQ(soundCount("se146"), 1);
    // Records that the load is a gimmick. Such a load fires the spring by itself, while a
    // character alone does not, as the next test shows.
    EXPECT_TRUE(actionAs<clsGimmickAction_Spring>().gimmickOnTop);
    EXPECT_EQ(updatesUntil(SPRING_FIRING, 30), c.pressedToFiring);
    EXPECT_EQ(actorOf(kOwner).currentMotion, 1110);
    // Slowed only after the charge has run, so the factor has to be read at the moment of the
    // throw. Power 500 at factor 2 gives 2.5 m/s, but a slow-motion power of 120 is taken as it is
    // and gives 1.2.
    g_timeChannels[TIME_CHANNEL_A].factor = c.slowness;
    const float vxBefore = gimmick(kBox)->getLinearVelocity().x;
    // Only the action is updated: a physics step would add gravity to the thrown speed and spoil
    // the comparison.
    action().update();
    EXPECT_EQ(phase(), SPRING_RECOVERING);
    EXPECT_NEAR(gimmick(kBox)->getLinearVelocity().y, c.vy, 1e-5f);
    EXPECT_NEAR(gimmick(kBox)->getLinearVelocity().x, vxBefore, 1e-5f);
    // The recovery ends on the update that finds this key type on the actor, and the spring
    // returns to idle with motion 1000.
    actorOf(kOwner).keyType = 8;
    action().update();
    EXPECT_EQ(phase(), SPRING_IDLE);
    EXPECT_EQ(actorOf(kOwner).currentMotion, 1000);
  }
}

TEST_F(SpringTest, ALoadThatStepsOffLetsTheSpringGoAfter30FramesWithoutFiring) {
  build({device(89, {}, 0, 0, 1000)});
  ASSERT_TRUE(runWith(kEventActionTrigger, gimmick(kOwner)));
  placeCharacter(giant, 0.0f, 35.0f);
  ASSERT_GT(updatesUntil(SPRING_PRESSED, 30), 0);
  EXPECT_FALSE(actionAs<clsGimmickAction_Spring>().gimmickOnTop) << "a character is no gimmick";
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_EQ(phase(), SPRING_PRESSED) << "a character alone fires it only with a jump";
  // 500 pixels to the side is far outside the plate, which reaches only 50 from its centre.
  giant.setPosition(clsVector3{500.0f, 35.0f, 0.0f, 1.0f}, false);
  // Counted from the move itself, so the total is two updates more than the 30 frames in the
  // test's name.
  EXPECT_EQ(updatesUntil(SPRING_RECOVERING, 60), 32);
  // Letting go plays 1101, which tells this path from firing with its 1110.
  EXPECT_EQ(actorOf(kOwner).currentMotion, 1101);
}

TEST_F(SpringTest, ItsTriggersPressOrFireItOnlyFromTheRightPhases) {
  struct Case {
    int phaseBefore;
    int trigger;
    int phaseAfter;
  };
  const Case cases[] = {
      {SPRING_IDLE, INVOKER_CALL_GIMMICK, SPRING_FIRING},
      {SPRING_PRESSED, INVOKER_CALL_GIMMICK, SPRING_FIRING},
      {SPRING_RECOVERING, INVOKER_CALL_GIMMICK, SPRING_RECOVERING},
      {SPRING_IDLE, INVOKER_NONE, SPRING_PRESSED},
      {SPRING_IDLE, INVOKER_CALL_CHARA, SPRING_PRESSED},
      {SPRING_PRESSED, INVOKER_NONE, SPRING_PRESSED},
      {SPRING_IDLE, kEventActionTrigger, SPRING_IDLE},
      {SPRING_IDLE, INVOKER_TOUCH_START, SPRING_IDLE},
  };
  build({device(89, {}, 0, 0, 1000)});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.phaseBefore) + " trigger " + std::to_string(c.trigger));
    // The phase is written directly, so one stage serves every row and no row depends on how the
    // phase would normally be reached.
    gimmick(kOwner)->gimmickState = c.phaseBefore;
    // A trigger that does not fit the phase still returns true: it is ignored, not failed.
    EXPECT_TRUE(runWith(c.trigger, gimmick(kOwner)));
    EXPECT_EQ(phase(), c.phaseAfter);
  }
}

// ---- the pendulum ----

TEST_F(GimmickActionsSpringTest, APendulumSwingsOnItsPivotWithAMotorOnlyWhenBothMotorArgsAreSet) {
  struct Case {
    const char* name;
    Args args;
    bool motor;
  };
  const Case cases[] = {
      {"speed and torque", {{2, 150}, {3, 5000}}, true},
      {"speed only", {{2, 150}}, false},
      {"neither", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    stcMapGimmick r = device(90, c.args, 0, 300);
    r.bodyType = 1;
    r.rotatable = 1;
    build({r});
    auto& pendulum = actionAs<clsGimmickAction_Pendulum>();
    // The set-up run, which creates the pivot body and the joint that the checks below look at.
    ASSERT_TRUE(runWith(INVOKER_NONE, gimmick(kOwner)));
    ASSERT_NE(pendulum.pivotBody, nullptr);
    EXPECT_EQ(pendulum.pivotBody->GetType(), b2_staticBody);
    EXPECT_TRUE(pendulum.pivotBody->GetFixtureList()->IsSensor());
    // With an empty mask on a sensor, the pivot only holds the joint and never collides with the
    // swinging body or anything else.
    EXPECT_EQ(pendulum.pivotBody->GetFixtureList()->GetFilterData().maskBits, 0);
    EXPECT_FLOAT_EQ(pendulum.pivotBody->GetPosition().y, 3.0f);
    b2RevoluteJoint* joint = pendulum.findJoint();
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->IsMotorEnabled(), c.motor);
    if (c.motor) {
      // Both arguments are in hundredths: 150 becomes a speed of 1.5 and 5000 a torque of 50.
      EXPECT_FLOAT_EQ(joint->GetMotorSpeed(), 1.5f);
      EXPECT_FLOAT_EQ(joint->GetMaxMotorTorque(), 50.0f);
    }
    // A new body of the gimmick gets the joint again before the next step.
    anime(kOwner)->setAnimeSeq(4);
    frame();
    // The joint is looked up again because Box2D destroys a body's joints together with the body,
    // so the earlier pointer may no longer be used.
    ASSERT_NE(pendulum.findJoint(), nullptr);
    EXPECT_EQ(pendulum.findJoint()->IsMotorEnabled(), c.motor);
  }
}

TEST_F(GimmickActionsSpringTest, APendulumsMotorTurnsBackAtEachOfItsTwoAngles) {
  stcMapGimmick r = device(90, {{0, 30}, {1, -20}, {2, 100}, {3, 5000}}, 0, 300);
  r.bodyType = 1;
  r.rotatable = 1;
  build({r});
  auto& pendulum = actionAs<clsGimmickAction_Pendulum>();
  ASSERT_TRUE(runWith(INVOKER_NONE, gimmick(kOwner)));
  struct Step {
    float degrees;
    float speedAfter;
  };
  // The direction changes only beyond a limit and then holds: it turns at 30.5, keeps going back
  // at 40 and -19.9, turns again at -20.5 and once more at 31.
  const Step steps[] = {{10.0f, 1.0f},   {29.9f, 1.0f},  {30.5f, -1.0f}, {40.0f, -1.0f},
                        {-19.9f, -1.0f}, {-20.5f, 1.0f}, {-25.0f, 1.0f}, {31.0f, -1.0f}};
  int turns = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.degrees);
    b2Body* body = gimmick(kOwner)->getBody();
    // Sets the angle by hand, and update() runs without a physics step, so the action sees exactly
    // this angle.
    body->SetTransform(body->GetPosition(), s.degrees * kPi / 180.0f);
    const float before = pendulum.motorSpeed;
    pendulum.update();
    EXPECT_FLOAT_EQ(pendulum.motorSpeed, s.speedAfter);
    EXPECT_FLOAT_EQ(pendulum.findJoint()->GetMotorSpeed(), s.speedAfter);
    // Compares the speed before and after each update, so the expected number of sounds follows
    // from the turns themselves and staying beyond a limit adds none.
    turns += before != s.speedAfter ? 1 : 0;
  }
  EXPECT_EQ(soundCount("se147"), turns);
}

TEST_F(GimmickActionsSpringTest, APendulumRunBeforeItsSetUpIsReportedAndDoesNothing) {
  stcMapGimmick r = device(90, {{2, 100}, {3, 5000}}, 0, 300);
  r.bodyType = 1;
  build({r});
  testsupport::DebugCapture capture;
  // The call comes without the INVOKER_NONE run before it, so there is no pivot body yet.
  EXPECT_FALSE(runWith(INVOKER_CALL_GIMMICK, gimmick(kOwner)));
  EXPECT_NE(capture.text().find("pivotBody != nullptr"), std::string::npos);
  // The later updates must not create a joint either, although speed and torque are both set.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(actionAs<clsGimmickAction_Pendulum>().findJoint(), nullptr);
  EXPECT_EQ(gimmick(kOwner)->getBody()->GetJointList(), nullptr);
}

// ---- the crane ----

class CraneTest : public GimmickActionsSpringTest {
 protected:
  // The anchor at (0, 600) (its rope hangs from (186, 746)), the hook 446 pixels below that, the
  // switch, and a floor far below. The anchor's body is built afresh every step while it moves;
  // the stage lists it before the hook or after it.
  void buildCrane(const Args& args, int hookY = 300, bool anchorFirst = true) {
    std::vector<stcMapGimmick> records = {device(97, args, 186, hookY, 4), animated(kSwitch, 600, 0),
                                          boxShape(kBox, -1000, -1040, 2000, 40, 0)};
    // Only the anchor's place in the list changes. It decides whether the anchor's body is rebuilt
    // before or after the hook's turn in the same frame.
    records.insert(anchorFirst ? records.begin() : records.end(), animated(kAnchor, 0, 600));
    build(records);
    anime(kOwner)->bodyKind = 1;
    anime(kOwner)->setEnable(true);
    // The set-up run finds the switch and the anchor and hangs the rope; a crane without it has no
    // rope to wind.
    ASSERT_TRUE(runWith(INVOKER_NONE, gimmick(kOwner)));
  }
  clsGimmickAction_Crane& crane() { return actionAs<clsGimmickAction_Crane>(); }
  // The switch itself is passed as the caller, because the crane reacts to who calls it and not
  // just to the trigger.
  bool pullLever() { return runWith(INVOKER_CALL_GIMMICK, gimmick(kSwitch)); }
  // Reads the limit from the Box2D joint, in pixels, so it can be compared with the action's own
  // ropeLength. Without a rope it gives -1, which no expected length matches.
  float ropeMax() {
    b2Joint* rope = crane().findRope();
    return rope != nullptr ? static_cast<b2DistanceJoint*>(rope)->GetMaxLength() * PTM_RATIO : -1.0f;
  }
};

TEST_F(CraneTest, TheHookHangsOnARopeFromItsAnchorPointWithItsSettings) {
  // In order: switch, anchor, wind speed, longest and shortest rope, solid, stop at a tag, grab
  // gimmicks. The speed is halved, so 14 winds 7 pixels per update.
  buildCrane({{0, kSwitch}, {1, kAnchor}, {2, 14}, {3, 900}, {4, 120}, {5, 0}, {6, 1}, {7, 0}});
  clsGimmickAction_Crane& c = crane();
  EXPECT_EQ(c.anchor, gimmick(kAnchor));
  EXPECT_EQ(c.switchGimmick, gimmick(kSwitch));
  EXPECT_FLOAT_EQ(c.anchorPoint().x, 186.0f);
  EXPECT_FLOAT_EQ(c.anchorPoint().y, 746.0f);
  // The starting length is the distance at set-up: 746 - 300 = 446, straight down as both are at x
  // 186.
  EXPECT_FLOAT_EQ(c.ropeLength, 446.0f);
  EXPECT_NEAR(ropeMax(), 446.0f, 1e-3f);
  EXPECT_FLOAT_EQ(c.windSpeed, 7.0f);
  EXPECT_FLOAT_EQ(c.maxLength, 900.0f);
  EXPECT_FLOAT_EQ(c.minLength, 120.0f);
  EXPECT_FALSE(c.solid);
  EXPECT_TRUE(c.stopAtTag);
  EXPECT_FALSE(c.grabGimmicks);
  // Box2D never lets fixtures with the same negative group collide. Whatever the hook holds gets
  // -1 too, so the hook and its load do not push each other away.
  EXPECT_EQ(gimmick(kOwner)->getGroupIndex(), -1);
  EXPECT_TRUE(gimmick(kOwner)->getBody()->GetFixtureList()->IsSensor()) << "not solid";
  // The hook hangs from the rope: it falls no farther than the rope lets it.
  for (int i = 0; i < 60; ++i) frame();
  // Measures the distance from the anchor point; the extra pixel allows for the small stretch a
  // physics solver leaves.
  EXPECT_LE(std::hypot(gimmick(kOwner)->getPosition().x - 186.0f, gimmick(kOwner)->getPosition().y - 746.0f),
            446.0f + 1.0f);
  // A new body of the hook gets its rope again.
  anime(kOwner)->setAnimeSeq(4);
  frame();
  EXPECT_NEAR(ropeMax(), 446.0f, 1e-3f);
}

TEST_F(CraneTest, TheHookStaysOnItsRopeWhereverTheStageListsTheAnchor) {
  for (const bool anchorFirst : {true, false}) {
    SCOPED_TRACE(anchorFirst ? "the anchor before the hook" : "the anchor after the hook");
    map.release();
    actors.clear();
    buildCrane({{0, kSwitch}, {1, kAnchor}, {5, 1}}, 300, anchorFirst);
    // The anchor's sequence never ends, so its body is built again before every step.
    float farthest = 0.0f;
    for (int i = 0; i < 90; ++i) {
      frame();
      const clsVector3 hook = gimmick(kOwner)->getPosition();
      // Keeps the largest distance of all frames, as a rope missing for a single step could be
      // hidden by a check at the end only.
      farthest = std::max(farthest, std::hypot(hook.x - 186.0f, hook.y - 746.0f));
    }
    EXPECT_LE(farthest, 446.0f + 1.0f);
    EXPECT_NEAR(ropeMax(), 446.0f, 1e-3f);
  }
}

TEST_F(CraneTest, TheSwitchWindsTheRopeOutAndInBetweenItsLimits) {
  struct Case {
    const char* name;
    int hookY;
    int calls;
    std::vector<float> lengths;  // after each update
    int stopsAfter;              // updates until still again
  };
  // Wind speed 10 pixels a frame, limits 200 and 500; the hook starts 446 below the anchor point.
  const Case cases[] = {
      {"the first call winds out to the longest", 300, 1, {456, 466, 476, 486, 496, 500, 500}, 6},
      {"a second call winds in", 300, 2, {436, 426, 416}, 25},
      {"already at the longest: stops at once", 246, 1, {500, 500}, 1},
  };
  // Winding out from 446 takes five updates of 10 to 496, and the sixth stops at 500 instead of
  // 506. Winding in covers 246 pixels to 200, so the 25th update ends it. With the hook at y 246
  // the rope is already 500 long and the first update stops it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    sounds.clear();
    buildCrane({{0, kSwitch}, {1, kAnchor}, {2, 20}, {3, 500}, {4, 200}, {5, 1}}, c.hookY);
    for (int i = 0; i < c.calls; ++i) {
      EXPECT_TRUE(pullLever());
      // Puts the crane at rest without winding any rope, so the second pull reverses the direction
      // while the length is still 446.
      if (i + 1 < c.calls) crane().hanger->gimmickState = CRANE_STILL;
    }
    EXPECT_EQ(phase(), CRANE_WINDING);
    EXPECT_EQ(actorOf(kAnchor).currentMotion, 1010);
    EXPECT_EQ(actorOf(kSwitch).currentMotion, c.calls % 2 == 1 ? 1210 : 1220);
    int stoppedAt = -1;
    // Goes on for at least 40 updates, past the slowest stop at 25, which also shows that the stop
    // sound is not repeated.
    for (std::size_t i = 0; i < std::max<std::size_t>(c.lengths.size(), 40); ++i) {
      crane().update();
      if (i < c.lengths.size()) {
        EXPECT_FLOAT_EQ(crane().ropeLength, c.lengths[i]) << "update " << i + 1;
        EXPECT_NEAR(ropeMax(), c.lengths[i], 1e-3f);
      }
      // Keeps only the first update that finds the crane still.
      if (stoppedAt < 0 && phase() == CRANE_STILL) stoppedAt = static_cast<int>(i) + 1;
    }
    EXPECT_EQ(stoppedAt, c.stopsAfter);
    EXPECT_EQ(actorOf(kAnchor).currentMotion, 1000);
    EXPECT_EQ(soundCount("se165"), 1);
  }
}

TEST_F(CraneTest, OnlyItsOwnSwitchWindsIt) {
  buildCrane({{0, kSwitch}, {1, kAnchor}});
  // The call itself succeeds, but since the anchor is not the switch in args[0], nothing winds.
  EXPECT_TRUE(runWith(INVOKER_CALL_GIMMICK, gimmick(kAnchor)));
  EXPECT_EQ(phase(), CRANE_STILL);
  EXPECT_TRUE(pullLever());
  EXPECT_EQ(phase(), CRANE_WINDING);
  EXPECT_EQ(soundCount("se82"), 1);
  EXPECT_EQ(crane().windDirection, 1);
  EXPECT_FLOAT_EQ(crane().windSpeed, 5.0f) << "args[2] unset: 10 / 2";
}

TEST_F(CraneTest, ACharacterCallingTheHookHangsOnItUntilItCallsAgain) {
  buildCrane({{0, kSwitch}, {1, kAnchor}, {5, 1}});
  placeCharacter(giant, 186.0f, 100.0f);
  // Remembered because holding takes bit 0 out of the mask, and letting go has to bring back
  // exactly this value.
  const std::uint16_t mask = giant.getMaskBits();
  ASSERT_TRUE(runWith(INVOKER_CALL_CHARA, &giant));
  EXPECT_EQ(crane().held, &giant);
  EXPECT_EQ(giant.getHolder(), gimmick(kOwner));
  EXPECT_EQ(giant.getGroupIndex(), -1);
  EXPECT_EQ(giant.getMaskBits(), mask & ~1);
  // Another character's call lets the giant go as well.
  ASSERT_TRUE(runWith(INVOKER_CALL_CHARA, &actingGirl));
  EXPECT_EQ(crane().held, nullptr);
  EXPECT_EQ(giant.getHolder(), nullptr);
  EXPECT_EQ(giant.getGroupIndex(), 0);
  EXPECT_EQ(giant.getMaskBits(), mask);
  ASSERT_TRUE(runWith(INVOKER_CALL_CHARA, &giant));
  // The same character calling twice hangs on and then lets go. The mask must again be the first
  // one, not a copy with the bit already missing.
  ASSERT_TRUE(runWith(INVOKER_CALL_CHARA, &giant));
  EXPECT_EQ(crane().held, nullptr);
  EXPECT_EQ(giant.getMaskBits(), mask);
}

TEST_F(CraneTest, TheHookGrabsAColouredGimmickItTouchesAndLetsItGoWhenGrey) {
  // The hook rests on a box (1 kg, dynamic) that stands on a floor.
  build({animated(kAnchor, 0, 600), device(97, {{0, kSwitch}, {1, kAnchor}, {5, 1}, {7, 1}}, 186, 30, 4),
         animated(kSwitch, 600, 0), boxShape(kBox, -1000, -40, 2000, 40, 0), animated(kLoad, 186, 10, 1)});
  anime(kOwner)->bodyKind = 1;
  anime(kOwner)->setEnable(true);
  ASSERT_TRUE(runWith(INVOKER_NONE, gimmick(kOwner)));
  clsGimmick* box = gimmick(kLoad);
  const std::uint16_t mask = box->getMaskBits();
  // The first step brings the touch, the next update the grab.
  frame();
  EXPECT_EQ(crane().held, nullptr);
  frame();
  ASSERT_EQ(crane().held, box);
  EXPECT_EQ(box->getHolder(), gimmick(kOwner));
  EXPECT_EQ(box->getGroupIndex(), -1);
  EXPECT_EQ(box->getMaskBits(), mask & ~1);
  // Grey, it is let go, and not grabbed again for 60 frames even when coloured at once.
  box->setColor(1, 0, true);
  // Only the action is updated, so the release comes from the colour check and not from a change
  // in the physics contact.
  crane().update();
  EXPECT_EQ(crane().held, nullptr);
  EXPECT_EQ(box->getGroupIndex(), 0);
  EXPECT_EQ(box->getMaskBits(), mask);
  box->setColor(2, 0, true);
  // Held, it hung 200 pixels under the hook: both back as they stood.
  box->setPosition(clsVector3{186.0f, 10.0f, 0.0f, 1.0f}, false);
  gimmick(kOwner)->setPosition(clsVector3{186.0f, 30.0f, 0.0f, 1.0f}, false);
  int grabbedAt = -1;
  // Counts the frames after the release. The limit of 90 lies above the expected 60, so a box that
  // is never grabbed again leaves -1 and fails.
  for (int i = 1; i <= 90 && grabbedAt < 0; ++i) {
    frame();
    if (crane().held == box) grabbedAt = i;
  }
  EXPECT_EQ(grabbedAt, 60);
  // A character is never grabbed.
  map.release();
  actors.clear();
  build({animated(kAnchor, 0, 600), device(97, {{0, kSwitch}, {1, kAnchor}, {5, 1}, {7, 1}}, 186, 60, 4),
         animated(kSwitch, 600, 0), boxShape(kBox, -1000, -40, 2000, 40, 0)});
  anime(kOwner)->bodyKind = 1;
  anime(kOwner)->setEnable(true);
  ASSERT_TRUE(runWith(INVOKER_NONE, gimmick(kOwner)));
  placeCharacter(giant, 186.0f, 20.0f);
  // Five frames are more than the two the box needed to be grabbed.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(crane().held, nullptr);
}

TEST_F(CraneTest, TheHookLeansAtMost30Degrees) {
  buildCrane({{0, kSwitch}, {1, kAnchor}, {5, 1}});
  struct Case {
    float degrees;
    float after;
  };
  // Leans within the limit stay as they are, 45 comes back to 30 and -60 to -30, and exactly -30
  // is left alone.
  for (const Case& c : {Case{10.0f, 10.0f}, Case{45.0f, 30.0f}, Case{-60.0f, -30.0f}, Case{-30.0f, -30.0f}}) {
    SCOPED_TRACE(c.degrees);
    gimmick(kOwner)->setAngle(c.degrees * kPi / 180.0f, true, true);
    crane().update();
    EXPECT_NEAR(gimmick(kOwner)->getAngle(), c.after * kPi / 180.0f, 1e-5f);
  }
}

TEST_F(CraneTest, AMissingSwitchOrAnchorIsReportedAndTheCraneStaysUnbuilt) {
  struct Case {
    const char* name;
    Args args;
  };
  for (const Case& c : {Case{"no switch 40", {{0, 40}, {1, kAnchor}}}, Case{"no anchor 41", {{0, kSwitch}, {1, 41}}}}) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    testsupport::DebugCapture capture;
    // Each case has one id that is not on the stage, 40 or 41, while the other partner is there.
    build({device(97, c.args, 186, 300, 4), animated(kAnchor, 0, 600), animated(kSwitch, 600, 0)});
    EXPECT_FALSE(runWith(INVOKER_NONE, gimmick(kOwner)));
    EXPECT_NE(capture.text().find("gimmick != nullptr"), std::string::npos);
    // The anchor stays empty even when only the switch is missing, so a failed set-up leaves
    // nothing half connected.
    EXPECT_EQ(crane().anchor, nullptr);
    EXPECT_EQ(crane().findRope(), nullptr);
    for (int i = 0; i < 3; ++i) frame();
    // Pulling the lever of an unbuilt crane returns true but starts no winding.
    EXPECT_TRUE(runWith(INVOKER_CALL_GIMMICK, gimmick(kSwitch)));
    EXPECT_EQ(phase(), CRANE_STILL);
  }
}

}  // namespace
}  // namespace Tavrin::springtest
