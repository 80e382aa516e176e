/*
 * Points the framework's hook table at the registry passes, the effect manager and the load
 * indicator factory, so the framework reaches them without naming their types.
 */
#include "game/world/AnimeHooks.h"

#include "game/framework/FrameworkHooks.h"
#include "game/world/Anime.h"
#include "game/world/AnimeLoadIndicator.h"
#include "game/world/EffectManager.h"

namespace Tavrin {

void installAnimeHooks() {
  g_frameworkHooks.animeRegistryAdvance = animeRegistryAdvance;
  g_frameworkHooks.animeRegistryFreeze = animeRegistryFreeze;
  g_frameworkHooks.animeRegistryMarkDrawn = animeRegistryMarkDrawn;
  g_frameworkHooks.animeRegistryClear = animeRegistryClear;
  // Starting the animation objects also enables the effect manager, after the registry has been
  // constructed.
  g_frameworkHooks.startAnimeObjects = [] {
    constructAnimeRegistry();
    getEffectManager().enabled_ = true;
  };
  g_frameworkHooks.clearEffects = [] { getEffectManager().clear(); };
  g_frameworkHooks.createLoadIndicator = createAnimeLoadIndicator;
}

}  // namespace Tavrin
