// Feeds any bytes to the DDS decoder and reads back everything it reports as decoded.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDecode.h"
#include "fuzz/FuzzQuiet.h"
#include "source/Gra/decoder/ImgDecoderDds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  Dovk::Gra::CImgDecoderDds decoder(data, size, "fuzz");
  decodeAndReadBack(decoder);
  return 0;
}
