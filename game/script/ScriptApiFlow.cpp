// Scene flow, flags and queries: positions and distances of ids, points, flags, input, loading,
// saving, stage changes, memory scenes, time-attack bookkeeping, stage sound, slow motion and the
// reservation of a further event.
#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "game/character/PlayerCharacter.h"
#include "game/framework/GameRandom.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/SaveDataQueue.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "game/script/DemoController.h"
#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/script/ScriptApi.h"
#include "game/script/ScriptApiSupport.h"
#include "game/script/ScriptStage.h"
#include "game/world/Character.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

constexpr int kFlagCarriedItemBase = 3950;
constexpr int kFlagGirlLifted = 931;
constexpr int kFlagStageVisitedBase = 2000;
constexpr int kHeldItemSlotFirst = 50;
constexpr int kHeldItemSlotLast = 59;

// The difference position of id2 minus the object bound to id; false when no object is bound.
bool differenceToObject(lua_State* L, clsVector3& out) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr) return false;
  const clsObject* object = script->findObject(scriptIntArg(L, 1));
  const clsVector3 other = script->getPosition(scriptIntArg(L, 2));
  if (object == nullptr) return false;
  const clsVector3 own = object->getPosition();
  out = clsVector3{other.x - own.x, other.y - own.y, other.z - own.z, 1.0f};
  return true;
}

int scriptGetPos(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr) return scriptAnswerNothing(L);
  const clsObject* object = script->findObject(scriptIntArg(L, 1));
  if (object == nullptr) return scriptAnswerNothing(L);
  const clsVector3 p = object->getPosition();
  return scriptAnswerNumbers(L, {p.x, p.y, p.z});
}

int scriptGetDistancePos(lua_State* L) {
  clsVector3 d;
  if (!differenceToObject(L, d)) return scriptAnswerNothing(L);
  return scriptAnswerNumbers(L, {d.x, d.y, d.z});
}

int scriptGetDistance(lua_State* L) {
  if (clsScript::findScriptByState(L) == nullptr) return scriptAnswerNothing(L);
  clsVector3 d;
  const double distance = differenceToObject(L, d) ? std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) : 0.0;
  return scriptAnswerNumbers(L, {distance});
}

int scriptGetDistance2D(lua_State* L) {
  if (clsScript::findScriptByState(L) == nullptr) return scriptAnswerNothing(L);
  clsVector3 d;
  const double distance = differenceToObject(L, d) ? std::sqrt(d.x * d.x + d.y * d.y) : 0.0;
  return scriptAnswerNumbers(L, {distance});
}

int scriptGetAngle2D(lua_State* L) {
  if (clsScript::findScriptByState(L) == nullptr) return scriptAnswerNothing(L);
  clsVector3 d;
  const double degrees = differenceToObject(L, d) ? std::atan2(d.y, d.x) * kDegreesPerRadian : 0.0;
  return scriptAnswerNumbers(L, {degrees});
}

int scriptSetObject(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr || !scriptChargeSearch(L, script->stageGimmickCount())) return scriptAnswerNothing(L);
  const int id = scriptIntArg(L, 1);
  if (scriptMayAddId(L, script->objectIds_, id)) script->bindMapObject(id, scriptIntArg(L, 2));
  return scriptAnswerNothing(L);
}

// The base is read first, so a point may be defined relative to itself.
int scriptSetMovePoint(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr) return scriptAnswerNothing(L);
  const int id = scriptIntArg(L, 1);
  if (!scriptMayAddId(L, script->pointIds_, id)) return scriptAnswerNothing(L);
  script->pointIds_[id] = scriptTargetArg(*script, L, 2, 3);
  return scriptAnswerNothing(L);
}

// The kinds of report of this group (see clsScript::reportKeyed).
constexpr char kFlagOutsideReport[] = "GetFlag outside";
constexpr char kRangeOutsideReport[] = "SetRangeFlag outside";

// A flag outside the save image reads clear, reported by the script.
int scriptGetFlag(lua_State* L) {
  const int flag = scriptIntArg(L, 1);
  if (isFlagNumber(flag)) return scriptAnswerBool(L, getFlag(flag) != 0);
  if (const clsScript* script = clsScript::findScriptByState(L)) {
    script->reportKeyed({kFlagOutsideReport, flag, 0},
                        [flag] { return "GetFlag: flag " + std::to_string(flag) + " is outside the save image"; });
  }
  return scriptAnswerBool(L, false);
}

// A range reaching outside the save image is cut to it, reported by the script. Each flag in the
// range is work of the script; a range the budget cannot cover is left alone.
int scriptSetRangeFlag(lua_State* L) {
  const int first = scriptIntArg(L, 1);
  const int last = scriptIntArg(L, 2);
  const bool value = scriptBoolArg(L, 3);
  if (first > last) return scriptAnswerNothing(L);
  const int from = std::max(first, 0);
  const int to = std::min(last, kFlagCount - 1);
  const clsScript* script = clsScript::findScriptByState(L);
  if ((from != first || to != last) && script != nullptr) {
    script->reportKeyed({kRangeOutsideReport, first, last}, [first, last] {
      return "SetRangeFlag: flags " + std::to_string(first) + " to " + std::to_string(last) +
             " reach outside the save image";
    });
  }
  if (from > to || !chargeScriptWork(L, (static_cast<std::int64_t>(to) - from + 1) * kScriptWorkPerFlag)) {
    return scriptAnswerNothing(L);
  }
  setFlagRange(from, to, value ? 1 : 0);
  return scriptAnswerNothing(L);
}

// min + (r mod n) / 100 with n the span in hundredths; a span below one hundredth gives min.
int scriptRandom(lua_State* L) {
  const float low = scriptFloatArg(L, 1);
  const float high = scriptFloatArg(L, 2);
  const float span = (high - low) * 100.0f;
  int steps = 0;
  if (span >= static_cast<float>(INT_MAX)) {
    steps = INT_MAX;
  } else if (span >= 1.0f) {
    steps = static_cast<int>(span);
  }
  float value = low;
  if (steps > 0) value = low + static_cast<float>(gameRand() % steps) / 100.0f;
  return scriptAnswerNumbers(L, {value});
}

int scriptGetLanguage(lua_State* L) { return scriptAnswerNumbers(L, {static_cast<double>(languageId())}); }

int scriptControllerIsDown(lua_State* L) {
  const int button = scriptIntArg(L, 1);
  if (button < 0) return scriptAnswerBool(L, inputAnyButtonTriggered());
  const bool down = g_inputEnabled.load() != 0 && g_activePlayer == 0 && button < kGameButtonCount &&
                    g_buttonPressed[button] != 0 && g_timeChannels[TIME_CHANNEL_A].tick;
  return scriptAnswerBool(L, down);
}

int scriptIsLoading(lua_State* L) { return scriptAnswerBool(L, !getLoadManager().isIdle()); }

int scriptIsTitleEnable(lua_State* L) { return scriptAnswerBool(L, getLoadManager().overlayCounter > 0); }

int scriptTitle(lua_State* L) {
  getLoadManager().showIndicator();
  return scriptAnswerNothing(L);
}

int scriptSave(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr) return scriptAnswerNothing(L);
  const int stage = scriptIntArg(L, 1);
  const int entry = scriptIntArg(L, 2);
  const int value = scriptIntArg(L, 3);
  const bool wait = scriptBoolArg(L, 4);
  g_saveData.continueStage = stage;
  g_saveData.savePointStage = stage;
  g_saveData.continueEntry = entry;
  g_saveData.savePoint = value;
  if (const clsCharacter* girl = getScriptStage().character(script->game_, CHARA_TYPE_GIRL)) {
    g_saveData.girlColorState = girl->getColor();
  }
  clsLoadManager& loads = getLoadManager();
  if (wait) loads.setLoadMode(LOAD_MODE_BACKGROUND);
  loads.enqueue(1, std::make_unique<clsLoadQueueSaveSaveData>(&g_saveData));
  if (wait) loads.requestLoadMode(LOAD_MODE_BLOCK);
  return scriptAnswerNothing(L);
}

// A stage whose visited flag would lie outside the save image names no stage: refused, reported.
int scriptNextStage(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr || script->game_ == nullptr) return scriptAnswerNothing(L);
  const int stage = scriptIntArg(L, 1);
  const int entry = scriptIntArg(L, 2);
  if (stage < 0 || stage >= kFlagCount - kFlagStageVisitedBase) {
    script->report("NextStage: stage " + std::to_string(stage) + " is out of range");
    return scriptAnswerNothing(L);
  }
  clsScriptStage& host = getScriptStage();
  clsCharacter* girl = host.character(script->game_, CHARA_TYPE_GIRL);
  const clsCharacter* giant = host.character(script->game_, CHARA_TYPE_GIANT);
  const int current = host.stageId(script->game_);
  const auto* player = dynamic_cast<const clsPlayerCharacter*>(girl);
  if (player != nullptr && player->heldItem_ != nullptr && player->heldItemSlot_ >= kHeldItemSlotFirst &&
      player->heldItemSlot_ <= kHeldItemSlotLast && current >= 0 && stage / 100 == current / 100) {
    setFlag(kFlagCarriedItemBase + player->heldItemSlot_, 1);
  }
  if (giant != nullptr && girl != nullptr && giant->liftStage_ != 0 && giant->targetObject_ == girl) {
    setFlag(kFlagGirlLifted, 1);
  }
  setFlag(kFlagStageVisitedBase + stage, 1);
  host.startNextStage(stage, entry);
  return scriptAnswerNothing(L);
}

int scriptCallStage(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr || script->game_ == nullptr) return scriptAnswerNothing(L);
  const int stage = scriptIntArg(L, 1);
  clsScriptStage& host = getScriptStage();
  if (clsTask_MemoryFlagment* scene = host.callStage(script->game_, stage)) {
    script->calledStage_ = scene;
    script->camera_ = host.calledStageCamera(scene);
  }
  return scriptAnswerNothing(L);
}

int scriptCallStageLoadEnd(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr) return scriptAnswerNothing(L);
  const bool loaded =
      script->calledStage_ != nullptr && getScriptStage().calledStageRunStatus(script->calledStage_) != 0;
  return scriptAnswerBool(L, loaded);
}

int scriptFinalizeStage(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr || script->game_ == nullptr) return scriptAnswerNothing(L);
  clsScriptStage& host = getScriptStage();
  if (clsTask_MemoryFlagment* scene = host.calledStage(script->game_)) host.finishCalledStage(scene);
  return scriptAnswerNothing(L);
}

int scriptStageClear(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr || script->game_ == nullptr) return scriptAnswerNothing(L);
  const int stage = scriptIntArg(L, 1);
  const bool atGoal = scriptBoolArg(L, 2);
  getScriptStage().checkTimeAttackStage(script->game_, stage, atGoal);
  return scriptAnswerNothing(L);
}

int scriptBossClear(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script != nullptr && script->game_ != nullptr) getScriptStage().clearTimeAttack(script->game_);
  return scriptAnswerNothing(L);
}

int scriptIsCalledCollection(lua_State* L) { return scriptAnswerBool(L, getFlag(kFlagCollectionReplay) != 0); }

// The request is the demo controller's own argument block with the event replaced, whichever
// script asks. The block's objects are those of the controller's running event; once that event
// has ended they may be gone, and the request carries none.
int scriptReserveDemo(lua_State* L) {
  const int eventId = scriptIntArg(L, 1);
  if (g_demoController != nullptr && g_demoController->script_ != nullptr) {
    stcDemoRequest request = g_demoController->script_->args_;
    if (!g_demoController->isScriptRunning()) clearDemoRequestRefs(request);
    request.eventId = eventId;
    static_cast<void>(g_demoController->reserve(request));
  }
  return scriptAnswerNothing(L);
}

int scriptPauseSE(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script != nullptr && script->game_ != nullptr) getScriptStage().suspendStageSound(script->game_);
  return scriptAnswerNothing(L);
}

int scriptResumeSE(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script != nullptr && script->game_ != nullptr && !scriptEventSkipping()) {
    getScriptStage().resumeStageSound(script->game_);
  }
  return scriptAnswerNothing(L);
}

// Slowness is how many frames one tick of the channel takes: 1 normal pace, 2 half. A factor of 0 or
// below stops the world, and so does an endless one (its ticks never come); a value that is no number
// is 0, as for every number argument, and NaN is no number either. Every factor above 0 is set as
// given, however small: the channels' chain products run no faster than kFastestTimeScale, so the
// steps that divide by it stay finite. The script that stopped it runs on at the pace of frames while
// its stop holds (clsScript::slowStop_); a stop the script leaves behind stays, as any slowdown does,
// until a script or the next stage sets the channel.
int scriptSlow(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr) return scriptAnswerNothing(L);
  const double given = scriptNumberArg(L, 1);
  float factor = std::isnan(given) ? 0.0f : static_cast<float>(given);
  // A negative zero (also one rounded from a tiny negative factor) stops as 0 does.
  if (factor == 0.0f) factor = 0.0f;
  g_timeChannels[TIME_CHANNEL_GAME].factor = factor;
  script->slowStop_ = timeFactorStops(factor);
  return scriptAnswerNothing(L);
}

const stcScriptApiEntry kFlowFunctions[] = {
    {"GetPos", scriptGetPos},
    {"GetDistancePos", scriptGetDistancePos},
    {"GetDistance", scriptGetDistance},
    {"GetDistance2D", scriptGetDistance2D},
    {"GetAngle2D", scriptGetAngle2D},
    {"SetObject", scriptSetObject},
    {"SetMovePoint", scriptSetMovePoint},
    {"GetFlag", scriptGetFlag},
    {"SetRangeFlag", scriptSetRangeFlag},
    {"Random", scriptRandom},
    {"GetLanguage", scriptGetLanguage},
    {"ControllerIsDown", scriptControllerIsDown},
    {"IsLoading", scriptIsLoading},
    {"IsTitleEnable", scriptIsTitleEnable},
    {"Title", scriptTitle},
    {"Save", scriptSave},
    {"NextStage", scriptNextStage},
    {"CallStage", scriptCallStage},
    {"CallStageLoadEnd", scriptCallStageLoadEnd},
    {"FinalizeStage", scriptFinalizeStage},
    {"StageClear", scriptStageClear},
    {"BossClear", scriptBossClear},
    {"IsCalledCollection", scriptIsCalledCollection},
    {"ReserveDemo", scriptReserveDemo},
    {"PauseSE", scriptPauseSE},
    {"ResumeSE", scriptResumeSE},
    {"Slow", scriptSlow},
};

}  // namespace

void registerScriptFlowApi(lua_State* L) {
  registerScriptApiEntries(L, kFlowFunctions, sizeof(kFlowFunctions) / sizeof(kFlowFunctions[0]));
}

}  // namespace Tavrin
