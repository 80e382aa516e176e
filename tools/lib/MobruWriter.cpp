#include "tools/lib/MobruWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tools {

namespace {

void putU32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Appends literal runs of at most 127 bytes, each after its count token.
void flushLiterals(Bytes& out, const Bytes& data, std::size_t from, std::size_t to, std::uint8_t tokenBase) {
  while (from < to) {
    const std::size_t count = std::min<std::size_t>(127, to - from);
    out.push_back(static_cast<std::uint8_t>(tokenBase | count));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(from),
               data.begin() + static_cast<std::ptrdiff_t>(from + count));
    from += count;
  }
}

// The longest match for data[at...] among earlier bytes of history (data preceded by prefix
// bytes), with the copy never overlapping itself (length <= distance).
struct SMatch {
  std::size_t length = 0;
  std::size_t distance = 0;
};
SMatch findMatch(const Bytes& history, std::size_t prefix, std::size_t at, std::size_t maxDistance,
                 std::size_t maxLength) {
  SMatch best;
  const std::size_t here = prefix + at;
  const std::size_t remaining = history.size() - here;
  for (std::size_t distance = 1; distance <= maxDistance && distance <= here; ++distance) {
    const std::size_t limit = std::min({distance, maxLength, remaining});
    std::size_t length = 0;
    while (length < limit && history[here - distance + length] == history[here + length]) ++length;
    if (length > best.length) best = {length, distance};
    if (best.length == std::min(maxLength, remaining)) break;
  }
  return best;
}

}  // namespace

Bytes mobruBlock(std::uint32_t type, std::uint32_t packedSize, std::uint32_t unpackedSize, const Bytes& payload) {
  Bytes out = {'M', 'O', 'B', 'R', 'U', '_', 'V', '1'};
  putU32(out, type);
  putU32(out, packedSize);
  putU32(out, unpackedSize);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes encodeRunLength(const Bytes& data) {
  Bytes out;
  std::size_t literalStart = 0;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t run = 1;
    while (i + run < data.size() && run < 127 && data[i + run] == data[i]) ++run;
    if (run >= 3) {
      flushLiterals(out, data, literalStart, i, 0x80);
      out.push_back(static_cast<std::uint8_t>(run));
      out.push_back(data[i]);
      i += run;
      literalStart = i;
    } else {
      i += run;
    }
  }
  flushLiterals(out, data, literalStart, data.size(), 0x80);
  return out;
}

namespace {

// The token stream of both LZ encodings: literal runs after their count token (below 0x80) and
// copies of 2 to 4 bytes at most 16 back (one byte, 4 reference bits), of 2 to 33 bytes at most
// 256 back (two bytes, 8 bits) or of 3 to 514 bytes (three bytes, 12 bits). Matches are looked
// for in history, which holds prefix bytes before the data; reference turns a match distance
// into the 12-bit value the copy names.
Bytes encodeLz(const Bytes& data, const Bytes& history, std::size_t prefix, std::size_t (*reference)(std::size_t)) {
  Bytes out;
  std::size_t literalStart = 0;
  std::size_t i = 0;
  while (i < data.size()) {
    const SMatch match = findMatch(history, prefix, i, 4096, 514);
    const bool shortCopy = match.length >= 2 && match.length <= 4 && match.distance <= 16;
    const bool mediumCopy = match.length >= 2 && match.length <= 33 && match.distance <= 256;
    if (!shortCopy && !mediumCopy && match.length < 3) {
      ++i;
      continue;
    }
    flushLiterals(out, data, literalStart, i, 0x00);
    const std::size_t named = reference(match.distance);
    if (shortCopy) {
      out.push_back(static_cast<std::uint8_t>(0x80 | ((match.length - 1) << 4) | (named & 0x0F)));
    } else if (mediumCopy) {
      out.push_back(static_cast<std::uint8_t>(0xC0 | (match.length - 2)));
      out.push_back(static_cast<std::uint8_t>(named & 0xFF));
    } else {
      const std::size_t value = match.length - 3;
      out.push_back(static_cast<std::uint8_t>(0xE0 | (value >> 4)));
      out.push_back(static_cast<std::uint8_t>(((value & 0x0F) << 4) | (named >> 8)));
      out.push_back(static_cast<std::uint8_t>(named & 0xFF));
    }
    i += match.length;
    literalStart = i;
  }
  flushLiterals(out, data, literalStart, data.size(), 0x00);
  return out;
}

}  // namespace

Bytes encodeWindowLz(const Bytes& data) {
  // The window starts as sixteen 0x00, sixteen 0x01, ...: those bytes precede the data. A copy
  // names the window position of its match.
  Bytes history(4096);
  for (std::size_t i = 0; i < 4096; ++i) history[i] = static_cast<std::uint8_t>(i >> 4);
  history.insert(history.end(), data.begin(), data.end());
  return encodeLz(data, history, 4096, [](std::size_t distance) { return 4096 - distance; });
}

Bytes encodeDistanceLz(const Bytes& data) {
  // A copy names its distance less one.
  return encodeLz(data, data, 0, [](std::size_t distance) { return distance - 1; });
}

namespace {

// The Huffman tree exactly as the decoder builds it, so that the codes agree.
Bytes encodeHuffmanBlock(const Bytes& data) {
  std::uint32_t frequency[256] = {};
  for (std::uint8_t value : data) ++frequency[value];
  int distinct = 0;
  for (std::uint32_t f : frequency) distinct += f != 0 ? 1 : 0;
  // A tree of one leaf has no codes: give it a second, unused symbol.
  if (distinct == 1) frequency[data[0] == 0 ? 1 : 0] = 1;

  struct SNode {
    std::uint32_t weight;
    int child[2];
  };
  std::vector<SNode> nodes(256);
  std::vector<int> list;
  for (int value = 0; value < 256; ++value) {
    nodes[static_cast<std::size_t>(value)] = {frequency[value], {-1, -1}};
    if (frequency[value] != 0) list.push_back(value);
  }
  while (list.size() > 1) {
    std::size_t first = 0;
    for (std::size_t i = 1; i < list.size(); ++i) {
      if (nodes[static_cast<std::size_t>(list[i])].weight < nodes[static_cast<std::size_t>(list[first])].weight)
        first = i;
    }
    std::size_t second = list.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i == first) continue;
      if (second == list.size() ||
          nodes[static_cast<std::size_t>(list[i])].weight < nodes[static_cast<std::size_t>(list[second])].weight) {
        second = i;
      }
    }
    nodes.push_back(
        {nodes[static_cast<std::size_t>(list[first])].weight + nodes[static_cast<std::size_t>(list[second])].weight,
         {list[second], list[first]}});
    const std::size_t low = std::min(first, second);
    const std::size_t high = std::max(first, second);
    list[low] = static_cast<int>(nodes.size() - 1);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(high));
  }
  std::vector<std::vector<int>> codes(256);
  if (!list.empty()) {
    struct SVisit {
      int node;
      std::vector<int> code;
    };
    std::vector<SVisit> stack = {{list[0], {}}};
    while (!stack.empty()) {
      SVisit visit = stack.back();
      stack.pop_back();
      if (visit.node < 256) {
        codes[static_cast<std::size_t>(visit.node)] = visit.code;
        continue;
      }
      for (int bit = 0; bit < 2; ++bit) {
        SVisit child{nodes[static_cast<std::size_t>(visit.node)].child[bit], visit.code};
        child.code.push_back(bit);
        stack.push_back(child);
      }
    }
  }
  Bytes stream;
  std::uint32_t bits = 0;
  for (std::uint8_t value : data) {
    for (int bit : codes[value]) {
      if (bits % 8 == 0) stream.push_back(0);
      if (bit != 0) stream.back() |= static_cast<std::uint8_t>(0x80 >> (bits % 8));
      ++bits;
    }
  }
  Bytes payload;
  for (std::uint32_t f : frequency) putU32(payload, f);
  payload.insert(payload.end(), stream.begin(), stream.end());
  return mobruBlock(3, 8352 + bits, static_cast<std::uint32_t>(data.size()), payload);
}

}  // namespace

Bytes encodeMobru(std::uint32_t type, const Bytes& data) {
  const auto unpacked = static_cast<std::uint32_t>(data.size());
  switch (type) {
    case 1: {
      const Bytes payload = encodeRunLength(data);
      return mobruBlock(1, static_cast<std::uint32_t>(payload.size()), unpacked, payload);
    }
    case 2: {
      const Bytes payload = encodeWindowLz(data);
      return mobruBlock(2, static_cast<std::uint32_t>(payload.size()), unpacked, payload);
    }
    case 3: return encodeHuffmanBlock(data);
    case 4: {
      const Bytes payload = encodeDistanceLz(data);
      return mobruBlock(4, static_cast<std::uint32_t>(payload.size()), unpacked, payload);
    }
    case 7: {
      uLongf length = compressBound(static_cast<uLong>(data.size()));
      Bytes payload(length);
      if (compress2(payload.data(), &length, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK) return {};
      payload.resize(length);
      return mobruBlock(7, static_cast<std::uint32_t>(20 + payload.size()), unpacked, payload);
    }
    default: return {};
  }
}

}  // namespace tools
