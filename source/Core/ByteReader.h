#pragma once
// Little-endian values of outside data (files, blocks, packed tables). CByteReader knows the real
// size of its bytes and gives no value that does not lie wholly inside them; every reader of a
// file format reads its fields through it. The load functions read at a pointer without a check,
// for inner loops over a range the caller has already checked through a reader.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace Dovk::Core {

inline std::uint16_t loadU16(const void* at) {
  const auto* p = static_cast<const std::uint8_t*>(at);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t loadU32(const void* at) {
  const auto* p = static_cast<const std::uint8_t*>(at);
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

class CByteReader {
 public:
  // A null data pointer reads as no bytes at all.
  CByteReader(const void* data, std::size_t size)
      : m_data(static_cast<const std::uint8_t*>(data)), m_size(data != nullptr ? size : 0) {}

  std::size_t size() const { return m_size; }
  // True when length bytes from offset lie inside (without overflow, whatever the values).
  bool contains(std::size_t offset, std::size_t length) const { return offset <= m_size && length <= m_size - offset; }
  // The bytes [offset, offset + length), or null when they do not lie inside.
  const std::uint8_t* span(std::size_t offset, std::size_t length) const {
    return contains(offset, length) ? m_data + offset : nullptr;
  }

  // The value at offset, or nothing when it does not lie inside.
  std::optional<std::uint8_t> u8(std::size_t offset) const {
    if (!contains(offset, 1)) return std::nullopt;
    return m_data[offset];
  }
  std::optional<std::uint16_t> u16(std::size_t offset) const {
    if (!contains(offset, 2)) return std::nullopt;
    return loadU16(m_data + offset);
  }
  std::optional<std::uint32_t> u32(std::size_t offset) const {
    if (!contains(offset, 4)) return std::nullopt;
    return loadU32(m_data + offset);
  }
  std::optional<std::int32_t> i32(std::size_t offset) const {
    if (!contains(offset, 4)) return std::nullopt;
    return static_cast<std::int32_t>(loadU32(m_data + offset));
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
};

}  // namespace Dovk::Core
