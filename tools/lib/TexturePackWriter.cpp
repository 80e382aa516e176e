/*
 * Packs images into a plain VELKA archive and builds the fixed-size records that refer to them by
 * pack and member name.
 */
#include "tools/lib/TexturePackWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tools/lib/DatabaseWriter.h"

namespace tools {

Bytes writeTexturePack(const std::vector<TexturePackMember>& members) {
  std::vector<VelkaMember> archive;
  archive.reserve(members.size());
  for (const TexturePackMember& member : members) {
    // The running size numbers the members 0, 1, 2, though the plain form requested below does not
    // store the index.
    archive.push_back({member.name, member.image, static_cast<std::uint16_t>(archive.size())});
  }
  return writeVelka(archive, false);
}

bool writeTexturePackFile(const std::string& root, const std::string& pack,
                          const std::vector<TexturePackMember>& members) {
  const Bytes bytes = writeTexturePack(members);
  // Empty bytes mean a refused name, and then no file is written; a pack without members still has
  // its header and is written.
  return !bytes.empty() && writeBytesFile(root + "/data/texture/" + pack + ".dat", bytes);
}

Tavrin::stcTextureData textureRecord(std::int32_t id, std::int32_t residentMode, std::int32_t textureNumber,
                                     const std::string& pack, const std::string& member) {
  Tavrin::stcTextureData record{};
  record.id = id;
  record.residentMode = residentMode;
  record.textureNumber = textureNumber;
  // One byte of each field is held back so that the zeroed record leaves a terminating zero. With
  // 127 usable characters in the first field, a 130-character name puts 127 there and 3 in the
  // suffix.
  constexpr std::size_t kFirst = sizeof record.memberName - 1;
  constexpr std::size_t kSecond = sizeof record.memberSuffix - 1;
  if (pack.size() >= sizeof record.packName) throw std::invalid_argument("pack name too long");
  if (member.size() > kFirst + kSecond) throw std::invalid_argument("member name too long");
  std::memcpy(record.packName, pack.data(), pack.size());
  const std::size_t first = std::min(member.size(), kFirst);
  std::memcpy(record.memberName, member.data(), first);
  std::memcpy(record.memberSuffix, member.data() + first, member.size() - first);
  return record;
}

}  // namespace tools
