#pragma once
// Gimmick stage records built by hand, for the stage files that tests and tools write (see
// writeStageFile): a record starts with every optional value unset and every slot empty, as the
// game reads them, and the helpers fill triggers and actions slot by slot.
#include <cstdint>
#include <initializer_list>

#include "game/MapGimmickRecord.h"

namespace tools {

using namespace Tavrin;

// Stage `stage`, local id `localId`, the given kind; layer 3 at (x, y) world pixels (stored
// negated), enabled at the start, always placed, colour 2, scale 100 %, body mode 0, category 1,
// mask 0xFFFF, no parent; all arguments unset, every trigger and action slot empty.
stcMapGimmick gimmickRecord(int stage, int localId, int kind, int x = 0, int y = 0);
// A trigger of `type`: arguments unset, no watched object, no flags, any state.
stcGimmickInvokerData invokerSlot(int type);
// An action of `type` started by the given trigger slots: arguments unset, no names, no delay, no
// calls, no flags, state kept.
stcGimmickActionData actionSlot(int type, std::initializer_list<int> invokerSlots);

// Sets corner point `pair` (0 to 3) of a record to (x, y) pixels relative to its position, stored
// negated like the position.
void setPoint(stcMapGimmick& record, int pair, int x, int y);

// Sets the first free entry of a flag list of ten entries (0 = free), such as an action slot's
// setFlags (the lists of packed records may be unaligned, hence the untyped pointer); false when
// all ten are taken.
bool addFlag(void* list, int flag);

}  // namespace tools
