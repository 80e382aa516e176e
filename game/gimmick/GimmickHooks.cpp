/*
 * Holds the one shared hook table, empty until start-up code fills it, and forwards miss requests
 * through its requestMiss member.
 */
#include "game/gimmick/GimmickHooks.h"

#include "game/framework/MissingHook.h"

namespace Tavrin {

stcGimmickHooks g_gimmickHooks;

void requestGimmickMiss(clsObject* object, clsObject* other, int selector) {
  if (g_gimmickHooks.requestMiss) {
    g_gimmickHooks.requestMiss(object, other, selector);
    return;
  }
  reportMissingHook("Demo controller: miss request 201000");
}

}  // namespace Tavrin
