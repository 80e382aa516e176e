/*
 * Fills a fresh global hook table from the two install functions, puts an emitter and a slime into
 * the shared managers, then checks that calling the hooks empties both and restarts their handles
 * at 0.
 */
#include <gtest/gtest.h>

#include "game/framework/FrameworkHooks.h"
#include "game/world/particle/ParticleHooks.h"
#include "game/world/particle/ParticleManager.h"
#include "game/world/particle/Slime.h"

namespace Tavrin {
namespace {

TEST(ParticleFrameworkHooks, ShutdownClearsBothManagersThroughTheFrameworksHooks) {
  const stcFrameworkHooks saved = g_frameworkHooks;
  // Starting from a default table means hooks left by earlier tests cannot satisfy the assertions
  // below.
  g_frameworkHooks = stcFrameworkHooks{};
  installParticleManagerHooks();
  installSlimeManagerHooks();
  // Fatal checks, because the hooks are called further down.
  ASSERT_TRUE(g_frameworkHooks.particleManagerStop);
  ASSERT_TRUE(g_frameworkHooks.drawParticleEmitters2D);
  ASSERT_TRUE(g_frameworkHooks.slimeManagerClear);
  // Start from empty managers, whatever earlier tests left.
  getParticleManager().clear();
  getSlimeManager().clear();
  const int emitter = getParticleManager().createEmitter(3);
  ASSERT_NE(getParticleManager().findEmitter(emitter), nullptr);
  getParticleManager().findEmitter(emitter)->mode2D = true;
  getSlimeManager().createSlime(stcSlimeDef{});  // no map: a slime without particles
  ASSERT_EQ(getSlimeManager().slimes().size(), 1u);
  g_frameworkHooks.drawParticleEmitters2D();  // no renderer: draws nothing, harmlessly
  g_frameworkHooks.slimeManagerClear();
  g_frameworkHooks.particleManagerStop();
  EXPECT_TRUE(getSlimeManager().slimes().empty());
  EXPECT_EQ(getParticleManager().emitterCount(), 0u);
  // The emitter created above is gone, so the first new handle is 0 again.
  EXPECT_EQ(getParticleManager().createEmitter(1), 0) << "handles start again";
  // Removes the emitter that the check itself just created.
  getParticleManager().clear();
  EXPECT_EQ(getSlimeManager().createSlime(stcSlimeDef{}), 0);
  getSlimeManager().clear();
  g_frameworkHooks = saved;
}

}  // namespace
}  // namespace Tavrin
