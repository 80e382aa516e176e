#pragma once
// Game-controller input: one controller feeds the four pad records g_pads alike (the game reads
// pad 0). Buttons, hat and sticks are folded into one 24-bit button word with held, just-pressed
// and repeat forms.
//
// Threads: the pads, the raw records and the fold belong to the main thread. The hot-plug thread
// ("DeviceCheckThread") sets up a controller while none is published and publishes it only once
// it is fully set up; the main thread drops a controller whose poll fails, which tells the
// hot-plug thread to look again. Only the main thread releases a published controller, and only
// the hot-plug thread (or initialize, before it starts) publishes one.
#include <atomic>
#include <cstdint>

#include "platform/input/InputDevice.h"
#include "source/Core/Thread.h"

namespace Dovk::Input {

// Button word bits.
constexpr std::uint32_t kPadLeftTrigger = 0x400;   // Xbox layout only
constexpr std::uint32_t kPadRightTrigger = 0x800;  // Xbox layout only
constexpr std::uint32_t kPadHatUp = 0x1000;
constexpr std::uint32_t kPadHatRight = 0x2000;
constexpr std::uint32_t kPadHatDown = 0x4000;
constexpr std::uint32_t kPadHatLeft = 0x8000;
constexpr std::uint32_t kPadLeftStickUp = 0x10000;
constexpr std::uint32_t kPadLeftStickRight = 0x20000;
constexpr std::uint32_t kPadLeftStickDown = 0x40000;
constexpr std::uint32_t kPadLeftStickLeft = 0x80000;
constexpr std::uint32_t kPadRightStickUp = 0x100000;
constexpr std::uint32_t kPadRightStickRight = 0x200000;
constexpr std::uint32_t kPadRightStickDown = 0x400000;
constexpr std::uint32_t kPadRightStickLeft = 0x800000;
// Bits that repeat: everything but buttons 6 to 11.
constexpr std::uint32_t kPadRepeatMask = 0xFFF03F;

constexpr int kPadCount = 4;
// Every controller axis reports -1000 to 1000.
constexpr std::int32_t kPadAxisMinimum = -1000;
constexpr std::int32_t kPadAxisMaximum = 1000;

// Second layout flag values.
constexpr std::uint8_t kSecondLayoutNone = 0;
constexpr std::uint8_t kSecondLayoutDetected = 1;  // a "Wireless Controller" was found
constexpr std::uint8_t kSecondLayoutAtRest = 2;    // its trigger axes were seen at rest

// The controller's state as read for one pad, and what the fold made of it.
struct SPadRaw {
  // Order of the stick values.
  enum EStick { STICK_LEFT_X = 0, STICK_RIGHT_X = 1, STICK_LEFT_Y = 2, STICK_RIGHT_Y = 3 };

  platform::input::JoystickState state;
  std::uint8_t index = 0;
  std::uint32_t buttons = 0;              // the folded button word
  std::int32_t sticks[4] = {0, 0, 0, 0};  // after the first dead zone, -125 to 125
  bool separateTriggers = false;          // RZ has moved: the triggers are on Z and RZ
};

class CPadMgr;

class CPad {
 public:
  // Clears the mask's bits in held, pressed and repeat (the developer view takes its buttons away
  // from the game this way).
  void clearButtons(std::uint32_t mask);
  // One frame of this pad from its folded raw record (main thread).
  void update(const SPadRaw& raw, const CPadMgr& manager);

  std::uint32_t m_held = 0;
  std::uint32_t m_pressed = 0;
  std::uint32_t m_repeat = 0;
  std::uint32_t m_previousHeld = 0;
  std::uint32_t m_lastHeld = 0;
  std::uint8_t m_index = 0;
  bool m_stickMode = false;  // the right stick stands in for the left one
  bool m_connected = false;
  bool m_noRepeat = false;  // no repeat until the held word changes
  std::int16_t m_repeatCounter = 0;
  bool m_stickActive = false;
  std::int16_t m_leftX = 0;  // -127 to 127, after both dead zones
  std::int16_t m_leftY = 0;
  std::int16_t m_leftRawX = 0;  // before the radial dead zone
  std::int16_t m_leftRawY = 0;
  bool m_sticksStored = false;
  std::int16_t m_rightX = 0;
  std::int16_t m_rightY = 0;
  std::int16_t m_rightRawX = 0;
  std::int16_t m_rightRawY = 0;
};

class CPadMgr {
 public:
  static CPadMgr* s_singleton;
  static void create();
  static void release();

  std::uint8_t m_firstRepeatDelay = 22;
  std::uint8_t m_repeatInterval = 6;
  // A controller is set up and published; the game reads it to choose its prompts.
  std::atomic<bool> m_acquired{false};
  // Set for a controller whose name has "XBOX" or "Xbox" in it; stays set.
  std::atomic<bool> m_xboxLayout{false};
  std::atomic<std::uint8_t> m_secondLayout{kSecondLayoutNone};
  Core::CThread* m_deviceCheckThread = nullptr;
};

extern CPad g_pads[kPadCount];
extern SPadRaw g_padRaw[kPadCount];

// Puts the pads and raw records back to a controller at rest (module start).
void resetPads();

// Folds a raw record: button word, layout checks, stick values after the first dead zone (main
// thread).
void foldPadRaw(SPadRaw& raw, CPadMgr& manager);

// Controller set-up (initialize on the main thread, then the hot-plug thread): makes the first
// controller, configures it and publishes it. Failures of the configuration are shown in warning
// boxes when showErrors is set. True when a controller was published.
bool setupController(bool showErrors);
// Reads the published controller into a raw record (main thread). A failed poll drops the
// controller; a failed read keeps the record.
void pollController(SPadRaw& raw);
// The published controller, or null.
platform::input::Device* publishedController();
// Unacquires and releases the published controller (main thread, hot-plug thread stopped).
void releaseController();

// One pass of the hot-plug check: counts passes up to 60 and, when no controller is published and
// 60 passes have gone by since the last try, runs the set-up (without boxes) if the input system
// and the window exist. True when it tried.
bool runDeviceCheckPass(std::int32_t& passCount);
// The hot-plug thread looks for a missing controller this often; in between it sleeps, so an idle
// game has no thread waking every millisecond.
constexpr std::uint32_t kDeviceCheckIntervalMilliseconds = 250;
// Starts "DeviceCheckThread" (1024-byte stack): a look every interval from then on.
void startDeviceCheckThread();
// Sets the stop flag and waits for "DeviceCheckThread" to end; nothing when it does not run.
void stopDeviceCheckThread();

// The pad step of Dovk::Input::update: poll, fold and update each pad in index order.
void updatePads();

}  // namespace Dovk::Input
