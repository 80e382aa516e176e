#pragma once
// The animation sets of the two characters in plain shapes of our own, for the sample data tree
// and the tests: every motion the characters play, with its end (or its loop), the body box and
// the "foot" box the bodies are built from, the follower's sensor box, and the footstep sound
// keys ("SE") of the walk.
#include <string>

#include "tools/lib/MirrowWriter.h"

namespace tools {

// The sound-table entry the walk's footsteps post: a row of its own, since the game posts the
// low entries for lifting and throwing.
constexpr int kCharacterFootstepSound = 300;

// type 0 the girl, 1 the giant; name is the set's name in its bank.
MrwSet characterAnimeSet(int type, const std::string& name);

}  // namespace tools
