#include "game/world/ObjectSound.h"

#include "game/framework/LaterPiece.h"

namespace Tavrin {

stcObjectSoundHooks g_objectSoundHooks;

namespace {
std::uint32_t g_nextOwnId = 1;
}  // namespace

std::uint32_t soundNewGameObject() {
  if (g_objectSoundHooks.newGameObject) return g_objectSoundHooks.newGameObject();
  laterPiece("Sound: new game object");
  return g_nextOwnId++;
}

void soundReleaseGameObject(std::uint32_t id) {
  if (g_objectSoundHooks.releaseGameObject) {
    g_objectSoundHooks.releaseGameObject(id);
    return;
  }
  laterPiece("Sound: release game object");
}

void soundPostEvent(std::uint32_t id, const char* eventName) {
  if (g_objectSoundHooks.postEvent) {
    g_objectSoundHooks.postEvent(id, eventName);
    return;
  }
  laterPiece("Sound: post event");
}

void soundPostTrigger(std::uint32_t id, const char* triggerName) {
  if (g_objectSoundHooks.postTrigger) {
    g_objectSoundHooks.postTrigger(id, triggerName);
    return;
  }
  laterPiece("Sound: post trigger");
}

void soundSetSwitch(std::uint32_t id, const char* group, const char* state) {
  if (g_objectSoundHooks.setSwitch) {
    g_objectSoundHooks.setSwitch(id, group, state);
    return;
  }
  laterPiece("Sound: set switch");
}

void soundSetPosition(std::uint32_t id, float x, float y, float z, const float front[3], const float top[3]) {
  if (g_objectSoundHooks.setPosition) g_objectSoundHooks.setPosition(id, x, y, z, front, top);
  // No report without the sound layer: every object calls this every frame.
}

}  // namespace Tavrin
