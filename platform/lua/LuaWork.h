#pragma once
// The work the Lua library does inside its own instructions, told to whoever runs code in it. The
// game compiles the library from its source with a patch of its own (cmake/Lua.cmake) that charges
// the work where it is done to the calling thread's meter (platform/lua/LuaMeter.h): bytes of
// strings compared, hashed and copied; strings made; values the virtual machine copies; slots of
// tables walked and made; steps through chains of metatables; the collector's marking and sweeping.
// The meter tells the thread's sink the ticks charged, in steps the sink chooses.
//
// The library's string hashes are seeded with one fixed seed instead of one made from the clock and
// the addresses of the run: the layout of its string table and of every table, and with it the work
// a lookup does, are the same in every run and every build. And they go over every byte of a
// string (the library's own take one byte in length / 32 + 1, so that numbered lines of text would
// share a hash by the thousand).
#include <cstddef>
#include <cstdint>

#include "platform/lua/LuaMeter.h"

namespace platform {

enum class eLuaWork {
  kBytesCompared = DOVK_LUA_BYTES_COMPARED,
  kBytesHashed = DOVK_LUA_BYTES_HASHED,
  kBytesCopied = DOVK_LUA_BYTES_COPIED,
  kBytesConverted = DOVK_LUA_BYTES_CONVERTED,
  kLibraryCalls = DOVK_LUA_LIBRARY_CALLS,
  kNumberTexts = DOVK_LUA_NUMBER_TEXTS,
  kStrings = DOVK_LUA_STRINGS,
  kValues = DOVK_LUA_VALUES,
  kSlotsWalked = DOVK_LUA_SLOTS_WALKED,
  kEntriesFollowed = DOVK_LUA_ENTRIES_FOLLOWED,
  kSlotsMade = DOVK_LUA_SLOTS_MADE,
  kMetaSteps = DOVK_LUA_META_STEPS,
  kLengthLookups = DOVK_LUA_LENGTH_LOOKUPS,
  kCollectorMarked = DOVK_LUA_GC_MARKED,
  kCollectorSwept = DOVK_LUA_GC_SWEPT,
};
constexpr std::size_t kLuaWorkKinds = DOVK_LUA_WORK_KINDS;
constexpr std::int64_t kLuaTicksPerUnit = DOVK_LUA_TICKS_PER_UNIT;

// Told the ticks the library charged on the thread since the sink was last told; answers how many
// it may charge before it is told again (at least one). It runs inside the library's instructions:
// it must not call into the state that runs (except to read where it is or to set its hook) nor
// raise an error.
struct LuaWorkSink {
  std::int64_t (*charged)(void* context, std::int64_t ticks) = nullptr;
  void* context = nullptr;
};

// Tells the sink of the calling thread the ticks charged since it was last told, then makes sink
// the thread's (an empty one: nobody is told) and gives back the one before.
LuaWorkSink setLuaWorkSink(LuaWorkSink sink);

// Tells the sink of the calling thread the ticks charged since it was last told.
void flushLuaWork();

// Whether the code running on the thread is being stopped: loops that may end early with an answer
// that means nothing then do (see luai_workstopping).
void setLuaWorkStopping(bool stopping);
bool luaWorkStopping();

// The amount of a kind of work the thread has charged, ever.
std::uint64_t luaWorkTold(eLuaWork kind);

}  // namespace platform
