#pragma once
// The game objects' way into the sound layer: a game object in the sound engine per stage object,
// created on the object's first event, trigger or switch and given back at its release. Each call
// goes to the sound manager and the sound engine unless a test has filled the member. Main thread
// only.
#include <cstdint>
#include <functional>

namespace Tavrin {

struct stcObjectSoundHooks {
  // A fresh game-object id, registered with the sound engine.
  std::function<std::uint32_t()> newGameObject;
  // Unregisters the game object and returns its id to the pool.
  std::function<void(std::uint32_t id)> releaseGameObject;
  // Posts an event (no callback, playing id 0).
  std::function<void(std::uint32_t id, const char* eventName)> postEvent;
  std::function<void(std::uint32_t id, const char* triggerName)> postTrigger;
  std::function<void(std::uint32_t id, const char* group, const char* state)> setSwitch;
  // Position (already negated for the sound engine) with front and top orientation vectors.
  std::function<void(std::uint32_t id, float x, float y, float z, const float front[3], const float top[3])>
      setPosition;
};

extern stcObjectSoundHooks g_objectSoundHooks;

std::uint32_t soundNewGameObject();
void soundReleaseGameObject(std::uint32_t id);
void soundPostEvent(std::uint32_t id, const char* eventName);
void soundPostTrigger(std::uint32_t id, const char* triggerName);
void soundSetSwitch(std::uint32_t id, const char* group, const char* state);
void soundSetPosition(std::uint32_t id, float x, float y, float z, const float front[3], const float top[3]);

}  // namespace Tavrin
