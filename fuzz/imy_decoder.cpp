// Feeds any bytes to the IMY texture decoder, whole and in bands of rows (see FuzzDecode.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDecode.h"
#include "fuzz/FuzzQuiet.h"
#include "source/Gra/decoder/ImgDecoderImy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  decodeWholeAndInBands<Dovk::Gra::CImgDecoderImy>(data, size);
  return 0;
}
