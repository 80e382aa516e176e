/*
 * Fills the hook tables by running each layer's installer in turn, sets up the gimmick factory
 * last, and later releases that factory.
 */
#include "game/stage/GameHooks.h"

#include "game/gimmick/GimmickFactory.h"
#include "game/script/ScriptHooks.h"
#include "game/stage/StageHooks.h"
#include "game/stage/StageScriptBridge.h"
#include "game/world/AnimeHooks.h"

namespace Tavrin {

void installGameHooks() {
  installAnimeHooks();
  installStageHooks();
  installScriptHooks();
  installStageScriptBridge();
  initGimmickFactory();
}

void releaseGameHooks() { releaseGimmickFactory(); }

}  // namespace Tavrin
