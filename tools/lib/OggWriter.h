#pragma once
// Makes small Ogg Vorbis streams for tests and sample data: sine tones with chosen comment tags.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct SineTone {
  int rate = 44100;
  int channels = 2;
  std::uint32_t frames = 4410;  // samples per channel
  double frequency = 440.0;
  double amplitude = 0.5;                  // of full scale
  std::uint32_t silentFrom = 0xFFFFFFFFu;  // frames from this one on are silent
  // Comment tags such as "LOOPSTART=44100".
  std::vector<std::string> comments;
};

// The encoded stream (VBR quality 0.4); empty when the encoder refuses the format.
std::vector<std::uint8_t> encodeSineOgg(const SineTone& tone);

}  // namespace tools
