#pragma once
// Writes the game's texture packs ("data/texture/<pack>.dat": plain VELKA archives of IMY, TGA or
// DDS images) and the texture records ("Texture.dat") that name their members.
#include <cstdint>
#include <string>
#include <vector>

#include "game/Database.h"
#include "tools/lib/VelkaWriter.h"

namespace tools {

struct TexturePackMember {
  std::string name;  // at most 40 characters (stored lower-cased)
  Bytes image;       // an image file, e.g. from writeImy, writeTga or writeDds
};

// The pack's archive bytes; empty when a name is longer than 40 characters.
Bytes writeTexturePack(const std::vector<TexturePackMember>& members);
// Writes root + "/data/texture/" + pack + ".dat"; false on a failure.
bool writeTexturePackFile(const std::string& root, const std::string& pack,
                          const std::vector<TexturePackMember>& members);

// A texture record for a member of a pack: the member name is split over the two name fields as
// the game joins them (the first 127 characters, then the rest, at most 31). Throws
// std::invalid_argument for a pack name of more than 127 characters or a member name that does
// not fit.
Tavrin::stcTextureData textureRecord(std::int32_t id, std::int32_t residentMode, std::int32_t textureNumber,
                                     const std::string& pack, const std::string& member);

}  // namespace tools
