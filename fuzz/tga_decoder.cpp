// Feeds any bytes to the TGA decoder (as the factory would: only kinds it accepts), whole and in
// bands of rows (see FuzzDecode.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDecode.h"
#include "fuzz/FuzzQuiet.h"
#include "source/Gra/decoder/ImgDecoderTga.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  Dovk::Gra::CImgDecoderTga::accepts(data, size);
  decodeWholeAndInBands<Dovk::Gra::CImgDecoderTga>(data, size);
  return 0;
}
