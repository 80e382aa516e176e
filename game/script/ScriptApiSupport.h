#pragma once
// What the groups of interface functions share: the registration of a group, the reading of
// the arguments that several functions take alike, and the answers. Every function of a group
// follows the host's common frame: it finds its script by the calling state (and answers nothing
// without one), reads all of its arguments, empties its stack and only then pushes its results.
// Main thread only.
#include <cstddef>
#include <initializer_list>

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

// Degrees to the radians the game uses, and back.
constexpr float kScriptRadiansPerDegree = 3.14159265358979323846f / 180.0f;
constexpr float kScriptDegreesPerRadian = 180.0f / 3.14159265358979323846f;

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

// True while the player skips the running event.
bool scriptEventSkipping();

}  // namespace Tavrin
