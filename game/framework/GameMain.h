#pragma once

// The game's main function, run on the main thread between the target system's create and release.
int gameMain();
