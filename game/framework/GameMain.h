#pragma once

#include <functional>

namespace Tavrin {

// Points of a frame of the loop, for measurements: the frame begins, its update has ended, its
// drawing has been recorded, the recording has been flushed to the device.
enum eFRAME_PHASE { FRAME_PHASE_BEGIN, FRAME_PHASE_UPDATED, FRAME_PHASE_RECORDED, FRAME_PHASE_FLUSHED };
// Empty unless a benchmark or test watches; called on the main thread. Set it before gameMain
// starts and clear it after it has returned.
extern std::function<void(eFRAME_PHASE phase)> g_framePhaseObserver;

// The game's main function, run on the main thread between the target system's create and release:
// the single-instance check, start-up, the paced frame loop until the screen information's quit
// flag is set, and shutdown. Returns -1 when another instance holds the single-instance mutex
// (after telling the player), 0 after a normal shutdown. Runs once per process.
int gameMain();

}  // namespace Tavrin
