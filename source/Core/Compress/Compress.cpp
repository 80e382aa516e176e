#include "source/Core/Compress/Compress.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"

namespace Dovk::Core {

namespace {

constexpr char kMagic[8] = {'M', 'O', 'B', 'R', 'U', '_', 'V', '1'};
// A damaged header may claim any unpacked size. Up to this many bytes are believed whatever the
// payload; beyond it only what the payload could produce at the encoding's best ratio.
constexpr std::uint64_t kFreeAllowance = 1u << 20;

std::uint32_t readU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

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
  std::uint32_t outputSize;   // min(unpacked size, limit)
};

// The most output a payload of the given bytes can produce: the longest token result per token
// byte of each encoding (type 1: 127 bytes from 2, types 2 and 4: 514 from 3, type 3: one byte
// per code bit, type 7: zlib's 1032:1).
std::uint64_t expansionBound(std::uint32_t type, std::uint64_t payloadBytes, std::uint64_t streamBits) {
  switch (type) {
    case 1:
      return payloadBytes * 64;
    case 2:
    case 4:
      return payloadBytes * 172;
    case 3:
      return streamBits;
    default:
      return payloadBytes * 1032 + 64;
  }
}

bool openBlock(const void* block, std::uint32_t blockSize, std::uint32_t type, std::uint32_t limit, SBlock& out) {
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  if (bytes == nullptr || blockSize < CCompress::kHeaderSize) {
    reportDamaged(type);
    return false;
  }
  if (readU32(bytes + 8) != type) {
    reportWrongType(type);
    return false;
  }
  const std::uint32_t packed = readU32(bytes + 12);
  const std::uint32_t unpacked = readU32(bytes + 16);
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
  out.payload = bytes + CCompress::kHeaderSize;
  out.outputSize = std::min(unpacked, limit);
  return true;
}

std::uint8_t* makeOutput(std::uint8_t* callerBuffer, std::uint32_t size, std::uint32_t alignment) {
  if (callerBuffer != nullptr) {
    std::memset(callerBuffer, 0, size);
    return callerBuffer;
  }
  const std::uint32_t rounded = (size + 3) & ~3u;
  auto* buffer = static_cast<std::uint8_t*>(cv::memory::alloc(rounded, alignment));
  if (buffer != nullptr) std::memset(buffer, 0, rounded);
  return buffer;
}

std::uint8_t* fail(std::uint8_t* output, std::uint8_t* callerBuffer, std::uint32_t type) {
  if (output != callerBuffer) cv::memory::free(output);
  reportDamaged(type);
  return nullptr;
}

// zlib's memory goes through the engine allocator.
voidpf zlibAlloc(voidpf, uInt items, uInt size) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(items) * size;
  if (bytes > 0xFFFFFFFFu - cv::memory::kAllocationOverhead) return Z_NULL;
  return cv::memory::alloc(static_cast<std::uint32_t>(bytes), 16);
}
void zlibFree(voidpf, voidpf address) { cv::memory::free(address); }

}  // namespace

bool CCompress::hasMagic(const void* data, std::uint32_t size) {
  return data != nullptr && size >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

std::uint8_t* CCompress::decodeRunLength(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                         std::uint32_t limit, std::uint32_t* outputSize) {
  SBlock in{};
  if (!openBlock(block, blockSize, 1, limit, in)) return nullptr;
  std::uint8_t* out = makeOutput(callerBuffer, in.outputSize, 16);
  if (out == nullptr) return nullptr;
  std::uint32_t read = 0;
  std::uint32_t written = 0;
  while (read < in.payloadSize && written < in.outputSize) {
    const std::uint8_t token = in.payload[read++];
    if ((token & 0x80) != 0) {
      const std::uint32_t count = token & 0x7Fu;
      if (count > in.payloadSize - read) return fail(out, callerBuffer, 1);
      const std::uint32_t copied = std::min(count, in.outputSize - written);
      std::memcpy(out + written, in.payload + read, copied);
      read += count;
      written += copied;
    } else {
      if (read >= in.payloadSize) return fail(out, callerBuffer, 1);
      const std::uint8_t value = in.payload[read++];
      const std::uint32_t filled = std::min<std::uint32_t>(token, in.outputSize - written);
      std::memset(out + written, value, filled);
      written += filled;
    }
  }
  *outputSize = in.outputSize;
  return out;
}

std::uint8_t* CCompress::decodeWindowLz(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                        std::uint32_t limit, std::uint32_t* outputSize) {
  SBlock in{};
  if (!openBlock(block, blockSize, 2, limit, in)) return nullptr;
  std::uint8_t* out = makeOutput(callerBuffer, in.outputSize, 16);
  if (out == nullptr) return nullptr;
  // The window as a ring: window position p lives at ring[(oldest + p) & 4095].
  std::uint8_t ring[4096];
  for (std::uint32_t i = 0; i < 4096; ++i) ring[i] = static_cast<std::uint8_t>(i >> 4);
  std::uint32_t oldest = 0;
  std::uint32_t read = 0;
  std::uint32_t written = 0;
  auto emit = [&](std::uint8_t value) {
    if (written < in.outputSize) out[written++] = value;
    ring[oldest] = value;
    oldest = (oldest + 1) & 4095u;
  };
  while (read < in.payloadSize && written < in.outputSize) {
    const std::uint8_t token = in.payload[read++];
    if (token < 0x80) {
      if (token > in.payloadSize - read) return fail(out, callerBuffer, 2);
      for (std::uint32_t i = 0; i < token; ++i) emit(in.payload[read++]);
      continue;
    }
    std::uint32_t length;
    std::uint32_t position;
    if (token < 0xC0) {
      length = ((token >> 4) & 3u) + 1;
      position = 0xFF0u | (token & 0x0Fu);
    } else if (token < 0xE0) {
      if (read >= in.payloadSize) return fail(out, callerBuffer, 2);
      length = (token & 0x1Fu) + 2;
      position = 0xF00u | in.payload[read++];
    } else {
      if (in.payloadSize - read < 2) return fail(out, callerBuffer, 2);
      const std::uint8_t b = in.payload[read++];
      const std::uint8_t c = in.payload[read++];
      length = (((token & 0x1Fu) << 4) | (b >> 4)) + 3;
      position = ((b & 0x0Fu) << 8) | c;
    }
    // A reference must end inside the window.
    if (position + length > 4096) return fail(out, callerBuffer, 2);
    std::uint8_t copy[514];
    for (std::uint32_t i = 0; i < length; ++i) copy[i] = ring[(oldest + position + i) & 4095u];
    for (std::uint32_t i = 0; i < length; ++i) emit(copy[i]);
  }
  *outputSize = in.outputSize;
  return out;
}

std::uint8_t* CCompress::decodeHuffman(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                       std::uint32_t limit, std::uint32_t* outputSize) {
  SBlock in{};
  if (!openBlock(block, blockSize, 3, limit, in)) return nullptr;
  std::uint8_t* out = makeOutput(callerBuffer, in.outputSize, 16);
  if (out == nullptr) return nullptr;

  // Nodes 0..255 are the leaves (byte values); parents follow from 256.
  struct SNode {
    std::uint32_t weight;
    std::int16_t child[2];  // -1: none
  };
  SNode nodes[511];
  std::int16_t list[256];
  int listSize = 0;
  for (int value = 0; value < 256; ++value) {
    nodes[value] = {readU32(in.payload + value * 4), {-1, -1}};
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
  if (listSize == 1) {
    const std::uint8_t* stream = in.payload + 1024;
    const int root = list[0];
    int node = root;
    std::uint32_t written = 0;
    for (std::uint32_t bit = 0; bit < in.streamBits && written < in.outputSize; ++bit) {
      const int direction = (stream[bit / 8] >> (7 - (bit % 8))) & 1;
      const int next = nodes[node].child[direction];
      if (next < 0) break;
      if (next < 256) {
        out[written++] = static_cast<std::uint8_t>(next);
        node = root;
      } else {
        node = next;
      }
    }
  }
  *outputSize = in.outputSize;
  return out;
}

std::uint8_t* CCompress::decodeDistanceLz(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                          std::uint32_t limit, std::uint32_t* outputSize) {
  SBlock in{};
  if (!openBlock(block, blockSize, 4, limit, in)) return nullptr;
  std::uint8_t* out = makeOutput(callerBuffer, in.outputSize, 64);
  if (out == nullptr) return nullptr;
  std::uint32_t read = 0;
  std::uint32_t written = 0;
  while (read < in.payloadSize && written < in.outputSize) {
    const std::uint8_t token = in.payload[read++];
    if (token < 0x80) {
      if (token > in.payloadSize - read) return fail(out, callerBuffer, 4);
      const std::uint32_t copied = std::min<std::uint32_t>(token, in.outputSize - written);
      std::memcpy(out + written, in.payload + read, copied);
      read += token;
      written += copied;
      continue;
    }
    std::uint32_t length;
    std::uint32_t distance;
    if (token < 0xC0) {
      length = ((token >> 4) & 3u) + 1;
      distance = (token & 0x0Fu) + 1;
    } else if (token < 0xE0) {
      if (read >= in.payloadSize) return fail(out, callerBuffer, 4);
      length = (token & 0x1Fu) + 2;
      distance = static_cast<std::uint32_t>(in.payload[read++]) + 1;
    } else {
      if (in.payloadSize - read < 2) return fail(out, callerBuffer, 4);
      const std::uint8_t b = in.payload[read++];
      const std::uint8_t c = in.payload[read++];
      length = (((token & 0x1Fu) << 4) | (b >> 4)) + 3;
      distance = (((b & 0x0Fu) << 8) | c) + 1;
    }
    // The copy is one block: it may neither overlap its own output nor reach before the start.
    if (distance < length || distance > written) return fail(out, callerBuffer, 4);
    const std::uint32_t copied = std::min(length, in.outputSize - written);
    std::memcpy(out + written, out + written - distance, copied);
    written += copied;
  }
  // Valid data fills the whole output; a payload used up earlier is a cut block, not a result.
  if (written < in.outputSize) return fail(out, callerBuffer, 4);
  *outputSize = in.outputSize;
  return out;
}

std::uint8_t* CCompress::decodeZlib(const void* block, std::uint32_t blockSize, std::uint8_t* callerBuffer,
                                    std::uint32_t limit, std::uint32_t* outputSize) {
  SBlock in{};
  if (!openBlock(block, blockSize, 7, limit, in)) return nullptr;
  std::uint8_t* out = makeOutput(callerBuffer, in.outputSize, 64);
  if (out == nullptr) return nullptr;
  const std::uint32_t unpacked = readU32(static_cast<const std::uint8_t*>(block) + 16);
  const bool limited = in.outputSize < unpacked;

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
  const std::uint32_t produced = static_cast<std::uint32_t>(stream.total_out);
  const bool outputFull = err != Z_STREAM_END && in.outputSize == produced && (err == Z_OK || err == Z_BUF_ERROR);
  inflateEnd(&stream);
  if (err == Z_STREAM_END || (limited && outputFull)) {
    if (produced == in.outputSize) {
      *outputSize = in.outputSize;
      return out;
    }
    debugPrintf("サイズが予想と違う\n");
  } else if (outputFull) {
    // The stream holds more than the header's unpacked size.
    debugPrintf("サイズが予想と違う\n");
  } else {
    DOVK_ASSERT_TEXT(false, "err == Z_OK");
  }
  if (out != callerBuffer) cv::memory::free(out);
  return nullptr;
}

namespace {
using TypeDecoder = std::uint8_t* (*)(const void*, std::uint32_t, std::uint8_t*, std::uint32_t, std::uint32_t*);

TypeDecoder decoderFor(std::uint32_t type) {
  switch (type) {
    case 1:
      return CCompress::decodeRunLength;
    case 2:
      return CCompress::decodeWindowLz;
    case 3:
      return CCompress::decodeHuffman;
    case 4:
      return CCompress::decodeDistanceLz;
    case 7:
      return CCompress::decodeZlib;
    default:
      return nullptr;
  }
}
}  // namespace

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
  if (m_work == nullptr) return false;
  const std::uint8_t* block = m_work;
  std::uint32_t blockSize = m_workSize;
  std::uint8_t* output = nullptr;
  std::uint32_t outputSize = 0;
  for (int depth = 0;; ++depth) {
    std::uint8_t* next = nullptr;
    std::uint32_t nextSize = 0;
    if (blockSize < kHeaderSize) {
      reportDamaged(0);
    } else if (TypeDecoder decoder = decoderFor(readU32(block + 8))) {
      next = decoder(block, blockSize, nullptr, kNoLimit, &nextSize);
    }
    // The previous intermediate output was the block just decoded; the work block is never freed.
    cv::memory::free(output);
    output = next;
    outputSize = nextSize;
    if (output == nullptr) {
      cv::memory::free(m_result);
      m_result = nullptr;
      m_resultSize = 0;
      return false;
    }
    if (!hasMagic(output, outputSize)) break;
    if (depth + 1 >= kMaxNesting) {
      debugPrintf("MOBRU_V1: blocks nested deeper than %d\n", kMaxNesting);
      cv::memory::free(output);
      cv::memory::free(m_result);
      m_result = nullptr;
      m_resultSize = 0;
      return false;
    }
    block = output;
    blockSize = outputSize;
  }

  cv::memory::free(m_result);
  m_result = nullptr;
  m_resultSize = outputSize;
  bool produced = true;
  if (destination != nullptr) {
    DOVK_ASSERT_TEXT(destinationSize >= outputSize, "(unsigned)decBufSz>=aftSz");
    std::memcpy(destination, output, std::min(destinationSize, outputSize));
  } else {
    // Rounded in 64 bits: a result within 127 bytes of 4 GiB would round to 0 in 32 bits, and the
    // padding would be written far past the block.
    const std::uint64_t rounded = (std::uint64_t{outputSize} + 127) & ~std::uint64_t{127};
    if (rounded <= 0xFFFFFFFFu) {
      m_result = static_cast<std::uint8_t*>(cv::memory::alloc(static_cast<std::uint32_t>(rounded), 16));
    }
    if (m_result != nullptr) {
      std::memset(m_result + outputSize, 0, rounded - outputSize);
      std::memcpy(m_result, output, outputSize);
    } else {
      m_resultSize = 0;
      produced = false;
    }
  }
  cv::memory::free(output);
  return produced;
}

bool CCompress::decodeAuto(const void* block, std::uint32_t blockSize, void** output, std::uint32_t* decodedSize,
                           std::uint32_t limit) {
  if (block == nullptr || output == nullptr || decodedSize == nullptr) return false;
  if (blockSize < kHeaderSize) {
    reportDamaged(0);
    return false;
  }
  const std::uint32_t type = readU32(static_cast<const std::uint8_t*>(block) + 8);
  if (type != 2 && type != 4 && type != 7) {
    debugPrintf("自動識別に対応しない圧縮形式\n");
    return false;
  }
  std::uint32_t size = 0;
  std::uint8_t* result = decoderFor(type)(block, blockSize, static_cast<std::uint8_t*>(*output), limit, &size);
  if (result == nullptr) return false;
  *output = result;
  *decodedSize = size;
  return true;
}

}  // namespace Dovk::Core
