/*
 * Builds an IMY file in memory: header, palette, then either the raw rows or a compressed stream.
 * The compressor walks the pixels once, unit by unit, and takes the first choice that works: a
 * copy of earlier pixels, a reference to a unit already in the pool, or a new literal. Control
 * bytes and literal units grow in two separate buffers, which are joined behind an offset only at
 * the end, because the offset is the final length of the control bytes.
 */
#include "tools/lib/ImyWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "source/Gra/decoder/ImyFormat.h"

namespace tools {

namespace {

using Dovk::Gra::kImyCopyAbove;
using Dovk::Gra::kImyCopyAboveLeft;
using Dovk::Gra::kImyCopyAboveRight;
using Dovk::Gra::kImyCopyLeft;
using Dovk::Gra::kImyPoolRefFirst;
using Dovk::Gra::kImyPoolRefMaxUnits;

// Run lengths are stored less one in the low four bits of a control byte, so 16 units (stored as
// 15) is the most one byte can hold.
constexpr std::size_t kLongestRun = 16;

void append(std::vector<std::uint8_t>& out, const void* bytes, std::size_t size) {
  const auto* begin = static_cast<const std::uint8_t*>(bytes);
  out.insert(out.end(), begin, begin + size);
}

// Units from position on that equal the bytes distance behind them (the decoder copies byte by
// byte, so equal input bytes give equal output).
std::size_t matchingUnits(const std::uint8_t* pixels, std::size_t size, std::size_t position, std::size_t distance,
                          std::size_t unit) {
  // Distance 0 marks a copy kind that does not exist for this row width; a distance beyond
  // position would read before the first pixel.
  if (distance == 0 || distance > position) return 0;
  std::size_t units = 0;
  while (units < kLongestRun && position < size) {
    // The last unit may be short; only the bytes that exist are compared, and it still counts as a
    // whole unit.
    const std::size_t length = std::min(unit, size - position);
    for (std::size_t k = 0; k < length; ++k) {
      if (pixels[position + k] != pixels[position + k - distance]) return units;
    }
    ++units;
    position += length;
  }
  return units;
}

}  // namespace

std::vector<std::uint8_t> compressImyPixels(const std::uint8_t* pixels, std::size_t size, std::size_t unit,
                                            std::size_t rowBytes, bool longOffset) {
  std::vector<std::uint8_t> control;
  std::vector<std::uint8_t> pool;
  // With unit 2 and rows of 8 bytes the distances are 2, 8, 10 and 6. When a row is no wider than
  // one unit, above right has no meaning and becomes 0. The order must match copyCodes.
  const std::size_t copyDistances[4] = {unit, rowBytes, rowBytes + unit, rowBytes > unit ? rowBytes - unit : 0};
  const std::uint8_t copyCodes[4] = {kImyCopyLeft, kImyCopyAbove, kImyCopyAboveLeft, kImyCopyAboveRight};
  bool lastWasLiteral = false;

  std::size_t position = 0;
  while (position < size) {
    const std::size_t length = std::min(unit, size - position);
    std::size_t bestUnits = 0;
    std::size_t bestCopy = 0;
    for (std::size_t kind = 0; kind < 4; ++kind) {
      const std::size_t units = matchingUnits(pixels, size, position, copyDistances[kind], unit);
      // Strictly greater, so on a tie the earlier kind wins: left before above, and so on.
      if (units > bestUnits) {
        bestUnits = units;
        bestCopy = kind;
      }
    }
    if (bestUnits > 0) {
      // The length goes in less one: a run of 5 units sets the low bits to 4.
      control.push_back(static_cast<std::uint8_t>(copyCodes[bestCopy] | (bestUnits - 1)));
      for (std::size_t i = 0; i < bestUnits; ++i) position += std::min(unit, size - position);
      lastWasLiteral = false;
      continue;
    }
    // A unit taken from the pool before, at most 176 units back.
    const std::size_t poolUnits = pool.size() / unit;
    std::size_t back = 0;
    // Searches from the newest pool unit backwards, so the smallest distance is used. Only length
    // bytes are compared, so a short last unit can match the start of a pool unit.
    for (std::size_t k = 1; k <= std::min<std::size_t>(kImyPoolRefMaxUnits, poolUnits); ++k) {
      if (std::memcmp(pool.data() + (poolUnits - k) * unit, pixels + position, length) == 0) {
        back = k;
        break;
      }
    }
    if (back != 0) {
      // back 1, the newest unit, gives kImyPoolRefFirst itself; back 3 gives kImyPoolRefFirst + 2.
      control.push_back(static_cast<std::uint8_t>(kImyPoolRefFirst - 1 + back));
      lastWasLiteral = false;
    } else {
      // The last control byte may be raised only while it is a literal count. Value 0 stands for
      // one unit and 15 for sixteen, after which a new byte starts.
      if (lastWasLiteral && control.back() < kLongestRun - 1) {
        ++control.back();
      } else {
        control.push_back(0);
      }
      lastWasLiteral = true;
      append(pool, pixels + position, length);
      // Zero fill keeps the pool a whole number of units, which the division for poolUnits relies
      // on.
      pool.resize(pool.size() + (unit - length), 0);
    }
    position += length;
  }

  std::vector<std::uint8_t> stream;
  const std::uint32_t offset = static_cast<std::uint32_t>(control.size());
  // A 16-bit zero announces the 32-bit form, so an offset of 0 (no pixels) cannot use the short
  // one, nor can one above 65535.
  if (!longOffset && offset != 0 && offset <= 0xFFFF) {
    const auto offset16 = static_cast<std::uint16_t>(offset);
    append(stream, &offset16, 2);
  } else {
    const std::uint16_t zero = 0;
    append(stream, &zero, 2);
    append(stream, &offset, 4);
  }
  append(stream, control.data(), control.size());
  append(stream, pool.data(), pool.size());
  return stream;
}

std::vector<std::uint8_t> writeImy(const ImyImage& image) {
  const std::size_t imageBytes = static_cast<std::size_t>(image.rowBytes) * image.height;
  // Checked up front, since the compressor trusts size and rowBytes to describe the same picture.
  if (image.pixels.size() != imageBytes) throw std::invalid_argument("IMY pixels must be row bytes x height bytes");
  if (image.palette.size() > 0xFFFF) throw std::invalid_argument("an IMY palette holds at most 65535 entries");

  Dovk::Gra::SImyHeader header{};
  std::memcpy(header.magic, "IMY", 4);
  header.rowBytes = image.rowBytes;
  header.bitsPerPixel = image.bitsPerPixel;
  header.height = image.height;
  header.paletteCount = static_cast<std::uint16_t>(image.palette.size());
  if (image.storage == ImyStorage::Raw) header.flags |= Dovk::Gra::kImyFlagRaw;
  if (image.storage == ImyStorage::Compressed32) header.flags |= Dovk::Gra::kImyFlagUnit32;
  if (image.mode) header.flags |= Dovk::Gra::kImyFlagMode;

  std::vector<std::uint8_t> file;
  append(file, &header, sizeof header);
  append(file, image.palette.data(), image.palette.size() * 4);
  if (image.storage == ImyStorage::Raw) {
    append(file, image.pixels.data(), image.pixels.size());
  } else {
    // The unit size must agree with kImyFlagUnit32 in the header; 16-bit units set no flag.
    const std::size_t unit = image.storage == ImyStorage::Compressed32 ? 4 : 2;
    const std::vector<std::uint8_t> stream =
        compressImyPixels(image.pixels.data(), image.pixels.size(), unit, image.rowBytes, image.longOffset);
    append(file, stream.data(), stream.size());
  }
  return file;
}

}  // namespace tools
