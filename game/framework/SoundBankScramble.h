#pragma once
// The scrambling of the game's sound bank files: every byte is mixed with a key that depends on
// its position, so a bank read from "data/sound/" is not the sound engine's format until it has
// been unscrambled in memory. The tools scramble with the same key.
#include <cstddef>
#include <cstdint>

namespace Tavrin {

void scrambleSoundBank(std::uint8_t* bytes, std::size_t size);
void unscrambleSoundBank(std::uint8_t* bytes, std::size_t size);

}  // namespace Tavrin
