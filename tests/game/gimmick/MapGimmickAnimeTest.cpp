/*
 * Checks how an animated gimmick turns its record and its actor's hit areas into a physics body,
 * and how colour, scale, water, layer groups, drawing and sounds follow. A test puts records into
 * the in-memory stage slot, lets the map build the gimmicks, then calls setters and runs whole
 * frames. Some setters act at once, while others only mark the body, which is rebuilt during the
 * next frame, so the place of each frame() call matters. What the gimmick asks of its animation is
 * read from the fake actor, and what it asks of the sound engine from hooks that record event
 * names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "game/world/Box2DWorld.h"
#include "game/world/MapCamera.h"
#include "game/world/ObjectSound.h"
#include "tests/game/gimmick/GimmickTestSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::kStage;
using gimmicktest::switchRecord;

class MapGimmickAnimeTest : public gimmicktest::GimmickFixture {
 protected:
  // Local id 10 on stage 101 is looked up as 1010010; the result is null when that gimmick is not
  // of the animated class.
  clsMapGimmick_Anime* anime(int localId) { return dynamic_cast<clsMapGimmick_Anime*>(gimmick(localId)); }
  // One animated gimmick of body mode `bodyType` and colour `colour`, set up on the map.
  clsMapGimmick_Anime* buildOne(int bodyType, int colour, int animeId = 161500) {
    stcMapGimmick r = switchRecord(10, 0, 100);
    r.bodyType = bodyType;
    r.color = colour;
    r.animeId = animeId;
    // Mass, friction and restitution are stored in hundredths: 250, 40 and 30 come out on the body
    // as 2.5, 0.4 and 0.3.
    r.mass = 250;
    r.friction = 40;
    r.restitution = 30;
    r.rotatable = 1;
    buildStageInMemory({r});
    // A failed ASSERT inside buildStageInMemory only leaves that helper, so this lookup still runs
    // and callers that test the result for null stop there.
    return anime(10);
  }
};

TEST_F(MapGimmickAnimeTest, BodiesComeFromTheHitAreasAndFollowTheBodyMode) {
  struct Case {
    int bodyType;
    int colour;
    b2BodyType type;
    bool sensor;
    float friction;
    float restitution;
  };
  // Colour matters only in modes 1 and 3: colour 2 makes the body dynamic with the record's
  // surface values, while colour 1 makes it static with friction 1 and no bounce. Modes 2 and 3
  // give sensors, and mode 7 behaves like mode 0.
  for (const Case c : {Case{0, 2, b2_staticBody, false, 0.4f, 0.3f}, Case{1, 1, b2_staticBody, false, 1.0f, 0.0f},
                       Case{1, 2, b2_dynamicBody, false, 0.4f, 0.3f}, Case{2, 2, b2_staticBody, true, 0.4f, 0.3f},
                       Case{3, 1, b2_staticBody, true, 1.0f, 0.0f}, Case{3, 2, b2_dynamicBody, true, 0.4f, 0.3f},
                       Case{7, 2, b2_staticBody, false, 0.4f, 0.3f}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.bodyType << " colour " << c.colour);
    // The previous case's stage goes first. The fixture's actor list is not emptied with it, so
    // actors[0] stays the actor of the first stage built in a test.
    map.release();
    clsMapGimmick_Anime* g = buildOne(c.bodyType, c.colour);
    ASSERT_NE(g, nullptr);
    b2Body* body = g->getBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), c.type);
    const b2Fixture* f = body->GetFixtureList();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetNext(), nullptr);  // one fixture for the one hit area
    EXPECT_EQ(f->IsSensor(), c.sensor);
    EXPECT_FLOAT_EQ(f->GetFriction(), c.friction);
    EXPECT_FLOAT_EQ(f->GetRestitution(), c.restitution);
    // The 100 x 20 box of the fake animation.
    const b2AABB box = f->GetAABB(0);
    // 100 pixels are 1.0 world unit. Box2D's bounds also take in the polygon's thin skin on both
    // sides, which the tolerance allows for.
    EXPECT_NEAR(box.upperBound.x - box.lowerBound.x, 1.0f, 0.03f);
    EXPECT_NEAR(box.upperBound.y - box.lowerBound.y, 0.2f, 0.03f);
    // Box2D reports a mass of 0 for a static body, so the record's 250 can be seen only on a
    // dynamic one.
    if (c.type == b2_dynamicBody) {
      EXPECT_FLOAT_EQ(body->GetMass(), 2.5f);
    }
    // The lift type stays the record's mode even where the colour has made the body static.
    EXPECT_EQ(g->getLiftType(), c.bodyType);
  }
}

TEST_F(MapGimmickAnimeTest, AColouredMovingGimmickKeepsItsVelocityAcrossRebuilds) {
  clsMapGimmick_Anime* g = buildOne(1, 2);
  g->getBody()->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
  frame();
  g->setAnimeSeq(4);  // dirties the body: rebuilt at the next pre-step
  frame();
  ASSERT_NE(g->getBody(), nullptr);
  // The body is fetched again after each frame because a rebuild replaces it; a pointer kept from
  // before would be stale.
  EXPECT_NEAR(g->getBody()->GetLinearVelocity().x, 3.0f, 0.05f);
  // Grey again: a static body, no bounce, friction 1.
  g->setColor(1, 0, true);
  frame();
  EXPECT_EQ(g->getBody()->GetType(), b2_staticBody);
  EXPECT_FLOAT_EQ(g->getBody()->GetFixtureList()->GetFriction(), 1.0f);
}

TEST_F(MapGimmickAnimeTest, AGreyGimmickStandsStillUnlessToldToAnimateAlways) {
  clsMapGimmick_Anime* g = buildOne(0, 1);
  ASSERT_EQ(actors.size(), 1u);
  gimmicktest::clsFakeActor& actor = *actors[0];
  frame();
  frame();
  // The actor is still updated once a frame while grey, but told not to animate; the fake notes
  // one entry per update.
  EXPECT_EQ(actor.animated, (std::vector<bool>{false, false}));
  g->alwaysAnimate = 1;
  frame();
  g->alwaysAnimate = 0;
  // The always flag is cleared before colouring, so the fourth entry can be true only because of
  // the colour.
  g->setColor(2, 0, true);
  frame();
  EXPECT_EQ(actor.animated, (std::vector<bool>{false, false, true, true}));
  // Grey stops the animation and with it the triggers' view of the frames.
  g->setColor(1, 0, true);
  const float frozen = actor.currentFrame;
  frame();
  EXPECT_EQ(actor.currentFrame, frozen);
}

TEST_F(MapGimmickAnimeTest, SettingTheSameScaleLeavesTheBodyAlone) {
  clsMapGimmick_Anime* g = buildOne(0, 2);
  frame();
  // Cleared by hand so that the next checks see only what setScale does. The first call differs in
  // z alone, which does not count as a change.
  g->bodyDirty = 0;
  g->setScale(clsVector3{1.0f, 1.0f, 5.0f, 1.0f});
  EXPECT_EQ(g->bodyDirty, 0);
  g->setScale(clsVector3{2.0f, 1.0f, 1.0f, 1.0f});
  EXPECT_EQ(g->bodyDirty, 1);
  // A frame of -1 goes with the dirty mark, as no frame has been built for the new scale yet; the
  // next frame() doubles the 100 pixel box to 2.0.
  EXPECT_EQ(g->bodyFrame, -1);
  frame();
  const b2AABB box = g->getBody()->GetFixtureList()->GetAABB(0);
  EXPECT_NEAR(box.upperBound.x - box.lowerBound.x, 2.0f, 0.03f);
}

TEST_F(MapGimmickAnimeTest, AScaleTweenReachesItsTargetOnItsLastFrame) {
  clsMapGimmick_Anime* g = buildOne(0, 2);
  // The first frame shows the start value and each later one adds a quarter of the way: x goes
  // 1.0, 1.5, 2.0, 2.5, 3.0. The target is thus reached on the fifth frame, and the sixth shows
  // that it holds.
  g->scaleTo(clsVector3{3.0f, 2.0f, 1.0f, 1.0f}, 4, 0.0f);
  frame();
  EXPECT_FLOAT_EQ(g->getScale().x, 1.0f);
  frame();
  EXPECT_FLOAT_EQ(g->getScale().x, 1.5f);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_FLOAT_EQ(g->getScale().x, 3.0f);
  EXPECT_FLOAT_EQ(g->getScale().y, 2.0f);
  // A curve whose ends meet falls back to the straight line instead of dividing by zero.
  g->scaleTo(clsVector3{1.0f, 1.0f, 1.0f, 1.0f}, 2, -2.0f);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FLOAT_EQ(g->getScale().x, 1.0f);
  // A length of 0 sets the scale within the call, without waiting for a frame.
  g->scaleTo(clsVector3{4.0f, 4.0f, 1.0f, 1.0f}, 0, 0.0f);
  EXPECT_FLOAT_EQ(g->getScale().x, 4.0f);
}

TEST_F(MapGimmickAnimeTest, WaterColoursAGreyGimmickAboveItsThreshold) {
  struct Case {
    int animeId;
    int colour;
    int from;
    int to;
    int colourAfter;
  };
  // The crossing counts, not the level: 19 to 25 colours animation 161500, but 21 to 25 leaves it
  // grey. Animation 164400 is already coloured by 0 to 1, and falling from 10 to -1 turns a
  // coloured gimmick grey.
  for (const Case c : {Case{161500, 1, 19, 25, 2}, Case{161500, 1, 21, 25, 1}, Case{164400, 1, 0, 1, 2},
                       Case{161500, 2, 10, -1, 1}, Case{164400, 2, 50, 120, 2}}) {
    SCOPED_TRACE(testing::Message() << c.animeId << ": " << c.from << " -> " << c.to);
    map.release();
    clsMapGimmick_Anime* g = buildOne(0, c.colour, c.animeId);
    g->setWaterCount(c.from);
    // Setting the starting count can itself change the colour, so the case's colour is put in
    // afterwards.
    g->setColor(c.colour, 0, true);
    g->setWaterCount(c.to);
    EXPECT_EQ(g->getColor(), c.colourAfter);
    // The count is held to 0..100: -1 is stored as 0 and 120 as 100.
    EXPECT_EQ(g->getWaterCount(), std::min(std::max(c.to, 0), 100));
  }
}

TEST_F(MapGimmickAnimeTest, ColourGroupsFollowTheViewColourAndBlackKeepsTheOldGroups) {
  clsMapGimmick_Anime* g = buildOne(0, 2, 161500);
  gimmicktest::clsFakeActor& actor = *actors[0];
  // Building the gimmick already sets the groups. A layer that was never set reads as an empty
  // string from the map, so it fails the comparison.
  EXPECT_EQ(actor.groups["161500"], "02");
  EXPECT_EQ(actor.groups["switch"], "02");
  EXPECT_EQ(actor.groups["01a"], "02");
  EXPECT_EQ(actor.keyParams[-1], 1001);
  g->setViewColor(1, 0);
  EXPECT_EQ(actor.groups["switch"], "01");
  g->setViewColor(4, 0);
  EXPECT_EQ(actor.tint, 0xFF000000u);
  EXPECT_EQ(actor.groups["161500"], "01");  // the groups of the colour before black
  g->setViewColor(2, 0);
  EXPECT_EQ(actor.tint, 0xFF7F7F7Fu);
  EXPECT_EQ(actor.groups["161500"], "02");
}

TEST_F(MapGimmickAnimeTest, LayerNamesFromIdsAreBoundedAndAnimation330ShowsR01Everywhere) {
  // Room for eight characters and the terminator: long ids are cut to their first eight
  // characters, sign included, and short ones are padded with zeros to six digits.
  char name[9];
  gimmickAnimeLayerName(name, 2147483647);
  EXPECT_EQ(std::string(name), "21474836");
  gimmickAnimeLayerName(name, -2147483647 - 1);
  EXPECT_EQ(std::string(name), "-2147483");
  gimmickAnimeLayerName(name, 330);
  EXPECT_EQ(std::string(name), "000330");

  clsMapGimmick_Anime* g = buildOne(0, 2, 330);
  gimmicktest::clsFakeActor& actor = *actors[0];
  g->setViewColor(1, 0);
  for (const char* layer : {"r01", "r05", "r10", "01", "10", "01b"}) EXPECT_EQ(actor.groups[layer], "r01") << layer;
  // The layer named after the animation id still follows the colour; only the others are held at
  // r01.
  EXPECT_EQ(actor.groups["000330"], "01");
}

TEST_F(MapGimmickAnimeTest, EmittedWaterLeavesAlongTheAngleMirroredByTheFacing) {
  clsMapGimmick_Anime* g = buildOne(0, 2);
  ASSERT_NE(g->particleGroup(), nullptr);
  // A fixed seed makes rand give the same numbers on each run, so the spread of the drops is
  // repeatable.
  std::srand(7);
  for (const int motion : {4, -4}) {
    SCOPED_TRACE(motion);
    // The sign of the actor's motion is the facing: -4 is sequence 4 mirrored.
    actors[0]->currentMotion = motion;
    // Speed and offsets are in pixels: 200 becomes 2.0, and the offset (10, 5) from (0, 100) puts
    // the drop at (0.10, 1.05), or (-0.10, 1.05) when mirrored.
    const int index = g->emitWater(60, 0x80FF0000u, 0, 200.0f, 10.0f, 5.0f);
    ASSERT_GE(index, 0);
    clsParticleSystem* system = map.getLayerWorld(3)->getParticleSystem();
    EXPECT_EQ(system->getGroupBuffer()[index], g->particleGroup());
    const b2Vec2 v = system->getVelocityBuffer()[index];
    const float facing = motion > 0 ? 1.0f : -1.0f;
    EXPECT_NEAR(std::hypot(v.x, v.y), 2.0f, 1e-4f);
    // The drop may stray about 3 degrees from the facing direction: the x part must exceed 2 *
    // cos(3.01°), roughly 1.997.
    EXPECT_GT(v.x * facing, 2.0f * std::cos(3.01f * std::numbers::pi_v<float> / 180.0f));
    const b2Vec2 p = system->getPositionBuffer()[index];
    EXPECT_NEAR(p.x, (0.0f + facing * 10.0f) / 100.0f, 1e-5f);
    EXPECT_NEAR(p.y, (100.0f + 5.0f) / 100.0f, 1e-5f);
    EXPECT_EQ(system->getColorBuffer()[index].a, 0x80);
    // Each drop carries its water object, which the world deletes with the particle.
    const auto* owner = static_cast<const clsObjectBase*>(system->getUserDataBuffer()[index]);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->getKind(), OBJECT_KIND_WATER);
  }
  // One drop per facing, both still in the gimmick's own group.
  EXPECT_EQ(g->particleGroup()->getParticleCount(), 2);
}

TEST_F(MapGimmickAnimeTest, ADisabledOrSequenceLessGimmickHasNoBody) {
  clsMapGimmick_Anime* g = buildOne(0, 2);
  ASSERT_NE(g->getBody(), nullptr);
  // Enabling and disabling act on the body within the call, whereas the change to sequence 0 below
  // shows only after a frame.
  g->setEnable(false);
  EXPECT_EQ(g->getBody(), nullptr);
  g->setEnable(true);
  EXPECT_NE(g->getBody(), nullptr);
  g->setAnimeSeq(0);
  frame();
  EXPECT_EQ(g->getBody(), nullptr);
  // Key type 8 makes the fake report an ended player. It is set before the sequence so that
  // setAnimeSeq finds the end at once.
  actors[0]->keyType = 8;
  g->setAnimeSeq(4);
  EXPECT_EQ(g->sequenceEnded, 1);
  frame();
  EXPECT_NE(g->getBody(), nullptr);
  EXPECT_EQ(g->bodyDirty, 0);  // an ended sequence keeps its last body
}

// The frame a body is built at comes from the record, from its actions and from the animation:
// far outside the int range, or not a number, it is held to the range (a plain conversion is
// undefined there: the record's own unset mark, 0x7FFFFFFF, is 2^31 as a float).
TEST_F(MapGimmickAnimeTest, TheBodysFrameIsHeldInsideTheIntRangeWhateverTheAnimationsFrame) {
  stcMapGimmick r = switchRecord(10, 0, 100);
  r.color = 1;  // grey: the frame stands still
  r.animeFrame = INT32_MAX;
  buildStageInMemory({r});
  clsMapGimmick_Anime* g = anime(10);
  ASSERT_NE(g->getBody(), nullptr);
  EXPECT_EQ(g->bodyFrame, INT32_MAX);
  struct Case {
    float frame;
    int bodyFrame;
  };
  // Fractions are cut off, values beyond the range stop at its nearer end, and NaN becomes 0.
  const Case cases[] = {{12.75f, 12},
                        {3.0e9f, INT32_MAX},
                        {-1.0e10f, INT32_MIN},
                        {std::numeric_limits<float>::infinity(), INT32_MAX},
                        {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    // The scale must differ each time, since an equal one leaves the body alone and bodyFrame
    // would keep the previous case's value.
    g->setScale(clsVector3{g->getScale().x + 1.0f, 1.0f, 1.0f, 1.0f});  // the body is built again
    g->setAnimeFrame(c.frame);
    frame();
    ASSERT_NE(g->getBody(), nullptr);
    EXPECT_EQ(g->bodyFrame, c.bodyFrame);
  }
}

TEST_F(MapGimmickAnimeTest, APictureStandingOnAStopKeyIsDrawnOnlyInTheCamerasView) {
  clsMapGimmick_Anime* g = buildOne(0, 2);  // at (0, 100)
  gimmicktest::clsFakeActor& actor = *actors[0];
  clsMapCamera camera;
  camera.reset(&map);
  struct Case {
    const char* name;
    int keyType;
    float cameraX;
    bool drawn;
  };
  // Only pictures at rest (key types 4 and 8) are skipped out of view; a moving one is drawn
  // wherever the camera is. The camera keeps the gimmick's y of 100, so x alone decides.
  for (const Case c : {Case{"stop key in view", 4, 0.0f, true}, Case{"stop key out of view", 4, 5000.0f, false},
                       Case{"end key out of view", 8, -5000.0f, false}, Case{"moving out of view", 0, 5000.0f, true}}) {
    SCOPED_TRACE(c.name);
    actor.keyType = c.keyType;
    camera.setPosition(clsVector3{c.cameraX, 100.0f, 0.0f, 1.0f}, false);
    const int before = actor.drawn;
    g->draw();
    EXPECT_EQ(actor.drawn - before, c.drawn ? 1 : 0);
  }
  camera.release();
}

// Replaces the global sound hooks and the sound name table, so that posted events land in `events`
// as names.
class GimmickSoundTest : public MapGimmickAnimeTest {
 protected:
  void SetUp() override {
    MapGimmickAnimeTest::SetUp();
    savedHooks_ = g_objectSoundHooks;
    g_dbTables.seStrings.clear();
    for (const auto& [id, name] : {std::pair{12, "SlideStart"}, std::pair{30, "LandStone"}, std::pair{123, "LandWood"},
                                   std::pair{165, "SlideStop"}}) {
      stcSeString entry{};
      entry.id = id;
      std::memcpy(entry.eventName, name, std::strlen(name) + 1);
      g_dbTables.seStrings.push_back(entry);
    }
    // Blank hooks first, so nothing set earlier stays active beside the two given here.
    g_objectSoundHooks = stcObjectSoundHooks{};
    g_objectSoundHooks.newGameObject = [] { return 5u; };
    // The hook captures this fixture, so it must not outlive it; TearDown puts the saved hooks
    // back.
    g_objectSoundHooks.postEvent = [this](std::uint32_t, const char* name) { events.push_back(name); };
  }
  void TearDown() override {
    // The base class releases the map first, while the recording hooks are still in place, so a
    // sound posted during release still reaches them.
    MapGimmickAnimeTest::TearDown();
    g_objectSoundHooks = savedHooks_;
  }
  // A static floor (gimmick 10) and a dynamic coloured box of `material` (gimmick 11) at height y.
  clsMapGimmick_Anime* dropOnFloor(int material, int y) {
    stcMapGimmick floor = switchRecord(10, 0, 0);
    floor.friction = 50;
    stcMapGimmick box = switchRecord(11, 0, y);
    box.bodyType = 1;
    box.material = material;
    box.mass = 100;
    box.friction = 50;
    buildStageInMemory({floor, box});
    return anime(11);
  }
  std::vector<std::string> events;

 private:
  stcObjectSoundHooks savedHooks_;
};

TEST_F(GimmickSoundTest, AFallLongerThanFiveFramesEndsWithTheMaterialsLandingSound) {
  // Material 14 lands with LandStone and 7 with LandWood; 0 and 1 have no landing sound, marked by
  // an empty name.
  for (const auto& [material, sound] :
       {std::pair{14, "LandStone"}, std::pair{7, "LandWood"}, std::pair{0, ""}, std::pair{1, ""}}) {
    SCOPED_TRACE(material);
    map.release();
    events.clear();
    clsMapGimmick_Anime* box = dropOnFloor(material, 200);
    box->postEvent("Hello");  // the gimmick's sound object
    // Drops the "Hello" event, leaving only what the fall itself posts.
    events.clear();
    for (int i = 0; i < 60; ++i) frame();
    ASSERT_TRUE(box->isOnGround(-1));
    // The whole list is compared, so a second landing sound from a small rebound would fail too.
    EXPECT_EQ(events, sound[0] == 0 ? std::vector<std::string>{} : std::vector<std::string>{sound});
  }
}

TEST_F(GimmickSoundTest, SlidingStartsAndStopsItsSound) {
  // Both boxes are 20 high and centred on their places, so at y 21 the box starts one pixel above
  // the floor. Material 1 has no landing sound to mix with the sliding ones.
  clsMapGimmick_Anime* box = dropOnFloor(1, 21);
  box->postEvent("Hello");
  for (int i = 0; i < 30; ++i) frame();
  ASSERT_TRUE(box->isOnGround(-1));
  // Whatever settling posted is dropped, so the list begins with the push.
  events.clear();
  box->getBody()->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
  for (int i = 0; i < 120; ++i) frame();
  // Each sound comes exactly once over the 120 frames: the start is not repeated while the box
  // slides, and the stop follows when it ends.
  EXPECT_EQ(events, (std::vector<std::string>{"SlideStart", "SlideStop"}));
}

}  // namespace
}  // namespace Tavrin
