/*
 * Fills the framework's hook table with lambdas that look their manager up only when called, so
 * installing them while that manager is still being built does not re-enter its construction.
 */
#include "game/world/particle/ParticleHooks.h"

#include "game/framework/FrameworkHooks.h"
#include "game/world/particle/ParticleManager.h"
#include "game/world/particle/Slime.h"

namespace Tavrin {

void installParticleManagerHooks() {
  g_frameworkHooks.particleManagerStop = [] {
    getParticleManager().clear();
    getParticleManager().releaseTextures();
  };
  g_frameworkHooks.drawParticleEmitters2D = [] { getParticleManager().draw2D(); };
}

void installSlimeManagerHooks() {
  g_frameworkHooks.slimeManagerClear = [] { getSlimeManager().clear(); };
}

}  // namespace Tavrin
