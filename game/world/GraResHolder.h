#pragma once
// The game's texture holders (the particle pass, sprite requests, gimmicks) give their texture
// back through here. Main thread only.

namespace Dovk::Gra {
class CGraTexWin;
}

namespace Tavrin {

// Releases the held texture, if any, and empties the holder so it cannot be released twice.
void releaseGraResHolder(Dovk::Gra::CGraTexWin*& holder);

}  // namespace Tavrin
