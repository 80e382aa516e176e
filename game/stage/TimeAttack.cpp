/*
 * Times runs over a route of stages and keeps the state of a run in save flags, the saved record
 * id and the saved timer, so that it carries over from one stage task to the next. startTimeAttack
 * begins or resumes a run. It finishes in checkTimeAttackStage for goal type 0, clearTimeAttack
 * for type 1 or clearTimeAttackQuest for type 2. A run started from a given record plays on
 * altered flags, which are backed up first and put back by endTimeAttackRun; other runs leave
 * those flags alone.
 */
#include "game/stage/TimeAttack.h"

#include <cstdint>
#include <tuple>

#include "game/framework/SaveData.h"
#include "game/script/DemoController.h"
#include "game/stage/Task_MainGame.h"

namespace Tavrin {

namespace {

// Length of a record's set list and clear list, and so the number of backup flags each list takes.
constexpr int kFlagListSize = 30;

bool onRoute(const stcTimeAttack& record, int stageId) {
  if (record.startStage == stageId) return true;
  for (const std::int32_t stage : record.routeStages) {
    if (stage == stageId) return true;
  }
  return false;
}

// Unsigned, as the timer is compared with a best time of 0 (none yet), which never wins.
void keepLowerTime(int id, int timer) {
  if (static_cast<std::uint32_t>(timer) < static_cast<std::uint32_t>(timeAttackBestTime(id)))
    setTimeAttackBestTime(id, timer);
}

// Overwrites the stored time even with a longer one, because outside a menu run that slot may hold
// only the time carried so far. The cleared flag then makes findTimeAttack pass over the record.
void recordCleared(const stcTimeAttack& record, int timer) {
  setFlag(flagNumber(kFlagTimeAttackClearedBase, record.id), 1);
  setTimeAttackBestTime(record.id, timer);
}

void trophyCheckIfEnabled() {
  if (getFlag(kFlagTimeAttackTrophy) != 0) checkTimeAttackTrophies();
}

}  // namespace

// The tens digit of the stage takes no part: 302 gives 2 + 10 * 3 = block 32, and 312 shares it.
int stageFlagBlock(int stageId) { return ((stageId % 10) + 10 * (stageId / 100)) * kStageFlagBlockSize; }

const stcTimeAttack* findTimeAttack(int stageId, bool startOnly) {
  std::vector<const stcTimeAttack*> found;
  collectTimeAttacks(found, stageId, startOnly);
  for (const stcTimeAttack* record : found) {
    if (getFlag(flagNumber(kFlagTimeAttackClearedBase, record->id)) == 0) return record;
  }
  return nullptr;
}

void checkTimeAttackTrophies() {
  const std::vector<stcTimeAttack>& attacks = g_dbTables.timeAttack;
  bool allCleared = true;
  for (const stcTimeAttack& record : attacks) {
    if (getFlag(flagNumber(kFlagTimeAttackClearedBase, record.id)) == 0) allCleared = false;
  }
  for (const stcTimeAttackTrophy& trophy : g_dbTables.timeAttackTrophy) {
    std::int64_t t = 0;
    if (trophy.timeAttackId <= 0) {
      if (!allCleared) continue;
      // Times are read by ids 1 to the table size, so record ids must run from 1 without gaps, in
      // table order.
      for (std::size_t i = 1; i <= attacks.size(); ++i) t += timeAttackBestTime(static_cast<int>(i));
    } else {
      const stcTimeAttack* record = dbFindTimeAttack(trophy.timeAttackId);
      if (record == nullptr || getFlag(flagNumber(kFlagTimeAttackClearedBase, record->id)) == 0) continue;
      t = timeAttackBestTime(static_cast<int>(record - attacks.data()) + 1);
    }
    // The timer counts 60 to the second: 5025 gives 0 hours, 1 minute, 23 seconds and 45 * 100 /
    // 60 = 75 hundredths. The tuples compare from hours down, and a time equal to the limit still
    // earns the trophy.
    const std::int64_t hours = t / 216000;
    const std::int64_t minutes = t / 3600 % 60;
    const std::int64_t seconds = t / 60 % 60;
    const std::int64_t hundredths = t % 60 * 100 / 60;
    if (std::tie(hours, minutes, seconds, hundredths) <=
        std::make_tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>(trophy.hours, trophy.minutes,
                                                                                trophy.seconds, trophy.hundredths)) {
      setFlag(trophy.flag, 1);
    }
  }
}

void restoreTimeAttackFlags(const stcTimeAttack& record, int stageId) {
  for (int i = 0; i < kFlagListSize; ++i) {
    if (record.setFlags[i] > 0) setFlag(record.setFlags[i], getFlag(kFlagTimeAttackSetBackup + i));
    if (record.clearFlags[i] > 0) setFlag(record.clearFlags[i], getFlag(kFlagTimeAttackClearBackup + i));
  }
  // Goal type 2 never backs up or clears the stage block, so restoring it would write stale values
  // over live flags.
  if (record.goalType == 2) return;
  const int block = stageFlagBlock(stageId);
  for (int i = 0; i < kStageFlagBlockSize; ++i) setFlag(block + i, getFlag(kFlagStageBlockBackup + i));
}

// Without a record no flags can be put back, but the run's own flags are still cleared.
void endTimeAttackRun(const stcTimeAttack* record, int stageId) {
  if (record != nullptr) restoreTimeAttackFlags(*record, stageId);
  setFlag(kFlagTimeAttackMenuRun, 0);
  setFlagRange(kFlagTimeAttackRunBase, kFlagTimeAttackRunBase + 99, 0);
}

// ---- The stage task's part ----

const stcTimeAttack* clsTask_MainGame::currentTimeAttack() const { return runningTimeAttack(); }

void clsTask_MainGame::startTimeAttack() {
  timeAttackShown = false;
  // The other methods read the timer through this pointer, so this method must run before them.
  timeAttackTimer = &g_saveData.timeAttackTimer;
  if (const stcTimeAttack* r = timeAttackRecord) {
    setFlag(kFlagTimeAttackMenuRun, 1);
    setFlag(flagNumber(kFlagTimeAttackRunBase, r->id), 1);
    if (r->goalType != 2) setFlag(kFlagTimeAttackTimed, 1);
    *timeAttackTimer = 0;
    g_saveData.timeAttackId = r->id;
    timeAttackShown = true;
    const int block = stageFlagBlock(stageId);
    if (r->goalType != 2) {
      for (int i = 0; i < kStageFlagBlockSize; ++i) setFlag(kFlagStageBlockBackup + i, getFlag(block + i));
    }
    // Both lists are saved before the block or any listed flag is changed, so each backup holds
    // the value from before the run. Entries of 0 or less are skipped but keep their backup slot.
    for (int i = 0; i < kFlagListSize; ++i) {
      if (r->setFlags[i] > 0) setFlag(kFlagTimeAttackSetBackup + i, getFlag(r->setFlags[i]));
      if (r->clearFlags[i] > 0) setFlag(kFlagTimeAttackClearBackup + i, getFlag(r->clearFlags[i]));
    }
    if (r->goalType != 2) setFlagRange(block, block + kStageFlagBlockSize - 1, 0);
    // Must follow the clearing of the block, or a listed flag inside the block would lose its 1.
    for (int i = 0; i < kFlagListSize; ++i) {
      if (r->setFlags[i] > 0) setFlag(r->setFlags[i], 1);
      if (r->clearFlags[i] > 0) setFlag(r->clearFlags[i], 0);
    }
    return;
  }
  if (getFlag(kFlagTimeAttackMenuRun) != 0) {
    timeAttackShown = true;
    return;
  }
  // A run already being timed goes on with its timer untouched when a new stage starts.
  if (getFlag(kFlagTimeAttackTimed) != 0) return;
  if (const stcTimeAttack* r = findTimeAttack(stageId, true)) {
    // Outside a menu run an uncleared record's best time is the time spent so far: a run left at
    // 1800 continues from 1800. Type 2 with nothing stored is not timed yet.
    const int best = timeAttackBestTime(r->id);
    *timeAttackTimer = best;
    g_saveData.timeAttackId = r->id;
    setFlag(kFlagTimeAttackTimed, r->goalType == 2 && best == 0 ? 0 : 1);
    return;
  }
  if (const stcTimeAttack* r = findTimeAttack(stageId, false)) {
    const int best = timeAttackBestTime(r->id);
    // On a later stage of the route a run is only resumed, never begun, so a stored time of 0
    // starts no timing.
    if (best != 0) {
      setFlag(kFlagTimeAttackTimed, 1);
      *timeAttackTimer = best;
      g_saveData.timeAttackId = r->id;
    }
    return;
  }
  *timeAttackTimer = 0;
  g_saveData.timeAttackId = 0;
}

void clsTask_MainGame::checkTimeAttackStage(int stage, bool leaving, bool atGoal) {
  const bool menuRun = getFlag(kFlagTimeAttackMenuRun) != 0;
  const stcTimeAttack* r = currentTimeAttack();
  if (menuRun && stage == stageId) {
    endTimeAttackRun(r, stageId);
    setFlag(kFlagTimeAttackTimed, 0);
    g_saveData.timeAttackId = 0;
    return;
  }
  if (getFlag(kFlagTimeAttackTimed) == 0) {
    if (menuRun) {
      endTimeAttackRun(r, stageId);
      g_saveData.timeAttackId = 0;
    }
    return;
  }
  if (r == nullptr) return;
  // The run is left either explicitly or by a stage that is neither the start nor on the route.
  const bool outside = leaving || !onRoute(*r, stage);
  const int timer = *timeAttackTimer;
  const auto stopTiming = [] {
    setFlag(kFlagTimeAttackTimed, 0);
    g_saveData.timeAttackId = 0;
  };
  if (r->goalType == 0 && !leaving && atGoal && r->goalStage > 0 && stage == r->goalStage) {
    if (!menuRun) {
      recordCleared(*r, timer);
    } else {
      keepLowerTime(r->id, timer);
      endTimeAttackRun(r, stageId);
    }
    stopTiming();
    trophyCheckIfEnabled();
    return;
  }
  // Type 1 stores nothing when left, so an unfinished attempt cannot be resumed.
  if (r->goalType == 1) {
    if (!outside) return;
    if (menuRun) endTimeAttackRun(r, stageId);
    stopTiming();
    return;
  }
  if (r->goalType == 0 || r->goalType == 2) {
    if (!outside) return;
    if (menuRun) {
      endTimeAttackRun(r, stageId);
    } else {
      // Saves the unfinished time without the cleared flag, for startTimeAttack to load again.
      setTimeAttackBestTime(r->id, timer);
    }
    stopTiming();
  }
}

// Only goal type 1 is recorded here; for other types timing just stops and the timer's value is
// not stored.
void clsTask_MainGame::clearTimeAttack() {
  if (getFlag(kFlagTimeAttackTimed) == 0) return;
  if (const stcTimeAttack* r = currentTimeAttack(); r != nullptr && r->goalType == 1) {
    if (getFlag(kFlagTimeAttackMenuRun) != 0) {
      keepLowerTime(r->id, *timeAttackTimer);
      endTimeAttackRun(r, stageId);
    } else {
      recordCleared(*r, *timeAttackTimer);
    }
    // Comes after the time is stored, since the trophy check reads the stored times and cleared
    // flags.
    trophyCheckIfEnabled();
  }
  setFlag(kFlagTimeAttackTimed, 0);
  g_saveData.timeAttackId = 0;
}

void clsTask_MainGame::clearTimeAttackQuest(clsGimmickAction_ClearQuest*) {
  if (getFlag(kFlagTimeAttackTimed) == 0) return;
  if (const stcTimeAttack* r = currentTimeAttack(); r != nullptr && r->goalType == 2) {
    if (getFlag(kFlagTimeAttackMenuRun) != 0) {
      keepLowerTime(r->id, *timeAttackTimer);
      endTimeAttackRun(r, stageId);
      stcDemoRequest request;
      clearDemoRequest(request);
      request.eventId = kTimeAttackRunEndEvent;
      request.values[0] = stageId;  // the kind selector
      request.values[3] = 1;        // the third argument word
      (void)getDemoController().start(request);
      girl.dropItem();
    } else {
      recordCleared(*r, *timeAttackTimer);
    }
    trophyCheckIfEnabled();
  }
  setFlag(kFlagTimeAttackTimed, 0);
  g_saveData.timeAttackId = 0;
  if (getFlag(kFlagTimeAttackMenuRun) != 0) return;
  // The record just cleared has its flag set by now, so this finds the next one starting at this
  // stage. Its time is loaded but the timed flag stays 0, which leaves the actual start to
  // startTimeAttack.
  if (const stcTimeAttack* next = findTimeAttack(stageId, true)) {
    *timeAttackTimer = timeAttackBestTime(next->id);
    g_saveData.timeAttackId = next->id;
  }
}

void clsTask_MainGame::restoreTimeAttackFlags(const stcTimeAttack& record) {
  // The qualified name reaches the free function; unqualified, the call would find this
  // one-argument member and not compile.
  Tavrin::restoreTimeAttackFlags(record, stageId);
}

}  // namespace Tavrin
