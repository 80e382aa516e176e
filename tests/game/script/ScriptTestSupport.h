#pragma once
// Shared pieces of the script tests: a scratch data tree read through the file manager, script
// files written into it, a recording stage with two test characters, and the globals the script
// module touches put back afterwards.
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/framework/GameState.h"
#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/script/ScriptStage.h"
#include "game/world/Character.h"
#include "game/world/TimeChannels.h"
#include "source/File/FileMgr.h"
#include "source/File/FileModule.h"
#include "tests/game/framework/FrameworkTestSupport.h"

namespace scripttest {

using namespace Tavrin;

// A global of a Lua state as text ("nil" when absent or of another type), read without disturbing
// the stack.
inline std::string globalText(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  std::string text = "nil";
  if (lua_type(L, -1) == LUA_TBOOLEAN) {
    text = lua_toboolean(L, -1) ? "true" : "false";
  } else if (lua_type(L, -1) == LUA_TNUMBER || lua_type(L, -1) == LUA_TSTRING) {
    text = lua_tostring(L, -1);
  }
  lua_pop(L, 1);
  return text;
}

// A character that records what the demo controller does to it.
class TestCharacter : public clsCharacter {
 public:
  TestCharacter(std::vector<std::string>& log, const char* name, int type) : log_(log), name_(name) {
    charaType_ = type;
  }
  void fadeColor(int r, int g, int b, int a, int frames, int, bool, int) override {
    log_.push_back(name_ + " fade " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," +
                   std::to_string(a) + " over " + std::to_string(frames));
  }
  void focusCamera() override { log_.push_back(name_ + " focus"); }
  void setCategoryAndMask(std::uint16_t category, std::uint16_t mask) override {
    log_.push_back(name_ + " filter " + std::to_string(category) + "/" + std::to_string(mask));
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// The stage task's side, recorded in call order; installed while alive.
class RecordingStage : public clsScriptStage {
 public:
  RecordingStage() { setScriptStage(this); }
  ~RecordingStage() override { setScriptStage(nullptr); }

  clsCharacter* character(clsTask_MainGame*, int type) override {
    return type == CHARA_TYPE_GIRL ? static_cast<clsCharacter*>(&girl) : &giant;
  }
  clsMap* map(clsTask_MainGame*) override { return nullptr; }
  clsMapCamera* camera(clsTask_MainGame*) override { return nullptr; }
  clsTask_MemoryFlagment* calledStage(clsTask_MainGame*) override { return scene; }
  void finishCalledStage(clsTask_MemoryFlagment*) override { log.push_back("scene finish"); }
  void setHudDimmed(clsTask_MainGame*, bool dimmed) override { log.push_back(dimmed ? "hud dim" : "hud normal"); }
  void resetPlayerActions(clsTask_MainGame*) override { log.push_back("reset actions"); }
  void retryStage(clsTask_MainGame*) override { log.push_back("retry"); }
  void setCurtainSequence(clsTask_MainGame*, int motion) override {
    log.push_back("curtain " + std::to_string(motion));
  }
  bool isCurtainSkippable(clsTask_MainGame*) override { return curtainSkippable; }
  void hideCurtain(clsTask_MainGame*) override { log.push_back("curtain hide"); }
  void resumeStageSound(clsTask_MainGame*) override { log.push_back("stage sound"); }
  void setCollectionReplay(clsTask_MainGame*, bool on) override { log.push_back(on ? "replay on" : "replay off"); }
  void setPauseAllowed(clsTask_MainGame*, bool allowed) override {
    pauseAllowed = allowed;
    log.push_back(allowed ? "pause allowed" : "pause refused");
  }
  void setMissFlag(clsMap*, bool on) override { log.push_back(on ? "miss flag" : "miss flag off"); }
  void stopEffects(clsCharacter* c) override { log.push_back(nameOf(c) + " stop effects"); }
  bool wasThrown(clsCharacter*) override { return thrown; }
  void setAnimeSpeed(clsCharacter* c, float) override { log.push_back(nameOf(c) + " speed 1"); }
  void clearCameraTargets(clsMapCamera*) override { log.push_back("camera clear"); }
  void clearFollowOverride(clsMapCamera*) override { log.push_back("camera follow override off"); }
  void releaseEventCamera(clsMapCamera*, clsCharacter* controlled, clsCharacter*) override {
    log.push_back("camera release to " + nameOf(controlled));
  }

  std::string nameOf(const clsCharacter* c) const { return c == &girl ? "girl" : c == &giant ? "giant" : "none"; }
  bool has(const std::string& entry) const {
    for (const std::string& line : log) {
      if (line == entry) return true;
    }
    return false;
  }

  std::vector<std::string> log;
  TestCharacter girl{log, "girl", CHARA_TYPE_GIRL};
  TestCharacter giant{log, "giant", CHARA_TYPE_GIANT};
  clsTask_MemoryFlagment* scene = nullptr;
  bool curtainSkippable = false;
  bool thrown = false;
  bool pauseAllowed = true;
};

// A scratch current directory with the file module running; script files are written under
// "data/" through the file manager's own route, and the script globals are put back at the end.
class ScriptFiles {
 public:
  ScriptFiles() {
    Dovk::File::initialize(nullptr);
    resetTimeChannels();
  }
  ~ScriptFiles() {
    Dovk::File::terminate();
    g_scriptInstructionLimit = kDefaultScriptInstructionLimit;
    g_scriptWorkPerFrame = kDefaultScriptWorkPerFrame;
    g_scriptMemoryLimit = kDefaultScriptMemoryLimit;
    g_scriptTimeLimitMilliseconds = kDefaultScriptTimeLimitMilliseconds;
    resetTimeChannels();
    resetGameState();
  }
  ScriptFiles(const ScriptFiles&) = delete;
  ScriptFiles& operator=(const ScriptFiles&) = delete;

  // Writes path (relative to the game's folder, e.g. "data/script/a.lua").
  static void write(const std::string& path, const std::string& text) {
    const std::string disk = Dovk::File::CFileMgr::s_singleton->makeRoutePath(5, path.c_str());
    std::filesystem::create_directories(std::filesystem::path(disk).parent_path());
    std::ofstream out(disk, std::ios::binary);
    out << text;
  }

 private:
  frameworktest::ScratchDirectory folder_;
};

// Writes text as the script file at path and starts it in script with args: its code runs at the
// next update. False, with nothing started, when the file does not load.
inline bool startScriptFile(clsScript& script, const std::string& path, const std::string& text,
                            const stcDemoRequest& args = {}) {
  ScriptFiles::write(path, text);
  if (!script.load(path)) return false;
  script.setup(args, nullptr);
  script.start();
  return true;
}

}  // namespace scripttest
