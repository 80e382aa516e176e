/*
 * Holds the menu's two process-wide objects and resets them to defaults.
 */
#include "game/menu/MenuHooks.h"

namespace Tavrin {

stcMenuHooks g_menuHooks;
stcCollectionCursor g_collectionCursor;

void resetMenuState() {
  g_menuHooks = stcMenuHooks{};
  g_collectionCursor = stcCollectionCursor{};
}

}  // namespace Tavrin
