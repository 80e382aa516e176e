/*
 * Decodes packed blocks and compares the bytes, return values, sizes and debug text with known
 * answers. Blocks come either from mobruBlock, which wraps a hand-written payload and can announce
 * sizes that do not match it, or from encodeMobru, which packs real input. Many go through
 * decodeBlock, where the decoding object keeps the result in its own buffer; other tests pass a
 * caller's buffer or call the static decoders directly. Where a message is part of the answer, a
 * capture is set up before the call that writes it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "source/Core/Compress/Compress.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/MobruWriter.h"

namespace {

using Dovk::Core::CCompress;
using tools::Bytes;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Decodes a block with CCompress into its own buffer; nullopt-like empty flag when nothing came.
struct SDecoded {
  // What decode returned. When it is false, data stays empty, because the result is not read.
  bool ok;
  Bytes data;
};
// A null destination of size 0 leaves the decoded bytes in the object's own buffer, so they are
// copied out here before compress goes out of scope.
SDecoded decodeBlock(const Bytes& block, CCompress::ESource source = CCompress::ESource::kCopy) {
  CCompress compress(block.data(), static_cast<std::uint32_t>(block.size()), source);
  SDecoded out{compress.decode(nullptr, 0), {}};
  if (out.ok) {
    const auto* bytes = static_cast<const std::uint8_t*>(compress.result());
    out.data.assign(bytes, bytes + compress.resultSize());
  }
  return out;
}

// Builds a type 3 payload: 256 counts of 4 bytes, one for each byte value, then the code bits.
// Values not listed keep the count 0. The count of 'a' (97) lands at byte 388, and that of 255
// ends exactly at 1024, so no value can write past the table. The counts are stored in the host's
// byte order.
Bytes huffmanPayload(std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> frequencies, const Bytes& stream) {
  Bytes payload(1024, 0);
  for (const auto& [value, count] : frequencies) std::memcpy(&payload[value * 4u], &count, 4);
  payload.insert(payload.end(), stream.begin(), stream.end());
  return payload;
}

TEST(Compress, EveryTypeDecodesHandMadeBlocksToKnownBytes) {
  struct Case {
    const char* name;
    Bytes block;
    Bytes expected;
  };
  // zlib's stream of "abc" at the default level.
  const Bytes zlibAbc = {0x78, 0x9C, 0x4B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27};
  // The second argument of mobruBlock is the packed size, and its unit depends on the type. Types
  // 1, 2 and 4 count payload bytes. Type 7 counts the 20 header bytes as well, hence 20 + 11 here.
  // Type 3 counts bits from the start of the block, and 8352 = (20 + 1024) * 8 is where the code
  // bits begin. In the run-length payload 0x83 copies three literals, while 0x04 repeats the byte
  // after it four times.
  const Case cases[] = {
      {"run-length copy and fill", tools::mobruBlock(1, 6, 7, {0x83, 0x61, 0x62, 0x63, 0x04, 0x78}), text("abcxxxx")},
      {"run-length count 0 writes nothing", tools::mobruBlock(1, 4, 1, {0x00, 0x41, 0x01, 0x42}), text("B")},
      {"window starts with the position pattern", tools::mobruBlock(2, 1, 1, {0x80}), Bytes{0xFF}},
      {"window reference to fresh literals", tools::mobruBlock(2, 6, 6, {0x03, 0x61, 0x62, 0x63, 0xC1, 0xFD}),
       text("abcabc")},
      {"window long form", tools::mobruBlock(2, 3, 3, {0xE0, 0x00, 0x10}), Bytes{0x01, 0x01, 0x01}},
      // a:1 b:2 gives b the code 0 and a the code 1; "bab" is 010.
      {"huffman", tools::mobruBlock(3, 8352 + 3, 3, huffmanPayload({{'a', 1}, {'b', 2}}, {0x40})), text("bab")},
      {"huffman with one symbol gives zeros", tools::mobruBlock(3, 8352, 5, huffmanPayload({{'q', 9}}, {})),
       Bytes(5, 0)},
      {"distance reference", tools::mobruBlock(4, 5, 6, {0x03, 0x61, 0x62, 0x63, 0xA2}), text("abcabc")},
      {"distance long form", tools::mobruBlock(4, 8, 7, {0x04, 0x61, 0x62, 0x63, 0x64, 0xE0, 0x00, 0x03}),
       text("abcdabc")},
      {"zlib", tools::mobruBlock(7, 20 + 11, 3, zlibAbc), text("abc")},
  };
  for (const Case& c : cases) {
    const SDecoded decoded = decodeBlock(c.block);
    EXPECT_TRUE(decoded.ok) << c.name;
    EXPECT_EQ(decoded.data, c.expected) << c.name;
  }
}

// Codes worked out by hand from the tree rules: the smallest weight is found first (the first in
// list order on ties), then the smallest of the others (again the first); the parent takes the
// second-found as its 0 child and the first-found as its 1 child, and sits at the lower of the two
// list positions.
TEST(Compress, HuffmanTreesBreakTiesByListOrderAndKeepParentsInPlace) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> frequencies;
    std::uint32_t bits;
    Bytes stream;
    Bytes expected;
  };
  // Code bits fill each byte from the top bit down. With c 0, b 10, a 11, "abc" is 11 10 0, padded
  // to 1110 0000 = 0xE0. In the last case x y z w is 01 001 000 1, which is 9 bits and so spills
  // into a second byte: 0x48, 0x80.
  const Case cases[] = {
      // [a1 b1 c2]: P = (0 b, 1 a) at a's place; [P2 c2]: root = (0 c, 1 P). c 0, b 10, a 11.
      {"two equal leaves, then a parent tied with a leaf", {{'a', 1}, {'b', 1}, {'c', 2}}, 5, {0xE0}, text("abc")},
      {"the same tree read the other way", {{'a', 1}, {'b', 1}, {'c', 2}}, 5, {0x58}, text("cba")},
      // [a1 b1 c1]: P = (0 b, 1 a) at a's place; [P2 c1]: root = (0 P, 1 c). b 00, a 01, c 1.
      {"three equal leaves", {{'a', 1}, {'b', 1}, {'c', 1}}, 5, {0x48}, text("abc")},
      // [x2 y1 z1 w2]: P = (0 z, 1 y) at y's place; [x2 P2 w2]: Q = (0 P, 1 x) at x's place, so P
      // is taken before w; [Q4 w2]: root = (0 Q, 1 w). z 000, y 001, x 01, w 1.
      {"a parent keeps its place ahead of a later leaf of its weight",
       {{0x10, 2}, {0x20, 1}, {0x30, 1}, {0x40, 2}},
       9,
       {0x48, 0x80},
       Bytes{0x10, 0x20, 0x30, 0x40}},
  };
  for (const Case& c : cases) {
    // Just c.bits are announced, so the zero bits that pad the last byte do not count as codes.
    const Bytes block = tools::mobruBlock(3, 8352 + c.bits, static_cast<std::uint32_t>(c.expected.size()),
                                          huffmanPayload(c.frequencies, c.stream));
    const SDecoded decoded = decodeBlock(block);
    EXPECT_TRUE(decoded.ok) << c.name;
    EXPECT_EQ(decoded.data, c.expected) << c.name;
  }
}

// A round trip shows only that writer and decoder agree with each other; the format itself is
// pinned by the hand-made blocks above.
TEST(Compress, WriterOutputOfEveryTypeDecodesBackToItsInput) {
  // A fixed seed gives mt19937 the same sequence on each run and platform. The remainder by 7
  // leaves few distinct bytes, so short repeats are frequent.
  std::mt19937 random(4711);
  Bytes noisy(3000);
  for (auto& b : noisy) b = static_cast<std::uint8_t>(random() % 7);
  Bytes prose;
  for (int i = 0; i < 60; ++i) {
    const Bytes line = text("the file manager reads packed blocks " + std::to_string(i % 9) + "\n");
    prose.insert(prose.end(), line.begin(), line.end());
  }
  // The last two inputs hold one distinct byte each. A table with a single symbol decodes to
  // zeros, as the hand-made case above shows, so for type 3 the writer must produce some other
  // table for them.
  const Bytes inputs[] = {noisy, prose, Bytes(700, 0x5A), text("x")};
  for (std::uint32_t type : {1u, 2u, 3u, 4u, 7u}) {
    for (const Bytes& input : inputs) {
      const Bytes block = tools::encodeMobru(type, input);
      const SDecoded decoded = decodeBlock(block);
      EXPECT_TRUE(decoded.ok) << "type " << type;
      EXPECT_EQ(decoded.data, input) << "type " << type << " size " << input.size();
    }
  }
  // The LZ encoders really use references.
  EXPECT_LT(tools::encodeMobru(4, prose).size(), prose.size() / 2);
  EXPECT_LT(tools::encodeMobru(2, prose).size(), prose.size() / 2);
}

// Symbol counts that grow like Fibonacci numbers give a tree as deep as it gets: the rarest
// symbols get codes far longer than any lookup of a few bits, and they come last in the data.
Bytes skewedData() {
  // Each symbol goes in front of the earlier ones, so the data starts with 6765 times 'T' and ends
  // with a single 'A', 17710 bytes in all. The weight merged so far is one less than the second
  // count still waiting (1 + 1 + 2 + 3 = 7, with 5 and 8 waiting), so it is merged again at once.
  // The tree thus grows one level per symbol, and the two rarest get 19 bits.
  Bytes data;
  std::uint32_t counts[2] = {1, 1};
  for (int symbol = 0; symbol < 20; ++symbol) {
    data.insert(data.begin(), counts[0], static_cast<std::uint8_t>('A' + symbol));
    const std::uint32_t next = counts[0] + counts[1];
    counts[0] = counts[1];
    counts[1] = next;
  }
  return data;
}

TEST(Compress, HuffmanCodesOfEveryLengthDecodeAndACutCodeIsNotGuessed) {
  const Bytes data = skewedData();
  const Bytes block = tools::encodeMobru(3, data);
  ASSERT_EQ(decodeBlock(block).data, data);
  // The last symbol has one of the two longest codes (19 bits): without its last bit, or its
  // last 12 bits, it is missing and its byte stays zero; all before it still decode.
  for (std::uint32_t cut : {1u, 12u}) {
    Bytes shortened = block;
    std::uint32_t packedBits = 0;
    std::memcpy(&packedBits, &shortened[12], 4);
    // The packed size at byte 12 counts bits for type 3, so lowering it cuts the last code without
    // removing bytes from the block. With 12 bits less, 7 of its 19 bits remain.
    packedBits -= cut;
    std::memcpy(&shortened[12], &packedBits, 4);
    Bytes expected = data;
    expected.back() = 0;
    // decodeBlock fills data only on success, so this comparison also shows that a cut Huffman
    // stream is accepted, unlike a distance payload that runs out early.
    EXPECT_EQ(decodeBlock(shortened).data, expected) << cut;
  }
}

TEST(Compress, WindowReferencesReachAcrossTheInitialPatternIntoTheOutput) {
  struct Case {
    const char* name;
    std::uint32_t limit;
    Bytes expected;
  };
  // "ab", then 4 bytes from window position 4092: two pattern bytes (0xFF) and the "ab" just written.
  const Bytes block = tools::mobruBlock(2, 6, 6, {0x02, 'a', 'b', 0xE0, 0x1F, 0xFC});
  // Window positions refer to the newest 4096 bytes, so the last byte written is at 4095 and "ab"
  // sits at 4094 and 4095. In 0xE0 0x1F 0xFC the low 12 bits, 0xFFC, are the position 4092, and
  // the digit 1 before them means length 4, where the digit 0 meant length 3 in the long form
  // above. The limits 3 and 5 both stop in the middle of this one reference.
  const Case cases[] = {
      {"whole", CCompress::kNoLimit, Bytes{'a', 'b', 0xFF, 0xFF, 'a', 'b'}},
      {"cut inside the pattern part", 3, Bytes{'a', 'b', 0xFF}},
      {"cut inside the output part", 5, Bytes{'a', 'b', 0xFF, 0xFF, 'a'}},
  };
  for (const Case& c : cases) {
    Bytes output(8, '#');
    // A non-null pointer makes decodeAuto write there instead of allocating. The '#' right behind
    // the result would be lost if a reference were copied beyond the limit.
    void* buffer = output.data();
    std::uint32_t size = 0;
    ASSERT_TRUE(CCompress::decodeAuto(block.data(), static_cast<std::uint32_t>(block.size()), &buffer, &size, c.limit))
        << c.name;
    EXPECT_EQ(Bytes(output.begin(), output.begin() + size), c.expected) << c.name;
    EXPECT_EQ(output[size], '#') << c.name;
  }
}

TEST(Compress, ZlibBlocksKeepZlibsAnswersWhateverDecodesThem) {
  std::mt19937 random(99);
  Bytes large(200000);
  for (auto& b : large) b = static_cast<std::uint8_t>(random() % 16 == 0 ? random() : 'q');
  const Bytes zlibAbc = {0x78, 0x9C, 0x4B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27};
  Bytes trailing = zlibAbc;
  trailing.insert(trailing.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  // A damaged check value: the data inflates in full but the stream is refused.
  Bytes badCheck = zlibAbc;
  // A zlib stream ends in a four-byte Adler-32 of the unpacked data, so this flips one bit of the
  // check value and leaves the packed data intact.
  badCheck.back() ^= 1;
  const SDecoded big = decodeBlock(tools::encodeMobru(7, large));
  EXPECT_TRUE(big.ok);
  EXPECT_EQ(big.data, large);
  // Bytes after the stream's end are not part of it.
  EXPECT_EQ(decodeBlock(tools::mobruBlock(7, 20 + 15, 3, trailing)).data, text("abc"));
  testsupport::DebugCapture capture;
  EXPECT_FALSE(decodeBlock(tools::mobruBlock(7, 20 + 11, 3, badCheck)).ok);
  EXPECT_NE(capture.text().find("err == Z_OK"), std::string::npos) << capture.text();
}

TEST(Compress, TheResultIsTheDecodedBufferRoundedTo128WithZerosBehind) {
  const Bytes data(130, 'r');
  for (std::uint32_t type : {1u, 2u, 3u, 4u, 7u}) {
    const Bytes block = tools::encodeMobru(type, data);
    // A borrowed block is not copied, so block has to outlive compress.
    CCompress compress(block.data(), static_cast<std::uint32_t>(block.size()), CCompress::ESource::kBorrow);
    ASSERT_TRUE(compress.decode(nullptr, 0)) << type;
    const auto* result = static_cast<const std::uint8_t*>(compress.result());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(result) % 16, 0u) << type;
    EXPECT_EQ(Bytes(result, result + 130), data) << type;
    // This reads past resultSize() on purpose: 130 rounds up to 2 * 128 = 256, so the 126 bytes
    // behind the data still belong to the buffer.
    EXPECT_EQ(Bytes(result + 130, result + 256), Bytes(126, 0)) << type;
    // Taken over by the caller, the buffer leaves the object empty.
    std::uint8_t* taken = compress.releaseResult();
    // The same address shows that the buffer is handed over and not copied. From here on the
    // caller owns it and has to return it through cv::memory.
    EXPECT_EQ(taken, result) << type;
    EXPECT_EQ(compress.result(), nullptr);
    EXPECT_EQ(compress.resultSize(), 0u);
    cv::memory::free(taken);
  }
}

TEST(Compress, DecodeTellsWantOfMemoryFromDamage) {
  const Bytes block = tools::encodeMobru(4, text("abcabcabc"));
  CCompress compress(block.data(), static_cast<std::uint32_t>(block.size()), CCompress::ESource::kBorrow);
  // The object is built before allocations start to fail, so the shortage hits decode alone. The
  // switch outlives the object and must be off again before later code allocates; as the check in
  // between is an EXPECT, a failure there still reaches the call that resets it.
  cv::memory::failAllocationsForTesting(true);
  EXPECT_FALSE(compress.decode(nullptr, 0));
  cv::memory::failAllocationsForTesting(false);
  EXPECT_TRUE(compress.lackedMemory());
  testsupport::DebugCapture quiet;
  // 0xA2 refers back 3 bytes when no output exists yet. This is damage, so lackedMemory() has to
  // stay false although decode fails in both cases.
  const Bytes damaged = tools::mobruBlock(4, 1, 3, {0xA2});
  CCompress refused(damaged.data(), static_cast<std::uint32_t>(damaged.size()), CCompress::ESource::kBorrow);
  EXPECT_FALSE(refused.decode(nullptr, 0));
  EXPECT_FALSE(refused.lackedMemory());
}

TEST(Compress, NestedBlocksDecodeEveryStepUpToTheDepthLimit) {
  const Bytes inner = tools::encodeMobru(4, text("nested data nested data"));
  const Bytes outer = tools::encodeMobru(7, inner);
  // decode unpacks again as long as its output is itself a block, so the caller gets the innermost
  // text and not the type 4 block in between.
  const SDecoded decoded = decodeBlock(outer);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.data, text("nested data nested data"));

  Bytes block = text("deep");
  // The layers alternate between types 1 and 4, so the limit counts steps of different decoders
  // together. Eight layers still decode; the ninth, added below, makes the whole decode fail.
  for (int level = 1; level <= CCompress::kMaxNesting; ++level) block = tools::encodeMobru(level % 2 ? 1 : 4, block);
  EXPECT_EQ(decodeBlock(block).data, text("deep"));

  testsupport::DebugCapture capture;
  const SDecoded tooDeep = decodeBlock(tools::encodeMobru(4, block));
  EXPECT_FALSE(tooDeep.ok);
  EXPECT_NE(capture.text().find("MOBRU_V1: blocks nested deeper than 8\n"), std::string::npos);
}

TEST(Compress, TooSmallDestinationReportsAndGetsOnlyItsSize) {
  const Bytes block = tools::encodeMobru(4, text("0123456789"));
  CCompress compress(block.data(), static_cast<std::uint32_t>(block.size()), CCompress::ESource::kBorrow);
  char destination[8];
  std::memset(destination, '#', sizeof destination);
  testsupport::DebugCapture capture;
  // Room is announced for 4 of the 10 bytes. decode copies those 4, reports the failed check and
  // still returns true. resultSize() stays at the full 10, so it must not be taken as the number
  // of bytes written to the destination.
  EXPECT_TRUE(compress.decode(destination, 4));
  EXPECT_EQ(std::string(destination, 8), "0123####");
  EXPECT_EQ(compress.resultSize(), 10u);
  EXPECT_NE(capture.text().find("(unsigned)decBufSz>=aftSz\n... is false.\n"), std::string::npos);
}

TEST(Compress, DamagedBlocksGiveNoResultAndAClearMessage) {
  struct Case {
    const char* name;
    Bytes block;
    const char* message;
  };
  const Bytes zlibAbc = {0x78, 0x9C, 0x4B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27};
  // A header too short for its fields is reported as type 0, even where a type byte is present. A
  // reference whose distance is shorter than its length is refused, so the overlapping copies
  // known from other LZ formats are not valid here. The Japanese text for zlib says that the size
  // differs from the expected one; it appears when the stream inflates but its length is not the
  // announced one. A null message means that only the failure itself is checked.
  const Case cases[] = {
      {"header cut short", Bytes{'M', 'O', 'B', 'R', 'U', '_', 'V', '1', 1, 0, 0, 0}, "damaged block (type 0)"},
      {"magic with a cut type", Bytes{'M', 'O', 'B', 'R', 'U', '_', 'V', '1', 4, 0, 'M'}, "damaged block (type 0)"},
      {"packed size beyond the block", tools::mobruBlock(1, 50, 7, {0x83, 0x61}), "damaged block (type 1)"},
      {"run-length literals past the payload", tools::mobruBlock(1, 2, 7, {0x85, 0x61}), "damaged block (type 1)"},
      {"run-length fill without its value", tools::mobruBlock(1, 1, 7, {0x05}), "damaged block (type 1)"},
      {"window reference past the window end", tools::mobruBlock(2, 1, 4, {0xBF}), "damaged block (type 2)"},
      {"window long form cut short", tools::mobruBlock(2, 2, 4, {0xE0, 0x00}), "damaged block (type 2)"},
      {"huffman shorter than its table", tools::mobruBlock(3, 8000, 4, Bytes(1000, 1)), "damaged block (type 3)"},
      {"huffman stream past the block", tools::mobruBlock(3, 8352 + 64, 4, huffmanPayload({{'a', 1}, {'b', 1}}, {0})),
       "damaged block (type 3)"},
      {"distance before the output start", tools::mobruBlock(4, 1, 3, {0xA2}), "damaged block (type 4)"},
      {"distance shorter than its length", tools::mobruBlock(4, 3, 5, {0x01, 0x61, 0xB0}), "damaged block (type 4)"},
      {"unpacked size far beyond the payload", tools::mobruBlock(4, 2, 0xFFFFFFF0u, {0x01, 0x61}),
       "damaged block (type 4)"},
      {"distance payload used up before the output is full", tools::mobruBlock(4, 2, 5, {0x01, 0x61}),
       "damaged block (type 4)"},
      {"zlib garbage", tools::mobruBlock(7, 20 + 4, 3, {1, 2, 3, 4}), "err == Z_OK"},
      {"zlib stream cut short", tools::mobruBlock(7, 20 + 4, 3, Bytes(zlibAbc.begin(), zlibAbc.begin() + 4)),
       "err == Z_OK"},
      {"zlib stream shorter than announced", tools::mobruBlock(7, 20 + 11, 9, zlibAbc), "サイズが予想と違う\n"},
      {"zlib stream longer than announced", tools::mobruBlock(7, 20 + 11, 2, zlibAbc), "サイズが予想と違う\n"},
      {"zlib packed size past the block", tools::mobruBlock(7, 200, 3, zlibAbc), "damaged block (type 7)"},
      {"type without a decoder", tools::mobruBlock(5, 0, 0, {}), nullptr},
      {"no magic", text("MOBRU_V2 and more bytes than a header"), nullptr},
  };
  for (const Case& c : cases) {
    // A borrowed block is read in place: nothing past its real end may be touched.
    for (auto source : {CCompress::ESource::kCopy, CCompress::ESource::kBorrow}) {
      // A new capture for each source keeps a message from the copying pass from satisfying the
      // check in the borrowing pass.
      testsupport::DebugCapture capture;
      const SDecoded decoded = decodeBlock(c.block, source);
      EXPECT_FALSE(decoded.ok) << c.name;
      if (c.message != nullptr) {
        EXPECT_NE(capture.text().find(c.message), std::string::npos) << c.name << capture.text();
      }
    }
  }
}

TEST(Compress, TypeDecoderRefusesABlockOfAnotherType) {
  const Bytes block = tools::encodeMobru(4, text("abc"));
  std::uint32_t size = 0;
  // The run-length decoder's message is expected on stdout without a line end, the zlib decoder's
  // in the debug text with one, so each needs its own kind of capture. Both say that the encoding
  // type is different.
  testing::internal::CaptureStdout();
  EXPECT_EQ(CCompress::decodeRunLength(block.data(), static_cast<std::uint32_t>(block.size()), nullptr,
                                       CCompress::kNoLimit, &size),
            nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "エンコードタイプが違う");
  testsupport::DebugCapture capture;
  EXPECT_EQ(CCompress::decodeZlib(block.data(), static_cast<std::uint32_t>(block.size()), nullptr, CCompress::kNoLimit,
                                  &size),
            nullptr);
  EXPECT_EQ(capture.text(), "エンコードタイプが違う\n");
}

TEST(Compress, DecodeAutoHonoursTheLimitAndRefusesOtherTypes) {
  const Bytes data = text("abcdefghijabcdefghij");
  for (std::uint32_t type : {2u, 4u, 7u}) {
    const Bytes block = tools::encodeMobru(type, data);
    char buffer[9];
    std::memset(buffer, '#', sizeof buffer);
    void* output = buffer;
    std::uint32_t size = 0;
    // With a limit, size reports the 8 bytes written and not the full 20, unlike resultSize()
    // after a decode into a short destination. The ninth '#' shows that the limit also holds in
    // the middle of a copy or an inflate step.
    EXPECT_TRUE(CCompress::decodeAuto(block.data(), static_cast<std::uint32_t>(block.size()), &output, &size, 8))
        << type;
    EXPECT_EQ(output, buffer);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::string(buffer, 9), "abcdefgh#") << type;

    // A null pointer asks decodeAuto to allocate, and the caller then has to free the buffer. The
    // expected alignment depends on the decoder: 16 bytes for type 2, 64 for types 4 and 7.
    void* allocated = nullptr;
    EXPECT_TRUE(CCompress::decodeAuto(block.data(), static_cast<std::uint32_t>(block.size()), &allocated, &size,
                                      CCompress::kNoLimit));
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(size, data.size());
    EXPECT_EQ(std::memcmp(allocated, data.data(), data.size()), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(allocated) % (type == 2 ? 16 : 64), 0u);
    cv::memory::free(allocated);
  }

  const Bytes runLength = tools::encodeMobru(1, data);
  void* output = nullptr;
  // 77 is a marker: a refused type must leave both size and output as they were. The message says
  // that automatic detection does not support this format.
  std::uint32_t size = 77;
  testsupport::DebugCapture capture;
  EXPECT_FALSE(CCompress::decodeAuto(runLength.data(), static_cast<std::uint32_t>(runLength.size()), &output, &size,
                                     CCompress::kNoLimit));
  EXPECT_EQ(capture.text(), "自動識別に対応しない圧縮形式\n");
  EXPECT_EQ(output, nullptr);
  EXPECT_EQ(size, 77u);
}

// Bytes without the magic are refused; decode does not pass them through as data that is already
// unpacked.
TEST(Compress, ObjectWithoutMagicDecodesNothing) {
  const Bytes plain = text("plain data, not a block");
  CCompress compress(plain.data(), static_cast<std::uint32_t>(plain.size()));
  EXPECT_FALSE(compress.decode(nullptr, 0));
  EXPECT_EQ(compress.resultSize(), 0u);
  EXPECT_EQ(compress.result(), nullptr);
}

}  // namespace
