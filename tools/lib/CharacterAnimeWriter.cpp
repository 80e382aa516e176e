#include "tools/lib/CharacterAnimeWriter.h"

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

MrwPart part(const char* tag, std::int16_t sibling, std::vector<MrwKey> keys) {
  MrwPart p;
  p.tag = tag;
  p.sibling = sibling;
  p.keys = std::move(keys);
  return p;
}

bool isWalk(int motion) { return motion == 20 || motion == 1020; }

}  // namespace

MrwSet characterAnimeSet(int type, const std::string& name) {
  const Tavrin::stcCharacterShape shape = Tavrin::characterShape(type);
  // The body is drawn as an untextured quad of the character's colour.
  MrwKey body = boxKey(shape.width, shape.height, 0);
  body.resource = -2;
  body.colourAll(type == 1 ? 0xFF7A5A3Cu : 0xFF8C50E6u);
  MrwKey foot = boxKey(shape.width - 10, 10, 0);
  MrwKey follow = boxKey(shape.width + 2 * Tavrin::kFollowerReach, shape.height + Tavrin::kFollowerReach,
                         -Tavrin::kFollowerReach / 2);
  follow.hitBit = 1;  // a sensor
  MrwKey step0;
  step0.switchSel = static_cast<std::int16_t>(kCharacterFootstepSound);
  MrwKey step1 = step0;
  step1.frame = 30;

  MrwSet set;
  set.name = name;
  // 0-1: body and foot; 2-4: the same with the footsteps; 5: the follower's box.
  set.parts = {part("body", 1, {body}), part("foot", -1, {foot}),       part("body", 3, {body}),
               part("foot", 4, {foot}), part("SE", -1, {step0, step1}), part("follow", -1, {follow})};
  for (const Tavrin::stcCharacterMotionLength& m : Tavrin::characterMotions()) {
    MrwSequence sequence;
    sequence.id = static_cast<std::uint16_t>(m.motion);
    sequence.rootPart = m.motion == Tavrin::kFollowerMotion ? 5 : (isWalk(m.motion) ? 2 : 0);
    if (m.frames == 0) {
      sequence.segments = {{0, 1, 0, 0}, {59, 2, 0, 0}};  // loops for ever
    } else {
      sequence.segments = {{0, 0, 0, 0}, {static_cast<std::uint32_t>(m.frames - 1), 8, 0, 0}};
    }
    set.sequences.push_back(sequence);
  }
  return set;
}

}  // namespace tools
