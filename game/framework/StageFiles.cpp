// Stage files: the gimmick records of one stage, read into one of the two stage slots.
//
// Refilling a slot never touches the records a live map points into. loadStageGimmicks gives the
// slot a new, empty table and queues the load into that new table; the old table lives on for as
// long as anyone holds it (dbHoldStageGimmicks), so a map built from it keeps valid records until
// it is released, even when the next stage task (a retry of the same stage, say) has already
// queued its own load into slot 0. A load item holds the table it fills, so a table replaced
// before its load ran is filled and then dropped, and the slot ends with exactly one copy of the
// latest stage's records.
#include <cstdio>

#include "game/Database.h"
#include "game/framework/LoadManager.h"
#include "game/framework/LoadQueueDatabase.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

void intToString(std::string& out, int value) {
  char text[64];
  std::snprintf(text, sizeof text, "%d", value);
  out = text;
}

std::string stageFileName(int stage) {
  std::string area;
  std::string number;
  intToString(area, stage / 100);
  intToString(number, stage % 100);
  return "data/stage/" + area + "-" + number + ".dat";
}

void loadStageGimmicks(int stage, bool memoryScene) {
  auto table = std::make_shared<stcMapGimmickTable>();
  g_dbTables.mapGimmicks[memoryScene ? 1 : 0] = table;
  getLoadManager().enqueue(1, std::make_unique<clsLoadQueueDatabase<stcMapGimmick>>(table, stageFileName(stage)));
}

std::shared_ptr<const stcMapGimmickTable> dbHoldStageGimmicks(int slot) {
  if (slot != 0 && slot != 1) {
    Dovk::Core::debugPrintf("dbHoldStageGimmicks: no stage slot %d\n", slot);
    return std::make_shared<const stcMapGimmickTable>();
  }
  return g_dbTables.mapGimmicks[slot];
}

}  // namespace Tavrin
