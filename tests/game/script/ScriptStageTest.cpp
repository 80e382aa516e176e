// The stage operations the world below already offers: the camera's hand-back after an event.
#include <gtest/gtest.h>

#include "game/script/ScriptStage.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"

namespace {

using namespace Tavrin;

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
    EXPECT_EQ(camera.followRate_, 0.0f);
    EXPECT_EQ(camera.followRateFrom_, 0.0f);
    EXPECT_EQ(camera.followRateTo_, 0.25f);
    EXPECT_TRUE(camera.followRateRamp_.running);
    EXPECT_EQ(camera.followRateRamp_.endFrame, 60.0f);
    EXPECT_EQ(camera.followRateRamp_.channel, &g_timeChannels[TIME_CHANNEL_GAME]);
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

}  // namespace
