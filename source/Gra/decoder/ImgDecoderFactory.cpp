/*
 * Chooses a decoder from the first bytes of the data and wraps choosing, decoding and collecting
 * the result in one call.
 */
#include "source/Gra/decoder/ImgDecoderFactory.h"

#include <cstring>

#include "source/Gra/decoder/ImgDecoderDds.h"
#include "source/Gra/decoder/ImgDecoderImy.h"
#include "source/Gra/decoder/ImgDecoderTga.h"
#include "source/Gra/decoder/ImyFormat.h"

namespace Dovk::Gra {

// TGA data has no magic to test, only a plausible combination of header fields, so it comes after
// the two exact matches.
std::unique_ptr<CImgDecoder> CImgDecoderFactory::create(const void* data, std::size_t size, const char* name) {
  if (data == nullptr) return nullptr;
  if (imyCheckMagic(data, size)) return std::make_unique<CImgDecoderImy>(data, size, name);
  if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return std::make_unique<CImgDecoderDds>(data, size, name);
  if (CImgDecoderTga::accepts(data, size)) return std::make_unique<CImgDecoderTga>(data, size, name);
  return nullptr;
}

bool decodeImage(const void* data, std::size_t size, const char* name, SDecodedImage& image) {
  // Cleared first, so that each early return leaves the image empty.
  image = SDecodedImage{};
  std::unique_ptr<CImgDecoder> decoder = CImgDecoderFactory::create(data, size, name);
  if (!decoder) return false;
  void* pixels = nullptr;
  std::uint32_t* palette = nullptr;
  if (!decoder->decode(pixels, palette)) return false;
  image = decoder->result(pixels, palette);
  return true;
}

}  // namespace Dovk::Gra
