// Feeds any bytes to the IMY texture decoder; every byte it reports as decoded is read back.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDecode.h"
#include "fuzz/FuzzQuiet.h"
#include "source/Gra/decoder/ImgDecoderImy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  Dovk::Gra::CImgDecoderImy decoder(data, size, "fuzz");
  decodeAndReadBack(decoder);
  return 0;
}
