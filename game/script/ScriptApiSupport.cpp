/*
 * Registers a group's entries one by one as Lua globals, turns the length of a search into a work
 * charge, and reports event skipping as false while there is no demo controller.
 */
#include "game/script/ScriptApiSupport.h"

#include <lua.hpp>

#include "game/script/DemoController.h"
#include "game/script/Function.h"

namespace Tavrin {

void registerScriptApiEntries(lua_State* L, const stcScriptApiEntry* entries, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    pushTimedScriptFunction(L, entries[i].name, entries[i].function);
    lua_setglobal(L, entries[i].name);
  }
}

bool scriptChargeSearch(lua_State* L, std::size_t entries) {
  return chargeScriptWork(L, static_cast<std::int64_t>(entries) * kScriptWorkPerItem);
}

bool scriptEventSkipping() { return g_demoController != nullptr && g_demoController->skipping_; }

}  // namespace Tavrin
