/*
 * Fills stage records with neutral defaults that callers then change field by field. Each builder
 * clears the whole struct first and then sets the fields whose unset value is ARG_NULL_VALUE
 * instead of zero. gimmickRecord uses the two slot builders for its empty slots, and addFlag
 * relies on the cleared lists, where zero means free.
 */
#include "tools/lib/GimmickRecordWriter.h"

#include <cstring>

namespace tools {

stcGimmickInvokerData invokerSlot(int type) {
  stcGimmickInvokerData slot;
  // Clears padding too, so records written out as raw bytes hold nothing undefined.
  std::memset(&slot, 0, sizeof slot);
  slot.type = type;
  for (int i = 0; i < stcGimmickInvokerData::ARG_MAX; ++i) slot.args[i] = ARG_NULL_VALUE;
  slot.requiredState = ARG_NULL_VALUE;
  return slot;
}

stcGimmickActionData actionSlot(int type, std::initializer_list<int> invokerSlots) {
  stcGimmickActionData slot;
  std::memset(&slot, 0, sizeof slot);
  for (int i = 0; i < 10; ++i) slot.invokerIndex[i] = ARG_NULL_VALUE;
  int next = 0;
  for (const int index : invokerSlots) {
    // Indices past the tenth are dropped; unfilled entries keep ARG_NULL_VALUE.
    if (next < 10) slot.invokerIndex[next++] = index;
  }
  slot.type = type;
  for (int i = 0; i < stcGimmickActionData::ARG_MAX; ++i) slot.args[i] = ARG_NULL_VALUE;
  slot.stateAfterRun = ARG_NULL_VALUE;
  slot.state = ARG_NULL_VALUE;
  return slot;
}

stcMapGimmick gimmickRecord(int stage, int localId, int kind, int x, int y) {
  stcMapGimmick r;
  std::memset(&r, 0, sizeof r);
  // Stage 12 with local id 34 gives 120034; local ids from 0 to 9999 keep stages apart.
  r.id = stage * 10000 + localId;
  r.stageId = stage;
  r.kind = kind;
  r.layer = 3;
  r.color = 2;
  r.posX = -x;
  r.posY = -y;
  r.placementKey = -1;
  r.scaleX = 100;
  r.scaleY = 100;
  r.startEnabled = 1;
  r.categoryBits = 0x0001;
  r.maskBits = 0xFFFF;
  for (int i = 0; i < stcMapGimmick::ARG_MAX; ++i) r.args[i] = ARG_NULL_VALUE;
  r.parentId = ARG_NULL_VALUE;
  r.lowerAngle = ARG_NULL_VALUE;
  r.upperAngle = ARG_NULL_VALUE;
  r.motorSpeed = ARG_NULL_VALUE;
  r.motorTorque = ARG_NULL_VALUE;
  for (stcGimmickInvokerData& slot : r.invokers) slot = invokerSlot(ARG_NULL_VALUE);
  for (stcGimmickActionData& slot : r.actions) slot = actionSlot(ARG_NULL_VALUE, {});
  return r;
}

void setPoint(stcMapGimmick& record, int pair, int x, int y) {
  // Pair 2 fills points[4] and points[5]; a pair out of range leaves the record unchanged.
  if (pair < 0 || pair > 3) return;
  record.points[pair * 2] = -x;
  record.points[pair * 2 + 1] = -y;
}

// Equal flags are not merged: adding 5 twice takes two entries. A flag of 0 returns true but
// leaves its entry free.
bool addFlag(void* list, int flag) {
  auto* bytes = static_cast<unsigned char*>(list);
  for (int i = 0; i < 10; ++i) {
    std::int32_t entry = 0;
    std::memcpy(&entry, bytes + i * sizeof entry, sizeof entry);
    if (entry == 0) {
      std::memcpy(bytes + i * sizeof entry, &flag, sizeof entry);
      return true;
    }
  }
  return false;
}

}  // namespace tools
