#pragma once
// What the groups of interface functions share: the registration of a group, the reading of
// the arguments that several functions take alike, and the answers. Every function of a group
// follows the host's common frame: it finds its script by the calling state (and answers nothing
// without one), reads all of its arguments, empties its stack and only then pushes its results.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "game/script/Function.h"
#include "game/world/WorldMath.h"

struct lua_State;

namespace Tavrin {

class clsObject;
class clsScript;

using ScriptCFunction = int (*)(lua_State*);

struct stcScriptApiEntry {
  const char* name;
  ScriptCFunction function;
};

// Stores each entry as a global function of L (a name registered before is replaced).
void registerScriptApiEntries(lua_State* L, const stcScriptApiEntry* entries, std::size_t count);

// The groups; each replaces the placeholders of its own names.
void registerScriptFlowApi(lua_State* L);
void registerScriptCameraApi(lua_State* L);
void registerScriptMotionApi(lua_State* L);
void registerScriptParticleApi(lua_State* L);
void registerScriptCharacterApi(lua_State* L);
void registerScriptLookApi(lua_State* L);
void registerScriptGimmickApi(lua_State* L);

// The object bound to the id argument at index in the calling script; null (the caller answers
// nothing) without a script or a binding. The script goes to scriptOut when asked for.
clsObject* scriptObjectArg(lua_State* L, int index, const clsScript** scriptOut = nullptr);
// The same, for a caller that changes the script (the objects it makes for it).
clsObject* scriptObjectArg(lua_State* L, int index, clsScript** scriptOut);

// How the channel arguments of a colour become bytes: their low 8 bits, or clamped to 0..255.
enum class eScriptColourChannels { kLowByte, kClamped };
// Four channel arguments from index on (red, green, blue, alpha) as one colour word, red in the
// lowest byte.
std::uint32_t scriptColourArg(lua_State* L, int index,
                              eScriptColourChannels channels = eScriptColourChannels::kLowByte);

// True when every value is a finite number: positions and velocities that reach the physics
// world must be (the library asserts on them).
bool scriptAllFinite(std::initializer_list<float> values);

// The three float arguments from index on as an offset, w 1.
clsVector3 scriptOffsetArg(lua_State* L, int index);
// The position of base id (clsScript::getPosition) plus the offset at index, w 1.
clsVector3 scriptTargetArg(const clsScript& script, lua_State* L, int baseIndex, int offsetIndex);

// A duration in units of two frames as frames, kept inside the int range.
int scriptDoubledFrames(int units);

// Empties the stack; no result.
int scriptAnswerNothing(lua_State* L);
// Empties the stack, pushes the value.
int scriptAnswerBool(lua_State* L, bool value);
int scriptAnswerNumbers(lua_State* L, std::initializer_list<double> values);

// Charges the search of a list of that many entries (kScriptWorkPerItem each) to the code
// running on L; false when the budget cannot cover it (chargeScriptWork), the caller then
// answering nothing.
bool scriptChargeSearch(lua_State* L, std::size_t entries);

// Whether the code running on L may add id to one of its script's id tables: an id already in it
// may always be bound again; a new one holds memory of the script (holdScriptMemory), refused
// past the memory bound.
template <class Table>
bool scriptMayAddId(lua_State* L, const Table& table, int id) {
  return table.count(id) != 0 || holdScriptMemory(L, kScriptBytesPerEntry);
}

// True while the player skips the running event.
bool scriptEventSkipping();

}  // namespace Tavrin
