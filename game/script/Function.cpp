#include "game/script/Function.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>

#include "game/script/Script.h"
#include "game/script/ScriptApi.h"
#include "game/script/ScriptFile.h"
#include "game/world/TimeChannels.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

std::int64_t g_scriptInstructionLimit = kDefaultScriptInstructionLimit;

namespace {

int instructionBudget() { return static_cast<int>(std::clamp<std::int64_t>(g_scriptInstructionLimit, 1, INT_MAX)); }

// Fires once the budget is used up since the hook was last set (before each resume and each
// top-level run): the script never yielded.
void instructionHook(lua_State* L, lua_Debug*) {
  Dovk::Core::debugPrintf("script: %d instructions without a yield; the coroutine is stopped\n", instructionBudget());
  luaL_error(L, "script ran %d instructions without a yield", instructionBudget());
}

void armInstructionLimit(lua_State* L) { lua_sethook(L, instructionHook, LUA_MASKCOUNT, instructionBudget()); }

// Loads text as a text chunk; the function or the error value is pushed. Binary chunks are
// refused by the mode.
int loadTextChunk(lua_State* L, const std::string& text, const std::string& name) {
  const std::string chunkName = "@" + name;
  return luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t");
}

// loadfile (path [, mode [, env]]): only text files of the data tree; a refused or missing file
// gives nil and a message, as a missing file does in the standard loader.
int confinedLoadfile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  const bool hasEnv = !lua_isnone(L, 3);
  std::string text;
  if (!readScriptFile(path, text)) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot open %s", path);
    return 2;
  }
  if (loadTextChunk(L, text, path) != LUA_OK) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  if (hasEnv) {
    lua_pushvalue(L, 3);
    if (lua_setupvalue(L, -2, 1) == nullptr) lua_pop(L, 1);
  }
  return 1;
}

// dofile (path): only text files of the data tree; errors propagate as in the standard one.
int confinedDofile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  std::string text;
  if (!readScriptFile(path, text)) return luaL_error(L, "cannot open %s", path);
  if (loadTextChunk(L, text, path) != LUA_OK) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

// load (chunk [, name [, mode [, env]]]): the base library's own load, always in text mode.
int textOnlyLoad(lua_State* L) {
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

void confineLoaders(lua_State* L) {
  lua_pushcfunction(L, confinedLoadfile);
  lua_setglobal(L, "loadfile");
  lua_pushcfunction(L, confinedDofile);
  lua_setglobal(L, "dofile");
  lua_getglobal(L, "load");
  lua_pushcclosure(L, textOnlyLoad, 1);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "load");
  // The older name of load, when the library has it, must not stay a way around text mode.
  lua_getglobal(L, "loadstring");
  const bool hasLoadstring = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (hasLoadstring) {
    lua_setglobal(L, "loadstring");
  } else {
    lua_pop(L, 1);
  }
}

}  // namespace

bool runScriptChunk(lua_State* L, const std::string& text, const std::string& name) {
  const int top = lua_gettop(L);
  const bool ok = loadTextChunk(L, text, name) == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK;
  lua_settop(L, top);
  return ok;
}

clsFunction::clsFunction(clsScript* owner) : owner_(owner) {
  luaState_ = luaL_newstate();
  luaL_requiref(luaState_, "_G", luaopen_base, 1);
  lua_pop(luaState_, 1);
  confineLoaders(luaState_);
  registerScriptApi(luaState_);
}

clsFunction::~clsFunction() {
  if (luaState_ != nullptr) lua_close(luaState_);
}

bool clsFunction::load(const std::string& path) {
  lua_settop(luaState_, 0);
  std::string text;
  if (!readScriptFile(path, text)) return false;
  return loadText(text, path);
}

bool clsFunction::loadText(const std::string& text, const std::string& name) {
  lua_settop(luaState_, 0);
  armInstructionLimit(luaState_);
  const bool ok = runScriptChunk(luaState_, text, name);
  lua_sethook(luaState_, nullptr, 0, 0);
  return ok;
}

void clsFunction::begin(const std::string& name) {
  if (threadRef_ != LUA_NOREF) luaL_unref(luaState_, LUA_REGISTRYINDEX, threadRef_);
  thread_ = lua_newthread(luaState_);
  threadRef_ = luaL_ref(luaState_, LUA_REGISTRYINDEX);
  lua_getglobal(thread_, name.c_str());
  functionName_ = name;
  running_ = true;
  started_ = false;
}

bool clsFunction::resume() {
  if (!running_ || thread_ == nullptr) return true;
  if (owner_ != nullptr && owner_->paceChannel_ != nullptr && !owner_->paceChannel_->tick) return true;
  const int arguments = started_ ? 0 : lua_gettop(thread_) - 1;
  started_ = true;
  armInstructionLimit(thread_);
  const int status = lua_resume(thread_, nullptr, std::max(arguments, 0));
  lua_settop(thread_, 0);
  if (status == LUA_YIELD) return true;
  running_ = false;
  return false;
}

}  // namespace Tavrin
