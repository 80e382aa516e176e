// Feeds any bytes to the file layer's IMY expansion: once into a scratch buffer as large as the
// file layer's, once into a buffer exactly as large as the header asks for (up to 64 KiB; larger
// claims get a 64 KiB buffer, which must be refused), so that a single byte written past it is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzQuiet.h"
#include "source/Gra/decoder/ImyFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  static std::vector<std::uint8_t> scratch(131072);
  Dovk::Gra::imyExpandBlock(scratch.data(), scratch.size(), data, size);

  Dovk::Gra::SImyHeader header;
  if (Dovk::Gra::imyReadHeader(data, size, header)) {
    const std::size_t claimed = static_cast<std::size_t>(header.rowBytes) * header.height;
    std::vector<std::uint8_t> exact(claimed < (1u << 16) ? claimed : (1u << 16));
    Dovk::Gra::imyExpand(exact.data(), exact.size(), data, size, header.rowBytes, header.height);
  }
  return 0;
}
