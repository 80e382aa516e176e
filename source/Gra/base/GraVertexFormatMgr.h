#pragma once
// The registry of vertex formats: named, numbered lists of attributes that shaders bind against.
// A record also keeps the input layout made by the first shader bound with it, so that every
// shader drawn with the format shares that layout. Main thread only.
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "platform/gfx/GfxDevice.h"

namespace Dovk::Gra {

// Component type codes of a vertex attribute.
enum EVertexAttributeType : std::int32_t {
  VERTEX_ATTR_FLOAT32 = 0,
  VERTEX_ATTR_FLOAT16 = 1,
  VERTEX_ATTR_SNORM8 = 2,
  VERTEX_ATTR_SNORM16 = 3,
  VERTEX_ATTR_SINT32 = 4,
  VERTEX_ATTR_UNORM8 = 5,
  VERTEX_ATTR_UNORM16 = 6,
  VERTEX_ATTR_UINT32 = 7,
};

// What callers pass for one attribute: component type and count (the low byte of the count
// is what matters).
struct SVertexAttribute {
  std::int32_t type;
  std::int32_t count;
};
static_assert(sizeof(SVertexAttribute) == 8);

struct SVertexFormat {
  static constexpr std::uint32_t kMaxAttributes = 16;
  char name[64] = {};
  std::int32_t id = -1;
  SVertexAttribute attributes[kMaxAttributes] = {};
  std::uint32_t attributeCount = 0;
  std::uint32_t stride = 0;
  std::uint8_t offsets[kMaxAttributes] = {};
  std::uint8_t sizes[kMaxAttributes] = {};
  platform::gfx::Ref<platform::gfx::InputLayout> inputLayout;
};

// Bytes of one component of the type; 0 for an unknown type.
std::uint32_t vertexComponentBytes(std::int32_t type);

class CGraVertexFormatMgr {
 public:
  static constexpr std::int32_t kErrorNoName = static_cast<std::int32_t>(0x80000001u);
  static constexpr std::int32_t kErrorDuplicateName = static_cast<std::int32_t>(0x80000000u);
  static CGraVertexFormatMgr* s_singleton;
  static void create();
  static void release();

  CGraVertexFormatMgr();
  ~CGraVertexFormatMgr();

  // The new format's id; a layout already registered under another name answers that id.
  std::int32_t createVertexFormat(const SVertexAttribute* attributes, std::uint32_t count, const char* name);
  // The record of an id; an id that was never handed out answers the placeholder record.
  SVertexFormat* getFormat(std::int32_t id);
  std::int32_t formatCount() const { return static_cast<std::int32_t>(formats_.size()); }
  // The record with id -1 standing for "no format".
  static SVertexFormat& invalidFormat();

 private:
  // Records never move once made: shaders and the shader manager keep pointers to them.
  std::deque<SVertexFormat> formats_;
  std::map<std::string, std::int32_t> names_;
};

}  // namespace Dovk::Gra
