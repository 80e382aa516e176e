// Actions that feed the map camera: look targets, their removal, the reset to the controlled
// character, zoom bounds and look points, and the input lock while the camera travels.
#include <gtest/gtest.h>

#include <vector>

#include "game/gimmick/GimmickActionsCamera.h"
#include "tests/game/gimmick/GimmickStageActionSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::kOther;
using gimmicktest::kOwner;
using gimmicktest::kStage;
using tools::gimmickRecord;

// Each test builds a small stage whose owner gimmick carries one camera action, runs that action
// with call() or with runWith() and a chosen context, and then reads the camera, the map and the
// save flags directly. The camera keeps two lists, 0 for the girl and 1 for the giant, so most
// checks are about which list a run touched. Tests that loop over cases release the map before
// building the next stage, because entries or flags left by one case would change the counts of
// the next.
class GimmickActionsCameraTest : public gimmicktest::ActionStageFixture {
 protected:
  std::size_t entries(int list) const { return camera.targets(list).size(); }
};

TEST_F(GimmickActionsCameraTest, CameraLookKeepsAFixedPointInViewForItsLifetime) {
  build({gimmicktest::ActionStageFixture::caller(42, {{1, 500}, {2, 300}, {3, 60}, {5, 0}})});
  EXPECT_TRUE(call());
  // A run that applies the common effects leaves 3 here; the zoom action, which applies none,
  // leaves 2.
  EXPECT_EQ(flagsSet(), 3);
  ASSERT_EQ(entries(0), 1u);
  EXPECT_EQ(entries(1), 0u);
  const stcCameraTarget& entry = camera.targets(0)[0];
  // With no object to follow, the offset holds the looked-at point itself, taken from arguments 1
  // and 2.
  EXPECT_EQ(entry.object, nullptr);
  EXPECT_EQ(entry.offset.x, 500.0f);
  EXPECT_EQ(entry.offset.y, 300.0f);
  EXPECT_EQ(entry.offset.w, 1.0f);
  EXPECT_EQ(entry.lifetime, 120);
  // Argument 3 is 60 and the entry gets a lifetime of 120, two updates for each unit. After 119
  // updates the entry must still be there, and the 120th removes it.
  for (int i = 0; i < 119; ++i) camera.update();
  EXPECT_EQ(entries(0), 1u);
  camera.update();
  EXPECT_EQ(entries(0), 0u);
}

TEST_F(GimmickActionsCameraTest, TheListComesFromTheArgumentOrFromWhoCausedTheRun) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    int context;  // 0 none, 1 the girl, 2 the giant, 3 another gimmick
    std::size_t girlList, giantList;
  };
  // Argument 5 picks the list when it is 0 or 1. The value -2 acts like a missing argument and
  // leaves the choice to the context: the girl gives list 0, the giant list 1, and a gimmick or
  // null gives both. In the last case the girl touches but argument 5 is 1, so only the giant's
  // list gets the entry.
  const Case cases[] = {
      {"the giant touched", {}, 2, 0, 1}, {"the girl touched", {{5, -2}}, 1, 1, 0}, {"no character: both", {}, 3, 1, 1},
      {"no context: both", {}, 0, 1, 1},  {"the argument wins", {{5, 1}}, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    std::vector<std::pair<int, int>> args = c.args;
    args.emplace_back(0, kOther);
    build({caller(42, args), gimmickRecord(kStage, kOther, 0)});
    // The array is indexed by the case's context and filled after build(), since the other gimmick
    // belongs to the stage just built.
    clsObjectBase* contexts[] = {nullptr, &actingGirl, &giant, gimmick(kOther)};
    EXPECT_TRUE(runWith(INVOKER_TOUCH_START, contexts[c.context]));
    EXPECT_EQ(entries(0), c.girlList);
    EXPECT_EQ(entries(1), c.giantList);
    if (entries(0) + entries(1) > 0) {
      EXPECT_EQ((entries(0) > 0 ? camera.targets(0) : camera.targets(1))[0].object, gimmick(kOther));
    }
  }
}

TEST_F(GimmickActionsCameraTest, AnInputLockOnlyEverGrowsAndEndsWithItsCountdown) {
  struct Case {
    int countdownBefore;
    int lock;
    int countdownAfter;
  };
  // The lock takes the larger of the two counts: 90 against a running 120 leaves 120, and 90
  // against 30 raises it to 90. A lock of 0 changes neither the countdown nor flag 915.
  const Case cases[] = {{120, 90, 120}, {30, 90, 90}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.countdownBefore);
    map.release();
    // Flag 915 is save data and would stay set from the earlier cases, which would spoil the last
    // one, where it must be 0.
    resetSaveData();
    build({caller(42, {{4, c.lock}})});
    map.blockCountdown_ = c.countdownBefore;
    EXPECT_TRUE(call());
    EXPECT_EQ(map.blockCountdown_, c.countdownAfter);
    EXPECT_EQ(getFlag(915), c.lock > 0 ? 1 : 0);
  }
  // The map ends the lock when its countdown runs out.
  map.release();
  resetSaveData();
  // The zoom action takes its lock from argument 12. With 2 the flag outlives the first frame and
  // is cleared in the second.
  build({caller(35, {{12, 2}})});
  EXPECT_TRUE(call());
  EXPECT_EQ(getFlag(915), 1);
  frame();
  EXPECT_EQ(getFlag(915), 1);
  frame();
  EXPECT_EQ(getFlag(915), 0);
}

TEST_F(GimmickActionsCameraTest, DeleteCameraLookRemovesEveryEntryOfItsObject) {
  build({caller(46, {{0, kOther}}), gimmickRecord(kStage, kOther, 0)});
  const clsVector3 none{0.0f, 0.0f, 0.0f, 1.0f};
  // Each list gets two entries for the same gimmick with different offsets and one for the girl.
  // Removal goes by object alone, so one entry of three has to remain.
  for (int list = 0; list < 2; ++list) {
    camera.addTarget(list, stcCameraTarget::init(gimmick(kOther), none));
    camera.addTarget(list, stcCameraTarget::init(gimmick(kOther), clsVector3{5.0f, 0.0f, 0.0f, 1.0f}));
    camera.addTarget(list, stcCameraTarget::init(&actingGirl, none));
  }
  EXPECT_TRUE(runWith(INVOKER_TOUCH_START, &giant));
  EXPECT_EQ(entries(0), 3u);
  EXPECT_EQ(entries(1), 1u);
  EXPECT_TRUE(call());  // no context: both lists
  EXPECT_EQ(entries(0), 1u);
  EXPECT_EQ(camera.targets(0)[0].object, &actingGirl);
  EXPECT_EQ(flagsSet(), 3);
}

TEST_F(GimmickActionsCameraTest, ResetCameraLookHandsTheCameraBackToTheControlledCharacter) {
  for (const bool giantControlled : {false, true}) {
    SCOPED_TRACE(giantControlled);
    map.release();
    build({caller(47, {})});
    camera.addTarget(-1, stcCameraTarget::init(nullptr, clsVector3{1.0f, 2.0f, 0.0f, 1.0f}));
    giant.controllable_ = giantControlled;
    // Only the difference is checked, so focuses counted in an earlier pass do not matter.
    const int girlBefore = actingGirl.focuses;
    const int giantBefore = giant.focuses;
    EXPECT_TRUE(call());
    EXPECT_EQ(entries(0) + entries(1), 0u);
    EXPECT_EQ(actingGirl.focuses - girlBefore, giantControlled ? 0 : 1);
    EXPECT_EQ(giant.focuses - giantBefore, giantControlled ? 1 : 0);
  }
}

TEST_F(GimmickActionsCameraTest, SetZoomChangesTheBoundsOfTheChosenList) {
  // The stage's own bounds are 50 and 150 per cent.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    int context;  // 0 none, 1 the giant
    float min0, max0, min1, max1;
  };
  // A bound that is not given goes back to the stage's: with only argument 0 at 80 the list ends
  // at 0.8 and 1.5, not at the preset 3.0. Arguments 7 and 8 scale the stage's bounds, so 50 per
  // cent of 0.5 is 0.25 and 200 per cent of 1.5 is 3.0.
  const Case cases[] = {
      {"the giant touched: his list only", {{0, 80}, {1, 120}}, 1, 0.3f, 3.0f, 0.8f, 1.2f},
      {"both lists asked for", {{0, 80}, {11, 1}}, 1, 0.8f, 1.5f, 0.8f, 1.5f},
      {"in per cent of the stage's", {{7, 50}, {8, 200}}, 1, 0.3f, 3.0f, 0.25f, 3.0f},
      {"a reset ignores the rest", {{9, 1}, {0, 80}, {7, 10}}, 1, 0.3f, 3.0f, 0.5f, 1.5f},
      {"no character: the controlled one's list (the girl's)", {{0, 80}}, 0, 0.8f, 1.5f, 0.3f, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    build({caller(35, c.args)});
    actingGirl.controllable_ = true;
    frame();  // the map takes the controlled type
    for (int list = 0; list < 2; ++list) {
      // These presets differ from the stage's 0.5 and 1.5, which tells an untouched list from one
      // that was reset.
      camera.zoomMin_[list] = 0.3f;
      camera.zoomMax_[list] = 3.0f;
    }
    EXPECT_TRUE(runWith(INVOKER_TOUCH_START, c.context == 1 ? &giant : nullptr));
    EXPECT_FLOAT_EQ(camera.zoomMin_[0], c.min0);
    EXPECT_FLOAT_EQ(camera.zoomMax_[0], c.max0);
    EXPECT_FLOAT_EQ(camera.zoomMin_[1], c.min1);
    EXPECT_FLOAT_EQ(camera.zoomMax_[1], c.max1);
    EXPECT_EQ(flagsSet(), 2);  // no common effects
  }
}

TEST_F(GimmickActionsCameraTest, SetZoomMovesTheLookPointAsOrRelativeToTheCamera) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    float x, y;
    int frames;
  };
  // A world point is turned into an offset from the camera at (100, 50): 300 - 100 = 200 and 100 -
  // 50 = 50. A missing coordinate keeps the map's default look, here x = 7, and without argument
  // 10 the move takes 30 frames.
  const Case cases[] = {
      {"a look point", {{5, 40}, {6, -20}, {10, 12}}, 40.0f, -20.0f, 12},
      {"one coordinate keeps the other", {{6, -20}}, 7.0f, -20.0f, 30},
      {"a world point", {{13, 300}, {14, 100}}, 200.0f, 50.0f, 30},
      {"a reset", {{9, 1}, {5, 40}}, 0.0f, 0.0f, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    build({caller(35, c.args)});
    camera.setPositionValue(clsVector3{100.0f, 50.0f, 0.0f, 1.0f});
    map.setDefaultLook(7.0f, 8.0f);
    EXPECT_TRUE(runWith(INVOKER_TOUCH_START, &actingGirl));
    EXPECT_EQ(map.defaultLook().x, c.x);
    EXPECT_EQ(map.defaultLook().y, c.y);
    // The look point goes to two places, the map's default look and the look of the list the
    // context chose, and both have to agree.
    const stcCameraLook& look = camera.look(0);
    EXPECT_EQ(look.target.x, c.x);
    EXPECT_EQ(look.target.y, c.y);
    EXPECT_EQ(look.duration, c.frames);
    EXPECT_EQ(camera.look(1).target.x, 0.0f);  // the giant's list is left alone
  }
}

}  // namespace
}  // namespace Tavrin
