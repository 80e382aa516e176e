#include "tools/lib/OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>

namespace tools {

namespace {

void appendPage(std::vector<std::uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<std::uint8_t> encodeSineOgg(const SineTone& tone) {
  std::vector<std::uint8_t> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, tone.channels, tone.rate, 0.4f) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  for (const std::string& tag : tone.comments) vorbis_comment_add(&comment, tag.c_str());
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
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);

  constexpr std::uint32_t kChunk = 1024;
  std::uint32_t written = 0;
  const double pi = std::acos(-1.0);
  bool ended = false;
  while (!ended) {
    const std::uint32_t count = std::min(kChunk, tone.frames - written);
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (std::uint32_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(written + i) / tone.rate;
        const double level = written + i >= tone.silentFrom ? 0.0 : tone.amplitude;
        const auto value = static_cast<float>(level * std::sin(2.0 * pi * tone.frequency * t));
        for (int c = 0; c < tone.channels; ++c) buffer[c][i] = value;
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(count));
      written += count;
    } else {
      vorbis_analysis_wrote(&dsp, 0);
    }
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
    if (count == 0 && !ended) {
      while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);
      ended = true;
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace tools
