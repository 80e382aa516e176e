#pragma once
// The records of an animation bank ("data/anime/%d.mrw") as they lie in the file: packed,
// little-endian, no magic number. The game walks sets, parts and keys directly, so these layouts
// are fixed. Offsets inside an animation set count from the start of its block (lead included).
#include <cstddef>
#include <cstdint>

namespace Dovk::Mirrow {

// Resource kinds of a table entry.
enum EResType : std::uint32_t { RES_TYPE_TEX = 0, RES_TYPE_GROUP = 1, RES_TYPE_ANIME = 2, RES_TYPE_SWITCH = 3 };

// Segment types of a sequence's timeline.
enum ESegType : std::uint32_t {
  SEG_TYPE_NORMAL = 0,
  SEG_TYPE_LOOP_START = 1,
  SEG_TYPE_LOOP_END = 2,
  SEG_TYPE_HOLD = 4,
  SEG_TYPE_END = 8,
  SEG_TYPE_LOOP_EXIT = 16,
};

// Key flag bits (byte 18 of a key).
enum EKeyFlag : std::uint8_t {
  KEY_FLAG_FLIP_H = 1,
  KEY_FLAG_FLIP_V = 2,
  KEY_FLAG_ROT_CENTI = 4,
  KEY_FLAG_SCREEN_HIT = 8,
  KEY_FLAG_BRIGHT = 16,
};

// Interpolation toward the next key.
enum ELerpType : std::uint8_t {
  LERP_TYPE_INHERIT = 0,
  LERP_TYPE_STEP = 1,
  LERP_TYPE_LINE = 2,
  LERP_TYPE_DEC = 3,
  LERP_TYPE_ACC = 4,
  LERP_TYPE_DEC2 = 5,
  LERP_TYPE_ACC2 = 6,
};

// The most entries a sequence's per-frame arrays hold; one that declares no count (rqLayers 0)
// is sized by the layers measured at load (CGraAnmSet::drawListSize).
constexpr std::uint32_t ANM_DRAW_RQ_SZ = 256;
// A key's resource index that draws an untextured quad.
constexpr std::int32_t kResUntextured = -2;

#pragma pack(push, 1)

struct SAnmBankHeader {
  std::uint32_t countA;
  std::uint32_t countB;
  std::uint32_t texCount;
  std::uint32_t countC;
  std::uint32_t unused16;
  std::uint32_t unused20;
  std::uint32_t residentSize;
  std::uint32_t unused28;
};
static_assert(sizeof(SAnmBankHeader) == 32);

// The 16 bytes every resource block begins with, repeated from its table entry.
struct SAnmResDesc {
  char name[8];
  std::uint32_t size;  // block bytes, lead included
  std::uint32_t kind;
};
static_assert(sizeof(SAnmResDesc) == 16);

struct SAnmResEntry {
  SAnmResDesc desc;
  std::uint32_t offset;
  std::uint8_t unused[12];
};
static_assert(sizeof(SAnmResEntry) == 32);
static_assert(offsetof(SAnmResEntry, offset) == 16);

struct SAnmGroupEntry {
  std::uint32_t key0;
  std::uint32_t key1;
  std::int32_t resource;
  std::uint32_t unused;
};
static_assert(sizeof(SAnmGroupEntry) == 16);

// The body of an animation set, after its lead.
struct SAnmSetHeader {
  std::uint8_t unused0[8];
  std::uint16_t seqCount;
  std::uint8_t unused10[14];
  std::uint32_t depCount;
  std::uint32_t seqOffset;
  std::uint32_t segOffset;
  std::uint32_t partOffset;
  std::uint32_t keyOffset;
  std::uint32_t unusedOffset;
  std::uint32_t subTexOffset;
  std::uint32_t meshOffset;
  std::uint32_t markerOffset;
  std::uint32_t depOffset;
};
static_assert(sizeof(SAnmSetHeader) == 64);
static_assert(offsetof(SAnmSetHeader, depCount) == 24);
static_assert(offsetof(SAnmSetHeader, depOffset) == 60);

struct SAnmSeq {
  std::uint16_t id;
  std::uint16_t segCount;
  std::uint16_t firstSeg;
  std::uint16_t rootPart;
  std::uint32_t unused;
  std::uint32_t rqLayers;
};
static_assert(sizeof(SAnmSeq) == 16);

struct SAnmSegment {
  std::uint32_t frame;
  std::uint32_t type;
  std::uint16_t loopCount;
  std::uint16_t loopId;
  std::uint32_t unused;
};
static_assert(sizeof(SAnmSegment) == 16);

struct SAnmPart {
  char tag[8];
  std::int16_t child;
  std::int16_t sibling;
  std::uint16_t keyCount;
  std::uint16_t unused14;
  std::uint32_t firstKey;
  std::uint8_t unused20[12];
};
static_assert(sizeof(SAnmPart) == 32);
static_assert(offsetof(SAnmPart, firstKey) == 16);

struct SAnmKey {
  std::int32_t resource;  // -1 no picture, -2 untextured quad
  std::uint32_t frame;
  // Source rectangle x, y, width, height; in a nested call: animation id, start offset,
  // continuous flag, keep-nested-order flag.
  std::int16_t rect[4];
  std::int16_t switchSel;
  std::uint8_t flags;
  std::uint8_t unused19;
  float pivotX;
  float pivotY;
  float posX;
  float posY;
  float scaleX;  // percent
  float scaleY;
  float rotation;  // degrees, hundredths with KEY_FLAG_ROT_CENTI
  std::int16_t priority;
  std::uint8_t alpha[4];  // corners: top-left, top-right, bottom-left, bottom-right
  std::uint8_t red[4];
  std::uint8_t green[4];
  std::uint8_t blue[4];
  std::uint8_t lerp;
  std::uint8_t filter;  // plus one; 0 inherits
  std::uint16_t lerpParam;
  std::uint8_t blend;  // 4 inherits
  std::uint8_t hitType;
  std::uint8_t hitBit;
  std::uint8_t noInherit;
  std::uint8_t keepRect;
  std::uint8_t stencilFunc;
  std::uint8_t stencilWrite;
  std::uint8_t stencilRef;
  std::uint8_t unused78[2];
  std::int32_t mesh;
  std::int32_t marker;
  std::uint8_t unused88[5];
  std::uint8_t clamp;
  std::uint8_t unused94[2];
  std::int32_t subTex;
  std::uint8_t unused100[12];
};
static_assert(sizeof(SAnmKey) == 112);
static_assert(offsetof(SAnmKey, switchSel) == 16);
static_assert(offsetof(SAnmKey, pivotX) == 20);
static_assert(offsetof(SAnmKey, priority) == 48);
static_assert(offsetof(SAnmKey, alpha) == 50);
static_assert(offsetof(SAnmKey, lerp) == 66);
static_assert(offsetof(SAnmKey, blend) == 70);
static_assert(offsetof(SAnmKey, stencilRef) == 77);
static_assert(offsetof(SAnmKey, mesh) == 80);
static_assert(offsetof(SAnmKey, clamp) == 93);
static_assert(offsetof(SAnmKey, subTex) == 96);

struct SAnmMeshVertex {
  std::int16_t x;
  std::int16_t y;
  std::int16_t u;
  std::int16_t v;
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  std::uint8_t alpha;
};
static_assert(sizeof(SAnmMeshVertex) == 12);

constexpr std::uint32_t kMeshMaxVertices = 42;
struct SAnmMesh {
  std::uint32_t columns;
  std::uint32_t rows;
  SAnmMeshVertex vertices[kMeshMaxVertices];
  std::uint8_t unused[512 - 8 - 12 * kMeshMaxVertices];
};
static_assert(sizeof(SAnmMesh) == 512);

struct SAnmSubTex {
  std::int32_t resource;
  std::uint8_t unused[28];
};
static_assert(sizeof(SAnmSubTex) == 32);

struct SAnmMarker {
  std::uint32_t value;
  std::uint8_t unused[28];
};
static_assert(sizeof(SAnmMarker) == 32);

struct SAnmTexHeader {
  std::uint32_t storedSize;
  std::uint32_t decodedSize;
  std::uint16_t width;
  std::uint16_t height;
  std::uint16_t paletteCount;
  std::uint8_t bpp;
  std::uint8_t mode;  // passed to texture creation
  std::uint8_t format;
  std::uint8_t unused[15];
};
static_assert(sizeof(SAnmTexHeader) == 32);
static_assert(offsetof(SAnmTexHeader, format) == 16);

#pragma pack(pop)

// A key's rotation in degrees, whichever unit the key stores it in.
constexpr float keyRotationDegrees(const SAnmKey& key) {
  return (key.flags & KEY_FLAG_ROT_CENTI) != 0 ? key.rotation / 100.0f : key.rotation;
}

// Offsets of a texture block.
constexpr std::uint32_t kTexHeaderOffset = 16;
constexpr std::uint32_t kTexDataOffset = 48;

// Vertices of a mesh of that shape; 0 when the shape does not fit the record.
constexpr std::uint32_t meshVertexCount(std::uint32_t columns, std::uint32_t rows) {
  if (columns > kMeshMaxVertices || rows > kMeshMaxVertices) return 0;
  if (columns * rows == 0) return 1;
  const std::uint32_t count = (columns + 1) * (rows + 1) + columns * rows;
  return count <= kMeshMaxVertices ? count : 0;
}

// A layer tag as the 64-bit key of the per-layer maps: the second word is the high half.
using AnmTag = std::uint64_t;
AnmTag makeTag(const char* eightBytes);
AnmTag makeTag(const char* text, std::size_t length);

// The corner colour of a key, red in the lowest byte.
inline std::uint32_t keyColour(const SAnmKey& key, int corner) {
  return static_cast<std::uint32_t>(key.alpha[corner]) << 24 | static_cast<std::uint32_t>(key.blue[corner]) << 16 |
         static_cast<std::uint32_t>(key.green[corner]) << 8 | key.red[corner];
}

}  // namespace Dovk::Mirrow
