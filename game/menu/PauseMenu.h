#pragma once
// The in-game menu as far as the stage task needs it: it opens, runs while open and is drawn over
// the stage. This least form closes again at its next update and draws nothing; the menu module
// replaces it. Main thread only.

namespace Tavrin {

class clsPauseMenu {
 public:
  clsPauseMenu();
  // Opens the menu unless it is open already.
  void open(int page, int argument);
  // One frame of the open menu.
  void update();
  // The menu page (2D pass).
  void draw();
  // Lets the menu's sprite groups go (the stage task's exit).
  void release();

  bool open_ = false;
  bool allowOpen_ = true;
  // A collection notice handed over when the menu opens; -1 none.
  int notice_ = -1;
};

}  // namespace Tavrin
