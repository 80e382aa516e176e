#include "game/gimmick/GimmickHooks.h"

#include "game/framework/LaterPiece.h"

namespace Tavrin {

stcGimmickHooks g_gimmickHooks;

void requestGimmickMiss(clsObject* object, clsObject* other, int selector) {
  if (g_gimmickHooks.requestMiss) {
    g_gimmickHooks.requestMiss(object, other, selector);
    return;
  }
  laterPiece("Demo controller: miss request 201000");
}

}  // namespace Tavrin
