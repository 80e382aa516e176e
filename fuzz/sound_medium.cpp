// One medium of a sound bank, of any content, as the sound engine plays it: the load's read of
// its headers and length, then a voice that decodes it as it plays, at the stream's own rate and
// at one it is resampled to, looping over its end a few times. Nothing may be read outside the
// data, a block never reaches past the stream's length, and a stream the probe took keeps giving
// frames until its end or fails with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sound/OggStream.h"

namespace {

// Frames a run pulls at most: enough for several loops of a short stream, short for a long one.
constexpr std::size_t kFramesPerRun = 1u << 15;

void playThrough(const std::uint8_t* data, std::size_t size, const platform::sound::OggFormat& format, int rate) {
  using platform::sound::OggStream;
  OggStream stream;
  std::string error;
  if (!stream.open(data, size, format, rate, error)) std::abort();  // the probe took it
  if (stream.frames() != platform::sound::outputFrames(format, rate)) std::abort();
  std::size_t pulled = 0;
  while (pulled < kFramesPerRun) {
    if (stream.position() >= stream.frames()) {
      if (stream.frames() == 0 || !stream.rewind(error)) return;
      if (stream.position() != 0) std::abort();
    }
    std::size_t available = 0;
    const std::int16_t* samples = stream.peek(available, error);
    if (samples == nullptr) {
      if (error.empty() || available != 0) std::abort();
      return;
    }
    if (available == 0 || available > OggStream::kBlockFrames || stream.position() + available > stream.frames()) {
      std::abort();
    }
    // Every sample given is read, so the sanitizers see a block that holds less than it says.
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < available * 2; ++i) sum += samples[i];
    if (sum == INT64_MIN) std::abort();
    stream.advance(available);
    pulled += available;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  platform::sound::OggFormat format;
  std::string error;
  if (!platform::sound::probeOgg(data, size, format, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  playThrough(data, size, format, format.rate);
  playThrough(data, size, format, format.rate == 44100 ? 48000 : 44100);
  return 0;
}
