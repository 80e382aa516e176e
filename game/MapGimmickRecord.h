#pragma once
// The stage record of one gimmick as stored in the stage files under "data/stage/": the record
// with its ten trigger slots and fifteen action slots. The records are kept in memory exactly as
// stored (packed, little-endian) and every reader takes fields at their file offsets, so these
// layouts must never change.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/kernel/RuntimeAssert.h"

namespace Tavrin {

static_assert(std::endian::native == std::endian::little, "stage records are read as little-endian images");

// Marks an unset value in any int field that a reader treats as optional.
constexpr std::int32_t ARG_NULL_VALUE = 0x7FFFFFFF;

// Where bad record arguments are reported: the runtime's assertion report names this source and
// these lines, and the reader goes on with the value it got (ARG_NULL_VALUE for a bad index).
constexpr const char* kGimmickReportSource = "MapGimmick";
constexpr unsigned kGimmickArgIndexLine = 62;
constexpr unsigned kGimmickArgValueLine = 66;

namespace gimmickrecord {
// Reports an argument index outside 0 to count - 1 with `indexCheck`; true when it lies inside.
inline bool checkArgIndex(int index, int count, const char* indexCheck) {
  if (index >= 0 && index < count) return true;
  platform::runtimeAssertionReport(indexCheck, kGimmickReportSource, kGimmickArgIndexLine);
  return false;
}
// Reports an unset value of an argument the reader cannot do without; the value stays as it is.
inline std::int32_t checkRequired(std::int32_t value) {
  if (value == ARG_NULL_VALUE) {
    platform::runtimeAssertionReport("value != ARG_NULL_VALUE", kGimmickReportSource, kGimmickArgValueLine);
  }
  return value;
}
}  // namespace gimmickrecord

// True for a value that a record leaves unset.
inline bool isArgSet(std::int32_t value) { return value != ARG_NULL_VALUE; }

// The full record id of a local reference from a record of `stage`: the id modulo 10000 plus the
// stage number * 10000. A stage number too large for the id range gives ARG_NULL_VALUE, which no
// record carries as its id.
inline std::int32_t gimmickFullId(std::int32_t id, std::int32_t stage) {
  const long long full = static_cast<long long>(stage) * 10000 + id % 10000;
  if (full < INT32_MIN || full >= ARG_NULL_VALUE) return ARG_NULL_VALUE;
  return static_cast<std::int32_t>(full);
}

#pragma pack(push, 1)

// One trigger slot.
struct stcGimmickInvokerData {
  static constexpr int ARG_MAX = 19;
  std::int32_t type;                // eGIMMICK_INVOKER_TYPE; unset: the slot is empty
  std::int32_t args[ARG_MAX];       // type-specific
  std::int32_t targetId;            // watched object (0 or unset: none)
  std::int32_t requiredFlags[10];   // all must be set; 0 = unused entry
  std::int32_t forbiddenFlags[10];  // none may be set; 0 = unused entry
  std::int32_t requiredState;       // unset: any; else the owner's gimmick state must equal it

  // args[index]; an index outside the arguments is reported and gives ARG_NULL_VALUE. (Records
  // may lie at any address: their fields are only read as members, never through pointers.)
  std::int32_t getArg(int index) const {
    if (!gimmickrecord::checkArgIndex(index, ARG_MAX, "index >= 0 && index < stcGimmickInvokerData::ARG_MAX")) {
      return ARG_NULL_VALUE;
    }
    return args[index];
  }
};
static_assert(sizeof(stcGimmickInvokerData) == 168);

// One action slot.
struct stcGimmickActionData {
  static constexpr int ARG_MAX = 20;
  std::int32_t invokerIndex[10];      // trigger slots that start this action; unset = unused
  std::int32_t type;                  // eGIMMICK_ACTION_TYPE; unset: the slot is empty
  std::int32_t args[ARG_MAX];         // type-specific
  char name[32];                      // type-specific text, zero-terminated
  char name2[32];                     // second type-specific text
  std::int32_t delay;                 // 0 at once; n > 0 runs 2 * n frames later
  std::int32_t targetIds[10];         // full record ids called after a successful run; 0 = unused
  std::int32_t setFlagsAfterRun[10];  // 0 = unused
  std::int32_t clearFlagsAfterRun[10];
  std::int32_t setFlags[10];  // set by the common effects
  std::int32_t clearFlags[10];
  std::int32_t stateAfterRun;  // unset: keep
  std::int32_t state;          // unset: keep

  std::int32_t getArg(int index) const {
    if (!gimmickrecord::checkArgIndex(index, ARG_MAX, "index >= 0 && index < stcGimmickActionData::ARG_MAX")) {
      return ARG_NULL_VALUE;
    }
    return args[index];
  }
  std::int32_t getRequiredArg(int index) const { return gimmickrecord::checkRequired(getArg(index)); }
};
static_assert(sizeof(stcGimmickActionData) == 400);

// One stage object (or, for local ids 0 to 9, the map bounds, background and character entries).
// Positions and points are stored negated.
struct stcMapGimmick {
  static constexpr int ARG_MAX = 20;
  static constexpr int INVOKER_MAX = 10;
  static constexpr int ACTION_MAX = 15;

  std::int32_t id;  // stage number * 10000 + local id
  std::int32_t stageId;
  std::int32_t animeId;
  std::int32_t animeSeq;
  std::int32_t kind;  // eMAP_GIMMICK_KIND 0 to 8
  std::int32_t material;
  std::int32_t linkGroup;
  std::int32_t layer;  // map layer 0 to 9
  std::int32_t shapeType;
  std::int32_t color;  // initial colour state
  std::int32_t posX;   // the object's x is -posX
  std::int32_t posY;   // the object's y is -posY
  std::int32_t points[8];
  std::int32_t depthOffset;
  std::int32_t animeFrame;
  std::int32_t animeSpeed;
  std::int32_t placementKey;
  std::int32_t scaleX;
  std::int32_t scaleY;
  std::int32_t velocityX;
  std::int32_t velocityY;
  std::uint8_t rotatable;
  std::int32_t angle;
  std::int32_t angleMin;
  std::int32_t angleMax;
  std::int32_t bodyType;
  std::int32_t mass;
  std::int32_t friction;
  std::int32_t restitution;
  std::uint8_t startEnabled;
  std::int32_t reserved08E;
  std::int32_t categoryBits;
  std::int32_t maskBits;
  std::int32_t argType;
  std::int32_t args[ARG_MAX];
  std::int32_t attachType;
  std::int32_t parentId;
  std::int32_t anchorX;
  std::int32_t anchorY;
  std::int32_t parentAnchorX;
  std::int32_t parentAnchorY;
  std::int32_t lowerAngle;
  std::int32_t upperAngle;
  std::int32_t motorSpeed;
  std::int32_t motorTorque;
  std::uint8_t reserved116[24];
  stcGimmickInvokerData invokers[INVOKER_MAX];
  stcGimmickActionData actions[ACTION_MAX];

  std::int32_t getArg(int index) const {
    if (!gimmickrecord::checkArgIndex(index, ARG_MAX, "index >= 0 && index < stcMapGimmick::ARG_MAX")) {
      return ARG_NULL_VALUE;
    }
    return args[index];
  }
  std::int32_t getRequiredArg(int index) const { return gimmickrecord::checkRequired(getArg(index)); }
  int localId() const { return id % 10000; }
};
static_assert(sizeof(stcMapGimmick) == 7982);
static_assert(offsetof(stcMapGimmick, rotatable) == 0x070);
static_assert(offsetof(stcMapGimmick, angle) == 0x071);
static_assert(offsetof(stcMapGimmick, startEnabled) == 0x08D);
static_assert(offsetof(stcMapGimmick, argType) == 0x09A);
static_assert(offsetof(stcMapGimmick, args) == 0x09E);
static_assert(offsetof(stcMapGimmick, attachType) == 0x0EE);
static_assert(offsetof(stcMapGimmick, motorTorque) == 0x112);
static_assert(offsetof(stcMapGimmick, invokers) == 0x12E);
static_assert(offsetof(stcMapGimmick, actions) == 0x7BE);
static_assert(offsetof(stcGimmickActionData, name) == 0x07C);
static_assert(offsetof(stcGimmickActionData, state) == 0x18C);
static_assert(offsetof(stcGimmickInvokerData, requiredState) == 0xA4);

#pragma pack(pop)

// Local ids 0 to 9 describe the map, not gimmicks: 0 the map bounds, 1 the background animation,
// 2 + 2 * entry the girl's and 3 + 2 * entry the giant's start point of entries 0 to 3.
constexpr int kMapRectLocalId = 0;
constexpr int kBackgroundLocalId = 1;
constexpr int kFirstGimmickLocalId = 10;
constexpr int kCharacterEntryCount = 4;
// The local id of a start point (chara 0 the girl, 1 the giant); -1 outside the entries.
inline int characterStartLocalId(int entry, int chara) {
  if (entry < 0 || entry >= kCharacterEntryCount || chara < 0 || chara > 1) return -1;
  return 2 + 2 * entry + chara;
}

}  // namespace Tavrin
