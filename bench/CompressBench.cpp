// Compressed blocks against the libraries a user would decode the same data with, each side
// measured in turn in the same run:
// - type 7 (a zlib stream): CCompress borrowing the block, as the packed-data reader decodes
//   (result in its own buffer), against libdeflate called directly (the fastest whole-buffer
//   inflate there is, and the one the engine decodes through: what it adds on top shows) and
//   against zlib's inflate (what most callers would pick), each into a fresh buffer;
// - type 3: the Huffman decoder against zlib and libdeflate inflating a Huffman-only deflate stream
//   of the data (the nearest a library comes to the type's own coding);
// - type 2: the window LZ decoder against zlib's and libdeflate's inflate of the data.
// Counters: throughput of each side in MB/s of decoded data and engine / reference throughput as
// "ratio" (zlib) and "libdeflate_ratio" (above 1 the engine is faster), each for cold buffers (a
// fresh result buffer per decode, whose pages the decode faults in: what a reader of a new file
// pays) and for warm ones (every side decodes into one buffer kept across iterations, the engine
// through the type's own decoder: the decoders' own speed), as "warm_engine_MBps",
// "warm_zlib_MBps", "warm_libdeflate_MBps", "warm_ratio" and "warm_libdeflate_ratio". Every decode
// runs on the calling thread alone, so its wall time is its processor time.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "source/Core/Compress/Compress.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "tools/lib/MobruWriter.h"

namespace {

using tools::Bytes;
using Clock = std::chrono::steady_clock;
// A zlib stream the references decode.
using Stream = std::span<const std::uint8_t>;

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
bool zlibInflate(Stream stream, std::size_t size) {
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
bool zlibInflateInto(Stream stream, std::size_t size, std::uint8_t* out) {
  uLongf length = size;
  const bool ok = uncompress(out, &length, stream.data(), stream.size()) == Z_OK && length == size;
  benchmark::DoNotOptimize(out);
  return ok;
}

// libdeflate's whole-buffer zlib decoder, with the decompressor a caller keeps for its reads.
libdeflate_decompressor* libdeflateDecompressor() {
  static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
  return decompressor;
}

bool libdeflateInflateInto(Stream stream, std::size_t size, std::uint8_t* out) {
  std::size_t produced = 0;
  const bool ok = libdeflate_zlib_decompress(libdeflateDecompressor(), stream.data(), stream.size(), out, size,
                                             &produced) == LIBDEFLATE_SUCCESS &&
                  produced == size;
  benchmark::DoNotOptimize(out);
  return ok;
}

bool libdeflateInflate(Stream stream, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
  return libdeflateInflateInto(stream, size, out.get());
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

// Runs every side once per iteration with cold buffers and once with warm ones, and reports their
// throughputs and ratios.
void compare(benchmark::State& state, TypeDecoder decoder, const Bytes& block, Stream zlibStream, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> warm(new std::uint8_t[size]);
  // Faulted in before the first timed decode.
  if (!engineDecodeInto(decoder, block, size, warm.get()) || !zlibInflateInto(zlibStream, size, warm.get()) ||
      !libdeflateInflateInto(zlibStream, size, warm.get())) {
    state.SkipWithError("a decode failed");
    return;
  }
  // Cold engine, zlib, libdeflate, then warm ones.
  const std::function<bool()> sides[] = {
      [&] { return engineDecode(block, size); },
      [&] { return zlibInflate(zlibStream, size); },
      [&] { return libdeflateInflate(zlibStream, size); },
      [&] { return engineDecodeInto(decoder, block, size, warm.get()); },
      [&] { return zlibInflateInto(zlibStream, size, warm.get()); },
      [&] { return libdeflateInflateInto(zlibStream, size, warm.get()); },
  };
  double seconds[std::size(sides)] = {};
  // The order of the three turns each iteration, the cold ones first: a decode right after another
  // that gave back a fresh buffer of many pages runs a few percent slower, whichever it is.
  std::size_t turn = 0;
  for (auto _ : state) {
    for (std::size_t group = 0; group < std::size(sides); group += 3) {
      for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t side = group + (k + turn) % 3;
        const auto start = Clock::now();
        const bool ok = sides[side]();
        const double spent = secondsOf(Clock::now() - start);
        if (!ok) {
          state.SkipWithError("a decode failed");
          return;
        }
        seconds[side] += spent;
        // The benchmark's own time is the engine's cold decode.
        if (side == 0) state.SetIterationTime(spent);
      }
    }
    turn = (turn + 1) % 3;
  }
  const double megabytes = static_cast<double>(size) * static_cast<double>(state.iterations()) / 1e6;
  state.SetLabel("references: libdeflate, zlib");
  state.counters["engine_MBps"] = megabytes / seconds[0];
  state.counters["zlib_MBps"] = megabytes / seconds[1];
  state.counters["libdeflate_MBps"] = megabytes / seconds[2];
  state.counters["ratio"] = seconds[1] / seconds[0];
  state.counters["libdeflate_ratio"] = seconds[2] / seconds[0];
  state.counters["warm_engine_MBps"] = megabytes / seconds[3];
  state.counters["warm_zlib_MBps"] = megabytes / seconds[4];
  state.counters["warm_libdeflate_MBps"] = megabytes / seconds[5];
  state.counters["warm_ratio"] = seconds[4] / seconds[3];
  state.counters["warm_libdeflate_ratio"] = seconds[5] / seconds[3];
}

void BM_Type7AgainstLibdeflateAndZlib(benchmark::State& state) {
  static const Bytes data = sampleData(32u << 20, 7);
  static const Bytes block = tools::encodeMobru(7, data);
  // The references read the very bytes the engine reads: the block's stream, after its header.
  const Stream stream(block.data() + Dovk::Core::CCompress::kHeaderSize,
                      block.size() - Dovk::Core::CCompress::kHeaderSize);
  compare(state, Dovk::Core::CCompress::decodeZlib, block, stream, data.size());
}
// A whole number of turns of the order.
BENCHMARK(BM_Type7AgainstLibdeflateAndZlib)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

void BM_Type3AgainstHuffmanOnlyInflate(benchmark::State& state) {
  static const Bytes data = sampleData(8u << 20, 3);
  static const Bytes block = tools::encodeMobru(3, data);
  static const Bytes stream = deflateStream(data, Z_HUFFMAN_ONLY);
  compare(state, Dovk::Core::CCompress::decodeHuffman, block, stream, data.size());
}
BENCHMARK(BM_Type3AgainstHuffmanOnlyInflate)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Type2AgainstInflate(benchmark::State& state) {
  static const Bytes data = sampleData(4u << 20, 2);
  static const Bytes block = tools::encodeMobru(2, data);
  static const Bytes stream = deflateStream(data, Z_DEFAULT_STRATEGY);
  compare(state, Dovk::Core::CCompress::decodeWindowLz, block, stream, data.size());
}
BENCHMARK(BM_Type2AgainstInflate)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
