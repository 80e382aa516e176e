// Camera, screen, curtain and effects: scripted camera moves and shakes, screen fades, the stage
// curtain, the HUD and background animations, and effects bound to script effect ids.
#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

#include "game/framework/ScreenFade.h"
#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/script/ScriptApi.h"
#include "game/script/ScriptApiSupport.h"
#include "game/script/ScriptStage.h"
#include "game/world/EffectManager.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"

namespace Tavrin {

namespace {

constexpr float kScriptFadeDepth = -10.0f;

// The base position of the camera functions: the camera's own position for a base id below 0.
clsVector3 cameraTarget(const clsScript& script, const clsMapCamera& camera, lua_State* L) {
  const int base = scriptIntArg(L, 1);
  const clsVector3 from = base < 0 ? camera.getPosition() : script.getPosition(base);
  const clsVector3 offset = scriptOffsetArg(L, 2);
  return clsVector3{from.x + offset.x, from.y + offset.y, from.z + offset.z, 1.0f};
}

template <bool kVia>
int scriptCameraMoveTo(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr || script->camera_ == nullptr) return scriptAnswerNothing(L);
  clsMapCamera& camera = *script->camera_;
  const clsVector3 target = cameraTarget(*script, camera, L);
  const int frames = scriptDoubledFrames(scriptIntArg(L, 5));
  const float curve = scriptFloatArg(L, 6) / 100.0f;
  if (kVia) {
    camera.moveToVia(target, frames, curve);
  } else {
    camera.moveTo(target, frames, curve);
  }
  return scriptAnswerNothing(L);
}

int scriptCameraMoveMidPos(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr || script->camera_ == nullptr) return scriptAnswerNothing(L);
  clsMapCamera& camera = *script->camera_;
  const clsVector3 target = cameraTarget(*script, camera, L);
  const int frames = scriptDoubledFrames(scriptIntArg(L, 5));
  const float curve = scriptFloatArg(L, 6) / 100.0f;
  const float ratio = scriptFloatArg(L, 7);
  const clsVector3 own = camera.getPosition();
  const float keep = 1.0f - ratio;
  const clsVector3 point{own.x * keep + target.x * ratio, own.y * keep + target.y * ratio,
                         own.z * keep + target.z * ratio, 1.0f};
  camera.moveTo(point, frames, curve);
  return scriptAnswerNothing(L);
}

int scriptCameraVib(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr || script->camera_ == nullptr) return scriptAnswerNothing(L);
  const clsVector3 atOrBelowZero = scriptOffsetArg(L, 1);
  const clsVector3 aboveZero = scriptOffsetArg(L, 4);
  const int period = std::max(1, scriptDoubledFrames(scriptIntArg(L, 7)));
  const int frames = scriptDoubledFrames(scriptIntArg(L, 8));
  script->camera_->startShake(atOrBelowZero, aboveZero, period, frames);
  return scriptAnswerNothing(L);
}

int scriptFade(lua_State* L) {
  if (clsScript::findScriptByState(L) == nullptr) return scriptAnswerNothing(L);
  const std::uint32_t colour = scriptColourArg(L, 1);
  const int duration = scriptIntArg(L, 5);
  screenFadeStart(colour, duration, kScriptFadeDepth, 0);
  return scriptAnswerNothing(L);
}

int scriptFadeEx(lua_State* L) {
  if (clsScript::findScriptByState(L) == nullptr) return scriptAnswerNothing(L);
  const std::uint32_t colour = scriptColourArg(L, 1);
  const int duration = scriptIntArg(L, 5);
  const float depth = scriptFloatArg(L, 6);
  const auto priority = static_cast<std::uint16_t>(scriptIntArg(L, 7));
  screenFadeStart(colour, duration, depth, priority);
  return scriptAnswerNothing(L);
}

// The curtain stays as it is while the player skips the event.
clsTask_MainGame* curtainStage(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr || script->game_ == nullptr || scriptEventSkipping()) return nullptr;
  return script->game_;
}

int scriptCurtainSetVisible(lua_State* L) {
  const bool visible = scriptBoolArg(L, 1);
  if (clsTask_MainGame* game = curtainStage(L)) getScriptStage().setCurtainVisible(game, visible);
  return scriptAnswerNothing(L);
}

int scriptCurtainSeq(lua_State* L) {
  const int motion = scriptIntArg(L, 1);
  if (clsTask_MainGame* game = curtainStage(L)) getScriptStage().setCurtainSequence(game, motion);
  return scriptAnswerNothing(L);
}

int scriptCurtainSetZ(lua_State* L) {
  const float depth = scriptFloatArg(L, 1);
  if (clsTask_MainGame* game = curtainStage(L)) getScriptStage().setCurtainDepth(game, depth);
  return scriptAnswerNothing(L);
}

int scriptSetPostEffectSequence(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  const int motion = scriptIntArg(L, 1);
  if (script != nullptr && script->game_ != nullptr) getScriptStage().setHudMotion(script->game_, motion);
  return scriptAnswerNothing(L);
}

// The background of the script's map: the memory scene's after CallStage.
int scriptBGSeq(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr) return scriptAnswerNothing(L);
  const int motion = scriptIntArg(L, 1);
  if (clsMap* map = script->stageMap()) map->backgroundActor().setMotion(motion);
  return scriptAnswerNothing(L);
}

// The effects the manager searches for one handle.
std::size_t effectSearch() { return getEffectManager().effectCount(); }

constexpr char kEffectPlayCall[] = "EffectPlay";

// The effect is charged as it is made (the manager keeps it as long as the game's own, also after the
// script stops). An earlier effect of the same script id keeps playing, unbound; an effect the
// manager does not make (its animation is not in its bank, said by the manager, or scripts' effects
// at their cap) leaves the id unbound.
int scriptEffectPlay(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr || !scriptChargeSearch(L, effectSearch())) return scriptAnswerNothing(L);
  const int id = scriptIntArg(L, 1);
  const int effect = scriptIntArg(L, 2);
  const int motion = scriptIntArg(L, 3);
  const clsVector3 position = scriptTargetArg(*script, L, 4, 5);
  clsMEEffectManager& effects = getEffectManager();
  if (!effects.hasRoomForEffect(EFFECT_MAKER_SCRIPT)) {
    // The new binding replaces the earlier one even though nothing is made: the id names nothing.
    script->effectIds_.erase(id);
    // Made once: a script may run into the cap many times a frame.
    static const std::string atCap = "nothing made, the effect manager keeps at most " +
                                     std::to_string(clsMEEffectManager::kMostScriptEffects) + " effects of scripts";
    script->reportAtCap(kEffectPlayCall, atCap);
    return scriptAnswerNothing(L);
  }
  if (!chargeScriptWork(L, kScriptWorkPerObject) || !scriptMayAddId(L, script->effectIds_, id)) {
    return scriptAnswerNothing(L);
  }
  const int handle = effects.play(initEffectRequest(effect, motion, position), EFFECT_MAKER_SCRIPT);
  if (handle < 0) {
    script->effectIds_.erase(id);
  } else {
    script->effectIds_[id] = effects.nameOf(handle);
  }
  return scriptAnswerNothing(L);
}

// The handle of the live effect bound to the first argument; false when the id is unbound or its
// effect has ended (or the budget cannot cover the searches for it, here and by the change).
bool boundEffect(const clsScript* script, lua_State* L, int& handle) {
  if (script == nullptr || !scriptChargeSearch(L, 2 * effectSearch())) return false;
  const int id = scriptIntArg(L, 1);
  if (!script->findEffect(id)) return false;
  handle = script->effectIds_.at(id).handle;
  return true;
}

using ChangeRoom = bool (clsMEEffectManager::*)(int handle, int frames) const;

// A change over frames is a record the manager keeps until it ends, charged by its bytes, and the
// manager searches the changes in flight for those it takes the place of (here for room, there to
// drop them); at the manager's cap it is not made. False when the call is to do nothing.
bool scriptMayQueueChange(const clsScript& script, lua_State* L, const char* call, int handle, int frames,
                          ChangeRoom hasRoom) {
  if (frames <= 0) return true;
  const clsMEEffectManager& effects = getEffectManager();
  if (!scriptChargeSearch(L, 2 * effects.pendingChangeCount())) return false;
  if (!(effects.*hasRoom)(handle, frames)) {
    static const std::string atCap = "nothing changed, the effect manager keeps at most " +
                                     std::to_string(clsMEEffectManager::kMostChanges) + " changes in flight";
    script.reportAtCap(call, atCap);
    return false;
  }
  return chargeScriptWork(L, static_cast<std::int64_t>(clsMEEffectManager::changeBytes()) * kScriptWorkPerByte);
}

int scriptEffectRot(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  int handle = 0;
  if (!boundEffect(script, L, handle)) return scriptAnswerNothing(L);
  const float radians = scriptFloatArg(L, 2) * kRadiansPerDegree;
  const int frames = scriptDoubledFrames(scriptIntArg(L, 3));
  const float curve = scriptFloatArg(L, 4) / 100.0f;
  clsMEEffectManager& effects = getEffectManager();
  if (scriptMayQueueChange(*script, L, "EffectRot", handle, frames, &clsMEEffectManager::hasRoomForRotation)) {
    effects.rotate(radians, handle, frames, curve);
  }
  return scriptAnswerNothing(L);
}

int scriptEffectScale(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  int handle = 0;
  if (!boundEffect(script, L, handle)) return scriptAnswerNothing(L);
  const clsVector3 scale{scriptFloatArg(L, 2), scriptFloatArg(L, 3), 0.0f, 1.0f};
  const int frames = scriptDoubledFrames(scriptIntArg(L, 4));
  const float curve = scriptFloatArg(L, 5) / 100.0f;
  clsMEEffectManager& effects = getEffectManager();
  if (scriptMayQueueChange(*script, L, "EffectScale", handle, frames, &clsMEEffectManager::hasRoomForScale)) {
    effects.scale(handle, scale, frames, curve);
  }
  return scriptAnswerNothing(L);
}

int scriptEffectFadeAlpha(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  int handle = 0;
  if (!boundEffect(script, L, handle)) return scriptAnswerNothing(L);
  const float alpha = scriptFloatArg(L, 2);
  const int frames = scriptDoubledFrames(scriptIntArg(L, 3));
  const float curve = scriptFloatArg(L, 4) / 100.0f;
  clsMEEffectManager& effects = getEffectManager();
  if (scriptMayQueueChange(*script, L, "EffectFadeAlpha", handle, frames, &clsMEEffectManager::hasRoomForAlphaChange)) {
    effects.fadeAlpha(alpha, handle, frames, curve);
  }
  return scriptAnswerNothing(L);
}

const stcScriptApiEntry kCameraFunctions[] = {
    {"CameraMove", scriptCameraMoveTo<false>},
    {"CameraMoveEx", scriptCameraMoveTo<true>},
    {"CameraMoveMidPos", scriptCameraMoveMidPos},
    {"CameraVib", scriptCameraVib},
    {"Fade", scriptFade},
    {"FadeEx", scriptFadeEx},
    {"CurtainSetVisible", scriptCurtainSetVisible},
    {"CurtainSeq", scriptCurtainSeq},
    {"CurtainSetZ", scriptCurtainSetZ},
    {"SetPostEffectSequence", scriptSetPostEffectSequence},
    {"BGSeq", scriptBGSeq},
    {"EffectPlay", scriptEffectPlay},
    {"EffectRot", scriptEffectRot},
    {"EffectRotAbs", scriptEffectRot},
    {"EffectScale", scriptEffectScale},
    {"EffectFadeAlpha", scriptEffectFadeAlpha},
};

}  // namespace

void registerScriptCameraApi(lua_State* L) {
  registerScriptApiEntries(L, kCameraFunctions, sizeof(kCameraFunctions) / sizeof(kCameraFunctions[0]));
}

}  // namespace Tavrin
