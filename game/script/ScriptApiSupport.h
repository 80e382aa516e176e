#pragma once
// What the groups of interface functions share: the registration of a group, the charges of the
// searches they make, and (through ScriptArgs.h, their one home) the readers of their arguments
// and their answers. Every function of a group follows the host's common frame: it finds its
// script by the calling state (and answers nothing without one), reads all of its arguments,
// empties its stack and only then pushes its results. Main thread only.
#include <cstddef>
#include <cstdint>

#include "game/script/Function.h"
#include "game/script/ScriptArgs.h"

struct lua_State;

namespace Tavrin {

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
