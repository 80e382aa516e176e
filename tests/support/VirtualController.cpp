/*
 * Feeds SDL made-up controller and keyboard input. The constructor attaches a virtual joystick and
 * keeps its instance id, by which the other methods find the device again. Button and axis values
 * go to the joystick under the open controller and take effect at SDL's next joystick update,
 * while key events go straight into the event queue.
 */
#include "tests/support/VirtualController.h"

#include <SDL2/SDL.h>

namespace testsupport {

// The setters cast these numbers straight to SDL's enums, so a shifted value would press the wrong
// button.
static_assert(static_cast<int>(VirtualController::kButtonDpadRight) ==
              static_cast<int>(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
static_assert(static_cast<int>(VirtualController::kButtonLeftShoulder) ==
              static_cast<int>(SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
static_assert(static_cast<int>(VirtualController::kAxisTriggerRight) ==
              static_cast<int>(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));

namespace {
class JoystickLock {
 public:
  JoystickLock() { SDL_LockJoysticks(); }
  ~JoystickLock() { SDL_UnlockJoysticks(); }
};
}  // namespace

VirtualController::VirtualController(const char* name) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = name;
  JoystickLock lock;
  // An index holds only while the device list stays unchanged, so the lock covers both the attach
  // and the id lookup.
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return;
  id_ = SDL_JoystickGetDeviceInstanceID(index);
  attached_ = true;
}

VirtualController::~VirtualController() { detach(); }

void VirtualController::detach() {
  if (!attached_) return;
  attached_ = false;
  JoystickLock lock;
  // Indexes may have shifted since attaching, so the device is searched for by its instance id.
  for (int index = 0; index < SDL_NumJoysticks(); ++index) {
    if (SDL_JoystickGetDeviceInstanceID(index) == id_) {
      SDL_JoystickDetachVirtual(index);
      break;
    }
  }
}

void VirtualController::setButton(Button button, bool down) {
  JoystickLock lock;
  SDL_GameController* controller = SDL_GameControllerFromInstanceID(id_);
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id_);
  if (controller == nullptr || joystick == nullptr) return;
  const SDL_GameControllerButtonBind bind =
      SDL_GameControllerGetBindForButton(controller, static_cast<SDL_GameControllerButton>(button));
  SDL_JoystickSetVirtualButton(joystick, bind.value.button, down ? SDL_PRESSED : SDL_RELEASED);
}

void VirtualController::setAxis(Axis axis, int value) {
  JoystickLock lock;
  SDL_GameController* controller = SDL_GameControllerFromInstanceID(id_);
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id_);
  if (controller == nullptr || joystick == nullptr) return;
  const SDL_GameControllerButtonBind bind =
      SDL_GameControllerGetBindForAxis(controller, static_cast<SDL_GameControllerAxis>(axis));
  // The value must lie within -32768 to 32767: the cast keeps 16 bits, so 32768 would arrive as
  // -32768.
  SDL_JoystickSetVirtualAxis(joystick, bind.value.axis, static_cast<Sint16>(value));
}

bool VirtualController::isOpen() const {
  JoystickLock lock;
  // SDL finds only opened joysticks by instance id, so an attached but unopened one gives false.
  return SDL_JoystickFromInstanceID(id_) != nullptr;
}

void pushSdlKey(const char* name, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  // An unknown name gives SDL_SCANCODE_UNKNOWN and is still queued; keysym.sym stays 0, so readers
  // must go by the scancode.
  event.key.keysym.scancode = SDL_GetScancodeFromName(name);
  SDL_PushEvent(&event);
}

}  // namespace testsupport
