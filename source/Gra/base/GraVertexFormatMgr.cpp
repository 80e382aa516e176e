/*
 * Registers vertex formats under names and gives each distinct layout one record, whose id is its
 * index in formats_. createVertexFormat computes offsets and stride, then looks for an equal
 * layout before it appends a record and passes it to the shader manager. getFormat turns ids back
 * into records, with a shared placeholder for ids out of range, which includes the negative error
 * codes.
 */
#include "source/Gra/base/GraVertexFormatMgr.h"

#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Singleton.h"
#include "source/Gra/GraShaderMgr.h"

namespace Dovk::Gra {

CGraVertexFormatMgr* CGraVertexFormatMgr::s_singleton = nullptr;

void CGraVertexFormatMgr::create() { Core::createSingleton(s_singleton, "CGraVertexFormatMgr", DOVK_HERE); }
void CGraVertexFormatMgr::release() { Core::releaseSingleton(s_singleton, "CGraVertexFormatMgr", DOVK_HERE); }

std::uint32_t vertexComponentBytes(std::int32_t type) {
  switch (type) {
    case VERTEX_ATTR_FLOAT32:
    case VERTEX_ATTR_SINT32:
    case VERTEX_ATTR_UINT32: return 4;
    case VERTEX_ATTR_FLOAT16:
    case VERTEX_ATTR_SNORM16:
    case VERTEX_ATTR_UNORM16: return 2;
    case VERTEX_ATTR_SNORM8:
    case VERTEX_ATTR_UNORM8: return 1;
    // An unknown type adds nothing to the stride, so the next attribute gets the same offset.
    default: return 0;
  }
}

SVertexFormat& CGraVertexFormatMgr::invalidFormat() {
  static SVertexFormat placeholder = [] {
    SVertexFormat record;
    std::strcpy(record.name, "invalidate format");
    record.id = -1;
    return record;
  }();
  return placeholder;
}

CGraVertexFormatMgr::CGraVertexFormatMgr() = default;

CGraVertexFormatMgr::~CGraVertexFormatMgr() {
  for (SVertexFormat& format : formats_) format.inputLayout.reset();
  names_.clear();
  // The placeholder is a function static that outlives the manager, so its layout must be let go
  // here.
  invalidFormat().inputLayout.reset();
}

std::int32_t CGraVertexFormatMgr::createVertexFormat(const SVertexAttribute* attributes, std::uint32_t count,
                                                     const char* name) {
  if (name == nullptr || name[0] == '\0') {
    Core::debugPrintf("createVertexFormat error ! (noname...)\n");
    return kErrorNoName;
  }
  if (names_.count(name) != 0) {
    Core::debugPrintf("createVertexFormat error ! (name\"%s\" is created!!)\n", name);
    return kErrorDuplicateName;
  }
  // A record holds 16 attributes; more would run past its arrays.
  DOVK_ASSERT(count <= SVertexFormat::kMaxAttributes);
  if (count > SVertexFormat::kMaxAttributes) count = SVertexFormat::kMaxAttributes;
  // A null list registers a format with no attributes and a stride of 0.
  if (attributes == nullptr) count = 0;

  SVertexFormat record;
  for (std::uint32_t i = 0; i < count; ++i) {
    record.attributes[i] = attributes[i];
    // Attributes are packed without gaps. Three FLOAT32, four UNORM8 and two FLOAT16 have sizes
    // 12, 4 and 4, offsets 0, 12 and 16, and a stride of 20.
    const std::uint32_t size =
        vertexComponentBytes(attributes[i].type) * (static_cast<std::uint32_t>(attributes[i].count) & 0xFF);
    record.offsets[i] = static_cast<std::uint8_t>(record.stride);
    record.sizes[i] = static_cast<std::uint8_t>(size);
    record.stride += size;
  }
  record.attributeCount = count;

  // The byte comparison works because an attribute is two 32-bit integers with no padding.
  for (const SVertexFormat& existing : formats_) {
    if (existing.attributeCount == record.attributeCount && existing.stride == record.stride &&
        std::memcmp(existing.attributes, record.attributes, sizeof(SVertexAttribute) * count) == 0) {
      Core::debugPrintf("warning dupulicate format another name regist(%s))\n", name);
      // The new name becomes an alias; the record keeps the name it was first made with.
      names_[name] = existing.id;
      return existing.id;
    }
  }
  // Taken before the push, so the id equals the record's index, which getFormat relies on.
  record.id = static_cast<std::int32_t>(formats_.size());
  // Names longer than the record's field are cut there; the registry keeps the whole name.
  std::strncpy(record.name, name, sizeof record.name - 1);
  formats_.push_back(record);
  names_[name] = record.id;
  if (CGraShaderMgr::s_singleton != nullptr) CGraShaderMgr::s_singleton->registerVertexFormat(&formats_.back());
  return record.id;
}

SVertexFormat* CGraVertexFormatMgr::getFormat(std::int32_t id) {
  if (id < 0 || id >= static_cast<std::int32_t>(formats_.size())) return &invalidFormat();
  return &formats_[static_cast<std::size_t>(id)];
}

}  // namespace Dovk::Gra
