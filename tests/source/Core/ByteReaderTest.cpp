/*
 * Checks how a bounds-checked reader turns raw bytes into integers. Each read names its own
 * offset, so no position is carried from one read to the next, and a value that does not lie
 * wholly inside the data comes back empty. One table drives the 32-bit and 16-bit reads, and the
 * lines after it cover the other accessors and the range checks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "source/Core/ByteReader.h"

namespace {

using Dovk::Core::CByteReader;

TEST(ByteReader, ValuesAreLittleEndianAndOnlyWhollyInside) {
  const std::uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFE};
  const CByteReader reader(bytes, sizeof bytes);
  struct Case {
    std::size_t offset;
    std::optional<std::uint32_t> u32;
    std::optional<std::uint16_t> u16;
  };
  constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
  const Case cases[] = {
      {0, 0x12345678u, 0x5678},
      {2, 0xFEFF1234u, 0x1234},
      {3, std::nullopt, 0xFF12},  // a 32-bit value would end one byte past the data
      {5, std::nullopt, std::nullopt},
      {6, std::nullopt, std::nullopt},
      {kHuge, std::nullopt, std::nullopt},  // offset + length would wrap around
      {kHuge - 1, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reader.u32(c.offset), c.u32) << c.offset;
    EXPECT_EQ(reader.u16(c.offset), c.u16) << c.offset;
  }
  EXPECT_EQ(reader.i32(2), static_cast<std::int32_t>(0xFEFF1234u));
  EXPECT_EQ(reader.u8(5), 0xFE);
  // 4 + kHuge wraps around to 3, which a plain sum compared with the size 6 would accept.
  EXPECT_FALSE(reader.contains(4, kHuge));
  EXPECT_TRUE(reader.contains(6, 0));
  EXPECT_EQ(reader.span(1, 5), bytes + 1);
  EXPECT_EQ(reader.span(1, 6), nullptr);
  // No data reads as no bytes, whatever size is claimed.
  const CByteReader none(nullptr, 100);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.u8(0), std::nullopt);
}

}  // namespace
