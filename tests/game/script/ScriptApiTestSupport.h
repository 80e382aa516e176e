#pragma once
// Running one interface call in a real script against a recording stage: the call's answers come
// back as text ("true", "false" or the number), the stage's side as its log.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/script/Script.h"
#include "game/world/MapCamera.h"
#include "tests/game/script/ScriptTestSupport.h"

namespace scripttest {

// The recording stage with the stage task's further operations, a camera and a stage number.
class ApiStage : public RecordingStage {
 public:
  clsCharacter* character(clsTask_MainGame* game, int type) override {
    if (type == CHARA_TYPE_GIRL && girlInstead != nullptr) return girlInstead;
    return RecordingStage::character(game, type);
  }
  clsMapCamera* camera(clsTask_MainGame*) override { return &mapCamera; }
  clsMap* map(clsTask_MainGame*) override { return stageMap; }
  void suspendStageSound(clsTask_MainGame*) override { log.push_back("stage sound off"); }
  void checkTimeAttackStage(clsTask_MainGame*, int stage, bool atGoal) override {
    log.push_back("time attack stage " + std::to_string(stage) + (atGoal ? " goal" : ""));
  }
  void clearTimeAttack(clsTask_MainGame*) override { log.push_back("time attack clear"); }
  void setHudMotion(clsTask_MainGame*, int motion) override { log.push_back("hud " + std::to_string(motion)); }
  void setCurtainVisible(clsTask_MainGame*, bool visible) override {
    log.push_back(visible ? "curtain shown" : "curtain hidden");
  }
  void setCurtainDepth(clsTask_MainGame*, float depth) override {
    log.push_back("curtain depth " + std::to_string(static_cast<int>(depth)));
  }
  int stageId(clsTask_MainGame*) override { return currentStage; }
  void startNextStage(int stage, int entry) override {
    log.push_back("next stage " + std::to_string(stage) + " entry " + std::to_string(entry));
  }
  clsTask_MemoryFlagment* callStage(clsTask_MainGame*, int stage) override {
    log.push_back("call stage " + std::to_string(stage));
    return scene = sceneToMake;
  }
  clsMapCamera* calledStageCamera(clsTask_MemoryFlagment*) override { return &sceneCamera; }
  int calledStageRunStatus(clsTask_MemoryFlagment*) override { return sceneRunStatus; }
  clsMap* calledStageMap(clsTask_MemoryFlagment*) override { return sceneMap; }

  // The stage task's girl when set (a real player character).
  clsCharacter* girlInstead = nullptr;
  clsMapCamera mapCamera;
  clsMapCamera sceneCamera;
  clsMap* stageMap = nullptr;
  clsMap* sceneMap = nullptr;
  int currentStage = 305;
  clsTask_MemoryFlagment* sceneToMake = nullptr;
  int sceneRunStatus = 0;
};

// Stands for the stage task; the recording stage never looks behind it.
inline clsTask_MainGame* stageTaskToken() {
  static int token = 0;
  return reinterpret_cast<clsTask_MainGame*>(&token);
}

// A number or truth value of L's stack as text; "nil" for anything else.
inline std::string valueText(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TBOOLEAN) return lua_toboolean(L, index) != 0 ? "true" : "false";
  if (lua_type(L, index) != LUA_TNUMBER) return "nil";
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", lua_tonumber(L, index));
  return text;
}

class ScriptApiTest : public ::testing::Test {
 protected:
  ~ScriptApiTest() override {
    if (script.running_) script.stop();
  }

  // Runs prelude, then the call expression, as the first step of Main (the script then waits);
  // the call's answers, in order. Objects and points bound in `objects` and `points` are bound
  // after the set-up.
  std::vector<std::string> call(const std::string& expression, const std::string& prelude = "") {
    if (script.running_) script.stop();
    ScriptFiles::write("data/script/api.lua",
                       "function Main()\n" + prelude + "\nanswers = {n = 0}\n" +
                           "local function keep(...) answers.n = select('#', ...); answers.all = {...} end\n" +
                           "keep(" + expression + ")\nfinished = true\nYield()\nend\n");
    EXPECT_TRUE(script.load("data/script/api.lua"));
    script.setup(args, game);
    for (const auto& [id, object] : objects) script.objectIds_[id] = object;
    for (const auto& [id, point] : points) script.pointIds_[id] = point;
    script.start();
    script.update();
    lua_State* L = script.mainFunction_->luaState_;
    lua_getglobal(L, "finished");
    EXPECT_TRUE(lua_toboolean(L, -1)) << "the script broke off before its end: " << expression;
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setglobal(L, "finished");
    std::vector<std::string> out;
    lua_getglobal(L, "answers");
    if (lua_type(L, -1) == LUA_TTABLE) {
      lua_getfield(L, -1, "n");
      const int count = static_cast<int>(lua_tointeger(L, -1));
      lua_pop(L, 1);
      lua_getfield(L, -1, "all");
      for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        out.push_back(valueText(L, -1));
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return out;
  }
  // Runs code in the running script's own state, so its ids stay bound; false on an error.
  bool runMore(const std::string& code) {
    lua_State* L = script.mainFunction_->luaState_;
    const bool ok = luaL_loadstring(L, code.c_str()) == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK;
    lua_settop(L, 0);
    return ok;
  }
  // The first answer as a number (NaN when there is none).
  double number(const std::string& expression, const std::string& prelude = "") {
    const std::vector<std::string> out = call(expression, prelude);
    return out.empty() ? std::nan("") : std::stod(out.front());
  }

  ScriptFiles files;
  ApiStage stage;
  clsScript script;
  stcDemoRequest args{};
  clsTask_MainGame* game = stageTaskToken();
  std::map<int, clsObject*> objects;
  std::map<int, clsVector3> points;
};

}  // namespace scripttest
