#pragma once

namespace Tavrin {

// The game's main function, run on the main thread between the target system's create and release:
// the single-instance check, start-up, the paced frame loop until the screen information's quit
// flag is set, and shutdown. Returns -1 when another instance holds the single-instance mutex
// (after telling the player), 0 after a normal shutdown. Runs once per process.
int gameMain();

}  // namespace Tavrin
