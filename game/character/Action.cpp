#include "game/character/Action.h"

#include "game/framework/LaterPiece.h"

namespace Tavrin {

std::shared_ptr<clsAction> createAction(clsCharacter* owner, int id, int, clsObject*, const int*) {
  if (id != ACTION_DEFAULT) {
    laterPiece("Player actions: factory of every action but the default one");
    return nullptr;
  }
  auto action = std::make_shared<clsAction>(owner, id);
  if (!action->start()) return nullptr;
  return action;
}

}  // namespace Tavrin
