// The pause menu inside the stage task: when Start opens it, the world standing still while it is
// open, and the demo controller's way of refusing and allowing the pause.
#include <gtest/gtest.h>

#include <optional>

#include "game/script/ScriptStage.h"
#include "game/stage/StageScriptBridge.h"
#include "game/world/particle/ParticleManager.h"
#include "game/world/particle/ParticleSystem.h"
#include "tests/game/menu/MenuTestSupport.h"
#include "tests/game/stage/StageTestSupport.h"

namespace Tavrin {
namespace {

using menutest::MenuInputState;

class PauseMenuStageTest : public stagetest::StageFixture {
 protected:
  // The stage fixture's set-up puts the game state back to its start: the input comes after it.
  void SetUp() override {
    StageFixture::SetUp();
    input.emplace();
  }
  void TearDown() override {
    setScriptStage(nullptr);
    input.reset();
    StageFixture::TearDown();
  }
  // A stage in its play state with nothing queued.
  std::unique_ptr<clsTask_MainGame> playingStage() {
    auto task = startStage(101, 0, false);
    task->update();
    resetLoadManagerState();
    return task;
  }
  // One stage frame with Start going down on pad 0 (its pressed word) during it.
  static void updateWithPadStart(clsTask_MainGame& task) {
    Dovk::Input::g_pads[0].m_pressed = kDefaultControllerMasks[BUTTON_START];
    task.update();
    MenuInputState::clearInput();
  }

  std::optional<MenuInputState> input;
};

TEST_F(PauseMenuStageTest, StartOpensTheMenuOnlyUnderTheStageTasksConditions) {
  struct Case {
    const char* name;
    std::uint32_t padPressed;
    int keyPressed;  // keyboard code going down, -1 none
    bool inputEnabled;
    int player;
    bool allowed;
    bool opens;
  };
  const std::uint32_t start = kDefaultControllerMasks[BUTTON_START];
  const int startKey = kDefaultKeyboardCodes[BUTTON_START];
  const Case cases[] = {
      {"pad Start", start, -1, true, 0, true, true},
      {"keyboard Start", 0, startKey, true, 0, true, true},
      {"no press", 0, -1, true, 0, true, false},
      {"Select instead", kDefaultControllerMasks[BUTTON_SELECT], kDefaultKeyboardCodes[BUTTON_SELECT], true, 0, true,
       false},
      {"input disabled", start, startKey, false, 0, true, false},
      {"another player has the input", start, startKey, true, 1, true, false},
      {"an event refuses the pause", start, startKey, true, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = playingStage();
    g_inputEnabled = c.inputEnabled ? 1 : 0;
    g_activePlayer = c.player;
    task->pauseMenu.pauseAllowed_ = c.allowed ? 1 : 0;
    Dovk::Input::g_pads[0].m_pressed = c.padPressed;
    if (c.keyPressed >= 0) Dovk::Input::g_keyboard.m_pressed[c.keyPressed] = 0x80;
    task->update();
    MenuInputState::clearInput();
    EXPECT_EQ(task->pauseMenu.isOpen_ != 0, c.opens);
    EXPECT_EQ(task->pauseMenu.state_, c.opens ? MENU_STATE_OPENING : MENU_STATE_CLOSED);
    g_inputEnabled = 1;
    g_activePlayer = 0;
    finish(task);
  }
}

TEST_F(PauseMenuStageTest, TheWorldStandsStillWhileTheMenuIsOpenAndRunsOnOnceItHasClosed) {
  auto task = playingStage();
  updateWithPadStart(*task);
  ASSERT_TRUE(task->pauseMenu.isOpen_);

  // A particle that lives 2 x 2 frames of the world.
  clsParticleManager& particles = getParticleManager();
  const int handle = particles.createEmitter(1);
  clsParticleEmitter* emitter = particles.findEmitter(handle);
  ASSERT_NE(emitter, nullptr);
  emitter->param.life = 2;
  emitter->emit(clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
  const clsVector3 girl = task->girl.getPosition();

  for (int f = 0; f < 40; ++f) task->update();
  ASSERT_EQ(particles.findEmitter(handle), emitter);
  EXPECT_EQ(emitter->activeCount(), 1) << "the particle did not age while the menu was open";
  EXPECT_EQ(task->girl.getPosition().x, girl.x);
  EXPECT_EQ(task->girl.getPosition().y, girl.y);
  ASSERT_EQ(task->pauseMenu.state_, MENU_STATE_PAUSE) << "the menu ran its own frames";

  // Start closes the menu over 30 frames; then the world goes on.
  g_buttonPressed[BUTTON_START] = 1;
  task->update();
  MenuInputState::clearInput();
  ASSERT_EQ(task->pauseMenu.state_, MENU_STATE_CLOSING);
  for (int f = 0; f < kMenuFadeFrames; ++f) task->update();
  EXPECT_FALSE(task->pauseMenu.isOpen_);
  ASSERT_EQ(particles.findEmitter(handle), emitter);
  EXPECT_EQ(emitter->activeCount(), 1);
  // The particle ages out, and its emitter, which nobody holds, goes with it.
  for (int f = 0; f < 6; ++f) task->update();
  EXPECT_EQ(particles.findEmitter(handle), nullptr);
  finish(task);
}

TEST_F(PauseMenuStageTest, TheDemoControllersSeamRefusesAndAllowsThePauseOfTheRunningStage) {
  auto task = playingStage();
  // Without the stage's bridge there is no menu to reach: nothing changes.
  getScriptStage().setPauseAllowed(task.get(), false);
  EXPECT_EQ(task->pauseMenu.pauseAllowed_, 1);

  installStageScriptBridge();
  getScriptStage().setPauseAllowed(task.get(), false);
  EXPECT_EQ(task->pauseMenu.pauseAllowed_, 0);
  updateWithPadStart(*task);
  EXPECT_FALSE(task->pauseMenu.isOpen_);

  getScriptStage().setPauseAllowed(task.get(), true);
  EXPECT_EQ(task->pauseMenu.pauseAllowed_, 1);
  updateWithPadStart(*task);
  EXPECT_TRUE(task->pauseMenu.isOpen_);
  finish(task);
}

}  // namespace
}  // namespace Tavrin
