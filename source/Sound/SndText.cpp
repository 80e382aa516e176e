#include "source/Sound/SndText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Dovk::Sound {

namespace {

// Square-wave level: a quarter of full scale leaves room for other voices in the mix.
constexpr std::int16_t kLevel = 8192;
constexpr int kDefaultTempo = 120;
constexpr int kDefaultLength = 4;
constexpr int kDefaultOctave = 4;
// Semitones above C of the notes A to G.
constexpr int kNoteSemitones[7] = {9, 11, 0, 2, 4, 5, 7};

class CTextReader {
 public:
  explicit CTextReader(const char* text) : m_text(text != nullptr ? text : "") {}

  bool atEnd() const { return m_text[m_position] == '\0'; }
  char peek() const { return m_text[m_position]; }
  char take() { return m_text[m_position++]; }
  bool takeIf(char wanted) {
    if (peek() != wanted) return false;
    ++m_position;
    return true;
  }
  // A decimal number, or -1 when none follows; long runs of digits saturate.
  int number() {
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return -1;
    int value = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) value = std::min(value * 10 + (take() - '0'), 100000);
    return value;
  }
  // Whole notes of a note or rest: its length (or the default) and its dots.
  double duration(int defaultLength) {
    const int length = number();
    double whole = 1.0 / (length > 0 ? std::min(length, 64) : defaultLength);
    double added = whole / 2.0;
    while (takeIf('.')) {
      whole += added;
      added /= 2.0;
    }
    return whole;
  }
  void skipSpaces() {
    while (std::isspace(static_cast<unsigned char>(peek()))) ++m_position;
  }

 private:
  const char* m_text;
  std::size_t m_position = 0;
};

}  // namespace

bool renderTextSound(const char* text, std::uint32_t maxBytes, std::vector<std::int16_t>& out) {
  out.clear();
  const std::size_t maxSamples = maxBytes / sizeof(std::int16_t);
  CTextReader reader(text);
  int tempo = kDefaultTempo;
  int defaultLength = kDefaultLength;
  int octave = kDefaultOctave;
  double seconds = 0.0;  // where the next note starts; frames follow from it, so lengths never drift
  double phase = 0.0;    // of the square wave, in periods; kept across tied notes
  bool tiedIn = false;
  while (!reader.atEnd()) {
    const char command = reader.take();
    int semitone = -1;  // -1: a rest
    if (command >= 'A' && command <= 'G') {
      semitone = octave * 12 + kNoteSemitones[command - 'A'];
      if (reader.takeIf('+') || reader.takeIf('#')) {
        ++semitone;
      } else if (reader.takeIf('-')) {
        --semitone;
      }
    } else if (command == 'T') {
      const int value = reader.number();
      if (value >= 0) tempo = std::clamp(value, 32, 255);
      continue;
    } else if (command == 'L') {
      const int value = reader.number();
      if (value > 0) defaultLength = std::min(value, 64);
      continue;
    } else if (command == 'O') {
      const int value = reader.number();
      if (value >= 0) octave = std::min(value, 8);
      continue;
    } else if (command == '<' || command == '>') {
      octave = std::clamp(octave + (command == '<' ? -1 : 1), 0, 8);
      continue;
    } else if (command != 'R') {
      continue;
    }
    const double length = reader.duration(defaultLength) * 4.0 * 60.0 / tempo;
    reader.skipSpaces();
    const bool tiedOut = reader.takeIf('&');
    const auto first = static_cast<std::size_t>(std::llround(seconds * kTextSoundRate));
    seconds += length;
    const auto last = static_cast<std::size_t>(std::llround(seconds * kTextSoundRate));
    if (last > maxSamples) {
      out.clear();
      return false;
    }
    // The note's last eighth is silent unless it is tied to the next.
    const std::size_t sounding = tiedOut ? last : first + (last - first) * 7 / 8;
    out.resize(last, 0);
    if (semitone < 0) {
      tiedIn = tiedOut;
      continue;
    }
    if (!tiedIn) phase = 0.0;
    const double step = 440.0 * std::pow(2.0, (semitone - 57) / 12.0) / kTextSoundRate;
    for (std::size_t i = first; i < sounding; ++i) {
      out[i] = phase < 0.5 ? kLevel : static_cast<std::int16_t>(-kLevel);
      phase += step;
      phase -= std::floor(phase);
    }
    tiedIn = tiedOut;
  }
  return true;
}

}  // namespace Dovk::Sound
