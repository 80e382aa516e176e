#include "game/script/Function.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "game/script/Script.h"
#include "game/script/ScriptApi.h"
#include "game/script/ScriptFile.h"
#include "game/world/TimeChannels.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

std::int64_t g_scriptInstructionLimit = kDefaultScriptInstructionLimit;
std::size_t g_scriptMemoryLimit = kDefaultScriptMemoryLimit;

namespace {

constexpr const char* kInstructionsBroken = "too many instructions without a yield";
constexpr const char* kMemoryBroken = "memory limit reached";

int instructionBudget() { return static_cast<int>(std::clamp<std::int64_t>(g_scriptInstructionLimit, 1, INT_MAX)); }

stcScriptBounds& boundsOf(lua_State* L) {
  void* bounds = nullptr;
  lua_getallocf(L, &bounds);
  return *static_cast<stcScriptBounds*>(bounds);
}

// Fires once the budget is used up since the hook was last armed (before each resume and each
// top-level run): the script never yielded. From then on it fires on every instruction, so an
// error caught by the script's own pcall is raised again at once, until the code gives up. The
// error raised is a memory error (every allocation is refused once a bound is broken): unlike a
// run-time error it calls no message handler of an xpcall, which would run here with the hooks
// off and so without any bound.
void boundHook(lua_State* L, lua_Debug*) {
  stcScriptBounds& bounds = boundsOf(L);
  if (bounds.broken == nullptr) {
    bounds.broken = kInstructionsBroken;
    lua_sethook(L, boundHook, LUA_MASKCOUNT, 1);
  }
  lua_newuserdata(L, 1);
  luaL_error(L, "%s", bounds.broken);
}

void armBounds(lua_State* L) {
  boundsOf(L).broken = nullptr;
  lua_sethook(L, boundHook, LUA_MASKCOUNT, instructionBudget());
}

// The standard allocator with the state's memory bound. While script code runs, a growth past the
// bound is refused and breaks the bound (the next instruction raises, see boundHook), and once a
// bound is broken every growth is refused; the host's own allocations are never refused.
void* boundedAlloc(void* ud, void* block, std::size_t oldSize, std::size_t newSize) {
  auto& bounds = *static_cast<stcScriptBounds*>(ud);
  // Without a block the old size names the kind of object being made, not a size.
  const std::size_t held = block != nullptr ? oldSize : 0;
  if (newSize == 0) {
    std::free(block);
    bounds.used -= held;
    return nullptr;
  }
  if (bounds.running != nullptr && newSize > held &&
      (bounds.broken != nullptr || newSize - held > bounds.limit - std::min(bounds.used, bounds.limit))) {
    if (bounds.broken == nullptr) {
      bounds.broken = kMemoryBroken;
      lua_sethook(bounds.running, boundHook, LUA_MASKCOUNT, 1);
    }
    return nullptr;
  }
  void* grown = std::realloc(block, newSize);
  if (grown != nullptr) bounds.used = bounds.used - held + newSize;
  return grown;
}

// The standard state's panic handler: reached only when the host itself misuses the state.
int reportPanic(lua_State* L) {
  const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "error object is not a string";
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message);
  std::fflush(stderr);
  return 0;
}

// Marks code of L as running (the memory bound holds) for the guard's life.
class clsRunningCode {
 public:
  explicit clsRunningCode(lua_State* L) : bounds_(boundsOf(L)), before_(bounds_.running) { bounds_.running = L; }
  ~clsRunningCode() { bounds_.running = before_; }
  clsRunningCode(const clsRunningCode&) = delete;
  clsRunningCode& operator=(const clsRunningCode&) = delete;

 private:
  stcScriptBounds& bounds_;
  lua_State* before_;
};

// The error value on top of L as text; the broken bound's own words when one was broken.
std::string errorText(lua_State* L) {
  const stcScriptBounds& bounds = boundsOf(L);
  if (bounds.broken == kMemoryBroken)
    return "stopped at its memory limit of " + std::to_string(bounds.limit) + " bytes";
  if (bounds.broken == kInstructionsBroken) {
    return "stopped after " + std::to_string(instructionBudget()) + " instructions without a yield";
  }
  const int type = lua_type(L, -1);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) return lua_tostring(L, -1);
  return std::string("error object is a ") + lua_typename(L, type) + " value";
}

// setmetatable without finalisers: a __gc function runs where no bound holds (the library turns
// hooks off for it, also when the state is closed), so a metatable that has one is refused.
int setmetatableWithoutFinaliser(lua_State* L) {
  if (lua_istable(L, 2)) {
    lua_pushliteral(L, "__gc");
    lua_rawget(L, 2);
    const bool finaliser = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (finaliser) return luaL_error(L, "setmetatable: a metatable with __gc is not allowed in scripts");
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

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

void confineLibrary(lua_State* L) {
  lua_getglobal(L, "setmetatable");
  lua_pushcclosure(L, setmetatableWithoutFinaliser, 1);
  lua_setglobal(L, "setmetatable");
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
  if (!ok) Dovk::Core::debugPrintf("script %s: %s\n", name.c_str(), errorText(L).c_str());
  lua_settop(L, top);
  return ok;
}

clsFunction::clsFunction(clsScript* owner) : owner_(owner) {
  bounds_.limit = g_scriptMemoryLimit;
  luaState_ = lua_newstate(boundedAlloc, &bounds_);
  lua_atpanic(luaState_, reportPanic);
  luaL_requiref(luaState_, "_G", luaopen_base, 1);
  lua_pop(luaState_, 1);
  confineLibrary(luaState_);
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
  path_ = name;
  armBounds(luaState_);
  bool ok = false;
  {
    const clsRunningCode running(luaState_);
    ok = runScriptChunk(luaState_, text, name);
  }
  lua_sethook(luaState_, nullptr, 0, 0);
  return ok;
}

void clsFunction::begin(const std::string& name) {
  if (threadRef_ != LUA_NOREF) luaL_unref(luaState_, LUA_REGISTRYINDEX, threadRef_);
  thread_ = lua_newthread(luaState_);
  threadRef_ = luaL_ref(luaState_, LUA_REGISTRYINDEX);
  lua_pushglobaltable(thread_);
  lua_pushlstring(thread_, name.data(), name.size());
  lua_rawget(thread_, -2);
  lua_remove(thread_, -2);
  functionName_ = name;
  running_ = true;
  started_ = false;
}

bool clsFunction::resume() {
  if (!running_ || thread_ == nullptr) return true;
  if (owner_ != nullptr && owner_->paceChannel_ != nullptr && !owner_->paceChannel_->tick) return true;
  const int arguments = started_ ? 0 : lua_gettop(thread_) - 1;
  started_ = true;
  armBounds(thread_);
  int status = LUA_OK;
  {
    const clsRunningCode running(thread_);
    status = lua_resume(thread_, nullptr, std::max(arguments, 0));
  }
  if (status != LUA_OK && status != LUA_YIELD) {
    Dovk::Core::debugPrintf("script %s (%s): %s\n", path_.c_str(), functionName_.c_str(), errorText(thread_).c_str());
  }
  lua_settop(thread_, 0);
  if (status == LUA_YIELD) return true;
  running_ = false;
  return false;
}

}  // namespace Tavrin
