#pragma once
// Writes animation banks (".mrw"): layer group tables, switch lists, animation sets (sequences,
// segments, a part tree with its keys, meshes, markers, sub-textures, dependencies) and textures
// (plain or in a compressed block), for test fixtures, fuzz seeds and the dovk-mrw command.
// Resource indices: the non-texture resources in the order given, then the textures.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

using Bytes = std::vector<std::uint8_t>;

struct MrwKey {
  std::int32_t resource = -1;  // -1 no picture, -2 untextured quad
  std::uint32_t frame = 0;
  std::int16_t rect[4] = {0, 0, 0, 0};  // x, y, width, height; a nested call's words (see nested)
  std::int16_t switchSel = 0;
  std::uint8_t flags = 0;
  float pivotX = 0, pivotY = 0;
  float x = 0, y = 0;
  float scaleX = 100, scaleY = 100;
  float rotation = 0;
  std::int16_t priority = 0;
  std::uint32_t colour[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // red lowest
  std::uint8_t lerp = 0;
  std::uint8_t filter = 0;
  std::uint16_t lerpParam = 0;
  std::uint8_t blend = 0;
  std::uint8_t hitType = 0;
  std::uint8_t hitBit = 0;
  std::uint8_t noInherit = 0;
  std::uint8_t keepRect = 0;
  std::uint8_t stencilFunc = 0;
  std::uint8_t stencilWrite = 0;
  std::uint8_t stencilRef = 0;
  std::uint8_t clamp = 0;
  std::int32_t mesh = -1;
  std::int32_t marker = -1;
  std::int32_t subTex = -1;

  // One colour on all four corners.
  MrwKey& colourAll(std::uint32_t c) {
    for (auto& corner : colour) corner = c;
    return *this;
  }
  // Makes the key a nested call of an animation of the set at resource index set.
  MrwKey& nested(std::int32_t set, std::int16_t animeId, std::int16_t startOffset, bool continuous, bool keepOrder) {
    resource = set;
    rect[0] = animeId;
    rect[1] = startOffset;
    rect[2] = continuous ? 1 : 0;
    rect[3] = keepOrder ? 1 : 0;
    return *this;
  }
};

struct MrwPart {
  std::string tag;  // up to 8 bytes, empty = untagged
  std::int16_t child = -1;
  std::int16_t sibling = -1;
  std::vector<MrwKey> keys;  // ascending by frame
};

struct MrwSegment {
  std::uint32_t frame = 0;
  std::uint32_t type = 0;  // 0 normal, 1 loop start, 2 loop end, 4 hold, 8 end, 16 loop exit
  std::uint16_t loopCount = 0;
  std::uint16_t loopId = 0;
};

struct MrwSequence {
  std::uint16_t id = 0;
  std::uint16_t rootPart = 0;
  // The most layers one frame draws, as the file declares it; 0 lets the writer count them as the
  // engine does (every keyed part and what its keys call).
  std::uint32_t rqLayers = 0;
  std::vector<MrwSegment> segments;  // ascending by frame
  // False writes no count at all (0), as older data does.
  bool declaresLayers = true;
};

struct MrwMeshVertex {
  std::int16_t x = 0, y = 0, u = 0, v = 0;
  std::uint8_t red = 255, green = 255, blue = 255, alpha = 255;
};
struct MrwMesh {
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::vector<MrwMeshVertex> vertices;  // grid points row by row, then cell centres
};

struct MrwSet {
  std::string name;
  std::vector<MrwSequence> sequences;  // ascending by id
  std::vector<MrwPart> parts;
  std::vector<MrwMesh> meshes;
  std::vector<std::uint32_t> markers;
  std::vector<std::int32_t> subTextures;  // resource index of each sub-texture record
  std::vector<std::int32_t> dependencies;
};

struct MrwGroupEntry {
  std::uint32_t key0 = 0;
  std::uint32_t key1 = 0;
  std::int32_t resource = -1;
};
struct MrwGroup {
  std::string name;                    // the tag of the layers whose keys name this table
  std::vector<MrwGroupEntry> entries;  // sorted here by (key1, key0)
};

// The entry a layer selects by the group's name, as the game names it ("260001", "" for the empty
// group): the name's first eight bytes packed as layer tags are, low word first.
MrwGroupEntry mrwGroupEntry(const std::string& groupName, std::int32_t resource);

struct MrwSwitch {
  std::string name;
  std::vector<std::int16_t> entries;
};

struct MrwTexture {
  std::string name;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t bpp = 32;
  std::uint8_t format = 0;  // 0 and 1 linear, 2 to 5 block-compressed
  std::uint8_t mode = 0;
  std::uint16_t paletteCount = 0;
  Bytes data;                     // decoded: palette (paletteCount x 4) then pixels
  std::uint32_t compression = 0;  // 0 stored plain, else a compressed block of that encode type
};

// One non-texture resource: exactly one of the three is used, by kind (1 group, 2 set, 3 switch).
struct MrwResource {
  std::uint32_t kind = 2;
  MrwSet set;
  MrwGroup group;
  MrwSwitch list;
};

struct MrwBank {
  std::vector<MrwResource> resources;
  std::vector<MrwTexture> textures;
  // How the non-texture count is split over the header's three counts (A, B; C is the rest).
  std::uint32_t countA = 0xFFFFFFFFu;
  std::uint32_t countB = 0;

  std::int32_t add(const MrwSet& set);
  std::int32_t add(const MrwGroup& group);
  std::int32_t add(const MrwSwitch& list);
  // Textures follow every non-texture resource: see textureIndex for the index one will have.
  void addTexture(const MrwTexture& texture);
  // The resource index of the texture-th texture.
  std::int32_t textureIndex(std::size_t texture) const { return static_cast<std::int32_t>(resources.size() + texture); }
};

// The whole bank file.
Bytes writeMrw(const MrwBank& bank);

// Where each resource's block starts in a written bank (for tests that damage a block).
std::vector<std::uint32_t> mrwBlockOffsets(const Bytes& file);

}  // namespace tools
