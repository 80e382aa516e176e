/*
 * Carries out one action of a gimmick: changes to save flags and gimmick state, then calls into
 * other gimmicks. A request reaches run either directly or through queue, whose countdown tick
 * lowers until the request is due. Both ways pass through execute, which derived kinds replace,
 * and only a true result lets the target calls and after-run effects follow. Target lookups go
 * through the owner and its map, so without an owner they mostly yield null.
 */
#include "game/gimmick/GimmickAction.h"

#include <algorithm>

#include "game/framework/SaveData.h"
#include "game/gimmick/Gimmick.h"
#include "game/world/Character.h"
#include "game/world/Map.h"

namespace Tavrin {

std::int32_t clampToInt32(long long value) {
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

std::int32_t twoFrameUnits(long long units) { return clampToInt32(units * 2); }

// A delay of 15 gives 30 frames; 1500000000 would give 3000000000 and is held at 2147483647.
int actionDelayFrames(std::int32_t delay) {
  // Two frames per unit; a delay too long for the int range waits as long as the range allows, and
  // a negative one runs at the next update.
  const long long frames = static_cast<long long>(delay) * 2;
  return static_cast<int>(std::clamp<long long>(frames, 0, INT32_MAX));
}

clsGimmickAction::~clsGimmickAction() { requests_.clear(); }

void clsGimmickAction::init(int slotNo, const stcGimmickActionData& record, clsGimmick* owner) {
  record_ = record;
  owner_ = owner;
  slotNo_ = slotNo;
  context_ = nullptr;
  enabled = true;
  running = false;
  setup();
}

// run does not apply the base effects itself, so an override that wants them has to call
// applyBaseEffects.
bool clsGimmickAction::execute(const stcActionRunContext&) {
  applyBaseEffects();
  return true;
}

void applyActionBaseEffects(const stcGimmickActionData& record, clsMapGimmick* owner) {
  if (isArgSet(record.state) && owner != nullptr) owner->gimmickState = record.state;
  for (int i = 0; i < 10; ++i) {
    const std::int32_t flag = record.setFlags[i];
    if (flag != 0) setFlag(flag, 1);
  }
  // Clearing comes after setting, so a flag named in both lists ends up clear. A 0 entry is an
  // empty slot.
  for (int i = 0; i < 10; ++i) {
    const std::int32_t flag = record.clearFlags[i];
    if (flag != 0) setFlag(flag, 0);
  }
}

void clsGimmickAction::applyBaseEffects() { applyActionBaseEffects(record_, owner_); }

clsRebuildFollowUp::clsRebuildFollowUp(clsMapGimmick* owner) : owner_(owner), ownerPlace_(owner) {}

clsMapGimmick* clsRebuildFollowUp::owner(clsMapGimmick& rebuilt) const {
  if (clsMapGimmick* owner = owner_) return owner;
  // The stored place is only compared as an address, never followed, so it may be stale. It lets a
  // gimmick rebuilt at the same address stand in for the owner.
  return static_cast<const void*>(&rebuilt) == ownerPlace_ ? &rebuilt : nullptr;
}

bool clsGimmickAction::run(const stcActionRunContext& request) {
  if (!enabled) return false;
  context_ = request.context;
  if (!execute(request)) return false;
  if (owner_ != nullptr && owner_->getMap() != nullptr) {
    for (int i = 0; i < 10; ++i) {
      const std::int32_t id = record_.targetIds[i];
      if (id == 0) continue;
      // Full ids, compared as they stand.
      auto* target = dynamic_cast<clsGimmick*>(owner_->getMap()->findGimmick(id));
      // The call happens at once, so whatever the target runs still sees the flags and state from
      // before the after-run changes below.
      if (target != nullptr) target->onGimmickCall(owner_);
    }
  }
  for (int i = 0; i < 10; ++i) {
    const std::int32_t flag = record_.setFlagsAfterRun[i];
    if (flag != 0) setFlag(flag, 1);
  }
  for (int i = 0; i < 10; ++i) {
    const std::int32_t flag = record_.clearFlagsAfterRun[i];
    if (flag != 0) setFlag(flag, 0);
  }
  if (isArgSet(record_.stateAfterRun) && owner_ != nullptr) owner_->gimmickState = record_.stateAfterRun;
  return true;
}

stcActionRunContext keptRequest(const stcActionRunContext& request) {
  stcActionRunContext kept = request;
  // The request outlives the call that made it, so the three pointers are dropped; context is
  // kept.
  kept.param1 = nullptr;
  kept.param2 = nullptr;
  kept.param3 = nullptr;
  return kept;
}

void clsGimmickAction::queue(const stcActionRunContext& request) {
  requests_.push_back(keptRequest(request));
  if (owner_ != nullptr) owner_->noteQueuedRun();
}

void clsGimmickAction::tick() {
  if (!enabled) return;
  // Requests queued by the runs of this walk are appended and visited in the same walk.
  for (auto it = requests_.begin(); it != requests_.end();) {
    // The countdown drops before the test: 0 and 1 both run on the first visit, 3 on the third. A
    // disabled action's countdowns stand still.
    if (--it->countdown <= 0) {
      // Copied and erased before running, because the run may queue more requests on this same
      // container.
      const stcActionRunContext request = *it;
      it = requests_.erase(it);
      run(request);
    } else {
      ++it;
    }
  }
  if (running && owner_ != nullptr && owner_->getColor() > 1) update();
}

clsMap* clsGimmickAction::ownerMap() const { return owner_ != nullptr ? owner_->getMap() : nullptr; }

int clsGimmickAction::currentStageId() const {
  const clsMap* map = ownerMap();
  if (map != nullptr && map->stageRecord() != nullptr) return map->stageRecord()->id;
  return owner_ != nullptr && owner_->record() != nullptr ? owner_->record()->stageId : 0;
}

clsMapGimmick* clsGimmickAction::requireGimmick(std::int32_t fullId) const {
  const clsMap* map = ownerMap();
  clsMapGimmick* gimmick = map != nullptr ? map->findGimmick(fullId) : nullptr;
  if (gimmick == nullptr)
    platform::runtimeAssertionReport("gimmick != nullptr", kGimmickReportSource, kGimmickMissingLine);
  return gimmick;
}

clsObject* clsGimmickAction::requireTarget(int id) const {
  clsObject* object = findTarget(id);
  // This second lookup serves only to report the missing gimmick; negative ids are special targets
  // and fail silently.
  if (object == nullptr && id >= 0) (void)requireGimmick(gimmickFullId(id, currentStageId()));
  return object;
}

clsObjectBase* clsGimmickAction::findTargetObject(int id) const {
  // Returns the context even when it is no clsObject or there is no owner; findTarget gives null
  // in both cases.
  if (id == -3) return context_;
  return findTarget(id);
}

clsObject* clsGimmickAction::findTarget(int id) const {
  if (owner_ == nullptr) return nullptr;
  if (id == -3) return dynamic_cast<clsObject*>(context_.get());
  return owner_->findGimmick(id);
}

}  // namespace Tavrin
