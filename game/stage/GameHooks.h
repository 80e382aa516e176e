#pragma once
// Connects the layers of the game that reach the ones above them only through hook tables: the
// animation objects, the stage tasks, the script host and its stage bridge, and the gimmick
// factory. The game's main function calls installGameHooks before it runs the game and
// releaseGameHooks after; anything else that plays the game as the player meets it (benchmarks)
// does the same. Main thread only.
namespace Tavrin {

void installGameHooks();
void releaseGameHooks();

}  // namespace Tavrin
