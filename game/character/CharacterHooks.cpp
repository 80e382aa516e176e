/*
 * Relays a character's miss, and the question whether an event runs, to callbacks in one shared
 * table; without them the miss is only reported and the answer is false.
 */
#include "game/character/CharacterHooks.h"

#include "game/framework/MissingHook.h"

namespace Tavrin {

stcCharacterHooks g_characterHooks;

void forwardCharacterMiss(clsCharacter* character, clsObject* object, int reason) {
  if (g_characterHooks.requestMiss) {
    g_characterHooks.requestMiss(character, object, reason);
    return;
  }
  reportMissingHook("Demo controller: miss request 201000");
}

bool isDemoRunning() { return g_characterHooks.demoRunning ? g_characterHooks.demoRunning() : false; }

}  // namespace Tavrin
