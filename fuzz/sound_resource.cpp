// Ogg Vorbis data of any content, as the engine's sound player opens a resource: the stream's
// format and comment tags, the whole decode of a sound held in memory, and for a streaming one a
// few pieces of its stream over its loop points, a rewind and more pieces. No device: every
// buffer is refused, which leaves the resource without one. Nothing may be read outside the data,
// and a piece never holds more than was asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzQuiet.h"
#include "source/Sound/SndRes.h"

using Dovk::Sound::CSndRes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  if (size > (1u << 20)) return 0;
  CSndRes resource;
  const CSndRes::EOpenResult result = resource.openData(std::vector<std::uint8_t>(data, data + size));
  if (result != CSndRes::OPEN_OK) return 0;
  if (resource.buffer() != nullptr) std::abort();  // no device, no buffer
  if (resource.kind() == CSndRes::KIND_STREAM) {
    // Pieces of a few kilobytes keep the run short; a loop shorter than a piece wraps within it.
    constexpr std::uint32_t kPiece = 6000;
    std::vector<std::uint8_t> piece(kPiece + 16, 0xA5);
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 4; ++i) {
        const std::uint32_t got = resource.decodeStream(piece.data(), kPiece);
        if (got > kPiece) std::abort();
        for (std::size_t b = kPiece; b < piece.size(); ++b) {
          if (piece[b] != 0xA5) std::abort();  // written past the piece
        }
      }
      resource.rewindStream();
    }
  } else if (resource.kind() != CSndRes::KIND_MEMORY) {
    std::abort();
  }
  return 0;
}
