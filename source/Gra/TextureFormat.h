#pragma once
// Texture format codes: bits per pixel times 2^20 plus a kind number, so that the size of a pixel
// can be read off the code itself (8 bits, kind 1 is 0x800001). The decoders produce these codes and
// the texture manager maps them to native formats.
#include <cstdint>

namespace Dovk::Gra {

enum ETextureFormat : std::int32_t {
  // Palette indices: two 4-bit pixels a byte (low nibble first), or one 8-bit index a pixel.
  I4_CLUT_FORMAT = 0x400001,
  I8_CLUT_FORMAT = 0x800001,
};

constexpr std::int32_t kTextureFormatBitsShift = 20;
// An image that no native format fits carries this code.
constexpr std::int32_t kTextureFormatNone = -1;

constexpr std::int32_t makeTextureFormat(std::uint32_t bitsPerPixel, std::uint32_t kind) {
  return static_cast<std::int32_t>((bitsPerPixel << kTextureFormatBitsShift) | kind);
}
constexpr std::uint32_t textureFormatBits(std::int32_t code) {
  return static_cast<std::uint32_t>(code) >> kTextureFormatBitsShift;
}
constexpr std::uint32_t textureFormatKind(std::int32_t code) {
  return static_cast<std::uint32_t>(code) & ((1u << kTextureFormatBitsShift) - 1);
}

// The codes the decoders give.
constexpr std::int32_t kTextureFormatBgra8888 = makeTextureFormat(32, 1);  // B8G8R8A8
constexpr std::int32_t kTextureFormatBgr565 = makeTextureFormat(16, 1);    // B5G6R5
constexpr std::int32_t kTextureFormatBgra5551 = makeTextureFormat(16, 2);  // B5G5R5A1
constexpr std::int32_t kTextureFormatBgra4444 = makeTextureFormat(16, 3);  // B4G4R4A4
constexpr std::int32_t kTextureFormatDxt1 = makeTextureFormat(4, 2);       // BC1 blocks
constexpr std::int32_t kTextureFormatDxt3 = makeTextureFormat(8, 2);       // BC2 blocks
constexpr std::int32_t kTextureFormatDxt5 = makeTextureFormat(8, 3);       // BC3 blocks
static_assert(I8_CLUT_FORMAT == makeTextureFormat(8, 1));
static_assert(kTextureFormatBgra8888 == 0x2000001);

}  // namespace Dovk::Gra
