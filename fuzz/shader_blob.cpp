// Shader blob records: the reader and the declaration reflection must take any bytes.
#include <cstddef>
#include <cstdint>

#include "platform/gfx/ShaderBlob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::gfx::ParsedShaderBlob parsed;
  if (platform::gfx::parseShaderBlob(data, size, parsed)) {
    platform::gfx::ShaderReflection reflection;
    platform::gfx::reflectGlslDeclarations(parsed, reflection);
  }
  return 0;
}
