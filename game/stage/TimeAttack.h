#pragma once
// Time attacks: routes of stages timed in frames, their best times and the trophies earned by
// them. All state lives in the save image: flag 5000 an attack is timed, 5001 a run started from
// the menu, 5100 + id cleared, 5400 + id the menu run of that attack, 5200 to 5229 and 5300 to
// 5329 the backups of a menu run's two flag lists, 10000 to 10999 the backup of the stage's flag
// block; the current attack, the timer and the best times have fields of their own. The stage
// task runs the attack (Task_MainGame.h). Main thread only.
#include <vector>

#include "game/Database.h"
#include "game/framework/TimeAttackRecords.h"

namespace Tavrin {

constexpr int kFlagTimeAttackTimed = 5000;
constexpr int kFlagTimeAttackSetBackup = 5200;
constexpr int kFlagTimeAttackClearBackup = 5300;
constexpr int kFlagTimeAttackRunBase = 5400;
constexpr int kFlagStageBlockBackup = 10000;
constexpr int kStageFlagBlockSize = 1000;
// The timer stops one frame short of 1000 hours.
constexpr int kTimeAttackTimerMax = 216143999;
// The event that ends a run: the timer stays on screen while it runs.
constexpr int kTimeAttackRunEndEvent = 200000;

// The first flag of the stage's block of 1000 flags.
int stageFlagBlock(int stageId);
// The first collected record not yet cleared; null when none.
const stcTimeAttack* findTimeAttack(int stageId, bool startOnly);
// Sets the flag of every trophy whose time is reached.
void checkTimeAttackTrophies();
// Puts back the flags a menu run of the record changed, the stage's block (of stageId) unless the
// goal is a quest.
void restoreTimeAttackFlags(const stcTimeAttack& record, int stageId);
// restoreTimeAttackFlags, then no menu run is flagged any more.
void endTimeAttackRun(const stcTimeAttack* record, int stageId);

}  // namespace Tavrin
