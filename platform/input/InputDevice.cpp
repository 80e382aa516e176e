/*
 * Chooses which input system the engine gets: an installed factory's or, without one, SDL's, with
 * a mutex guarding the installed factory.
 */
#include "platform/input/InputDevice.h"

#include <mutex>

#include "platform/input/SdlInput.h"

namespace platform::input {

namespace {
std::mutex& factoryMutex() {
  static std::mutex mutex;
  return mutex;
}
InputSystemFactory& installedFactory() {
  static InputSystemFactory factory;
  return factory;
}
}  // namespace

std::unique_ptr<InputSystem> createInputSystem(void* instance) {
  InputSystemFactory factory;
  {
    std::lock_guard lock(factoryMutex());
    // Copied so the factory runs without the lock and may itself call setInputSystemFactory.
    factory = installedFactory();
  }
  if (factory) return factory(instance);
  return createSdlInputSystem();
}

void setInputSystemFactory(InputSystemFactory factory) {
  std::lock_guard lock(factoryMutex());
  installedFactory() = std::move(factory);
}

}  // namespace platform::input
