#pragma once
// What the gimmick actions ask of the event layer above them (the demo controller), filled at
// start-up by that layer. An empty member: the request goes nowhere (a later-piece report). Main
// thread only.
#include <functional>

namespace Tavrin {

class clsObject;

struct stcGimmickHooks {
  // Asks for the miss event 201000 with `selector` (object: what caused it, other: a second
  // object or null).
  std::function<void(clsObject* object, clsObject* other, int selector)> requestMiss;
};
extern stcGimmickHooks g_gimmickHooks;

// The miss request of a gimmick action, through the hook.
void requestGimmickMiss(clsObject* object, clsObject* other, int selector);

}  // namespace Tavrin
