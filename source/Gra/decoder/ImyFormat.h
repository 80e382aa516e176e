#pragma once
// The engine's own IMY image format, and the functions the file layer calls to expand IMY images
// stored as archive members straight into a reader's buffer.
//
// Every function here takes the real size of its input and of its output, is free of shared state
// and may run on any thread (the file layer calls them on whichever thread finishes a read).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Dovk::Gra {

static_assert(std::endian::native == std::endian::little, "IMY records are read in place");

// The 32-byte file header; the palette (32-bit entries) and then the pixel data follow it.
#pragma pack(push, 1)
struct SImyHeader {
  char magic[4];  // "IMY" and a zero byte
  std::uint32_t unused0;
  std::uint16_t rowBytes;      // bytes of one stored pixel row
  std::uint8_t flags;          // kImyFlag*
  std::uint8_t bitsPerPixel;   // 1 to 32
  std::uint16_t height;        // rows
  std::uint16_t paletteCount;  // 0: no palette
  std::uint8_t unused1[16];
};
#pragma pack(pop)
static_assert(sizeof(SImyHeader) == 32);

constexpr std::uint8_t kImyFlagRaw = 0x01;     // set: raw pixel rows; clear: a compressed stream
constexpr std::uint8_t kImyFlagUnit32 = 0x02;  // the compressed stream works in 32-bit units, else 16
constexpr std::uint8_t kImyFlagMode = 0x20;    // handed on to the texture as its mode

// Control bytes of the compressed stream.
constexpr std::uint8_t kImyLiteralMax = 0x0F;      // 0x00-0x0F: c + 1 units from the literal pool
constexpr std::uint8_t kImyPoolRefFirst = 0x10;    // 0x10-0xBF: the pool unit (c - 15) units back
constexpr std::uint8_t kImyCopyLeft = 0xC0;        // (c & 15) + 1 units copied from one unit back,
constexpr std::uint8_t kImyCopyAbove = 0xD0;       // one row back,
constexpr std::uint8_t kImyCopyAboveLeft = 0xE0;   // one row and one unit back,
constexpr std::uint8_t kImyCopyAboveRight = 0xF0;  // one row less one unit back
constexpr std::uint32_t kImyPoolRefMaxUnits = 176;

// True when size holds at least four bytes and they are "IMY" and a zero byte.
bool imyCheckMagic(const void* bytes, std::size_t size);

// Fills header from data; false when data is not IMY or is shorter than the header.
bool imyReadHeader(const void* data, std::size_t size, SImyHeader& header);

// The file layer's view of an IMY image; each out may be null. The width follows the file layer's
// rule (row bytes x 8 for 1 bit, x 4 for 2, x 2 for 3 to 4, / 2 for 9 to 16, / 3 for 17 to 24,
// / 4 for 25 to 32). Answers 0 for data that is not IMY, has bits per pixel outside 1 to 32 or
// cannot hold the image its header announces (palette, raw rows or compressed stream cut short or
// damaged: checked without writing), else 1.
int imyGetInfo(const void* data, std::size_t size, std::uint32_t* width, std::uint32_t* height,
               std::uint32_t* bitsPerPixel, std::uint32_t* paletteCount);

// Copies (raw) or decompresses rowBytes x rows bytes of pixels into destination and answers rows.
// Answers 0, with destination untouched, when data is not IMY, rowBytes differs from the header's,
// rows is less than the header's height, destinationSize is too small or the data is damaged.
std::uint32_t imyExpand(void* destination, std::size_t destinationSize, const void* data, std::size_t size,
                        std::uint32_t rowBytes, std::uint32_t rows);

// The file layer's whole expansion of one IMY block, in one call: imyGetInfo, then imyExpand with
// row bytes = (File::imyStoredBits x width + 7) / 8 and rows = the height. Answers the bytes
// written, or 0 with destination untouched when the block is not a sound IMY image or does not fit.
std::size_t imyExpandBlock(void* destination, std::size_t destinationSize, const void* block, std::size_t blockSize);

// Checks a compressed pixel stream without writing anything: null when it decodes to exactly
// outputSize bytes within its data, else a text saying what is wrong.
const char* imyCheckStream(std::size_t outputSize, const std::uint8_t* stream, std::size_t streamSize,
                           std::size_t unitBytes, std::size_t rowBytes);

// Decompresses a compressed pixel stream (the bytes after the palette up to the end of the data)
// into outputSize bytes. The whole stream is checked before anything is written: on a fault the
// answer is a text saying what is wrong and output is untouched; on success the answer is null.
// unitBytes is 2 or 4; rowBytes gives the distance of the copies from above.
const char* imyDecompress(std::uint8_t* output, std::size_t outputSize, const std::uint8_t* stream,
                          std::size_t streamSize, std::size_t unitBytes, std::size_t rowBytes);

// Decompresses a checked stream a band at a time, so that a large picture never lies whole in
// memory: each call writes the output bytes that follow those of the call before. A copy reaches at
// most a row and a unit back, so only that much of the output before a band is kept.
class CImyBandStream {
 public:
  // The arguments as for imyDecompress; the stream must have passed imyCheckStream for outputSize.
  CImyBandStream(const std::uint8_t* stream, std::size_t streamSize, std::size_t unitBytes, std::size_t rowBytes,
                 std::size_t outputSize);
  // Writes the next count bytes of output into out; past the output's end it writes nothing more.
  void next(std::uint8_t* out, std::size_t count);

 private:
  // Starts the next control byte; false when the control bytes end (never for a checked stream).
  bool startControl();

  const std::uint8_t* stream_;
  std::size_t streamSize_;
  std::size_t unit_;
  std::size_t outputSize_;
  std::vector<std::uint8_t> history_;  // the last history_.size() bytes of output, as a ring
  std::size_t control_ = 0;
  std::size_t poolStart_ = 0;
  std::size_t pool_ = 0;
  std::size_t position_ = 0;  // output bytes written
  // The control byte being carried out: its code, the units it still makes, where the unit
  // being made started and how long it is, and a copy's distance back.
  std::uint8_t code_ = 0;
  std::size_t unitsLeft_ = 0;
  std::size_t unitStart_ = 0;
  std::size_t unitLength_ = 0;
  std::size_t distance_ = 0;
};

}  // namespace Dovk::Gra
