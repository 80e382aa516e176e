#include "game/script/Function.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/script/Script.h"
#include "game/script/ScriptApi.h"
#include "game/script/ScriptFile.h"
#include "game/world/TimeChannels.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/DebugOutput.h"
#include "platform/kernel/ProcessorTime.h"
#include "platform/lua/LuaWork.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

std::int64_t g_scriptInstructionLimit = kDefaultScriptInstructionLimit;
std::int64_t g_scriptWorkPerFrame = kDefaultScriptWorkPerFrame;
std::size_t g_scriptMemoryLimit = kDefaultScriptMemoryLimit;
std::uint32_t g_scriptTimeLimitMilliseconds = kDefaultScriptTimeLimitMilliseconds;

namespace {

constexpr const char* kInstructionsBroken = "too much work without a yield";
constexpr const char* kMemoryBroken = "memory limit reached";
constexpr const char* kTimeBroken = "time limit reached";

// Instructions between two calls of the hook while the budget lasts: often enough that host work
// charged meanwhile and the clock are seen soon, seldom enough to cost nothing worth measuring (a
// call costs about ten instructions' time: a hundredth of the run at this stride).
// Fewer while the script holds much memory: the work the count cannot see (a lookup among keys made
// to collide, a walk over the empty slots of a sparse table) grows with the memory one instruction
// may go through, and the clock must still be looked at before many such instructions have passed:
// one stride of them goes through at most kHookStrideBytes. A script holds up to kHookStrideBytes /
// kHookStride (4 MB) with the whole stride; one at the default memory bound calls the hook every 64
// instructions.
constexpr std::int64_t kHookStride = 1000;
constexpr std::size_t kHookStrideBytes = std::size_t{4} << 30;

// The key of the registry entry holding the function that made a state.
const char kFunctionKey = 0;

std::int64_t instructionLimit() { return std::max<std::int64_t>(g_scriptInstructionLimit, 1); }

// The work a script gets back for each frame it is updated.
std::int64_t workPerFrame() { return std::max<std::int64_t>(g_scriptWorkPerFrame, 1); }

void* boundedAlloc(void* ud, void* block, std::size_t oldSize, std::size_t newSize);

// The bounds of a state the host made (clsFunction); null for any other state.
stcScriptBounds* hostBoundsOf(lua_State* L) {
  void* bounds = nullptr;
  return lua_getallocf(L, &bounds) == boundedAlloc ? static_cast<stcScriptBounds*>(bounds) : nullptr;
}

// The bounds of a state known to be the host's (its hook, its running code).
stcScriptBounds& boundsOf(lua_State* L) { return *hostBoundsOf(L); }

void boundHook(lua_State* L, lua_Debug*);

// The hook of L counts the next instructions against the budget.
void armHook(lua_State* L, const stcScriptBounds& bounds) {
  const auto byMemory = static_cast<std::int64_t>(kHookStrideBytes / std::max<std::size_t>(bounds.used, 1));
  const std::int64_t stride = std::max<std::int64_t>(1, std::min(byMemory, kHookStride));
  lua_sethook(L, boundHook, LUA_MASKCOUNT, static_cast<int>(std::clamp<std::int64_t>(bounds.budget, 1, stride)));
}

// Where the code running under the bounds is: the file and line of its innermost line of code.
void noteWhere(stcScriptBounds& bounds) {
  bounds.brokenAt[0] = '\0';
  lua_State* L = bounds.running;
  if (L == nullptr) return;
  lua_Debug where;
  for (int level = 0; lua_getstack(L, level, &where) != 0; ++level) {
    if (lua_getinfo(L, "Sl", &where) == 0 || where.currentline <= 0) continue;
    const char* source = where.source != nullptr && where.source[0] == '@' ? where.source + 1 : where.short_src;
    std::snprintf(bounds.brokenAt, sizeof bounds.brokenAt, "%s:%d", source, where.currentline);
    return;
  }
}

// Breaks the bound (when none is broken yet, noting where the code is) and has the running code
// raise at its next instruction (see boundHook). The library charges its own work in the middle of
// what it does (a stack moved to a new block before its frames are told), so where the code is is
// then noted at the next instruction, by the hook; a host function's call and an allocation (asked
// for before what it serves is changed) see whole frames, noted at once.
enum class eNote { kNow, kAtNextInstruction };

void breakBound(stcScriptBounds& bounds, const char* why, eNote note = eNote::kNow) {
  if (bounds.broken == nullptr) {
    bounds.broken = why;
    bounds.whereDue = note == eNote::kAtNextInstruction;
    if (!bounds.whereDue) noteWhere(bounds);
  }
  if (bounds.running != nullptr) platform::setLuaWorkStopping(true);
  if (bounds.running != nullptr) lua_sethook(bounds.running, boundHook, LUA_MASKCOUNT, 1);
}

// Whether the run has used its processor time. Reading the thread's processor time is a call into
// the system (microseconds on a virtual machine), the monotonic clock is not: the thread cannot
// have used more processor time since the last reading than the clock has moved since, so the
// processor time is read again only once the clock has moved as far as the time the run had left.
bool pastDeadline(stcScriptBounds& bounds) {
  bounds.workUnlooked = 0;
  const std::uint64_t now = platform::queryPerformanceCounter();
  if (now - bounds.clockSeen < bounds.deadline - bounds.processorSeen) return false;
  bounds.clockSeen = now;
  bounds.processorSeen = platform::threadProcessorTicks();
  return bounds.processorSeen >= bounds.deadline;
}

// Takes units of work off the budget of the running code; once it is spent, the bound breaks and
// the code stops at its next instruction. Every kScriptWorkPerTimeLook units it looks at the time
// too: work counted inside one instruction (a comparison of texts made of many pieces) or by host
// calls between two steps of the hook is seen by the clock as it goes. False when the work is not
// covered or the time is up.
bool chargeBounds(stcScriptBounds& bounds, std::int64_t units, eNote note = eNote::kNow) {
  if (bounds.broken != nullptr) return false;
  units = std::max<std::int64_t>(units, 0);
  if (units >= bounds.budget) {
    bounds.budget = 0;
    breakBound(bounds, kInstructionsBroken, note);
    return false;
  }
  bounds.budget -= units;
  bounds.workUnlooked += units;
  if (bounds.workUnlooked < kScriptWorkPerTimeLook || !pastDeadline(bounds)) return true;
  breakBound(bounds, kTimeBroken, note);
  return false;
}

// Units for bytes of memory asked for, by kScriptBytesPerWorkUnit, what does not make a whole unit
// carried to the next charge.
std::int64_t madeByteUnits(stcScriptBounds& bounds, std::size_t bytes) {
  bounds.madeBytes += bytes;
  const auto units = static_cast<std::int64_t>(bounds.madeBytes / kScriptBytesPerWorkUnit);
  bounds.madeBytes %= kScriptBytesPerWorkUnit;
  return units;
}

// The library's own work inside the instructions of the running code, told by the meter it charges
// (platform/lua/LuaWork.h) in ticks, kLuaTicksPerUnit to a unit of work; what does not make a whole
// unit is carried to the next time. The host's own work on the states (new states and coroutines,
// copied arguments) is charged by the host function that does it, not here. Answers the ticks the
// library may charge before it tells again: up to where the budget is spent or the time is looked
// at next; once the code is stopped, no more (its next instruction raises).
std::int64_t chargeLibraryWork(void* context, std::int64_t ticks) {
  auto& bounds = *static_cast<stcScriptBounds*>(context);
  constexpr std::int64_t kUntold = std::int64_t{1} << 60;
  if (bounds.broken != nullptr) return kUntold;
  if (bounds.hostWork) return kScriptWorkPerTimeLook * platform::kLuaTicksPerUnit;
  bounds.ticks += std::max<std::int64_t>(ticks, 0);
  const std::int64_t units = bounds.ticks / platform::kLuaTicksPerUnit;
  bounds.ticks %= platform::kLuaTicksPerUnit;
  if (!chargeBounds(bounds, units, eNote::kAtNextInstruction)) return kUntold;
  const std::int64_t next =
      std::min(bounds.budget, kScriptWorkPerTimeLook - std::min(bounds.workUnlooked, kScriptWorkPerTimeLook - 1));
  return next * platform::kLuaTicksPerUnit - bounds.ticks;
}

// Takes the instructions counted since the hook was armed off the budget, and looks at the clock.
// Once the budget is spent or a bound broken, it fires on every instruction, so an error caught by
// the script's own pcall is raised again at once, until the code gives up. The error raised is a memory error (every
// allocation is refused once a bound is broken): unlike a run-time error it calls no message handler of an xpcall,
// which would run here with the hooks off and so without any bound.
void boundHook(lua_State* L, lua_Debug*) {
  stcScriptBounds& bounds = boundsOf(L);
  platform::flushLuaWork();
  if (bounds.broken != nullptr && bounds.whereDue) {
    bounds.whereDue = false;
    noteWhere(bounds);
  }
  if (bounds.broken == nullptr) {
    bounds.budget -= lua_gethookcount(L);
    if (bounds.budget <= 0) {
      breakBound(bounds, kInstructionsBroken);
    } else if (pastDeadline(bounds)) {
      breakBound(bounds, kTimeBroken);
    } else {
      armHook(L, bounds);
      return;
    }
  }
  lua_sethook(L, boundHook, LUA_MASKCOUNT, 1);
  lua_newuserdata(L, 1);
  luaL_error(L, "%s", bounds.broken);
}

// Gives back the blocks kept for reuse that do not fit beside what the states hold and growth bytes
// more: what a script's states hold and what is kept for them stay within its memory bound together,
// the kept blocks going first when the states need the room. Between runs (a state closed, a
// coroutine collected by the host) nothing is kept.
void keepSparesWithinBound(stcScriptBounds& bounds, std::size_t growth) {
  if (bounds.runs == 0) {
    bounds.blocks.release();
    return;
  }
  const std::size_t room = bounds.limit - std::min(bounds.used, bounds.limit);
  bounds.blocks.keepAtMost(room - std::min(room, growth));
}

// The allocator of a script's states (clsScriptBlocks) with the script's memory bound. While script code runs, a growth
// past the bound is refused and breaks the bound (the next instruction raises, see boundHook), and once a bound is
// broken every growth is refused; the host's own allocations are never refused. The blocks kept for reuse count
// against the bound too, but never refuse a growth: they are given back to make room for it.
void* boundedAlloc(void* ud, void* block, std::size_t oldSize, std::size_t newSize) {
  auto& bounds = *static_cast<stcScriptBounds*>(ud);
  // Without a block the old size names the kind of object being made, not a size.
  const std::size_t held = block != nullptr ? oldSize : 0;
  if (newSize == 0) {
    bounds.blocks.resize(block, held, 0);
    bounds.used -= held;
    keepSparesWithinBound(bounds, 0);
    return nullptr;
  }
  if (bounds.running != nullptr && !bounds.hostWork && newSize > held) {
    if (bounds.broken != nullptr || newSize - held > bounds.limit - std::min(bounds.used, bounds.limit)) {
      breakBound(bounds, kMemoryBroken);
      return nullptr;
    }
    const std::int64_t units = madeByteUnits(bounds, newSize - held) + (block == nullptr ? kScriptWorkPerBlock : 0);
    if (!chargeBounds(bounds, units)) return nullptr;
  }
  keepSparesWithinBound(bounds, newSize > held ? newSize - held : 0);
  void* grown = bounds.blocks.resize(block, held, newSize);
  if (grown == nullptr) return nullptr;
  bounds.used = bounds.used - held + newSize;
  // A large block that moved is kept in its turn.
  keepSparesWithinBound(bounds, 0);
  return grown;
}

// The standard state's panic handler: reached only when the host itself misuses the state.
int reportPanic(lua_State* L) {
  const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "error object is not a string";
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message);
  std::fflush(stderr);
  return 0;
}

// Script code of thread L runs under the bounds for the guard's life (a run of its own, or a part
// of the run it is called in), the library's work inside its instructions charged to it. When it ends with a
// bound broken, the code it was called from stops at its next instruction too.
class clsRunningCode {
 public:
  explicit clsRunningCode(lua_State* L)
      : bounds_(boundsOf(L)),
        run_(bounds_),
        before_(bounds_.running),
        hostWork_(bounds_.hostWork),
        stoppingBefore_(platform::luaWorkStopping()),
        sinkBefore_(platform::setLuaWorkSink({chargeLibraryWork, &bounds_})) {
    bounds_.running = L;
    bounds_.hostWork = false;
    platform::setLuaWorkStopping(bounds_.broken != nullptr);
    armHook(L, bounds_);
  }
  ~clsRunningCode() {
    platform::flushLuaWork();
    // A bound broken inside the code's last instruction (an allocation refused raises at once): a
    // coroutine's frames stay as they were when it raised.
    if (bounds_.broken != nullptr && bounds_.whereDue) {
      bounds_.whereDue = false;
      noteWhere(bounds_);
    }
    lua_sethook(bounds_.running, nullptr, 0, 0);
    bounds_.running = before_;
    bounds_.hostWork = hostWork_;
    platform::setLuaWorkSink(sinkBefore_);
    platform::setLuaWorkStopping(stoppingBefore_);
    if (before_ != nullptr && bounds_.broken != nullptr) breakBound(bounds_, bounds_.broken);
  }
  clsRunningCode(const clsRunningCode&) = delete;
  clsRunningCode& operator=(const clsRunningCode&) = delete;

 private:
  stcScriptBounds& bounds_;
  clsScriptRun run_;
  lua_State* before_;
  bool hostWork_;
  bool stoppingBefore_;
  platform::LuaWorkSink sinkBefore_;
};

// Why a broken bound stopped the code, with where it was when it broke; empty when none is broken.
std::string brokenText(const stcScriptBounds& bounds) {
  std::string text;
  if (bounds.broken == kMemoryBroken) {
    text = "stopped at its memory limit of " + std::to_string(bounds.limit) + " bytes";
  } else if (bounds.broken == kInstructionsBroken && bounds.budgetFilled < instructionLimit()) {
    text = "stopped after the work of " + std::to_string(instructionLimit()) + " instructions over its last frames (" +
           std::to_string(workPerFrame()) + " more for each frame)";
  } else if (bounds.broken == kInstructionsBroken) {
    text = "stopped after the work of " + std::to_string(instructionLimit()) + " instructions without a yield";
  } else if (bounds.broken == kTimeBroken) {
    text = "stopped at its time limit of " + std::to_string(g_scriptTimeLimitMilliseconds) + " ms without a yield";
  } else {
    return text;
  }
  if (bounds.brokenAt[0] != '\0') text += std::string(" at ") + bounds.brokenAt;
  return text;
}

// The error value on top of L as text; the broken bound's own words when one was broken. A text is
// quoted by its start (kScriptReportTextBytes): the script's value may be as long as its memory
// bound, the report line cannot. Raises no error: a number is written here, not converted by the
// library (which allocates).
std::string errorText(lua_State* L) {
  const stcScriptBounds* bounds = hostBoundsOf(L);
  std::string broken = bounds != nullptr ? brokenText(*bounds) : std::string();
  if (!broken.empty()) return broken;
  const int type = lua_type(L, -1);
  if (type == LUA_TSTRING) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    return quotedScriptText(text, length, kScriptReportTextBytes);
  }
  if (type == LUA_TNUMBER) {
    char number[32];
    std::snprintf(number, sizeof number, LUA_NUMBER_FMT, lua_tonumber(L, -1));
    return number;
  }
  return std::string("error object is a ") + lua_typename(L, type) + " value";
}

// Reports why the code of function ended with an error. A broken bound stops the whole script
// once in a run: its script says so even past its log bound (clsScript::reportStop), so that a
// script that filled its log first still says why it ended; a function of no script, past any.
void reportEnd(const clsFunction& function, const std::string& what, const std::string& name) {
  if (function.bounds_->broken == nullptr) {
    function.report(what, name);
  } else if (function.owner_ != nullptr) {
    function.owner_->reportStop(what, name);
  } else {
    const platform::ThreadDebugOutputGate ungated(nullptr);
    function.report(what, name);
  }
}

// Calls the library function a confined one wraps (its upvalue 1) with the arguments on the
// stack; its results.
int callWrapped(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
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
  return callWrapped(L);
}

// collectgarbage ([option [, argument]]): "count" and "isrunning" as in the library; "collect"
// (the default) and "step" go through the state's memory as in the library, the collector charging
// what it marks and sweeps as it goes (platform/lua/LuaMeter.h); the options that stop or tune the
// collector (its pace is the host's) do nothing and give 0.
int confinedCollectgarbage(lua_State* L) {
  const char* option = luaL_optstring(L, 1, "collect");
  if (std::strcmp(option, "count") == 0 || std::strcmp(option, "isrunning") == 0 ||
      std::strcmp(option, "collect") == 0 || std::strcmp(option, "step") == 0) {
    return callWrapped(L);
  }
  lua_settop(L, 0);
  lua_pushinteger(L, 0);
  return 1;
}

// print (...): writes what the library's own writes (each value through the global tostring,
// separated by tabs, a line feed at the end) to the standard output, its text charged by length.
// Its bytes count against the script's log bound as the debug output does: a text past the bound
// is held back whole. Nothing is written before every value is converted.
int chargedPrint(lua_State* L) {
  const int count = lua_gettop(L);
  std::int64_t work = 0;
  for (int i = 1; i <= count; ++i) {
    work += kScriptWorkPerValue;
    if (lua_type(L, i) == LUA_TSTRING) work += static_cast<std::int64_t>(lua_rawlen(L, i)) * kScriptWorkPerByte;
  }
  if (!chargeScriptWork(L, work)) return 0;
  luaL_checkstack(L, count + 2, "too many values to print");
  lua_getglobal(L, "tostring");
  std::size_t bytes = static_cast<std::size_t>(count > 0 ? count : 1);  // the tabs and the line feed
  std::size_t lines = 1;
  for (int i = 1; i <= count; ++i) {
    lua_pushvalue(L, count + 1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (text == nullptr) return luaL_error(L, "'tostring' must return a string to 'print'");
    bytes += length;
    lines += static_cast<std::size_t>(std::count(text, text + length, '\n'));
  }
  if (!platform::admitThreadOutput(bytes, lines)) return 0;
  for (int i = 1; i <= count; ++i) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, count + 1 + i, &length);
    if (i > 1) std::fputc('\t', stdout);
    std::fwrite(text, 1, length, stdout);
  }
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return 0;
}

// tonumber (e [, base]): the library's own. With a base, a string's conversion is charged by its
// length (the library reads its characters one by one, at about an instruction's time each, where
// the host does not see them); without one it converts as arithmetic does, charged as it goes.
int chargedTonumber(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING && !lua_isnoneornil(L, 2) &&
      !chargeScriptWork(L, static_cast<std::int64_t>(lua_rawlen(L, 1)) * kScriptWorkPerByte)) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
  }
  return callWrapped(L);
}

// A reader function of load, called through here: each piece it gives is charged by its length
// (the compiler's work grows with it); once the budget is spent the chunk ends there.
int chargedReader(lua_State* L) {
  lua_settop(L, 0);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_call(L, 0, 1);
  if (lua_type(L, -1) == LUA_TSTRING &&
      !chargeScriptWork(L, static_cast<std::int64_t>(lua_rawlen(L, -1)) * kScriptWorkPerByte)) {
    lua_pushnil(L);
  }
  return 1;
}

// Gives the compiler a text line by line, counting the lines given: a bound the compiling breaks
// (a literal past the memory bound) is then known by its line.
struct stcLineReader {
  const char* next;
  const char* end;
  int lines;
};

const char* readLine(lua_State*, void* data, std::size_t* size) {
  auto& reader = *static_cast<stcLineReader*>(data);
  if (reader.next == reader.end) {
    *size = 0;
    return nullptr;
  }
  const char* line = reader.next;
  const void* newline = std::memchr(line, '\n', static_cast<std::size_t>(reader.end - line));
  reader.next = newline != nullptr ? static_cast<const char*>(newline) + 1 : reader.end;
  ++reader.lines;
  *size = static_cast<std::size_t>(reader.next - line);
  return line;
}

// Loads text as a text chunk; the function or the error value is pushed. Binary chunks are
// refused by the mode. A bound broken by the compiling is said to be broken at the line being
// compiled. Raises no error (the library's load is protected).
int loadTextChunk(lua_State* L, const std::string& text, const std::string& name) {
  const std::string chunkName = "@" + name;
  stcLineReader reader{text.data(), text.data() + text.size(), 0};
  const int status = lua_load(L, readLine, &reader, chunkName.c_str(), "t");
  stcScriptBounds* bounds = hostBoundsOf(L);
  if (status != LUA_OK && bounds != nullptr && bounds->broken != nullptr) {
    std::snprintf(bounds->brokenAt, sizeof bounds->brokenAt, "%s:%d", name.c_str(), std::max(reader.lines, 1));
  }
  return status;
}

// Pushes the compiled text file at path (a data-tree path of length bytes) and gives LUA_OK; a
// compile error pushes the error value and gives its status; a file that cannot be read (read
// false) pushes nothing and gives LUA_ERRFILE. A path longer than any the system opens names no
// file: it is not copied, only its look-up charged. The file's text lives only in here, where
// nothing raises an error, so the caller may raise once it is gone.
int pushFileChunk(lua_State* L, const char* path, std::size_t length, bool& read) {
  if (length > kScriptPathBytes) {
    read = false;
    static_cast<void>(chargeScriptWork(L, kScriptWorkPerFile));
    return LUA_ERRFILE;
  }
  std::string text;
  read = readChargedScriptFile(L, path, text);
  return read ? loadTextChunk(L, text, path) : LUA_ERRFILE;
}

// Pushes "cannot open <path>" for the path of length bytes; one longer than any path is quoted by
// its start.
void pushCannotOpen(lua_State* L, const char* path, std::size_t length) {
  if (length <= kScriptPathBytes) {
    lua_pushfstring(L, "cannot open %s", path);
    return;
  }
  const std::size_t kept = quotedScriptBytes(path, length, kScriptQuotedNameBytes);
  lua_pushliteral(L, "cannot open ");
  lua_pushlstring(L, path, kept);
  lua_pushfstring(L, "... (%f bytes left out)", static_cast<lua_Number>(length - kept));
  lua_concat(L, 3);
}

// loadfile (path [, mode [, env]]): only text files of the data tree; a refused or missing file
// gives nil and a message, as a missing file does in the standard loader.
int confinedLoadfile(lua_State* L) {
  std::size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  const bool hasEnv = !lua_isnone(L, 3);
  bool read = false;
  if (pushFileChunk(L, path, length, read) != LUA_OK) {
    if (!read) pushCannotOpen(L, path, length);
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
  std::size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  lua_settop(L, 1);
  bool read = false;
  if (pushFileChunk(L, path, length, read) != LUA_OK) {
    if (!read) {
      luaL_where(L, 1);
      pushCannotOpen(L, path, length);
      lua_concat(L, 2);
    }
    return lua_error(L);
  }
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

// load (chunk [, name [, mode [, env]]]): the base library's own load, always in text mode; the
// compiling is charged by the length of the text, given whole or by a reader function.
int textOnlyLoad(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING &&
      !chargeScriptWork(L, static_cast<std::int64_t>(lua_rawlen(L, 1)) * kScriptWorkPerByte)) {
    lua_settop(L, 0);
    return 0;
  }
  if (lua_type(L, 1) == LUA_TFUNCTION) {
    lua_pushvalue(L, 1);
    lua_pushcclosure(L, chargedReader, 1);
    lua_replace(L, 1);
  }
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  return callWrapped(L);
}

void confineLibrary(lua_State* L) {
  lua_getglobal(L, "setmetatable");
  lua_pushcclosure(L, setmetatableWithoutFinaliser, 1);
  lua_setglobal(L, "setmetatable");
  lua_getglobal(L, "collectgarbage");
  lua_pushcclosure(L, confinedCollectgarbage, 1);
  lua_setglobal(L, "collectgarbage");
  lua_pushcfunction(L, chargedPrint);
  lua_setglobal(L, "print");
  lua_getglobal(L, "tonumber");
  lua_pushcclosure(L, chargedTonumber, 1);
  lua_setglobal(L, "tonumber");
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

std::shared_ptr<stcScriptBounds> makeScriptBounds() {
  auto bounds = std::make_shared<stcScriptBounds>();
  bounds->limit = g_scriptMemoryLimit;
  return bounds;
}

clsScriptRun::clsScriptRun(stcScriptBounds& bounds) : bounds_(bounds) {
  if (bounds_.runs++ > 0) return;
  bounds_.budget = bounds_.workInHand < 0 ? instructionLimit() : std::min(bounds_.workInHand, instructionLimit());
  bounds_.budgetFilled = bounds_.budget;
  bounds_.clockSeen = platform::queryPerformanceCounter();
  bounds_.processorSeen = platform::threadProcessorTicks();
  bounds_.deadline =
      bounds_.processorSeen + std::uint64_t{g_scriptTimeLimitMilliseconds} * (platform::kPerformanceFrequency / 1000);
  bounds_.callsUnlooked = 0;
  bounds_.workUnlooked = 0;
  bounds_.ticks = 0;
  bounds_.madeBytes = 0;
  bounds_.broken = nullptr;
  bounds_.whereDue = false;
  bounds_.brokenAt[0] = '\0';
  outermost_ = true;
  // Shared when the bounds are: what the code asks for that is done later (a change over frames, a
  // queued save) keeps the script's log bound for its lines.
  const std::shared_ptr<stcScriptBounds> shared = bounds_.weak_from_this().lock();
  outerGate_ =
      shared != nullptr
          ? platform::setThreadDebugOutputGate(std::shared_ptr<platform::DebugOutputGate>(shared, &bounds_.log))
          : platform::setThreadDebugOutputGate(&bounds_.log);
}

clsScriptRun::~clsScriptRun() {
  --bounds_.runs;
  if (!outermost_) return;
  platform::setThreadDebugOutputGate(outerGate_);
  const std::int64_t inHand = bounds_.workInHand < 0 ? instructionLimit() : bounds_.workInHand;
  bounds_.workInHand =
      std::max<std::int64_t>(inHand - (bounds_.budgetFilled - std::max<std::int64_t>(bounds_.budget, 0)), 0);
  // Between runs the script keeps only the memory its states hold.
  bounds_.blocks.release();
}

// The library's work before the host's is the running code's, its work meanwhile the host's.
clsScriptHostWork::clsScriptHostWork(stcScriptBounds& bounds) : bounds_(bounds), before_(bounds.hostWork) {
  platform::flushLuaWork();
  bounds_.hostWork = true;
}

clsScriptHostWork::~clsScriptHostWork() {
  platform::flushLuaWork();
  bounds_.hostWork = before_;
  if (bounds_.running != nullptr && bounds_.used > bounds_.limit) breakBound(bounds_, kMemoryBroken);
}

clsScriptHostTime::clsScriptHostTime(lua_State* L) {
  stcScriptBounds* bounds = hostBoundsOf(L);
  if (bounds == nullptr || bounds->running == nullptr || bounds->offClock) return;
  bounds_ = bounds;
  bounds_->offClock = true;
  start_ = platform::threadProcessorTicks();
}

// The deadline moves on by the processor time the work took, and the time is seen afresh: what the
// run used before the work and uses after it still counts.
clsScriptHostTime::~clsScriptHostTime() {
  if (bounds_ == nullptr) return;
  bounds_->offClock = false;
  const std::uint64_t now = platform::threadProcessorTicks();
  bounds_->deadline += now - start_;
  bounds_->processorSeen = now;
  bounds_->clockSeen = platform::queryPerformanceCounter();
}

bool chargeScriptWork(lua_State* L, std::int64_t units) {
  stcScriptBounds* bounds = hostBoundsOf(L);
  return bounds == nullptr || bounds->running == nullptr || chargeBounds(*bounds, units);
}

bool holdScriptMemory(lua_State* L, std::size_t bytes) {
  stcScriptBounds* bounds = hostBoundsOf(L);
  if (bounds == nullptr || bounds->running == nullptr) return true;
  if (bounds->broken != nullptr || bytes > bounds->limit - std::min(bounds->used, bounds->limit)) {
    breakBound(*bounds, kMemoryBroken);
    return false;
  }
  bounds->used += bytes;
  bounds->hostHeld += bytes;
  return true;
}

void checkScriptTime(lua_State* L) {
  stcScriptBounds* bounds = hostBoundsOf(L);
  if (bounds == nullptr || bounds->running == nullptr || bounds->broken != nullptr) return;
  if (++bounds->callsUnlooked < kScriptCallsPerTimeLook) return;
  bounds->callsUnlooked = 0;
  if (pastDeadline(*bounds)) breakBound(*bounds, kTimeBroken);
}

namespace {

// An interface function (its upvalue 1, its name upvalue 2) called with the clock looked at
// afterwards. The function runs in this call's own frame: it must use no upvalues of its own. In a
// state the host did not make it has no bounds to work under and no script to work for: it raises
// an error instead.
int timedScriptFunction(lua_State* L) {
  if (hostBoundsOf(L) == nullptr) {
    return luaL_error(L, "%s: the script interface works only in a state the script host made",
                      lua_tostring(L, lua_upvalueindex(2)));
  }
  if (!chargeScriptWork(L, kScriptWorkPerCall)) return 0;
  const lua_CFunction function = lua_tocfunction(L, lua_upvalueindex(1));
  const int results = function(L);
  checkScriptTime(L);
  return results;
}

}  // namespace

void pushTimedScriptFunction(lua_State* L, const char* name, int (*function)(lua_State*)) {
  lua_pushcfunction(L, function);
  lua_pushstring(L, name);
  lua_pushcclosure(L, timedScriptFunction, 2);
}

void tickScriptWork(stcScriptBounds& bounds) {
  if (bounds.workInHand >= 0) bounds.workInHand = std::min(bounds.workInHand + workPerFrame(), instructionLimit());
}

void releaseScriptHostMemory(stcScriptBounds& bounds, std::size_t bytes) {
  bytes = std::min({bytes, bounds.hostHeld, bounds.used});
  bounds.used -= bytes;
  bounds.hostHeld -= bytes;
}

void releaseScriptHostMemory(stcScriptBounds& bounds) {
  bounds.used -= std::min(bounds.hostHeld, bounds.used);
  bounds.hostHeld = 0;
}

std::size_t quotedScriptBytes(const char* text, std::size_t length, std::size_t most) {
  if (length <= most) return length;
  // A byte 10xxxxxx continues a character begun before it: the cut goes before that character
  // (of at most four bytes).
  std::size_t kept = most;
  for (int back = 0; back < 3 && kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80; ++back) --kept;
  return kept;
}

std::string quotedScriptText(const char* text, std::size_t length, std::size_t most) {
  const std::size_t kept = quotedScriptBytes(text, length, most);
  std::string quoted(text, kept);
  if (kept < length) quoted += "... (" + std::to_string(length - kept) + " bytes left out)";
  return quoted;
}

void reportScriptProblem(lua_State* L, const std::string& what) {
  // Said by the script whose code it is (counted when repeated), or on its own without one.
  const clsFunction* function = clsFunction::ofState(L);
  if (function != nullptr) {
    function->report(what, L == function->thread_ ? function->functionName_ : std::string());
  } else {
    Dovk::Core::debugPrintf("%s\n", what.c_str());
  }
}

bool readChargedScriptFile(lua_State* L, const std::string& path, std::string& out) {
  out.clear();
  if (!chargeScriptWork(L, kScriptWorkPerFile)) return false;
  std::string refusal;
  bool read = false;
  {
    const clsScriptHostTime offTheClock(L);
    read = readScriptFile(path, out, &refusal);
  }
  if (!read) {
    if (!refusal.empty()) reportScriptProblem(L, refusal);
    return false;
  }
  if (chargeScriptWork(L, static_cast<std::int64_t>(out.size()) * kScriptWorkPerByte)) return true;
  out.clear();
  return false;
}

bool runScriptChunk(lua_State* L, const std::string& text, const std::string& name, std::string& error) {
  const int top = lua_gettop(L);
  const bool ok = loadTextChunk(L, text, name) == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK;
  if (!ok) error = errorText(L);
  lua_settop(L, top);
  return ok;
}

clsFunction::clsFunction(clsScript* owner, std::shared_ptr<stcScriptBounds> bounds)
    : owner_(owner), bounds_(bounds != nullptr ? std::move(bounds) : makeScriptBounds()) {
  luaState_ = lua_newstate(boundedAlloc, bounds_.get());
  lua_atpanic(luaState_, reportPanic);
  lua_pushlightuserdata(luaState_, this);
  lua_rawsetp(luaState_, LUA_REGISTRYINDEX, &kFunctionKey);
  luaL_requiref(luaState_, "_G", luaopen_base, 1);
  lua_pop(luaState_, 1);
  confineLibrary(luaState_);
  registerScriptApi(luaState_);
}

clsFunction::~clsFunction() {
  if (luaState_ != nullptr) lua_close(luaState_);
}

clsFunction* clsFunction::ofState(lua_State* L) {
  if (!lua_checkstack(L, 1)) return nullptr;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kFunctionKey);
  auto* function = static_cast<clsFunction*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return function;
}

bool clsFunction::load(const std::string& path) {
  lua_settop(luaState_, 0);
  path_ = path;
  std::string text;
  if (!readChargedScriptFile(luaState_, path, text)) return false;
  return loadText(text, path);
}

bool clsFunction::loadText(const std::string& text, const std::string& name) {
  lua_settop(luaState_, 0);
  path_ = name;
  std::string error;
  bool ok = false;
  {
    const clsRunningCode running(luaState_);
    ok = runScriptChunk(luaState_, text, name, error);
  }
  if (!ok) reportEnd(*this, error, "");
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
  if (owner_ != nullptr && !owner_->pacedThisFrame()) return true;
  const int arguments = started_ ? 0 : lua_gettop(thread_) - 1;
  started_ = true;
  int status = LUA_OK;
  {
    const clsRunningCode running(thread_);
    status = lua_resume(thread_, nullptr, std::max(arguments, 0));
  }
  const bool broken = bounds_->broken != nullptr;
  if ((status != LUA_OK && status != LUA_YIELD) || broken) reportEnd(*this, errorText(thread_), functionName_);
  lua_settop(thread_, 0);
  if (status == LUA_YIELD && !broken) return true;
  running_ = false;
  return false;
}

void clsFunction::report(const std::string& what, const std::string& function) const {
  if (owner_ != nullptr) {
    owner_->report(what, function);
  } else if (function.empty()) {
    Dovk::Core::debugPrintf("script %s: %s\n", path_.c_str(), what.c_str());
  } else {
    Dovk::Core::debugPrintf("script %s (%s): %s\n", path_.c_str(), function.c_str(), what.c_str());
  }
}

}  // namespace Tavrin
