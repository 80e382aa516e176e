#pragma once
// Rows of the boss Viola's tables built by hand, for the sample tree and the tests (the tables are
// written with databaseTable).
#include <initializer_list>
#include <utility>

#include "game/Database.h"

namespace tools {

// A pattern row of a phase: its kind and parameter, its start sequence, and up to six marks as
// (time in units of two frames, sequence) pairs (the sixth mark's sequence is not read).
Tavrin::stcViolaAttackPattern violaPatternRow(int id, int phase, int kind, int param, int motion,
                                              std::initializer_list<std::pair<int, int>> marks);

}  // namespace tools
