// The effect manager: handles and their reuse, delays, ends, distance fades, timed changes, and
// changes that must not reach an effect that took over a freed handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/world/EffectManager.h"
#include "game/world/ObjectBase.h"
#include "tests/game/world/AnimeTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using namespace animetest;

constexpr int kEffect = 10500;

class clsPlainObject : public clsObjectBase {};

struct Effects : AnimeFixture {
  explicit Effects(std::uint32_t players = 64) : AnimeFixture(players) {
    writeEffectFiles();
    manager.retainSharedAnime(kEffect);
    loadAll();
    manager.enabled_ = true;
  }
  stcEffectRequest request(int motion = 1) { return initEffectRequest(kEffect, motion, clsVector3{0, 0, 0, 1}); }
  // The stage task's play frame: the manager's update, its placement, the loop's passes.
  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      manager.update();
      manager.placeEffects();
      animationFrame();
    }
  }
  Dovk::Mirrow::CGraAnmPlayer* player(int handle) { return manager.findActor(handle)->currentPlayer(); }

  clsMEEffectManager manager;
};

TEST_F(Effects, FreedHandlesAreReusedLastFreedFirst) {
  const int a = manager.play(request());
  const int b = manager.play(request());
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  manager.stop(a);
  EXPECT_FALSE(manager.exists(a));
  EXPECT_EQ(manager.play(request()), a);
  manager.stop(a);
  manager.stop(b);
  EXPECT_EQ(manager.play(request()), b);
  EXPECT_EQ(manager.play(request()), a);
  EXPECT_EQ(manager.play(request()), 2);
  manager.clear();
  EXPECT_EQ(manager.effectCount(), 0u);
  EXPECT_EQ(manager.play(request()), 0) << "clear starts the handles again";
}

TEST_F(Effects, DelayedEffectNeitherAnimatesNorShowsUntilItsDelayHasRun) {
  stcEffectRequest r = request();
  r.delay = 30;
  const int handle = manager.play(r);
  for (int i = 0; i < 30; ++i) {
    manager.update();
    manager.placeEffects();
    EXPECT_FALSE(manager.findActor(handle)->drawRequest_) << "update " << i;
    animationFrame();
  }
  EXPECT_FLOAT_EQ(manager.findActor(handle)->getFrame(), 0.0f);
  frames(2);
  EXPECT_FLOAT_EQ(manager.findActor(handle)->getFrame(), 2.0f);
}

TEST_F(Effects, EffectEndsAtItsEndFrameOrElseAtTheEndSegment) {
  struct Case {
    const char* name;
    int motion;
    int endFrame;
    bool autoRemove;
    int lastUpdateAlive;  // updates after which it still lives
  };
  const Case cases[] = {
      {"end frame 20 before the animation's end", 1, 20, true, 20},
      {"end segment at frame 10", 2, -1, true, 10},
      {"kept without auto remove", 2, -1, false, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stcEffectRequest r = request(c.motion);
    r.endFrame = c.endFrame;
    r.autoRemove = c.autoRemove;
    const int handle = manager.play(r);
    frames(c.lastUpdateAlive);
    EXPECT_TRUE(manager.exists(handle));
    frames(1);
    EXPECT_EQ(manager.exists(handle), !c.autoRemove);
    manager.clear();
  }
}

TEST_F(Effects, AlphaFallsWithTheDistanceToTheFadeReference) {
  struct Case {
    float distance;
    std::uint32_t alpha;
  };
  // Near 100, far 200, alpha factor 1; the colour's alpha is replaced, its red, green and blue kept.
  const Case cases[] = {{100, 255}, {200, 0}, {300, 0}, {50, 255}, {150, 127}};
  clsPlainObject reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    reference.setPositionValue(clsVector3{c.distance, 0, 0, 1});
    stcEffectRequest r = request();
    r.color = 0x10203040u;
    r.fadeReference = &reference;
    r.fadeNear = 100.0f;
    r.fadeFar = 200.0f;
    const int handle = manager.play(r);
    manager.update();
    EXPECT_EQ(player(handle)->colour_, c.alpha << 24 | 0x203040u);
    manager.stop(handle);
  }
  const int plain = manager.play(request());
  manager.setAlpha(0.5f, plain);
  manager.update();
  EXPECT_EQ(player(plain)->colour_ >> 24, 127u);
}

TEST_F(Effects, TimedChangesMoveInTheirStepsAndNoFramesSetAtOnce) {
  const int handle = manager.play(request());
  manager.rotate(2.0f, handle, 0, 0.0f);
  EXPECT_EQ(manager.pendingChangeCount(), 0u);
  EXPECT_FLOAT_EQ(manager.findRequest(handle)->rotation, 2.0f);

  manager.rotate(6.0f, handle, 4, 0.0f);
  manager.scale(handle, clsVector3{3, 5, 1, 1}, 2, 0.0f);
  manager.fadeAlpha(0.0f, handle, 2, 0.0f);
  const float rotations[] = {2, 3, 4, 5, 6, 6};
  const float scalesX[] = {1, 2, 3, 3, 3, 3};
  const std::uint32_t alphas[] = {255, 127, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    manager.update();
    EXPECT_FLOAT_EQ(player(handle)->rotation_, rotations[i]) << "update " << i;
    EXPECT_FLOAT_EQ(player(handle)->scaleX_, scalesX[i]);
    EXPECT_EQ(player(handle)->colour_ >> 24, alphas[i]);
  }
  EXPECT_EQ(manager.pendingChangeCount(), 0u) << "finished changes are dropped";
}

TEST_F(Effects, ChangeForAStoppedEffectNeverReachesTheEffectThatTookItsHandle) {
  const int first = manager.play(request());
  manager.rotate(3.0f, first, 10, 0.0f);
  manager.fadeAlpha(0.0f, first, 10, 0.0f);
  manager.stop(first);
  const int second = manager.play(request());
  ASSERT_EQ(second, first) << "the handle is reused";

  testing::internal::CaptureStdout();
  manager.update();
  manager.update();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "effect 0 not found!\neffect 0 not found!\n") << "each change reported once, then dropped";
  EXPECT_EQ(manager.pendingChangeCount(), 0u);
  EXPECT_FLOAT_EQ(manager.findRequest(second)->rotation, 0.0f);
  EXPECT_EQ(player(second)->colour_ >> 24, 255u);

  manager.rotate(1.0f, second, 10, 0.0f);
  manager.clear();
  const int third = manager.play(request());
  testing::internal::CaptureStdout();
  manager.update();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "effect 0 not found!\n");
  EXPECT_FLOAT_EQ(manager.findRequest(third)->rotation, 0.0f) << "a clear drops the changes in flight too";
}

TEST_F(Effects, CallsOnAMissingHandleReportItAndDoNothing) {
  testing::internal::CaptureStdout();
  manager.setPosition(4, clsVector3{1, 1, 0, 1});
  manager.setMotion(4, 2);
  manager.rotate(1.0f, 4, 0, 0.0f);
  manager.scale(4, clsVector3{2, 2, 1, 1}, 3, 0.0f);
  manager.fadeAlpha(0.5f, 4, 3, 0.0f);
  manager.setAlpha(0.5f, 4);
  std::string expected;
  for (int i = 0; i < 6; ++i) expected += "effect 4 not found!\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  EXPECT_EQ(manager.pendingChangeCount(), 0u);
}

TEST_F(Effects, EffectIsPlacedAtTheNegatedPointOfItsFollowTarget) {
  clsPlainObject target;
  target.setPositionValue(clsVector3{100, 40, 5, 1});
  stcEffectRequest r = request();
  r.position = clsVector3{10, 20, 1, 1};
  r.followTarget = &target;
  const int handle = manager.play(r);
  manager.update();
  EXPECT_FLOAT_EQ(player(handle)->posX_, -110.0f);
  EXPECT_FLOAT_EQ(player(handle)->posY_, -60.0f);
  EXPECT_FLOAT_EQ(player(handle)->posZ_, 6.0f);
  manager.enabled_ = false;
  manager.placeEffects();
  EXPECT_FALSE(manager.findActor(handle)->drawRequest_) << "placed only while enabled";
}

// An effect is played at a point of the world: the camera's view is added to its place, as to the
// world's own objects, so it stays on the object it stands on wherever the view goes, whether it was
// placed there or follows the object (a call marker). Only a request that asks for the screen (the
// mark of a shadow trigger) keeps its place on the screen, from its centre.
TEST_F(Effects, EffectStaysOnItsPointOfTheWorldAsTheViewMovesUnlessItAsksForTheScreen) {
  clsFixedCamera camera;
  clsMapCamera* const saved = g_mapCamera;
  g_mapCamera = &camera;
  clsPlainObject owner;
  owner.setPositionValue(clsVector3{100, 40, 5, 1});
  const stcEffectRequest world = initEffectRequest(kEffect, 1, clsVector3{100, 40, 5, 1});
  stcEffectRequest screen = world;
  screen.worldCoordinates = false;
  clsMEEffectManager& shared = getEffectManager();
  const std::size_t before = shared.effectCount();
  clsMarker marker;
  marker.init(&owner, 0, 0, clsVector3{0, 0, 0, 1});
  marker.start();
  const int handles[2] = {manager.play(world), manager.play(screen)};
  struct View {
    float x;
    float y;
  };
  for (const View view : {View{0.0f, 0.0f}, View{300.0f, -40.0f}, View{-300.0f, 0.0f}}) {
    SCOPED_TRACE(testing::Message() << "view at " << view.x << ", " << view.y);
    camera.view = clsVector3{view.x, view.y, -50.0f, 1.0f};
    manager.update();
    shared.update();
    EXPECT_FLOAT_EQ(player(handles[0])->posX_, view.x - 100.0f) << "the default: on its point of the world";
    EXPECT_FLOAT_EQ(player(handles[0])->posY_, view.y - 40.0f);
    EXPECT_FLOAT_EQ(player(handles[1])->posX_, -100.0f) << "asked for the screen: where it stands on it";
    EXPECT_FLOAT_EQ(player(handles[1])->posY_, -40.0f);
    const Dovk::Mirrow::CGraAnmPlayer* marked = shared.findActor(marker.effectHandle_)->currentPlayer();
    EXPECT_FLOAT_EQ(marked->posX_, view.x - 100.0f) << "a call marker stays on its object";
    EXPECT_FLOAT_EQ(marked->posY_, view.y - 40.0f);
  }
  g_mapCamera = saved;
  marker.stop();
  if (before == 0) shared.clear();  // handles as they were
}

// An effect whose animation is not in its bank would show nothing and never end: it is not made,
// and the manager says so once, naming the effect and its bank, a repeat counted. Ids of both banks;
// the loaded ones are made as before.
TEST_F(Effects, EffectWhoseAnimationIsNotInItsBankIsNotMade) {
  struct Case {
    int id;
    const char* line;  // null when it is made
  };
  const Case cases[] = {
      {kEffect, nullptr},
      {209900, nullptr},
      {10501, "effect 10501 not played: its animation is not in bank 6"},
      {209902, "effect 209902 not played: its animation is not in bank 7"},
      {-3, "effect -3 not played: its animation is not in bank 6"},
  };
  manager.retainSharedAnime(209900);
  loadAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    testsupport::DebugCapture output;
    const std::size_t before = manager.effectCount();
    for (int i = 0; i < 3; ++i) {
      const int handle = manager.play(initEffectRequest(c.id, 1, clsVector3{0, 0, 0, 1}));
      EXPECT_EQ(handle < 0, c.line != nullptr);
    }
    EXPECT_EQ(manager.effectCount(), before + (c.line == nullptr ? 3u : 0u));
    manager.clear();
    EXPECT_EQ(output.text(),
              c.line == nullptr ? std::string() : std::string(c.line) + "\n" + c.line + " (repeated 2 times)\n");
  }
}

TEST_F(Effects, MarkerPlaysItsEffectSwitchesVariantAndStopsWithIt) {
  // Effect 10400 lies in the effect file the fixture loaded.
  clsMEEffectManager& shared = getEffectManager();
  const std::size_t before = shared.effectCount();
  {
    clsMarker marker;
    marker.init(nullptr, 1, 2, clsVector3{5, 6, 0, 1});
    marker.start();
    ASSERT_TRUE(marker.hasEffect_);
    EXPECT_EQ(shared.findRequest(marker.effectHandle_)->motion, 1110);
    marker.setVariant(true);
    EXPECT_EQ(shared.findRequest(marker.effectHandle_)->motion, 1100);
    EXPECT_EQ(shared.findActor(marker.effectHandle_)->currentPlayer()->animeId_, 1100u);
  }
  EXPECT_EQ(shared.effectCount(), before);
  if (before == 0) shared.clear();  // handles as they were
}

// Whoever plays them, the manager keeps at most kMostEffects effects (these loop until stopped) and
// kMostChanges changes in flight. Past a cap nothing is made, said once and then counted; the
// animation component's pool, larger than the cap, is never asked for a player it does not have.
// Once an effect ends, or a change, there is room again.
struct EffectsAtTheirCaps : Effects {
  EffectsAtTheirCaps() : Effects(clsMEEffectManager::kMostEffects + 8) {}
};

TEST_F(EffectsAtTheirCaps, EffectsAndChangesStopAtTheirCaps) {
  testsupport::DebugCapture output;
  stcEffectRequest looping = request();
  looping.autoRemove = false;
  std::vector<int> handles;
  for (std::size_t i = 0; i < clsMEEffectManager::kMostEffects; ++i) handles.push_back(manager.play(looping));
  EXPECT_TRUE(std::all_of(handles.begin(), handles.end(), [](int h) { return h >= 0; }));
  EXPECT_FALSE(manager.hasRoomForEffect());
  EXPECT_EQ(manager.play(looping), -1);
  EXPECT_EQ(manager.play(request()), -1);
  EXPECT_EQ(manager.effectCount(), clsMEEffectManager::kMostEffects);
  EXPECT_EQ(output.text(), "effect not played: the effect manager keeps at most " +
                               std::to_string(clsMEEffectManager::kMostEffects) + " effects\n");
  manager.stop(handles[7]);
  EXPECT_EQ(manager.play(looping), handles[7]);

  for (std::size_t i = 0; i < clsMEEffectManager::kMostChanges; ++i) {
    manager.scale(handles[i % handles.size()], clsVector3{2, 2, 1, 1}, 1 + static_cast<int>(i % 3), 0.0f);
  }
  EXPECT_FALSE(manager.hasRoomForChange());
  manager.rotate(1.0f, handles[0], 10, 0.0f);
  manager.fadeAlpha(0.0f, handles[0], 10, 0.0f);
  EXPECT_EQ(manager.pendingChangeCount(), clsMEEffectManager::kMostChanges);
  manager.rotate(1.0f, handles[0], 0, 0.0f);
  EXPECT_FLOAT_EQ(manager.findRequest(handles[0])->rotation, 1.0f) << "a change at once needs no room";
  frames(5);
  EXPECT_EQ(manager.pendingChangeCount(), 0u) << "changes of a few frames end and leave room";
  EXPECT_TRUE(manager.hasRoomForChange());
  EXPECT_EQ(output.text().find("assert"), std::string::npos) << output.text();
  manager.clear();
}

}  // namespace
}  // namespace Tavrin
