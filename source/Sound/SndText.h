#pragma once
// Text sounds: a tune written as text, rendered to 16-bit mono PCM at 22000 samples a second.
//
// The text (upper case) is read left to right; anything else is skipped:
//   T<n>    tempo in quarter notes a minute (32..255; default 120)
//   L<n>    default note length: 1 whole, 2 half, 4 quarter ... 64 (default 4)
//   O<n>    octave 0..8 (default 4; O4A is 440 Hz); '<' one octave down, '>' one up
//   C D E F G A B   a note, then '+' or '#' (sharp) or '-' (flat), a length and dots
//   R       a rest, with a length and dots
//   &       ties the next note or rest to this one: no gap between them, the tone goes on
// A note sounds for 7/8 of its length and is silent for the rest, unless tied to the next.
// Every dot adds half of what the previous one added.
#include <cstdint>
#include <vector>

namespace Dovk::Sound {

inline constexpr std::uint32_t kTextSoundRate = 22000;

// Renders the text; false (nothing rendered) when the tune would take more than maxBytes.
bool renderTextSound(const char* text, std::uint32_t maxBytes, std::vector<std::int16_t>& out);

}  // namespace Dovk::Sound
