// Feeds any bytes to the TGA decoder (as the factory would: only kinds it accepts) and reads back
// everything it reports as decoded.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDecode.h"
#include "fuzz/FuzzQuiet.h"
#include "source/Gra/decoder/ImgDecoderTga.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  Dovk::Gra::CImgDecoderTga::accepts(data, size);
  Dovk::Gra::CImgDecoderTga decoder(data, size, "fuzz");
  decodeAndReadBack(decoder);
  return 0;
}
