#pragma once
// Writes VELKA archives: "VELKA FL" (plain) or "VELKAIDX" (with a 16-bit index table), entries
// in the order given, member data after the table.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/MobruWriter.h"

namespace tools {

struct VelkaMember {
  std::string name;  // stored lower-cased, at most 40 characters
  Bytes data;
  std::uint16_t index;  // indexed form only
};

// Empty when a name is longer than 40 characters.
Bytes writeVelka(const std::vector<VelkaMember>& members, bool indexed);

}  // namespace tools
