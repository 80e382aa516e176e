// Feeds any bytes to the DDS decoder, whole and in bands of rows (see FuzzDecode.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDecode.h"
#include "fuzz/FuzzQuiet.h"
#include "source/Gra/decoder/ImgDecoderDds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  decodeWholeAndInBands<Dovk::Gra::CImgDecoderDds>(data, size);
  return 0;
}
