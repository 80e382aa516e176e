#pragma once
// Rows of the boss Blan's three database tables ("BlanAttackPattern.dat", "BlanAttackList.dat",
// "BlanAttackThorn.dat"), built field by field with every unread field zero, and the writing of
// the three tables into a data tree. Times are in units of two frames, as the game reads them.
#include <cstdint>
#include <string>
#include <vector>

#include "game/Database.h"

namespace tools {

// One attack of a fight phase: kind (0 ground thorns, 1 falling thorns, 2 and 3 the scares, 4 a
// walk), its parameter (the thorn group or the falling-thorn selector), the ground thorns' base
// time, the start motion and the three marks of its first part with their motions.
Tavrin::stcBlanAttackPattern blanAttackPattern(int id, int phase, int kind, int param, int thornTime, int motion,
                                               int time1, int motion1, int time2, int motion2, int time3);
// The timing of an attack kind in a phase: the wait after it, the hold and pause after its first
// part, and its second part (none when secondMotion is 0 or below).
Tavrin::stcBlanAttackList blanAttackList(int id, int kind, int phase, int waitTime, int holdTime, int pauseTime,
                                         int secondDelay, int secondMotion, int secondHoldTime, int endTime);
// One ground thorn of a group: size 1 to 6, x as the stage records store it (negated), how far
// below its gimmick's place it starts, and its delay.
Tavrin::stcBlanAttackThorn blanAttackThorn(int id, int group, int size, int x, int yOffset, int delay);

// Writes the three tables under root ("data/database/..."), raw or compressed; false on a failure.
bool writeBlanTables(const std::string& root, const std::vector<Tavrin::stcBlanAttackPattern>& patterns,
                     const std::vector<Tavrin::stcBlanAttackList>& lists,
                     const std::vector<Tavrin::stcBlanAttackThorn>& thorns, bool compressed);

}  // namespace tools
