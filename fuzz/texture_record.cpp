// Feeds arbitrary bytes to the texture table's readers of the data: the first 300 bytes are a
// texture record (its name fields need not end in a terminator), turned into a texture name and
// split into pack path and member; the rest is a texture pack in memory, searched for the member.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzQuiet.h"
#include "game/Database.h"
#include "game/framework/TextureManager.h"
#include "source/File/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  using Tavrin::stcTextureData;
  if (size < sizeof(stcTextureData) || size > (1u << 20)) return 0;
  // Exactly the record's bytes, so that a read past any field's end past the record is caught.
  auto* record = new stcTextureData;
  std::memcpy(record, data, sizeof *record);
  const std::string name = Tavrin::textureName(*record);
  delete record;
  std::string packPath;
  std::string member;
  Tavrin::textureNameSplit(name, packPath, member);

  const std::size_t packSize = size - sizeof(stcTextureData);
  auto* pack = new std::uint8_t[packSize + 1];
  if (packSize > 0) std::memcpy(pack, data + sizeof(stcTextureData), packSize);
  auto* archive = new Dovk::File::CArchive(pack, static_cast<std::uint32_t>(packSize));
  if (archive->isSettled() && archive->isReady()) {
    const std::int32_t index = archive->findIndex(member.c_str());
    if (index >= 0) {
      const auto* bytes = static_cast<const std::uint8_t*>(archive->getData(static_cast<std::uint32_t>(index)));
      std::uint32_t sum = 0;
      for (std::uint32_t i = 0; i < archive->getSize(static_cast<std::uint32_t>(index)); ++i) sum += bytes[i];
      (void)sum;
    }
  }
  archive->release();
  delete[] pack;
  return 0;
}
