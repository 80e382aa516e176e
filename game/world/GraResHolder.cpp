/*
 * Hands back a held texture and nulls the caller's own pointer, passed by reference.
 */
#include "game/world/GraResHolder.h"

#include "source/Gra/win/GraTexWin.h"

namespace Tavrin {

void releaseGraResHolder(Dovk::Gra::CGraTexWin*& holder) {
  if (holder == nullptr) return;
  Dovk::Gra::CGraTexWin::release(holder);
  holder = nullptr;
}

}  // namespace Tavrin
