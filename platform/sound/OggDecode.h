#pragma once
// Decoding of Ogg Vorbis streams held in memory (vorbisfile), for the sound engine's media.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sound {

// Interleaved 16-bit PCM.
struct Pcm {
  int channels = 0;
  int rate = 0;
  std::vector<std::int16_t> samples;
  std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// Longest stream decoded: 10 minutes at 48 kHz; longer media are refused rather than filling memory.
inline constexpr std::size_t kMaxDecodedFrames = 48000u * 600u;

// Decodes a whole stream of `size` bytes. False with a reason in `error` on a damaged stream, one
// of more than two channels, or one longer than kMaxDecodedFrames.
[[nodiscard]] bool decodeOgg(const void* data, std::size_t size, Pcm& out, std::string& error);

// The same stream as stereo at `rate` (mono is doubled, other rates are resampled linearly).
Pcm toStereo(const Pcm& in, int rate);

}  // namespace platform::sound
