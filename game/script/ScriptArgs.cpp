#include "game/script/ScriptArgs.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

#include "game/script/Function.h"
#include "game/script/Script.h"

namespace Tavrin {

double scriptNumberArg(lua_State* L, int index) {
  // A string is converted by the library, which charges the bytes it goes through.
  int isNumber = 0;
  const double value = lua_tonumberx(L, index, &isNumber);
  return isNumber != 0 ? value : 0.0;
}

std::int32_t scriptIntArg(lua_State* L, int index) {
  const double value = std::trunc(scriptNumberArg(L, index));
  // Outside the 64-bit range (and NaN) a conversion has no defined value; such a number has no
  // low 32 bits worth keeping either.
  if (!(std::fabs(value) < 9.2e18)) return 0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)));
}

float scriptFloatArg(lua_State* L, int index) { return static_cast<float>(scriptNumberArg(L, index)); }

bool scriptBoolArg(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

namespace {

// The text of a string or number argument, with its length; null for other values. No object of
// the host's is alive here: turning a number into text may raise an error.
const char* argumentText(lua_State* L, int index, std::size_t& length) {
  length = 0;
  const int type = lua_type(L, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return nullptr;
  // lua_tolstring turns a number argument into text in place, which is what the caller sees too.
  return lua_tolstring(L, index, &length);
}

}  // namespace

std::string scriptTextArg(lua_State* L, int index, std::size_t most) {
  std::size_t length = 0;
  const char* text = argumentText(L, index, length);
  length = std::min(length, most);
  if (text == nullptr || !chargeScriptWork(L, static_cast<std::int64_t>(length) * kScriptWorkPerByte)) return {};
  return std::string(text, length);
}

std::optional<std::string> scriptNameArg(lua_State* L, int index, const char* call, std::size_t most) {
  std::size_t length = 0;
  const char* text = argumentText(L, index, length);
  if (text == nullptr) return std::string();
  if (!chargeScriptWork(L, static_cast<std::int64_t>(length) * kScriptWorkPerByte)) return std::nullopt;
  if (length <= most) return std::string(text, length);
  const std::size_t quoted = quotedScriptBytes(text, length, kScriptQuotedNameBytes);
  reportScriptProblem(L, std::string(call) + ": a name of " + std::to_string(length) +
                             " bytes is refused, longer than any it takes (" + std::to_string(most) + " bytes): \"" +
                             std::string(text, quoted) + "...\"");
  return std::nullopt;
}

clsObject* scriptObjectArg(lua_State* L, int index, clsScript** scriptOut) {
  clsScript* script = clsScript::findScriptByState(L);
  if (scriptOut != nullptr) *scriptOut = script;
  return script != nullptr ? script->findObject(scriptIntArg(L, index)) : nullptr;
}

clsObject* scriptObjectArg(lua_State* L, int index, const clsScript** scriptOut) {
  clsScript* script = nullptr;
  clsObject* object = scriptObjectArg(L, index, &script);
  if (scriptOut != nullptr) *scriptOut = script;
  return object;
}

std::uint32_t scriptColourArg(lua_State* L, int index, eScriptColourChannels channels) {
  std::uint32_t bytes[4] = {};
  for (int i = 0; i < 4; ++i) {
    const std::int32_t value = scriptIntArg(L, index + i);
    bytes[i] =
        static_cast<std::uint32_t>(channels == eScriptColourChannels::kClamped ? std::clamp(value, 0, 255) : value);
  }
  return clsColor::fromBytes(bytes[0], bytes[1], bytes[2], bytes[3]).value;
}

clsVector3 scriptOffsetArg(lua_State* L, int index) {
  return clsVector3{scriptFloatArg(L, index), scriptFloatArg(L, index + 1), scriptFloatArg(L, index + 2), 1.0f};
}

clsVector3 scriptTargetArg(const clsScript& script, lua_State* L, int baseIndex, int offsetIndex) {
  const clsVector3 base = script.getPosition(scriptIntArg(L, baseIndex));
  const clsVector3 offset = scriptOffsetArg(L, offsetIndex);
  return clsVector3{base.x + offset.x, base.y + offset.y, base.z + offset.z, 1.0f};
}

bool scriptAllFinite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

int scriptDoubledFrames(int units) {
  const long long frames = static_cast<long long>(units) * 2;
  if (frames > INT_MAX) return INT_MAX;
  if (frames < INT_MIN) return INT_MIN;
  return static_cast<int>(frames);
}

int scriptAnswerNothing(lua_State* L) {
  lua_settop(L, 0);
  return 0;
}

int scriptAnswerBool(lua_State* L, bool value) {
  lua_settop(L, 0);
  lua_pushboolean(L, value ? 1 : 0);
  return 1;
}

int scriptAnswerNumbers(lua_State* L, std::initializer_list<double> values) {
  lua_settop(L, 0);
  for (const double value : values) lua_pushnumber(L, value);
  return static_cast<int>(values.size());
}

}  // namespace Tavrin
