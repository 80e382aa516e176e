#include "game/framework/SoundBankScramble.h"

namespace Tavrin {

namespace {

// A key byte that changes with every position and repeats only every 256 bytes; the rotation
// spreads each bit of the data over another place, so runs of zeros do not show the key.
std::uint8_t keyAt(std::size_t index) { return static_cast<std::uint8_t>(index * 0x9Du + 0x5Bu); }

std::uint8_t rotateLeft(std::uint8_t value, int bits) {
  return static_cast<std::uint8_t>((value << bits) | (value >> (8 - bits)));
}

}  // namespace

void scrambleSoundBank(std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) bytes[i] = rotateLeft(static_cast<std::uint8_t>(bytes[i] ^ keyAt(i)), 3);
}

void unscrambleSoundBank(std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(rotateLeft(bytes[i], 5) ^ keyAt(i));
}

}  // namespace Tavrin
