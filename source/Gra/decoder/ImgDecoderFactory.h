#pragma once
// Picks the decoder for an image by its content, and the one-call decode the texture manager uses.
#include <cstddef>
#include <memory>

#include "source/Gra/decoder/ImgDecoder.h"

namespace Dovk::Gra {

class CImgDecoderFactory {
 public:
  // "IMY" and a zero byte: the IMY decoder; "DDS ": the DDS decoder; otherwise the TGA decoder when
  // the header is of a kind it decodes; else none. The decoder reads data in place: data must
  // outlive it.
  static std::unique_ptr<CImgDecoder> create(const void* data, std::size_t size, const char* name);
};

// Picks the decoder and decodes. On success image holds the result (the caller frees it with
// freeDecodedImage); on failure the answer is false and image is empty. Main thread (texture loads).
bool decodeImage(const void* data, std::size_t size, const char* name, SDecodedImage& image);

}  // namespace Dovk::Gra
