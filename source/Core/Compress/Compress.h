#pragma once
// "MOBRU_V1" compressed blocks: a 20-byte little-endian header naming one of five encodings
// (1 run-length, 2 window LZ, 3 Huffman, 4 distance LZ, 7 zlib) followed by the payload.
//
// Blocks come from data files that may be damaged. Every decoder takes the real size of the
// block, checks the header's sizes against it, reads only inside the payload and writes only
// inside its output; a damaged block gives no result and the message "MOBRU_V1: damaged block
// (type %u)\n" on the debug output. An unpacked size is believed only up to what the payload can
// produce (or 1 MiB, whichever is more), so a damaged header cannot ask for gigabytes.
//
// Any thread may decode; the functions share no state.
#include <cstdint>

namespace Dovk::Core {

#pragma pack(push, 1)
struct SCompressHeader {
  char magic[8];               // "MOBRU_V1"
  std::uint32_t encodeType;    // 1, 2, 3, 4 or 7
  std::uint32_t packedSize;    // types 1, 2, 4: payload bytes; 3: bits of the whole block; 7: bytes of the whole block
  std::uint32_t unpackedSize;  // bytes
};
#pragma pack(pop)
static_assert(sizeof(SCompressHeader) == 20);

class CCompress {
 public:
  static constexpr std::uint32_t kHeaderSize = 20;
  // Bits of a type-3 block before its code stream: the header and 256 32-bit frequencies.
  static constexpr std::uint32_t kHuffmanPrefixBits = 8352;
  // Blocks nested inside decoded output are followed this deep at most.
  static constexpr int kMaxNesting = 8;
  // Output size meaning "no limit" for the type decoders.
  static constexpr std::uint32_t kNoLimit = 0xFFFFFFFFu;

  // How the object reaches the block: a private copy, or the caller's block itself (which must
  // then outlive the object).
  enum class ESource { kCopy, kBorrow };

  // length is the real size of the block in bytes. Without the magic the object decodes nothing.
  CCompress(const void* block, std::uint32_t length, ESource source = ESource::kCopy);
  ~CCompress();
  CCompress(const CCompress&) = delete;
  CCompress& operator=(const CCompress&) = delete;

  // Decodes the block and any block found in its output. With a destination the data is copied
  // there (at most destinationSize bytes; a smaller destination is reported as the assertion
  // "(unsigned)decBufSz>=aftSz" and gets the first destinationSize bytes); without one the
  // object keeps it in result(). True when a result was produced; resultSize() is 0 otherwise.
  bool decode(void* destination, std::uint32_t destinationSize);
  std::uint32_t resultSize() const { return m_resultSize; }
  // The decoded data when decode had no destination; owned by the object. Its buffer is the size
  // rounded up to 128 bytes, zeros behind the data, 16-byte aligned.
  const void* result() const { return m_result; }
  // Hands the result buffer (cv::memory) to the caller, who frees it; the object keeps nothing.
  std::uint8_t* releaseResult();
  // True when the last decode failed for want of memory rather than for a damaged block.
  bool lackedMemory() const { return m_lackedMemory; }

  // Decodes a block of type 2, 4 or 7 without nesting. *output is the caller's buffer of limit
  // bytes, or null to have one allocated (cv::memory, 64-byte aligned; the caller frees it).
  // At most limit bytes are produced. Another type prints "自動識別に対応しない圧縮形式\n".
  // False (outputs unchanged) when nothing was decoded.
  static bool decodeAuto(const void* block, std::uint32_t blockSize, void** output, std::uint32_t* decodedSize,
                         std::uint32_t limit);

  // The type decoders. Each checks that the block is of its own type ("エンコードタイプが違う"
  // otherwise) and decodes min(unpacked size, limit) bytes into callerBuffer (which must hold that
  // many) or into a new zero-filled buffer of that size rounded up to 4 (cv::memory; 16-byte
  // aligned for types 1 to 3, 64 for 4 and 7). Returns the output, or null with nothing produced.
  static std::uint8_t* decodeRunLength(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                       std::uint32_t limit, std::uint32_t* outputSize);
  static std::uint8_t* decodeWindowLz(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                      std::uint32_t limit, std::uint32_t* outputSize);
  static std::uint8_t* decodeHuffman(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                     std::uint32_t limit, std::uint32_t* outputSize);
  static std::uint8_t* decodeDistanceLz(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                        std::uint32_t limit, std::uint32_t* outputSize);
  static std::uint8_t* decodeZlib(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                  std::uint32_t limit, std::uint32_t* outputSize);

  // True when size allows the magic and the data starts with "MOBRU_V1".
  static bool hasMagic(const void* data, std::uint32_t size);

 private:
  std::uint32_t m_resultSize = 0;
  std::uint8_t* m_result = nullptr;
  std::uint32_t m_sourceLength = 0;  // non-zero when m_source is the object's own copy
  const std::uint8_t* m_work = nullptr;
  std::uint32_t m_workSize = 0;
  std::uint8_t* m_source = nullptr;
  bool m_lackedMemory = false;
};

}  // namespace Dovk::Core
