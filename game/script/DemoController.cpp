#include "game/script/DemoController.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/Cursor.h"
#include "game/framework/GameText.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/SoundManager.h"
#include "game/script/Script.h"
#include "game/script/ScriptFile.h"
#include "game/script/ScriptStage.h"
#include "game/world/Character.h"
#include "game/world/MapGimmick.h"
#include "game/world/TimeChannels.h"
#include "platform/kernel/DebugOutput.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"

namespace Tavrin {

namespace {

constexpr int kFlagThrownMiss = 6022;
constexpr int kSkipSound = 292;
constexpr int kPromptMiss = 100;
constexpr int kPromptReplay = 114;
constexpr int kCurtainSkip = 1003;
constexpr int kCollectionFirst = 90000;
constexpr int kCollectionLast = 99999;

const stcDemoData* findDemoData(int id) {
  const auto& table = g_dbTables.demoData;
  const auto found = dbLowerBoundDemoData(table.begin(), table.end(), id);
  return found != table.end() && found->id == id ? &*found : nullptr;
}

// The collision filter of the character's own row of the character table (row = type).
void restoreCharaFilter(clsCharacter* character) {
  if (character == nullptr) return;
  const auto& rows = g_dbTables.charaData;
  const int row = character->charaType_;
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  character->setCategoryAndMask(static_cast<std::uint16_t>(rows[static_cast<std::size_t>(row)].categoryBits),
                                static_cast<std::uint16_t>(rows[static_cast<std::size_t>(row)].maskBits));
}

// The controller's lines about its events count against the log bound of its script, which is
// one for all the events it plays: events that follow one another without end write no more than
// that bound.
__attribute__((format(printf, 2, 3))) void logEventLine(const clsScript* script, const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  if (script != nullptr) {
    const platform::ThreadDebugOutputGate gate(script->logGate());
    Dovk::Core::debugPrintfV(format, values);
  } else {
    Dovk::Core::debugPrintfV(format, values);
  }
  va_end(values);
}

// The log names every miss that plays (or waits for the event before it), with its cause: whoever
// reads a run's course afterwards sees why the stage started again.
void logMissRequest(const clsScript* script, clsObject* object, clsObject* other, int selector) {
  const clsCharacter* character = asCharacter(object);
  const char* who = character == nullptr                       ? "an object"
                    : character->charaType_ == CHARA_TYPE_GIRL ? "the girl"
                                                               : "the giant";
  const clsVector3 at = object != nullptr ? object->getPosition() : clsVector3{};
  const clsMapGimmick* by = asMapGimmick(other);
  if (by != nullptr && by->record_ != nullptr) {
    logEventLine(script, "miss of %s at (%.0f, %.0f): cause %d, gimmick %d\n", who, at.x, at.y, selector,
                 by->record_->id);
  } else {
    logEventLine(script, "miss of %s at (%.0f, %.0f): cause %d\n", who, at.x, at.y, selector);
  }
}

void fadeGrey(clsCharacter* character, int level) {
  if (character != nullptr) character->fadeColor(level, level, level, 255, 20, 0, false, 0);
}

}  // namespace

int missEventForSelector(int selector) {
  switch (selector) {
    case 2: return 201006;
    case 5: return 201002;
    case 6: return 201003;
    case 7: return 201004;
    case 8: return 201005;
    case 9: return 201007;
    case 10: return 201008;
    case 11: return 201009;
    case 12: return 201010;
    case 13: return 201011;
    case 14: return 201012;
    case 15: return 201013;
    default: return 201001;
  }
}

bool setupStageDemoTriggers(int stageId) {
  if (getFlag(300) != 0) return false;
  // Copies: starting an event may run code that reloads the table.
  const std::vector<stcDemoData> records = g_dbTables.demoData;
  for (const stcDemoData& record : records) {
    if (record.stageId != stageId) continue;
    stcDemoRequest request;
    clearDemoRequest(request);
    request.eventId = record.id;
    for (int i = 0; i < 10; ++i) request.values[i] = record.openingValues[i];
    request.stageOpening = 1;
    if (getDemoController().start(request)) return true;
  }
  return false;
}

clsDemoController::clsDemoController() { clearDemoRequest(pending_); }

clsDemoController::~clsDemoController() { deleteScript(); }

void clsDemoController::init() {
  game_ = nullptr;
  map_ = nullptr;
  kind_ = DEMO_KIND_NONE;
  skipping_ = false;
  skipStep_ = 0;
  skipCountdown_ = 0;
  hasPending_ = false;
  clearDemoRequest(pending_);
  returnCharacter_ = nullptr;
  resumed_ = 0;
  delete script_;
  script_ = new clsScript();
}

void clsDemoController::deleteScript() {
  delete script_;
  script_ = nullptr;
  game_ = nullptr;
  map_ = nullptr;
  returnCharacter_ = nullptr;
  kind_ = DEMO_KIND_NONE;
}

bool clsDemoController::isScriptRunning() const { return script_ != nullptr && script_->running_; }

clsCharacter* clsDemoController::character(int type) const { return getScriptStage().character(game_, type); }

bool clsDemoController::start(const stcDemoRequest& request) {
  if (script_ == nullptr || script_->running_) return false;
  int kind = DEMO_KIND_EVENT;
  if (request.eventId == kMissEventId) {
    kind = DEMO_KIND_MISS;
  } else if (request.eventId >= kCollectionFirst && request.eventId <= kCollectionLast) {
    kind = DEMO_KIND_COLLECTION;
  }
  bool started = false;
  if (kind == DEMO_KIND_MISS) {
    started = loadEvent(request, missEventForSelector(request.values[0]));
    if (started) {
      beginEvent();
      beginMissEvent(request);
    }
  } else {
    started = loadEvent(request, request.eventId);
    if (started) {
      beginEvent();
      if (kind == DEMO_KIND_COLLECTION && getFlag(kFlagCollectionReplay) != 0) {
        getScriptStage().setCollectionReplay(game_, true);
      }
    }
  }
  if (!started) return false;
  // With the stage starts, the log tells a run's course to whoever reads it afterwards.
  logEventLine(script_, "event %d started\n", request.eventId);
  kind_ = kind;
  resumed_ = 0;
  getScriptStage().setPauseAllowed(game_, false);
  return true;
}

bool clsDemoController::loadEvent(const stcDemoRequest& request, int id) {
  const stcDemoData* record = findDemoData(id);
  if (record == nullptr || !checkFlags(*record)) return false;
  const std::string name(record->scriptName, strnlen(record->scriptName, sizeof record->scriptName));
  if (!isSafeDataName(name) || !script_->load("data/" + name)) return false;
  script_->setup(request, game_);
  script_->start();
  return true;
}

bool clsDemoController::checkFlags(const stcDemoData& record) const {
  if (getFlag(kFlagCollectionReplay) != 0) return true;
  for (const std::int32_t flag : record.requiredFlags) {
    if (flag != 0 && getFlag(flag) == 0) return false;
  }
  for (const std::int32_t flag : record.forbiddenFlags) {
    if (flag != 0 && getFlag(flag) != 0) return false;
  }
  return true;
}

void clsDemoController::beginEvent() {
  clsScriptStage& stage = getScriptStage();
  skipping_ = false;
  stage.setHudDimmed(game_, false);
  stage.clearCameraTargets(stage.camera(game_));
  clsCharacter* girl = character(CHARA_TYPE_GIRL);
  clsCharacter* giant = character(CHARA_TYPE_GIANT);
  returnCharacter_ = nullptr;
  for (clsCharacter* c : {girl, giant}) {
    if (c != nullptr && c->controllable_) returnCharacter_ = c;
  }
  for (clsCharacter* c : {girl, giant}) {
    if (c == nullptr) continue;
    c->controllable_ = false;
    fadeGrey(c, 128);
  }
  if (returnCharacter_ != nullptr) stage.stopEffects(returnCharacter_);
  script_->paceChannel_ = &g_timeChannels[TIME_CHANNEL_GAME];
}

// A miss sent by a gimmick (its own object, or none) has no character: the event still plays and
// restarts the stage, but no character operation is applied to it.
void clsDemoController::beginMissEvent(const stcDemoRequest& request) {
  clsScriptStage& stage = getScriptStage();
  clsCharacter* missed = asCharacter(request.objectA);
  stage.setMissFlag(map_, true);
  stage.clearCameraTargets(stage.camera(game_));
  if (missed != nullptr) {
    missed->focusCamera();
    stage.stopEffects(missed);
  }
  stage.resetPlayerActions(game_);
  restoreCharaFilter(missed);
}

// Read from the devices themselves, not from the game buttons: those keep a press until the
// characters' time channel ticks, and an event runs on its own channel.
bool clsDemoController::skipInput() const {
  if (g_inputEnabled.load() == 0 || g_activePlayer != 0) return false;
  const auto padMask = static_cast<std::uint32_t>(g_keyBindings.controller[BUTTON_CROSS].code);
  return (Dovk::Input::g_pads[0].m_pressed & padMask) != 0 ||
         Dovk::Input::g_keyboard.isTrigger(g_keyBindings.keyboard[BUTTON_CROSS].code) || (g_mouseBits & 4u) != 0;
}

void clsDemoController::update() {
  if (!isScriptRunning()) return;
  script_->update();
  clsScriptStage& stage = getScriptStage();
  const bool skip = skipInput();
  if (kind_ == DEMO_KIND_MISS) {
    if (!skipping_) {
      if (skip) {
        skipping_ = true;
        skipCountdown_ = 80;
        if ((g_screenFade.current >> 24) == 0) screenFadeStart(0xff000000u, 20, -10.0f, 1);
      }
    } else if (--skipCountdown_ <= 0) {
      end(true);
      skipping_ = false;
      screenFadeStart(0x00000000u, 0, -10.0f, 0);
      return;
    }
  } else if (getFlag(kFlagCollectionReplay) != 0) {
    if (!skipping_) {
      if (skip && stage.isCurtainSkippable(game_)) {
        skipping_ = true;
        skipStep_ = 0;
        skipCountdown_ = 160;
        stage.setCurtainSequence(game_, kCurtainSkip);
        soundPostEventById(kSkipSound);
      }
    } else if (--skipCountdown_ <= 0) {
      if (skipStep_ == 0) {
        screenFadeStart(0xff000000u, 60, -10.0f, 1);
        skipCountdown_ = 120;
        skipStep_ = 1;
      } else {
        stage.resumeStageSound(game_);
        stage.hideCurtain(game_);
        end(true);
        skipping_ = false;
        screenFadeStart(0x00000000u, 60, -10.0f, 1);
        // Ended here: the end below would close the same event a second time.
        return;
      }
    }
  }
  if (!isScriptRunning()) end(false);
}

void clsDemoController::end(bool skipped) {
  clsScriptStage& stage = getScriptStage();
  if (isScriptRunning()) script_->stop();
  if (script_ != nullptr)
    logEventLine(script_, "event %d ended%s\n", script_->args_.eventId, skipped ? " (skipped)" : "");
  if (skipped) {
    if (clsTask_MemoryFlagment* scene = stage.calledStage(game_)) stage.finishCalledStage(scene);
  }
  if (returnCharacter_ != nullptr) {
    clsCharacter* girl = character(CHARA_TYPE_GIRL);
    clsCharacter* giant = character(CHARA_TYPE_GIANT);
    clsCharacter* other = returnCharacter_ == girl ? giant : girl;
    if (returnCharacter_->isEnable()) {
      returnCharacter_->controllable_ = true;
      if (other != nullptr) other->controllable_ = false;
    } else if (other != nullptr) {
      returnCharacter_->controllable_ = false;
      other->controllable_ = true;
      other->state_ = 2;
      other->stateTime_ = 0;
    }
    returnCharacter_ = nullptr;
  }
  switch (kind_) {
    case DEMO_KIND_MISS: endMissEvent(); break;
    case DEMO_KIND_EVENT: endEvent(); break;
    case DEMO_KIND_COLLECTION:
      if (getFlag(kFlagCollectionReplay) != 0) stage.setCollectionReplay(game_, false);
      endEvent();
      break;
    default: break;
  }
  const bool reserved = hasPending_;
  const stcDemoRequest request = pending_;
  finishEvent();
  if (reserved) start(request);
}

void clsDemoController::endEvent() {
  clsScriptStage& stage = getScriptStage();
  clsCharacter* girl = character(CHARA_TYPE_GIRL);
  clsCharacter* giant = character(CHARA_TYPE_GIANT);
  clsCharacter* controlled = nullptr;
  if (girl != nullptr && girl->controllable_) {
    controlled = girl;
  } else if (giant != nullptr && giant->controllable_) {
    controlled = giant;
  }
  clsCharacter* other = controlled == girl ? giant : girl;
  for (clsCharacter* c : {girl, giant}) fadeGrey(c, c == controlled ? 128 : 64);
  clsMapCamera* camera = stage.camera(game_);
  if (controlled != nullptr) {
    stage.clearCameraTargets(camera);
    controlled->focusCamera();
  }
  for (clsCharacter* c : {girl, giant}) {
    if (c != nullptr) stage.setAnimeSpeed(c, 1.0f);
  }
  stage.releaseEventCamera(camera, controlled, other);
}

void clsDemoController::endMissEvent() {
  clsScriptStage& stage = getScriptStage();
  stage.clearFollowOverride(stage.camera(game_));
  restoreCharaFilter(asCharacter(script_->args_.objectA));
  stage.retryStage(game_);
}

void clsDemoController::finishEvent() {
  if (script_ == nullptr) return;
  if (script_->running_) script_->stop();
  if (const stcDemoData* record = findDemoData(script_->args_.eventId)) applyEndFlags(*record);
  getScriptStage().setPauseAllowed(game_, true);
  setFlag(kFlagCollectionReplay, 0);
  kind_ = DEMO_KIND_NONE;
  resumed_ = 1;
  hasPending_ = false;
  clearDemoRequest(pending_);
}

void clsDemoController::leaveStage(clsTask_MainGame* game) {
  if (game == nullptr || game != game_) return;
  if (isScriptRunning()) finishEvent();
  hasPending_ = false;
  clearDemoRequest(pending_);
  if (script_ != nullptr) clearDemoRequestRefs(script_->args_);
  returnCharacter_ = nullptr;
  skipping_ = false;
  game_ = nullptr;
  map_ = nullptr;
}

void clsDemoController::applyEndFlags(const stcDemoData& record) const {
  for (const std::int32_t flag : record.setFlags) {
    if (flag != 0) setFlag(flag, 1);
  }
  for (const std::int32_t flag : record.clearFlags) {
    if (flag != 0) setFlag(flag, 0);
  }
}

int clsDemoController::skipPromptId() const {
  if (skipping_) return 0;
  if (kind_ == DEMO_KIND_MISS) return kPromptMiss;
  if (kind_ != DEMO_KIND_NONE && getFlag(kFlagCollectionReplay) != 0 && getScriptStage().isCurtainSkippable(game_)) {
    return kPromptReplay;
  }
  return 0;
}

void clsDemoController::drawPrompt() {
  const int prompt = skipPromptId();
  if (prompt == 0) return;
  const stcString* text = dbFindString(dbStringTable(), prompt);
  if (text == nullptr) return;
  const std::string line(text->text, strnlen(text->text, sizeof text->text));
  textDraw({line}, text->font, 930.0f, 514.0f, -1.0f, 1.0f, 0xffffffffu, 2, 1, 0);
}

bool clsDemoController::reserve(const stcDemoRequest& request) {
  if (hasPending_) return false;
  pending_ = request;
  hasPending_ = true;
  return true;
}

clsDemoController* g_demoController = nullptr;

clsDemoController& getDemoController() {
  if (g_demoController == nullptr) g_demoController = new clsDemoController();
  return *g_demoController;
}

void requestDemo201000(clsObject* object, clsObject* other, int selector) {
  clsDemoController& controller = getDemoController();
  stcDemoRequest request{};
  request.eventId = kMissEventId;
  request.values[0] = selector;
  request.objectA = object;
  request.objectB = other;
  request.stageOpening = 0;
  if (controller.isScriptRunning()) {
    if (controller.script_->args_.eventId == kMissEventId || controller.hasPending_) return;
    if (controller.reserve(request)) logMissRequest(controller.script_, object, other, selector);
    return;
  }
  clsCharacter* character = asCharacter(object);
  if (character != nullptr && character->charaType_ == CHARA_TYPE_GIRL && getScriptStage().wasThrown(character)) {
    setFlag(kFlagThrownMiss, 1);
  }
  if (controller.start(request)) logMissRequest(controller.script_, object, other, selector);
}

}  // namespace Tavrin
