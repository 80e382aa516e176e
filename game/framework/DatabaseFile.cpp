#include "game/framework/DatabaseFile.h"

#include <cstdarg>
#include <cstdio>

#include "source/Core/ByteReader.h"
#include "source/Core/Compress/Compress.h"

namespace Tavrin {

namespace {

constexpr char kMobruMagic[8] = {'M', 'O', 'B', 'R', 'U', '_', 'V', '1'};
constexpr std::size_t kBlockHeaderSize = 20;
constexpr std::uint32_t kDistanceLzType = 4;
// A type-4 token of three bytes produces at most 514 bytes; no payload can decode to more than
// this many bytes per payload byte, rounded up. Larger claims come from damaged headers and are
// refused before a buffer is allocated for them.
constexpr std::uint64_t kMaxExpansionPerByte = 172;

bool hasMagic(const std::uint8_t* at, std::size_t size) {
  return size >= sizeof kMobruMagic && std::memcmp(at, kMobruMagic, sizeof kMobruMagic) == 0;
}

// The message the engine's decoders give for a block of another encode type.
void reportWrongEncodeType() {
  std::fputs("エンコードタイプが違う", stdout);
  std::fflush(stdout);
}

__attribute__((format(printf, 2, 3))) stcDbFileResult refuse(eDbFileError error, const char* format, ...) {
  char text[160];
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return {error, text};
}

using u64 = unsigned long long;

}  // namespace

// The engine's type-4 decoder: it reads only inside the block and writes at most the limit.
const DbBlockDecoder kDbBlockDecoder = &Dovk::Core::CCompress::decodeDistanceLz;

bool decodeMobruBlock(void* destination, std::uint32_t* decodedSize, std::uint32_t capacity, const void* block,
                      std::uint32_t blockSize, DbBlockDecoder decoder) {
  *decodedSize = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  const Dovk::Core::CByteReader header(bytes, blockSize);
  if (!header.contains(0, kBlockHeaderSize) || !hasMagic(bytes, blockSize)) return false;
  if (header.u32(8) != kDistanceLzType) {
    reportWrongEncodeType();
    return false;
  }
  if (decoder == nullptr || destination == nullptr) return false;
  std::uint32_t produced = 0;
  if (decoder(block, blockSize, static_cast<std::uint8_t*>(destination), capacity, &produced) == nullptr) return false;
  *decodedSize = produced < capacity ? produced : capacity;
  return true;
}

stcDbFileResult dbReadTableFile(const std::uint8_t* file, std::size_t size, std::size_t recordSize,
                                DbBlockDecoder decoder, stcDbFileRecords& out) {
  out = stcDbFileRecords{};
  const Dovk::Core::CByteReader data(file, size);
  if (!data.contains(0, 8)) {
    return refuse(eDbFileError::kShortHeader, "%llu bytes, shorter than the 8-byte header", u64{size});
  }
  const std::int32_t headerRecordSize = *data.i32(0);
  const std::int32_t count = *data.i32(4);
  if (count < 0) return refuse(eDbFileError::kBadCount, "record count %d is negative", count);
  if (count == 0) return {};
  const std::uint64_t needed = static_cast<std::uint64_t>(count) * recordSize;
  const std::uint8_t* body = file + 8;
  const std::size_t bodySize = size - 8;

  if (!hasMagic(body, bodySize)) {
    if (needed > bodySize) {
      return refuse(eDbFileError::kShortRecords, "%llu record bytes announced, %llu present", u64{needed},
                    u64{bodySize});
    }
    out.data = body;
    out.count = static_cast<std::uint32_t>(count);
    return {};
  }

  // Compressed: the decode is sized by the header's record size; the records taken from it are
  // count records of the kind's own size, so the decode must hold at least that many bytes.
  if (headerRecordSize <= 0) {
    return refuse(eDbFileError::kBadRecordSize, "header record size %d cannot size a decode", headerRecordSize);
  }
  const std::uint64_t capacity = static_cast<std::uint64_t>(count) * static_cast<std::uint32_t>(headerRecordSize);
  if (capacity < needed) {
    return refuse(eDbFileError::kBadRecordSize, "header record size %d is smaller than the record's %llu",
                  headerRecordSize, u64{recordSize});
  }
  const Dovk::Core::CByteReader header(body, bodySize);
  if (!header.contains(0, kBlockHeaderSize)) {
    return refuse(eDbFileError::kDamagedBlock, "compressed block of %llu bytes has no room for its header",
                  u64{bodySize});
  }
  const std::uint32_t encodeType = *header.u32(8);
  if (encodeType != kDistanceLzType) {
    reportWrongEncodeType();
    return refuse(eDbFileError::kWrongEncodeType, "compressed block of encode type %u, only type 4 is read",
                  encodeType);
  }
  const std::uint64_t payload = bodySize - kBlockHeaderSize;
  const std::uint32_t packedSize = *header.u32(12);
  const std::uint32_t unpackedSize = *header.u32(16);
  if (packedSize > payload) {
    return refuse(eDbFileError::kDamagedBlock, "block payload of %u bytes announced, %llu present", packedSize,
                  u64{payload});
  }
  if (unpackedSize < needed) {
    return refuse(eDbFileError::kShortDecoded, "block decodes to %u bytes, the records need %llu", unpackedSize,
                  u64{needed});
  }
  if (needed > (static_cast<std::uint64_t>(packedSize) + 2) * kMaxExpansionPerByte || needed > UINT32_MAX) {
    return refuse(eDbFileError::kDamagedBlock, "a payload of %u bytes cannot decode to the %llu record bytes",
                  packedSize, u64{needed});
  }
  if (decoder == nullptr) return refuse(eDbFileError::kNoDecoder, "compressed file but no block decoder");

  // Only the records' bytes are decoded: the block decodes front to back, so the first `needed`
  // bytes are the same whatever lies behind them.
  out.decoded.assign(static_cast<std::size_t>(needed), 0);
  std::uint32_t decodedSize = 0;
  const std::uint32_t blockSize = static_cast<std::uint32_t>(kBlockHeaderSize + packedSize);
  if (!decodeMobruBlock(out.decoded.data(), &decodedSize, static_cast<std::uint32_t>(needed), body, blockSize,
                        decoder) ||
      decodedSize < needed) {
    out.decoded.clear();
    return refuse(eDbFileError::kShortDecoded, "block decoded to %u bytes, the records need %llu", decodedSize,
                  u64{needed});
  }
  out.data = out.decoded.data();
  out.count = static_cast<std::uint32_t>(count);
  return {};
}

}  // namespace Tavrin
