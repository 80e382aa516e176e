#include "source/Core/Compress/Compress.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "source/Core/ByteReader.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"

namespace Dovk::Core {

namespace {

constexpr char kMagic[8] = {'M', 'O', 'B', 'R', 'U', '_', 'V', '1'};
// A damaged header may claim any unpacked size. Up to this many bytes are believed whatever the
// payload; beyond it only what the payload could produce at the encoding's best ratio.
constexpr std::uint64_t kFreeAllowance = 1u << 20;
// Output buffers that become CCompress's result are rounded up to this, with zeros behind the data.
constexpr std::uint32_t kResultRounding = 128;

void reportDamaged(std::uint32_t type) { debugPrintf("MOBRU_V1: damaged block (type %u)\n", type); }

void reportWrongType(std::uint32_t expected) {
  if (expected == 7) {
    debugPrintf("エンコードタイプが違う\n");
  } else {
    std::fputs("エンコードタイプが違う", stdout);
    std::fflush(stdout);
  }
}

// The header of a block handed to a type decoder, checked against the block's real size.
struct SBlock {
  const std::uint8_t* payload;
  std::uint32_t payloadSize;  // bytes the decoder may read after the header
  std::uint32_t streamBits;   // type 3 only
  std::uint32_t unpackedSize;
  std::uint32_t outputSize;  // min(unpacked size, limit)
};

// The most output a payload of the given bytes can produce: the longest token result per token
// byte of each encoding (type 1: 127 bytes from 2, types 2 and 4: 514 from 3, type 3: one byte
// per code bit, type 7: zlib's 1032:1).
std::uint64_t expansionBound(std::uint32_t type, std::uint64_t payloadBytes, std::uint64_t streamBits) {
  switch (type) {
    case 1: return payloadBytes * 64;
    case 2:
    case 4: return payloadBytes * 172;
    case 3: return streamBits;
    default: return payloadBytes * 1032 + 64;
  }
}

bool openBlock(const void* block, std::uint32_t blockSize, std::uint32_t type, std::uint32_t limit, SBlock& out) {
  const CByteReader header(block, blockSize);
  if (!header.contains(0, CCompress::kHeaderSize)) {
    reportDamaged(type);
    return false;
  }
  if (*header.u32(8) != type) {
    reportWrongType(type);
    return false;
  }
  const std::uint32_t packed = *header.u32(12);
  const std::uint32_t unpacked = *header.u32(16);
  const std::uint32_t room = blockSize - CCompress::kHeaderSize;
  out.streamBits = 0;
  switch (type) {
    case 3: {
      if (packed < CCompress::kHuffmanPrefixBits) {
        reportDamaged(type);
        return false;
      }
      out.streamBits = packed - CCompress::kHuffmanPrefixBits;
      const std::uint64_t needed = 1024 + (static_cast<std::uint64_t>(out.streamBits) + 7) / 8;
      if (needed > room) {
        reportDamaged(type);
        return false;
      }
      out.payloadSize = static_cast<std::uint32_t>(needed);
      break;
    }
    case 7:
      if (packed < CCompress::kHeaderSize || packed > blockSize) {
        reportDamaged(type);
        return false;
      }
      out.payloadSize = packed - CCompress::kHeaderSize;
      break;
    default:
      if (packed > room) {
        reportDamaged(type);
        return false;
      }
      out.payloadSize = packed;
      break;
  }
  const std::uint64_t bound = std::max(kFreeAllowance, expansionBound(type, out.payloadSize, out.streamBits));
  if (unpacked > bound || unpacked > 0xFFFFFFF0u) {
    reportDamaged(type);
    return false;
  }
  out.payload = header.span(CCompress::kHeaderSize, out.payloadSize);
  out.unpackedSize = unpacked;
  out.outputSize = std::min(unpacked, limit);
  return true;
}

// The buffer a decoder writes: the caller's, or new memory of the size rounded up whose padding
// is zero. The decoders write or zero every byte of the size themselves.
std::uint8_t* makeOutput(std::uint8_t* callerBuffer, std::uint32_t size, std::uint32_t alignment,
                         std::uint32_t rounding) {
  if (callerBuffer != nullptr) return callerBuffer;
  const std::uint64_t rounded = (std::uint64_t{size} + rounding - 1) & ~std::uint64_t{rounding - 1};
  if (rounded > 0xFFFFFFFFu) return nullptr;
  auto* buffer = static_cast<std::uint8_t*>(cv::memory::alloc(static_cast<std::uint32_t>(rounded), alignment));
  if (buffer != nullptr) std::memset(buffer + size, 0, rounded - size);
  return buffer;
}

// How a type decoder ended. Damaged blocks have been reported; kNoMemory was not.
enum class EOutcome { kDecoded, kRefused, kNoMemory };

// The bytes a type decoder produced, in the caller's buffer or its own.
struct SOutput {
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
};

// ---- the encodings: each writes into out (outputSize bytes) and reports how many it wrote ----

// A run of count literal bytes at read: copied as far as the output has room, read past whole.
// False when the payload ends inside the run.
bool copyLiteralRun(const SBlock& in, std::uint32_t& read, std::uint32_t count, std::uint8_t* out,
                    std::uint32_t& written) {
  if (count > in.payloadSize - read) return false;
  const std::uint32_t copied = std::min(count, in.outputSize - written);
  std::memcpy(out + written, in.payload + read, copied);
  read += count;
  written += copied;
  return true;
}

bool runLength(const SBlock& in, std::uint8_t* out, std::uint32_t& written) {
  std::uint32_t read = 0;
  while (read < in.payloadSize && written < in.outputSize) {
    const std::uint8_t token = in.payload[read++];
    if ((token & 0x80) != 0) {
      if (!copyLiteralRun(in, read, token & 0x7Fu, out, written)) return false;
    } else {
      if (read >= in.payloadSize) return false;
      const std::uint8_t value = in.payload[read++];
      const std::uint32_t filled = std::min<std::uint32_t>(token, in.outputSize - written);
      std::memset(out + written, value, filled);
      written += filled;
    }
  }
  return true;
}

// The window is the last 4096 bytes of the stream: before the output starts it is the initial
// pattern (position >> 4), afterwards the output itself, so a reference copies from the output
// (it always ends at or before the write position, so the ranges never overlap).
bool windowLz(const SBlock& in, std::uint8_t* out, std::uint32_t& written) {
  std::uint32_t read = 0;
  while (read < in.payloadSize && written < in.outputSize) {
    const std::uint8_t token = in.payload[read++];
    if (token < 0x80) {
      if (!copyLiteralRun(in, read, token, out, written)) return false;
      continue;
    }
    std::uint32_t length;
    std::uint32_t position;
    if (token < 0xC0) {
      length = ((token >> 4) & 3u) + 1;
      position = 0xFF0u | (token & 0x0Fu);
    } else if (token < 0xE0) {
      if (read >= in.payloadSize) return false;
      length = (token & 0x1Fu) + 2;
      position = 0xF00u | in.payload[read++];
    } else {
      if (in.payloadSize - read < 2) return false;
      const std::uint8_t b = in.payload[read++];
      const std::uint8_t c = in.payload[read++];
      length = (((token & 0x1Fu) << 4) | (b >> 4)) + 3;
      position = ((b & 0x0Fu) << 8) | c;
    }
    // A reference must end inside the window.
    if (position + length > 4096) return false;
    length = std::min(length, in.outputSize - written);
    // Stream index of the first copied byte; negative indices lie in the initial pattern.
    std::int64_t from = static_cast<std::int64_t>(written) - 4096 + position;
    if (from >= 0 && length <= 16 && written + 16 <= in.outputSize) {
      // Short copies move 16 bytes through a register: the source is read whole before the store,
      // and the bytes stored past the length are written again by the following output.
      std::uint8_t run[16];
      std::memcpy(run, out + from, 16);
      std::memcpy(out + written, run, 16);
      written += length;
      continue;
    }
    while (length > 0 && from < 0) {
      out[written++] = static_cast<std::uint8_t>((4096 + from) >> 4);
      ++from;
      --length;
    }
    std::memcpy(out + written, out + from, length);
    written += length;
  }
  return true;
}

// Huffman codes are looked up kTableBits stream bits at a time; longer codes walk the tree from
// the node those bits reach.
constexpr int kTableBits = 11;
constexpr std::uint16_t kLongCode = 0x8000;

struct SHuffmanTree {
  // Nodes 0..255 are the leaves (byte values); parents follow from 256.
  struct SNode {
    std::uint32_t weight;
    std::int16_t child[2];  // -1: none
  };
  SNode nodes[511];
  int root = -1;
  // Per kTableBits-bit prefix: the symbol in bits 0-7 and its code length in bits 8-11, or, for
  // a longer code, kLongCode and the node the prefix reaches (bits 0-9) where the walk goes on.
  std::uint16_t table[1u << kTableBits];

  void build(const std::uint8_t* frequencies) {
    std::int16_t list[256];
    int listSize = 0;
    for (int value = 0; value < 256; ++value) {
      nodes[value] = {loadU32(frequencies + value * 4), {-1, -1}};
      if (nodes[value].weight != 0) list[listSize++] = static_cast<std::int16_t>(value);
    }
    int nodeCount = 256;
    while (listSize > 1) {
      int first = 0;
      for (int i = 1; i < listSize; ++i) {
        if (nodes[list[i]].weight < nodes[list[first]].weight) first = i;
      }
      int second = -1;
      for (int i = 0; i < listSize; ++i) {
        if (i == first) continue;
        if (second < 0 || nodes[list[i]].weight < nodes[list[second]].weight) second = i;
      }
      SNode& parent = nodes[nodeCount];
      parent.weight = nodes[list[first]].weight + nodes[list[second]].weight;  // wraps like the format's 32-bit sum
      parent.child[0] = list[second];
      parent.child[1] = list[first];
      const int low = std::min(first, second);
      const int high = std::max(first, second);
      list[low] = static_cast<std::int16_t>(nodeCount++);
      for (int i = high; i + 1 < listSize; ++i) list[i] = list[i + 1];
      --listSize;
    }
    root = listSize == 1 ? list[0] : -1;
    // A root that is a leaf has no child to go to: such a block decodes nothing.
    if (root >= 256) fill(root, 0, 0);
  }

  // Fills the entries of every prefix that starts with the code of node (depth bits long).
  void fill(int node, std::uint32_t code, int depth) {
    if (node < 256 || depth == kTableBits) {
      const std::uint32_t first = code << (kTableBits - depth);
      const std::uint32_t count = 1u << (kTableBits - depth);
      const auto entry = static_cast<std::uint16_t>(node < 256 ? node | depth << 8 : node | kLongCode);
      std::fill(table + first, table + first + count, entry);
      return;
    }
    fill(nodes[node].child[0], code << 1, depth + 1);
    fill(nodes[node].child[1], (code << 1) | 1u, depth + 1);
  }
};

// Bits are taken most significant first from each stream byte.
bool huffman(const SBlock& in, std::uint8_t* out, std::uint32_t& written) {
  SHuffmanTree tree;
  tree.build(in.payload);
  if (tree.root < 256) return true;
  const std::uint8_t* stream = in.payload + 1024;
  const std::uint64_t streamBytes = in.payloadSize - 1024u;
  const std::uint64_t totalBits = in.streamBits;
  std::uint64_t bit = 0;
  while (written < in.outputSize && bit < totalBits) {
    // Far from both ends: up to four short codes (44 bits at most) from one load of 57 or more bits.
    if (bit + 64 <= totalBits && in.outputSize - written >= 4) {
      std::uint64_t window;
      std::memcpy(&window, stream + (bit >> 3), 8);
      window = __builtin_bswap64(window) << (bit & 7);
      int decoded = 0;
      for (; decoded < 4; ++decoded) {
        const std::uint16_t entry = tree.table[window >> (64 - kTableBits)];
        if ((entry & kLongCode) != 0) break;
        const std::uint32_t length = entry >> 8;
        out[written++] = static_cast<std::uint8_t>(entry);
        window <<= length;
        bit += length;
      }
      if (decoded == 4) continue;
    }
    // The next 57 or more bits, left-aligned; zeros past the stream's end.
    const std::uint64_t at = bit >> 3;
    std::uint64_t window = 0;
    if (at + 8 <= streamBytes) {
      std::memcpy(&window, stream + at, 8);
      window = __builtin_bswap64(window);
    } else {
      for (std::uint64_t i = at; i < streamBytes; ++i) window |= std::uint64_t{stream[i]} << (56 - 8 * (i - at));
    }
    window <<= bit & 7;
    const std::uint64_t left = totalBits - bit;
    const std::uint16_t entry = tree.table[window >> (64 - kTableBits)];
    if ((entry & kLongCode) == 0) {
      const std::uint32_t length = entry >> 8;
      // A code that would need bits past the stream's end is not there.
      if (length > left) break;
      out[written++] = static_cast<std::uint8_t>(entry);
      bit += length;
      continue;
    }
    // A longer code: walk on from the node the table's bits reach.
    if (left <= static_cast<std::uint64_t>(kTableBits)) break;
    int node = entry & 0x3FF;
    std::uint64_t walked = kTableBits;
    while (node >= 256 && walked < left) {
      const std::uint64_t at2 = (bit + walked) >> 3;
      const int direction = (stream[at2] >> (7 - ((bit + walked) & 7))) & 1;
      node = tree.nodes[node].child[direction];
      ++walked;
    }
    if (node >= 256) break;
    out[written++] = static_cast<std::uint8_t>(node);
    bit += walked;
  }
  return true;
}

bool distanceLz(const SBlock& in, std::uint8_t* out, std::uint32_t& written) {
  std::uint32_t read = 0;
  while (read < in.payloadSize && written < in.outputSize) {
    const std::uint8_t token = in.payload[read++];
    if (token < 0x80) {
      if (!copyLiteralRun(in, read, token, out, written)) return false;
      continue;
    }
    std::uint32_t length;
    std::uint32_t distance;
    if (token < 0xC0) {
      length = ((token >> 4) & 3u) + 1;
      distance = (token & 0x0Fu) + 1;
    } else if (token < 0xE0) {
      if (read >= in.payloadSize) return false;
      length = (token & 0x1Fu) + 2;
      distance = static_cast<std::uint32_t>(in.payload[read++]) + 1;
    } else {
      if (in.payloadSize - read < 2) return false;
      const std::uint8_t b = in.payload[read++];
      const std::uint8_t c = in.payload[read++];
      length = (((token & 0x1Fu) << 4) | (b >> 4)) + 3;
      distance = (((b & 0x0Fu) << 8) | c) + 1;
    }
    // The copy is one block: it may neither overlap its own output nor reach before the start.
    if (distance < length || distance > written) return false;
    const std::uint32_t copied = std::min(length, in.outputSize - written);
    std::memcpy(out + written, out + written - distance, copied);
    written += copied;
  }
  // Valid data fills the whole output; a payload used up earlier is a cut block, not a result.
  return written == in.outputSize;
}

// zlib's memory goes through the engine allocator.
voidpf zlibAlloc(voidpf, uInt items, uInt size) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(items) * size;
  if (bytes > 0xFFFFFFFFu - cv::memory::kAllocationOverhead) return Z_NULL;
  return cv::memory::alloc(static_cast<std::uint32_t>(bytes), 16);
}
void zlibFree(voidpf, voidpf address) { cv::memory::free(address); }

// The one-shot inflate whose results define the type's error handling; reports what it finds.
bool inflateWithZlib(const SBlock& in, std::uint8_t* out, std::uint32_t& written) {
  const bool limited = in.outputSize < in.unpackedSize;
  z_stream stream{};
  stream.zalloc = zlibAlloc;
  stream.zfree = zlibFree;
  stream.next_in = const_cast<Bytef*>(in.payload);
  stream.avail_in = in.payloadSize;
  int err = inflateInit(&stream);
  if (err == Z_OK) {
    // One call with all input and all room, as a one-shot decompression.
    stream.next_out = out;
    stream.avail_out = in.outputSize;
    err = inflate(&stream, Z_FINISH);
  }
  const auto produced = static_cast<std::uint32_t>(stream.total_out);
  written = produced;
  const bool outputFull = err != Z_STREAM_END && in.outputSize == produced && (err == Z_OK || err == Z_BUF_ERROR);
  inflateEnd(&stream);
  if (err == Z_STREAM_END || (limited && outputFull)) {
    if (produced == in.outputSize) return true;
    debugPrintf("サイズが予想と違う\n");
  } else if (outputFull) {
    // The stream holds more than the header's unpacked size.
    debugPrintf("サイズが予想と違う\n");
  } else {
    DOVK_ASSERT_TEXT(false, "err == Z_OK");
  }
  return false;
}

struct SDeflateFree {
  void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// A whole stream decodes through libdeflate (the unpacked size is known, so it needs no growing
// buffer). Anything but a stream of exactly that size goes to zlib again, whose answer for the
// block (result, messages) stays the type's behaviour; a limited output, which zlib cuts off
// mid-stream, goes to zlib at once.
bool zlibStream(const SBlock& in, std::uint8_t* out, std::uint32_t& written) {
  if (in.outputSize == in.unpackedSize) {
    // One decompressor per thread: it holds no state between streams.
    thread_local std::unique_ptr<libdeflate_decompressor, SDeflateFree> t_decompressor;
    if (t_decompressor == nullptr) t_decompressor.reset(libdeflate_alloc_decompressor());
    if (t_decompressor != nullptr) {
      std::size_t consumed = 0;
      std::size_t produced = 0;
      const libdeflate_result result = libdeflate_zlib_decompress_ex(t_decompressor.get(), in.payload, in.payloadSize,
                                                                     out, in.outputSize, &consumed, &produced);
      if (result == LIBDEFLATE_SUCCESS && produced == in.outputSize) {
        written = in.outputSize;
        return true;
      }
    }
  }
  return inflateWithZlib(in, out, written);
}

// ---- the shared frame of the type decoders ----

using Encoding = bool (*)(const SBlock&, std::uint8_t*, std::uint32_t&);

struct SEncoding {
  Encoding run;
  std::uint32_t alignment;
  bool zeroRest;  // bytes the stream does not reach stay zero (types 1 to 3)
};

SEncoding encodingOf(std::uint32_t type) {
  switch (type) {
    case 1: return {runLength, 16, true};
    case 2: return {windowLz, 16, true};
    case 3: return {huffman, 16, true};
    case 4: return {distanceLz, 64, false};
    case 7: return {zlibStream, 64, false};
    default: return {nullptr, 0, false};
  }
}

EOutcome decodeType(std::uint32_t type, const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                    std::uint32_t limit, std::uint32_t rounding, SOutput& result) {
  const SEncoding encoding = encodingOf(type);
  SBlock in{};
  if (encoding.run == nullptr || !openBlock(block, blockSize, type, limit, in)) return EOutcome::kRefused;
  std::uint8_t* out = makeOutput(callerBuffer, in.outputSize, encoding.alignment, rounding);
  if (out == nullptr) return EOutcome::kNoMemory;
  std::uint32_t written = 0;
  const bool decoded = encoding.run(in, out, written);
  // A caller's buffer that got a failed block holds what was decoded, then zeros.
  if (decoded ? encoding.zeroRest : out == callerBuffer) std::memset(out + written, 0, in.outputSize - written);
  if (!decoded) {
    if (type != 7) reportDamaged(type);
    if (out != callerBuffer) cv::memory::free(out);
    return EOutcome::kRefused;
  }
  result = {out, in.outputSize};
  return EOutcome::kDecoded;
}

std::uint8_t* decodePublic(std::uint32_t type, const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                           std::uint32_t limit, std::uint32_t* outputSize) {
  SOutput result;
  if (decodeType(type, block, blockSize, callerBuffer, limit, 4, result) != EOutcome::kDecoded) return nullptr;
  *outputSize = result.size;
  return result.data;
}

}  // namespace

bool CCompress::hasMagic(const void* data, std::uint32_t size) {
  return data != nullptr && size >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

std::uint8_t* CCompress::decodeRunLength(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                         std::uint32_t limit, std::uint32_t* outputSize) {
  return decodePublic(1, block, blockSize, callerBuffer, limit, outputSize);
}

std::uint8_t* CCompress::decodeWindowLz(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                        std::uint32_t limit, std::uint32_t* outputSize) {
  return decodePublic(2, block, blockSize, callerBuffer, limit, outputSize);
}

std::uint8_t* CCompress::decodeHuffman(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                       std::uint32_t limit, std::uint32_t* outputSize) {
  return decodePublic(3, block, blockSize, callerBuffer, limit, outputSize);
}

std::uint8_t* CCompress::decodeDistanceLz(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                          std::uint32_t limit, std::uint32_t* outputSize) {
  return decodePublic(4, block, blockSize, callerBuffer, limit, outputSize);
}

std::uint8_t* CCompress::decodeZlib(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                    std::uint32_t limit, std::uint32_t* outputSize) {
  return decodePublic(7, block, blockSize, callerBuffer, limit, outputSize);
}

CCompress::CCompress(const void* block, std::uint32_t length, ESource source) {
  if (block == nullptr || length == 0) return;
  if (source == ESource::kCopy) {
    const std::uint32_t rounded = (length + 127) & ~127u;
    if (rounded < length) return;
    m_source = static_cast<std::uint8_t*>(cv::memory::alloc(rounded, 16));
    if (m_source == nullptr) return;
    std::memset(m_source + length, 0, rounded - length);
    std::memcpy(m_source, block, length);
    m_sourceLength = length;
    if (hasMagic(m_source, length)) {
      m_work = m_source;
      m_workSize = length;
    }
  } else if (hasMagic(block, length)) {
    m_work = static_cast<const std::uint8_t*>(block);
    m_workSize = length;
  }
}

CCompress::~CCompress() {
  cv::memory::free(m_result);
  if (m_sourceLength != 0) cv::memory::free(m_source);
}

bool CCompress::decode(void* destination, std::uint32_t destinationSize) {
  m_lackedMemory = false;
  if (m_work == nullptr) return false;
  const std::uint8_t* block = m_work;
  std::uint32_t blockSize = m_workSize;
  SOutput output;
  auto dropResult = [this] {
    cv::memory::free(m_result);
    m_result = nullptr;
    m_resultSize = 0;
  };
  for (int depth = 0;; ++depth) {
    SOutput next;
    EOutcome outcome = EOutcome::kRefused;
    const std::optional<std::uint32_t> type = CByteReader(block, blockSize).u32(8);
    if (!type || blockSize < kHeaderSize) {
      reportDamaged(0);
    } else {
      // Every output is sized to become the result as it is: no copy is made at the end.
      outcome = decodeType(*type, block, blockSize, nullptr, kNoLimit, kResultRounding, next);
    }
    // The previous intermediate output was the block just decoded; the work block is never freed.
    cv::memory::free(output.data);
    output = next;
    if (outcome != EOutcome::kDecoded) {
      m_lackedMemory = outcome == EOutcome::kNoMemory;
      dropResult();
      return false;
    }
    if (!hasMagic(output.data, output.size)) break;
    if (depth + 1 >= kMaxNesting) {
      debugPrintf("MOBRU_V1: blocks nested deeper than %d\n", kMaxNesting);
      cv::memory::free(output.data);
      dropResult();
      return false;
    }
    block = output.data;
    blockSize = output.size;
  }

  dropResult();
  m_resultSize = output.size;
  if (destination != nullptr) {
    DOVK_ASSERT_TEXT(destinationSize >= output.size, "(unsigned)decBufSz>=aftSz");
    std::memcpy(destination, output.data, std::min(destinationSize, output.size));
    cv::memory::free(output.data);
  } else {
    m_result = output.data;
  }
  return true;
}

std::uint8_t* CCompress::releaseResult() {
  std::uint8_t* result = m_result;
  m_result = nullptr;
  m_resultSize = 0;
  return result;
}

bool CCompress::decodeAuto(const void* block, std::uint32_t blockSize, void** output, std::uint32_t* decodedSize,
                           std::uint32_t limit) {
  if (block == nullptr || output == nullptr || decodedSize == nullptr) return false;
  if (blockSize < kHeaderSize) {
    reportDamaged(0);
    return false;
  }
  const std::uint32_t type = loadU32(static_cast<const std::uint8_t*>(block) + 8);
  if (type != 2 && type != 4 && type != 7) {
    debugPrintf("自動識別に対応しない圧縮形式\n");
    return false;
  }
  SOutput result;
  if (decodeType(type, block, blockSize, static_cast<std::uint8_t*>(*output), limit, 4, result) != EOutcome::kDecoded) {
    return false;
  }
  *output = result.data;
  *decodedSize = result.size;
  return true;
}

}  // namespace Dovk::Core
