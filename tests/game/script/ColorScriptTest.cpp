// The colour exchange's scene on the script host: event 202000's script started with the
// receiver as object A and the giver as object B, run and stopped through the characters' hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "game/Database.h"
#include "game/character/CharacterHooks.h"
#include "game/script/ColorScript.h"
#include "game/world/Object.h"
#include "game/world/particle/ParticleManager.h"
#include "tests/game/script/ScriptTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Tavrin;
using scripttest::ScriptFiles;

// The tests reach the scene only through g_characterHooks.startColorScript. The hook table is
// saved before the installation replaces the entry and is put back after each test. A scene held
// by a test body ends before the two objects, which are members of the fixture.
class ColorScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_characterHooks;
    installColorScriptHook();
  }
  void TearDown() override {
    // The event table is global, so the records of one test are removed before the next one relies
    // on finding none.
    g_dbTables.demoData.clear();
    g_characterHooks = saved_;
  }
  void addEvent(int id, const char* script) {
    // Starts from a zeroed record, so only the id and the script name carry values; snprintf cuts
    // a name that is too long and still terminates it.
    stcDemoData record{};
    record.id = id;
    std::snprintf(record.scriptName, sizeof record.scriptName, "%s", script);
    g_dbTables.demoData.push_back(record);
  }

  ScriptFiles files;
  clsObject receiver;
  clsObject giver;

 private:
  stcCharacterHooks saved_;
};

// Removes one reason for failure at a time: no records, then a loadable script under the wrong id,
// then the right id with a script that does not exist. Each ends in a null scene.
TEST_F(ColorScriptTest, WithoutItsEventOrAScriptThatLoadsThereIsNoScene) {
  ASSERT_TRUE(g_characterHooks.startColorScript);
  EXPECT_EQ(g_characterHooks.startColorScript(&receiver, &giver), nullptr) << "no event records";
  addEvent(202001, "script/color.lua");
  ScriptFiles::write("data/script/color.lua", "function Main() end");
  EXPECT_EQ(g_characterHooks.startColorScript(&receiver, &giver), nullptr) << "another event";
  g_dbTables.demoData.insert(g_dbTables.demoData.begin(), stcDemoData{});
  g_dbTables.demoData.front().id = 202000;
  std::snprintf(g_dbTables.demoData.front().scriptName, sizeof g_dbTables.demoData.front().scriptName, "%s",
                "script/missing.lua");
  EXPECT_EQ(g_characterHooks.startColorScript(&receiver, &giver), nullptr) << "a script that is not there";
}

TEST_F(ColorScriptTest, TheSceneHoldsBothObjectsAndRunsUntilItsCoroutinesEnd) {
  addEvent(202000, "script/color.lua");
  // Two yields split Main into three parts, which is why three updates below bring it to its end.
  ScriptFiles::write("data/script/color.lua", "function Main() Yield() Yield() end");
  std::shared_ptr<clsColorScript> scene = g_characterHooks.startColorScript(&receiver, &giver);
  ASSERT_TRUE(scene);
  // Object A is found under number 2 and object B under number 3.
  EXPECT_EQ(scene->findObject(2), &receiver);
  EXPECT_EQ(scene->findObject(3), &giver);
  EXPECT_TRUE(scene->isRunning());
  EXPECT_TRUE(scene->isMainRunning());
  EXPECT_TRUE(scene->emitterHandles().empty());
  scene->forgetObject(2);
  EXPECT_EQ(scene->findObject(2), nullptr);
  for (int i = 0; i < 3; ++i) {
    // The time channels are moved on before each scene update, as in the other tests here.
    updateTimeChannels();
    scene->update();
  }
  EXPECT_FALSE(scene->isMainRunning());
  EXPECT_FALSE(scene->isRunning());
  // Stopping a scene that has already ended must be allowed.
  scene->stop();
}

// The scene's emitters, as the colour action asks for them on every frame: only those its ids still
// name. One gone since (another taking its handle) is left out, and the scene says so through its
// own log bound, once, its repeats counted.
TEST_F(ColorScriptTest, TheSceneNamesOnlyItsOwnEmittersAndSaysOnceWhichAreGone) {
  addEvent(202000, "script/color.lua");
  ScriptFiles::write("data/script/color.lua",
                     "function Main() ParticleEntry(1, 4, 0, 0, 0) ParticleEntry(2, 4, 0, 0, 0) "
                     "while true do Yield() end end");
  clsParticleManager& particles = getParticleManager();
  particles.clear();
  std::shared_ptr<clsColorScript> scene = g_characterHooks.startColorScript(&receiver, &giver);
  ASSERT_TRUE(scene);
  updateTimeChannels();
  scene->update();
  // A copy, so the first handle is still known after its emitter is destroyed.
  const std::vector<int> handles = scene->emitterHandles();
  ASSERT_EQ(handles.size(), 2u);
  testsupport::DebugCapture output;
  particles.destroyEmitter(handles[0]);
  // The reused handle is the point of the test: it is valid again but names a stranger, so
  // checking that the handle exists would not be enough.
  ASSERT_EQ(particles.createEmitter(4), handles[0]) << "another emitter takes the handle";
  for (int frame = 0; frame < 500; ++frame) {
    EXPECT_EQ(scene->emitterHandles(), std::vector<int>{handles[1]});
  }
  scene->stop();
  const std::string line = "script data/script/color.lua: particle " + std::to_string(handles[0]) + " not found!";
  // 500 queries give one full line and 499 counted repeats. The text is read after stop(), when
  // the count has been written.
  EXPECT_EQ(output.text(), line + "\n" + line + " (repeated 499 times)\n");
  particles.clear();
}

TEST_F(ColorScriptTest, StopEndsARunningScene) {
  addEvent(202000, "script/color.lua");
  // This Main never ends by itself, so only stop() can account for the scene no longer running.
  ScriptFiles::write("data/script/color.lua", "function Main() while true do Yield() end end");
  std::shared_ptr<clsColorScript> scene = g_characterHooks.startColorScript(&receiver, &giver);
  ASSERT_TRUE(scene);
  updateTimeChannels();
  scene->update();
  EXPECT_TRUE(scene->isRunning());
  scene->stop();
  EXPECT_FALSE(scene->isRunning());
  EXPECT_FALSE(scene->isMainRunning());
}

}  // namespace
