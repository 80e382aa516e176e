/*
 * Runs the two player characters through small physics stages and checks how they walk, turn,
 * jump, fall, land, die and hand over control. A typical test builds a stage, places a character,
 * feeds stick or button input, advances whole frames and then reads the character's state, motion,
 * position and the recorded misses and sounds. Tests that must look inside a frame spell it out in
 * the order time channels, map update, character update, preStep, physics step, postStep. The
 * fixture's characters, map, save flags and recorded lists are shared by the passes of a loop, so
 * looped tests release or clear what the next pass would otherwise inherit.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/framework/Cursor.h"
#include "game/framework/TextureManager.h"
#include "game/gimmick/GimmickShape.h"
#include "game/world/particle/Slime.h"

#include "tests/game/character/CharacterTestSupport.h"
#include "tools/lib/GimmickRecordWriter.h"

namespace Tavrin {
namespace {

using chartest::CharacterFixture;
using chartest::stcMissRequest;

// Adds nothing to the shared fixture; a type of its own gives these tests their own suite name in
// googletest.
class CharacterMovementTest : public CharacterFixture {};

// She starts 5 pixels up, so a short fall and a landing come first. The 40 frames have to cover
// both, because the state must already be back to STANDING with motion 10, and so small a drop may
// not record a miss.
TEST_F(CharacterMovementTest, GirlPlacedAboveTheFloorSettlesStandingOnIt) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 5.0f, true);
  frames(40);
  EXPECT_TRUE(girl.isOnGentleGround(nullptr, nullptr));
  EXPECT_NEAR(girl.getPosition().y, 0.0f, 2.0f);
  EXPECT_NEAR(girl.getPosition().x, 0.0f, 0.5f);
  EXPECT_EQ(girl.state_, CHARA_STATE_STANDING);
  EXPECT_EQ(girl.mainAnime()->getMotion(), 10);
  EXPECT_TRUE(misses.empty());
}

// The expected speeds are multiples of the girl's plain 186: flag 2102 gives 1.5 times (279) and
// flag 932 twice (372). The giant reaches 279 with no flag at all.
TEST_F(CharacterMovementTest, WalkSpeedFollowsTheFlagsAndTheType) {
  struct Case {
    const char* name;
    int type;
    int flag;
    int speed;
  };
  const Case cases[] = {
      {"girl without flags", CHARA_TYPE_GIRL, 0, 186},
      {"girl after flag 2102", CHARA_TYPE_GIRL, 2102, 279},
      {"girl with flag 932", CHARA_TYPE_GIRL, 932, 372},
      {"giant", CHARA_TYPE_GIANT, 0, 279},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flags are wiped first so that one row's flag cannot speed up the next; the row's own
    // flag is set before the character is placed.
    resetSaveData();
    if (c.flag != 0) setFlag(c.flag, 1);
    clsPlayerCharacter& who = c.type == CHARA_TYPE_GIRL ? girl : giant;
    map.release();
    buildStage();
    place(who, c.type, 0.0f, 1.0f, true);
    frames(20);
    holdStick(125);
    frames(30);
    EXPECT_EQ(who.walkSpeed_, c.speed);
    EXPECT_EQ(who.state_, CHARA_STATE_WALKING);
    // Stick right walks toward lower x at the walk speed (pixels per second, 60 frames a second).
    const float before = who.getPosition().x;
    frames(30);
    // Walking lowers x, so the difference is taken as before minus after to come out positive. A
    // speed of 372 should give 372 / 60 = 6.2 pixels a frame, and the tolerance of speed / 600 is
    // a tenth of that, here 0.62.
    const float perFrame = (before - who.getPosition().x) / 30.0f;
    EXPECT_NEAR(perFrame, static_cast<float>(c.speed) / 60.0f, static_cast<float>(c.speed) / 600.0f);
    holdStick(0);
    // The character is released while its map still exists; the map itself goes at the start of
    // the next pass.
    who.release();
  }
}

TEST_F(CharacterMovementTest, HeldStickRampsTheSpeedOverTenFrames) {
  setFlag(932, 1);  // 372: 17 steps of ten pixels above 200
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(20);
  holdStick(125);
  // The first ten values are 200 + 17 * i / 2 cut to a whole number: i = 3 gives 225.5, so 225,
  // and i = 9 gives 276.5, so 276. At i = 10 the ramp is over and the speed goes straight from 276
  // to the full 372.
  const int expected[] = {200, 208, 217, 225, 234, 242, 251, 259, 268, 276, 372, 372};
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    frame();
    EXPECT_EQ(girl.walkSpeed_, expected[i]);
  }
  // The drop back to 200 shows at once, in the very next frame; there is no ramp on the way down.
  holdStick(50);  // below three quarters of the stick: a slow walk
  frame();
  EXPECT_EQ(girl.walkSpeed_, 200);
}

// Letting go of the stick passes through STOPPING, which must show after a single frame, before
// STANDING is reached. The assertion on WALKING makes sure there is a walk to stop.
TEST_F(CharacterMovementTest, NeutralStickStopsThenStands) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(10);
  holdStick(125);
  frames(30);
  ASSERT_EQ(girl.state_, CHARA_STATE_WALKING);
  holdStick(0);
  frame();
  EXPECT_EQ(girl.state_, CHARA_STATE_STOPPING);
  frames(40);
  EXPECT_EQ(girl.state_, CHARA_STATE_STANDING);
}

// A placed girl faces +1, so a stick toward lower x first costs a turn and the walk follows
// without new input. The sign of the motion number carries the facing: -20 is the walk played
// toward lower x.
TEST_F(CharacterMovementTest, StickTowardTheBackTurnsAndThenWalksTheOtherWay) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(10);
  ASSERT_EQ(getCharacterFacing(&girl), 1);
  holdStick(125);  // toward lower x, behind a girl facing +1
  frame();
  EXPECT_EQ(girl.state_, CHARA_STATE_TURNING);
  frames(30);
  EXPECT_EQ(getCharacterFacing(&girl), -1);
  EXPECT_EQ(girl.state_, CHARA_STATE_WALKING);
  EXPECT_EQ(girl.mainAnime()->getMotion(), -20);
}

// The jump is a fixed series of velocity changes: two frames of +2.25, six without any, two of
// -0.5, then nothing more. Together they add 4.5 - 1.0 = 3.5 to the vertical velocity, apart from
// what the physics step does.
TEST_F(CharacterMovementTest, JumpAddsItsImpulseProfileOverTenFrames) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(30);
  press(7);
  const float expected[] = {2.25f, 2.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, -0.5f, 0.0f};
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    updateTimeChannels();
    map.update();
    // The velocity is read right before and right after the girl's own update, so gravity, which
    // acts in the physics step further down, does not enter the difference.
    const float before = girl.getBody()->GetLinearVelocity().y;
    girl.update();
    EXPECT_NEAR(girl.getBody()->GetLinearVelocity().y - before, expected[i], 1e-4f);
    if (i == 0) {
      EXPECT_EQ(girl.state_, CHARA_STATE_JUMP_START);
      EXPECT_EQ(girl.mainAnime()->getMotion(), 80);
    }
    girl.preStep();
    map.stepPhysics();
    girl.postStep();
    // This loop does not go through frame(), so the press has to be cleared by hand or it would
    // count as a new press in each pass. The clearing comes before the second press so that the
    // press survives into pass 4.
    std::memset(g_buttonPressed, 0, sizeof g_buttonPressed);
    if (i == 3) press(7);  // a second jump in the air is refused
  }
  // A count of 1, with no further +2.25 in the profile after pass 3, shows that the press in the
  // air was ignored.
  EXPECT_EQ(girl.jumpCount_, 1);
  EXPECT_GT(girl.getPosition().y, 20.0f);
  const std::uint32_t id = girl.soundObjectId();
  // The whole list since the stage was built is compared, so the refused press must not have added
  // a sound either. The check stands before the landing, which could add sounds of its own.
  EXPECT_EQ(sounds, (std::vector<chartest::stcSoundCall>{{id, "Footstep=Default"}, {id, "se13"}}));
  frames(80);
  EXPECT_TRUE(girl.isOnGentleGround(nullptr, nullptr));
  EXPECT_TRUE(misses.empty());
}

TEST_F(CharacterMovementTest, GirlSurvivesFourHundredPixelsAndDiesFromSixHundred) {
  struct Case {
    float height;
    bool dies;
  };
  for (const Case c : {Case{400.0f, false}, Case{600.0f, true}}) {
    SCOPED_TRACE(c.height);
    // The recorded misses outlive a pass; without clearing, a death in one pass would be counted
    // in the next.
    misses.clear();
    map.release();
    buildStage();
    place(girl, CHARA_TYPE_GIRL, 0.0f, c.height, true);
    frames(150);
    if (c.dies) {
      ASSERT_EQ(misses.size(), 1u);
      EXPECT_EQ(misses[0], (stcMissRequest{&girl, nullptr, MISS_FATAL_LANDING}));
    } else {
      EXPECT_TRUE(misses.empty());
      // A long fall ends lying down, and the girl gets up after 80 frames.
      EXPECT_TRUE(girl.state_ == CHARA_STATE_HARD_LANDING || girl.state_ == CHARA_STATE_GETTING_UP);
    }
    girl.release();
  }
}

// The gimmick module builds the slab from its record, ground switch included.
TEST_F(CharacterMovementTest, ADropOntoAGimmickWhoseRecordExcludesItFromTheGroundIsSurvived) {
  // The switch counts only together with argType 6. The third row has the same switch value as the
  // first but argType 0, and the fall kills as usual.
  struct Case {
    const char* what;
    int argType;
    int switchArg;
    bool dies;
  };
  const Case cases[] = {
      {"ground switch on", 6, 1, false},
      {"ground switch off", 6, 0, true},
      {"no ground switch", 0, 1, true},
  };
  // The factory is a global that must be in place before buildStage turns the slab's record into a
  // gimmick.
  g_mapGimmickFactory = chartest::buildStageOrShapeGimmick;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    misses.clear();
    map.release();
    // A static slab 200 wide whose top is 20 pixels above the floor.
    stcMapGimmick slab = tools::gimmickRecord(101, 30, MAP_GIMMICK_KIND_SHAPE, -100, 0);
    slab.shapeType = SHAPE_TYPE_BOX;
    tools::setPoint(slab, 1, 200, 20);
    slab.bodyType = 0;
    slab.argType = c.argType;
    slab.args[0] = c.switchArg;
    buildStage({slab});
    // The slab's top lies at 20, so a start at 620 makes a fall of 600 pixels, the height that
    // kills her on the plain floor.
    place(girl, CHARA_TYPE_GIRL, 0.0f, 620.0f, true);
    frames(150);
    // She comes to rest on the slab in all three rows: the switch decides whether the landing is
    // fatal, not whether the slab holds her.
    EXPECT_NEAR(girl.getPosition().y, 20.0f, 2.0f);
    if (c.dies) {
      ASSERT_EQ(misses.size(), 1u);
      EXPECT_EQ(misses[0], (stcMissRequest{&girl, nullptr, MISS_FATAL_LANDING}));
    } else {
      EXPECT_TRUE(misses.empty());
    }
    girl.release();
  }
}

// Covers a target ahead, one behind, and one ahead that asks for the opposite facing, so that in
// the last case she walks toward higher x yet must end up facing -1. She is placed uncontrolled,
// since the walk comes from the call and not from the stick.
TEST_F(CharacterMovementTest, WalkToPointArrivesOnThePointWithTheAskedFacing) {
  struct Case {
    float targetX;
    int facing;
  };
  for (const Case c : {Case{200.0f, 1}, Case{-200.0f, -1}, Case{150.0f, -1}}) {
    SCOPED_TRACE(c.targetX);
    map.release();
    buildStage();
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, false);
    frames(10);
    const clsVector3 target{c.targetX, 0.0f, 0.0f, 1.0f};
    bool arrived = false;
    // The frame is written out because walkToPoint has to be called once a frame between the
    // character's update and the physics step. It returns false until she has arrived; the limit
    // of 300 frames keeps a walk that never arrives from hanging the test.
    for (int i = 0; i < 300 && !arrived; ++i) {
      updateTimeChannels();
      map.update();
      girl.update();
      arrived = girl.walkToPoint(target, c.facing, 1.0f);
      girl.preStep();
      map.stepPhysics();
      girl.postStep();
    }
    ASSERT_TRUE(arrived);
    EXPECT_NEAR(girl.getPosition().x, c.targetX, 1.0f);
    EXPECT_EQ(getCharacterFacing(&girl), c.facing);
    girl.release();
  }
}

TEST_F(CharacterMovementTest, MapSwitchHandsControlToTheGiantWhoPlaysHisSwitchMotion) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, -300.0f, 1.0f, true);
  place(giant, CHARA_TYPE_GIANT, 300.0f, 1.0f, false);
  frames(70);
  ASSERT_EQ(giant.state_, CHARA_STATE_WAITING);
  map.setControlledCharacter(&giant);
  bool switchedIn = false;
  // The change of control need not show in the first frame, so up to ten are allowed. The loop
  // stops in the frame where SWITCH_IN appears, so that the checks below see the switch motion
  // while it plays.
  for (int i = 0; i < 10 && !switchedIn; ++i) {
    frame();
    switchedIn = giant.state_ == CHARA_STATE_SWITCH_IN;
  }
  ASSERT_TRUE(switchedIn);
  EXPECT_TRUE(giant.controllable_);
  EXPECT_FALSE(girl.controllable_);
  // The sign of the motion depends on which way he faces, which does not matter here.
  EXPECT_EQ(std::abs(giant.mainAnime()->getMotion()), 410);
  EXPECT_EQ(map.controlledType(), CHARA_TYPE_GIANT);
  frames(60);
  EXPECT_EQ(girl.state_, CHARA_STATE_WAITING);
  EXPECT_EQ(giant.state_, CHARA_STATE_STANDING);
  holdStick(-125);  // the giant now walks, the girl stays
  frames(30);
  // At 279 / 60 = 4.65 pixels a frame, 30 frames of full walk would carry him about 140 pixels
  // from 300, so the bound of 330 leaves ample room for getting up to speed.
  EXPECT_GT(giant.getPosition().x, 330.0f);
  EXPECT_NEAR(girl.getPosition().x, -300.0f, 0.5f);
}

TEST_F(CharacterMovementTest, StandingOnAColouredSpringRefusesTheJump) {
  // For the girl it is colour 2 that matters: the bounce counter runs while she stands on the
  // spring and a press starts no jump. On colour 1 the counter stays still and she jumps as from a
  // floor.
  for (int colour : {1, 2}) {
    SCOPED_TRACE(colour);
    stcMapGimmick spring = maptest::makeGimmickRecord(1010060, 101);
    spring.kind = chartest::kSpringKind;
    // Record coordinates run opposite to world ones on both axes: posX 1000 is x -1000, and a
    // negative posY lies above the floor.
    spring.posX = 1000;  // x -1000
    spring.posY = -40;   // its top 40 above the floor
    spring.args[0] = 200;
    spring.args[1] = 40;
    spring.color = colour;
    map.release();
    buildStage({spring});
    place(girl, CHARA_TYPE_GIRL, -1000.0f, 41.0f, true);
    frames(20);
    ASSERT_NEAR(girl.getPosition().y, 40.0f, 2.0f);
    EXPECT_EQ(girl.bounceCounter_.running, colour == 2);
    press(7);
    frame();
    EXPECT_EQ(girl.state_ == CHARA_STATE_JUMP_START, colour != 2);
    girl.release();
  }
}

// After the turn the controlled girl has two camera targets, both 200 pixels above her: one
// straight over her and one 200 pixels further toward lower x, the way she now faces.
TEST_F(CharacterMovementTest, TurningRefocusesTheCameraOnTheControlledCharactersList) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  place(giant, CHARA_TYPE_GIANT, 500.0f, 1.0f, false);
  frames(10);
  holdStick(125);  // a turn toward lower x
  frames(30);
  const std::vector<stcCameraTarget>& list = camera.targets(CHARA_TYPE_GIRL);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].object, &girl);
  EXPECT_FLOAT_EQ(list[0].offset.x, 0.0f);
  EXPECT_FLOAT_EQ(list[0].offset.y, 200.0f);
  EXPECT_FLOAT_EQ(list[1].offset.x, -200.0f);
  EXPECT_FLOAT_EQ(list[1].offset.y, 200.0f);
  EXPECT_TRUE(camera.targets(CHARA_TYPE_GIANT).empty());  // not controlled: no refocus
}

TEST_F(CharacterMovementTest, GiantCarryingAColourlessGimmickFreezesAndStandsStatic) {
  stcMapGimmick box = maptest::makeGimmickRecord(1010070, 101);
  box.posX = -600;  // x 600, away from him
  box.posY = -20;
  buildStage({box});
  place(giant, CHARA_TYPE_GIANT, 0.0f, 1.0f, true);
  frames(5);
  clsMapGimmick* carried = map.findGimmick(1010070);
  ASSERT_NE(carried, nullptr);
  struct Case {
    int colour;
    bool frozen;
  };
  // Lifting is set up by hand through targetObject_ and liftStage_, and the body is then rebuilt,
  // because buildBody is where the body type is chosen. With colour 1 he becomes a static body and
  // his animation stands still; with colour 2 neither happens.
  for (const Case c : {Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(c.colour);
    carried->setColor(c.colour, 0, false);
    giant.targetObject_ = carried;
    giant.liftStage_ = 4;
    giant.buildBody();
    EXPECT_EQ(giant.getBody()->GetType() == b2_staticBody, c.frozen);
    const float before = giant.mainAnime()->getFrame();
    frames(3);
    EXPECT_EQ(giant.mainAnime()->getFrame() == before, c.frozen);
    // The lift is undone and the body rebuilt so that the next colour starts from a giant who
    // carries nothing.
    giant.liftStage_ = 0;
    giant.targetObject_ = nullptr;
    giant.buildBody();
    giant.mainAnime()->setFrame(0.0f);
  }
}

TEST_F(CharacterMovementTest, LeftClickJumpsLikeCross) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(20);
  g_mouseBits = 0x1;
  frame();
  // The mouse state is a global, so the click is taken back before the check and lasts exactly one
  // frame.
  g_mouseBits = 0;
  EXPECT_EQ(girl.state_, CHARA_STATE_JUMP_START);
}

// Disabling removes both the main body and the follower body, but the position can still be read
// and does not move under a held stick. Enabling brings both bodies back within two frames at the
// old height.
TEST_F(CharacterMovementTest, DisabledCharacterLosesItsBodiesAndGetsThemBack) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(20);
  const clsVector3 at = girl.getPosition();
  girl.setDisable(true);
  holdStick(125);
  frames(10);
  EXPECT_EQ(girl.getBody(), nullptr);
  EXPECT_EQ(girl.followerBody_, nullptr);
  EXPECT_FLOAT_EQ(girl.getPosition().x, at.x);
  girl.setDisable(false);
  holdStick(0);
  frames(2);
  ASSERT_NE(girl.getBody(), nullptr);
  EXPECT_NE(girl.followerBody_, nullptr);
  EXPECT_NEAR(girl.getPosition().y, at.y, 2.0f);
}

// He falls from the height that kills the girl, and neither dies nor ends up in the HARD_LANDING
// state of her long falls.
TEST_F(CharacterMovementTest, GiantLandsFromSixHundredPixelsWithoutHarm) {
  buildStage();
  place(giant, CHARA_TYPE_GIANT, 0.0f, 600.0f, true);
  frames(150);
  EXPECT_TRUE(misses.empty());
  EXPECT_TRUE(giant.isOnGentleGround(nullptr, nullptr));
  EXPECT_NE(giant.state_, CHARA_STATE_HARD_LANDING);
  EXPECT_NE(giant.state_, CHARA_STATE_FALLING);
}

TEST_F(CharacterMovementTest, JumpEarlyInTheLandingMotionPlaysTheExtraSound) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(20);
  press(7);
  int guard = 0;
  // Steps frame by frame so as to stop in the first LANDING frame; the guard ends the loop after
  // 200 frames if she never lands.
  do {
    frame();
  } while (girl.state_ != CHARA_STATE_LANDING && ++guard < 200);
  ASSERT_EQ(girl.state_, CHARA_STATE_LANDING);
  // The extra sound belongs to a jump early in the landing motion, so the test insists on being
  // before frame 8 when it presses again.
  ASSERT_LT(girl.mainAnime()->getFrame(), 8.0f);
  // The first jump's sounds are dropped, which leaves just the second jump's: se14 comes before
  // the usual se13.
  sounds.clear();
  press(7);
  frame();
  EXPECT_EQ(girl.state_, CHARA_STATE_JUMP_START);
  const std::uint32_t id = girl.soundObjectId();
  EXPECT_EQ(sounds, (std::vector<chartest::stcSoundCall>{{id, "se14"}, {id, "se13"}}));
}

// Falling is not stopped by the miss, so the list may grow over the 30 frames; the first entry is
// the one checked, and no object is blamed.
TEST_F(CharacterMovementTest, FallingBelowTheMapIsAMiss) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 2500.0f, -1900.0f, true);  // beside the floor, 100 above the bottom
  frames(30);
  ASSERT_FALSE(misses.empty());
  EXPECT_EQ(misses[0], (stcMissRequest{&girl, nullptr, MISS_OUT_OF_MAP}));
}

TEST_F(CharacterMovementTest, HoldingGiveUpForMoreThan120FramesIsAMissUnlessLocked) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    misses.clear();
    resetSaveData();
    if (locked) setFlag(917, 1);
    map.release();
    buildStage();
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    frames(2);
    holdButton(5, true);
    // The limit is exclusive: 120 held frames are still harmless and the 121st records the miss.
    // Flag 917 suppresses it.
    frames(120);
    EXPECT_TRUE(misses.empty());
    frame();
    if (locked) {
      EXPECT_TRUE(misses.empty());
    } else {
      ASSERT_EQ(misses.size(), 1u);
      EXPECT_EQ(misses[0].reason, MISS_GIVE_UP);
    }
    holdButton(5, false);
    girl.release();
  }
}

TEST_F(CharacterMovementTest, PlayerLocksBlockWalkingAndJumpingAsTheyEach) {
  struct Case {
    int flag;
    bool walks;
    bool jumps;
  };
  // Flags 910 and 915 block both actions, 914 blocks walking alone and 913 jumping alone. The row
  // with 0 sets no flag and shows that the same input works when nothing is locked.
  const Case cases[] = {
      {0, true, true}, {910, false, false}, {915, false, false}, {914, false, true}, {913, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    resetSaveData();
    map.release();
    buildStage();
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    frames(10);
    if (c.flag != 0) setFlag(c.flag, 1);
    holdStick(125);
    frames(20);
    holdStick(0);
    EXPECT_EQ(girl.getPosition().x < -20.0f, c.walks);
    // The pause lets her stop and stand again, so that the jump check does not depend on the walk
    // just before it.
    frames(30);
    press(7);
    frame();
    EXPECT_EQ(girl.state_ == CHARA_STATE_JUMP_START, c.jumps);
    girl.release();
  }
}

TEST_F(CharacterMovementTest, OnlyTheControlledCharacterReadsInputAndTheOtherWaits) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, false);
  place(giant, CHARA_TYPE_GIANT, 500.0f, 1.0f, true);
  frames(5);
  holdStick(125);
  frames(30);
  EXPECT_NEAR(girl.getPosition().x, 0.0f, 0.5f);
  EXPECT_LT(giant.getPosition().x, 450.0f);
  EXPECT_EQ(girl.state_, CHARA_STATE_WAITING);
  EXPECT_EQ(std::abs(girl.mainAnime()->getMotion()), 400);
}

// The miss names the box itself as its object, unlike a fatal landing, which carries none.
TEST_F(CharacterMovementTest, GimmickFallingOntoTheStandingGirlCrushesHer) {
  stcMapGimmick box = maptest::makeGimmickRecord(1010020, 101);
  box.posY = -300;  // a 40 x 40 box 300 pixels up, over her head
  buildStage({box});
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(60);
  ASSERT_FALSE(misses.empty());
  EXPECT_EQ(misses[0].reason, MISS_CRUSHED);
  EXPECT_EQ(misses[0].object, map.findGimmick(1010020));
}

TEST_F(CharacterMovementTest, WalkingIntoADeadlyGimmickIsAMissWithItsReason) {
  struct Case {
    int reason;
    int colour;
    bool dies;
  };
  // Reason 3 kills her here with colour 1, while reason 7 kills with colour 2 and not with colour
  // 1. Reason 8 with colour 0 does no harm, and the block then acts as a plain obstacle.
  const Case cases[] = {{3, 1, true}, {7, 2, true}, {7, 1, false}, {8, 0, false}};
  for (const Case& c : cases) {
    // Packs both values into one number for the failure trace: 72 means reason 7 with colour 2.
    SCOPED_TRACE(c.reason * 10 + c.colour);
    misses.clear();
    stcMapGimmick block = maptest::makeGimmickRecord(1010040, 101);
    block.kind = chartest::kDeadlyKind;
    block.posX = 150;  // x -150: the stick's right walks her into it
    block.args[0] = c.reason;
    block.color = c.colour;
    map.release();
    buildStage({block});
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    frames(5);
    holdStick(125);
    frames(60);
    holdStick(0);
    if (c.dies) {
      ASSERT_FALSE(misses.empty());
      EXPECT_EQ(misses[0], (stcMissRequest{&girl, map.findGimmick(1010040), c.reason}));
    } else {
      EXPECT_TRUE(misses.empty());
      EXPECT_GT(girl.getPosition().x, -150.0f);  // the block stops her
    }
    girl.release();
  }
}

TEST_F(CharacterMovementTest, SteepGroundLosesItsFrictionAndTheGirlSlidesDown) {
  struct Case {
    int degrees;
    bool slides;
  };
  for (const Case c : {Case{20, false}, Case{70, true}}) {
    SCOPED_TRACE(c.degrees);
    stcMapGimmick slope = maptest::makeGimmickRecord(1010050, 101);
    slope.kind = chartest::kSlopeKind;
    slope.posY = -600;  // centred 600 up, well above the floor
    slope.args[0] = 1200;
    slope.args[1] = 40;
    slope.angle = c.degrees;
    map.release();
    buildStage({slope});
    // Dropped onto the slab's upper surface (rising toward higher x), just right of its centre:
    // 5 pixels above the surface under her right edge.
    const float a = static_cast<float>(c.degrees) * b2_pi / 180.0f;
    // Height of the slab's upper side at x = 65, her right edge. From the centre at 600, half the
    // thickness measured vertically is 20 / cos(a), and the surface rises by 65 * tan(a). At 20
    // degrees that is about 600 + 21.3 + 23.7 = 645, at 70 degrees about 600 + 58.5 + 178.6 = 837.
    const float surfaceAt65 = 600.0f + 20.0f / std::cos(a) + 65.0f * std::tan(a);
    place(girl, CHARA_TYPE_GIRL, 40.0f, surfaceAt65 + 5.0f, false);
    frames(20);
    // The reference position is taken after 20 frames so that the drop onto the slab is not
    // counted as sliding.
    const clsVector3 settled = girl.getPosition();
    EXPECT_EQ(girl.frictionOff_, c.slides);
    frames(15);
    const float travelled = std::hypot(girl.getPosition().x - settled.x, girl.getPosition().y - settled.y);
    if (c.slides) {
      EXPECT_GT(travelled, 30.0f);
      EXPECT_LT(girl.getPosition().y, settled.y);
    } else {
      EXPECT_LT(travelled, 2.0f);
    }
    girl.release();
  }
}

// The bodies are checked without running a frame, so they must exist as soon as the characters are
// placed. The giant's bits 0x6 contain the girl's 0x2 plus 0x4, and the two follower bodies have
// separate bits, 0x200 and 0x100.
TEST_F(CharacterMovementTest, EachCharacterBuildsItsBodyFromItsOwnRow) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, -300.0f, 1.0f, true);
  place(giant, CHARA_TYPE_GIANT, 300.0f, 1.0f, false);
  EXPECT_FLOAT_EQ(girl.getMass(), 1.0f);
  EXPECT_FLOAT_EQ(giant.getMass(), 3.0f);  // row 2, not row 1
  EXPECT_EQ(giant.getCategoryBits(), 0x6);
  EXPECT_EQ(giant.getBody()->GetFixtureList()->GetFilterData().categoryBits, 0x6);
  EXPECT_EQ(girl.getCategoryBits(), 0x2);
  ASSERT_NE(giant.followerBody_, nullptr);
  EXPECT_EQ(giant.followerBody_->GetFixtureList()->GetFilterData().categoryBits, 0x200);
  EXPECT_EQ(girl.followerBody_->GetFixtureList()->GetFilterData().categoryBits, 0x100);
}

// What the stage's devices set on the player: collision bits set together stay on the bodies
// built later, a landing after a placement does no harm, and a captured walk pushes nothing but is
// kept for the foothold.
TEST_F(CharacterMovementTest, TheDevicesSettingsReachThePlayerAndHerLaterBodies) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(10);
  // Zero is a real setting here: the rebuilt body must carry 0 and 0 instead of falling back to
  // the character's usual bits.
  girl.setCategoryAndMask(0, 0);
  girl.buildBody();
  ASSERT_NE(girl.getBody(), nullptr);
  EXPECT_EQ(girl.getBody()->GetFixtureList()->GetFilterData().categoryBits, 0);
  EXPECT_EQ(girl.getBody()->GetFixtureList()->GetFilterData().maskBits, 0);
  // A Box2D fixture with an empty mask collides with nothing, so usable bits must be back before
  // she needs the floor again below.
  girl.setCategoryAndMask(2, 0xFFFF);
  girl.buildBody();
  EXPECT_EQ(girl.getBody()->GetFixtureList()->GetFilterData().categoryBits, 2);
  EXPECT_EQ(girl.getBody()->GetFixtureList()->GetFilterData().maskBits, 0xFFFF);
  // Placed high above the floor by a device, she lands without harm.
  girl.setPosition(clsVector3{0.0f, 900.0f, girl.getPosition().z, 1.0f}, false);
  // Takes the present height as the last ground height and restarts the fall counter, so that a
  // later landing is measured from 900 and not from where she stood before.
  girl.clearFallHeight();
  EXPECT_EQ(girl.lastGroundY_, 900);
  EXPECT_FLOAT_EQ(girl.fallCounter_.frame, 0.0f);
  girl.walkCaptured_ = true;
  const float x = girl.getPosition().x;
  girl.setPosition(clsVector3{x, 1.0f, girl.getPosition().z, 1.0f}, false);
  frames(10);
  holdStick(125);
  frames(20);
  EXPECT_NEAR(girl.getPosition().x, x, 0.5f) << "a captured walk pushes nothing";
  EXPECT_NE(girl.capturedWalk_.x, 0.0f) << "the walk is kept for the foothold";
  EXPECT_FLOAT_EQ(girl.capturedWalk_.y, 0.0f);
}

TEST_F(CharacterMovementTest, PressInAFrameWithoutAChannelTickIsNotSeen) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(20);
  g_timeChannels[TIME_CHANNEL_A].factor = 2.0f;  // the characters run every second frame
  int ticks = 0;
  // Pressing in both frames shows that a press is not stored: the one made in the frame without a
  // tick starts nothing. Since she is not updated without a tick, a jump begun in the first frame
  // would still show in the second, so the comparison holds when the frame without a tick comes
  // first.
  for (int i = 0; i < 2; ++i) {
    press(7);
    frame();
    const bool tick = g_timeChannels[TIME_CHANNEL_A].tick;
    ticks += tick ? 1 : 0;
    EXPECT_EQ(girl.state_ == CHARA_STATE_JUMP_START, tick) << i;
  }
  EXPECT_EQ(ticks, 1);
}

TEST_F(CharacterMovementTest, MissFlagStopsTheCharacterAfterItsAnimationStep) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(5);  // standing motion 10 still plays
  map.missFlag_ = 1;
  // The animation is advanced before the miss flag stops the rest of the update, so the frame
  // number must grow although state and position ignore the held stick.
  const float frameBefore = girl.mainAnime()->getFrame();
  holdStick(125);
  frames(10);
  EXPECT_EQ(girl.state_, CHARA_STATE_STANDING);
  EXPECT_NEAR(girl.getPosition().x, 0.0f, 0.5f);
  EXPECT_GT(girl.mainAnime()->getFrame(), frameBefore);
}

TEST_F(CharacterMovementTest, EachCharacterHoldsOneUseOfItsTextureForTheStage) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, -300.0f, 1.0f, true);
  place(giant, CHARA_TYPE_GIANT, 300.0f, 1.0f, false);
  ASSERT_NE(getTextureManager().findEntry(30), nullptr);
  EXPECT_EQ(getTextureManager().findEntry(30)->useCount, 2);
  girl.release();
  giant.release();
  // Releasing both characters brings the count down to 0, but the entry itself must still be found
  // in the manager.
  EXPECT_EQ(getTextureManager().findEntry(30)->useCount, 0);
}

TEST_F(CharacterMovementTest, WalkingOffALedgeStartsTheJumpMotionAndLandsBelow) {
  stcMapGimmick lower = maptest::makeGimmickRecord(1010030, 101);
  lower.kind = chartest::kFloorKind;
  lower.posX = 3000;  // x -3000, from -4000 to -2000
  lower.posY = 300;   // top at y = -300
  lower.args[0] = 2000;
  lower.args[1] = 100;
  buildStage({lower});
  // She starts 100 pixels from the edge at x -2000 and walks toward it. The drop to the lower
  // floor is 300 pixels, less than the 400 she is known to survive.
  place(girl, CHARA_TYPE_GIRL, -1900.0f, 1.0f, true);
  frames(10);
  holdStick(125);
  bool jumped = false;
  for (int i = 0; i < 120 && !jumped; ++i) {
    frame();
    jumped = girl.state_ == CHARA_STATE_JUMP_START;
  }
  ASSERT_TRUE(jumped);
  EXPECT_EQ(girl.mainAnime()->getMotion(), -80);  // facing toward lower x
  // The state and motion are those of a jump, so the counter is what tells a walked-off ledge from
  // a pressed jump.
  EXPECT_EQ(girl.jumpCount_, 0);                  // not a jump of the player's
  holdStick(0);
  frames(90);
  EXPECT_TRUE(girl.isOnGentleGround(nullptr, nullptr));
  EXPECT_NEAR(girl.getPosition().y, -300.0f, 2.0f);
  EXPECT_TRUE(misses.empty());
}

TEST_F(CharacterMovementTest, StickAtTheJumpSetsTheAirSpeedThenOnlySteers) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(20);
  holdStick(-125);  // toward higher x, the way she faces: no turn
  press(7);
  frames(2);
  // In the air during the jump's first frames the body moves at the walk speed.
  updateTimeChannels();
  map.update();
  girl.update();
  ASSERT_FALSE(girl.isOnGround(-1));
  // Walk speeds are in pixels per second and the body's velocity is a hundredth of that: 186
  // becomes 1.86.
  EXPECT_FLOAT_EQ(girl.getBody()->GetLinearVelocity().x, static_cast<float>(girl.walkSpeed_) / 100.0f);
  girl.preStep();
  map.stepPhysics();
  girl.postStep();
  frames(8);
  // Past the first six frames the stick only accelerates by a fifth, up to trunc(speed / 100).
  holdStick(125);
  // Read on both sides of the update alone, so the difference is the stick's doing and not that of
  // the physics step.
  const float before = girl.getBody()->GetLinearVelocity().x;
  updateTimeChannels();
  map.update();
  girl.update();
  const float after = girl.getBody()->GetLinearVelocity().x;
  EXPECT_LT(after, before);
  EXPECT_GT(after, -2.0f);
}

// No frame runs in this test, so the started action stays pending. While it does, the same id is
// refused, an unknown id is refused as well, and neither attempt may leave an action chained
// behind the first.
TEST_F(CharacterMovementTest, ActionChainRefusesAPendingIdAndUnknownIds) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  const int values[kActionValueCount] = {};
  EXPECT_FALSE(girl.action_);
  EXPECT_EQ(girl.getActionFlags(), 0xFFFFu);
  EXPECT_TRUE(girl.startAction(ACTION_DEFAULT, 0, nullptr, values));
  EXPECT_TRUE(girl.hasPendingAction(ACTION_DEFAULT));
  EXPECT_FALSE(girl.startAction(ACTION_DEFAULT, 0, nullptr, values));
  EXPECT_FALSE(girl.startAction(500, 0, nullptr, values));
  ASSERT_TRUE(girl.action_);
  EXPECT_FALSE(girl.action_->getNextAction());
}

TEST_F(CharacterMovementTest, GiantPutsWhatHeLiftsOnTopAndASlimeSwingsWithHisThrow) {
  buildStage();
  place(giant, CHARA_TYPE_GIANT, 300.0f, 0.0f, true);
  place(girl, CHARA_TYPE_GIRL, 0.0f, 0.0f, false);
  girl.setPositionValue(clsVector3{0.0f, 0.0f, 7.0f, 1.0f});
  giant.targetObject_ = &girl;
  // Puts the girl at the giant's x and at a height above him, but leaves her z alone: the 7 set
  // above must survive.
  giant.placeLiftedObject();
  EXPECT_FLOAT_EQ(girl.getPosition().x, 300.0f);
  EXPECT_FLOAT_EQ(girl.getPosition().y, 130.0f) << "a character rides lower";
  EXPECT_FLOAT_EQ(girl.getPosition().z, 7.0f);

  clsSlimeManager slimes;
  slimes.map = &map;
  clsSlime* slime = slimes.findSlime(slimes.createSlime(stcSlimeDef{0, clsVector3{0.0f, 600.0f, 0.0f, 1.0f}, 4, 2}));
  ASSERT_NE(slime, nullptr);
  giant.targetObject_ = slime;
  giant.placeLiftedObject();
  EXPECT_NEAR(slime->getPosition().x, 300.0f, 0.01f);
  // Anything that is not a character gets more height: the slime sits 200 above the giant's
  // position, the girl 130.
  EXPECT_NEAR(slime->getPosition().y, 200.0f, 0.01f);

  // Carried (disabled), the slime follows the giant's own animation: behind him during the swing
  // of his throw, on his facing side otherwise.
  slime->setDisable(true);
  // The expected x values are offsets from the giant at 300. In motion 1100 at frame 30 the slime
  // is 100 behind him, at 200; in the mirrored -1100 behind is the other side, at 400. At frame 50
  // the swing is over, and motion 1010 is no throw, so both give 20 in front of him and 70 below
  // his position.
  struct Case {
    int motion;
    int frame;
    float x, y;
  };
  for (const Case& c : {Case{1100, 30, 200.0f, 200.0f}, Case{1100, 50, 320.0f, -70.0f}, Case{-1100, 30, 400.0f, 200.0f},
                        Case{1010, 30, 320.0f, -70.0f}}) {
    SCOPED_TRACE(testing::Message() << c.motion << " at " << c.frame);
    giant.playMotion(c.motion);
    giant.setMotionFrame(c.frame);
    // The slimes alone are updated, so the giant's motion stays on the exact frame set above.
    slimes.update();
    EXPECT_NEAR(slime->getPosition().x, c.x, 0.01f);
    EXPECT_NEAR(slime->getPosition().y, c.y, 0.01f);
  }
  slimes.clear();
}

}  // namespace
}  // namespace Tavrin
