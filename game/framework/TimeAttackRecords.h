#pragma once
// The records of the time attacks as the save image keeps them: the attacks of the database table
// that start at a stage, the best time of an attack (a word of the save image per id), and the
// shown form of a time. The stage task runs the attacks (game/stage/TimeAttack.h); the pause menu
// lists, starts and resets them. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "game/Database.h"

namespace Tavrin {

// Flags: a run started from the menu, and attack id cleared (base + id), which also unlocks it
// in the menu.
constexpr int kFlagTimeAttackMenuRun = 5001;
constexpr int kFlagTimeAttackClearedBase = 5100;
// The best time a reset record holds: 100 minutes, shown as 99:59:99.
constexpr std::int32_t kTimeAttackNoRecord = 360000;

// The records starting at stageId, or, unless startOnly, also those passing through it, in table
// order. The pointers stay valid while the table is not reloaded.
void collectTimeAttacks(std::vector<const stcTimeAttack*>& out, int stageId, bool startOnly);
// The time attack the save image has running: its record, or null for none (id 0, or an id the
// table has no record of, which is reported once by the lookup and taken for none).
const stcTimeAttack* runningTimeAttack();
// Whether the save image has a best time for attack id (ids index its array; others have none).
bool isTimeAttackRecordId(int id);
// The best time of attack id; 0 for an id outside the save image's array.
int timeAttackBestTime(int id);
// Stores the best time of attack id; an id outside the save image's array changes nothing.
void setTimeAttackBestTime(int id, int frames);
// A time in frames as shown: "mm:ss:hh", 99:59:99 from 100 minutes on (and for a negative time,
// which is a stored unsigned time of more than 2^31 frames).
void formatTimeAttackTimer(int frames, char (&out)[16]);
std::string formatTimeAttackTime(int frames);

}  // namespace Tavrin
