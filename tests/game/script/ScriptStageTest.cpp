// The stage operations the world below already offers: the camera's hand-back after an event,
// the miss flag, and the reset of both characters' player actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/script/ScriptStage.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"

namespace {

using namespace Tavrin;

// Both cases differ only in the needed zoom, held against limits of 3.0 for list 0 and 10.0 for
// list 1. At 2.0 the giant keeps one entry in each list; at 3.5, past the first limit though well
// under the second, it is gone from both.
TEST(ScriptStageTest, TheCameraFadesItsFollowBackInAndDropsTheOtherCharacterWhenBothNoLongerFit) {
  struct Case {
    const char* what;
    float zoomNeeded;
    std::size_t giantEntriesLeft;
  };
  const Case cases[] = {{"both fit", 2.0f, 1u}, {"beyond the girl's list maximum", 3.5f, 0u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clsMapCamera camera;
    clsCharacter girl;
    clsCharacter giant;
    giant.charaType_ = CHARA_TYPE_GIANT;
    camera.addTargetObject(&girl);
    camera.addTargetObject(&giant);
    camera.zoomMax_[0] = 3.0f;
    camera.zoomMax_[1] = 10.0f;
    camera.zoomNeeded_ = c.zoomNeeded;
    camera.followRate_ = 0.25f;
    getScriptStage().releaseEventCamera(&camera, &girl, &giant);
    // The rate of 0.25 held before the call becomes the ramp's end value, and the rate itself
    // restarts at 0, so the follow returns gradually over 60 frames of the game channel instead of
    // jumping.
    EXPECT_EQ(camera.followRate_, 0.0f);
    EXPECT_EQ(camera.followRateFrom_, 0.0f);
    EXPECT_EQ(camera.followRateTo_, 0.25f);
    EXPECT_TRUE(camera.followRateRamp_.running);
    EXPECT_EQ(camera.followRateRamp_.endFrame, 60.0f);
    EXPECT_EQ(camera.followRateRamp_.channel, &g_timeChannels[TIME_CHANNEL_GAME]);
    // Counting entries, not just looking for one, also catches a giant listed twice or dropped
    // from one list only.
    for (int list = 0; list < clsMapCamera::kListCount; ++list) {
      std::size_t giantEntries = 0;
      for (const stcCameraTarget& entry : camera.targets(list)) giantEntries += entry.object == &giant ? 1u : 0u;
      EXPECT_EQ(giantEntries, c.giantEntriesLeft);
    }
    getScriptStage().clearCameraTargets(&camera);
    EXPECT_TRUE(camera.targets(0).empty());
    EXPECT_TRUE(camera.targets(1).empty());
  }
}

TEST(ScriptStageTest, TheMissFlagIsTheMapsAndAPlainCharacterWasNeverThrown) {
  clsMap map;
  getScriptStage().setMissFlag(&map, true);
  EXPECT_EQ(map.missFlag_, 1);
  getScriptStage().setMissFlag(&map, false);
  EXPECT_EQ(map.missFlag_, 0);
  getScriptStage().setMissFlag(nullptr, true);  // no map: nothing
  clsCharacter plain;
  EXPECT_FALSE(getScriptStage().wasThrown(&plain));
  EXPECT_FALSE(getScriptStage().wasThrown(nullptr));
}

// Both characters write to one log held by reference, so the order of calls across them can be
// checked; the log must outlive them.
class clsActionLogCharacter : public clsCharacter {
 public:
  clsActionLogCharacter(const char* name, std::vector<std::string>& log) : name_(name), log_(log) {}
  // Records the call without running the base class's action; a null target is logged as "-".
  bool startAction(int id, int arg, clsObject* target) override {
    log_.push_back(name_ + " " + std::to_string(id) + " " + std::to_string(arg) +
                   (target == nullptr ? " -" : " target"));
    return true;
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

class clsTwoCharacterStage : public clsScriptStage {
 public:
  clsTwoCharacterStage(clsCharacter& girl, clsCharacter& giant) : girl_(girl), giant_(giant) {}
  // The task argument is ignored, which lets the test pass a null one; any type but the giant's
  // gives the girl.
  clsCharacter* character(clsTask_MainGame*, int type) override { return type == CHARA_TYPE_GIANT ? &giant_ : &girl_; }

 private:
  clsCharacter& girl_;
  clsCharacter& giant_;
};

TEST(ScriptStageTest, ResettingPlayerActionsStartsTheDefaultActionOnTheGirlThenTheGiant) {
  std::vector<std::string> log;
  clsActionLogCharacter girl("girl", log);
  clsActionLogCharacter giant("giant", log);
  clsTwoCharacterStage stage(girl, giant);
  stage.resetPlayerActions(nullptr);
  // Each entry reads name, action id, argument, target: action 0 with argument 0 and no target.
  EXPECT_EQ(log, (std::vector<std::string>{"girl 0 0 -", "giant 0 0 -"}));
}

}  // namespace
