#pragma once
// What the tests of the stage's devices share: a map rectangle large enough that nothing of a test
// counts as fallen out of the map, and sound-table rows for the sounds a test's objects post.
#include <cstdio>
#include <initializer_list>

#include "game/Database.h"
#include "tools/lib/GimmickRecordWriter.h"

namespace Tavrin::gimmicktest {

// The map rectangle (local id 0 of stage `stage`) from (-5000, -2000) to (5000, 3000).
inline stcMapGimmick wideMapRect(int stage) {
  stcMapGimmick r = tools::gimmickRecord(stage, 0, 0);
  r.points[0] = -5000;
  r.points[1] = -3000;
  r.points[6] = 5000;
  r.points[7] = 2000;
  return r;
}

// An animated gimmick (kind 1) of stage `stage` at (x, y) whose fake actor shows a 100 x 20 box in
// sequence 4, of 1 kg; body kind 1 makes it dynamic while coloured.
inline stcMapGimmick animatedRecord(int stage, int localId, int x, int y, int bodyType = 0) {
  stcMapGimmick r = tools::gimmickRecord(stage, localId, 1, x, y);
  r.animeId = 161500;
  r.animeSeq = 4;
  r.bodyType = bodyType;
  r.mass = 100;
  return r;
}

// Sound-table rows named "se<id>" for each id.
inline void addSoundRows(std::initializer_list<int> ids) {
  for (const int id : ids) {
    stcSeString se{};
    se.id = id;
    std::snprintf(se.eventName, sizeof se.eventName, "se%d", id);
    g_dbTables.seStrings.push_back(se);
  }
}

}  // namespace Tavrin::gimmicktest
