#pragma once
// The arguments of a call of the script interface and its answer, read and made alike by every
// function of the interface: arguments by position from 1; a number is the value as a number when
// it is one or a string that converts, else 0 (also when absent); an integer is that number
// truncated toward zero to 32 bits; a float that number rounded to single precision; a boolean is
// false for nil and false; a string is the value's text (numbers become their text, anything else
// the empty text), of which the host copies no more than it can use. Results are pushed after every
// argument was read, on an emptied stack. Main thread only.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "game/script/Function.h"
#include "game/world/WorldMath.h"

struct lua_State;

namespace Tavrin {

class clsObject;
class clsScript;

double scriptNumberArg(lua_State* L, int index);
std::int32_t scriptIntArg(lua_State* L, int index);
float scriptFloatArg(lua_State* L, int index);
bool scriptBoolArg(lua_State* L, int index);
// The first bytes of a string or number argument's text, at most `most` of them (empty for other
// values): only those are copied, charged by their length as work of the code running on L; empty
// too when the budget cannot cover them (the code then stops).
std::string scriptTextArg(lua_State* L, int index, std::size_t most);
// A name given to the interface function call (a sound event, a bank, a file, a function...): a
// string or number argument as text, empty for other values. A name longer than `most` bytes
// (kScriptNameBytes; kScriptPathBytes for a path) names nothing the call takes: it is refused
// without being copied, and the script says so with its start quoted (reportScriptProblem). Either
// way it is charged by its length as work of the code running on L, as a copy of it is, so that no
// loop is cheaper for its names being longer. Nothing (the caller answers nothing) when it is
// refused or the budget cannot cover it (the code then stops).
std::optional<std::string> scriptNameArg(lua_State* L, int index, const char* call,
                                         std::size_t most = kScriptNameBytes);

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

// The three float arguments from index on as an offset, w 1.
clsVector3 scriptOffsetArg(lua_State* L, int index);
// The position of base id (clsScript::getPosition) plus the offset at index, w 1.
clsVector3 scriptTargetArg(const clsScript& script, lua_State* L, int baseIndex, int offsetIndex);

// True when every value is a finite number: positions and velocities that reach the physics
// world must be (the library asserts on them).
bool scriptAllFinite(std::initializer_list<float> values);

// A duration argument in units of two frames as frames, kept inside the int range.
int scriptDoubledFrames(int units);

// Empties the stack; no result.
int scriptAnswerNothing(lua_State* L);
// Empties the stack, pushes the value.
int scriptAnswerBool(lua_State* L, bool value);
int scriptAnswerNumbers(lua_State* L, std::initializer_list<double> values);

}  // namespace Tavrin
