// The stage's sound bank and music: which bank and event each stage takes, and that the bank of
// an area stays loaded while the player moves between its stages.
#include <gtest/gtest.h>

#include "game/framework/SaveData.h"
#include "game/framework/SoundManager.h"
#include "game/stage/StageHooks.h"
#include "game/stage/StageSound.h"
#include "tests/game/framework/FrameworkTestSupport.h"

namespace Tavrin {
namespace {

// Checks the choice of bank and music event per stage, and the change of banks, against the one
// shared sound manager. The fixture sets the manager's queued unloads and bank holds aside before
// each test and puts them back afterwards, so that neither test sees entries left by other code.
class StageSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frameworktest::resetFrameworkGlobals();
    saved_ = clsSoundManager::getInstance().pendingUnloads;
    clsSoundManager::getInstance().pendingUnloads.clear();
    // The swap saves the holds and leaves the manager with the fixture's empty map in one step.
    savedHolds_.swap(clsSoundManager::getInstance().holds);
  }
  void TearDown() override {
    clsSoundManager::getInstance().pendingUnloads = saved_;
    clsSoundManager::getInstance().holds = savedHolds_;
    resetStageState();
    frameworktest::resetFrameworkGlobals();
  }
  std::list<stcPendingUnload> saved_;
  std::map<std::string, int> savedHolds_;
};

TEST_F(StageSoundTest, EachStageTakesTheBankAndMusicOfItsArea) {
  struct Case {
    int stage;
    int flag;  // set first; 0 none
    const char* bank;
    const char* event;
    const char* battleBank;
  };
  // Stages 506 and 606 come twice: their flag changes only the event, while the battle bank is
  // expected with the flag clear as well.
  const Case cases[] = {
      {1, 0, "Stage_0.bnk", "BGM_Stage_0", ""},
      {2, 0, "Stage_0.bnk", "", ""},  // area 0 has music on stage 1 only
      {101, 0, "Stage_1.bnk", "BGM_Stage_1", ""},
      {305, 0, "Stage_3.bnk", "BGM_Stage_3", ""},
      {508, 0, "HotaruBGM.bnk", "BGM_Hotaru_Stage1", ""},
      {506, 0, "Stage_5.bnk", "BGM_Stage_5", "BlanBattle.bnk"},
      {506, 1017, "Stage_5.bnk", "BGM_Battle_Blan", "BlanBattle.bnk"},
      {606, 0, "Stage_6.bnk", "BGM_Stage_6", "ViolaBattle.bnk"},
      {606, 1019, "Stage_6.bnk", "BGM_Battle_Viola", "ViolaBattle.bnk"},
      {701, 0, "", "", ""},
      {901, 0, "Stage_9_1.bnk", "", ""},
      {912, 0, "Stage_9_12.bnk", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    // Flags outlast a row, so both are cleared first; otherwise 1017 from the second 506 row would
    // still be set for the 606 rows.
    setFlag(1017, 0);
    setFlag(1019, 0);
    if (c.flag != 0) setFlag(c.flag, 1);
    EXPECT_EQ(stageBankName(c.stage), c.bank);
    const stcStageMusic music = stageMusicChoice(c.stage);
    EXPECT_EQ(music.event, c.event);
    EXPECT_EQ(music.battleBank, c.battleBank);
  }
}

TEST_F(StageSoundTest, TheAreaBankStaysWithinTheAreaAndGoesThirtyFramesAfterLeavingIt) {
  auto& unloads = clsSoundManager::getInstance().pendingUnloads;
  changeStageBank(stageBankName(101));
  EXPECT_EQ(g_stageBank, "Stage_1.bnk");
  // Stages 101 and 102 share Stage_1.bnk, so this change must queue no unload.
  changeStageBank(stageBankName(102));
  EXPECT_TRUE(unloads.empty());
  EXPECT_EQ(g_stageBank, "Stage_1.bnk");
  changeStageBank(stageBankName(201));
  EXPECT_EQ(g_stageBank, "Stage_2.bnk");
  // An assert, because front() on an empty list is undefined.
  ASSERT_EQ(unloads.size(), 1u);
  EXPECT_EQ(unloads.front().name, "Stage_1.bnk");
  EXPECT_EQ(unloads.front().frames, 30);
  // An area without a bank forgets the last one and loads nothing.
  changeStageBank(stageBankName(701));
  EXPECT_EQ(g_stageBank, "");
  // The newest unload is at the back; Stage_1.bnk was queued before it.
  EXPECT_EQ(unloads.back().name, "Stage_2.bnk");
}

}  // namespace
}  // namespace Tavrin
