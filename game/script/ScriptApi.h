#pragma once
// The functions scripts call, registered as globals of every new script state, with the argument
// rules all of them share: arguments by position from 1; a number is the value as a number when
// it is one or a string that converts, else 0 (also when absent); an integer is that number
// truncated toward zero to 32 bits; a boolean is false for nil and false; a string is the value's
// text (numbers become their text, anything else the empty text). Results are pushed after every
// argument was read, on an emptied stack. Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

double scriptNumberArg(lua_State* L, int index);
std::int32_t scriptIntArg(lua_State* L, int index);
float scriptFloatArg(lua_State* L, int index);
bool scriptBoolArg(lua_State* L, int index);
// A string or number argument as text (empty for other values), its copy charged by its length as
// work of the code running on L: empty too when the budget cannot cover it (the code then stops).
std::string scriptStringArg(lua_State* L, int index);

}  // namespace Tavrin
