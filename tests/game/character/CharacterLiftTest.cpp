/*
 * Puts the giant and the girl on a small stage and drives them by buttons, the stick and direct
 * calls through lifting, carrying, aiming, throwing and putting down. The state is read mostly
 * from two counters: liftStage_ climbs from 1 to 4 while an object is taken up, and throwStage_
 * runs from 1 through 3 and back to 0. Further tests cover the girl's held item, her carrier and
 * holder, and objects that vanish in the giant's hands. Tests with several cases rebuild the stage
 * for each, releasing the characters before the map.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "game/gimmick/ObjectManager.h"
#include "game/world/particle/ParticleSystem.h"
#include "game/world/particle/Slime.h"
#include "tests/game/character/CharacterTestSupport.h"
#include "tests/game/gimmick/GimmickTestSupport.h"

namespace Tavrin {
namespace {

// Buttons of the key map: Square lifts and throws, Circle releases, Down puts down.
constexpr int kLiftSquare = 6;
constexpr int kCircle = 8;
constexpr int kDown = 1;
constexpr int kLiftStage = 101;

// The share of a 45 degree throw on either axis: a speed of 6 gives about 4.24 across and 4.24 up.
const float kCos45 = std::cos(std::numbers::pi_v<float> / 4.0f);

// The cast is unchecked; it holds because the fixture gives the characters recording animations of
// this type.
clsCharacterAnimeStandIn& standIn(clsCharacterAnime* anime) { return static_cast<clsCharacterAnimeStandIn&>(*anime); }

// The giant's and the girl's animations are globals and outlive a test, so what they recorded has
// to be wiped before and after each one.
void clearRecorded(clsCharacterAnimeStandIn& anime) {
  anime.layerGroups.clear();
  anime.layerVisible.clear();
  anime.layerScales.clear();
  anime.keyParams_.clear();
}

// A liftable animated box, 100 x 20 and centred on its place, standing on the floor at x.
stcMapGimmick boxRecord(int localId, int x, int mass = 100) {
  // A height of 10 is half of the box's 20, so its lower edge touches the floor.
  stcMapGimmick r = tools::gimmickRecord(kLiftStage, localId, MAP_GIMMICK_KIND_ANIME, x, 10);
  r.animeId = 161500;
  r.animeSeq = 4;
  r.bodyType = 1;
  // Counted in hundredths of a kilogram: 100 is 1 kg, and the 250 used below makes a box of 2.5
  // kg.
  r.mass = mass;
  r.friction = 50;
  return r;
}

// A static wall 20 wide and 400 high standing on the floor at x.
stcMapGimmick wallRecord(int localId, int x) {
  // A gimmick's number is the stage's times 10000 plus the local id, so local id 30 on stage 101
  // is 1010030. gimmick() below builds the same number to find it.
  stcMapGimmick r = maptest::makeGimmickRecord(kLiftStage * 10000 + localId, kLiftStage);
  r.kind = chartest::kSlopeKind;
  // A raw record stores both coordinates with the sign turned round: a wall wanted at x 230 holds
  // -230, and -200 puts the centre of the 400 high wall 200 above the floor.
  r.posX = -x;
  r.posY = -200;
  r.args[0] = 20;
  r.args[1] = 400;
  return r;
}

// A supply of objects (record kind 6): lifting it hands out its child instead of itself, or nothing
// once it is empty.
constexpr int kSupplyAnimeId = 999000;

// The result of setDisable is what the lifter really gets. This class passes the call to its child
// and returns the child's answer, or null when it is empty or being enabled, and does not change
// its own state. The giant must therefore go on with the returned object and not with the one he
// asked for.
class clsSupplyGimmick : public maptest::clsTestGimmick {
 public:
  std::uint16_t getCategoryBits() const override { return 1; }
  std::uint16_t getMaskBits() const override { return 0xFFFF; }
  clsObject* setDisable(bool on) override {
    if (!on || child == nullptr) return nullptr;
    return child->setDisable(true);
  }
  // Borrowed: the test points it at another gimmick built for the same stage.
  clsObject* child = nullptr;
};

clsMapGimmick* buildSupply(const stcMapGimmick* record, clsMap* map, void* memory) {
  auto* g = maptest::placeTestGimmick<clsSupplyGimmick>(
      record, map, memory, b2_staticBody,
      [](clsSupplyGimmick*, b2Body* body) { objecttest::addBox(body, 40.0f, 40.0f); });
  g->setColor(record->color, 0, true);
  return g;
}

// A callable sensor (record kind 5) the characters may call: stands in for the pipe and the cart.
constexpr int kCallableKind = 5;

class clsCallableGimmick : public clsSupplyGimmick {
 public:
  bool canCallByCharacter(clsCharacter*) const override { return true; }
};

clsMapGimmick* buildCallable(const stcMapGimmick* record, clsMap* map, void* memory) {
  auto* g = maptest::placeTestGimmick<clsCallableGimmick>(record, map, memory, b2_staticBody,
                                                          [](clsCallableGimmick*, b2Body* body) {
                                                            objecttest::addBox(body, 40.0f, 40.0f);
                                                            // A sensor reports contact but pushes nothing, so a
                                                            // character can stand inside it. The call is valid
                                                            // because the box added just above is the body's
                                                            // fixture.
                                                            body->GetFixtureList()->SetSensor(true);
                                                          });
  g->setColor(record->color, 0, true);
  return g;
}

// Swaps in gimmick and actor factories that let the tests see what is asked of the drawing side,
// and splits a frame in two so that speeds can be read before the physics changes them.
class CharacterLiftTest : public chartest::CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    // Animated gimmicks come from the gimmick module, with actors that record what they are asked.
    g_mapGimmickFactory = [](const stcMapGimmick* record, clsMap* m, void* memory) -> clsMapGimmick* {
      if (record->kind == MAP_GIMMICK_KIND_ANIME) return buildMapGimmick(record, m, memory);
      // Asked before the kinds below, so a supply is recognised by its animation number and does
      // not end up as a real spawner.
      if (record->animeId == kSupplyAnimeId) return buildSupply(record, m, memory);
      if (record->kind == MAP_GIMMICK_KIND_SPAWNER) return buildMapGimmick(record, m, memory);
      if (record->kind == kCallableKind) return buildCallable(record, m, memory);
      return chartest::buildStageGimmick(record, m, memory);
    };
    savedActorFactory_ = g_gimmickActorFactory;
    g_gimmickActorFactory = [this] {
      auto actor = std::make_unique<gimmicktest::clsFakeActor>();
      // Only a borrowed pointer is noted; the returned unique_ptr is the owner. An entry is good
      // only while the actor's owner lives, and the last one belongs to the actor made last.
      actors.push_back(actor.get());
      return actor;
    };
    // Each sound gets the name "se" plus its number, which is what heard() looks for in the list
    // of recorded sounds.
    for (int id : {21, 22, 23, 24, 25, 26, 33, 34, 47, 95, 137, 140, 165}) {
      stcSeString se{};
      se.id = id;
      std::snprintf(se.eventName, sizeof se.eventName, "se%d", id);
      g_dbTables.seStrings.push_back(se);
    }
    clearRecorded(standIn(g_giantAnime));
    clearRecorded(standIn(g_girlAnime));
  }
  void TearDown() override {
    // The slimes point at the fixture's map, so they go before the base class takes its part down.
    slimes.clear();
    CharacterFixture::TearDown();
    g_gimmickActorFactory = savedActorFactory_;
    clearRecorded(standIn(g_giantAnime));
    clearRecorded(standIn(g_girlAnime));
  }

  // The stage with extra records; the giant controlled at x, the girl far behind him.
  void stageWithGiant(std::vector<stcMapGimmick> extra, float giantX = 0.0f, float girlX = -1500.0f) {
    buildStage(std::move(extra));
    place(girl, CHARA_TYPE_GIRL, girlX, 1.0f, false);
    place(giant, CHARA_TYPE_GIANT, giantX, 1.0f, true);
    // Twenty frames let both characters come to rest and let the giant select what lies within his
    // reach; the tests that use the lift button rely on that selection.
    frames(20);
  }
  // A fresh stage with a box (local id 20) and the girl controlled beside it, ten frames on.
  void girlBesideABox() {
    // The characters are released first, since they belong to the map that goes next. This lets a
    // test call the helper once per case.
    girl.release();
    giant.release();
    map.release();
    buildStage({boxRecord(20, 300)});
    place(giant, CHARA_TYPE_GIANT, -1500.0f, 1.0f, false);
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    frames(10);
  }
  clsMapGimmick* gimmick(int localId) { return map.findGimmick(kLiftStage * 10000 + localId); }
  clsCharacterAnimeStandIn& giantAnime() { return standIn(giant.mainAnime()); }

  // The update half of a frame and the physics half, so that velocities can be read between.
  void updatePhase() {
    // The clocks come first and the map before the characters, so a character already sees in the
    // same frame that its object was removed or rebuilt. Characters without a map, not placed or
    // already released, are skipped.
    updateTimeChannels();
    map.update();
    for (clsPlayerCharacter* c : {&girl, &giant}) {
      if (c->getOwnerMap() != nullptr) c->update();
    }
  }
  void stepPhase() {
    for (clsPlayerCharacter* c : {&girl, &giant}) {
      if (c->getOwnerMap() != nullptr) c->preStep();
    }
    map.stepPhysics();
    for (clsPlayerCharacter* c : {&girl, &giant}) {
      if (c->getOwnerMap() != nullptr) c->postStep();
    }
    // A press lasts for one full frame. It is cleared here and not in updatePhase, so a test that
    // runs the halves separately must call both before pressing again.
    std::memset(g_buttonPressed, 0, sizeof g_buttonPressed);
  }

  // The lift asked for target wherever it lies (as scripts ask), then frames until the giant
  // carries it.
  void carry(clsObject* target) {
    // lift() sets stage 1 by itself, without a frame. An undisturbed lift takes 30 frames from
    // there, so the limit of 60 only stops a lift that never finishes.
    giant.lift(target);
    ASSERT_EQ(giant.liftStage_, 1);
    for (int i = 0; i < 60 && giant.liftStage_ != 4; ++i) frame();
    ASSERT_EQ(giant.liftStage_, 4);
  }
  // The throw button pressed and held: the giant aims.
  void aim() {
    // Pressing and holding are separate states. With the press alone the aim would end in the same
    // frame and the throw would start at once.
    press(kLiftSquare);
    holdButton(kLiftSquare, true);
    frame();
    ASSERT_EQ(giant.throwStage_, 1);
  }
  // Lets go of the throw button and runs the throw up to the update of frame 48 of its motion.
  void throwUpToRelease() {
    // Letting go starts the throw motion, and the loop then runs to its frame 47.
    holdButton(kLiftSquare, false);
    frame();
    ASSERT_EQ(giant.throwStage_, 2);
    while (giant.mainAnime()->getFrame() < 47.0f) frame();
    // Only the update half of frame 48 runs, so the object has its throwing speed but gravity has
    // not touched it yet. The caller ends the frame with stepPhase.
    updatePhase();
  }
  // The tests tell the guide's state by its motion: 1500 with a free path, 1600 with a blocked
  // one, and 1510 or 1610 while it closes. Facing the other way turns the sign.
  int guideMotion() const { return giant.throwGuideAnime_->getMotion(); }
  // Searches everything recorded so far, not just the last frame, so tests with several cases
  // clear the list between them when a sound must not be heard.
  bool heard(int id) const {
    const std::string name = "se" + std::to_string(id);
    for (const chartest::stcSoundCall& s : sounds) {
      if (s.what == name) return true;
    }
    return false;
  }

  std::vector<gimmicktest::clsFakeActor*> actors;
  clsSlimeManager slimes;

 private:
  GimmickActorFactory savedActorFactory_;
};

TEST_F(CharacterLiftTest, GiantLiftsABoxThroughTheStagesAndItLeavesTheWorldAtFrameTen) {
  stageWithGiant({boxRecord(20, 150, 250)});
  clsMapGimmick* box = gimmick(20);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->getBody(), nullptr);

  // The request alone already sets the target, plays the sound and prepares the picture; the
  // checks up to the next frame() run without a frame.
  giant.lift(box);
  EXPECT_EQ(giant.liftStage_, 1);
  EXPECT_EQ(giant.targetObject_, box);
  EXPECT_TRUE(heard(21)) << "a box of 2.5 kg is heavy";
  // The picture of the box on the giant.
  EXPECT_EQ(giantAnime().layerGroups["161500"], "02");
  // The picture's group is the animation's number plus 100000: 161500 gives 261500.
  EXPECT_EQ(giantAnime().layerGroups["lift"], "261500");
  EXPECT_EQ(giantAnime().keyParams_[-3], 1000);

  frame();
  EXPECT_EQ(giant.liftStage_, 2);
  EXPECT_EQ(giant.state_, CHARA_STATE_LIFTING);
  EXPECT_EQ(giant.mainAnime()->getMotion(), 1000);
  // The frame before was frame 0 of the lift motion, so this loop covers frames 1 to 9, in which
  // the box still stands in the world.
  for (int f = 1; f < 10; ++f) {
    SCOPED_TRACE(f);
    frame();
    EXPECT_EQ(giant.liftStage_, 2);
    EXPECT_TRUE(box->isEnable());
  }
  EXPECT_FALSE(heard(165));
  frame();  // frame 10 of the lift motion
  EXPECT_EQ(giant.liftStage_, 3);
  EXPECT_TRUE(heard(165));
  EXPECT_FALSE(box->isEnable());
  EXPECT_TRUE(box->isDisabled());
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(box->getBody(), nullptr);
  // Carried, the box has no body that could move it, and its position is set to the giant's.
  EXPECT_NEAR(box->getPosition().x, giant.getPosition().x, 1.0f);
  EXPECT_TRUE(giantAnime().layerVisible["baggage"]);

  // Frame 10 plus these 18 is 28, one short of the end, so the next single frame is the one that
  // must change the stage.
  frames(18);
  EXPECT_EQ(giant.liftStage_, 3);
  frame();  // motion 1000 ends at its frame 29
  EXPECT_EQ(giant.liftStage_, 4);
  EXPECT_EQ(giant.state_, CHARA_STATE_STANDING);
  EXPECT_EQ(giant.mainAnime()->getMotion(), 1010);
  EXPECT_EQ(giant.targetObject_, box);
}

TEST_F(CharacterLiftTest, LiftingASupplyCarriesWhatItHandsOut) {
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty" : "with a child");
    map.release();
    stcMapGimmick supply = maptest::makeGimmickRecord(kLiftStage * 10000 + 40, kLiftStage);
    supply.kind = 6;
    supply.animeId = kSupplyAnimeId;
    supply.color = 2;
    supply.posX = -150;
    supply.posY = -20;
    stageWithGiant({supply, boxRecord(20, -600)});
    auto* pile = dynamic_cast<clsSupplyGimmick*>(gimmick(40));
    ASSERT_NE(pile, nullptr);
    clsMapGimmick* child = gimmick(20);
    // The child is a box lying at -600, far from the pile, which shows that it is taken over
    // through the supply and not found by reach.
    pile->child = empty ? nullptr : child;
    giant.lift(pile);
    ASSERT_EQ(giant.liftStage_, 1);
    // Both ends of the lift stop the loop: 4 when something is carried and 0 when the empty supply
    // hands out nothing.
    for (int i = 0; i < 60 && giant.liftStage_ != 4 && giant.liftStage_ != 0; ++i) frame();
    // In both cases the supply itself stays in the world, ready for the next lift.
    EXPECT_FALSE(pile->isDisabled());
    EXPECT_TRUE(pile->isEnable());
    if (empty) {
      EXPECT_EQ(giant.liftStage_, 0);
      EXPECT_EQ(giant.targetObject_, nullptr);
      EXPECT_EQ(giant.mainAnime()->getMotion(), 10);
    } else {
      EXPECT_EQ(giant.liftStage_, 4);
      EXPECT_EQ(giant.targetObject_, child);
      EXPECT_TRUE(child->isDisabled());
      EXPECT_EQ(child->getBody(), nullptr);
    }
    giant.release();
    girl.release();
  }
}

TEST_F(CharacterLiftTest, ALiftEndsWithNothingCarriedWhenItsObjectFailsBeforeFrameTen) {
  struct Case {
    const char* name;
    void (*spoil)(clsPlayerCharacter& lifter, clsMapGimmick& box);
  };
  // One case for each condition that is asked again before the object is taken: it must still be
  // enabled, have a colour and be there at all.
  const Case cases[] = {
      {"object disabled", [](clsPlayerCharacter&, clsMapGimmick& box) { box.setEnable(false); }},
      {"object loses its colour", [](clsPlayerCharacter&, clsMapGimmick& box) { box.setColor(1, 0, true); }},
      {"object missing", [](clsPlayerCharacter& lifter, clsMapGimmick&) { lifter.targetObject_ = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    stageWithGiant({boxRecord(20, 150)});
    clsMapGimmick* box = gimmick(20);
    press(kLiftSquare);
    // The first frame is frame 0 of the motion, so five frames reach frame 4, well before the
    // object is taken at frame 10.
    frames(5);
    ASSERT_EQ(giant.liftStage_, 2);
    // A mark in a layer the lift uses. The broken-off lift has to reset that layer to the empty
    // group, and without the mark an untouched layer would look the same.
    giantAnime().layerGroups["anime"] = "kept";
    c.spoil(giant, *box);
    frame();
    EXPECT_EQ(giant.liftStage_, 0);
    EXPECT_EQ(giant.targetObject_, nullptr);
    EXPECT_EQ(giant.state_, CHARA_STATE_STANDING);
    EXPECT_EQ(giant.mainAnime()->getMotion(), 10);
    EXPECT_EQ(giantAnime().layerGroups["anime"], "");
    EXPECT_FALSE(box->isDisabled());
    // Sound 165 belongs to the moment the object leaves the world, which this lift must not reach.
    EXPECT_FALSE(heard(165));
    giant.release();
    girl.release();
  }
}

TEST_F(CharacterLiftTest, TheLiftButtonLiftsTheSelectedTargetWithinReach) {
  stageWithGiant({boxRecord(20, 150)});
  clsMapGimmick* box = gimmick(20);
  ASSERT_EQ(giant.targetObject_, box) << "the box lies within his reach";
  press(kLiftSquare);
  // With the button, the request and its first update fall into one frame, so stage 1 is not seen
  // here.
  frame();
  EXPECT_EQ(giant.liftStage_, 2);
  EXPECT_EQ(giant.targetObject_, box);
  // The box of 1 kg sounds as 24, where the one of 2.5 kg in the first test sounded as 21.
  EXPECT_TRUE(heard(24));
  // The same button later aims instead of lifting again; a mere tap throws at once.
  frames(40);
  ASSERT_EQ(giant.liftStage_, 4);
  press(kLiftSquare);
  frame();
  EXPECT_TRUE(heard(25));
  // The press opens the aim, and since the button is not held, the same frame goes on to throw
  // stage 2. The lift counter drops to 0 as soon as the throw begins, though the box has not left
  // his hands yet.
  EXPECT_EQ(giant.liftStage_, 0);
  EXPECT_EQ(giant.throwStage_, 2);
  EXPECT_EQ(giant.mainAnime()->getMotion(), 1100);
}

TEST_F(CharacterLiftTest, OnlyAPicturableGimmickIsLifted) {
  stcMapGimmick fixed = boxRecord(20, 150);
  fixed.bodyType = 0;  // not a lift type, not a supply
  stageWithGiant({fixed});
  clsMapGimmick* box = gimmick(20);
  giant.lift(box);
  // No frame is run: lift() itself refuses, and it also drops the target, although the box lies
  // within reach.
  EXPECT_EQ(giant.liftStage_, 0);
  EXPECT_EQ(giant.targetObject_, nullptr);
  EXPECT_FALSE(heard(21) || heard(24) || heard(47));
}

TEST_F(CharacterLiftTest, TheCarriedPictureFollowsTheGimmicksAnimationAndRecord) {
  struct Case {
    int animeId;
    int animeSeq;
    int scale;
    std::vector<std::pair<std::string, std::string>> groups;
    int picture;
  };
  // In the rows with animations from 161500 to 190410, the "lift" group is the animation's number
  // plus 100000, for example 190410 gives 290410. Animation 100 has a group of its own, 170001,
  // and for 168800 only its own layer is checked. The last number of each row is the motion given
  // to the picture through parameter -3.
  const Case cases[] = {
      {161500, 4, 100, {{"01", "02"}, {"05", "02"}, {"161500", "02"}, {"lift", "261500"}}, 1000},
      {161800, 1210, 100, {{"02", "02"}, {"161800", "02"}, {"lift", "261800"}}, 2000},
      {168000, 1200, 100, {{"07", "02"}, {"168000", "07"}, {"09", "02"}, {"lift", "268000"}}, 1200},
      {190410, 7, 150, {{"190410", "02"}, {"lift", "290410"}}, 7},
      {168800, 4, 100, {{"168800", "02"}}, 5620},
      {100, 4, 100, {{"flower", "rRed"}, {"r01", "r02"}, {"r06", "r-1"}, {"lift", "170001"}}, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.animeId);
    map.release();
    stcMapGimmick r = boxRecord(20, 150);
    r.animeId = c.animeId;
    r.animeSeq = c.animeSeq;
    r.scaleX = c.scale;
    stageWithGiant({r});
    // The frames that settled the stage may have recorded something already; only what
    // showLiftedObject sets is wanted.
    clearRecorded(giantAnime());
    ASSERT_TRUE(giant.showLiftedObject(gimmick(20), false));
    // Asking the map for a layer that was never set gives an empty text, so a missing layer shows
    // up as a difference.
    for (const auto& [layer, group] : c.groups) EXPECT_EQ(giantAnime().layerGroups[layer], group) << layer;
    EXPECT_EQ(giantAnime().keyParams_[-3], c.picture);
    EXPECT_TRUE(giantAnime().layerVisible["baggage"]);
    // A record keeps its scale in percent, so 150 draws the load at 1.5.
    EXPECT_FLOAT_EQ(giantAnime().layerScales["baggage"].first, static_cast<float>(c.scale) / 100.0f);
    EXPECT_EQ(giant.liftedLook_, 2);
    giant.release();
    girl.release();
  }
}

TEST_F(CharacterLiftTest, ACarriedGimmickKeepsItsColourOnTheGiantAndIsDrawnAtHisDepth) {
  stageWithGiant({boxRecord(20, 150)});
  clsMapGimmick* box = gimmick(20);
  carry(box);
  // The box is hidden while carried, so a change of its shown colour has to reach the picture on
  // the giant instead.
  box->setViewColor(1, 0);
  EXPECT_EQ(giantAnime().layerGroups["161500"], "1");
  giant.setPositionValue(clsVector3{giant.getPosition().x, giant.getPosition().y, 12.0f, 1.0f});
  box->draw();
  ASSERT_FALSE(actors.empty());
  // The giant stands at depth 12 and the box is drawn at 10, two less, whatever its own depth was.
  EXPECT_FLOAT_EQ(actors.back()->placed.z, 10.0f);
}

TEST_F(CharacterLiftTest, ThrowsLeaveAtFortyFiveDegreesWithTheirSpeed) {
  struct Case {
    const char* name;
    bool slime;
    int facing;
    float speed;
  };
  // On each axis the boxes leave with 6.0 * 0.7071 = 4.24 and the slime with 4.8 * 0.7071 = 3.39.
  // Facing the other way changes only the sign of x.
  const Case cases[] = {
      {"box ahead", false, 1, 6.0f},
      {"box mirrored", false, -1, 6.0f},
      {"slime", true, 1, 4.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    sounds.clear();
    stageWithGiant(c.slime ? std::vector<stcMapGimmick>{} : std::vector<stcMapGimmick>{boxRecord(20, 150 * c.facing)});
    // The giant's animation keeps its facing from the last case: each case sets its own.
    giant.playAnime(10, c.facing);
    frames(5);
    clsObject* target = gimmick(20);
    clsSlime* slime = nullptr;
    slimes.map = &map;
    if (c.slime) {
      // createSlime gives a number and not a pointer, so the slime is looked up right after.
      slime = slimes.findSlime(slimes.createSlime(stcSlimeDef{0, clsVector3{150.0f, 40.0f, 0.0f, 1.0f}, 4, 2}));
      ASSERT_NE(slime, nullptr);
      target = slime;
    }
    carry(target);
    if (slime != nullptr) {
      // Disabled at the request already, a slime is still carried, and stays drawn.
      EXPECT_TRUE(slime->splitRequest);
      EXPECT_TRUE(slime->isDisabled());
      EXPECT_TRUE(slime->isVisible());
      EXPECT_EQ(giantAnime().keyParams_[-3], 0);
    }
    aim();
    EXPECT_EQ(guideMotion(), 1500 * c.facing);
    EXPECT_TRUE(heard(25)) << "aiming something light";
    frames(3);
    EXPECT_EQ(giant.throwStage_, 1) << "the held button keeps aiming";
    throwUpToRelease();
    EXPECT_TRUE(heard(34));
    EXPECT_TRUE(heard(26));
    EXPECT_EQ(giant.throwStage_, 3);
    EXPECT_EQ(guideMotion(), 1510 * c.facing);
    EXPECT_TRUE(target->isThrown());
    EXPECT_TRUE(target->isVisible());
    EXPECT_FALSE(target->isDisabled());
    b2Vec2 v = target->getLinearVelocity();
    // A slime is a group of particles without one body of its own, so its speed is read from the
    // first particle in the buffer its particle system shares.
    if (slime != nullptr) {
      clsParticleGroup* group = slime->group();
      ASSERT_NE(group, nullptr);
      ASSERT_FALSE(group->particles().empty());
      v = group->system()->getVelocityBuffer()[group->particles().front()];
    }
    EXPECT_NEAR(v.x, static_cast<float>(c.facing) * kCos45 * c.speed, 1e-4f);
    EXPECT_NEAR(v.y, kCos45 * c.speed, 1e-4f);
    // Ends the frame that throwUpToRelease left half done.
    stepPhase();
    // The throw motion plays on to its frame 78.
    frames(29);
    EXPECT_EQ(giant.throwStage_, 3);
    // The release was frame 48 and 29 more frames make 77, so this one is frame 78, where the
    // throw ends.
    frame();
    EXPECT_EQ(giant.throwStage_, 0);
    EXPECT_EQ(giant.mainAnime()->getMotion(), 10 * c.facing);
    // Cleared before the next case releases the map that the slimes were made on.
    slimes.clear();
    giant.release();
    girl.release();
  }
}

TEST_F(CharacterLiftTest, ABlockedPathCancelsTheThrowAndTheGiantCarriesOn) {
  struct Case {
    const char* name;
    bool blockBeforeRelease;  // the wall appears while the throw motion already plays
  };
  for (const Case& c : {Case{"blocked while aiming", false}, Case{"blocked at the release", true}}) {
    SCOPED_TRACE(c.name);
    map.release();
    // The wall stands in the path at 45 degrees and is built away until it is wanted.
    stageWithGiant({boxRecord(20, -150), wallRecord(30, 230)});
    clsMapGimmick* wall = gimmick(30);
    clsMapGimmick* box = gimmick(20);
    const b2Vec2 wallAt = wall->getBody()->GetPosition();
    // 30 metres up is 3000 pixels, far out of the throw's path, while the wall stays a part of the
    // stage and can be put back later.
    if (c.blockBeforeRelease) wall->getBody()->SetTransform(b2Vec2(wallAt.x, wallAt.y + 30.0f), 0.0f);
    carry(box);
    aim();
    frame();
    if (!c.blockBeforeRelease) {
      EXPECT_EQ(guideMotion(), 1600);
      holdButton(kLiftSquare, false);
      // With the path blocked, letting go only closes the aim; the throw motion does not start.
      frame();
      EXPECT_TRUE(heard(34)) << "letting go is heard";
      EXPECT_FALSE(heard(26)) << "but nothing is thrown";
    } else {
      EXPECT_EQ(guideMotion(), 1500);
      holdButton(kLiftSquare, false);
      frame();
      ASSERT_EQ(giant.throwStage_, 2);
      // The throw motion is already running, so only a second look at the path, at the moment of
      // release, can notice the wall.
      wall->getBody()->SetTransform(wallAt, 0.0f);
      while (giant.mainAnime()->getFrame() < 48.0f && giant.throwStage_ == 2) frame();
      // Stage 3 is the closing one for a cancelled throw too: the giant is back in the carrying
      // motion while the guide still plays its blocked ending.
      EXPECT_EQ(giant.throwStage_, 3);
      EXPECT_EQ(giant.mainAnime()->getMotion(), 1010);
      EXPECT_EQ(guideMotion(), 1610);
      frames(12);
    }
    EXPECT_EQ(guideMotion(), 1610);
    // Waits for the guide to finish, with a limit so that a stage that never closes fails below.
    for (int i = 0; i < 20 && giant.throwStage_ != 0; ++i) frame();
    EXPECT_EQ(giant.throwStage_, 0);
    // The throw had set the lift counter to 0, so the cancel must put it back to 4, or he would
    // hold a box that he could neither throw nor put down.
    EXPECT_EQ(giant.liftStage_, 4);
    EXPECT_EQ(giant.targetObject_, box);
    EXPECT_TRUE(box->isDisabled());
    EXPECT_FALSE(box->isThrown());
    giant.release();
    girl.release();
    sounds.clear();
  }
}

TEST_F(CharacterLiftTest, AColourlessObjectCannotBeHeldInAim) {
  stageWithGiant({boxRecord(20, 150)});
  clsMapGimmick* box = gimmick(20);
  carry(box);
  box->setColor(1, 0, false);
  // The aim starts, and its first update already counts as a released button.
  press(kLiftSquare);
  holdButton(kLiftSquare, true);
  frame();
  // Let go only after the frame was run, so the throw seen below was not started by the button.
  holdButton(kLiftSquare, false);
  EXPECT_EQ(giant.throwStage_, 2);
  EXPECT_EQ(giant.mainAnime()->getMotion(), 1100);
}

TEST_F(CharacterLiftTest, TheStickPushedDownWhileAimingPutsDownInstead) {
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "flag 916 set" : "free");
    map.release();
    // The locked case sets flag 916 in the save data, so each case starts from fresh data.
    resetSaveData();
    stageWithGiant({boxRecord(20, 150)});
    clsMapGimmick* box = gimmick(20);
    carry(box);
    aim();
    if (locked) setFlag(916, 1);
    // A positive value on the stick's vertical axis is down. It is set for a single frame and
    // taken back.
    Dovk::Input::g_pads[0].m_leftY = 100;
    frame();
    Dovk::Input::g_pads[0].m_leftY = 0;
    holdButton(kLiftSquare, false);
    if (locked) {
      EXPECT_EQ(giant.throwStage_, 1);
      EXPECT_TRUE(box->isDisabled());
    } else {
      EXPECT_EQ(giant.throwStage_, 0);
      EXPECT_EQ(giant.liftStage_, 0);
      EXPECT_FALSE(box->isDisabled());
      EXPECT_TRUE(box->isEnable());
      // The box is set down with its centre 95 ahead of the giant at 0; being 100 wide, it begins
      // 45 in front of him.
      EXPECT_NEAR(box->getPosition().x, 95.0f, 1.0f);
      EXPECT_TRUE(heard(34));
    }
    giant.release();
    girl.release();
    sounds.clear();
  }
}

TEST_F(CharacterLiftTest, PutDownFindsRoomBesideTheGiantOrRefuses) {
  struct Case {
    const char* name;
    std::vector<stcMapGimmick> walls;
    bool placed;
    float objectX, objectY;
    float giantX, giantY;
  };
  // Walls are 20 wide, so the one at 110 begins at 100 and a box at 95, reaching 145, does not
  // fit. The giant steps back 50 and the box at 45 ends at 95, clear of the wall. With a second
  // wall at -80, whose face is at -70, he cannot step back; the box goes to the same place and he
  // is raised onto it, 20 for its height plus 2.
  const Case cases[] = {
      {"open floor", {}, true, 95.0f, 10.0f, 0.0f, 0.0f},
      {"wall ahead: he steps back", {wallRecord(30, 110)}, true, 45.0f, 10.0f, -50.0f, 0.0f},
      {"walls ahead and behind: he stands on it",
       {wallRecord(30, 110), wallRecord(31, -80)},
       true,
       45.0f,
       10.0f,
       45.0f,
       22.0f},
      // 94 pixels between the walls: the giant stands there, the box of 100 fits nowhere.
      {"no room", {wallRecord(30, 57), wallRecord(31, -57)}, false, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    // The box comes from far behind, at -600, so where it stood before cannot disturb the search
    // for room.
    std::vector<stcMapGimmick> records{boxRecord(20, -600)};
    records.insert(records.end(), c.walls.begin(), c.walls.end());
    stageWithGiant(records);
    clsMapGimmick* box = gimmick(20);
    carry(box);
    const clsVector3 giantBefore = giant.getPosition();
    box->setAngleValue(0.5f);  // it was lifted lying askew
    press(kDown);
    frame();
    if (!c.placed) {
      EXPECT_EQ(giant.liftStage_, 4);
      EXPECT_TRUE(box->isDisabled());
      // A refusal must leave the giant where he was; places that were tried and rejected may not
      // show.
      EXPECT_NEAR(giant.getPosition().x, giantBefore.x, 0.5f);
    } else {
      EXPECT_EQ(giant.liftStage_, 0);
      EXPECT_FALSE(box->isDisabled());
      EXPECT_NEAR(box->getAngle(), 0.0f, 1e-4f) << "put down upright";
      EXPECT_NEAR(box->getPosition().x, c.objectX, 1.0f);
      EXPECT_NEAR(box->getPosition().y, c.objectY, 1.5f);
      EXPECT_NEAR(giant.getPosition().x, c.giantX, 1.0f);
      EXPECT_NEAR(giant.getPosition().y, c.giantY, 1.5f);
    }
    giant.release();
    girl.release();
  }
}

TEST_F(CharacterLiftTest, ThePutDownButtonIsLeftToTheCallOfASelectedPipeOrCart) {
  struct Case {
    int animeId;
    bool putDown;
  };
  // All three objects can be called, and only the animation number differs. Of these, 163300 and
  // 163700 keep the Down button for the call, while with 161500 it still puts the box down.
  for (const Case& c : {Case{163300, false}, Case{163700, false}, Case{161500, true}}) {
    SCOPED_TRACE(c.animeId);
    map.release();
    stcMapGimmick callable = maptest::makeGimmickRecord(kLiftStage * 10000 + 50, kLiftStage);
    callable.kind = kCallableKind;
    callable.animeId = c.animeId;
    callable.color = 2;
    callable.posY = -100;  // within his call reach, where he stands
    stageWithGiant({callable, boxRecord(20, -600)});
    carry(gimmick(20));
    frame();
    // Checked in every case, so a box put down in the last one does not just mean that nothing was
    // selected.
    ASSERT_EQ(giant.callTarget_, gimmick(50));
    press(kDown);
    frame();
    EXPECT_EQ(giant.liftStage_, c.putDown ? 0 : 4);
    giant.release();
    girl.release();
  }
}

TEST_F(CharacterLiftTest, PutDownRaisesTheGirlStandingWhereTheObjectLands) {
  // The girl stands at 95, exactly where a box 100 wide lands in front of a giant at 0.
  stageWithGiant({boxRecord(20, -300)}, 0.0f, 95.0f);
  clsMapGimmick* box = gimmick(20);
  carry(box);
  ASSERT_TRUE(giant.putDown());
  EXPECT_NEAR(box->getPosition().x, 95.0f, 1.0f);
  EXPECT_NEAR(girl.getPosition().x, 95.0f, 1.0f);
  EXPECT_NEAR(girl.getPosition().y, 22.0f, 1.5f) << "2 pixels above the box's top";
}

TEST_F(CharacterLiftTest, TheGirlIsCarriedThenPutDownOrThrownAndKeepsCowering) {
  struct Case {
    const char* name;
    bool cowering;
    bool thrown;
  };
  const Case cases[] = {
      {"put down", false, false},
      {"put down cowering", true, false},
      {"thrown", false, true},
      {"thrown cowering", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    resetSaveData();
    stageWithGiant({}, 0.0f, 150.0f);
    // She cowers before she is lifted, so her state has to last through the carry and come back
    // afterwards.
    if (c.cowering) girl.cower(true);
    carry(&girl);
    EXPECT_FALSE(girl.isEnable());
    EXPECT_FALSE(girl.isVisible());
    EXPECT_EQ(girl.getBody(), nullptr);
    EXPECT_EQ(giantAnime().layerGroups["lift"], "260001");
    // The picture must match her state, as she is hidden herself: 2000 shows her upright and 4020
    // cowering.
    EXPECT_EQ(giantAnime().keyParams_[-3], c.cowering ? 4020 : 2000);
    if (!c.cowering) {
      EXPECT_EQ(girl.mainAnime()->getMotion(), 2010);
    }
    const clsVector3 at = giant.getPosition();
    if (c.thrown) {
      aim();
      throwUpToRelease();
      // The throw is counted at the release and not when the aim starts.
      EXPECT_EQ(g_saveData.throwCount, 1);
      ASSERT_NE(girl.getBody(), nullptr);
      EXPECT_NEAR(girl.getBody()->GetLinearVelocity().x, kCos45 * 6.0f, 1e-4f);
      EXPECT_NEAR(girl.getBody()->GetLinearVelocity().y, kCos45 * 6.0f, 1e-4f);
      EXPECT_TRUE(girl.isThrown());
      EXPECT_EQ(girl.state_, c.cowering ? CHARA_STATE_COWERING : CHARA_STATE_THROWN);
      EXPECT_EQ(girl.mainAnime()->getMotion(), c.cowering ? 4000 : 60);
      stepPhase();
    } else {
      press(kDown);
      // Only the update half, so that her place, 20 ahead of the giant and 25 above his feet, is
      // read before she starts to fall.
      updatePhase();
      EXPECT_NEAR(girl.getPosition().x, at.x + 20.0f, 1.0f);
      EXPECT_NEAR(girl.getPosition().y, at.y + 25.0f, 1.0f);
      stepPhase();
      EXPECT_FALSE(girl.isThrown());
      EXPECT_EQ(girl.state_, c.cowering ? CHARA_STATE_COWERING : CHARA_STATE_STANDING);
      EXPECT_EQ(girl.mainAnime()->getMotion(), c.cowering ? 4000 : 10);
      EXPECT_EQ(g_saveData.throwCount, 0);
    }
    EXPECT_TRUE(girl.isEnable());
    EXPECT_TRUE(girl.isVisible());
    if (c.cowering) {
      // She goes on cowering from about frame 64 of the motion and does not crouch down again from
      // frame 0.
      EXPECT_NEAR(girl.mainAnime()->getFrame(), 64.0f, 1.0f);
    }
    giant.release();
    girl.release();
  }
}

TEST_F(CharacterLiftTest, TheHundredthThrowOfTheGirlUnlocksItsAchievementAndTheCountStopsAt999) {
  struct Case {
    int before;
    int after;
    bool flag;
  };
  // The flag and the achievement come only on the step from 99 to 100. A count already past it
  // raises neither again, and 999 stays 999.
  for (const Case& c : {Case{99, 100, true}, Case{100, 101, false}, Case{999, 999, false}}) {
    SCOPED_TRACE(c.before);
    map.release();
    resetSaveData();
    std::vector<int> unlocked;
    // The hook holds a reference to this round's local list, so it has to be removed again before
    // the round ends.
    g_frameworkHooks.unlockSteamAchievement = [&unlocked](int index) { unlocked.push_back(index); };
    g_saveData.throwCount = c.before;
    stageWithGiant({}, 0.0f, 150.0f);
    carry(&girl);
    aim();
    throwUpToRelease();
    stepPhase();
    EXPECT_EQ(g_saveData.throwCount, c.after);
    EXPECT_EQ(getFlag(6021) != 0, c.flag);
    EXPECT_EQ(unlocked, c.flag ? std::vector<int>{20} : std::vector<int>{});
    g_frameworkHooks.unlockSteamAchievement = nullptr;
    giant.release();
    girl.release();
  }
}

TEST_F(CharacterLiftTest, TheGirlHoldsHerItemAndDropsItWithTheReleaseButton) {
  struct Case {
    int animeSeq;
    bool locked;
    int sound;
  };
  // The last two digits of the motion are the slot: 1014 gives slot 14 and 1020 gives slot 20, and
  // each has its own sound when dropped. In the locked case nothing is dropped, so its sound is
  // not asked for.
  for (const Case& c : {Case{1014, false, 140}, Case{1020, false, 137}, Case{1020, true, 0}}) {
    SCOPED_TRACE(testing::Message() << c.animeSeq << (c.locked ? " locked" : ""));
    map.release();
    resetSaveData();
    sounds.clear();
    stcMapGimmick item = boxRecord(20, 400);
    item.animeSeq = c.animeSeq;
    buildStage({item});
    place(giant, CHARA_TYPE_GIANT, -1500.0f, 1.0f, false);
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    frames(10);
    clsMapGimmick* book = gimmick(20);
    girl.holdItem(book);
    clsCharacterAnimeStandIn& anime = standIn(girl.mainAnime());
    EXPECT_EQ(girl.heldItem_, book);
    EXPECT_EQ(girl.heldItemSlot_, c.animeSeq % 100);
    // The motion of the item in her hand is 2000 plus the slot, 2014 or 2020 here.
    EXPECT_EQ(anime.keyParams_[-1], 2000 + c.animeSeq % 100);
    EXPECT_EQ(anime.layerGroups["165600"], "02");
    EXPECT_EQ(anime.layerGroups["03"], "02");
    EXPECT_EQ(book->bookState, 1);
    EXPECT_TRUE(book->isDisabled());
    // Set only after she holds the item: the flag stops the dropping, and the holding is the same
    // in all cases.
    if (c.locked) setFlag(916, 1);
    press(kCircle);
    frame();
    if (c.locked) {
      EXPECT_EQ(girl.heldItem_, book);
      EXPECT_TRUE(book->isDisabled());
    } else {
      EXPECT_EQ(girl.heldItem_, nullptr);
      // A slot of -1 together with parameter 0 stands for empty hands.
      EXPECT_EQ(girl.heldItemSlot_, -1);
      EXPECT_EQ(anime.keyParams_[-1], 0);
      EXPECT_EQ(book->bookState, 0);
      EXPECT_FALSE(book->isDisabled());
      EXPECT_NEAR(book->getPosition().x, girl.getPosition().x, 2.0f);
      EXPECT_TRUE(heard(c.sound));
    }
    giant.release();
    girl.release();
  }
}

TEST_F(CharacterLiftTest, TheGirlTakesHerItemAgainAtTheStageStart) {
  // The flag has to be set before she is placed. No frame is run in this test, so she takes the
  // item while she is being set up.
  setFlag(4002, 1);
  stcMapGimmick item = boxRecord(9052, 400);
  item.animeSeq = 1037;
  buildStage({item});
  place(giant, CHARA_TYPE_GIANT, -1500.0f, 1.0f, false);
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  clsMapGimmick* book = gimmick(9052);
  EXPECT_EQ(girl.heldItem_, book);
  // Motion 1037 gives slot 37 and so parameter 2037, the same rule as when she picks an item up in
  // play.
  EXPECT_EQ(girl.heldItemSlot_, 37);
  EXPECT_EQ(standIn(girl.mainAnime()).keyParams_[-1], 2037);
  EXPECT_EQ(book->bookState, 1);
  EXPECT_TRUE(book->isDisabled());
}

TEST_F(CharacterLiftTest, TheGirlRidesACarrierHiddenAndLeavesItWhenItIsRemoved) {
  // The game's ways of removing an object: a destroying action disables it and marks it removed;
  // the map does the same to one that has fallen below the map.
  struct Case {
    const char* what;
    float y;
    bool destroyed;
  };
  const Case cases[] = {{"destroyed", 30.0f, true}, {"fallen below the map", -2100.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    girlBesideABox();
    clsMapGimmick* carrier = gimmick(20);
    girl.rideCarrier(carrier);
    EXPECT_EQ(girl.state_, CHARA_STATE_RIDING);
    EXPECT_FALSE(girl.isVisible());
    frames(3);
    EXPECT_EQ(girl.getBody(), nullptr) << "riding, she has no body";
    EXPECT_NEAR(girl.getPosition().x, carrier->getPosition().x, 0.5f);

    // Moved first, so that the place she is left at can be told from the one where she got on.
    carrier->setPosition(clsVector3{600.0f, c.y, 0.0f, 1.0f}, false);
    // A destroyed carrier is marked by hand. For the other case nothing is marked here; the map
    // has to notice the low position in its own update.
    if (c.destroyed) {
      carrier->setEnable(false);
      carrier->setRemoved(true);
    }
    // The map updates before the girl, so the carrier is already removed when her turn comes, and
    // she leaves it in this same frame.
    updatePhase();
    EXPECT_TRUE(carrier->isRemoved());
    EXPECT_FALSE(carrier->isEnable());
    EXPECT_EQ(girl.carrier_, nullptr);
    EXPECT_TRUE(girl.isVisible());
    EXPECT_NE(girl.state_, CHARA_STATE_RIDING);
    EXPECT_FLOAT_EQ(girl.getPosition().x, 600.0f);
    // The height of her last ground is set to the carrier's as well, cut to a whole number, so her
    // fall is not measured from where she climbed on.
    EXPECT_EQ(girl.lastGroundY_, static_cast<int>(c.y));
    stepPhase();
    EXPECT_NE(girl.getBody(), nullptr) << "her body is back";
  }
}

TEST_F(CharacterLiftTest, AHolderKeepsTheCharacterTwoHundredPixelsAwayAndLetsGoWithItsVelocity) {
  struct Case {
    float angleDegrees;
    float dx, dy;
  };
  // The offset is (200 * sin a, -200 * cos a): at 0 degrees she hangs straight below the holder,
  // and at 90 degrees level with it, 200 to the side.
  for (const Case& c : {Case{0.0f, 0.0f, -200.0f}, Case{90.0f, 200.0f, 0.0f}}) {
    SCOPED_TRACE(c.angleDegrees);
    map.release();
    stcMapGimmick holder = boxRecord(20, 300);
    // Stored with the sign turned round, this puts the holder 900 above the floor, so she still
    // hangs in the air 200 below it.
    holder.posY = -900;
    buildStage({holder});
    place(giant, CHARA_TYPE_GIANT, -1500.0f, 1.0f, false);
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    frames(5);
    clsMapGimmick* h = gimmick(20);
    h->setAngle(c.angleDegrees * std::numbers::pi_v<float> / 180.0f, false, true);
    girl.setHolder(h);
    EXPECT_EQ(girl.state_, CHARA_STATE_HELD);
    EXPECT_EQ(girl.getHolder(), h);
    // Set just before she lets go; she must take over exactly this speed, with no frame in between
    // to change it.
    h->getBody()->SetLinearVelocity(b2Vec2(2.0f, 1.0f));
    const clsVector3 at = h->getPosition();
    girl.clearHolder();
    EXPECT_EQ(girl.getHolder(), nullptr);
    EXPECT_EQ(girl.state_, CHARA_STATE_WALK_START);
    EXPECT_NEAR(girl.getPosition().x, at.x + c.dx, 0.5f);
    EXPECT_NEAR(girl.getPosition().y, at.y + c.dy, 0.5f);
    ASSERT_NE(girl.getBody(), nullptr);
    EXPECT_NEAR(girl.getBody()->GetLinearVelocity().x, 2.0f, 1e-4f);
    EXPECT_NEAR(girl.getBody()->GetLinearVelocity().y, 1.0f, 1e-4f);
    girl.clearHolder();  // without a holder: nothing
    giant.release();
    girl.release();
  }
}

TEST_F(CharacterLiftTest, TheGirlIsLetGoWhenHerCarrierOrHolderIsRebuiltUnderHer) {
  // A rebuilt gimmick is a new object in the old one's storage: she no longer rides or hangs on it.
  for (const bool riding : {true, false}) {
    SCOPED_TRACE(riding ? "carrier" : "holder");
    girlBesideABox();
    clsMapGimmick* old = gimmick(20);
    if (riding) {
      girl.rideCarrier(old);
    } else {
      girl.setHolder(old);
    }
    frames(3);
    const clsVector3 at = girl.getPosition();
    // Only asks for the rebuild; it happens in the map's update within updatePhase, before the
    // girl's own. The new object lies at the old address, so comparing pointers could not show her
    // that it changed: her link has to be cleared.
    ASSERT_TRUE(map.requestRespawn(kLiftStage * 10000 + 20, nullptr));
    updatePhase();
    EXPECT_EQ(girl.carrier_, nullptr);
    EXPECT_EQ(girl.getHolder(), nullptr);
    EXPECT_TRUE(girl.isVisible());
    EXPECT_NE(girl.state_, CHARA_STATE_RIDING);
    EXPECT_NE(girl.state_, CHARA_STATE_HELD);
    EXPECT_FLOAT_EQ(girl.getPosition().x, at.x) << "she is not where she was";
    stepPhase();
    EXPECT_NE(girl.getBody(), nullptr);
  }
}

TEST_F(CharacterLiftTest, CoweringStartsWithItsSoundAndItsEndReturnsToStanding) {
  buildStage();
  place(giant, CHARA_TYPE_GIANT, -800.0f, 1.0f, false);
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(10);
  girl.cower(true);
  EXPECT_EQ(girl.state_, CHARA_STATE_COWERING);
  EXPECT_EQ(girl.mainAnime()->getMotion(), 4000);
  EXPECT_TRUE(heard(95));
  girl.cower(false);
  EXPECT_EQ(girl.state_, CHARA_STATE_COWER_END);
  EXPECT_EQ(girl.mainAnime()->getMotion(), 4010);
  // Enough for the getting-up motion 4010 to play out, after which she stands without a further
  // call.
  frames(25);
  EXPECT_EQ(girl.state_, CHARA_STATE_STANDING);
}

TEST_F(CharacterLiftTest, RestoringTheLiftPoseCarriesTheGirlAtOnce) {
  stageWithGiant({}, 0.0f, 300.0f);
  giant.restoreLiftPose(&girl);
  // No frame has run: the restored pose goes straight to stage 4, with the same picture group and
  // motion as a girl lifted in play.
  EXPECT_EQ(giant.liftStage_, 4);
  EXPECT_EQ(giant.targetObject_, &girl);
  EXPECT_EQ(giant.state_, CHARA_STATE_STANDING);
  EXPECT_EQ(giant.mainAnime()->getMotion(), 1010);
  EXPECT_TRUE(girl.isDisabled());
  EXPECT_NEAR(girl.getPosition().x, giant.getPosition().x, 0.5f);
  EXPECT_EQ(giantAnime().layerGroups["lift"], "260001");
  EXPECT_EQ(giantAnime().keyParams_[-3], 2000);
  // A restored carry has to be a full one, so it must end with the button like any other.
  press(kDown);
  frame();
  EXPECT_EQ(giant.liftStage_, 0);
  EXPECT_TRUE(girl.isEnable());
}

TEST_F(CharacterLiftTest, RestoringTheLiftPoseTakesTheGirlsFlowerFromTheStage) {
  setFlag(1500, 1);
  buildStage({}, 1500);
  place(girl, CHARA_TYPE_GIRL, 300.0f, 1.0f, false);
  place(giant, CHARA_TYPE_GIANT, 0.0f, 1.0f, true);
  girl.hasFlower_ = false;  // as before her own set-up
  giant.restoreLiftPose(&girl);
  EXPECT_EQ(giantAnime().keyParams_[-2], 1000);
  EXPECT_EQ(giantAnime().layerGroups["163500"], "02");
  // rfind from position 0 tests only the start of the name; what follows "rs" is left open.
  EXPECT_EQ(giantAnime().layerGroups["flower"].rfind("rs", 0), 0u) << "the flower look";
}

TEST_F(CharacterLiftTest, AMissEventTurnsTheGuideToItsEndAndStopsTheThrowMotion) {
  stageWithGiant({boxRecord(20, 150)});
  carry(gimmick(20));
  aim();
  holdButton(kLiftSquare, false);
  frame();
  ASSERT_EQ(giant.mainAnime()->getMotion(), 1100);
  map.missFlag_ = 1;
  // The switch is made by draw(), and no update runs in this part of the test, so the guide closes
  // even while the characters stand still.
  giant.draw();
  EXPECT_EQ(guideMotion(), 1510);
  EXPECT_EQ(giant.mainAnime()->getMotion(), 10);
  const float before = giant.throwGuideAnime_->getFrame();
  giant.draw();
  // Each draw moves the guide on by itself; without that it would stay frozen at the start of its
  // ending.
  EXPECT_GT(giant.throwGuideAnime_->getFrame(), before);
  map.missFlag_ = 0;
}

TEST_F(CharacterLiftTest, AMissingCarriedObjectEndsTheCarryQuietly) {
  struct Case {
    const char* name;
    bool aiming;
  };
  for (const Case& c : {Case{"carrying", false}, Case{"aiming", true}}) {
    SCOPED_TRACE(c.name);
    map.release();
    stageWithGiant({boxRecord(20, 150)});
    carry(gimmick(20));
    if (c.aiming) aim();
    // Clears the target directly, without disabling or removing the box, so the giant has to cope
    // with a plain null.
    giant.targetObject_ = nullptr;
    // While merely carrying, he looks at the object only when asked to put it down; while aiming,
    // the next update needs it anyway.
    if (!c.aiming) press(kDown);
    frame();
    EXPECT_EQ(giant.liftStage_, 0);
    EXPECT_EQ(giant.throwStage_, 0);
    EXPECT_EQ(giant.state_, CHARA_STATE_STANDING);
    holdButton(kLiftSquare, false);
    // A few frames more show that nothing in the released aim still reaches for the object.
    frames(3);
    giant.release();
    girl.release();
  }
  girl.dropItem();  // nothing held: nothing happens
  EXPECT_EQ(girl.heldItem_, nullptr);
}

// A crate of a real spawner whose life ends while the giant carries it stays with him, whole, until
// he puts it down; then it goes the way of removed children.
TEST_F(CharacterLiftTest, ASpawnedCrateRemovedInTheGiantsHandsIsDeletedOnlyAfterHePutsItDown) {
  stcMapGimmick pileRecord = boxRecord(40, 150);
  pileRecord.kind = MAP_GIMMICK_KIND_SPAWNER;
  pileRecord.argType = 4;
  stageWithGiant({pileRecord});
  auto* pile = dynamic_cast<clsObjectManager*>(gimmick(40));
  ASSERT_NE(pile, nullptr);
  // carry() is given the pile, but what he ends up holding is the crate that the pile made for
  // him.
  carry(pile);
  ASSERT_EQ(pile->children.size(), 1u);
  // Borrowed: the pile's list owns the crate, so this pointer is good only until the crate is
  // freed at the end of the test.
  clsMapGimmick_Anime* crate = pile->children.front().child.get();
  ASSERT_EQ(giant.targetObject_, crate);

  crate->setEnable(false);
  crate->setRemoved(true);
  // Three times the countdown, so a crate that did not wait for the giant would be long gone. It
  // has only moved from the children to the release list.
  frames(clsObjectManager::kDeleteCountdown * 3);
  ASSERT_EQ(pile->releaseList.size(), 1u) << "kept while he carries it";
  EXPECT_EQ(pile->releaseList.front().child.get(), crate);
  EXPECT_TRUE(pile->children.empty());
  EXPECT_EQ(giant.liftStage_, 4);
  EXPECT_EQ(giant.targetObject_, crate);

  press(kDown);
  frame();
  EXPECT_EQ(giant.liftStage_, 0);
  int updates = 0;
  // From here the crate may be freed in any frame, so the loop looks only at the list, with a
  // limit of 60 updates.
  while (!pile->releaseList.empty() && updates < 60) {
    frame();
    ++updates;
  }
  EXPECT_TRUE(pile->releaseList.empty()) << "freed once he let go";
  // The crate no longer exists, so these frames show that the giant kept no pointer to it.
  frames(3);  // and he goes on without it
  EXPECT_EQ(giant.liftStage_, 0);
  giant.release();
  girl.release();
}

// A spawner rebuilt in its own memory frees its children at once, also one in the giant's hands:
// the carry ends by itself, as it does when he puts down what is no longer there.
TEST_F(CharacterLiftTest, ACarriedCrateFreedByItsSpawnersRebuildEndsTheCarryAtOnce) {
  stcMapGimmick pileRecord = boxRecord(40, 150);
  pileRecord.kind = MAP_GIMMICK_KIND_SPAWNER;
  pileRecord.argType = 4;
  stageWithGiant({pileRecord});
  carry(gimmick(40));
  ASSERT_NE(giant.targetObject_, nullptr);
  ASSERT_TRUE(map.requestRespawn(kLiftStage * 10000 + 40));
  // Called directly and not through a frame, so the next check shows that the target is cleared by
  // the freeing itself, before the giant updates.
  map.runRespawns();
  EXPECT_EQ(giant.targetObject_, nullptr);
  // His next update finds the empty target and closes the carry in one frame, without a button.
  frame();
  EXPECT_EQ(giant.liftStage_, 0) << "he carries what is gone";
  EXPECT_EQ(giant.throwStage_, 0);
  EXPECT_EQ(giant.state_, CHARA_STATE_STANDING);
  giant.release();
  girl.release();
}

}  // namespace
}  // namespace Tavrin
