/*
 * Answers questions about pixel formats from one constant table indexed by the enum value, so
 * name, size and normalization share a row; the block and depth tests compare enum values directly
 * instead.
 */
#include "platform/gfx/GfxTypes.h"

namespace platform::gfx {

namespace {
struct FormatInfo {
  const char* name;
  std::uint32_t bytes;
  bool unsignedNormalized = false;
};
// Rows stand in the order of Format, because info uses the enum value as the index.
constexpr FormatInfo kFormats[] = {
    {"UNKNOWN", 0},
    {"R32G32B32A32_FLOAT", 16},
    {"R32G32B32A32_UINT", 16},
    {"R32G32B32A32_SINT", 16},
    {"R32G32B32_FLOAT", 12},
    {"R32G32B32_UINT", 12},
    {"R32G32B32_SINT", 12},
    {"R16G16B16A16_FLOAT", 8},
    {"R16G16B16A16_UNORM", 8, true},
    {"R16G16B16A16_SNORM", 8},
    {"R32G32_FLOAT", 8},
    {"R32G32_UINT", 8},
    {"R32G32_SINT", 8},
    {"R11G11B10_FLOAT", 4},
    {"R8G8B8A8_UNORM", 4, true},
    {"R8G8B8A8_SNORM", 4},
    {"R16G16_FLOAT", 4},
    {"R16G16_UNORM", 4, true},
    {"R16G16_SNORM", 4},
    {"R32_FLOAT", 4},
    {"R32_UINT", 4},
    {"R32_SINT", 4},
    {"R24G8_TYPELESS", 4},
    {"D24_UNORM_S8_UINT", 4},
    {"R24_UNORM_X8_TYPELESS", 4},
    {"R8G8_UNORM", 2, true},
    {"R8G8_SNORM", 2},
    {"R16_FLOAT", 2},
    {"R16_TYPELESS", 2},
    {"D16_UNORM", 2, true},
    {"R16_UNORM", 2, true},
    {"R16_SNORM", 2},
    {"R8_UNORM", 1, true},
    {"R8_SNORM", 1},
    {"A8_UNORM", 1, true},
    {"BC1_UNORM", 8, true},
    {"BC2_UNORM", 16, true},
    {"BC3_UNORM", 16, true},
    {"B5G6R5_UNORM", 2, true},
    {"B5G5R5A1_UNORM", 2, true},
    {"B8G8R8A8_UNORM", 4, true},
    {"B4G4R4A4_UNORM", 2, true},
};
// Catches a missing or extra row, but not two rows in the wrong order: those compile and give
// wrong answers.
static_assert(sizeof kFormats / sizeof kFormats[0] == static_cast<std::size_t>(Format::Count));

const FormatInfo& info(Format format) {
  const auto index = static_cast<std::size_t>(format);
  // A value at or past Count gets the UNKNOWN row, so its size is 0 and its name can still be
  // printed.
  return index < static_cast<std::size_t>(Format::Count) ? kFormats[index] : kFormats[0];
}
}  // namespace

const char* formatName(Format format) { return info(format).name; }
std::uint32_t formatBytes(Format format) { return info(format).bytes; }

bool isUnsignedNormalized(Format format) { return info(format).unsignedNormalized; }

bool isBlockCompressed(Format format) {
  return format == Format::BC1_UNORM || format == Format::BC2_UNORM || format == Format::BC3_UNORM;
}

bool isDepthFormat(Format format) {
  // R24G8_TYPELESS and R16_TYPELESS count too, while R24_UNORM_X8_TYPELESS does not.
  return format == Format::D24_UNORM_S8_UINT || format == Format::D16_UNORM || format == Format::R24G8_TYPELESS ||
         format == Format::R16_TYPELESS;
}

}  // namespace platform::gfx
