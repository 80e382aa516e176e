/*
 * Checks how a character's look follows colour, water, save flags and motion, mostly by driving a
 * real girl or giant on a small stage and reading back layers, tint, sounds and particles. A
 * character test builds a stage, places the character, then runs updates or calls a method
 * directly, so flags that shape the stage are set before it is built. Save flags and the random
 * generator are shared state: tables reset the flags between rows, and seeded tests reset the
 * generator when done. The spray tests follow water drops from the button to landing and removal.
 * The last two tests need no stage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/character/WaterGauge.h"
#include "game/framework/GameRandom.h"
#include "game/world/particle/Water.h"
#include "tests/game/character/CharacterTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using chartest::CharacterFixture;
using chartest::stcSoundCall;

// Base of the look tests and, through CharacterSprayTest, of the spray tests.
class CharacterLookTest : public CharacterFixture {
 protected:
  clsCharacterAnimeStandIn& girlAnime() { return *static_cast<clsCharacterAnimeStandIn*>(girl.mainAnime()); }
};

TEST_F(CharacterLookTest, ColourChangesFillAndEmptyTheWaterAndSetTheLayers) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  girl.setColor(1, 0, true);
  EXPECT_EQ(girl.waterAmount_, 0);
  EXPECT_EQ(girlAnime().layerGroups["flower"], "rWhite");
  EXPECT_EQ(girlAnime().layerGroups["r03"], "r01");
  EXPECT_EQ(girlAnime().layerGroups["r06"], "r-1");

  girl.addWaterAmount(1);  // any water to a colourless girl gives her colour and a full tank
  EXPECT_EQ(girl.getColor(), 2);
  EXPECT_EQ(girl.waterAmount_, 500);
  EXPECT_EQ(girlAnime().layerGroups["flower"], "rRed");
  EXPECT_EQ(girlAnime().layerGroups["r01"], "r02");

  // Some water is put back first, so that the loss of colour has something to empty.
  girl.setWaterAmount(120);
  girl.setColor(1, 0, true);  // losing the colour empties the water
  EXPECT_EQ(girl.waterAmount_, 0);
  girl.setWaterAmount(40);
  girl.setColor(2, 0, true);  // and gaining it fills it, whatever it was
  EXPECT_EQ(girl.waterAmount_, 500);
  // The amount is held between 0 and 500: 900 becomes 500 and -5 becomes 0. Reaching 0 also takes
  // the colour, so getColor() ends at 1.
  girl.setWaterAmount(900);
  EXPECT_EQ(girl.waterAmount_, 500);
  girl.setWaterAmount(-5);
  EXPECT_EQ(girl.waterAmount_, 0);
  EXPECT_EQ(girl.getColor(), 1);
}

TEST_F(CharacterLookTest, ShownBlackTintsAtOnceWithoutChangingTheLayers) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  girl.setColor(2, 0, true);
  // No update runs between the call and the checks, so the tint must change inside setViewColor.
  // Black (4) leaves the layer groups of colour 2 in place, while 1 brings back the grey tint and
  // moves the flower layer to white.
  girl.setViewColor(4, 0);
  EXPECT_EQ(girlAnime().tint, 0xFF000000u);
  EXPECT_EQ(girlAnime().layerGroups["flower"], "rRed");
  girl.setViewColor(1, 0);
  EXPECT_EQ(girlAnime().tint, 0xFF7F7F7Fu);
  EXPECT_EQ(girlAnime().layerGroups["flower"], "rWhite");
}

TEST_F(CharacterLookTest, FlowerStageFollowsTheStageAndItsFlags) {
  struct Case {
    int stage;
    int flowerFlag;
    int flags[2];
    bool flower;
  };
  // Stage 101 needs just a flower flag number, 301 needs that and flag 1023, and 13 goes by flags
  // alone: 1023 turns it on and 1024 turns it off again.
  const Case cases[] = {
      {101, 0, {0, 0}, false},  {101, 500, {0, 0}, true},     {301, 500, {0, 0}, false}, {301, 500, {1023, 0}, true},
      {13, 0, {1023, 0}, true}, {13, 0, {1023, 1024}, false}, {13, 0, {0, 0}, false},
  };
  for (const Case& c : cases) {
    // The trace number names the failing row: stage 13 with both flags gives 130000 + 1023 + 1024
    // = 132047.
    SCOPED_TRACE(c.stage * 10000 + c.flags[0] + c.flags[1]);
    // Flags set by the row before would otherwise decide this one.
    resetSaveData();
    for (int f : c.flags) {
      // A 0 in the table fills an unused slot and is not a flag to set.
      if (f != 0) setFlag(f, 1);
    }
    // Each row needs a stage of its own, so the earlier one goes first, the girl before the map
    // she stands on.
    girl.release();
    map.release();
    buildStage({}, c.flowerFlag, c.stage);
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    EXPECT_EQ(girl.isFlowerStage(), c.flower);
    EXPECT_EQ(girlAnime().layerGroups["r06"] != "r-1", c.flower);
  }
}

TEST_F(CharacterLookTest, FlowerFlagGivesTheFlowerAndTheSprayEmptiesTheWater) {
  setFlag(700, 1);
  buildStage({}, 700);
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  EXPECT_TRUE(girl.hasFlower_);
  EXPECT_EQ(girlAnime().keyParams_[-2], 1000);
  EXPECT_EQ(girlAnime().layerGroups["163500"], "02");
  girl.setColor(1, 0, true);
  girl.setColor(2, 0, true);
  girl.setWaterAmount(3);
  frames(5);
  // The check below compares the whole list, so sounds from the first five updates must not be in
  // it.
  sounds.clear();
  gameSeedRandom(7);
  holdButton(6, true);
  frames(6);  // one drop every second update: three drops take the three units
  EXPECT_EQ(girl.waterAmount_, 0);
  EXPECT_EQ(girl.getColor(), 1);
  ASSERT_NE(girl.sprayGroup_.get(), nullptr);
  EXPECT_EQ(girl.sprayGroup_.get()->getParticleCount(), 3);
  holdButton(6, false);
  frame();
  const std::uint32_t id = girl.soundObjectId();
  // Both the order and the absence of other sounds matter here: one spray that runs dry gives
  // exactly these two calls on the girl's sound object.
  EXPECT_EQ(sounds, (std::vector<stcSoundCall>{{id, "se61"}, {id, "se132"}}));

  setFlag(700, 0);  // the flower follows its flag during the stage
  frame();
  EXPECT_FALSE(girl.hasFlower_);
  EXPECT_EQ(girlAnime().keyParams_[-2], 0);
}

// A stage's flower flag outside the save image is asked for on every frame: it is reported once,
// its repeats counted, not written again on each frame.
TEST_F(CharacterLookTest, AFlowerFlagOutsideTheSaveImageIsReportedOnceWithItsRepeats) {
  // The capture starts before the stage is built, so a report made as early as that is counted
  // too.
  testsupport::DebugCapture output;
  buildStage({}, kFlagCount + 5);
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(30);
  EXPECT_FALSE(girl.hasFlower_);
  const std::string line = "getFlag: flag " + std::to_string(kFlagCount + 5) + " is outside the save image";
  const std::string text = output.text();
  std::size_t lines = 0;
  // The search resumes one character after each hit, so each occurrence in the text is counted.
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << text;
  // The repeat count is written out by this reset, which is why the output is read again
  // afterwards instead of using the copy taken above.
  resetSaveDataState();
  EXPECT_NE(output.text().find(line + " (repeated "), std::string::npos) << output.text();
}

TEST_F(CharacterLookTest, FootstepSwitchIsSetAtTheFirstCheckAndThenOnlyOnAChange) {
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(20);
  const std::uint32_t id = girl.soundObjectId();
  // Comparing the whole list shows that twenty updates on an unchanged floor send the switch a
  // single time.
  EXPECT_EQ(sounds, (std::vector<stcSoundCall>{{id, "Footstep=Default"}}));
}

TEST_F(CharacterLookTest, GlassFloorSetsTheGlassFootstep) {
  buildStage({}, 0, 101, 190300, 170);
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(20);
  const std::uint32_t id = girl.soundObjectId();
  // Glass is the first and sole entry, so no default footstep is sent before the floor is known.
  EXPECT_EQ(sounds, (std::vector<stcSoundCall>{{id, "Footstep=Glass"}}));
}

TEST_F(CharacterLookTest, HeadLayersFollowTheirFlags) {
  struct Case {
    int flags[2];
    bool crown1;
    bool crown2;
    bool mion;
  };
  // Flag 1004 shows the first crown, but with 960 also set the crown gives way to both mion
  // layers. Flag 1014 shows the second crown.
  const Case cases[] = {{{0, 0}, false, false, false},
                        {{1004, 0}, true, false, false},
                        {{1004, 960}, false, false, true},
                        {{1014, 0}, false, true, false}};
  buildStage();
  place(giant, CHARA_TYPE_GIANT, 0.0f, 1.0f, true);
  auto& anime = *static_cast<clsCharacterAnimeStandIn*>(giant.mainAnime());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags[0] + c.flags[1]);
    resetSaveData();
    for (int f : c.flags) {
      if (f != 0) setFlag(f, 1);
    }
    // The giant is placed once for all rows, so the update must hide layers as well as show them:
    // row three has to switch off the crown that row two turned on.
    giant.updateHeadLayers();
    EXPECT_EQ(anime.layerVisible["crown1"], c.crown1);
    EXPECT_EQ(anime.layerVisible["crown2"], c.crown2);
    EXPECT_EQ(anime.layerVisible["mion0"], c.mion);
    EXPECT_EQ(anime.layerVisible["mion1"], c.mion);
  }
}

TEST_F(CharacterLookTest, ColourBlockLastsFortyUpdatesFromEachBlock) {
  setFlag(901, 1);
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(5);
  // The second pass shows that the count starts afresh with each block and does not carry on from
  // the first.
  for (int block = 0; block < 2; ++block) {
    SCOPED_TRACE(block);
    girl.colorActionBlocked_ = true;
    EXPECT_FALSE(girl.canStartColorAction());
    // After 39 updates the block still stands; the next one, the fortieth, lifts it.
    frames(39);
    EXPECT_TRUE(girl.colorActionBlocked_);
    frame();
    EXPECT_FALSE(girl.colorActionBlocked_);
    EXPECT_TRUE(girl.canStartColorAction());
  }
}

TEST_F(CharacterLookTest, HoldPointFollowsMotionFrameAndFacing) {
  struct Case {
    int motion;
    float frame;
    float dx;
    float dy;
  };
  // The sign of the motion is the facing, and it mirrors dx but not dy: motion 30 at frame 24
  // gives 5, motion -30 gives -5. Within motion 30 the point also moves with the frame, from -5 at
  // frame 3 to 5 at frame 24.
  const Case cases[] = {{10, 0.0f, -5.0f, 100.0f}, {313, 50.0f, 0.0f, 70.0f}, {-380, 3.0f, -70.0f, 30.0f},
                        {30, 3.0f, -5.0f, 100.0f}, {30, 24.0f, 5.0f, 100.0f}, {-30, 24.0f, -5.0f, 100.0f}};
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 100.0f, 1.0f, true);
  // Read once, since no update runs in the loop and the girl stays where she was placed.
  const clsVector3 at = girl.getPosition();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.motion * 1000 + static_cast<int>(c.frame));
    girlAnime().setMotion(c.motion);
    girlAnime().setFrame(c.frame);
    const clsVector3 p = girl.getHoldPoint();
    EXPECT_FLOAT_EQ(p.x - at.x, c.dx);
    EXPECT_FLOAT_EQ(p.y - at.y, c.dy);
  }
}

TEST_F(CharacterLookTest, WaterDropLeavesFromTheSpoutOnTheFacingSide) {
  buildStage();
  for (int facing : {1, -1}) {
    SCOPED_TRACE(facing);
    place(girl, CHARA_TYPE_GIRL, 100.0f, 50.0f, true);
    girlAnime().setMotion(10 * facing);
    gameSeedRandom(3);
    // Predicts the angle's random part, from -3 to 3 degrees. Seeding again with 3 makes emitWater
    // draw the same value, so this holds as long as the angle uses its first draw.
    const int jitter = gameRand() % 7 - 3;
    gameSeedRandom(3);
    girl.emitWater(10.0f, 0x34220u, 0xC40000FFu, 30, 200.0f, 115.0f, 80.0f);
    clsParticleSystem* system = girl.getWorld()->getParticleSystem();
    ASSERT_EQ(girl.sprayGroup_.get()->getParticleCount(), 1);
    const int index = girl.sprayGroup_.get()->particles()[0];
    const b2Vec2 position = system->getPositionBuffer()[index];
    // Pixels become world units by dividing by 100: facing right gives (100 + 115) / 100 = 2.15,
    // facing left -0.15. The height is (50 + 80) / 100 = 1.3 either way, and the speed of 200
    // becomes 2.
    EXPECT_FLOAT_EQ(position.x, (100.0f + static_cast<float>(facing) * 115.0f) / 100.0f);
    EXPECT_FLOAT_EQ(position.y, 1.3f);
    const float a = static_cast<float>(30 + jitter) * 3.14159265f / 180.0f;
    const b2Vec2 v = system->getVelocityBuffer()[index];
    EXPECT_NEAR(v.x, static_cast<float>(facing) * std::cos(a) * 2.0f, 1e-4f);
    EXPECT_NEAR(v.y, std::sin(a) * 2.0f, 1e-4f);
    // The colour was passed as 0xC40000FF, with alpha in the top byte and red in the lowest.
    EXPECT_EQ(system->getColorBuffer()[index], (stcParticleColor{0xFF, 0x00, 0x00, 0xC4}));
    // Releasing the girl does not take her drops along, so this one is destroyed by hand before
    // the next facing.
    girl.getWorld()->getParticleSystem()->destroyParticle(index);
    girl.release();
  }
  resetGameRandom();
}

// The girl's spray as the stage plays it: her drops carry water objects that fly, stick to the
// floor where they land, ride on it when it moves, and go with their particles when their time
// ends or the floor is removed; drops still flying at the stage's end go with the map.
class CharacterSprayTest : public CharacterLookTest {
 protected:
  void SetUp() override {
    CharacterLookTest::SetUp();
    setFlag(700, 1);
    buildStage({}, 700);
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    girl.setColor(1, 0, true);
    girl.setColor(2, 0, true);  // colour given: a full tank
    frames(5);
    // May come back null, so the tests that use the floor assert it first.
    floor = map.findGimmick(1010010);
    // Seeded after the settling updates, so that the spray starts from the same point of the
    // sequence in each test.
    gameSeedRandom(11);
  }
  void TearDown() override {
    resetGameRandom();
    CharacterLookTest::TearDown();
  }
  // Holds the spray button for n updates.
  void spray(int n) {
    // A drop leaves on every second update, so spray(4) gives two drops and spray(6) three.
    holdButton(6, true);
    frames(n);
    holdButton(6, false);
  }
  clsParticleSystem& system() { return *girl.getWorld()->getParticleSystem(); }
  // Goes from the group's particle indices through the user data to the water objects, and checks
  // that each one points back at its particle. It needs a living spray group, so it is called
  // after a spray and before the girl is released. The pointers are borrowed and last no longer
  // than the drops.
  std::vector<clsWater*> drops() {
    std::vector<clsWater*> out;
    for (int index : girl.sprayGroup_.get()->particles()) {
      auto* owner = static_cast<clsObjectBase*>(system().getUserDataBuffer()[index]);
      // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value;
      // the null case is skipped by hand.
      EXPECT_NE(owner, nullptr);
      if (owner == nullptr) continue;
      EXPECT_EQ(owner->getKind(), OBJECT_KIND_WATER);
      auto* water = static_cast<clsWater*>(owner);
      EXPECT_EQ(water->particleIndex, index);
      out.push_back(water);
    }
    return out;
  }
  // Updates until every drop has landed; false when one is still flying after five seconds.
  bool untilLanded() {
    for (int i = 0; i < 300; ++i) {
      const std::vector<clsWater*> all = drops();
      // Also true for an empty list, so callers check the number of drops themselves.
      if (std::all_of(all.begin(), all.end(), [](const clsWater* w) { return w->spent; })) return true;
      frame();
    }
    return false;
  }
  clsMapGimmick* floor = nullptr;
};

TEST_F(CharacterSprayTest, DropsFlyStickRideOnTheFloorAndGoWhenTheirTimeEnds) {
  ASSERT_NE(floor, nullptr);
  spray(4);
  ASSERT_EQ(drops().size(), 2u);
  for (clsWater* w : drops()) EXPECT_FALSE(w->spent);
  ASSERT_TRUE(untilLanded());
  const std::vector<clsWater*> landed = drops();
  ASSERT_EQ(landed.size(), 2u);
  for (clsWater* w : landed) {
    EXPECT_EQ(w->stuckTo, floor);
    EXPECT_LE(system().getParticleLifetime(w->particleIndex), clsWater::kStuckLifetime);
  }

  // Drawing the girl draws her drops, which keeps them on the floor when it moves.
  const clsVector3 home = floor->getPosition();
  // The move of 100 and 50 pixels is the 1.0 and 0.5 world units added to the hit point below.
  floor->setPosition(clsVector3{home.x + 100.0f, home.y + 50.0f, 0.0f, 1.0f}, false);
  girl.draw();
  for (clsWater* w : landed) {
    const b2Vec2 at = system().getPositionBuffer()[w->particleIndex];
    const float half = waterDropHalfSize(12.0f, system().getParticleLifetime(w->particleIndex));
    // A stuck drop sits off the surface, one and a half times its half size along the hit normal.
    // The half size depends on the remaining lifetime, so it is worked out for each drop.
    const float push = half * 1.5f / 100.0f;
    EXPECT_NEAR(at.x, w->hitPoint.x + 1.0f + w->hitNormal.x * push, 1e-3f);
    EXPECT_NEAR(at.y, w->hitPoint.y + 0.5f + w->hitNormal.y * push, 1e-3f);
  }
  floor->setPosition(home, false);

  // Two seconds are 120 updates; five more leave a margin.
  frames(125);  // at most two seconds after landing
  EXPECT_TRUE(girl.sprayGroup_.get()->particles().empty());
  EXPECT_EQ(system().getLiveParticleCount(), 0);
}

TEST_F(CharacterSprayTest, DropsOnARemovedFloorGoAtTheGirlsNextUpdate) {
  ASSERT_NE(floor, nullptr);
  spray(4);
  ASSERT_TRUE(untilLanded());
  ASSERT_EQ(drops().size(), 2u);
  floor->setRemoved(true);
  // The girl is updated alone, without a whole frame, to show that her own update removes the
  // drops.
  girl.update();
  EXPECT_TRUE(girl.sprayGroup_.get()->particles().empty());
  EXPECT_EQ(system().getLiveParticleCount(), 0);
  floor->setRemoved(false);
}

// Released (as at a stage's end) while her drops fly, the girl forgets their group: it stays in the
// particle system naming nobody, and the drops fly on, land on the floor and go when their time
// ends.
TEST_F(CharacterSprayTest, DropsStillFlyingWhenTheGirlIsReleasedFlyOnAndLand) {
  ASSERT_NE(floor, nullptr);
  spray(6);
  ASSERT_EQ(drops().size(), 3u);
  // Taken before the release, because system() reaches the particles through the girl.
  clsParticleSystem& particles = system();
  // A handle of the test's own, which still finds the group once the girl has dropped hers.
  const clsParticleGroupRef group = girl.sprayGroup_.get();
  girl.release();
  EXPECT_EQ(girl.sprayGroup_.get(), nullptr);
  ASSERT_NE(group.get(), nullptr) << "her group went with her";
  EXPECT_EQ(group.get()->getOwner(), nullptr);
  EXPECT_EQ(group.get()->getParticleCount(), 3) << "her drops went with her";
  // Counts through the kept handle, since drops() goes through the girl's group, which is gone by
  // now. A drop counts when it is spent and also stuck to something.
  const auto landed = [&group] {
    int spent = 0;
    forEachWaterDrop(group.get(), [&spent](clsWater& water, int) { spent += water.spent && water.stuckTo != nullptr; });
    return spent;
  };
  for (int i = 0; i < 300 && landed() < 3; ++i) frame();
  EXPECT_EQ(landed(), 3) << "her drops no longer land";
  frames(125);  // at most two seconds after landing
  EXPECT_EQ(particles.getLiveParticleCount(), 0);
}

TEST_F(CharacterSprayTest, DropsStillFlyingAtTheStagesEndGoWithTheMap) {
  spray(6);
  EXPECT_EQ(drops().size(), 3u);
  // The fixture's tear-down releases the girl and the map: the leak checker sees any drop left.
}

TEST(WaterGaugeTest, SegmentsFillByFifthsOfTheWater) {
  // 100 water: the first segment full, the others empty; 1 water: nothing (1 x 100 / 500 = 0).
  const std::vector<stcGaugeSprite> hundred = waterGaugeSprites(100, 64);
  // One fill sprite comes first, followed by the five frames.
  ASSERT_EQ(hundred.size(), 6u);
  EXPECT_FALSE(hundred[0].frame);
  EXPECT_FLOAT_EQ(hundred[0].x, 866.0f);
  // A full segment starts at 18 + 14 = 32; skipping the top 18 of 64 rows leaves the height of 46
  // and the v0 of 18 / 64.
  EXPECT_FLOAT_EQ(hundred[0].y, 32.0f);
  EXPECT_FLOAT_EQ(hundred[0].height, 46.0f);
  EXPECT_FLOAT_EQ(hundred[0].v0, 18.0f / 64.0f);
  for (std::size_t i = 1; i < hundred.size(); ++i) EXPECT_TRUE(hundred[i].frame);
  const std::vector<stcGaugeSprite> one = waterGaugeSprites(1, 64);
  EXPECT_EQ(one.size(), 5u);
  // 30 water = 6 %: a fill of 6 / 20 of the first segment.
  const std::vector<stcGaugeSprite> some = waterGaugeSprites(30, 64);
  // With a fill of 0.3 the top drops by 0.7 x 28 = 19.6, from 32 to 51.6.
  EXPECT_FLOAT_EQ(some[0].y, (1.0f - 0.3f) * 28.0f + 18.0f + 14.0f);
}

TEST(GameRandomTest, SameSeedGivesTheSameValuesInRange) {
  gameSeedRandom(1234);
  std::vector<int> first;
  for (int i = 0; i < 50; ++i) first.push_back(gameRand());
  gameSeedRandom(1234);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(gameRand(), first[static_cast<std::size_t>(i)]);
  // Both ends of the range are allowed, 0 and kGameRandMax.
  for (int v : first) EXPECT_TRUE(v >= 0 && v <= kGameRandMax);
  // A generator stuck on one value would pass the checks above, so two neighbours must differ.
  EXPECT_NE(first[0], first[1]);
  resetGameRandom();
}

}  // namespace
}  // namespace Tavrin
