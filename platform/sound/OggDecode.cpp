/*
 * Turns a complete Ogg Vorbis stream in memory into 16-bit PCM, and converts PCM to stereo at a
 * wanted rate. decodeOgg lets vorbisfile read the memory through the stream callbacks, gathers the
 * decoded pieces in a local Pcm and moves it to the caller only on success; on failure the output
 * is empty and the error text is set. toStereo works on any Pcm separately.
 */
#include "platform/sound/OggDecode.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace platform::sound {

namespace {

// A read cursor over the caller's memory, which it does not own. Both callbacks that move position
// keep it at or below size, so size - position cannot wrap.
struct MemoryStream {
  const unsigned char* data;
  std::size_t size;
  std::size_t position;
};

// Follows fread: it returns whole items, not bytes. With 10 bytes left and items of 4, it copies 8
// and returns 2. A zero size returns early to avoid dividing by it.
std::size_t readStream(void* destination, std::size_t size, std::size_t count, void* source) {
  auto* stream = static_cast<MemoryStream*>(source);
  if (size == 0) return 0;
  const std::size_t left = stream->size - stream->position;
  const std::size_t items = std::min(count, left / size);
  if (items > 0) std::memcpy(destination, stream->data + stream->position, items * size);
  stream->position += items * size;
  return items;
}

int seekStream(void* source, ogg_int64_t offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(stream->position);
  if (whence == SEEK_END) base = static_cast<ogg_int64_t>(stream->size);
  // For SEEK_SET the base stays 0. Landing exactly on the end is allowed, as vorbisfile seeks
  // there to learn the length.
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > static_cast<ogg_int64_t>(stream->size)) return -1;
  stream->position = static_cast<std::size_t>(target);
  return 0;
}

long tellStream(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->position); }

}  // namespace

bool decodeOgg(const void* data, std::size_t size, Pcm& out, std::string& error) {
  out = Pcm{};
  MemoryStream stream{static_cast<const unsigned char*>(data), size, 0};
  // The null entry is the close callback: there is nothing to close, as the memory stays the
  // caller's.
  const ov_callbacks callbacks{readStream, seekStream, nullptr, tellStream};
  OggVorbis_File file;
  // The null test comes first, so the open is not tried without data. After a successful open,
  // each way out must call ov_clear.
  if (data == nullptr || ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0) {
    error = "not an Ogg Vorbis stream";
    return false;
  }
  const vorbis_info* info = ov_info(&file, -1);
  if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate < 1000 || info->rate > 192000) {
    ov_clear(&file);
    error = "unsupported Ogg Vorbis format";
    return false;
  }
  Pcm pcm;
  pcm.channels = info->channels;
  pcm.rate = static_cast<int>(info->rate);
  const std::size_t maxSamples = kMaxDecodedFrames * static_cast<std::size_t>(pcm.channels);
  char piece[4096];
  int section = 0;
  for (;;) {
    // The arguments ask for little-endian, 2-byte, signed samples; the result is a count of bytes,
    // 0 at the end.
    const long got = ov_read(&file, piece, sizeof piece, 0, 2, 1, &section);
    if (got == 0) break;
    if (got < 0) {
      // A hole is a gap in the data that the decoder can continue after; other negative results
      // end the decoding.
      if (got == OV_HOLE) continue;
      ov_clear(&file);
      error = "damaged Ogg Vorbis stream";
      return false;
    }
    // A chained stream may change its format; this engine plays one format per medium.
    const vorbis_info* now = ov_info(&file, section);
    if (now == nullptr || now->channels != pcm.channels || now->rate != pcm.rate) {
      ov_clear(&file);
      error = "Ogg Vorbis stream changes its format";
      return false;
    }
    const std::size_t samples = static_cast<std::size_t>(got) / 2;
    // Tested before the samples grow, so the limit also bounds the memory used.
    if (pcm.samples.size() + samples > maxSamples) {
      ov_clear(&file);
      error = "Ogg Vorbis stream too long";
      return false;
    }
    const std::size_t at = pcm.samples.size();
    pcm.samples.resize(at + samples);
    std::memcpy(pcm.samples.data() + at, piece, samples * 2);
  }
  ov_clear(&file);
  // Whole frames only.
  pcm.samples.resize(pcm.frames() * static_cast<std::size_t>(pcm.channels));
  out = std::move(pcm);
  return true;
}

// An empty input or a rate that is not positive gives a result without samples, still marked as
// stereo at the asked rate.
Pcm toStereo(const Pcm& in, int rate) {
  Pcm out;
  out.channels = 2;
  out.rate = rate;
  const std::size_t frames = in.frames();
  if (frames == 0 || in.rate <= 0 || rate <= 0) return out;
  // The remainder maps both output sides to channel 0 for mono input.
  const auto channelAt = [&](std::size_t frame, int channel) {
    return in.samples[frame * static_cast<std::size_t>(in.channels) + static_cast<std::size_t>(channel % in.channels)];
  };
  if (in.rate == rate) {
    out.samples.resize(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
      out.samples[f * 2] = channelAt(f, 0);
      out.samples[f * 2 + 1] = channelAt(f, 1);
    }
    return out;
  }
  // 1000 frames at 22050 Hz become 2000 at 44100 Hz; a fractional frame is dropped.
  const std::size_t outFrames =
      static_cast<std::size_t>(static_cast<double>(frames) * static_cast<double>(rate) / static_cast<double>(in.rate));
  out.samples.resize(outFrames * 2);
  const double step = static_cast<double>(in.rate) / static_cast<double>(rate);
  for (std::size_t f = 0; f < outFrames; ++f) {
    const double at = static_cast<double>(f) * step;
    // Linear interpolation between neighbours. With a step of 0.5, output frame 3 lies at 1.5 and
    // averages frames 1 and 2. Past the last frame both indices clamp to it, so it is repeated and
    // nothing beyond it is read.
    const auto first = std::min(static_cast<std::size_t>(at), frames - 1);
    const std::size_t second = std::min(first + 1, frames - 1);
    const double t = at - static_cast<double>(first);
    for (int c = 0; c < 2; ++c) {
      const double value = channelAt(first, c) * (1.0 - t) + channelAt(second, c) * t;
      out.samples[f * 2 + static_cast<std::size_t>(c)] = static_cast<std::int16_t>(value);
    }
  }
  return out;
}

}  // namespace platform::sound
