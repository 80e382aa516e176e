/*
 * Reserves the zeroed header and tables first, then fills each entry while appending its member's
 * data behind them.
 */
#include "tools/lib/VelkaWriter.h"

#include <cctype>
#include <cstring>

namespace tools {

namespace {
void putVelkaU32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace

Bytes writeVelka(const std::vector<VelkaMember>& members, bool indexed) {
  const std::size_t count = members.size();
  std::size_t tableAt = 16;
  // An odd count gets two bytes of padding, keeping the entry table on a multiple of 4: three
  // members put it at 16 + 6 + 2 = 24.
  if (indexed) tableAt += 2 * count + (count % 2 != 0 ? 2 : 0);
  Bytes out(tableAt + 48 * count, 0);
  std::memcpy(out.data(), indexed ? "VELKAIDX" : "VELKA FL", 8);
  putVelkaU32(out, 8, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const VelkaMember& member = members[i];
    // A name of exactly 40 characters fills its field and leaves no terminating zero.
    if (member.name.size() > 40) return {};
    if (indexed) {
      out[16 + 2 * i] = static_cast<std::uint8_t>(member.index & 0xFF);
      out[16 + 2 * i + 1] = static_cast<std::uint8_t>(member.index >> 8);
    }
    const std::size_t entry = tableAt + 48 * i;
    for (std::size_t c = 0; c < member.name.size(); ++c) {
      out[entry + c] = static_cast<std::uint8_t>(std::tolower(static_cast<unsigned char>(member.name[c])));
    }
    putVelkaU32(out, entry + 40, static_cast<std::uint32_t>(member.data.size()));
    // The offset counts from the file's start and must be taken before the data is appended. In a
    // plain archive of two members, data starts at 16 + 96 = 112; if the first holds 10 bytes, the
    // second starts at 122.
    putVelkaU32(out, entry + 44, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), member.data.begin(), member.data.end());
  }
  return out;
}

}  // namespace tools
