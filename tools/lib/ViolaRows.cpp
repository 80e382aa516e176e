/*
 * Fills a zeroed pattern row from plain arguments, spreading the list of marks over the numbered
 * fields.
 */
#include "tools/lib/ViolaRows.h"

#include <cstring>

namespace tools {

Tavrin::stcViolaAttackPattern violaPatternRow(int id, int phase, int kind, int param, int motion,
                                              std::initializer_list<std::pair<int, int>> marks) {
  Tavrin::stcViolaAttackPattern row;
  std::memset(&row, 0, sizeof row);
  row.id = id;
  row.phase = phase;
  row.kind = kind;
  row.param = param;
  row.motion = motion;
  // Pointer tables let the loop reach the separate fields by index; marks not given leave their
  // fields zero, and those past the sixth are dropped.
  std::int32_t* times[6] = {&row.time1, &row.time2, &row.time3, &row.time4, &row.time5, &row.time6};
  std::int32_t* motions[5] = {&row.motion1, &row.motion2, &row.motion3, &row.motion4, &row.motion5};
  int k = 0;
  for (const auto& [time, sequence] : marks) {
    if (k >= 6) break;
    *times[k] = time;
    if (k < 5) *motions[k] = sequence;
    ++k;
  }
  return row;
}

}  // namespace tools
