#pragma once
// The readers explain every refusal on the debug output; a fuzz run would drown in them.
#include <cstdint>
#include <string_view>

#include "game/world/ObjectSound.h"
#include "platform/kernel/DebugOutput.h"

inline void silenceDebugOutputOnce() {
  static const bool silenced = [] {
    platform::setDebugOutputSink([](std::string_view) {});
    return true;
  }();
  (void)silenced;
}

// The game objects' sounds go nowhere: a target that runs gimmicks or the menu registers no game
// object with the sound engine. Put back with g_objectSoundHooks = {} when the input is done.
inline void silenceObjectSounds() {
  Tavrin::g_objectSoundHooks.newGameObject = [] { return 1u; };
  Tavrin::g_objectSoundHooks.releaseGameObject = [](std::uint32_t) {};
  Tavrin::g_objectSoundHooks.postEvent = [](std::uint32_t, const char*) {};
  Tavrin::g_objectSoundHooks.postTrigger = [](std::uint32_t, const char*) {};
  Tavrin::g_objectSoundHooks.setSwitch = [](std::uint32_t, const char*, const char*) {};
  Tavrin::g_objectSoundHooks.setPosition = [](std::uint32_t, float, float, float, const float*, const float*) {};
}
