/*
 * Gives a Lua state the global functions and the one global number that game scripts work with.
 * Registration goes from general to special: the functions answered here, then a do-nothing answer
 * for each stage name, then the group registrars that put working functions over those names, and
 * last WAIT_RATE. At call time the lua_State is the sole link back to the host, so a function that
 * needs its script looks it up from L and answers nothing when there is none. CallFunction,
 * DeleteFunction and IsCallFunction share that script's function pool and charge their work before
 * touching it, so a refused charge leaves the pool as it was. Yield hands control back from the
 * running coroutine, and GetArg reads the argument block the script holds.
 */
#include "game/script/ScriptApi.h"

#include <lua.hpp>

#include <optional>
#include <string>

#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/script/ScriptApiSupport.h"
#include "game/script/ScriptArgs.h"
#include "game/script/ScriptFile.h"

namespace Tavrin {

// The order has no meaning, since registration just walks the list. The size is part of the type
// and has to agree with the declaration in the header: a name too many does not compile, while one
// too few leaves an empty name at the end that would be registered as well. A name added here
// without a group function behind it can be called by scripts but does nothing.
const std::array<std::string_view, 143> kScriptStageFunctions = {"GetPos",
                                                                 "GetDistancePos",
                                                                 "GetDistance",
                                                                 "GetDistance2D",
                                                                 "GetAngle2D",
                                                                 "SetObject",
                                                                 "SetMovePoint",
                                                                 "GetFlag",
                                                                 "SetRangeFlag",
                                                                 "Random",
                                                                 "GetLanguage",
                                                                 "ControllerIsDown",
                                                                 "IsLoading",
                                                                 "IsTitleEnable",
                                                                 "Title",
                                                                 "Save",
                                                                 "NextStage",
                                                                 "CallStage",
                                                                 "CallStageLoadEnd",
                                                                 "FinalizeStage",
                                                                 "StageClear",
                                                                 "BossClear",
                                                                 "IsCalledCollection",
                                                                 "ReserveDemo",
                                                                 "PauseSE",
                                                                 "ResumeSE",
                                                                 "Slow",
                                                                 "CameraMove",
                                                                 "CameraMoveEx",
                                                                 "CameraMoveMidPos",
                                                                 "CameraVib",
                                                                 "Fade",
                                                                 "FadeEx",
                                                                 "CurtainSetVisible",
                                                                 "CurtainSeq",
                                                                 "CurtainSetZ",
                                                                 "SetPostEffectSequence",
                                                                 "BGSeq",
                                                                 "EffectPlay",
                                                                 "EffectRot",
                                                                 "EffectRotAbs",
                                                                 "EffectScale",
                                                                 "EffectFadeAlpha",
                                                                 "CharWalk",
                                                                 "CharWalkIsEnd",
                                                                 "CharWalkEnd",
                                                                 "CharSetWalkAccele",
                                                                 "CharSetAutoChangeWalkAccele",
                                                                 "CharAddVelocity",
                                                                 "CharSetVelocity",
                                                                 "CharGetVelocity",
                                                                 "CharMove",
                                                                 "CharMoveMidPos",
                                                                 "CharSetPos",
                                                                 "CharRot",
                                                                 "CharRotAbs",
                                                                 "CharRotFix",
                                                                 "CharSetGravity",
                                                                 "CharSetBodyActive",
                                                                 "CharSetCategoryBits",
                                                                 "CharSetCategoryBit",
                                                                 "CharSetMaskBit",
                                                                 "CharChangeCategoryBit",
                                                                 "CharChangeMaskBit",
                                                                 "CharSetCollisionType",
                                                                 "CharSetLayer",
                                                                 "CharSetEnable",
                                                                 "CharGetEnable",
                                                                 "CharIsGround",
                                                                 "CharIsGentleGround",
                                                                 "CharGetCenterPos",
                                                                 "CharSetTrace",
                                                                 "CharSetTraceDirect",
                                                                 "CharDeleteTrace",
                                                                 "CharTraceScale",
                                                                 "CharTraceRot",
                                                                 "CharTraceRotAbs",
                                                                 "CharAnm",
                                                                 "CharAnmSeq",
                                                                 "CharGetAnmSeq",
                                                                 "CharAnmFrame",
                                                                 "CharAnmSpeed",
                                                                 "CharAnmIsStop",
                                                                 "CharSpriteShift",
                                                                 "CharScale",
                                                                 "CharGetScale",
                                                                 "CharLayerScale",
                                                                 "CharSetLayerVisible",
                                                                 "CharSetAnmGroup",
                                                                 "CharFade",
                                                                 "CharFadeLayer",
                                                                 "CharAngle",
                                                                 "CharGetAngle",
                                                                 "CharSetVisible",
                                                                 "CharSetCliping",
                                                                 "CharSetHeadLayersView",
                                                                 "CharSetColor",
                                                                 "CharSetObjectColor",
                                                                 "CharSetViewColor",
                                                                 "CharGetColor",
                                                                 "CharSetControl",
                                                                 "CharSetState",
                                                                 "ChangeColorAction",
                                                                 "CharLift",
                                                                 "CharFinalizeLift",
                                                                 "Put",
                                                                 "CharIsLifting",
                                                                 "LiftingObjectIsGirl",
                                                                 "CharIsThrowing",
                                                                 "CharIsGirl",
                                                                 "CharIsGiant",
                                                                 "Water",
                                                                 "ParticleEntry",
                                                                 "ParticleStart",
                                                                 "ParticleSetRange",
                                                                 "ParticleSetSpeed",
                                                                 "ParticleSetDispersion",
                                                                 "ParticleSetGravity",
                                                                 "ParticleSetRangeAngle",
                                                                 "ParticleFadeScale",
                                                                 "ParticleFadeColor",
                                                                 "ParticleSetBlend",
                                                                 "ParticleSetTexture",
                                                                 "ParticleTraceSet",
                                                                 "ParticleTraceDelete",
                                                                 "ParticleTraceScale",
                                                                 "ParticleChase",
                                                                 "ParticleSetUseZ",
                                                                 "ParticleSet2DMode",
                                                                 "ParticleDelete",
                                                                 "ParticleDeleteAll",
                                                                 "ParticleStartBox2D",
                                                                 "PostEvent",
                                                                 "PostTrigger",
                                                                 "PostMusicEvent",
                                                                 "LoadSoundBank",
                                                                 "UnloadSoundBank",
                                                                 "GimmickSetState",
                                                                 "CharSetActiveAction",
                                                                 "CreateGimmick",
                                                                 "CreateLiquid",
                                                                 "CreateBlood",
                                                                 "CreateJoint"};

namespace {

// Include (name): runs "data/script/" + name once in the calling state; a refused, missing or
// failing file changes nothing (a failing one is reported by the running script). Its text lives
// only across calls that raise no error.
int scriptInclude(lua_State* L) {
  // The name is copied into a C++ string first, because clearing the stack on the next step takes
  // away the Lua value it came from.
  const std::optional<std::string> name = scriptNameArg(L, 1, "Include", kScriptPathBytes);
  // The included chunk starts from an empty stack, without the arguments of Include beneath it.
  lua_settop(L, 0);
  if (!name) return 0;
  // The name "common/door.lua" becomes "data/script/common/door.lua". The same full path serves
  // for reading, as the chunk's name and in the error report.
  const std::string path = "data/script/" + *name;
  std::string text;
  std::string error;
  // The order of the three tests matters: the name is checked before a file is opened, and the
  // chunk runs only after a successful read. A refused name or a failed read ends the condition
  // early, so the report is reached only when the chunk itself failed and error belongs to that
  // failure.
  if (isSafeDataName(*name) && readChargedScriptFile(L, path, text) && !runScriptChunk(L, text, path, error)) {
    // The state may have no script, in which case the failure goes unreported rather than through
    // a null pointer.
    if (const clsScript* script = clsScript::findScriptByState(L)) script->report("Include " + path + ": " + error);
  }
  // Drops whatever the read or the chunk left on the stack, after success and failure alike; the
  // caller gets no result from an included file.
  lua_settop(L, 0);
  return 0;
}

// Suspends the calling coroutine until the host resumes it. Arguments are dropped and zero values
// are handed to the resumer, so a script cannot pass data out this way. Waiting is built from
// repeated calls: 15 two-frame units take 15 x WAIT_RATE = 30 yields.
int scriptYield(lua_State* L) {
  lua_settop(L, 0);
  // The yield has to be the return expression of the C function. Nothing placed after it could be
  // relied on to run, as resuming continues in the Lua code that called Yield.
  return lua_yield(L, 0);
}

// The work of copying the values from index first on to a new coroutine: each value, and each
// string by its length.
std::int64_t argumentCopyWork(lua_State* L, int first) {
  // Counts in 64 bits, so that long strings multiplied by the cost per byte do not overflow an
  // int. When there is nothing from index first on, the work is zero.
  std::int64_t work = 0;
  for (int i = first; i <= lua_gettop(L); ++i) {
    // Charged for values of any type, also those the copying later skips, because its loop still
    // visits them. For CallFunction("f", 7, "abcd") and first = 2 the sum is 2 x
    // kScriptWorkPerValue + 4 x kScriptWorkPerByte.
    work += kScriptWorkPerValue;
    // The type is tested first so that a number is not taken for a string; lua_rawlen then gives
    // the byte length without converting or copying anything.
    if (lua_type(L, i) == LUA_TSTRING) work += static_cast<std::int64_t>(lua_rawlen(L, i)) * kScriptWorkPerByte;
  }
  return work;
}

// CallFunction (name, ...): the values after the name that are booleans, numbers or strings
// become the new coroutine's arguments, in order; others are skipped. The host's own objects live
// only across calls that raise no error: the copying pushes onto the new coroutine as host work
// (never refused, so never raising).
int scriptCallFunction(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  // The price of the copying is paid before the function is created, so a refused charge cannot
  // leave a new coroutine behind that lacks its arguments. Counting starts at index 2, as the name
  // is not copied.
  if (script == nullptr || !chargeScriptWork(L, argumentCopyWork(L, 2))) return scriptAnswerNothing(L);
  clsFunction* function = nullptr;
  {
    // The enclosing block ends the life of this string before the Lua calls further down, in
    // keeping with the rule that host objects must not be alive where an error could jump past
    // their destructors.
    const std::optional<std::string> name = scriptNameArg(L, 1, "CallFunction");
    if (name) function = script->callFunction(*name, script->path_);
  }
  // Covers both ways to get no function: the name was refused, so callFunction was never reached,
  // or callFunction itself gave none.
  if (function == nullptr) return scriptAnswerNothing(L);
  // The pushes below go straight on to the stack of the new coroutine, which is not resumed here.
  // Lua takes the values lying there at the first resume as the function's arguments, so they must
  // be in place before that.
  lua_State* target = function->thread_;
  // Includes the name at index 1, so it is one more than can be pushed: for CallFunction("f", 1,
  // 2) it is 3, with two values to copy. As a request for stack room it is a sufficient upper
  // bound.
  const int count = lua_gettop(L);
  // Stays in force until this function returns. It must come before lua_checkstack, since growing
  // the coroutine's stack already allocates memory.
  const clsScriptHostWork work(*script->bounds_);
  // lua_checkstack reports a lack of room by its result instead of raising an error, so the
  // failure can be handled here.
  if (!lua_checkstack(target, count)) {
    // The function was already created by this point. Clearing the flag marks it as not running,
    // so that it is not left active with its arguments missing.
    function->running_ = false;
    script->report("CallFunction: too many values for " + function->functionName_);
    return scriptAnswerNothing(L);
  }
  // Skipped values leave no gap, so later ones move up: CallFunction("f", 1, nil, 2) gives f the
  // arguments 1 and 2, and its second parameter is 2, not nil. A script that depends on positions
  // must not pass nil or a table in between.
  for (int i = 2; i <= count; ++i) {
    switch (lua_type(L, i)) {
      case LUA_TBOOLEAN: lua_pushboolean(target, lua_toboolean(L, i)); break;
      // Numbers travel as lua_Number; where the Lua library has a separate integer type, an
      // integer arrives as a float.
      case LUA_TNUMBER: lua_pushnumber(target, lua_tonumber(L, i)); break;
      case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, i, &length);
        // Passing the length keeps strings with zero bytes inside whole. The source pointer stays
        // valid meanwhile because the string is still on the stack of L, and Lua makes its own
        // copy for the coroutine.
        lua_pushlstring(target, text, length);
        break;
      }
      default: break;
    }
  }
  return scriptAnswerNothing(L);
}

// Both walk the pool.
int scriptDeleteFunction(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  // The charge grows with the pool and not with the number of matches: with 8 entries it is 8 x
  // kScriptWorkPerValue, even if no name fits. When it is refused, nothing is deleted.
  if (script == nullptr ||
      !chargeScriptWork(L, kScriptWorkPerValue * static_cast<std::int64_t>(script->functionPool_.size()))) {
    return scriptAnswerNothing(L);
  }
  // A refused name deletes nothing. The string is declared in the condition so that it is gone
  // before the final answer is given.
  if (const std::optional<std::string> name = scriptNameArg(L, 1, "DeleteFunction")) script->deleteFunction(*name);
  return scriptAnswerNothing(L);
}

// Takes no name: arguments are ignored and the answer is about the functions of the script as a
// whole. Without a script or budget there is no result at all, which a Lua condition treats like
// false, so a loop waiting on this call ends in that case too.
int scriptIsCallFunction(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr ||
      !chargeScriptWork(L, kScriptWorkPerValue * static_cast<std::int64_t>(script->functionPool_.size()))) {
    return scriptAnswerNothing(L);
  }
  const bool running = script->isAnyFunctionRunning();
  lua_settop(L, 0);
  lua_pushboolean(L, running ? 1 : 0);
  return 1;
}

// GetArg (index): word index + 1 of the argument block. The object words (indexes 10 and 11)
// and anything outside the block answer nothing: they are references, not script values.
int scriptGetArg(lua_State* L) {
  // The script is needed for its argument block, args_. A single word is read, so unlike the pool
  // functions this one charges no work.
  clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr) return scriptAnswerNothing(L);
  const std::int32_t index = scriptIntArg(L, 1);
  lua_settop(L, 0);
  // Leaves the indexes -1 to 9 and 12, which are the words 0 to 10 and 13. Testing before the
  // addition also keeps index + 1 from overflowing for the largest int.
  if (index < -1 || index > 12 || index == 10 || index == 11) return 0;
  std::int32_t word = 0;
  // A word that demoRequestWord does not deliver gives no result, so the script sees nil rather
  // than the 0 that word started with.
  if (!demoRequestWord(script->args_, index + 1, word)) return 0;
  // A 32-bit integer fits exactly into Lua's usual double, so no precision is lost.
  lua_pushnumber(L, word);
  return 1;
}

}  // namespace

// Meant for a new state: each step assigns globals, so a later step wins over an earlier one with
// the same name, and the order of the steps decides what scripts end up calling.
void registerScriptApi(lua_State* L) {
  // Paired by position with kScriptHostFunctions, so both lists must be changed together. Swapping
  // two entries would compile and bind names to the wrong functions, and the loop takes its length
  // from the names, so a missing function here would be read past the end.
  const lua_CFunction host[] = {scriptInclude,        scriptYield,          scriptCallFunction,
                                scriptDeleteFunction, scriptIsCallFunction, scriptGetArg};
  for (std::size_t i = 0; i < kScriptHostFunctions.size(); ++i) {
    // A string_view need not end in a zero byte, which the C interface of Lua requires, hence the
    // copy into a string.
    const std::string name(kScriptHostFunctions[i]);
    pushTimedScriptFunction(L, name.c_str(), host[i]);
    lua_setglobal(L, name.c_str());
  }
  // Makes each stage name callable before any group is registered. Without this, a script calling
  // a name that no group takes over would call nil, which is a Lua error that ends the call,
  // instead of carrying on with no result.
  for (const std::string_view name : kScriptStageFunctions) {
    lua_pushcfunction(L, scriptAnswerNothing);
    lua_setglobal(L, std::string(name).c_str());
  }
  // The groups have to come after the loop above, or its do-nothing answers would overwrite their
  // functions. CameraMove, for example, first gets the empty answer and then the working function
  // from registerScriptCameraApi.
  registerScriptFlowApi(L);
  registerScriptCameraApi(L);
  registerScriptMotionApi(L);
  registerScriptParticleApi(L);
  registerScriptCharacterApi(L);
  registerScriptLookApi(L);
  registerScriptGimmickApi(L);
  // Scripts get a copy of the constant. Assigning to WAIT_RATE in a script changes how long its
  // own wait loops last, but not kScriptWaitRate on the host side.
  lua_pushnumber(L, kScriptWaitRate);
  lua_setglobal(L, "WAIT_RATE");
}

}  // namespace Tavrin
