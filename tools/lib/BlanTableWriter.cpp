/*
 * Builds rows of three database tables from plain arguments and writes finished tables to disk.
 * Each row builder fills one row type and stores its arguments unchanged; the caller gathers the
 * rows into vectors, and the writer turns each vector into table bytes and saves them under the
 * root's database folder. No state is kept between calls.
 */
#include "tools/lib/BlanTableWriter.h"

#include "tools/lib/DatabaseWriter.h"

namespace tools {

Tavrin::stcBlanAttackPattern blanAttackPattern(int id, int phase, int kind, int param, int thornTime, int motion,
                                               int time1, int motion1, int time2, int motion2, int time3) {
  // The braces zero the whole row, so that a field not assigned below does not reach the file with
  // an indeterminate value.
  Tavrin::stcBlanAttackPattern row{};
  row.id = id;
  row.phase = phase;
  row.kind = kind;
  row.param = param;
  row.thornTime = thornTime;
  row.motion = motion;
  row.time1 = time1;
  row.motion1 = motion1;
  row.time2 = time2;
  row.motion2 = motion2;
  row.time3 = time3;
  return row;
}

Tavrin::stcBlanAttackList blanAttackList(int id, int kind, int phase, int waitTime, int holdTime, int pauseTime,
                                         int secondDelay, int secondMotion, int secondHoldTime, int endTime) {
  Tavrin::stcBlanAttackList row{};
  row.id = id;
  row.kind = kind;
  row.phase = phase;
  row.waitTime = waitTime;
  row.holdTime = holdTime;
  row.pauseTime = pauseTime;
  row.secondDelay = secondDelay;
  row.secondMotion = secondMotion;
  row.secondHoldTime = secondHoldTime;
  row.endTime = endTime;
  return row;
}

Tavrin::stcBlanAttackThorn blanAttackThorn(int id, int group, int size, int x, int yOffset, int delay) {
  Tavrin::stcBlanAttackThorn row{};
  row.id = id;
  row.group = group;
  row.size = size;
  row.x = x;
  row.yOffset = yOffset;
  row.delay = delay;
  return row;
}

bool writeBlanTables(const std::string& root, const std::vector<Tavrin::stcBlanAttackPattern>& patterns,
                     const std::vector<Tavrin::stcBlanAttackList>& lists,
                     const std::vector<Tavrin::stcBlanAttackThorn>& thorns, bool compressed) {
  const std::string folder = root + "/data/database/";
  // Stops at the first failure, so false can mean that earlier tables are already replaced while
  // later ones are untouched.
  return writeBytesFile(folder + "BlanAttackPattern.dat", databaseTable(patterns, compressed)) &&
         writeBytesFile(folder + "BlanAttackList.dat", databaseTable(lists, compressed)) &&
         writeBytesFile(folder + "BlanAttackThorn.dat", databaseTable(thorns, compressed));
}

}  // namespace tools
