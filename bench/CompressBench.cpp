// Compressed blocks against zlib on the same data, each pair measured in turn in the same run:
// - type 7: CCompress borrowing the block, as the packed-data reader decodes (result in its own
//   buffer), against zlib's inflate into a fresh buffer;
// - type 3: the Huffman decoder against zlib inflating a Huffman-only deflate stream of the data;
// - type 2: the window LZ decoder against zlib's inflate of the data.
// Counters: throughput of each side in MB/s of decoded data and engine / zlib as "ratio", each
// for cold buffers (a fresh result buffer per decode, whose pages the decode faults in: what a
// reader of a new file pays) and for warm ones (both sides decode into one buffer kept across
// iterations, the engine through the type's own decoder: the decoders' own speed), as
// "warm_engine_MBps", "warm_zlib_MBps" and "warm_ratio".
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "source/Core/Compress/Compress.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "tools/lib/MobruWriter.h"

namespace {

using tools::Bytes;
using Clock = std::chrono::steady_clock;

// Text-like data: words of a small vocabulary with numbers, which deflate shrinks about fourfold.
Bytes sampleData(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {"file ",   "manager ", "reads ",   "packed ", "blocks ", "into ",  "the ",
                                       "buffer ", "stage ",   "gimmick ", "door ",   "lever ",  "water ", "rope "};
  std::mt19937 random(seed);
  Bytes data;
  data.reserve(size + 16);
  while (data.size() < size) {
    const std::string word = random() % 8 == 0 ? std::to_string(random() % 1000) + " " : kWords[random() % 14];
    data.insert(data.end(), word.begin(), word.end());
  }
  data.resize(size);
  return data;
}

Bytes deflateStream(const Bytes& data, int strategy) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, strategy);
  Bytes out(deflateBound(&stream, data.size()));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// zlib's inflate of a whole stream into a fresh (not zero-filled) buffer, as a caller would.
bool zlibInflate(const Bytes& stream, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
  uLongf length = size;
  const bool ok = uncompress(out.get(), &length, stream.data(), stream.size()) == Z_OK && length == size;
  benchmark::DoNotOptimize(out.get());
  return ok;
}

bool engineDecode(const Bytes& block, std::size_t size) {
  Dovk::Core::CCompress compress(block.data(), static_cast<std::uint32_t>(block.size()),
                                 Dovk::Core::CCompress::ESource::kBorrow);
  const bool ok = compress.decode(nullptr, 0) && compress.resultSize() == size;
  benchmark::DoNotOptimize(compress.result());
  return ok;
}

// The warm sides: the same decodes into a buffer the caller keeps.
bool zlibInflateInto(const Bytes& stream, std::size_t size, std::uint8_t* out) {
  uLongf length = size;
  const bool ok = uncompress(out, &length, stream.data(), stream.size()) == Z_OK && length == size;
  benchmark::DoNotOptimize(out);
  return ok;
}

// The type's own decoder, which takes the caller's buffer.
using TypeDecoder = std::uint8_t* (*)(const void*, std::uint32_t, std::uint8_t*, std::uint32_t, std::uint32_t*);

bool engineDecodeInto(TypeDecoder decoder, const Bytes& block, std::size_t size, std::uint8_t* out) {
  std::uint32_t produced = 0;
  const bool ok = decoder(block.data(), static_cast<std::uint32_t>(block.size()), out, static_cast<std::uint32_t>(size),
                          &produced) == out &&
                  produced == size;
  benchmark::DoNotOptimize(out);
  return ok;
}

double secondsOf(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Runs both sides once per iteration with cold buffers and once with warm ones, and reports their
// throughputs and ratios.
void compare(benchmark::State& state, TypeDecoder decoder, const Bytes& block, const Bytes& zlibStream,
             std::size_t size) {
  std::unique_ptr<std::uint8_t[]> warm(new std::uint8_t[size]);
  // Faulted in before the first timed decode.
  if (!engineDecodeInto(decoder, block, size, warm.get()) || !zlibInflateInto(zlibStream, size, warm.get())) {
    state.SkipWithError("a decode failed");
    return;
  }
  double engineSeconds = 0;
  double zlibSeconds = 0;
  double warmEngineSeconds = 0;
  double warmZlibSeconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const bool engineOk = engineDecode(block, size);
    const auto middle = Clock::now();
    const bool zlibOk = zlibInflate(zlibStream, size);
    const auto end = Clock::now();
    const bool warmEngineOk = engineDecodeInto(decoder, block, size, warm.get());
    const auto warmMiddle = Clock::now();
    const bool warmZlibOk = zlibInflateInto(zlibStream, size, warm.get());
    const auto warmEnd = Clock::now();
    if (!engineOk || !zlibOk || !warmEngineOk || !warmZlibOk) {
      state.SkipWithError("a decode failed");
      return;
    }
    engineSeconds += secondsOf(middle - start);
    zlibSeconds += secondsOf(end - middle);
    warmEngineSeconds += secondsOf(warmMiddle - end);
    warmZlibSeconds += secondsOf(warmEnd - warmMiddle);
    state.SetIterationTime(secondsOf(end - start));
  }
  const double megabytes = static_cast<double>(size) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["engine_MBps"] = megabytes / engineSeconds;
  state.counters["zlib_MBps"] = megabytes / zlibSeconds;
  state.counters["ratio"] = zlibSeconds / engineSeconds;
  state.counters["warm_engine_MBps"] = megabytes / warmEngineSeconds;
  state.counters["warm_zlib_MBps"] = megabytes / warmZlibSeconds;
  state.counters["warm_ratio"] = warmZlibSeconds / warmEngineSeconds;
}

void BM_Type7AgainstZlibInflate(benchmark::State& state) {
  static const Bytes data = sampleData(32u << 20, 7);
  static const Bytes block = tools::encodeMobru(7, data);
  static const Bytes stream(block.begin() + Dovk::Core::CCompress::kHeaderSize, block.end());
  compare(state, Dovk::Core::CCompress::decodeZlib, block, stream, data.size());
}
BENCHMARK(BM_Type7AgainstZlibInflate)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Type3AgainstZlibHuffmanOnlyInflate(benchmark::State& state) {
  static const Bytes data = sampleData(8u << 20, 3);
  static const Bytes block = tools::encodeMobru(3, data);
  static const Bytes stream = deflateStream(data, Z_HUFFMAN_ONLY);
  compare(state, Dovk::Core::CCompress::decodeHuffman, block, stream, data.size());
}
BENCHMARK(BM_Type3AgainstZlibHuffmanOnlyInflate)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Type2AgainstZlibInflate(benchmark::State& state) {
  static const Bytes data = sampleData(4u << 20, 2);
  static const Bytes block = tools::encodeMobru(2, data);
  static const Bytes stream = deflateStream(data, Z_DEFAULT_STRATEGY);
  compare(state, Dovk::Core::CCompress::decodeWindowLz, block, stream, data.size());
}
BENCHMARK(BM_Type2AgainstZlibInflate)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
