#include "game/script/ScriptStage.h"

#include "game/character/PlayerCharacter.h"
#include "game/framework/MissingHook.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

clsScriptStage* g_installedStage = nullptr;

}  // namespace

clsCharacter* clsScriptStage::character(clsTask_MainGame*, int) {
  reportMissingHook("clsTask_MainGame characters");
  return nullptr;
}
clsMap* clsScriptStage::map(clsTask_MainGame*) {
  reportMissingHook("clsTask_MainGame map");
  return nullptr;
}
clsMapCamera* clsScriptStage::camera(clsTask_MainGame*) {
  reportMissingHook("clsTask_MainGame camera");
  return nullptr;
}
// Memory scenes come from the stage task (callStage): without it there is none to answer for.
clsTask_MemoryFlagment* clsScriptStage::calledStage(clsTask_MainGame*) { return nullptr; }
clsMap* clsScriptStage::calledStageMap(clsTask_MemoryFlagment*) { return nullptr; }
void clsScriptStage::finishCalledStage(clsTask_MemoryFlagment*) {}
void clsScriptStage::setHudDimmed(clsTask_MainGame*, bool) { reportMissingHook("clsTask_MainGame::setHudDimmed"); }
void clsScriptStage::resetPlayerActions(clsTask_MainGame* game) {
  // As the stage task does it: the default action on the girl, then on the giant; a character
  // whose chain already holds one keeps its chain.
  for (int type : {CHARA_TYPE_GIRL, CHARA_TYPE_GIANT}) {
    if (clsCharacter* who = character(game, type)) (void)who->startAction(ACTION_DEFAULT, 0, nullptr);
  }
}
void clsScriptStage::retryStage(clsTask_MainGame*) { reportMissingHook("clsTask_MainGame::retryStage"); }
// The curtain and the replay byte belong to the stage task; without it there is no curtain to play
// and no replay to mark.
void clsScriptStage::setCurtainSequence(clsTask_MainGame*, int) {}
bool clsScriptStage::isCurtainSkippable(clsTask_MainGame*) { return false; }
void clsScriptStage::hideCurtain(clsTask_MainGame*) {}
void clsScriptStage::resumeStageSound(clsTask_MainGame*) { reportMissingHook("clsTask_MainGame::resumeStageSound"); }
void clsScriptStage::setCollectionReplay(clsTask_MainGame*, bool) {}
// The pause menu belongs to the stage task, whose bridge sets its flag; without a stage task there
// is no menu to allow.
void clsScriptStage::setPauseAllowed(clsTask_MainGame*, bool) {}
void clsScriptStage::setMissFlag(clsMap* map, bool on) {
  if (map != nullptr) map->missFlag_ = on ? 1 : 0;
}
void clsScriptStage::stopEffects(clsCharacter* character) {
  if (auto* player = dynamic_cast<clsPlayerCharacter*>(character)) player->stopEffects();
}
bool clsScriptStage::wasThrown(clsCharacter* character) {
  const auto* player = dynamic_cast<const clsPlayerCharacter*>(character);
  return player != nullptr && player->wasThrown_;
}
void clsScriptStage::setAnimeSpeed(clsCharacter* character, float speed) {
  if (character != nullptr) character->setAnimeSpeed(speed);
}
void clsScriptStage::clearCameraTargets(clsMapCamera* camera) {
  if (camera != nullptr) camera->clearTargets();
}
void clsScriptStage::clearFollowOverride(clsMapCamera* camera) {
  if (camera != nullptr) camera->zoomOverride_ = false;
}
void clsScriptStage::releaseEventCamera(clsMapCamera* camera, clsCharacter* controlled, clsCharacter* other) {
  if (camera == nullptr) return;
  const int type = controlled != nullptr ? controlled->charaType_ : 0;
  const int list = type >= 0 && type < clsMapCamera::kListCount ? type : 0;
  if (other != nullptr && camera->zoomNeeded_ > camera->zoomMax_[list]) camera->removeTarget(-1, other);
  camera->followRateTo_ = camera->followRate_;
  camera->followRate_ = 0.0f;
  camera->followRateFrom_ = 0.0f;
  camera->followRateRamp_.start(&g_timeChannels[TIME_CHANNEL_GAME], 60.0f);
}

void clsScriptStage::suspendStageSound(clsTask_MainGame*) { reportMissingHook("clsTask_MainGame::suspendStageSound"); }
void clsScriptStage::checkTimeAttackStage(clsTask_MainGame*, int, bool) {
  reportMissingHook("clsTask_MainGame::checkTimeAttackStage");
}
void clsScriptStage::clearTimeAttack(clsTask_MainGame*) { reportMissingHook("clsTask_MainGame::clearTimeAttack"); }
void clsScriptStage::setHudMotion(clsTask_MainGame*, int) { reportMissingHook("clsTask_MainGame::setHudMotion"); }
void clsScriptStage::setCurtainVisible(clsTask_MainGame*, bool) {}
void clsScriptStage::setCurtainDepth(clsTask_MainGame*, float) {}
int clsScriptStage::stageId(clsTask_MainGame* game) {
  const clsMap* stageMap = map(game);
  return stageMap != nullptr && stageMap->stageRecord() != nullptr ? stageMap->stageRecord()->id : -1;
}
void clsScriptStage::startNextStage(int, int) { reportMissingHook("clsTask_MainGame next stage"); }
clsTask_MemoryFlagment* clsScriptStage::callStage(clsTask_MainGame*, int) { return nullptr; }
clsMapCamera* clsScriptStage::calledStageCamera(clsTask_MemoryFlagment*) { return nullptr; }
int clsScriptStage::calledStageRunStatus(clsTask_MemoryFlagment*) { return 0; }

clsScriptStage& getScriptStage() {
  static clsScriptStage fallback;
  return g_installedStage != nullptr ? *g_installedStage : fallback;
}

void setScriptStage(clsScriptStage* stage) { g_installedStage = stage; }

}  // namespace Tavrin
