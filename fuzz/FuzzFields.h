#pragma once
// Table rows and choices read from a fuzz input: bytes one by one, and numbers in a short form
// in which the small values tables hold and the values at the int's limits are the likely ones.
// Past the end every read gives 0, so any input makes whole rows. The writer makes inputs of that
// form (seed corpora).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

class clsFuzzFields {
 public:
  clsFuzzFields(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  // Half the first bytes make a small number (-32 to 95), a quarter with the next byte one up to
  // 8192 either side of 0, an eighth each with the next byte one of the 256 nearest to the int's
  // maximum or minimum (where sums and products overflow); 0xFF and four bytes (little-endian)
  // any number.
  std::int32_t number() {
    const std::uint8_t first = byte();
    if (first < 0x80) return static_cast<std::int32_t>(first) - 32;
    if (first < 0xC0) return ((static_cast<std::int32_t>(first - 0x80) << 8) | byte()) - 8192;
    if (first < 0xE0) return INT32_MAX - byte();
    if (first < 0xFF) return INT32_MIN + byte();
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<std::uint32_t>(byte()) << shift;
    std::int32_t out;
    std::memcpy(&out, &value, sizeof out);
    return out;
  }

  // A count from 0 to most.
  int count(int most) { return byte() % (most + 1); }

  // A record of 32-bit words, each a number (a byte field takes the low byte of its word).
  template <class T>
  T row() {
    static_assert(sizeof(T) % 4 == 0);
    T out;
    for (std::size_t at = 0; at < sizeof(T); at += 4) {
      const std::int32_t word = number();
      std::memcpy(reinterpret_cast<unsigned char*>(&out) + at, &word, 4);
    }
    return out;
  }

  // Up to `most` records of a table.
  template <class T>
  std::vector<T> rows(int most) {
    std::vector<T> out(static_cast<std::size_t>(count(most)));
    for (T& r : out) r = row<T>();
    return out;
  }

  // A text of up to `most` bytes of any value (no terminator inside).
  std::string text(std::size_t most) {
    std::string out;
    const std::size_t length = byte() % (most + 1);
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t c = byte();
      out.push_back(static_cast<char>(c == 0 ? ' ' : c));
    }
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

class clsFuzzFieldWriter {
 public:
  void byte(std::uint8_t value) { bytes.push_back(value); }
  void number(std::int32_t value) {
    if (value >= -32 && value < 96) {
      byte(static_cast<std::uint8_t>(value + 32));
    } else if (value >= -8192 && value < 8192) {
      const int biased = value + 8192;
      byte(static_cast<std::uint8_t>(0x80 + (biased >> 8)));
      byte(static_cast<std::uint8_t>(biased & 0xFF));
    } else if (value >= INT32_MAX - 255) {
      byte(0xC0);
      byte(static_cast<std::uint8_t>(INT32_MAX - value));
    } else if (value <= INT32_MIN + 255) {
      byte(0xE0);
      byte(static_cast<std::uint8_t>(value - INT32_MIN));
    } else {
      std::uint32_t raw;
      std::memcpy(&raw, &value, sizeof raw);
      byte(0xFF);
      for (int shift = 0; shift < 32; shift += 8) byte(static_cast<std::uint8_t>(raw >> shift));
    }
  }
  template <class T>
  void row(const T& r) {
    static_assert(sizeof(T) % 4 == 0);
    for (std::size_t at = 0; at < sizeof(T); at += 4) {
      std::int32_t word;
      std::memcpy(&word, reinterpret_cast<const unsigned char*>(&r) + at, 4);
      number(word);
    }
  }
  // The count byte, then the rows (at most `most`, as the reader takes them).
  template <class T>
  void rows(const std::vector<T>& table, int most) {
    const std::size_t n = table.size() < static_cast<std::size_t>(most) ? table.size() : static_cast<std::size_t>(most);
    byte(static_cast<std::uint8_t>(n));
    for (std::size_t i = 0; i < n; ++i) row(table[i]);
  }
  void text(const std::string& value) {
    byte(static_cast<std::uint8_t>(value.size()));
    for (const char c : value) byte(static_cast<std::uint8_t>(c));
  }

  std::vector<std::uint8_t> bytes;
};

// FUZZ_WRITE_SEEDS=<folder> asks a target for its seed corpus: write(folder) makes the files and
// the program ends. Called from LLVMFuzzerInitialize.
template <class Write>
void writeSeedsWhenAsked(Write write) {
  const char* folder = std::getenv("FUZZ_WRITE_SEEDS");
  if (folder == nullptr) return;
  write(std::string(folder));
  std::exit(0);
}

inline void writeSeedFile(const std::string& folder, const std::string& name, const clsFuzzFieldWriter& seed) {
  std::ofstream file(folder + "/" + name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
}
