#pragma once
// Time attacks: routes of stages timed in frames, their best times and the trophies earned by
// them. All state lives in the save image: flag 5000 an attack is timed, 5001 a run started from
// the menu, 5100 + id cleared, 5400 + id the menu run of that attack, 5200 to 5229 and 5300 to
// 5329 the backups of a menu run's two flag lists, 10000 to 10999 the backup of the stage's flag
// block; the current attack, the timer and the best times have fields of their own. The stage
// task runs the attack (Task_MainGame.h). Main thread only.
#include <vector>

#include "game/Database.h"

namespace Tavrin {

constexpr int kFlagTimeAttackTimed = 5000;
constexpr int kFlagTimeAttackMenuRun = 5001;
constexpr int kFlagTimeAttackClearedBase = 5100;
constexpr int kFlagTimeAttackSetBackup = 5200;
constexpr int kFlagTimeAttackClearBackup = 5300;
constexpr int kFlagTimeAttackRunBase = 5400;
constexpr int kFlagStageBlockBackup = 10000;
constexpr int kStageFlagBlockSize = 1000;
// The timer stops one frame short of 1000 hours.
constexpr int kTimeAttackTimerMax = 216143999;

// The first flag of the stage's block of 1000 flags.
int stageFlagBlock(int stageId);
// The records starting at stageId, or, unless startOnly, also those passing through it, in table
// order. The pointers stay valid while the table is not reloaded.
void collectTimeAttacks(std::vector<const stcTimeAttack*>& out, int stageId, bool startOnly);
// The first collected record not yet cleared; null when none.
const stcTimeAttack* findTimeAttack(int stageId, bool startOnly);
// The best time of attack id; 0 for an id outside the save image's array.
int timeAttackBestTime(int id);
void setTimeAttackBestTime(int id, int frames);
// Sets the flag of every trophy whose time is reached.
void checkTimeAttackTrophies();
// Puts back the flags a menu run of the record changed, the stage's block (of stageId) unless the
// goal is a quest.
void restoreTimeAttackFlags(const stcTimeAttack& record, int stageId);
// restoreTimeAttackFlags, then no menu run is flagged any more.
void endTimeAttackRun(const stcTimeAttack* record, int stageId);
// The timer as shown: "mm:ss:hh", 99:59:99 from 100 minutes on.
void formatTimeAttackTimer(int frames, char (&out)[16]);

}  // namespace Tavrin
