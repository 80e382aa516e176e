#include "game/menu/PauseMenu.h"

#include "game/framework/LaterPiece.h"

namespace Tavrin {

clsPauseMenu::clsPauseMenu() = default;

void clsPauseMenu::open(int, int) {
  if (open_) return;
  open_ = true;
  laterPiece("Menu: clsPauseMenu::open");
}

void clsPauseMenu::update() {
  // Nothing to choose yet: the menu closes at once and the stage goes on.
  open_ = false;
}

void clsPauseMenu::draw() {}
void clsPauseMenu::release() {}

}  // namespace Tavrin
