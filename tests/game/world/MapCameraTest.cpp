#include "game/world/MapCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "game/framework/Cursor.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenInfo.h"
#include "platform/sound/SoundEngine.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"
#include "tests/game/world/MapTestSupport.h"
#include "tools/lib/DatabaseWriter.h"

namespace Tavrin {
namespace {

using Dovk::Framework::GraUtil::CGraOrthoCameraMgr;
using maptest::clsTestCharacter;
using maptest::MapFixture;

constexpr float kTolerance = 1e-3f;

clsVector3 at(float x, float y, float z = 0.0f) { return clsVector3{x, y, z, 1.0f}; }

// Something the camera can follow: any kind but 0.
class clsTarget : public clsObjectBase {
 public:
  explicit clsTarget(float x = 0.0f, float y = 0.0f) { setPositionValue(at(x, y)); }
  int getKind() const override { return OBJECT_KIND_GIMMICK; }
};

class clsActingCharacter : public clsTestCharacter {
 public:
  explicit clsActingCharacter(int type) : clsTestCharacter(type) {}
  int currentActionId() const override { return actionId; }
  int actionId = 0;
};

// One frame of a character's own bookkeeping, then its move of this frame: the camera then sees
// the move as position - previous position and the move before it as movement.
void moveBy(clsObjectBase& object, float dx, float dy) {
  object.clsObjectBase::update();
  const clsVector3 p = object.getPosition();
  object.setPositionValue(at(p.x + dx, p.y + dy, p.z));
}

#define EXPECT_VEC(v, ex, ey, ez)          \
  do {                                     \
    const clsVector3 got_ = (v);           \
    EXPECT_NEAR(got_.x, (ex), kTolerance); \
    EXPECT_NEAR(got_.y, (ey), kTolerance); \
    EXPECT_NEAR(got_.z, (ez), kTolerance); \
  } while (0)

class MapCameraTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    savedCamera_ = g_mapCamera;
    savedPad_ = Dovk::Input::g_pads[0];
    std::memcpy(savedKeys_, Dovk::Input::g_keyboard.m_state, sizeof savedKeys_);
    // No stick or key held: the look-around reads them on every update.
    Dovk::Input::g_pads[0] = Dovk::Input::CPad{};
    std::memset(Dovk::Input::g_keyboard.m_state, 0, sizeof Dovk::Input::g_keyboard.m_state);
    camera.reset(nullptr);
    // A map rectangle far wider than any case needs, unless a case sets its own.
    camera.limitMin_ = at(-100000.0f, -100000.0f);
    camera.limitMax_ = at(100000.0f, 100000.0f);
  }
  void TearDown() override {
    camera.release();
    g_mapCamera = savedCamera_;
    Dovk::Input::g_pads[0] = savedPad_;
    std::memcpy(Dovk::Input::g_keyboard.m_state, savedKeys_, sizeof savedKeys_);
    MapFixture::TearDown();  // also puts the framework hooks, key bindings and cursor back
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) {
      updateTimeChannels();
      camera.update();
    }
  }
  // Binds the game button to a key and holds it.
  static void holdKey(int button, int key) {
    g_keyBindings.keyboard[button].code = key;
    Dovk::Input::g_keyboard.m_state[key] = 0x80;
  }

  clsMapCamera camera;

 private:
  clsMapCamera* savedCamera_ = nullptr;
  Dovk::Input::CPad savedPad_;
  std::uint8_t savedKeys_[Dovk::Input::CKeyboard::kKeyCount] = {};
};

TEST_F(MapCameraTest, ResetMakesTheCameraLiveAndReleaseOrDestructionForgetsIt) {
  EXPECT_EQ(g_mapCamera, &camera);
  EXPECT_EQ(camera.getKind(), OBJECT_KIND_OBJECT);
  EXPECT_FLOAT_EQ(camera.followRate_, 0.05f);
  EXPECT_EQ(camera.zoomMin_[1], 1.0f);
  EXPECT_EQ(camera.zoomMax_[1], 100.0f);
  {
    clsMapCamera scene;
    scene.reset(nullptr);
    EXPECT_EQ(g_mapCamera, &scene);
    g_mapCamera = &camera;  // the stage takes its camera back
    scene.release();        // the scene's release leaves the stage's camera live
    EXPECT_EQ(g_mapCamera, &camera);
    scene.reset(nullptr);
  }  // destroyed while live, without release
  EXPECT_EQ(g_mapCamera, nullptr);
  camera.reset(nullptr);
  camera.release();
  EXPECT_EQ(g_mapCamera, nullptr);
}

// The camera is an object like the others: a reference to it reads null once it is released,
// whether made before the release or after it, until a reset makes it live again.
TEST_F(MapCameraTest, ReleaseEndsTheCamerasLifeUntilTheNextReset) {
  const clsObjectRef<clsObjectBase> before = &camera;
  ASSERT_EQ(before.get(), &camera);
  camera.release();
  EXPECT_EQ(before.get(), nullptr) << "made before the release";
  EXPECT_TRUE(before.isGone());
  const clsObjectRef<clsObjectBase> after = &camera;
  EXPECT_EQ(after.get(), nullptr) << "made after the release";
  EXPECT_TRUE(camera.isReleased());

  camera.reset(nullptr);
  const clsObjectRef<clsObjectBase> again = &camera;
  EXPECT_EQ(again.get(), &camera) << "made after the reset";
  EXPECT_FALSE(camera.isReleased());
  EXPECT_EQ(before.get(), nullptr);
  EXPECT_EQ(after.get(), nullptr);
}

// A still target: the goal is the target at zoom 1 (distance 50), and each frame the camera
// covers followRate_ divided by the game clock's slow-down of the rest of the way: none on a
// stopped clock (0 or below, endless), and never more than the whole way on a hurried one.
TEST_F(MapCameraTest, FollowConvergesOnAStillTargetByTheRateOverTheGameClock) {
  clsTarget target(1000.0f, 500.0f);
  camera.addTargetObject(&target);
  struct Case {
    float factor;
    float k;
  };
  const Case cases[] = {{1.0f, 0.05f},    {12.0f, 0.05f / 12.0f}, {0.0f, 0.0f},  {-1.0f, 0.0f},
                        {INFINITY, 0.0f}, {0.1f, 0.5f},           {0.01f, 1.0f}, {1e-30f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    camera.setPositionValue(at(0.0f, 0.0f));
    g_timeChannels[TIME_CHANNEL_GAME].factor = c.factor;
    camera.update();
    EXPECT_VEC(camera.getPosition(), 1000.0f * c.k, 500.0f * c.k, -50.0f * c.k);
    EXPECT_FLOAT_EQ(camera.zoomNeeded_, 1.0f);
  }
  g_timeChannels[TIME_CHANNEL_GAME].factor = 1.0f;
  camera.setPositionValue(at(0.0f, 0.0f));
  run(10);
  const float reached = 1.0f - std::pow(0.95f, 10.0f);
  EXPECT_NEAR(camera.getPosition().x, 1000.0f * reached, 0.01f);
  EXPECT_NEAR(camera.getPosition().y, 500.0f * reached, 0.01f);
  EXPECT_NEAR(camera.getPosition().z, -50.0f * reached, 0.01f);
}

TEST_F(MapCameraTest, AnEmptyListLeavesTheCameraWhereItIs) {
  clsTarget other(300.0f, 0.0f);
  camera.addTargetObjectAt(1, &other, at(0.0f, 0.0f));  // the giant's list; the girl is followed
  camera.setPositionValue(at(40.0f, 30.0f, -60.0f));
  run(5);
  EXPECT_VEC(camera.getPosition(), 40.0f, 30.0f, -60.0f);
  EXPECT_VEC(camera.getViewPosition(), 40.0f, 30.0f, -60.0f);
}

// The rate of one follow step, read from how far the camera moves toward a target 1000 pixels
// away on x (the goal is (1000, 0, -50)).
TEST_F(MapCameraTest, FastCharactersSpeedUpTheNormalFollowOnly) {
  struct Case {
    const char* what;
    float speed;
    int actionId;
    float followRate;
    float rate;
  };
  const Case cases[] = {
      {"still", 0.0f, 0, 0.05f, 0.05f},
      {"exactly 10 px", 10.0f, 0, 0.05f, 0.05f},
      {"30 px", 30.0f, 0, 0.05f, 0.05f + 0.45f * 0.25f},
      {"50 px", 50.0f, 0, 0.05f, 0.5f},
      {"90 px", 90.0f, 0, 0.05f, 0.5f},
      {"on a ladder", 50.0f, 3020, 0.05f, 0.05f},
      {"another action", 50.0f, 3000, 0.05f, 0.5f},
      {"while the rate is changed", 50.0f, 0, 0.2f, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clsActingCharacter girl(CHARA_TYPE_GIRL);
    girl.actionId = c.actionId;
    girl.setPositionValue(at(1000.0f - c.speed, 0.0f));
    moveBy(girl, c.speed, 0.0f);
    camera.clearTargets();
    camera.addTarget(0, stcCameraTarget::init(&girl, at(0.0f, 0.0f)));
    camera.followRate_ = c.followRate;
    camera.setPositionValue(at(0.0f, 0.0f));
    camera.update();
    EXPECT_NEAR(camera.getPosition().x, 1000.0f * c.rate, kTolerance);
    EXPECT_NEAR(camera.getPosition().z, -50.0f * c.rate, kTolerance);
    camera.clearTargets();
  }
}

// The last character of the list decides the rate.
TEST_F(MapCameraTest, TheLastCharacterOfTheListDecidesTheRate) {
  clsActingCharacter fast(CHARA_TYPE_GIRL);
  clsActingCharacter still(CHARA_TYPE_GIANT);
  fast.setPositionValue(at(-50.0f, 0.0f));
  moveBy(fast, 50.0f, 0.0f);  // at 0
  still.setPositionValue(at(0.0f, 0.0f));
  moveBy(still, 0.0f, 0.0f);
  camera.addTarget(0, stcCameraTarget::init(&fast, at(0.0f, 0.0f)));
  camera.addTarget(0, stcCameraTarget::init(&still, at(1000.0f, 0.0f)));
  camera.update();
  // Box x 0 to 1000: centre 500, zoom 1000 x 1.5 / 960 = 1.5625, distance 78.125.
  EXPECT_NEAR(camera.getPosition().x, 500.0f * 0.05f, kTolerance);
  EXPECT_FLOAT_EQ(camera.zoomNeeded_, 1.5625f);
  EXPECT_NEAR(camera.getPosition().z, -78.125f * 0.05f, kTolerance);
}

// A character falling faster than 20 px a frame pulls the goal down by half the output height the
// graphics manager was started with; one on a ladder keeps the pull it had.
TEST_F(MapCameraTest, AFastFallPullsTheGoalDownByHalfTheOutputHeight) {
  Dovk::Gra::CGraMgrWin graphics;
  graphics.windowHeight_ = 721;  // the half is a whole division: 360
  Dovk::Gra::CGraMgr* savedGraphics = Dovk::Gra::CGraMgr::s_singleton;
  Dovk::Gra::CGraMgr::s_singleton = &graphics;

  clsActingCharacter girl(CHARA_TYPE_GIRL);
  camera.addTarget(0, stcCameraTarget::init(&girl, at(0.0f, 0.0f)));
  struct Step {
    const char* what;
    float dy;
    int actionId;
    float pull;
  };
  const Step steps[] = {
      // The movement the camera reads is the step of the frame before.
      {"first fall frame: no movement recorded yet", -30.0f, 0, 0.0f},
      {"falling 30 a frame", -30.0f, 0, -360.0f},
      {"on a ladder the pull stays", -5.0f, 3020, -360.0f},
      {"off the ladder, 5 a frame", -20.0f, 0, 0.0f},
      {"falling exactly 20 a frame", -21.0f, 0, 0.0f},
      {"falling 21 a frame", -21.0f, 0, -360.0f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    girl.actionId = s.actionId;
    moveBy(girl, 0.0f, s.dy);
    camera.update();
    EXPECT_EQ(camera.targets(0)[0].dynamicOffset.y, s.pull);
  }
  // The pulled point is what the camera aims at: at rate 1 the goal lies 360 below the girl.
  const clsVector3 goal = camera.calcFollowPosition(1.0f);
  EXPECT_NEAR(goal.y, girl.getPosition().y - 360.0f, kTolerance);
  Dovk::Gra::CGraMgr::s_singleton = savedGraphics;
}

// Goals at rate 1 (the stage start's snap): the box of the targets, widened by 1.5 into a zoom
// factor within the list's bounds, kept in the map rectangle.
TEST_F(MapCameraTest, TheGoalFramesTheTargetsWithinZoomBoundsAndTheMapRectangle) {
  struct Case {
    const char* what;
    std::vector<clsVector3> points;
    float zoomMin, zoomMax;
    clsVector3 limitMin, limitMax;
    bool override;
    float zoomNeeded;
    clsVector3 goal;
  };
  const clsVector3 wideMin = at(-100000.0f, -100000.0f);
  const clsVector3 wideMax = at(100000.0f, 100000.0f);
  const Case cases[] = {
      {"one target", {at(100.0f, 200.0f)}, 1.0f, 100.0f, wideMin, wideMax, false, 1.0f, at(100.0f, 200.0f, -50.0f)},
      {"a pair wider than the screen",
       {at(0.0f, 0.0f), at(1280.0f, 0.0f)},
       1.0f,
       100.0f,
       wideMin,
       wideMax,
       false,
       2.0f,
       at(640.0f, 0.0f, -100.0f)},
      {"zoom capped at the maximum",
       {at(0.0f, 0.0f), at(1920.0f, 0.0f)},
       1.0f,
       2.0f,
       wideMin,
       wideMax,
       false,
       3.0f,
       at(960.0f, 0.0f, -100.0f)},
      {"a tall pair",
       {at(0.0f, 0.0f), at(0.0f, 1088.0f)},
       1.0f,
       100.0f,
       wideMin,
       wideMax,
       false,
       3.0f,
       at(0.0f, 544.0f, -150.0f)},
      {"crossed bounds: the minimum wins",
       {at(0.0f, 0.0f)},
       3.0f,
       2.0f,
       wideMin,
       wideMax,
       false,
       1.0f,
       at(0.0f, 0.0f, -150.0f)},
      {"pushed off the low edge",
       {at(-2000.0f, 0.0f)},
       1.0f,
       100.0f,
       at(-1000.0f, -1000.0f),
       at(1000.0f, 1000.0f),
       false,
       1.0f,
       at(-520.0f, 0.0f, -50.0f)},
      {"held off the high edge",
       {at(0.0f, 900.0f)},
       1.0f,
       100.0f,
       at(-1000.0f, -1000.0f),
       at(1000.0f, 1000.0f),
       false,
       1.0f,
       at(0.0f, 728.0f, -50.0f)},
      // Box x -1500..1500 cut to the map's -500..500: the narrow axis decides, 1000 / 960.
      {"targets wider than the map",
       {at(-1000.0f, 0.0f), at(1000.0f, 0.0f)},
       1.0f,
       100.0f,
       at(-500.0f, -1000.0f),
       at(500.0f, 1000.0f),
       false,
       3.125f,
       at(0.0f, 0.0f, -50.0f * 1000.0f / 960.0f)},
      {"the override depth", {at(10.0f, 20.0f)}, 1.0f, 100.0f, wideMin, wideMax, true, 1.0f, at(10.0f, 20.0f, -77.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::deque<clsTarget> targets;
    camera.clearTargets();
    for (const clsVector3& p : c.points) {
      targets.emplace_back(p.x, p.y);
      camera.addTargetObject(&targets.back());
    }
    camera.zoomMin_[0] = c.zoomMin;
    camera.zoomMax_[0] = c.zoomMax;
    camera.limitMin_ = c.limitMin;
    camera.limitMax_ = c.limitMax;
    camera.zoomOverride_ = c.override;
    camera.zoomOverrideZ_ = -77.0f;
    camera.setPositionValue(at(5.0f, 5.0f, -5.0f));
    EXPECT_VEC(camera.calcFollowPosition(1.0f), c.goal.x, c.goal.y, c.goal.z);
    EXPECT_FLOAT_EQ(camera.zoomNeeded_, c.zoomNeeded);
    EXPECT_VEC(camera.getPosition(), 5.0f, 5.0f, -5.0f);  // asking does not move
    camera.clearTargets();
  }
}

// Without targets the box is the single point (0, 0).
TEST_F(MapCameraTest, WithoutTargetsTheGoalIsTheOrigin) {
  camera.setPositionValue(at(300.0f, 300.0f, -10.0f));
  EXPECT_VEC(camera.calcFollowPosition(1.0f), 0.0f, 0.0f, -50.0f);
}

TEST_F(MapCameraTest, TheFollowListIsTheControlledCharacters) {
  clsTestCharacter girl(CHARA_TYPE_GIRL);
  clsTestCharacter giant(CHARA_TYPE_GIANT);
  girl.setPositionValue(at(100.0f, 0.0f));
  giant.setPositionValue(at(-400.0f, 0.0f));
  clsMap map;
  ASSERT_TRUE(map.setupStage(101, &girl, &giant, &camera, 0, false));
  camera.reset(&map);
  camera.addTargetObjectAt(0, &girl, at(0.0f, 0.0f));
  camera.addTargetObjectAt(1, &giant, at(0.0f, 0.0f));
  camera.limitMin_ = at(-100000.0f, -100000.0f);
  camera.limitMax_ = at(100000.0f, 100000.0f);
  EXPECT_EQ(camera.controlledIndex(), 0);  // -1 after the map's set-up counts as the girl
  EXPECT_NEAR(camera.calcFollowPosition(1.0f).x, 100.0f, kTolerance);
  giant.controllable_ = true;
  map.update();
  EXPECT_EQ(camera.controlledIndex(), 1);
  EXPECT_NEAR(camera.calcFollowPosition(1.0f).x, -400.0f, kTolerance);
}

// The map gives the camera its rectangle's corner A as the upper and B as the lower limit, when
// it reads the rectangle and again at its start; a switch takes the character that gives up
// control out of the camera's lists.
TEST_F(MapCameraTest, TheMapSetsTheLimitsAndTheSwitchDropsTheFormerCharacter) {
  stcMapGimmick rect = maptest::makeGimmickRecord(1010000, 101);
  rect.posX = -100;
  rect.posY = -200;
  rect.points[0] = -500;
  rect.points[1] = -300;
  rect.points[6] = 500;
  rect.points[7] = 300;
  frameworktest::ScratchDirectory scratch;
  databasetest::FileModule files;
  ASSERT_TRUE(tools::writeStageFile(".", 101, {rect}, false));
  loadStageGimmicks(101, false);
  ASSERT_TRUE(databasetest::runLoads());

  clsTestCharacter girl(CHARA_TYPE_GIRL);
  clsTestCharacter giant(CHARA_TYPE_GIANT);
  clsMap map;
  ASSERT_TRUE(map.setupStage(101, &girl, &giant, &camera, 0, false));
  camera.reset(&map);
  camera.limitMax_ = camera.limitMin_ = at(0.0f, 0.0f);
  map.init();
  EXPECT_VEC(camera.limitMax_, 600.0f, 500.0f, 0.0f);
  EXPECT_VEC(camera.limitMin_, -400.0f, -100.0f, 0.0f);

  setFlag(1000, 1);
  girl.controllable_ = true;
  girl.state_ = 6;
  giant.state_ = 6;
  camera.addTargetObjectAt(0, &girl, at(0.0f, 200.0f));
  camera.addTargetObject(&girl);
  camera.addTargetObject(&giant);
  map.requestCharacterSwitch();
  map.update();
  ASSERT_TRUE(giant.controllable_);
  for (int list = 0; list < 2; ++list) {
    ASSERT_EQ(camera.targets(list).size(), 1u);
    EXPECT_EQ(camera.targets(list)[0].object, &giant);
  }
}

TEST_F(MapCameraTest, TargetListsTakeObjectsOfAKindOtherThanZero) {
  clsTarget a;
  clsTarget b;
  clsObjectBase plain;
  camera.addTargetObject(&plain);
  camera.addTargetObjectAt(-1, &plain, at(1.0f, 1.0f));
  camera.addTargetObjectAt(1, nullptr, at(1.0f, 1.0f));
  EXPECT_TRUE(camera.targets(0).empty());
  EXPECT_TRUE(camera.targets(1).empty());
  camera.addTargetObject(&a);
  camera.addTargetObjectAt(1, &b, at(3.0f, 4.0f));
  camera.addTargetObjectAt(1, &a, at(5.0f, 6.0f));
  camera.addTarget(0, stcCameraTarget::init(nullptr, at(7.0f, 8.0f)));  // a fixed point
  camera.addTarget(2, stcCameraTarget::init(&b, at(0.0f, 0.0f)));       // no such list
  ASSERT_EQ(camera.targets(0).size(), 2u);
  ASSERT_EQ(camera.targets(1).size(), 3u);
  EXPECT_EQ(camera.targets(1)[1].object, &b);
  EXPECT_EQ(camera.targets(1)[1].offset.y, 4.0f);
  EXPECT_EQ(camera.targets(1)[1].lifetime, -1);
  camera.removeTarget(1, &a);
  EXPECT_EQ(camera.targets(0).size(), 2u);
  ASSERT_EQ(camera.targets(1).size(), 1u);
  camera.removeTarget(-1, &b);
  EXPECT_TRUE(camera.targets(1).empty());
  EXPECT_EQ(camera.targets(0).size(), 2u);
  camera.clearTargets();
  EXPECT_TRUE(camera.targets(0).empty());
}

// An entry with lifetime 1 takes part in one follow and leaves in the same update.
TEST_F(MapCameraTest, AnEntryWithLifetimeOneTakesPartInOneFollow) {
  clsTarget stays(0.0f, 0.0f);
  clsTarget brief(1000.0f, 0.0f);
  camera.addTargetObject(&stays);
  stcCameraTarget entry = stcCameraTarget::init(&brief, at(0.0f, 0.0f));
  entry.lifetime = 1;
  camera.addTarget(0, entry);
  entry.lifetime = 3;
  camera.addTarget(1, entry);
  camera.update();
  EXPECT_NEAR(camera.getPosition().x, 500.0f * 0.05f, kTolerance);
  EXPECT_EQ(camera.targets(0).size(), 1u);
  ASSERT_EQ(camera.targets(1).size(), 2u);
  EXPECT_EQ(camera.targets(1)[1].lifetime, 2);
  const float before = camera.getPosition().x;
  camera.update();
  EXPECT_NEAR(camera.getPosition().x, before * 0.95f, kTolerance);  // now only the origin
  run(2);
  EXPECT_EQ(camera.targets(1).size(), 1u);
}

// A target whose object is gone (freed with a stage, or by a spawner's rebuild) is neither read
// nor taken for a fixed point at the origin: the camera follows what is left, and the entry goes.
TEST_F(MapCameraTest, ATargetWhoseObjectIsGoneLeavesTheFollowAndTheList) {
  clsTarget stays(1000.0f, 0.0f);
  auto gone = std::make_unique<clsTarget>(-1000.0f, 0.0f);
  camera.addTargetObject(&stays);
  camera.addTargetObject(gone.get());
  camera.addTarget(1, stcCameraTarget::init(nullptr, at(0.0f, 300.0f)));  // a fixed point stays
  gone.reset();
  EXPECT_VEC(camera.calcFollowPosition(1.0f), 1000.0f, 0.0f, -50.0f);
  camera.update();
  EXPECT_NEAR(camera.getPosition().x, 1000.0f * 0.05f, kTolerance);
  ASSERT_EQ(camera.targets(0).size(), 1u);
  EXPECT_EQ(camera.targets(0)[0].object, &stays);
  ASSERT_EQ(camera.targets(1).size(), 2u);
  EXPECT_EQ(camera.targets(1)[1].object, nullptr);
}

TEST_F(MapCameraTest, TheViewRectangleGrowsWithTheDistance) {
  struct Case {
    clsVector3 position;
    stcIntRect rect;
  };
  const Case cases[] = {
      {at(100.0f, 50.0f, -50.0f), {-380, -222, 580, 322}},
      {at(100.0f, 50.0f, -75.0f), {-620, -358, 820, 458}},
      // f = 1.02: W = int(979.2) = 979, H = int(554.88) = 554; halves 489 and 277.
      {at(100.7f, -50.5f, -51.0f), {-388, -327, 589, 226}},
      {at(10.0f, 10.0f, 0.0f), {10, 10, 10, 10}},
      {at(10.0f, 10.0f, 20.0f), {10, 10, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position.z);
    camera.setPositionValue(c.position);
    const stcIntRect r = camera.getViewRect();
    EXPECT_EQ((std::vector<int>{r.x1, r.y1, r.x2, r.y2}),
              (std::vector<int>{c.rect.x1, c.rect.y1, c.rect.x2, c.rect.y2}));
  }
}

// The stage table's zoom limits (percent) steer the view's distance: a limit of INT_MAX, or the bit
// pattern of a float NaN read as an int, puts the camera some 10^9 pixels away, and the view is
// then held to a rectangle inside the int range (a plain conversion is undefined there).
TEST_F(MapCameraTest, ZoomLimitsFarOutInTheStageTableGiveAViewInsideTheIntRange) {
  for (const std::int32_t limit : {INT32_MAX, 0x7FC00000}) {
    SCOPED_TRACE(limit);
    camera.limitMin_ = at(-100000.0f, -100000.0f);
    camera.limitMax_ = at(100000.0f, 100000.0f);
    g_dbTables.mapData[0].zoomMin = limit;
    g_dbTables.mapData[0].zoomMax = limit;
    clsMap map;
    ASSERT_TRUE(map.setupStage(101, nullptr, nullptr, &camera, 0, false));
    map.restoreStageZoom();
    camera.setPositionValue(camera.calcFollowPosition(1.0f));
    EXPECT_LT(camera.getViewPosition().z, -1.0e9f);
    const stcIntRect r = camera.getViewRect();
    // Half of INT32_MAX each way, as a float.
    EXPECT_EQ((std::vector<int>{r.x1, r.y1, r.x2, r.y2}),
              (std::vector<int>{-1073741824, -1073741824, 1073741824, 1073741824}));
    map.release();
  }
}

// Duration 30, period 8: |sin| pulses for the counter values 1 to 29, nothing on the 30th frame,
// and the shake is over.
TEST_F(MapCameraTest, AShakePulsesForItsDurationAndStops) {
  camera.startShake(at(0.0f, -10.0f), at(4.0f, 20.0f), 8, 30);
  const float h = std::sqrt(0.5f);
  // Counter mod 8 -> offset.
  const clsVector3 expected[8] = {at(0.0f, 0.0f), at(4.0f * h, 20.0f * h), at(4.0f, 20.0f),  at(4.0f * h, 20.0f * h),
                                  at(0.0f, 0.0f), at(0.0f, -10.0f * h),    at(0.0f, -10.0f), at(0.0f, -10.0f * h)};
  for (int counter = 1; counter <= 29; ++counter) {
    SCOPED_TRACE(counter);
    camera.update();
    EXPECT_VEC(camera.shakeOffset(), expected[counter % 8].x, expected[counter % 8].y, 0.0f);
    EXPECT_VEC(camera.getViewPosition(), expected[counter % 8].x, expected[counter % 8].y, 0.0f);
  }
  camera.update();
  EXPECT_VEC(camera.shakeOffset(), 0.0f, 0.0f, 0.0f);
  EXPECT_FALSE(camera.isShaking());
}

TEST_F(MapCameraTest, AnEndlessShakeRunsUntilStoppedAndAFlatPeriodCountsAsOne) {
  camera.startShake(at(0.0f, -10.0f), at(0.0f, 10.0f), 4, -1);
  for (int i = 0; i < 500; ++i) camera.calcShakeOffset();
  EXPECT_TRUE(camera.isShaking());
  EXPECT_VEC(camera.calcShakeOffset(), 0.0f, 10.0f, 0.0f);  // counter 501: a quarter period
  camera.stopShake();
  EXPECT_FALSE(camera.isShaking());
  EXPECT_VEC(camera.calcShakeOffset(), 0.0f, 0.0f, 0.0f);
  camera.startShake(at(0.0f, -10.0f), at(0.0f, 10.0f), 0, 5);
  EXPECT_TRUE(camera.isShaking());
  EXPECT_VEC(camera.calcShakeOffset(), 0.0f, 0.0f, 0.0f);  // sin of 0 every frame
}

// Scripted moves on the game clock, with the power curve t = (1 - (c + 1)^f) / (1 - (c + 1)^end).
TEST_F(MapCameraTest, ScriptedMovesFollowTheirCurveFrameByFrame) {
  struct Case {
    const char* what;
    bool via;
    int frames;
    float curve;
    float factor;
    std::vector<float> xs;
  };
  const Case cases[] = {
      {"straight", false, 4, 0.0f, 1.0f, {25.0f, 50.0f, 75.0f, 100.0f, 100.0f}},
      {"curve 1", false, 4, 1.0f, 1.0f, {100.0f / 15.0f, 20.0f, 700.0f / 15.0f, 100.0f, 100.0f}},
      {"half-speed clock", false, 2, 0.0f, 2.0f, {25.0f, 50.0f, 75.0f, 100.0f, 100.0f}},
      // 3 frames to the midpoint 50 with curve 0.5, then 4 to the end with curve -0.5.
      {"through the midpoint over 7 frames",
       true,
       7,
       0.5f,
       1.0f,
       {50.0f * 0.5f / 2.375f, 50.0f * 1.25f / 2.375f, 50.0f, 50.0f + 50.0f * 0.5f / 0.9375f,
        50.0f + 50.0f * 0.75f / 0.9375f, 50.0f + 50.0f * 0.875f / 0.9375f, 100.0f, 100.0f}},
      {"through the midpoint in one frame", true, 1, 0.0f, 1.0f, {100.0f, 100.0f}},
      // A curve of -2 has a base of -1, whose powers flip sign: like every curve of -1 and below it
      // is held at -1, where the move arrives at its first step.
      {"curve -2", false, 2, -2.0f, 1.0f, {100.0f, 100.0f}},
      {"curve -2 on a half-speed clock", false, 2, -2.0f, 2.0f, {100.0f, 100.0f, 100.0f, 100.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_timeChannels[TIME_CHANNEL_GAME].factor = c.factor;
    camera.setPositionValue(at(0.0f, 0.0f, -50.0f));
    if (c.via) {
      camera.moveToVia(at(100.0f, 0.0f, -50.0f), c.frames, c.curve);
    } else {
      camera.moveTo(at(100.0f, 0.0f, -50.0f), c.frames, c.curve);
    }
    for (std::size_t i = 0; i < c.xs.size(); ++i) {
      SCOPED_TRACE(i);
      camera.update();
      EXPECT_NEAR(camera.getPosition().x, c.xs[i], kTolerance);
      EXPECT_NEAR(camera.getPosition().z, -50.0f, kTolerance);
    }
    EXPECT_FALSE(camera.isMoving());
  }
}

// Long moves: (c + 1)^end overflows a float long before a long move ends, which must not hold the
// camera at its start for most of the move. Checked against the curve computed in double.
TEST_F(MapCameraTest, LongScriptedMovesFollowTheCurveToTheEnd) {
  struct Case {
    int frames;
    float curve;
    float factor;
    std::vector<int> checkFrames;  // frames of the move at which x is checked
    double tolerance;
  };
  const Case cases[] = {
      {200, 1.0f, 1.0f, {1, 100, 127, 128, 190, 195, 199, 200}, 1e-3},
      {300, 0.1f, 1.0f, {50, 150, 290, 300}, 1e-3},
      {60, -0.5f, 1.0f, {1, 2, 10, 41, 60}, 1e-3},
      // Colour mode: twelve updates a frame of the move, whose steps of 1 / 12 drift a little.
      {60, 1.0f, 12.0f, {1, 30, 55, 59}, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, curve " << c.curve << ", clock " << c.factor);
    g_timeChannels[TIME_CHANNEL_GAME].factor = c.factor;
    camera.setPositionValue(at(0.0f, 0.0f, -50.0f));
    camera.moveTo(at(100.0f, 0.0f, -50.0f), c.frames, c.curve);
    const double base = 1.0 + static_cast<double>(c.curve);
    std::size_t next = 0;
    float highest = 0.0f;
    // The move counter was stepped once when the move started.
    for (int update = 1; camera.isMoving(); ++update) {
      ASSERT_LE(update, static_cast<int>(static_cast<float>(c.frames) * c.factor) + 2);
      camera.update();
      highest = std::max(highest, camera.getPosition().x);
      const double frame = static_cast<double>(update) / c.factor;
      if (next < c.checkFrames.size() && std::fabs(frame - c.checkFrames[next]) < 1e-6) {
        SCOPED_TRACE(c.checkFrames[next]);
        const double share = (1.0 - std::pow(base, frame)) / (1.0 - std::pow(base, c.frames));
        EXPECT_NEAR(camera.getPosition().x, 100.0 * share, c.tolerance);
        ++next;
      }
    }
    EXPECT_EQ(next, c.checkFrames.size());
    EXPECT_EQ(camera.getPosition().x, 100.0f);
    EXPECT_EQ(highest, 100.0f);
  }
}

TEST_F(MapCameraTest, AMoveOverridesTheFollowAndAnEmptyMoveJumpsAtOnce) {
  clsTarget target(-1000.0f, 0.0f);
  camera.addTargetObject(&target);
  camera.setPositionValue(at(0.0f, 0.0f, -50.0f));
  camera.moveTo(at(100.0f, 0.0f, -50.0f), 2, 0.0f);
  camera.update();
  EXPECT_NEAR(camera.getPosition().x, 50.0f, kTolerance);
  camera.update();
  EXPECT_NEAR(camera.getPosition().x, 100.0f, kTolerance);
  camera.update();  // the follow is back
  EXPECT_NEAR(camera.getPosition().x, 100.0f * 0.95f - 1000.0f * 0.05f, kTolerance);

  camera.moveTo(at(7.0f, 8.0f, -9.0f), 0, 0.0f);
  EXPECT_VEC(camera.getPosition(), 7.0f, 8.0f, -9.0f);
  EXPECT_FALSE(camera.isMoving());
  camera.moveToVia(at(1.0f, 2.0f, -3.0f), -4, 0.0f);
  EXPECT_VEC(camera.getPosition(), 1.0f, 2.0f, -3.0f);
}

// The look offset moves linearly in whole frames, the view takes a tenth of it each frame.
TEST_F(MapCameraTest, TheLookMovesLinearlyAndTheViewEasesTowardIt) {
  camera.setLook(0, at(100.0f, -40.0f), 4);
  camera.setLook(1, at(-999.0f, 0.0f), 0);          // the giant's look: not applied while the girl is followed
  g_timeChannels[TIME_CHANNEL_GAME].factor = 3.0f;  // whole frames whatever the clock
  const float currents[] = {25.0f, 50.0f, 75.0f, 100.0f, 100.0f};
  float smoothed = 0.0f;
  for (float current : currents) {
    SCOPED_TRACE(current);
    camera.update();
    smoothed = current * 0.1f + smoothed * 0.9f;
    EXPECT_NEAR(camera.look(0).current.x, current, kTolerance);
    EXPECT_NEAR(camera.look(0).current.y, current * -0.4f, kTolerance);
    EXPECT_NEAR(camera.getViewPosition().x, smoothed, kTolerance);
    EXPECT_NEAR(camera.getViewPosition().y, smoothed * -0.4f, kTolerance);
  }
  EXPECT_EQ(camera.look(0).duration, 0);
  EXPECT_EQ(camera.look(1).current.x, -999.0f);
  // Both at once, from where each is now.
  camera.setLook(-1, at(0.0f, 0.0f), 2);
  camera.update();
  EXPECT_NEAR(camera.look(0).current.x, 50.0f, kTolerance);
  EXPECT_NEAR(camera.look(1).current.x, -499.5f, kTolerance);
}

// The demo controller's fade of the follow back in: the rate climbs from 0 to its value over 60
// frames of the game clock.
TEST_F(MapCameraTest, AFollowRateRampBlendsTheRateBackIn) {
  clsTarget target(1000.0f, 0.0f);
  camera.addTargetObject(&target);
  camera.followRateTo_ = camera.followRate_;
  camera.followRate_ = camera.followRateFrom_ = 0.0f;
  camera.followRateRamp_ = stcFrameCounter{};
  camera.followRateRamp_.channel = &g_timeChannels[TIME_CHANNEL_GAME];
  camera.followRateRamp_.endFrame = 60.0f;
  camera.followRateRamp_.running = true;
  camera.update();
  EXPECT_EQ(camera.followRate_, 0.0f);
  EXPECT_EQ(camera.getPosition().x, 0.0f);
  run(30);
  EXPECT_NEAR(camera.followRate_, 0.025f, 1e-6f);
  run(29);
  EXPECT_NEAR(camera.followRate_, 0.05f * 59.0f / 60.0f, 1e-6f);
  EXPECT_TRUE(camera.followRateRamp_.running);
  run(1);
  EXPECT_FALSE(camera.followRateRamp_.running);
  EXPECT_FLOAT_EQ(camera.followRate_, 0.05f);
}

// The right stick opens the box toward where the player looks, five pixels per stick unit.
TEST_F(MapCameraTest, TheRightStickLooksAround) {
  g_inputEnabled = 1;
  clsTarget target(0.0f, 0.0f);
  camera.addTargetObject(&target);
  struct Case {
    int button;
    float x, y;
  };
  // Each key gives 100: 500 pixels, the centre moves half of it.
  const Case cases[] = {{BUTTON_RS_RIGHT, -250.0f, 0.0f},
                        {BUTTON_RS_LEFT, 250.0f, 0.0f},
                        {BUTTON_RS_UP, 0.0f, 250.0f},
                        {BUTTON_RS_DOWN, 0.0f, -250.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    holdKey(c.button, 40);
    const clsVector3 goal = camera.calcFollowPosition(1.0f);
    EXPECT_NEAR(goal.x, c.x, kTolerance);
    EXPECT_NEAR(goal.y, c.y, kTolerance);
    g_keyBindings.keyboard[c.button].code = 0;
  }
  Dovk::Input::g_keyboard.m_state[40] = 0;
  camera.scrollScaleX_ = 2;
  holdKey(BUTTON_RS_RIGHT, 41);
  EXPECT_NEAR(camera.calcFollowPosition(1.0f).x, -100.0f, kTolerance);
}

// With the stick at rest and "Triangle" held, dragging the mouse looks around: full speed 48
// pixels from where the drag began.
TEST_F(MapCameraTest, DraggingWhileTriangleIsHeldLooksAround) {
  g_inputEnabled = 1;
  g_cursorEnabled = true;
  g_mouseInputEnabled = true;
  g_cursorArea.left = 0;
  g_cursorArea.top = 0;
  g_cursorArea.right = 960;
  g_cursorArea.bottom = 544;
  g_lastInputDevice = kInputDeviceController;
  clsTarget target(0.0f, 0.0f);
  camera.addTargetObject(&target);
  holdKey(BUTTON_TRIANGLE, 50);
  struct Step {
    int x, y;
    float goalX, goalY;
  };
  const Step steps[] = {
      {100, 100, 0.0f, 0.0f},            // the drag begins here
      {124, 100, -5.0f * 62 / 2, 0.0f},  // half speed: 62
      {196, 100, -5.0f * 125 / 2, 0.0f},
      {130, 140, -5.0f * 75 / 2, -5.0f * 100 / 2},  // 3-4-5 at full speed
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.x);
    g_cursorRelX = s.x;
    g_cursorRelY = s.y;
    const clsVector3 goal = camera.calcFollowPosition(1.0f);
    EXPECT_NEAR(goal.x, s.goalX, kTolerance);
    EXPECT_NEAR(goal.y, s.goalY, kTolerance);
  }
  EXPECT_EQ(g_lastInputDevice, kInputDeviceKeyboard);
  // Let go: the drag ends; holding again starts a new one where the cursor is now.
  Dovk::Input::g_keyboard.m_state[50] = 0;
  EXPECT_NEAR(camera.calcFollowPosition(1.0f).x, 0.0f, kTolerance);
  Dovk::Input::g_keyboard.m_state[50] = 0x80;
  EXPECT_NEAR(camera.calcFollowPosition(1.0f).x, 0.0f, kTolerance);
  // The pad's "Triangle" drags too, and makes the controller the last device.
  Dovk::Input::g_keyboard.m_state[50] = 0;
  EXPECT_NEAR(camera.calcFollowPosition(1.0f).x, 0.0f, kTolerance);
  g_keyBindings.controller[BUTTON_TRIANGLE].code = 0x8;
  Dovk::Input::g_pads[0].m_held = 0x8;
  g_cursorRelX = 300;
  EXPECT_NEAR(camera.calcFollowPosition(1.0f).x, 0.0f, kTolerance);
  g_cursorRelX = 348;
  EXPECT_NEAR(camera.calcFollowPosition(1.0f).x, -5.0f * 125 / 2, kTolerance);
  EXPECT_EQ(g_lastInputDevice, kInputDeviceController);
  // Another input owner, or an inactive window: the drag ends.
  g_activePlayer = 1;
  g_cursorRelX = 400;
  EXPECT_NEAR(camera.calcFollowPosition(1.0f).x, 0.0f, kTolerance);
  g_activePlayer = 0;
  EXPECT_NEAR(camera.calcFollowPosition(1.0f).x, 0.0f, kTolerance);  // a new drag from 400
  getScreenInfo().active = 0;
  g_cursorRelX = 500;
  EXPECT_NEAR(camera.calcFollowPosition(1.0f).x, 0.0f, kTolerance);
  Dovk::Input::g_pads[0].m_held = 0;
}

// Placing the camera gives orthographic camera 0 the zoom of the view distance around the
// origin, and sound listener 0 the negated view position.
TEST_F(MapCameraTest, PlacingTheCameraSetsTheOrthographicZoomAndTheListener) {
  const bool madeCameras = CGraOrthoCameraMgr::s_singleton == nullptr;
  if (madeCameras) CGraOrthoCameraMgr::create();
  platform::sound::SoundEngine& sound = platform::sound::soundEngine();
  const bool madeSound = !sound.isInitialized();
  if (madeSound) {
    platform::sound::PlatformSettings platformSettings;
    platformSettings.openDevice = false;
    ASSERT_TRUE(sound.initMemory({}) && sound.createStreamManager({}) && sound.init({}, platformSettings));
  }

  camera.reset(nullptr);
  camera.startShake(at(0.0f, 0.0f), at(0.0f, 8.0f), 4, -1);
  camera.setPositionValue(at(200.0f, -100.0f, -100.0f));
  camera.update();  // shake offset 8 in y
  const auto* ortho = CGraOrthoCameraMgr::s_singleton->camera(0);
  EXPECT_EQ(ortho->positionX_, 0.0f);
  EXPECT_EQ(ortho->positionY_, 0.0f);
  EXPECT_EQ(ortho->left_, -480.0f);
  EXPECT_EQ(ortho->right_, 480.0f);
  EXPECT_EQ(ortho->top_, -272.0f);
  EXPECT_EQ(ortho->bottom_, 272.0f);
  EXPECT_EQ(ortho->near_, 0.0f);
  EXPECT_EQ(ortho->far_, 100.0f);
  EXPECT_FLOAT_EQ(ortho->zoom_, 0.5f);
  const platform::sound::Transform listener = sound.listenerPosition(0);
  EXPECT_FLOAT_EQ(listener.position.x, -200.0f);
  EXPECT_FLOAT_EQ(listener.position.y, 100.0f - 8.0f);
  EXPECT_FLOAT_EQ(listener.position.z, 15.0f);
  EXPECT_EQ(listener.front.z, 0.0f);
  EXPECT_EQ(listener.top.y, 1.0f);

  camera.setPosition(at(0.0f, 0.0f, 0.0f), false);  // no distance: the zoom of 0.001
  EXPECT_FLOAT_EQ(ortho->zoom_, 50000.0f);

  if (madeSound) {
    sound.term();
    sound.destroyStreamManager();
    sound.termMemory();
  }
  if (madeCameras) CGraOrthoCameraMgr::release();
}

// A camera with a body carries it along and stops it, whatever the caller asks.
TEST_F(MapCameraTest, PlacingTheCameraMovesAndStopsItsBody) {
  clsMap map;
  map.createLayers(0);
  camera.init(&map);
  camera.setLayer(3, false);
  b2Body* body = objecttest::makeBody(*map.getLayerWorld(3), b2_dynamicBody, 0.0f, 0.0f);
  objecttest::addBox(body, 10.0f, 10.0f);
  camera.setBody(body, false);
  body->SetTransform(b2Vec2(0.0f, 0.0f), 0.5f);
  body->SetLinearVelocity(b2Vec2(3.0f, 4.0f));
  camera.setPosition(at(250.0f, -100.0f, -50.0f), true);
  EXPECT_FLOAT_EQ(body->GetPosition().x, 2.5f);
  EXPECT_FLOAT_EQ(body->GetPosition().y, -1.0f);
  EXPECT_FLOAT_EQ(body->GetAngle(), 0.5f);
  EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
  EXPECT_VEC(camera.getPosition(), 250.0f, -100.0f, -50.0f);
  camera.destroyBody();  // the body belongs to the map's world, which goes first
}

TEST_F(MapCameraTest, TheFrameworkAndTheDebugRendererSeeTheLiveCameraView) {
  camera.setPositionValue(at(100.0f, 50.0f, -75.0f));
  camera.setLook(-1, at(10.0f, 20.0f), 0);
  run(1);  // smoothed look (1, 2)
  float x = 0.0f;
  float y = 0.0f;
  ASSERT_TRUE(g_frameworkHooks.mapCameraPosition);
  g_frameworkHooks.mapCameraPosition(x, y);
  EXPECT_FLOAT_EQ(x, 101.0f);
  EXPECT_FLOAT_EQ(y, 52.0f);
  std::int32_t rect[4] = {0, 0, 960, 544};
  g_frameworkHooks.mapCameraView(rect);
  EXPECT_EQ((std::vector<int>{rect[0], rect[1], rect[2], rect[3]}), (std::vector<int>{-619, -356, 821, 460}));
  EXPECT_VEC(camera.toCameraOffset(at(150.0f, 0.0f, 7.0f)), 49.0f, -52.0f, 7.0f);
  float points[6] = {101.0f, 52.0f, 1.0f, 0.0f, 0.0f, 2.0f};
  camera.toCameraOffsets(points, points, 2);
  EXPECT_EQ((std::vector<float>(points, points + 6)), (std::vector<float>{0.0f, 0.0f, 1.0f, -101.0f, -52.0f, 2.0f}));

  float savedDepths[kMapLayerCount];
  std::memcpy(savedDepths, g_mapLayerDepths, sizeof savedDepths);
  clsBox2DWorld world;
  world.init(-9.8f, 3);
  g_mapLayerDepths[3] = 300.0f;
  placeDebugRendererForCamera(world.debugRenderer());
  EXPECT_EQ(world.debugRenderer().viewX, 101.0f);
  EXPECT_EQ(world.debugRenderer().viewY, 52.0f);
  EXPECT_EQ(world.debugRenderer().depth, 286.0f);
  world.init(-9.8f, 4);
  g_mapLayerDepths[4] = 400.0f;
  placeDebugRendererForCamera(world.debugRenderer());
  EXPECT_EQ(world.debugRenderer().depth, 396.0f);
  std::memcpy(g_mapLayerDepths, savedDepths, sizeof savedDepths);

  // Without a live camera the framework keeps its own defaults.
  camera.release();
  x = y = 0.0f;
  g_frameworkHooks.mapCameraPosition(x, y);
  EXPECT_EQ(x, 0.0f);
  std::int32_t screen[4] = {0, 0, 960, 544};
  g_frameworkHooks.mapCameraView(screen);
  EXPECT_EQ(screen[2], 960);
}

}  // namespace
}  // namespace Tavrin
