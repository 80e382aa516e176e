/*
 * Joins the time attack table of the database with the save image: one half picks records by stage
 * or by the running id, the other reads, writes and formats best times held in frames. Ids are
 * range-checked on both read and write.
 */
#include "game/framework/TimeAttackRecords.h"

#include <cstdio>

#include "game/framework/SaveData.h"

namespace Tavrin {

namespace {

constexpr int kBestTimeCount = static_cast<int>(sizeof(stcSaveData::bestTimes) / sizeof(std::int32_t));

// The route is searched only after the start stage fails to match.
bool startsOrPassesAt(const stcTimeAttack& record, int stageId) {
  if (record.startStage == stageId) return true;
  for (const std::int32_t stage : record.routeStages) {
    if (stage == stageId) return true;
  }
  return false;
}

}  // namespace

void collectTimeAttacks(std::vector<const stcTimeAttack*>& out, int stageId, bool startOnly) {
  for (const stcTimeAttack& record : g_dbTables.timeAttack) {
    if (record.startStage == stageId || (!startOnly && startsOrPassesAt(record, stageId))) out.push_back(&record);
  }
}

const stcTimeAttack* runningTimeAttack() {
  // Id 0 means that no attack is running, so it is not looked up.
  const int id = g_saveData.timeAttackId;
  return id != 0 ? dbFindTimeAttack(id) : nullptr;
}

// An id from the database indexes the save image: one outside its array is refused rather than
// reading or writing past it.
bool isTimeAttackRecordId(int id) { return id >= 0 && id < kBestTimeCount; }

int timeAttackBestTime(int id) { return isTimeAttackRecordId(id) ? g_saveData.bestTimes[id] : 0; }

void setTimeAttackBestTime(int id, int frames) {
  if (isTimeAttackRecordId(id)) g_saveData.bestTimes[id] = frames;
}

// At 60 frames a second, 3725 frames give 1 minute, 62 % 60 = 2 seconds and 5 * 100 / 60 = 8
// hundredths: "01:02:08".
void formatTimeAttackTimer(int frames, char (&out)[16]) {
  const int minutes = frames / 3600;
  if (frames < 0 || minutes >= 100) {
    std::snprintf(out, sizeof out, "99:59:99");
    return;
  }
  std::snprintf(out, sizeof out, "%02d:%02d:%02d", minutes, frames / 60 % 60, frames % 60 * 100 / 60);
}

std::string formatTimeAttackTime(int frames) {
  char text[16];
  formatTimeAttackTimer(frames, text);
  return text;
}

}  // namespace Tavrin
