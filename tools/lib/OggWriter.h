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

// A stream of any sound: `samples` interleaved in `channels`, each -1..1, at VBR `quality` (-0.1..1)
// with the comment tags given; empty when the encoder refuses the format.
std::vector<std::uint8_t> encodePcmOgg(const std::vector<float>& samples, int channels, int rate, float quality,
                                       const std::vector<std::string>& comments = {});

// Sound that keeps an encoder as busy as music does: chords that change every quarter second over a
// noise floor from `seed`, mixed differently in each channel. At 44.1 kHz in stereo and quality 0.4
// it encodes at about 110 kbit/s, where a sine tone takes a few.
std::vector<float> musicLikeSamples(std::uint32_t frames, int channels, int rate, unsigned seed);

}  // namespace tools
