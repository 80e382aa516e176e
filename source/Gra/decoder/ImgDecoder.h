#pragma once
// Image decoders: each turns an image file held whole in memory into pixel memory, an optional
// palette, a size and a texture format code for the texture manager.
//
// A decoder is made by CImgDecoderFactory for one image, used on one thread (the main thread,
// while a texture is made) and deleted by the caller. It reads the image data in place and never
// past the size it was given; it does not own the data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "source/Gra/TextureFormat.h"

namespace Dovk::Gra {

// What a decoded image hands to the texture manager. pixels and palette are cv::memory blocks
// (128-byte aligned) owned by whoever holds the record: freeDecodedImage gives them back.
struct SDecodedImage {
  void* pixels = nullptr;
  std::uint32_t pixelBytes = 0;      // the real size of pixels: never copy more than this
  std::uint32_t* palette = nullptr;  // 32-bit entries; null without a palette
  std::uint16_t paletteCount = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t bitsPerPixel = 0;
  std::uint16_t rowBytes = 0;
  std::uint8_t mode = 0;  // the texture's mode byte
  std::int32_t format = kTextureFormatNone;
  std::uint32_t dataSize = 0;  // 0: the texture computes height x bits x width / 8
};

void freeDecodedImage(SDecodedImage& image);

class CImgDecoder {
 public:
  virtual ~CImgDecoder() = default;
  CImgDecoder(const CImgDecoder&) = delete;
  CImgDecoder& operator=(const CImgDecoder&) = delete;

  // Decodes into new memory that the caller then owns. Both outs start null. On failure the answer
  // is false, a line on the debug output says why, and nothing allocated is left behind.
  virtual bool decode(void*& pixels, std::uint32_t*& palette) = 0;

  // Decoding a band of rows at a time, so that a large picture can go to the device without a
  // decoded copy of all of it: beginRows checks what decode checks (a compressed stream as a whole)
  // and sets the same fields, allocating nothing; nextRows then writes the next count upload rows
  // of the decoded image, from the top, uploadRowBytes() apart into out: rows of pixels, or rows of
  // 4 x 4 blocks for the block formats (uploadRows() in all). beginRows answers ROWS_REFUSED, with
  // a line saying why, for data decode refuses, and ROWS_PALETTE for an image with a palette, which
  // only decode makes.
  enum ERows { ROWS_READY, ROWS_PALETTE, ROWS_REFUSED };
  virtual ERows beginRows() = 0;
  virtual void nextRows(std::uint8_t* out, std::uint32_t count) = 0;
  std::uint32_t uploadRows() const { return uploadRows_; }
  std::uint32_t uploadRowBytes() const { return uploadRowBytes_; }

  const char* type() const { return type_; }
  const char* name() const { return name_.c_str(); }
  std::uint16_t width() const { return width_; }
  std::uint16_t height() const { return height_; }
  std::uint8_t bitsPerPixel() const { return bitsPerPixel_; }
  std::uint16_t paletteCount() const { return paletteCount_; }
  std::uint16_t rowBytes() const { return rowBytes_; }
  std::uint8_t mode() const { return mode_; }
  std::int32_t format() const { return format_; }
  std::uint32_t dataSize() const { return dataSize_; }
  std::uint32_t pixelBytes() const { return pixelBytes_; }

  // The fields of a successful decode together with its memory.
  SDecodedImage result(void* pixels, std::uint32_t* palette) const;

 protected:
  CImgDecoder(const char* type, const void* data, std::size_t size, const char* name);

  // cv::memory::alloc with the decoders' alignment; prints the out-of-memory line on failure.
  void* allocOutput(std::size_t bytes);
  // Prints why the image is refused and answers false.
  bool refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Frees both outs and clears them (a failed decode leaves nothing behind).
  static bool failAndFree(void*& pixels, std::uint32_t*& palette);

  const char* type_;
  std::string name_;
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint16_t width_ = 0;
  std::uint16_t height_ = 0;
  std::uint8_t bitsPerPixel_ = 0;
  std::uint16_t paletteCount_ = 0;
  std::uint16_t rowBytes_ = 0;
  std::uint8_t mode_ = 0;
  std::int32_t format_ = kTextureFormatNone;
  std::uint32_t dataSize_ = 0;
  std::uint32_t pixelBytes_ = 0;
  // Set by beginRows.
  std::uint32_t uploadRows_ = 0;
  std::uint32_t uploadRowBytes_ = 0;
  std::uint32_t nextRow_ = 0;
};

}  // namespace Dovk::Gra
