/*
 * Routes each sound call of a stage object to one receiver: the hook if it is filled, otherwise
 * the sound layer. The hooks are tested one by one at each call, so a half-filled set splits an
 * object's calls between the two. The id from soundNewGameObject names the object in later calls
 * until soundReleaseGameObject takes it back; nothing here stores it, so the caller must.
 */
#include "game/world/ObjectSound.h"

#include "game/framework/SoundManager.h"
#include "platform/sound/SoundEngine.h"

namespace Tavrin {

stcObjectSoundHooks g_objectSoundHooks;

// Without a hook each call goes to the sound layer: ids from the sound manager's pool, everything
// else straight to the sound engine, which ignores objects it does not know.

std::uint32_t soundNewGameObject() {
  if (g_objectSoundHooks.newGameObject) return g_objectSoundHooks.newGameObject();
  return clsSoundManager::getInstance().registerGameObject();
}

void soundReleaseGameObject(std::uint32_t id) {
  if (g_objectSoundHooks.releaseGameObject) {
    g_objectSoundHooks.releaseGameObject(id);
    return;
  }
  // The engine forgets the object before the id returns to the pool, so an id waiting there is no
  // longer registered.
  platform::sound::soundEngine().unregisterGameObject(id);
  clsSoundManager::getInstance().releaseGameObjectId(id);
}

void soundPostEvent(std::uint32_t id, const char* eventName) {
  if (g_objectSoundHooks.postEvent) {
    g_objectSoundHooks.postEvent(id, eventName);
    return;
  }
  // The engine takes the id last, the hook takes it first.
  platform::sound::soundEngine().postEvent(eventName, id);
}

void soundPostTrigger(std::uint32_t id, const char* triggerName) {
  if (g_objectSoundHooks.postTrigger) {
    g_objectSoundHooks.postTrigger(id, triggerName);
    return;
  }
  platform::sound::soundEngine().postTrigger(triggerName, id);
}

void soundSetSwitch(std::uint32_t id, const char* group, const char* state) {
  if (g_objectSoundHooks.setSwitch) {
    g_objectSoundHooks.setSwitch(id, group, state);
    return;
  }
  platform::sound::soundEngine().setSwitch(group, state, id);
}

void soundSetPosition(std::uint32_t id, float x, float y, float z, const float front[3], const float top[3]) {
  if (g_objectSoundHooks.setPosition) {
    g_objectSoundHooks.setPosition(id, x, y, z, front, top);
    return;
  }
  platform::sound::Transform transform;
  transform.position = {x, y, z};
  transform.front = {front[0], front[1], front[2]};
  transform.top = {top[0], top[1], top[2]};
  platform::sound::soundEngine().setPosition(id, transform);
}

}  // namespace Tavrin
