// Feeds arbitrary bytes to the "MOBRU_V1" decoders: the nesting decoder with and without a
// destination, and the automatic mode with a small caller buffer and with its own buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzQuiet.h"
#include "source/Core/Compress/Compress.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"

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
  return 0;
}
