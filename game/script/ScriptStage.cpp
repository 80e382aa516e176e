#include "game/script/ScriptStage.h"

#include "game/framework/LaterPiece.h"

namespace Tavrin {

namespace {

clsScriptStage* g_installedStage = nullptr;

}  // namespace

clsCharacter* clsScriptStage::character(clsTask_MainGame*, int) {
  laterPiece("clsTask_MainGame characters");
  return nullptr;
}
clsMap* clsScriptStage::map(clsTask_MainGame*) {
  laterPiece("clsTask_MainGame map");
  return nullptr;
}
clsMapCamera* clsScriptStage::camera(clsTask_MainGame*) {
  laterPiece("clsTask_MainGame camera");
  return nullptr;
}
clsTask_MemoryFlagment* clsScriptStage::calledStage(clsTask_MainGame*) { return nullptr; }
clsMap* clsScriptStage::calledStageMap(clsTask_MemoryFlagment*) {
  laterPiece("clsTask_MemoryFlagment map");
  return nullptr;
}
void clsScriptStage::finishCalledStage(clsTask_MemoryFlagment*) { laterPiece("clsTask_MemoryFlagment runStatus 3"); }
void clsScriptStage::setHudDimmed(clsTask_MainGame*, bool) { laterPiece("clsTask_MainGame::setHudDimmed"); }
void clsScriptStage::resetPlayerActions(clsTask_MainGame*) { laterPiece("clsTask_MainGame::resetPlayerActions"); }
void clsScriptStage::retryStage(clsTask_MainGame*) { laterPiece("clsTask_MainGame::retryStage"); }
void clsScriptStage::setCurtainSequence(clsTask_MainGame*, int) { laterPiece("clsTask_MainGame::setCurtainSequence"); }
bool clsScriptStage::isCurtainSkippable(clsTask_MainGame*) {
  laterPiece("clsTask_MainGame::isCurtainSkippable");
  return false;
}
void clsScriptStage::hideCurtain(clsTask_MainGame*) { laterPiece("clsTask_MainGame curtain hide"); }
void clsScriptStage::resumeStageSound(clsTask_MainGame*) { laterPiece("clsTask_MainGame::resumeStageSound"); }
void clsScriptStage::setCollectionReplay(clsTask_MainGame*, bool) { laterPiece("clsTask_MainGame collection replay"); }
void clsScriptStage::setPauseAllowed(clsTask_MainGame*, bool) { laterPiece("clsPauseMenu::pauseAllowed_"); }
void clsScriptStage::setMissFlag(clsMap*, bool) { laterPiece("clsMap miss flag"); }
void clsScriptStage::stopEffects(clsCharacter*) { laterPiece("clsCharacter::stopEffects"); }
bool clsScriptStage::wasThrown(clsCharacter*) {
  laterPiece("clsCharacter::wasThrown_");
  return false;
}
void clsScriptStage::setAnimeSpeed(clsCharacter*, float) { laterPiece("clsCharacter animation speed"); }
void clsScriptStage::clearCameraTargets(clsMapCamera*) { laterPiece("clsMapCamera::clearTargets"); }
void clsScriptStage::clearFollowOverride(clsMapCamera*) { laterPiece("clsMapCamera follow override"); }
void clsScriptStage::releaseEventCamera(clsMapCamera*, clsCharacter*, clsCharacter*) {
  laterPiece("clsMapCamera event hand-back");
}

clsScriptStage& getScriptStage() {
  static clsScriptStage fallback;
  return g_installedStage != nullptr ? *g_installedStage : fallback;
}

void setScriptStage(clsScriptStage* stage) { g_installedStage = stage; }

}  // namespace Tavrin
