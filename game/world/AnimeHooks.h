#pragma once
// Fills the framework's hooks of the animation objects, the effects and the load indicators, so
// that the frame loop runs the registry's passes, the start-up and shutdown build and clear them,
// and the load manager's indicators are animation objects. Called once at start-up, before the
// game's load manager is first used. Main thread.

namespace Tavrin {

void installAnimeHooks();

}  // namespace Tavrin
