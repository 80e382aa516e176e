#pragma once
// Hit areas of an animation object: the input of a body built from the hit areas of its current
// entry, read from the bank's own records, and the hit kind of a fixture built that way. The
// fixtures of such a body point at the bank's part records, which stay valid while the bank is
// loaded (it is, while the object uses its file). Main thread only.
#include <box2d/box2d.h>

#include "game/world/HitAreaBody.h"

namespace Tavrin {

class clsAnime;

// The current entry's set (and the other sets of its bank), frame and motion; false when the
// object has no player bound to a set.
bool animeHitAreaSource(const clsAnime& anime, stcHitAreaSource& out);

// The hit-area bit that the part a fixture was built from has at the current frame of its
// owner's animation: among the part's keys, the last one not after the current frame whose hit
// type is not 0. -1 when no key qualifies, the fixture has no part, or its owner is neither a
// character nor an animated gimmick; 0 for a gimmick of another kind.
int getFixtureHitKind(const b2Fixture* fixture);
// The same with the owner's animation object given (characters and gimmicks that know theirs):
// -1 when the fixture was not built from a part of that object's bank.
int animeFixtureHitKind(const clsAnime& anime, const b2Fixture* fixture);

// Forgets the sets read so far (a bank was unloaded or replaced).
void forgetAnimeHitAreaSets();

}  // namespace Tavrin
