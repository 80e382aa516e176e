#pragma once
// Connects the stage tasks to the layers below them, which reach them only through hook tables:
// the first task of the game, the collection notice, the time-attack trophies and the facts the
// map's character switch asks of the running stage, and the start-up of the particle and slime
// managers the stage task drives. Called once at start-up, before the game's
// main function (main thread).

namespace Tavrin {

void installStageHooks();
// Forgets the stage bank and the demo controller (tests).
void resetStageState();

}  // namespace Tavrin
