#pragma once
// The functions scripts call, registered as globals of every new script state. The argument
// rules all of them share and the readers of their arguments live in ScriptArgs.h. Main thread
// only.
#include <array>
#include <string_view>

#include "game/script/ScriptArgs.h"

struct lua_State;

namespace Tavrin {

// The global number of two-frame units: durations in those units last n x WAIT_RATE yields.
constexpr double kScriptWaitRate = 2.0;

// Registers every interface name as a global function of L, then WAIT_RATE.
void registerScriptApi(lua_State* L);

// The functions the host itself answers.
inline constexpr std::array<std::string_view, 6> kScriptHostFunctions = {
    "Include", "Yield", "CallFunction", "DeleteFunction", "IsCallFunction", "GetArg"};
// The rest of the interface. The groups built so far replace their names (ScriptApiSupport.h);
// every other name does nothing and returns no result, as for an id that is not bound.
extern const std::array<std::string_view, 143> kScriptStageFunctions;

}  // namespace Tavrin
