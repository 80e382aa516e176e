#pragma once
// The game's process-wide state lives in the modules that own it (cursor, key map, settings, save
// image, tasks, load manager, screen information, hooks, achievements...), each with a reset of its
// own. resetGameState puts all of it back to how the process starts, in an order where nothing is
// reset while something reset later still refers to it: tasks and load items first, since they may
// hold on to everything else. Main thread, with no game running.

namespace Tavrin {

void resetGameState();

}  // namespace Tavrin
