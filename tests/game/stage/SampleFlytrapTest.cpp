// Stage 106's flytrap takes the girl only where she is drawn touching it: a jump that comes down
// onto its far corner brushes it for a moment in the picture too, before she is caught; jumped from
// where a player stops her (her front half her width short of it, J with the walk key's first press
// or a moment before it), she clears it from either side. Filmed frame by frame, her body and its
// mouth stand in the physics where they are drawn.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/script/DemoController.h"
#include "game/world/AnimeHitArea.h"
#include "game/world/physics/PhysicsAdapter.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/CharacterAnimeWriter.h"
#include "tools/lib/SampleCreatures.h"

namespace Tavrin {
namespace {

using sampleruntest::drawnQuadsOf;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::setButton;
using sampleruntest::stcDrawnQuad;

constexpr int kFlytrapStage = tools::kSampleCreatureStage;
// The flytrap's mouth in world x, and how far the girl reaches either side of her place.
constexpr float kFlytrapNearX = static_cast<float>(tools::kSampleFlytrapX - tools::kSampleFlytrapWidth / 2);
constexpr float kFlytrapFarX = static_cast<float>(tools::kSampleFlytrapX + tools::kSampleFlytrapWidth / 2);
// The hit kind of its mouth, the working zone it catches in.
constexpr int kPlantMouthKind = 5;

clsMapGimmick_Anime* flytrapOf(clsTask_MainGame& stage) {
  return dynamic_cast<clsMapGimmick_Anime*>(
      stage.map.findGimmick(kFlytrapStage * 10000 + tools::kSampleFlytrapLocalId));
}

// Whether two drawn quads cover a common patch (more than a rounding's width each way).
bool flytrapQuadsOverlap(const stcDrawnQuad& a, const stcDrawnQuad& b) {
  const auto left = [](const stcDrawnQuad& q) { return *std::min_element(q.cornerX, q.cornerX + 4); };
  const auto right = [](const stcDrawnQuad& q) { return *std::max_element(q.cornerX, q.cornerX + 4); };
  const float across = std::min(right(a), right(b)) - std::max(left(a), left(b));
  const float down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return across > 0.5f && down > 0.5f;
}

struct stcFlytrapJump {
  bool caught = false;
  // Frames in which her picture and its open mouth's overlapped, up to the frame it closed.
  int drawnTouching = 0;
  float landedBackX = 0.0f;
};

TEST(SampleFlytrap, TheGirlIsCaughtOnlyWhereHerPictureMeetsItsAndJumpsOverItFromWhereAPlayerStops) {
  struct Case {
    const char* what;
    // Where she stands before A goes down: her front this far short of its mouth (0: at her entry).
    float stopShort;
    // Frames A is held before J goes down too.
    int walkFrames;
    bool caught;
  };
  const Case cases[] = {
      {"walking from her entry, J 12 frames after A: she comes down onto its far corner", 0.0f, 12, true},
      {"walking from her entry, J 20 frames after A", 0.0f, 20, false},
      {"stopped half her width short, J with A held", tools::characterShape(0).width / 2.0f, 0, false},
      {"stopped against it, J with A held: her front foot meets it as she leaves the floor", 2.0f, 0, true},
  };
  const float halfWidth = static_cast<float>(tools::characterShape(0).width) / 2.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::input::FakeInput input;
    SampleRun run;
    run.continueAt(kFlytrapStage, tools::kSampleFlytrapEntry, {1000});
    initGimmickFactory();
    run.untilStage();
    auto seen = std::make_shared<stcFlytrapJump>();
    const sampleruntest::clsDrawnPassWatch watch([seen] {
      clsTask_MainGame* stage = runningStage();
      clsMapGimmick_Anime* trap = stage != nullptr ? flytrapOf(*stage) : nullptr;
      if (trap == nullptr || seen->caught || trap->anime() == nullptr) return;
      for (const stcDrawnQuad& her :
           drawnQuadsOf(sampleruntest::characterMainPlayer(stage->girl), tools::characterColour(0))) {
        for (const stcDrawnQuad& mouth : drawnQuadsOf(trap->anime()->currentPlayer(), tools::kSampleFlytrapColour)) {
          if (flytrapQuadsOverlap(her, mouth)) ++seen->drawnTouching;
        }
      }
    });
    run.game.everyFrame = [seen] {
      clsTask_MainGame* stage = runningStage();
      clsMapGimmick_Anime* trap = stage != nullptr ? flytrapOf(*stage) : nullptr;
      if (trap != nullptr && trap->gimmickState != 0) seen->caught = true;
    };
    // Past the stage's fade-in.
    run.game.frames(60);
    if (c.stopShort > 0.0f) {
      run.game.check([&c, halfWidth] {
        clsTask_MainGame* stage = runningStage();
        ASSERT_NE(stage, nullptr);
        const clsVector3 at = stage->girl.getPosition();
        stage->girl.setPosition(clsVector3{kFlytrapNearX - c.stopShort - halfWidth, at.y, at.z, 1.0f}, false);
        stage->girl.stop();
      });
      run.game.frames(10);
    }
    run.game.check([&input] { setButton(input, BUTTON_LS_LEFT, true); });
    run.game.frames(c.walkFrames);
    run.game.check([&input] { setButton(input, BUTTON_CROSS, true); });
    run.game.frames(10);
    run.game.check([&input] { setButton(input, BUTTON_CROSS, false); });
    run.game.frames(60);
    run.game.check([&input, seen, halfWidth] {
      setButton(input, BUTTON_LS_LEFT, false);
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      seen->landedBackX = stage->girl.getPosition().x - halfWidth;
    });
    EXPECT_EQ(run.game.run(), 0);
    releaseGimmickFactory();
    EXPECT_EQ(seen->caught, c.caught);
    // Caught, her picture met its mouth first; not caught, she came down beyond it.
    if (c.caught) {
      EXPECT_GT(seen->drawnTouching, 0);
    }
    if (!c.caught) {
      EXPECT_GT(seen->landedBackX, kFlytrapFarX);
    }
  }
}

// A box in world pixels (x grows to the left of the screen, y upwards), empty until a point is added.
struct stcFlytrapBox {
  float x1 = 1e9f;
  float y1 = 1e9f;
  float x2 = -1e9f;
  float y2 = -1e9f;
  void add(float x, float y) {
    x1 = std::min(x1, x);
    x2 = std::max(x2, x);
    y1 = std::min(y1, y);
    y2 = std::max(y2, y);
  }
  bool empty() const { return x1 > x2; }
  // How far apart two boxes stand along the axis that parts them most (below 0: they overlap): the
  // separation the physics finds between two upright boxes.
  float gapTo(const stcFlytrapBox& o) const { return std::max({o.x1 - x2, x1 - o.x2, o.y1 - y2, y1 - o.y2}); }
  float offFrom(const stcFlytrapBox& o) const {
    return std::max({std::fabs(x1 - o.x1), std::fabs(x2 - o.x2), std::fabs(y1 - o.y1), std::fabs(y2 - o.y2)});
  }
};

// The fixtures of a body in world pixels: those of a hit kind (-1 any) that are solid (or any).
stcFlytrapBox flytrapFixturesBox(const b2Body* body, int kind, bool solidOnly) {
  stcFlytrapBox box;
  if (body == nullptr) return box;
  for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    if ((solidOnly && f->IsSensor()) || (kind >= 0 && getFixtureHitKind(f) != kind)) continue;
    if (f->GetType() != b2Shape::e_polygon) continue;
    const auto* polygon = static_cast<const b2PolygonShape*>(f->GetShape());
    for (int i = 0; i < polygon->m_count; ++i) {
      const b2Vec2 p = b2Mul(body->GetTransform(), polygon->m_vertices[i]);
      box.add(p.x * PTM_RATIO, p.y * PTM_RATIO);
    }
  }
  return box;
}

// Drawn quads as a world box: they are drawn around the view, its place at their origin, with the
// world's x and y both turned round.
stcFlytrapBox flytrapDrawnBox(const std::vector<stcDrawnQuad>& quads, const clsVector3& view) {
  stcFlytrapBox box;
  for (const stcDrawnQuad& quad : quads) {
    for (int k = 0; k < 4; ++k) box.add(view.x - quad.cornerX[k], view.y - quad.cornerY[k]);
  }
  return box;
}

// Box2D counts two boxes as touching from this far apart: each carries a skin of its polygon
// radius (a pixel).
constexpr float kFlytrapTouchGap = 2.0f * b2_polygonRadius * PTM_RATIO;

TEST(SampleFlytrap, FromEitherSideJWithTheWalkKeyClearsItAndItCatchesHerOnlyOnceTheirPicturesMeet) {
  enum eSide { kRightOfIt, kLeftOfIt };
  struct Case {
    const char* what;
    eSide side;
    float stopShort;  // her front this far short of its near edge
    int walkFirst;    // frames the walk key goes down before J
    int jumpFirst;    // frames J goes down before the walk key
    bool caught;
  };
  const Case cases[] = {
      {"from its right, 20 short, J with A", kRightOfIt, 20.0f, 0, 0, false},
      {"from its right, 15 short, J a twentieth of a second before A", kRightOfIt, 15.0f, 0, 3, false},
      {"from its left, 25 short, J with D", kLeftOfIt, 25.0f, 0, 0, false},
      {"from its left, 20 short, J a twentieth of a second before D", kLeftOfIt, 20.0f, 0, 3, false},
      {"from its right, 20 short, A 80 ms before J: she walks on into it", kRightOfIt, 20.0f, 5, 0, true},
      {"from its left, 15 short, D 80 ms before J", kLeftOfIt, 15.0f, 5, 0, true},
      {"from its left, 5 short, J with D: her front foot meets it as she leaves the floor", kLeftOfIt, 5.0f, 0, 0,
       true},
  };
  struct stcJumpSeen {
    bool caught = false;
    // Of the frames drawn while it was open: the least gap between her picture and its mouth's,
    // the first frame they came within the touching gap, and the frame it began to close.
    float leastGap = 1e9f;
    int firstTouchFrame = -1;
    int closedFrame = -1;
    float landedX = 0.0f;
  };
  struct stcFilm {
    std::size_t jump = 0;
    bool jumping = false;
    int frame = 0;
    std::vector<stcJumpSeen> jumps;
    // Frames whose physics stood apart from the picture: her body, its mouth.
    int girlOffDrawing = 0;
    int mouthOffDrawing = 0;
    int framesFilmed = 0;
    float worstOff = 0.0f;
  };
  const float halfWidth = static_cast<float>(tools::characterShape(0).width) / 2.0f;
  auto film = std::make_shared<stcFilm>();
  film->jumps.resize(std::size(cases));
  platform::input::FakeInput input;
  SampleRun run(SampleRun::kWithEvents);
  run.continueAt(kFlytrapStage, tools::kSampleFlytrapEntry, {1000});
  initGimmickFactory();
  run.untilStage();
  const sampleruntest::clsDrawnPassWatch watch([film] {
    clsTask_MainGame* stage = runningStage();
    clsMapGimmick_Anime* trap = stage != nullptr ? flytrapOf(*stage) : nullptr;
    if (!film->jumping || trap == nullptr || trap->anime() == nullptr) return;
    const Dovk::Mirrow::CGraAnmPlayer* mouthPlayer = trap->anime()->currentPlayer();
    // The pass that drew the stage drew the trap.
    if (mouthPlayer == nullptr || mouthPlayer->requestCount() == 0 || trap->gimmickState != 0) return;
    const clsVector3 view = stage->camera.getViewPosition();
    const stcFlytrapBox her =
        flytrapDrawnBox(drawnQuadsOf(sampleruntest::characterMainPlayer(stage->girl), tools::characterColour(0)), view);
    const stcFlytrapBox mouth = flytrapDrawnBox(drawnQuadsOf(mouthPlayer, tools::kSampleFlytrapColour), view);
    if (her.empty() || mouth.empty()) return;
    ++film->framesFilmed;
    const float girlOff = her.offFrom(flytrapFixturesBox(stage->girl.getBody(), -1, true));
    const float mouthOff = mouth.offFrom(flytrapFixturesBox(trap->getBody(), kPlantMouthKind, false));
    film->worstOff = std::max({film->worstOff, girlOff, mouthOff});
    if (girlOff > 0.01f) ++film->girlOffDrawing;
    if (mouthOff > 0.01f) ++film->mouthOffDrawing;
    stcJumpSeen& seen = film->jumps[film->jump];
    const float gap = her.gapTo(mouth);
    seen.leastGap = std::min(seen.leastGap, gap);
    if (gap < kFlytrapTouchGap && seen.firstTouchFrame < 0) seen.firstTouchFrame = film->frame;
  });
  run.game.everyFrame = [film] {
    ++film->frame;
    clsTask_MainGame* stage = runningStage();
    clsMapGimmick_Anime* trap = stage != nullptr ? flytrapOf(*stage) : nullptr;
    if (!film->jumping || trap == nullptr) return;
    stcJumpSeen& seen = film->jumps[film->jump];
    if (trap->gimmickState != 0 && !seen.caught) {
      seen.caught = true;
      seen.closedFrame = film->frame;
    }
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int walkKey = c.side == kRightOfIt ? BUTTON_LS_LEFT : BUTTON_LS_RIGHT;
    // A stage at rest: after a catch, the stage started again.
    run.game.step([] {
      clsTask_MainGame* stage = runningStage();
      const clsMapGimmick_Anime* trap = stage != nullptr ? flytrapOf(*stage) : nullptr;
      return trap != nullptr && trap->gimmickState == 0 && stage->girl.isEnable() && stage->girl.controllable_ &&
             g_demoController != nullptr && !g_demoController->isScriptRunning();
    });
    run.game.frames(20);
    run.game.check([&c, film, i, halfWidth] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      const clsVector3 at = stage->girl.getPosition();
      const float x =
          c.side == kRightOfIt ? kFlytrapNearX - c.stopShort - halfWidth : kFlytrapFarX + c.stopShort + halfWidth;
      stage->girl.setPosition(clsVector3{x, at.y, at.z, 1.0f}, false);
      // Facing it, as after a walk up to it.
      stage->girl.setFacing(c.side == kLeftOfIt);
      stage->girl.stop();
      film->jump = i;
      film->jumping = true;
    });
    run.game.frames(10);
    const int first = c.jumpFirst > 0 ? BUTTON_CROSS : walkKey;
    const int second = c.jumpFirst > 0 ? walkKey : BUTTON_CROSS;
    run.game.check([&input, first] { setButton(input, first, true); });
    if (c.walkFirst + c.jumpFirst > 0) run.game.frames(c.walkFirst + c.jumpFirst);
    run.game.check([&input, second] { setButton(input, second, true); });
    run.game.frames(10);
    run.game.check([&input] { setButton(input, BUTTON_CROSS, false); });
    // Her jump lasts some 40 frames.
    run.game.frames(45);
    run.game.check([&input, walkKey, film, i] {
      setButton(input, walkKey, false);
      film->jumping = false;
      if (clsTask_MainGame* stage = runningStage()) film->jumps[i].landedX = stage->girl.getPosition().x;
    });
  }
  run.game.frameLimit = 4000;
  EXPECT_EQ(run.game.run(), 0);
  releaseGimmickFactory();
  EXPECT_GT(film->framesFilmed, 200);
  EXPECT_EQ(film->girlOffDrawing, 0) << "frames her body stood apart from her picture, by up to " << film->worstOff;
  EXPECT_EQ(film->mouthOffDrawing, 0) << "frames its mouth stood apart from its picture, by up to " << film->worstOff;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const stcJumpSeen& seen = film->jumps[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(seen.caught, c.caught) << "the pictures came within " << seen.leastGap << " pixels";
    // It reacts to the touch the pictures show, and to nothing short of it: the step after the
    // picture finds the contact, the next update closes.
    EXPECT_EQ(seen.leastGap < kFlytrapTouchGap, seen.caught) << "least gap " << seen.leastGap;
    if (seen.caught) {
      EXPECT_EQ(seen.closedFrame - seen.firstTouchFrame, 2) << "frame of the touch " << seen.firstTouchFrame;
    } else if (c.side == kRightOfIt) {
      EXPECT_GT(seen.landedX - halfWidth, kFlytrapFarX) << "landed beyond it";
    } else {
      EXPECT_LT(seen.landedX + halfWidth, kFlytrapNearX) << "landed beyond it";
    }
  }
}

}  // namespace
}  // namespace Tavrin
