/*
 * Passes each reported call name to the observer, or does nothing when none is set.
 */
#include "game/framework/LaterPiece.h"

namespace Tavrin {

LaterPieceObserver g_laterPieceObserver;

void laterPiece(const char* call) {
  if (g_laterPieceObserver) g_laterPieceObserver(call);
}

void resetLaterPieceObserver() { g_laterPieceObserver = nullptr; }

}  // namespace Tavrin
