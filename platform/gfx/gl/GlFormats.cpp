/*
 * Two independent lookups translate a device Format into OpenGL terms: textureFormat() gives
 * storage and upload parameters, vertexFormat() gives an attribute's layout. Both are plain
 * switches that keep no state and make no GL calls, so they work before a context exists. A format
 * may be known to one and not the other: R32G32B32_FLOAT is vertex only, BC1_UNORM texture only.
 * An unlisted format raises no error, so callers must test for a zero internalFormat or
 * components.
 */
#include "platform/gfx/gl/GlFormats.h"

namespace platform::gfx::gl {

TextureFormat textureFormat(Format format) {
  TextureFormat f;
  // Leaves the compressed, depth, stencil and alphaOnly flags at false. The first three parameters
  // are all GLenum, so the compiler won't notice if they are swapped.
  auto colour = [&](GLenum internal, GLenum upload, GLenum type, bool renderable) {
    f.internalFormat = internal;
    f.format = upload;
    f.type = type;
    f.renderable = renderable;
  };
  switch (format) {
    case Format::R8G8B8A8_UNORM: colour(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true); break;
    // Stored as RGBA; the bytes arrive in blue, green, red, alpha order.
    case Format::B8G8R8A8_UNORM: colour(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, true); break;
    case Format::R8G8_UNORM: colour(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, true); break;
    case Format::R8_UNORM: colour(GL_R8, GL_RED, GL_UNSIGNED_BYTE, true); break;
    // Core GL has no alpha-only storage, so the byte is kept in red and alphaOnly tells the
    // sampling side to move it to alpha.
    case Format::A8_UNORM:
      colour(GL_R8, GL_RED, GL_UNSIGNED_BYTE, false);
      f.alphaOnly = true;
      break;
    case Format::R32_FLOAT: colour(GL_R32F, GL_RED, GL_FLOAT, true); break;
    case Format::R32G32_FLOAT: colour(GL_RG32F, GL_RG, GL_FLOAT, true); break;
    case Format::R32G32B32A32_FLOAT: colour(GL_RGBA32F, GL_RGBA, GL_FLOAT, true); break;
    // The upload type describes the source data: GL_HALF_FLOAT reads 2 bytes per channel, so an
    // RGBA texel takes 8 bytes; GL_FLOAT would read 16.
    case Format::R16_FLOAT: colour(GL_R16F, GL_RED, GL_HALF_FLOAT, true); break;
    case Format::R16G16_FLOAT: colour(GL_RG16F, GL_RG, GL_HALF_FLOAT, true); break;
    case Format::R16G16B16A16_FLOAT: colour(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true); break;
    // Red in the lowest bits, as the packed type has it.
    case Format::R11G11B10_FLOAT: colour(GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, true); break;
    // Blue in the lowest five bits, red in the highest: GL's 5_6_5 order.
    case Format::B5G6R5_UNORM: colour(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false); break;
    // The _REV types put the first listed component, blue, in the lowest bits and alpha at the
    // top: 0xFC00 is opaque red.
    case Format::B5G5R5A1_UNORM: colour(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false); break;
    // Four bits each, blue lowest and alpha highest, so 0xFF00 is opaque red.
    case Format::B4G4R4A4_UNORM: colour(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false); break;
    // Compressed uploads take the internal format and a byte count, so format and type stay 0.
    case Format::BC1_UNORM:
      f.internalFormat = kCompressedRgbaS3tcDxt1;
      f.compressed = true;
      break;
    case Format::BC2_UNORM:
      f.internalFormat = kCompressedRgbaS3tcDxt3;
      f.compressed = true;
      break;
    case Format::BC3_UNORM:
      f.internalFormat = kCompressedRgbaS3tcDxt5;
      f.compressed = true;
      break;
    // The typeless name gets the same depth storage as the typed one. renderable is false for
    // depth formats, so test depth instead.
    case Format::D24_UNORM_S8_UINT:
    case Format::R24G8_TYPELESS:
      colour(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false);
      f.depth = true;
      f.stencil = true;
      break;
    case Format::D16_UNORM:
    case Format::R16_TYPELESS:
      colour(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false);
      f.depth = true;
      break;
    default: break;
  }
  return f;
}

// normalized and integer are never both true. Normalized types reach the shader as floats, with an
// unsigned byte of 255 read as 1.0.
VertexFormat vertexFormat(Format format) {
  switch (format) {
    case Format::R32_FLOAT: return {1, GL_FLOAT, false, false};
    case Format::R32G32_FLOAT: return {2, GL_FLOAT, false, false};
    case Format::R32G32B32_FLOAT: return {3, GL_FLOAT, false, false};
    case Format::R32G32B32A32_FLOAT: return {4, GL_FLOAT, false, false};
    case Format::R16_FLOAT: return {1, GL_HALF_FLOAT, false, false};
    case Format::R16G16_FLOAT: return {2, GL_HALF_FLOAT, false, false};
    case Format::R16G16B16A16_FLOAT: return {4, GL_HALF_FLOAT, false, false};
    case Format::R8_SNORM: return {1, GL_BYTE, true, false};
    case Format::R8G8_SNORM: return {2, GL_BYTE, true, false};
    case Format::R8G8B8A8_SNORM: return {4, GL_BYTE, true, false};
    case Format::R16_SNORM: return {1, GL_SHORT, true, false};
    case Format::R16G16_SNORM: return {2, GL_SHORT, true, false};
    case Format::R16G16B16A16_SNORM: return {4, GL_SHORT, true, false};
    // Integer formats need glVertexAttribIPointer; glVertexAttribPointer would convert the values
    // to float.
    case Format::R32_SINT: return {1, GL_INT, false, true};
    case Format::R32G32_SINT: return {2, GL_INT, false, true};
    case Format::R32G32B32_SINT: return {3, GL_INT, false, true};
    case Format::R32G32B32A32_SINT: return {4, GL_INT, false, true};
    case Format::R8_UNORM: return {1, GL_UNSIGNED_BYTE, true, false};
    case Format::R8G8_UNORM: return {2, GL_UNSIGNED_BYTE, true, false};
    case Format::R8G8B8A8_UNORM: return {4, GL_UNSIGNED_BYTE, true, false};
    case Format::R16_UNORM: return {1, GL_UNSIGNED_SHORT, true, false};
    case Format::R16G16_UNORM: return {2, GL_UNSIGNED_SHORT, true, false};
    case Format::R16G16B16A16_UNORM: return {4, GL_UNSIGNED_SHORT, true, false};
    case Format::R32_UINT: return {1, GL_UNSIGNED_INT, false, true};
    case Format::R32G32_UINT: return {2, GL_UNSIGNED_INT, false, true};
    case Format::R32G32B32_UINT: return {3, GL_UNSIGNED_INT, false, true};
    case Format::R32G32B32A32_UINT: return {4, GL_UNSIGNED_INT, false, true};
    default: return {};
  }
}

}  // namespace platform::gfx::gl
