/*
 * Turns a complete Ogg Vorbis stream in memory into 16-bit samples, then brings them to two
 * channels at a wanted rate. The decoder checks the format on opening and again for each piece
 * read, since a chained stream may change it between links. The conversion needs only the finished
 * samples, so the two steps can be used apart; run together, a failed decode gives an empty result
 * and its reason is dropped.
 */
#include "tools/lib/OggWholeDecode.h"

#include <stdio.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace tools {

bool decodeWholeOgg(const void* data, std::size_t size, Pcm& out, std::string& error) {
  // Emptied first and filled only at the very end, so a failed call leaves no partial samples
  // behind.
  out = Pcm{};
  // A stream of the memory through the C library: a read path of its own, beside the engine's.
  FILE* memory = data != nullptr && size > 0 ? fmemopen(const_cast<void*>(data), size, "rb") : nullptr;
  OggVorbis_File file;
  // The FILE passes to vorbisfile only when the open succeeds: until then it is closed here,
  // afterwards ov_clear closes it.
  if (memory == nullptr || ov_open_callbacks(memory, &file, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
    if (memory != nullptr) fclose(memory);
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
  char piece[4096];
  int section = 0;
  for (;;) {
    const long got = ov_read(&file, piece, sizeof piece, 0, 2, 1, &section);
    if (got == 0) break;
    if (got < 0) {
      // A hole is a gap in the data; decoding resumes after it, so the samples on both sides
      // simply join up.
      if (got == OV_HOLE) continue;
      ov_clear(&file);
      error = "damaged Ogg Vorbis stream";
      return false;
    }
    const vorbis_info* now = ov_info(&file, section);
    if (now == nullptr || now->channels != pcm.channels || now->rate != pcm.rate) {
      ov_clear(&file);
      error = "Ogg Vorbis stream changes its format";
      return false;
    }
    const std::size_t samples = static_cast<std::size_t>(got) / 2;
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

Pcm toStereo(const Pcm& in, int rate) {
  Pcm out;
  out.channels = 2;
  out.rate = rate;
  const std::size_t frames = in.frames();
  // Also keeps the modulo below from dividing by zero, as frames is 0 when there are no channels.
  if (frames == 0 || in.rate <= 0 || rate <= 0) return out;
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
  const std::size_t outFrames =
      static_cast<std::size_t>(static_cast<double>(frames) * static_cast<double>(rate) / static_cast<double>(in.rate));
  out.samples.resize(outFrames * 2);
  const double step = static_cast<double>(in.rate) / static_cast<double>(rate);
  for (std::size_t f = 0; f < outFrames; ++f) {
    // From 22050 to 44100 Hz the step is 0.5: output frame 3 reads position 1.5, half of frame 1
    // and half of frame 2. At the end both indices stay on the last frame, which repeats its
    // value.
    const double at = static_cast<double>(f) * step;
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

std::vector<std::int16_t> decodeWholeStereo(const std::vector<std::uint8_t>& ogg, int rate) {
  Pcm pcm;
  std::string error;
  if (!decodeWholeOgg(ogg.data(), ogg.size(), pcm, error)) return {};
  return toStereo(pcm, rate).samples;
}

}  // namespace tools
