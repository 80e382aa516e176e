// The main function's start-up and shutdown rows reach the demo controller through the hooks.
#include <gtest/gtest.h>

#include "game/character/CharacterHooks.h"
#include "game/framework/FrameworkHooks.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/script/DemoController.h"
#include "game/script/ScriptHooks.h"

namespace {

using namespace Tavrin;

TEST(ScriptHooksTest, StartUpMakesTheControllersScriptAndShutdownDeletesIt) {
  installScriptHooks();
  // The rows are called below, so an empty one has to end the test here.
  ASSERT_TRUE(g_frameworkHooks.demoControllerInit);
  ASSERT_TRUE(g_frameworkHooks.demoControllerRelease);
  // Set beforehand so that the false expected after start-up shows the row cleared it, not that it
  // was never set.
  getDemoController().hasPending_ = true;
  g_frameworkHooks.demoControllerInit();
  ASSERT_NE(g_demoController, nullptr);
  EXPECT_NE(g_demoController->script_, nullptr);
  EXPECT_FALSE(g_demoController->hasPending_);
  EXPECT_FALSE(g_demoController->isScriptRunning());
  ASSERT_TRUE(g_characterHooks.demoRunning);
  EXPECT_FALSE(g_characterHooks.demoRunning());
  // Shutdown drops the script and the game pointer but leaves the controller itself, which is
  // still read here.
  g_frameworkHooks.demoControllerRelease();
  EXPECT_EQ(g_demoController->script_, nullptr);
  EXPECT_EQ(g_demoController->game_, nullptr);
  // The hook tables are globals, so they are put back for later tests in the same process.
  resetFrameworkHooks();
  g_characterHooks = stcCharacterHooks{};
  g_gimmickHooks = stcGimmickHooks{};
}

}  // namespace
