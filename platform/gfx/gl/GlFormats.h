#pragma once
// How each device format is stored and read in OpenGL.
#include <GL/glcorearb.h>

#include "platform/gfx/GfxTypes.h"

namespace platform::gfx::gl {

// GL_EXT_texture_compression_s3tc, which the core headers leave out.
constexpr GLenum kCompressedRgbaS3tcDxt1 = 0x83F1;
constexpr GLenum kCompressedRgbaS3tcDxt3 = 0x83F2;
constexpr GLenum kCompressedRgbaS3tcDxt5 = 0x83F3;

struct TextureFormat {
  GLenum internalFormat = 0;  // 0: not a texture format here
  GLenum format = 0;          // upload format (0 for compressed)
  GLenum type = 0;
  bool compressed = false;
  bool renderable = false;
  bool depth = false;
  bool stencil = false;
  bool alphaOnly = false;  // sampled as (0, 0, 0, r)
};
TextureFormat textureFormat(Format format);

struct VertexFormat {
  GLint components = 0;  // 0: not a vertex format
  GLenum type = 0;
  bool normalized = false;
  bool integer = false;
};
VertexFormat vertexFormat(Format format);

}  // namespace platform::gfx::gl
