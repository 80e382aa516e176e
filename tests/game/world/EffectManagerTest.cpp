// The effect manager: handles and their reuse, delays, ends, distance fades, timed changes, and
// changes that must not reach an effect that took over a freed handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/world/EffectManager.h"
#include "game/world/ObjectBase.h"
#include "game/world/TimeChannels.h"
#include "game/world/Transition.h"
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

  testsupport::DebugCapture output;
  manager.update();
  manager.update();
  // Each change is reported as it is dropped: the line once, its repeat counted.
  EXPECT_EQ(output.text(), "effect 0 not found!\n");
  EXPECT_EQ(manager.pendingChangeCount(), 0u);
  EXPECT_FLOAT_EQ(manager.findRequest(second)->rotation, 0.0f);
  EXPECT_EQ(player(second)->colour_ >> 24, 255u);

  manager.rotate(1.0f, second, 10, 0.0f);
  manager.clear();
  EXPECT_EQ(output.text(), "effect 0 not found!\neffect 0 not found! (repeated 1 times)\n");
  const int third = manager.play(request());
  manager.update();
  EXPECT_EQ(output.text(), "effect 0 not found!\neffect 0 not found! (repeated 1 times)\neffect 0 not found!\n");
  EXPECT_FLOAT_EQ(manager.findRequest(third)->rotation, 0.0f) << "a clear drops the changes in flight too";
}

// The line goes to the debug output, once, its repeats counted: a caller in a loop writes one line.
// A change that a later change of the same quantity on the same effect, ending no earlier, runs
// over can never show: it is dropped as the later one is queued. What the effects show is what they
// would show with every change kept: set beside a plain model that keeps them all (linear curve, one
// frame a step, each update applying the changes in the order they were asked for). Effects re-aimed
// on every frame, every third frame, and with changes shorter than the ones running (which shadow
// nothing) alike.
TEST_F(Effects, ChangesThatCanNeverShowAreDroppedAndEveryFrameLooksAsIfAllWereKept) {
  struct Kept {
    float start;
    float target;
    int frames;
    int frame = 0;
  };
  struct Model {
    float value = 1.0f;
    std::vector<Kept> changes;
    void queue(float target, int frames) { changes.push_back(Kept{value, target, frames}); }
    void update() {
      for (Kept& change : changes) {
        if (change.frame > change.frames) continue;
        const auto t = static_cast<float>(static_cast<double>(change.frame) / static_cast<double>(change.frames));
        value = change.start * (1.0f - t) + change.target * t;
        ++change.frame;
      }
      std::erase_if(changes, [](const Kept& change) { return change.frame > change.frames; });
    }
  };
  constexpr int kEffects = 12;
  std::vector<int> handles;
  std::vector<Model> scales(kEffects);
  std::vector<Model> alphas(kEffects);
  for (int e = 0; e < kEffects; ++e) handles.push_back(manager.play(request()));
  std::size_t mostInFlight = 0;
  for (int frame = 0; frame < 150; ++frame) {
    for (int e = 0; e < kEffects; ++e) {
      // Every frame for the even effects, every third frame for the odd ones; a short change every
      // seventh frame.
      if (e % 2 == 1 && frame % 3 != 0) continue;
      const int frames = frame % 7 == 0 ? 20 : 60;
      const float target = 1.0f + 0.5f * static_cast<float>((frame / 10 + e) % 5);
      manager.scale(handles[e], clsVector3{target, target, 1, 1}, frames, 0.0f);
      scales[e].queue(target, frames);
      manager.fadeAlpha(1.0f / target, handles[e], frames, 0.0f);
      alphas[e].queue(1.0f / target, frames);
    }
    mostInFlight = std::max(mostInFlight, manager.pendingChangeCount());
    manager.update();
    for (int e = 0; e < kEffects; ++e) {
      SCOPED_TRACE(testing::Message() << "frame " << frame << ", effect " << e);
      scales[e].update();
      alphas[e].update();
      ASSERT_FLOAT_EQ(manager.findRequest(handles[e])->scale.x, scales[e].value);
      ASSERT_FLOAT_EQ(manager.findRequest(handles[e])->alpha, alphas[e].value);
    }
  }
  // A long change and the short one queued after it (which ends first) of each quantity at most.
  EXPECT_LE(mostInFlight, std::size_t{4 * kEffects});
  std::size_t modelMost = 0;
  for (int e = 0; e < kEffects; ++e) modelMost += scales[e].changes.size() + alphas[e].changes.size();
  EXPECT_GT(modelMost, 2u * kEffects) << "the model keeps changes the manager dropped";
  manager.clear();
}

// Every change kept, each stepped on every update in the order it was asked for, on the channel and
// with the tween the manager's changes use: what an effect must show whatever the manager drops.
struct KeepEveryChange {
  float value = 1.0f;
  std::vector<clsTransition<float>> changes;
  // The change now running the longest: the one asked for first.
  const clsTransition<float>& oldest() const { return changes.front(); }
  void queue(float target, int frames) {
    clsTransition<float> change;
    change.play(value, target, 0.0f, frames, &g_timeChannels[TIME_CHANNEL_GAME]);
    changes.push_back(change);
  }
  void update() {
    for (clsTransition<float>& change : changes) {
      if (change.update()) value = change.current;
    }
    std::erase_if(changes, [](const clsTransition<float>& change) { return !change.counter.running; });
  }
};

struct ManyEffects : Effects {
  ManyEffects() : Effects(clsMEEffectManager::kMostEffects + 8) {}
};

// On a channel of product p a change steps 1 / p frames an update, and such steps add up differently
// from different frames: a change with fewer frames left than a later one has in all can still need
// one update more, and that update writes its own target over the later one's. Each effect is scaled
// (and faded) to 3 over N frames, then re-aimed to 1 after k updates over about the frames the first
// has left, a frame less, or a frame more; every effect must show after every update what it shows
// with every change kept, on channels slowed and hurried, and when the channel's pace changes after
// the re-aim (a slowing the player or a script starts while changes run). Where the steps do not add
// up exactly, some first changes outlast the later ones. Then effects re-aimed before every update
// without end keep one change of each quantity in flight at every pace.
TEST_F(ManyEffects, AChangeIsDroppedOnlyWhenItCanNeverShowAtAnyPaceOfTheChannel) {
  struct Case {
    const char* name;
    float factorBefore;  // the game channel's factor until update kSwitch
    float factorAfter;   // from it on
    bool firstOutlasts;  // some first change outlasts a re-aim over no fewer frames than it has left
  };
  const Case cases[] = {
      {"slowed to a third", 3.0f, 3.0f, true},
      {"hurried three times", 1.0f / 3.0f, 1.0f / 3.0f, false},
      {"hurried by 0.7", 0.7f, 0.7f, true},
      {"slowed to a seventh", 7.0f, 7.0f, true},
      {"at its own pace", 1.0f, 1.0f, false},
      {"slowed to a twelfth after the re-aims", 1.0f, 12.0f, true},
      {"slowed to a third after the re-aims", 1.0f, 3.0f, true},
  };
  constexpr int kSwitch = 9;
  constexpr int kLastReAim = 8;
  constexpr float kFirst = 3.0f;
  constexpr float kLater = 1.0f;
  struct Aim {
    int handle;
    int reAimAt;  // the update before which it is re-aimed
    int spare;    // frames of the re-aim beyond the whole frames the first change has left
    bool reAimed;
    KeepEveryChange scale;
    KeepEveryChange alpha;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_timeChannels[TIME_CHANNEL_GAME].factor = c.factorBefore;
    std::vector<Aim> aims;
    for (const int frames : {3, 10, 22, 40}) {
      for (int reAimAt = 1; reAimAt <= kLastReAim; ++reAimAt) {
        for (const int spare : {-1, 0, 1}) {
          Aim aim{manager.play(request()), reAimAt, spare, false, {}, {}};
          ASSERT_GE(aim.handle, 0);
          manager.scale(aim.handle, clsVector3{kFirst, kFirst, 1, 1}, frames, 0.0f);
          aim.scale.queue(kFirst, frames);
          manager.fadeAlpha(1.0f / kFirst, aim.handle, frames, 0.0f);
          aim.alpha.queue(1.0f / kFirst, frames);
          aims.push_back(std::move(aim));
        }
      }
    }
    std::size_t outlasting = 0;
    for (int update = 0; update < 1000 && manager.pendingChangeCount() > 0; ++update) {
      for (Aim& aim : aims) {
        if (aim.reAimAt != update || aim.scale.changes.empty()) continue;
        const stcFrameCounter& first = aim.scale.oldest().counter;
        const int frames = static_cast<int>(std::ceil(first.endFrame - first.frame)) + aim.spare;
        if (frames <= 0) continue;
        manager.scale(aim.handle, clsVector3{kLater, kLater, 1, 1}, frames, 0.0f);
        aim.scale.queue(kLater, frames);
        manager.fadeAlpha(1.0f / kLater, aim.handle, frames, 0.0f);
        aim.alpha.queue(1.0f / kLater, frames);
        aim.reAimed = true;
      }
      if (update == kSwitch) g_timeChannels[TIME_CHANNEL_GAME].factor = c.factorAfter;
      manager.update();
      for (Aim& aim : aims) {
        aim.scale.update();
        aim.alpha.update();
        const stcEffectRequest& shown = *manager.findRequest(aim.handle);
        ASSERT_EQ(shown.scale.x, aim.scale.value)
            << "update " << update << ", re-aimed before update " << aim.reAimAt << " with " << aim.spare << " spare";
        ASSERT_EQ(shown.alpha, aim.alpha.value);
      }
    }
    EXPECT_EQ(manager.pendingChangeCount(), 0u);
    for (const Aim& aim : aims) {
      EXPECT_TRUE(aim.scale.changes.empty());
      if (aim.reAimed && aim.spare >= 0 && aim.scale.value == kFirst) ++outlasting;
    }
    EXPECT_EQ(outlasting > 0, c.firstOutlasts) << outlasting << " first changes outlast re-aims as long";
    manager.clear();

    // Re-aimed before every update without end, each time over the same frames: every change before
    // the last can never show and is dropped, where kept they would pile up.
    g_timeChannels[TIME_CHANNEL_GAME].factor = c.factorBefore;
    constexpr int kReAimed = 4;
    std::vector<Aim> endless;
    for (int e = 0; e < kReAimed; ++e) endless.push_back(Aim{manager.play(request()), 0, 0, true, {}, {}});
    std::size_t mostKept = 0;
    // Re-aimed for 400 updates, then left to run out.
    for (int update = 0; update < 1000 && (update < 400 || manager.pendingChangeCount() > 0); ++update) {
      for (int e = 0; e < kReAimed && update < 400; ++e) {
        Aim& aim = endless[static_cast<std::size_t>(e)];
        const float target = 1.0f + 0.25f * static_cast<float>((update / 5 + e) % 4);
        manager.scale(aim.handle, clsVector3{target, target, 1, 1}, 30, 0.0f);
        aim.scale.queue(target, 30);
        manager.fadeAlpha(1.0f / target, aim.handle, 30, 0.0f);
        aim.alpha.queue(1.0f / target, 30);
        mostKept = std::max(mostKept, aim.scale.changes.size());
      }
      if (update < 400) ASSERT_EQ(manager.pendingChangeCount(), 2u * kReAimed) << "update " << update;
      if (update == kSwitch) g_timeChannels[TIME_CHANNEL_GAME].factor = c.factorAfter;
      manager.update();
      for (Aim& aim : endless) {
        aim.scale.update();
        aim.alpha.update();
        ASSERT_EQ(manager.findRequest(aim.handle)->scale.x, aim.scale.value) << "update " << update;
        ASSERT_EQ(manager.findRequest(aim.handle)->alpha, aim.alpha.value);
      }
    }
    EXPECT_EQ(manager.pendingChangeCount(), 0u);
    EXPECT_GT(mostKept, 1u) << "kept, they would pile up";
    manager.clear();
  }
}

// An effect's name reaches that effect only: once it has ended, a later effect on its handle is
// not stopped, and the name says the effect is gone.
TEST_F(Effects, ANameReachesOnlyTheEffectItNamed) {
  const int first = manager.play(request());
  const stcEffectName name = manager.nameOf(first);
  EXPECT_TRUE(manager.lives(name));
  manager.stop(first);
  const int second = manager.play(request());
  ASSERT_EQ(second, first) << "the handle is reused";
  EXPECT_FALSE(manager.lives(name));
  manager.stop(name);
  EXPECT_TRUE(manager.exists(second)) << "the later effect is not the one named";
  EXPECT_TRUE(manager.lives(manager.nameOf(second)));
  EXPECT_TRUE(manager.nameOf(99).empty());
  manager.clear();
  EXPECT_FALSE(manager.lives(name));
}

TEST_F(Effects, CallsOnAMissingHandleReportItAndDoNothing) {
  testsupport::DebugCapture output;
  manager.setPosition(4, clsVector3{1, 1, 0, 1});
  manager.setMotion(4, 2);
  manager.rotate(1.0f, 4, 0, 0.0f);
  manager.scale(4, clsVector3{2, 2, 1, 1}, 3, 0.0f);
  manager.fadeAlpha(0.5f, 4, 3, 0.0f);
  manager.setAlpha(0.5f, 4);
  manager.setAlpha(0.5f, 5);
  EXPECT_EQ(output.text(), "effect 4 not found!\neffect 4 not found! (repeated 5 times)\neffect 5 not found!\n");
  EXPECT_EQ(manager.pendingChangeCount(), 0u);
  manager.clear();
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
    const Dovk::Mirrow::CGraAnmPlayer* marked = shared.findActor(marker.effect_.handle)->currentPlayer();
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
    ASSERT_TRUE(marker.hasEffect());
    EXPECT_EQ(shared.findRequest(marker.effect_.handle)->motion, 1110);
    marker.setVariant(true);
    EXPECT_EQ(shared.findRequest(marker.effect_.handle)->motion, 1100);
    EXPECT_EQ(shared.findActor(marker.effect_.handle)->currentPlayer()->animeId_, 1100u);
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

  // Each later change of an effect ends before the earlier ones: none shadows another.
  for (std::size_t i = 0; i < clsMEEffectManager::kMostChanges; ++i) {
    manager.scale(handles[i % handles.size()], clsVector3{2, 2, 1, 1}, 5 - static_cast<int>(i / handles.size()), 0.0f);
  }
  EXPECT_FALSE(manager.hasRoomForRotation(handles[0], 10));
  EXPECT_FALSE(manager.hasRoomForAlphaChange(handles[0], 10));
  EXPECT_TRUE(manager.hasRoomForScale(handles[0], 5)) << "it would take the place of the changes it shadows";
  manager.rotate(1.0f, handles[0], 10, 0.0f);
  manager.fadeAlpha(0.0f, handles[0], 10, 0.0f);
  EXPECT_EQ(manager.pendingChangeCount(), clsMEEffectManager::kMostChanges);
  manager.rotate(1.0f, handles[0], 0, 0.0f);
  EXPECT_FLOAT_EQ(manager.findRequest(handles[0])->rotation, 1.0f) << "a change at once needs no room";
  frames(7);
  EXPECT_EQ(manager.pendingChangeCount(), 0u) << "changes of a few frames end and leave room";
  EXPECT_TRUE(manager.hasRoomForRotation(handles[0], 10));
  EXPECT_EQ(output.text().find("assert"), std::string::npos) << output.text();
  manager.clear();
}

// Effects a script's calls make keep at most kMostScriptEffects places: the rest stays the game's
// (its call and target markers, a shadow trigger's mark, splashes, a boss's aura), whatever a
// script plays. An effect of a script that ends gives its place back.
TEST_F(EffectsAtTheirCaps, TheGameKeepsRoomForItsOwnEffectsWhateverScriptsPlay) {
  testsupport::DebugCapture output;
  stcEffectRequest looping = request();
  looping.autoRemove = false;
  std::vector<int> scripts;
  for (std::size_t i = 0; i < clsMEEffectManager::kMostScriptEffects; ++i) {
    scripts.push_back(manager.play(looping, EFFECT_MAKER_SCRIPT));
  }
  EXPECT_TRUE(std::all_of(scripts.begin(), scripts.end(), [](int h) { return h >= 0; }));
  EXPECT_FALSE(manager.hasRoomForEffect(EFFECT_MAKER_SCRIPT));
  EXPECT_EQ(manager.play(looping, EFFECT_MAKER_SCRIPT), -1);
  EXPECT_EQ(output.text(), "effect not played: the effect manager keeps at most " +
                               std::to_string(clsMEEffectManager::kMostScriptEffects) + " effects of scripts\n");
  std::size_t games = 0;
  while (manager.play(looping) >= 0) ++games;
  EXPECT_EQ(games, clsMEEffectManager::kMostEffects - clsMEEffectManager::kMostScriptEffects);
  manager.stop(scripts[3]);
  EXPECT_EQ(manager.scriptEffectCount(), clsMEEffectManager::kMostScriptEffects - 1);
  EXPECT_EQ(manager.play(looping, EFFECT_MAKER_SCRIPT), scripts[3]);
  manager.clear();
  EXPECT_EQ(manager.scriptEffectCount(), 0u);
}

}  // namespace
}  // namespace Tavrin
