// Feeds arbitrary bytes to the file layer's after-load step as packed data. The first word (the
// unpacked size, as the writers put it) sizes the wanted ranges: the whole data, and its last
// two thirds. Each destination has exactly the range's size. IMY blocks are expanded as in the
// running game, where the graphics layer hands the file layer its IMY functions.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzQuiet.h"
#include "source/File/PackedData.h"
#include "source/Gra/decoder/ImyFormat.h"

namespace {

int imyGetInfo(const void* data, std::uint32_t size, std::uint32_t* width, std::uint32_t* height,
               std::uint32_t* bitsPerPixel, std::uint32_t* paletteCount) {
  return Dovk::Gra::imyGetInfo(data, size, width, height, bitsPerPixel, paletteCount);
}

// The file layer gives a destination of exactly rowBytes x rows bytes.
int imyExpand(void* destination, const void* data, std::uint32_t size, std::uint32_t rowBytes, std::uint32_t rows) {
  return static_cast<int>(Dovk::Gra::imyExpand(destination, std::size_t{rowBytes} * rows, data, size, rowBytes, rows));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  static const bool hooked = (Dovk::File::setImyHooks(imyGetInfo, imyExpand), true);
  (void)hooked;
  if (size < 4 || size > 1u << 20) return 0;
  std::uint32_t length = static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
  length = 1 + length % 65536;
  const std::vector<std::uint8_t> packed(data, data + size);
  for (const std::uint32_t offset : {0u, length / 3}) {
    std::vector<std::uint8_t> destination(length - offset);
    const Dovk::File::SDecodeRecord record{
        destination.data(), length - offset, packed.data(), static_cast<std::uint32_t>(packed.size()), offset,
        length - offset,    nullptr};
    Dovk::File::decodeLoaded(record);
  }
  return 0;
}
