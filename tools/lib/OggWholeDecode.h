#pragma once
// Ogg Vorbis streams decoded whole into memory, then made stereo at an output rate: how the sound
// engine once decoded every medium of a bank when the bank loaded. It is kept as the reference that
// tests and benchmarks compare the engine's decoding as it plays with, sample for sample.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Interleaved 16-bit PCM.
struct Pcm {
  int channels = 0;
  int rate = 0;
  std::vector<std::int16_t> samples;
  std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// Decodes a whole stream of `size` bytes. False with a reason in `error` on a damaged stream, one
// of more than two channels, or one whose links change the format.
[[nodiscard]] bool decodeWholeOgg(const void* data, std::size_t size, Pcm& out, std::string& error);

// The same stream as stereo at `rate` (mono is doubled, other rates are resampled linearly).
Pcm toStereo(const Pcm& in, int rate);

// Both steps: the interleaved stereo samples a voice of the stream plays at `rate` (empty when the
// stream does not decode).
std::vector<std::int16_t> decodeWholeStereo(const std::vector<std::uint8_t>& ogg, int rate);

}  // namespace tools
