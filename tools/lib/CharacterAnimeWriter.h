#pragma once
// The animation sets of the two characters in plain shapes of our own, for the sample data tree
// and the tests: every motion the characters play, with its end (or its loop), the body box and
// the "foot" box the bodies are built from, the follower's sensor box, and the footstep sound
// keys ("SE") of the walk. The giant's motions of lifting, carrying and throwing hold the layer
// "baggage" with the layer "lift" inside it, where he shows what he carries: the "lift" group
// table picks the picture by the group the game selects, and the picture plays the motion the
// game puts in his keyed parameter -3.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/MirrowWriter.h"

namespace tools {

// The sound-table entry the walk's footsteps post: a row of its own, since the game posts the
// low entries for lifting and throwing.
constexpr int kCharacterFootstepSound = 300;

// The colour of a character's body quad (type 0 the girl, 1 the giant), red in the lowest byte.
std::uint32_t characterColour(int type);

// The girl's colour parts: while she has colour (colour states 2 and 3) her lower half, the dress,
// is drawn in kCarriedColour, the light orange of the lantern the sample tree gives colour with;
// without colour nothing covers her body. The game selects them by her colour state through the
// layers "r01" (plain look: groups "r02" and "r03") and "r06" (flower look: groups "r12" and "r13"),
// whose group tables follow the "lift" table in the characters' bank (characterBank). The giant
// shows her colour parts where he shows her in his hands.
constexpr std::uint32_t kCarriedColour = 0xff40c0ffu;
constexpr int kColourPartHeight = 60;
constexpr const char* kPlainColourLayer = "r01";
constexpr const char* kFlowerColourLayer = "r06";

// type 0 the girl, 1 the giant; name is the set's name in its bank. liftGroup is the resource
// index of the giant's "lift" group table in the bank (-1: the giant shows nothing he carries);
// heldSet that of the held items' set (-1: the girl shows nothing she holds); colourGroup that of
// the girl's "r01" group table, the "r06" table following it (-1: she has no colour parts).
MrwSet characterAnimeSet(int type, const std::string& name, std::int32_t liftGroup = -1, std::int32_t heldSet = -1,
                         std::int32_t colourGroup = -1);

// The group the giant's "lift" layer gets while he carries the girl, and the motions of her
// picture: carried, and carried while she cowers.
constexpr const char* kCarriedGirlGroup = "260001";
constexpr int kCarriedGirlMotion = 2000;
constexpr int kCarriedCoweringMotion = 4020;
// The motion a carried gimmick's picture plays unless its animation is one the game knows apart.
constexpr int kCarriedGimmickMotion = 1000;

// A picture the giant's "lift" layer shows under a group of its table.
struct CarriedPicture {
  std::string group;
  MrwSet set;
};

// The picture of a gimmick of animation animeId in his hands: what its own set draws in motion
// (or, without it, in its first motion), played as kCarriedGimmickMotion and centred where he
// holds an object, without its hit boxes and sound keys. Its group is the one the game selects
// for that animation: the animation's number plus 100000, six digits.
CarriedPicture carriedGimmickPicture(const MrwSet& own, int motion, int animeId);

// An item the girl can hold (a book): its own set and the motion its gimmick plays.
struct HeldItem {
  MrwSet own;
  int motion = 0;
};
// The held items' set: the game names the item the girl holds in her keyed parameter -1, as
// kHeldItemFirstMotion plus its gimmick's motion modulo 100 (0 once she has put it down). Each such
// motion draws what the item's own set draws in its motion, without its hit boxes and sound keys,
// before her chest (over her body, and over the giant's hands while he carries her); motion 0 draws
// nothing.
constexpr int kHeldItemFirstMotion = 2000;
constexpr const char* kHeldItemSetName = "heldit";
MrwSet heldItemSet(const std::vector<HeldItem>& items);

// The characters' shared bank: the sets of the given characters (type, name) in that order, then
// the carried girl's picture, the further carried pictures, the held items' set and the picture of
// the girl's colour parts, then the group tables "lift", "r01" and "r06" (resources after every
// set).
struct CharacterBank {
  std::vector<MrwSet> sets;
  std::vector<MrwGroup> groups;
};
CharacterBank characterBank(const std::vector<std::pair<int, std::string>>& characters,
                            const std::vector<CarriedPicture>& carried = {}, const std::vector<HeldItem>& held = {});

}  // namespace tools
