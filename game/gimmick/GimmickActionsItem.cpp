/*
 * Carries out small gimmick actions whose execute reads its arguments from the record and changes
 * save flags, time channels, water or collision bits. Where requireTarget finds nothing, the run
 * ends with false before anything is changed. Save flags and g_timeChannels are shared with the
 * rest of the game, so their effect outlasts the run.
 */
#include "game/gimmick/GimmickActionsItem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/Database.h"
#include "game/framework/SaveData.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickActionsFlow.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/MapGimmickParticle.h"
#include "game/world/Character.h"
#include "game/world/ObjectSound.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/Slime.h"

namespace Tavrin {

namespace {

constexpr int kCollectionFlagBase = 3000;
constexpr int kItemFlagBase = 500;
constexpr int kItemSound = 43;
constexpr int kWaterSound = 66;
constexpr int kTriggerCallGimmick = 6;

std::string seEventName(int id) {
  const stcSeString* se = dbFindSeString(id);
  // The length is bounded by the array's size, so a name that fills it needs no terminating zero.
  // An unknown id gives an empty string, which callers take as no sound.
  return se != nullptr ? std::string(se->eventName, strnlen(se->eventName, sizeof se->eventName)) : std::string();
}

}  // namespace

// ---- GetItem (73) ----

bool clsGimmickAction_GetItem::execute(const stcActionRunContext& request) {
  running = true;
  const std::int32_t mode = argOr(1, 0);
  const std::int32_t item = argOr(2, 0);
  if (mode == 0) {
    if (item > 0) setFlag(flagNumber(kCollectionFlagBase, item), 1);
  } else if (mode == 1) {
    // Not for the set-up's run.
    if (request.trigger != 0) {
      const std::string event = seEventName(kItemSound);
      if (!event.empty()) soundPostEvent(0u, event.c_str());
    }
  } else if (mode == 2) {
    setFlag(flagNumber(kItemFlagBase, item), 1);
  }
  applyBaseEffects();
  return true;
}

void clsGimmickAction_GetItem::update() {
  if (owner_ == nullptr || !owner_->isEnable()) return;
  // The flag is read again on each update for the current stage; nothing here shows the owner
  // again.
  if (gimmickFlagIsSet(flagNumber(kFlagItemTakenBase, currentStageId()))) owner_->setVisible(false);
}

// ---- CallGimmickAction (75) ----

bool clsGimmickAction_CallGimmickAction::execute(const stcActionRunContext& request) {
  // Only target -3 with a slime as context takes the spawner path; -3 with another context falls
  // through to the ordinary target lookup.
  const auto* slime = argOr(0, -2) == -3 ? dynamic_cast<const clsSlime*>(request.context.get()) : nullptr;
  if (slime != nullptr) {
    // A slime that vanished into a drain calls its spawner; one whose spawner is gone calls nobody.
    if (clsMapGimmick_Particle* spawner = findSlimeSpawner(ownerMap(), *slime)) spawner->onGimmickCall(owner_);
  } else {
    clsObject* object = requireTarget(argOr(0, -2));
    if (object == nullptr) return false;
    if (auto* gimmick = dynamic_cast<clsGimmick*>(object)) gimmick->onGimmickCall(owner_);
  }
  applyBaseEffects();
  return true;
}

// ---- Slime (79) ----

bool clsGimmickAction_Slime::execute(const stcActionRunContext& request) {
  if (request.context == nullptr) return false;
  // A run from a trigger other than the set-up or a gimmick call still succeeds, but makes no
  // slime.
  if (request.trigger != 0 && request.trigger != kTriggerCallGimmick) return true;
  if (auto* spawner = dynamic_cast<clsMapGimmick_Particle*>(target())) spawner->spawnSlime();
  return true;
}

// ---- Slow (82) ----

bool clsGimmickAction_Slow::execute(const stcActionRunContext&) {
  const auto slowness = static_cast<float>(argOr(1, 1));
  const std::int32_t channels = argOr(0, 0);
  // The factor is overwritten, not multiplied: two runs with 2 leave 2, not 4. args[0] 0 sets both
  // channels, 1 only A, another value only B.
  if (channels == 0 || channels == 1) g_timeChannels[TIME_CHANNEL_A].factor = slowness;
  if (channels != 1) g_timeChannels[TIME_CHANNEL_B].factor = slowness;
  return true;
}

// ---- WaterCount (85) ----

bool clsGimmickAction_WaterCount::execute(const stcActionRunContext&) {
  clsObject* object = requireTarget(argOr(0, -1));
  if (object == nullptr) return false;
  const std::int32_t mode = argOr(1, 0);
  const std::int32_t amount = argOr(2, 0);
  int before = 0;
  int after = 0;
  if (object->getKind() == OBJECT_KIND_CHARACTER) {
    auto* character = static_cast<clsCharacter*>(object);
    if (!g_gimmickHooks.waterAmount || !g_gimmickHooks.setWaterAmount) return false;
    before = g_gimmickHooks.waterAmount(character);
    if (mode == 0) g_gimmickHooks.setWaterAmount(character, amount);
    // The sum is formed in 64 bits and then clamped, so a large amount cannot overflow the 32-bit
    // count.
    if (mode == 1) g_gimmickHooks.setWaterAmount(character, clampToInt32(static_cast<long long>(before) + amount));
    // Read back rather than computed, so the sound below follows what was really stored.
    after = g_gimmickHooks.waterAmount(character);
  } else {
    before = object->getWaterCount();
    if (mode == 0) object->setWaterCount(amount);
    if (mode == 1) object->setWaterCount(clampToInt32(static_cast<long long>(amount) + before));
    after = object->getWaterCount();
  }
  if (after > before) {
    const std::string event = seEventName(kWaterSound);
    if (!event.empty()) object->postEvent(event.c_str());
  }
  return true;
}

// ---- ChangeCategory (95), ChangeMask (96) ----

bool clsGimmickAction_ChangeCategory::execute(const stcActionRunContext&) {
  clsObject* object = requireTarget(argOr(0, -2));
  if (object == nullptr) return false;
  // args[k] steers bit 16 - k: args[1] is bit 15, args[16] is bit 0. An unset argument leaves its
  // bit alone, while 0 clears it.
  for (int k = 1; k <= 16; ++k) {
    if (argSet(k)) object->setCategoryBit(16 - k, record_.args[k] != 0);
  }
  return true;
}

bool clsGimmickAction_ChangeMask::execute(const stcActionRunContext&) {
  clsObject* object = requireTarget(argOr(0, -2));
  if (object == nullptr) return false;
  for (int k = 1; k <= 16; ++k) {
    if (argSet(k)) object->setMaskBit(16 - k, record_.args[k] != 0);
  }
  return true;
}

}  // namespace Tavrin
