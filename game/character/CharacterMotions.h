#pragma once
// The characters' motions and shapes as their animation data has them: each motion's length in
// frames (0: it loops) and each type's body box. The stand-in animation object plays by them and
// the tools write the characters' animation sets from them, so both agree.
#include <span>

namespace Tavrin {

struct stcCharacterMotionLength {
  int motion;
  int frames;  // 0 = the motion loops and never ends
};

struct stcCharacterShape {
  int width;   // pixels, centred on the character's x
  int height;  // pixels, up from its feet
};

// Ascending by motion.
std::span<const stcCharacterMotionLength> characterMotions();
// The body box of a type (0 girl, 1 giant; any other type the girl's).
stcCharacterShape characterShape(int type);

// The motion that shapes the follower body, and how far its sensor reaches around the body.
constexpr int kFollowerMotion = 9000;
constexpr int kFollowerReach = 60;
// How far above the giant's feet what he carries is held (pixels): a character, anything else.
// His animation draws its picture of the load there.
constexpr float kCarriedCharacterHeight = 130.0f;
constexpr float kCarriedObjectHeight = 200.0f;
// The frames of a motion the table lacks.
constexpr int kDefaultMotionLength = 30;

// The frame count of |motion| (0 loops).
int characterMotionLength(int motion);

}  // namespace Tavrin
