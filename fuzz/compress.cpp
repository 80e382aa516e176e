// Feeds arbitrary bytes to the "MOBRU_V1" decoders: the nesting decoder with and without a
// destination, and the automatic mode with a small caller buffer and with its own buffer. A type-7
// block must decode exactly when zlib's one-shot inflate accepts its stream, to the same bytes.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzQuiet.h"
#include "source/Core/ByteReader.h"
#include "source/Core/Compress/Compress.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"

namespace {

void compareWithZlib(const std::uint8_t* data, std::uint32_t length) {
  const Dovk::Core::CByteReader header(data, length);
  const auto type = header.u32(8);
  const auto packed = header.u32(12);
  const auto unpacked = header.u32(16);
  if (!type || *type != 7 || *packed < 20 || *packed > length || *unpacked > (4u << 20)) return;
  std::vector<std::uint8_t> expected(*unpacked + 1u);
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(data + 20);
  stream.avail_in = *packed - 20;
  int err = inflateInit(&stream);
  if (err == Z_OK) {
    stream.next_out = expected.data();
    stream.avail_out = *unpacked;
    err = inflate(&stream, Z_FINISH);
  }
  const bool zlibAccepts = err == Z_STREAM_END && stream.total_out == *unpacked;
  inflateEnd(&stream);
  std::uint32_t size = 0;
  std::uint8_t* decoded =
      Dovk::Core::CCompress::decodeZlib(data, length, nullptr, Dovk::Core::CCompress::kNoLimit, &size);
  if ((decoded != nullptr) != zlibAccepts) __builtin_trap();
  if (decoded != nullptr && (size != *unpacked || std::memcmp(decoded, expected.data(), size) != 0)) __builtin_trap();
  cv::memory::free(decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  if (size > 1u << 20) return 0;
  const auto length = static_cast<std::uint32_t>(size);
  {
    Dovk::Core::CCompress compress(data, length);
    compress.decode(nullptr, 0);
  }
  {
    Dovk::Core::CCompress compress(data, length, Dovk::Core::CCompress::ESource::kBorrow);
    std::uint8_t destination[64];
    compress.decode(destination, sizeof destination);
  }
  std::uint8_t small[32];
  void* output = small;
  std::uint32_t decoded = 0;
  Dovk::Core::CCompress::decodeAuto(data, length, &output, &decoded, sizeof small);
  output = nullptr;
  if (Dovk::Core::CCompress::decodeAuto(data, length, &output, &decoded, Dovk::Core::CCompress::kNoLimit)) {
    cv::memory::free(output);
  }
  compareWithZlib(data, length);
  return 0;
}
