#pragma once
// Hands the frame loop its calls into the particle and slime managers (through the framework's
// hook table, since the framework lies below the world): clearing both at shutdown and drawing the
// 2D emitters in the 2D pass. Each manager installs its own when it is built, on first use.
// Main thread only.

namespace Tavrin {

// Fills the particle members of g_frameworkHooks.
void installParticleManagerHooks();
// Fills the slime member of g_frameworkHooks.
void installSlimeManagerHooks();

}  // namespace Tavrin
