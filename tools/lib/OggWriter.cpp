/*
 * Encodes float samples with libvorbis and wraps the packets in Ogg pages, all gathered in one
 * byte buffer. Samples go in by chunks; a chunk may release blocks, a block packets, and packets
 * come out as pages once enough has gathered. The setup runs from info through comments, analysis
 * state and block to the Ogg stream, and the three header packets precede the audio. The two
 * generators compute samples: the sine one hands them to the encoder, the other returns them.
 */
#include "tools/lib/OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace tools {

namespace {

void appendPage(std::vector<std::uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<std::uint8_t> encodePcmOgg(const std::vector<float>& samples, int channels, int rate, float quality,
                                       const std::vector<std::string>& comments) {
  std::vector<std::uint8_t> out;
  if (channels < 1) return out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  for (const std::string& tag : comments) vorbis_comment_add(&comment, tag.c_str());
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x54415652);  // a fixed serial keeps fixtures byte-identical

  ogg_packet header;
  ogg_packet commentPacket;
  ogg_packet codebook;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebook);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codebook);
  // Flushing forces the headers out even when they do not fill a page, so the audio starts on a
  // fresh one.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);

  constexpr std::size_t kChunk = 1024;
  // The integer division drops an incomplete last frame.
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  std::size_t written = 0;
  bool ended = false;
  while (!ended) {
    // 4410 frames go in as four chunks of 1024 and one of 314; the next count is 0, which tells
    // the encoder that the input has ended.
    const std::size_t count = std::min(kChunk, frames - written);
    if (count > 0) {
      // The buffer belongs to the encoder and holds one array per channel, so the interleaved
      // input is split apart here.
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (std::size_t i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) {
          buffer[c][i] = samples[(written + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        }
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(count));
      written += count;
    } else {
      vorbis_analysis_wrote(&dsp, 0);
    }
    // A chunk may complete no block or several, so each stage is drained before more samples go
    // in.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          appendPage(out, page);
          if (ogg_page_eos(&page) != 0) ended = true;
        }
      }
    }
    // When the end was announced but no page with the end mark came out, the leftovers are flushed
    // and the loop is stopped here.
    if (count == 0 && !ended) {
      while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);
      ended = true;
    }
  }
  // The block and the analysis state refer to info, so info is cleared last.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

std::vector<std::uint8_t> encodeSineOgg(const SineTone& tone) {
  if (tone.channels < 1) return {};
  std::vector<float> samples(std::size_t{tone.frames} * static_cast<std::size_t>(tone.channels));
  const double pi = std::acos(-1.0);
  for (std::uint32_t i = 0; i < tone.frames; ++i) {
    const double t = static_cast<double>(i) / tone.rate;
    const double level = i >= tone.silentFrom ? 0.0 : tone.amplitude;
    const auto value = static_cast<float>(level * std::sin(2.0 * pi * tone.frequency * t));
    for (int c = 0; c < tone.channels; ++c)
      samples[std::size_t{i} * static_cast<std::size_t>(tone.channels) + c] = value;
  }
  return encodePcmOgg(samples, tone.channels, tone.rate, 0.4f, tone.comments);
}

std::vector<float> musicLikeSamples(std::uint32_t frames, int channels, int rate, unsigned seed) {
  std::vector<float> samples(std::size_t{frames} * static_cast<std::size_t>(std::max(channels, 0)));
  if (channels < 1 || rate <= 0) return samples;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  const double pi = std::acos(-1.0);
  // This is 11025 frames at 44.1 kHz. Frame 0 is a multiple too, so the first chord is set before
  // any note sounds.
  const std::uint32_t chordFrames = static_cast<std::uint32_t>(rate) / 4;
  double notes[4] = {};
  for (std::uint32_t i = 0; i < frames; ++i) {
    if (i % chordFrames == 0) {
      // A new chord of four notes between 110 and 1760 Hz.
      for (double& note : notes) note = 110.0 * std::pow(2.0, static_cast<double>(random() % 48) / 12.0);
    }
    const double t = static_cast<double>(i) / rate;
    for (int c = 0; c < channels; ++c) {
      double value = 0.0;
      for (int n = 0; n < 4; ++n) {
        // Notes 0 and 2 are louder in channel 0, notes 1 and 3 in channel 1. The peak is at most 2
        // * 0.16 + 2 * 0.09 + 0.12 = 0.62, inside full scale.
        const double weight = (n + c) % 2 == 0 ? 0.16 : 0.09;
        value += weight * std::sin(2.0 * pi * notes[n] * t + c);
      }
      value += 0.12 * noise(random);
      samples[std::size_t{i} * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          static_cast<float>(value);
    }
  }
  return samples;
}

}  // namespace tools
