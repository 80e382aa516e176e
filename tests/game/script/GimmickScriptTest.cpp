// The event scripts that a gimmick action runs itself, on the script host: none without the
// event's record, one that never runs when its name is refused or its file does not load, and one
// that runs with the objects and the first word it was started with.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "game/Database.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/script/GimmickScript.h"
#include "game/script/Script.h"
#include "game/world/Object.h"
#include "game/world/TimeChannels.h"
#include "tests/game/script/ScriptTestSupport.h"

namespace {

using namespace Tavrin;
using scripttest::ScriptFiles;

// Tests the hook through which a gimmick gets its event script: loadEventScript looks up the
// record and gives an object that is then started, updated once a frame and stopped. The hook
// table and the records are globals, so each test saves the hooks, installs the real one and puts
// everything back.
class GimmickScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the install, or TearDown would restore the hook this test put in.
    saved_ = g_gimmickHooks;
    installGimmickScriptHook();
  }
  void TearDown() override {
    g_dbTables.demoData.clear();
    g_gimmickHooks = saved_;
  }
  // Appends without sorting, so the tests add their ids in rising order. A name too long for the
  // record is cut and still terminated.
  void addEvent(int id, const char* script) {
    stcDemoData record{};
    record.id = id;
    std::snprintf(record.scriptName, sizeof record.scriptName, "%s", script);
    g_dbTables.demoData.push_back(record);
  }

  ScriptFiles files;
  clsObject boss;
  clsObject finalObject;

 private:
  stcGimmickHooks saved_;
};

TEST_F(GimmickScriptTest, OnlyTheEventsOwnRecordGivesAScript) {
  ASSERT_TRUE(g_gimmickHooks.loadEventScript);
  EXPECT_EQ(g_gimmickHooks.loadEventScript(60604), nullptr) << "no records";
  // The ids on both sides of 60604 are present, so a lookup that settles for the nearest record
  // would give a script here.
  addEvent(60603, "script/win.lua");
  addEvent(60605, "script/loss.lua");
  EXPECT_EQ(g_gimmickHooks.loadEventScript(60604), nullptr) << "only its neighbours";
}

TEST_F(GimmickScriptTest, AScriptWhoseNameIsRefusedOrWhoseFileIsMissingNeverRuns) {
  // This file exists and loops forever, so the first two names fail for their form and not for a
  // missing file, and a script that did load would show as running.
  ScriptFiles::write("data/script/phase.lua", "function Main() while true do Yield() end end");
  const struct {
    int id;
    const char* name;
  } cases[] = {{60601, "../data/script/phase.lua"}, {60602, "/script/phase.lua"}, {60603, "script/none.lua"}};
  for (const auto& c : cases) addEvent(c.id, c.name);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<clsGimmickScript> script = g_gimmickHooks.loadEventScript(c.id);
    // A script object is given even when it cannot run, so the caller may start and update it
    // without checking; both leave it not running.
    ASSERT_NE(script, nullptr);
    script->start(&boss, &finalObject, 1);
    EXPECT_FALSE(script->isRunning());
    script->update();
    EXPECT_FALSE(script->isRunning());
  }
}

TEST_F(GimmickScriptTest, AScriptRunsWithItsObjectsAndFirstWordUntilItsMainReturns) {
  addEvent(60604, "script/phase.lua");
  ScriptFiles::write("data/script/phase.lua", "function Main() Yield() Yield() end");
  std::shared_ptr<clsGimmickScript> script = g_gimmickHooks.loadEventScript(60604);
  ASSERT_NE(script, nullptr);
  EXPECT_FALSE(script->isRunning()) << "not before it is started";
  script->start(&boss, &finalObject, 1);
  ASSERT_TRUE(script->isRunning());
  ASSERT_EQ(g_activeScripts.size(), 1u);
  const clsScript& running = *g_activeScripts.front();
  EXPECT_EQ(running.findObject(2), &boss);
  EXPECT_EQ(running.findObject(3), &finalObject);
  EXPECT_EQ(running.args_.eventId, 60604);
  EXPECT_EQ(running.args_.values[0], 1);
  EXPECT_EQ(running.paceChannel_, &g_timeChannels[TIME_CHANNEL_GAME]);
  int frames = 0;
  // Two yields make the script end on its third update. The limit of ten keeps a script that does
  // not end from hanging the test. The reference running is not used from here on, as the script
  // leaves the active list when it ends.
  while (script->isRunning() && frames < 10) {
    updateTimeChannels();
    script->update();
    ++frames;
  }
  EXPECT_EQ(frames, 3);
  EXPECT_TRUE(g_activeScripts.empty());
  // Stopping an ended script is harmless; a running one ends at once.
  script->stop();
  // The same record gives a script that can be started anew, here without a second object. It is
  // stopped before its first update and must leave the active list at once.
  script = g_gimmickHooks.loadEventScript(60604);
  script->start(&boss, nullptr, 0);
  script->stop();
  EXPECT_FALSE(script->isRunning());
  EXPECT_TRUE(g_activeScripts.empty());
}

}  // namespace
