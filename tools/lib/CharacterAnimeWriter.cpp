#include "tools/lib/CharacterAnimeWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "game/character/CharacterMotions.h"

namespace tools {

namespace {

// A box from (pivotX - width, pivotY - height) to the pivot: centred on x, from bottom up.
MrwKey boxKey(int width, int height, int bottom) {
  MrwKey key;
  key.rect[2] = static_cast<std::int16_t>(width);
  key.rect[3] = static_cast<std::int16_t>(height);
  key.pivotX = static_cast<float>(width) / 2.0f;
  key.pivotY = static_cast<float>(bottom + height);
  key.hitType = 1;
  return key;
}

MrwPart part(const char* tag, std::int16_t sibling, std::vector<MrwKey> keys, std::int16_t child = -1) {
  MrwPart p;
  p.tag = tag;
  p.child = child;
  p.sibling = sibling;
  p.keys = std::move(keys);
  return p;
}

bool isWalk(int motion) { return motion == 20 || motion == 1020; }

// The giant's motions of lifting, carrying and throwing (and walking, jumping and landing with
// his load).
constexpr int kFirstCarryMotion = 1000;
constexpr int kLastCarryMotion = 1100;
constexpr int kThrowMotion = 1100;
// The throw lets go of the load at this frame: from then on it is drawn by itself.
constexpr std::uint32_t kThrowReleaseFrame = 48;
// The carried picture is drawn over the giant.
constexpr std::int16_t kCarriedPriority = 1;
// The keyed parameter that names the carried picture's motion.
constexpr std::int16_t kCarriedMotionParam = -3;

bool isCarry(int motion) { return motion >= kFirstCarryMotion && motion <= kLastCarryMotion; }

MrwSequence loopingSequence(int motion, std::uint16_t rootPart) {
  MrwSequence sequence;
  sequence.id = static_cast<std::uint16_t>(motion);
  sequence.rootPart = rootPart;
  sequence.segments = {{0, 1, 0, 0}, {59, 2, 0, 0}};  // loops for ever
  return sequence;
}

// The keyed parameter that names the motion of the item the girl holds.
constexpr std::int16_t kHeldItemParam = -1;
// She holds it before her chest, drawn over her.
constexpr float kHeldItemY = -50.0f;
constexpr std::int16_t kHeldItemPriority = 1;

// The part that draws the item she holds: the motion of the held items' set (at resource index
// heldSet) that the game names in her keyed parameter.
MrwPart heldItemPart() {
  MrwKey key;
  key.y = kHeldItemY;
  key.priority = kHeldItemPriority;
  return part("item", -1, {key});
}

// Points the held item parts of a set at the held items' set.
void bindHeldItemParts(MrwSet& set, std::int32_t heldSet) {
  for (MrwPart& p : set.parts) {
    if (p.tag == "item") p.keys[0].nested(heldSet, kHeldItemParam, 0, true, false);
  }
}

// The girl's colour parts: the layers the game selects her colour by, each a nested call of the
// colour parts' picture through its group table, drawn over her body (and after the item she
// holds, which stays in front of them). The index of the first; the second follows it.
constexpr std::int16_t kColourPartMotion = 1;
constexpr std::int16_t kColourPartPriority = 1;

std::int16_t appendColourParts(MrwSet& set, std::int32_t colourGroup) {
  MrwKey plain;
  plain.nested(colourGroup, kColourPartMotion, 0, true, false);
  plain.priority = kColourPartPriority;
  MrwKey flower = plain;
  flower.resource = colourGroup + 1;
  const auto first = static_cast<std::int16_t>(set.parts.size());
  set.parts.push_back(part(kPlainColourLayer, static_cast<std::int16_t>(first + 1), {plain}));
  set.parts.push_back(part(kFlowerColourLayer, -1, {flower}));
  return first;
}

// Ends the chain of siblings that starts at first with the part tail, unless the chain reaches it
// already (chains may share their last parts).
void endChainWith(MrwSet& set, std::int16_t first, std::int16_t tail) {
  for (std::int16_t at = first; at != tail;) {
    const std::int16_t next = set.parts[static_cast<std::size_t>(at)].sibling;
    if (next < 0) {
      set.parts[static_cast<std::size_t>(at)].sibling = tail;
      return;
    }
    at = next;
  }
}

// The picture of the colour parts: the dress over her lower half, her feet at the origin.
constexpr const char* kColourPartSetName = "dress";

MrwSet colourPartSet() {
  MrwKey dress = boxKey(Tavrin::characterShape(0).width, kColourPartHeight, 0);
  dress.hitType = 0;
  dress.resource = -2;
  dress.colourAll(kCarriedColour);
  MrwSet set;
  set.name = kColourPartSetName;
  set.parts = {part("dress", -1, {dress})};
  set.sequences.push_back(loopingSequence(kColourPartMotion, 0));
  return set;
}

// The carried girl: her body quad without its hit box, her feet at the picture's origin, with her
// colour parts (colourGroup -1: none).
MrwSet carriedGirlPicture(std::int32_t colourGroup) {
  const Tavrin::stcCharacterShape shape = Tavrin::characterShape(0);
  MrwKey quad = boxKey(shape.width, shape.height, 0);
  quad.hitType = 0;
  quad.resource = -2;
  quad.colourAll(characterColour(0));
  MrwSet set;
  set.name = kCarriedGirlGroup;
  set.parts = {part("carried", 1, {quad}), heldItemPart()};
  if (colourGroup >= 0) endChainWith(set, 0, appendColourParts(set, colourGroup));
  for (const int motion : {kCarriedGirlMotion, kCarriedCoweringMotion})
    set.sequences.push_back(loopingSequence(motion, 0));
  return set;
}

// The facing mark: a light square high on the side the character faces, so that the player sees
// which way a throw goes and what is in front. Unmirrored (a positive motion), a character faces
// the world's growing x, which is the left of the screen: the picture's negative x.
constexpr float kFacingSide = -1.0f;
constexpr std::uint32_t kFacingMarkColour = 0xFFF0F0F0u;

MrwKey facingMarkKey(int type) {
  const Tavrin::stcCharacterShape shape = Tavrin::characterShape(type);
  const int side = type == 1 ? 18 : 12;
  const int inset = type == 1 ? 8 : 5;
  const int top = type == 1 ? 24 : 14;
  // Its middle inset from the front edge, its top `top` below the head.
  const float middle = kFacingSide * static_cast<float>(shape.width / 2 - inset - side / 2);
  MrwKey key;
  key.resource = -2;
  key.rect[2] = static_cast<std::int16_t>(side);
  key.rect[3] = static_cast<std::int16_t>(side);
  key.pivotX = static_cast<float>(side) / 2.0f - middle;
  key.pivotY = static_cast<float>(shape.height - top);
  key.priority = 1;
  key.colourAll(kFacingMarkColour);
  return key;
}

}  // namespace

std::uint32_t characterColour(int type) { return type == 1 ? 0xFF7A5A3Cu : 0xFF8C50E6u; }

MrwSet characterAnimeSet(int type, const std::string& name, std::int32_t liftGroup, std::int32_t heldSet,
                         std::int32_t colourGroup) {
  const Tavrin::stcCharacterShape shape = Tavrin::characterShape(type);
  // The body is drawn as an untextured quad of the character's colour.
  MrwKey body = boxKey(shape.width, shape.height, 0);
  body.resource = -2;
  body.colourAll(characterColour(type));
  MrwKey foot = boxKey(shape.width - 10, 10, 0);
  MrwKey follow = boxKey(shape.width + 2 * Tavrin::kFollowerReach, shape.height + Tavrin::kFollowerReach,
                         -Tavrin::kFollowerReach / 2);
  follow.hitBit = 1;  // a sensor
  MrwKey step0;
  step0.switchSel = static_cast<std::int16_t>(kCharacterFootstepSound);
  MrwKey step1 = step0;
  step1.frame = 30;
  // The load: "baggage" places and scales it, "lift" draws the picture its group selects.
  MrwKey baggage;
  baggage.y = -Tavrin::kCarriedCharacterHeight;
  baggage.priority = kCarriedPriority;
  MrwKey lift;
  lift.nested(liftGroup, kCarriedMotionParam, 0, true, false);
  lift.priority = kCarriedPriority;
  MrwKey released;
  released.frame = kThrowReleaseFrame;

  MrwSet set;
  set.name = name;
  // 0-1: body and foot; 2-4: the same with the footsteps; 5: the follower's box.
  set.parts = {part("body", 1, {body}), part("foot", -1, {foot}),       part("body", 3, {body}),
               part("foot", 4, {foot}), part("SE", -1, {step0, step1}), part("follow", -1, {follow})};
  // The giant's loads: 6-9 body, foot and the load; 10-14 the same with the footsteps; 15-18 the
  // throw, whose load goes at the release.
  constexpr std::int16_t kCarryRoot = 6;
  constexpr std::int16_t kCarryWalkRoot = 10;
  constexpr std::int16_t kThrowRoot = 15;
  if (type == 1) {
    const std::vector<MrwPart> loads = {part("body", 7, {body}),           part("foot", 8, {foot}),
                                        part("baggage", -1, {baggage}, 9), part("lift", -1, {lift}),
                                        part("body", 11, {body}),          part("foot", 12, {foot}),
                                        part("SE", 13, {step0, step1}),    part("baggage", -1, {baggage}, 14),
                                        part("lift", -1, {lift}),          part("body", 16, {body}),
                                        part("foot", 17, {foot}),          part("baggage", -1, {baggage}, 18),
                                        part("lift", -1, {lift, released})};
    set.parts.insert(set.parts.end(), loads.begin(), loads.end());
  } else if (heldSet >= 0) {
    // 6: the item she holds, beside her body and foot in every motion but the follower's box.
    set.parts[1].sibling = 6;
    set.parts[4].sibling = 6;
    set.parts.push_back(heldItemPart());
    bindHeldItemParts(set, heldSet);
  }
  // A facing mark beside every body part, drawn after it (a part reached from two sequences
  // would not make a tree, so each body gets its own).
  const std::size_t parts = set.parts.size();
  for (std::size_t i = 0; i < parts; ++i) {
    if (set.parts[i].tag != "body") continue;
    const auto mark = static_cast<std::int16_t>(set.parts.size());
    set.parts.push_back(part("face", set.parts[i].sibling, {facingMarkKey(type)}));
    set.parts[i].sibling = mark;
  }
  // Her colour parts end the chains of her standing and walking bodies.
  if (type == 0 && colourGroup >= 0) {
    const std::int16_t colour = appendColourParts(set, colourGroup);
    endChainWith(set, 0, colour);
    endChainWith(set, 2, colour);
  }
  for (const Tavrin::stcCharacterMotionLength& m : Tavrin::characterMotions()) {
    MrwSequence sequence;
    sequence.id = static_cast<std::uint16_t>(m.motion);
    sequence.rootPart = m.motion == Tavrin::kFollowerMotion ? 5 : (isWalk(m.motion) ? 2 : 0);
    if (type == 1 && isCarry(m.motion)) {
      sequence.rootPart = m.motion == kThrowMotion ? kThrowRoot : (isWalk(m.motion) ? kCarryWalkRoot : kCarryRoot);
    }
    if (m.frames == 0) {
      sequence.segments = {{0, 1, 0, 0}, {59, 2, 0, 0}};  // loops for ever
    } else {
      sequence.segments = {{0, 0, 0, 0}, {static_cast<std::uint32_t>(m.frames - 1), 8, 0, 0}};
    }
    set.sequences.push_back(sequence);
  }
  return set;
}

namespace {

// Appends the parts of a gimmick's own set to a picture set, without its hit boxes and sound keys,
// and returns the index the copy of the root of its motion (or, without it, of its first motion)
// has there (-1: the set has none).
std::int16_t appendGimmickPicture(MrwSet& picture, const MrwSet& own, int motion) {
  const auto offset = static_cast<std::int16_t>(picture.parts.size());
  if (picture.meshes.empty()) picture.meshes = own.meshes;
  if (picture.markers.empty()) picture.markers = own.markers;
  for (MrwPart copy : own.parts) {
    if (copy.child >= 0) copy.child = static_cast<std::int16_t>(copy.child + offset);
    if (copy.sibling >= 0) copy.sibling = static_cast<std::int16_t>(copy.sibling + offset);
    // Hit boxes would become part of the character's body, sound keys would sound in his or her
    // hands, and resource indices of the gimmick's own bank name other resources in the
    // characters'.
    if (copy.tag == "SE") copy.tag.clear();
    for (MrwKey& key : copy.keys) {
      key.hitType = 0;
      key.hitBit = 0;
      key.switchSel = 0;
      key.subTex = -1;
      if (key.resource >= 0) key.resource = -1;
    }
    picture.parts.push_back(std::move(copy));
  }
  const MrwSequence* shown = own.sequences.empty() ? nullptr : &own.sequences.front();
  for (const MrwSequence& sequence : own.sequences) {
    if (sequence.id == std::abs(motion)) shown = &sequence;
  }
  if (shown == nullptr || shown->rootPart >= own.parts.size()) return -1;
  return static_cast<std::int16_t>(shown->rootPart + offset);
}

}  // namespace

CarriedPicture carriedGimmickPicture(const MrwSet& own, int motion, int animeId) {
  CarriedPicture picture;
  char group[16];
  std::snprintf(group, sizeof group, "%06d", animeId + 100000);
  picture.group = group;
  picture.set.name = group;
  // The first part moves the gimmick's tree, drawn around its place, from the height a carried
  // character is held at (the "baggage" layer's) to the height an object is held at.
  MrwKey lift;
  lift.y = Tavrin::kCarriedCharacterHeight - Tavrin::kCarriedObjectHeight;
  picture.set.parts.push_back(part("carried", -1, {lift}));
  picture.set.parts[0].child = appendGimmickPicture(picture.set, own, motion);
  picture.set.sequences.push_back(loopingSequence(kCarriedGimmickMotion, 0));
  return picture;
}

MrwSet heldItemSet(const std::vector<HeldItem>& items) {
  MrwSet set;
  set.name = kHeldItemSetName;
  // Motion 0, shown once she has put her item down, draws nothing.
  set.parts.push_back(part("held", -1, {MrwKey{}}));
  set.sequences.push_back(loopingSequence(0, 0));
  for (const HeldItem& item : items) {
    const int motion = kHeldItemFirstMotion + std::abs(item.motion) % 100;
    const bool known = std::any_of(set.sequences.begin(), set.sequences.end(),
                                   [motion](const MrwSequence& s) { return s.id == motion; });
    if (known) continue;
    const auto root = static_cast<std::uint16_t>(set.parts.size());
    set.parts.push_back(part("held", -1, {MrwKey{}}));
    set.parts[root].child = appendGimmickPicture(set, item.own, item.motion);
    set.sequences.push_back(loopingSequence(motion, root));
  }
  std::stable_sort(set.sequences.begin(), set.sequences.end(),
                   [](const MrwSequence& a, const MrwSequence& b) { return a.id < b.id; });
  return set;
}

CharacterBank characterBank(const std::vector<std::pair<int, std::string>>& characters,
                            const std::vector<CarriedPicture>& carried, const std::vector<HeldItem>& held) {
  CharacterBank bank;
  // Resources: the characters' sets, the girl's picture, the further pictures, the held items'
  // set, the colour parts' picture, then the group tables "lift", "r01" and "r06".
  const auto girl = static_cast<std::int32_t>(characters.size());
  const std::int32_t heldSet = girl + 1 + static_cast<std::int32_t>(carried.size());
  const std::int32_t colourSet = heldSet + 1;
  const std::int32_t liftGroup = colourSet + 1;
  const std::int32_t colourGroup = liftGroup + 1;
  for (const auto& [type, name] : characters)
    bank.sets.push_back(characterAnimeSet(type, name, liftGroup, heldSet, colourGroup));
  MrwGroup lift;
  lift.name = "lift";
  bank.sets.push_back(carriedGirlPicture(colourGroup));
  bindHeldItemParts(bank.sets.back(), heldSet);
  // The empty group shows nothing (a carried slime is drawn by itself).
  lift.entries = {mrwGroupEntry(kCarriedGirlGroup, girl), mrwGroupEntry("", -1)};
  for (const CarriedPicture& picture : carried) {
    lift.entries.push_back(mrwGroupEntry(picture.group, static_cast<std::int32_t>(bank.sets.size())));
    bank.sets.push_back(picture.set);
  }
  bank.sets.push_back(heldItemSet(held));
  bank.sets.push_back(colourPartSet());
  bank.groups.push_back(lift);
  // With colour (states 2 and 3) her colour parts show; the other groups name nothing.
  MrwGroup plain;
  plain.name = kPlainColourLayer;
  plain.entries = {mrwGroupEntry("r02", colourSet), mrwGroupEntry("r03", colourSet)};
  MrwGroup flower;
  flower.name = kFlowerColourLayer;
  flower.entries = {mrwGroupEntry("r12", colourSet), mrwGroupEntry("r13", colourSet)};
  bank.groups.push_back(plain);
  bank.groups.push_back(flower);
  return bank;
}

}  // namespace tools
