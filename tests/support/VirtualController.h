#pragma once
// SDL's virtual game controller and synthetic key events, for tests of the SDL input system that
// do not include SDL themselves. Call from the test's thread.
namespace testsupport {

class VirtualController {
 public:
  // SDL's game-controller button and axis numbers.
  enum Button {
    kButtonA = 0,
    kButtonB = 1,
    kButtonX = 2,
    kButtonY = 3,
    kButtonBack = 4,
    kButtonGuide = 5,
    kButtonStart = 6,
    kButtonLeftStick = 7,
    kButtonRightStick = 8,
    kButtonLeftShoulder = 9,
    kButtonRightShoulder = 10,
    kButtonDpadUp = 11,
    kButtonDpadDown = 12,
    kButtonDpadLeft = 13,
    kButtonDpadRight = 14,
  };
  enum Axis {
    kAxisLeftX = 0,
    kAxisLeftY = 1,
    kAxisRightX = 2,
    kAxisRightY = 3,
    kAxisTriggerLeft = 4,
    kAxisTriggerRight = 5
  };

  // Attaches a virtual controller with every button and axis (SDL's game-controller part must be
  // started). attached() tells whether that worked.
  explicit VirtualController(const char* name = "Virtual Pad");
  // Detaches it unless already done.
  ~VirtualController();
  VirtualController(const VirtualController&) = delete;
  VirtualController& operator=(const VirtualController&) = delete;

  bool attached() const { return attached_; }
  // SDL's instance id; kept after detaching.
  int instanceId() const { return id_; }
  void detach();
  // Sets a button or axis through the joystick input it is mapped to; works while somebody holds
  // the controller open.
  void setButton(Button button, bool down);
  void setAxis(Axis axis, int value);
  // True while somebody holds the controller (or the joystick under it) open.
  bool isOpen() const;

 private:
  int id_ = -1;
  bool attached_ = false;
};

// Queues a key event for the key of SDL's name ("Left", "X", "Return").
void pushSdlKey(const char* name, bool down);

}  // namespace testsupport
