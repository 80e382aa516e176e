/*
 * Runs gimmick actions that mostly drive sound: posting events, setting a global state or an
 * object's switch, with names read from the action's record. The event and switch actions address
 * either a target object or an id given in args[1]. Two others deal with animation: one changes
 * the owner's sequence, the other applies its base effects at the start and again when the motion
 * reaches its end frame.
 */
#include "game/gimmick/GimmickActionsSound.h"

#include <cmath>
#include <cstring>
#include <string>

#include "game/framework/SoundManager.h"
#include "game/gimmick/Gimmick.h"
#include "game/world/ObjectSound.h"
#include "platform/sound/SoundEngine.h"

namespace Tavrin {

namespace {

constexpr int kSpikeMotion = 910;
constexpr int kSpikeMotionEnd = 390;
constexpr int kOtherMotionEnd = 512;

// A name may fill all 32 bytes with no terminator, so the length is bounded by the field.
std::string recordText(const char (&text)[32]) { return std::string(text, strnlen(text, sizeof text)); }

}  // namespace

// ---- SpikeWall (62) ----

bool clsGimmickAction_SpikeWall::execute(const stcActionRunContext&) {
  running = true;
  spikeActive = true;
  applyBaseEffects();
  return true;
}

void clsGimmickAction_SpikeWall::update() {
  if (!spikeActive || owner_ == nullptr) return;
  stcGimmickAnimeState state;
  if (!owner_->getAnimeState(state)) return;
  const int motion = state.motion;
  // The fraction is dropped so that 390.7 still matches 390.
  const auto frame = static_cast<long long>(std::trunc(state.frame));
  const int end = motion == kSpikeMotion || motion == -kSpikeMotion ? kSpikeMotionEnd : kOtherMotionEnd;
  if (frame != end) return;
  // Disarmed first, so the closing effects come once per run of execute().
  spikeActive = false;
  applyBaseEffects();
}

// ---- 303Saw (66) ----

bool clsGimmickAction_303Saw::execute(const stcActionRunContext&) {
  if (!argSet(0)) return true;
  // Reports failure when the sequence is already playing, which also keeps it from being set
  // again.
  if (owner_ == nullptr || owner_->getAnimeMotion() == record_.args[0]) return false;
  owner_->setAnimeSeq(record_.args[0]);
  return true;
}

// ---- WwiseEvent (70) ----

bool clsGimmickAction_WwiseEvent::execute(const stcActionRunContext&) {
  const std::string event = recordText(record_.name);
  if (!argSet(1)) {
    clsObject* object = requireTarget(argOr(0, -2));
    if (object == nullptr) return false;
    object->postEvent(event.c_str());
  } else if (record_.args[1] != 0) {
    soundPostEvent(static_cast<std::uint32_t>(record_.args[1]), event.c_str());
  } else {
    soundPostEvent(event);
  }
  return true;
}

// ---- WwiseState (71) ----

bool clsGimmickAction_WwiseState::execute(const stcActionRunContext&) {
  platform::sound::soundEngine().setState(recordText(record_.name), recordText(record_.name2));
  return true;
}

// ---- WwiseSwitch (72) ----

bool clsGimmickAction_WwiseSwitch::execute(const stcActionRunContext&) {
  const std::string group = recordText(record_.name);
  const std::string value = recordText(record_.name2);
  if (!argSet(1)) {
    clsObject* object = requireTarget(argOr(0, -2));
    if (object == nullptr) return false;
    object->setSwitch(group.c_str(), value.c_str());
  } else {
    soundSetSwitch(static_cast<std::uint32_t>(record_.args[1]), group.c_str(), value.c_str());
  }
  return true;
}

}  // namespace Tavrin
