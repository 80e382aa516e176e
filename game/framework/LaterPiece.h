#pragma once
// Call sites of pieces of the game that are not built yet (sound, animation, text, physics, the
// demo controller, particles, effects, slime, the start task, draw buffers, game shaders, the
// developer view, ...). Each site in the main function, the frame loop and the window procedure is
// marked "Later piece" and reports the call it stands for through laterPiece, so that tests can see
// where in the order it happens; whoever builds the piece replaces the report by the real call.
#include <functional>

namespace Tavrin {

using LaterPieceObserver = std::function<void(const char* call)>;

// Empty unless a test watches. Set it before gameMain starts and clear it after gameMain has
// returned. It is called on the main thread, and on the window thread for the sound engine's
// suspend and wake-up, so an observer must be thread-safe.
extern LaterPieceObserver g_laterPieceObserver;

void laterPiece(const char* call);

void resetLaterPieceObserver();

}  // namespace Tavrin
