/*
 * Plays a character's motions without pictures, counting frames and offering plain boxes as hit
 * areas. The type picks the body size and the motion table, and setType builds the shapes from
 * them. Players must be attached before update moves the frame or the layer setters store
 * anything. update advances the frame, getCurrentKey reads the motion's end from it, and
 * hitAreaSource hands it out with the motion and the shapes.
 */
#include "game/character/CharacterAnime.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

// A box part from (pivotX - width, pivotY - height) to (pivotX, pivotY) in the part's frame.
int addBoxPart(stcHitAreaSet& set, const char* tag, int width, int height, int bottom, bool sensor) {
  stcHitAreaPart part;
  const stcTag8 t = makeTag8(tag);
  std::memcpy(part.tag, t.data(), sizeof part.tag);
  part.firstKey = static_cast<std::uint32_t>(set.keys.size());
  part.keyCount = 1;
  stcHitAreaKey key;
  key.hitType = 1;
  key.hitBit = sensor ? 1 : 0;
  key.width = static_cast<std::int16_t>(width);
  key.height = static_cast<std::int16_t>(height);
  // Centres the box on x = 0: a width of 40 gives a pivot of 20 and a span from -20 to 20.
  key.pivotX = static_cast<float>(width) / 2.0f;
  key.pivotY = static_cast<float>(bottom + height);
  set.keys.push_back(key);
  set.parts.push_back(part);
  return static_cast<int>(set.parts.size()) - 1;
}

}  // namespace

clsCharacterAnimeStandIn::clsCharacterAnimeStandIn(int type) { setType(type); }

void clsCharacterAnimeStandIn::setType(int type) {
  type_ = type == 1 ? 1 : 0;
  // Starts from an empty set, since everything below appends; a second call would otherwise keep
  // the old type's boxes and sequences.
  shapes_ = stcHitAreaSet{};
  const stcCharacterShape size = characterShape(type_);
  bodyWidth_ = size.width;
  bodyHeight_ = size.height;
  // Parts 0 and 1 form the body tree ("body" with "foot" as its sibling); part 2 the follower.
  const int body = addBoxPart(shapes_, "body", size.width, size.height, 0, false);
  const int foot = addBoxPart(shapes_, "foot", size.width - 10, 10, 0, false);
  shapes_.parts[static_cast<std::size_t>(body)].nextSibling = static_cast<std::int16_t>(foot);
  // The reach is added on both sides but split between top and bottom: a reach of 20 would make
  // the box 40 wider and 20 taller, 10 of that below the feet.
  const int follower = addBoxPart(shapes_, "follow", size.width + 2 * kFollowerReach, size.height + kFollowerReach,
                                  -kFollowerReach / 2, true);
  for (const stcCharacterMotionLength& m : characterMotions()) {
    const int root = m.motion == kFollowerMotion ? follower : body;
    shapes_.sequences.push_back(
        stcHitAreaSequence{static_cast<std::uint16_t>(m.motion), static_cast<std::uint16_t>(root)});
  }
}

void clsCharacterAnimeStandIn::setup(int, int, const int*, int, int motion) {
  entry_ = 0;
  motion_ = motion;
  frame_ = 0.0f;
}

void clsCharacterAnimeStandIn::setMotion(int motion) {
  // Setting the running motion again does not restart it, but a flipped sign counts as another
  // motion and starts at frame 0.
  if (motion == motion_) return;
  motion_ = motion;
  frame_ = 0.0f;
}

int clsCharacterAnimeStandIn::motionLength(int motion) const { return characterMotionLength(motion); }

int clsCharacterAnimeStandIn::getCurrentKey() const {
  const int length = motionLength(motion_);
  // Frames count from 0, so a motion of 30 frames ends at 29; one of length 0 loops and never
  // reports an end.
  if (length > 0 && frame_ >= static_cast<float>(length - 1)) return kAnimeKeyEnd;
  return 0;
}

void clsCharacterAnimeStandIn::update(bool animate) {
  if (!animate || !loaded_) return;
  const float scale = calcTimeScale(channel_);
  // The scale divides the speed, so 2 plays at half pace; zero or less holds the frame and never
  // reaches the division.
  if (scale <= 0.0f) return;
  const int length = motionLength(motion_);
  frame_ += speed_ / scale;
  if (length > 0) {
    if (frame_ > static_cast<float>(length - 1)) frame_ = static_cast<float>(length - 1);
  } else if (frame_ >= 60.0f) {
    // Keeps the part beyond 60, so 60.5 goes on at 0.5 and the loop loses no time.
    frame_ = std::fmod(frame_, 60.0f);
  }
}

void clsCharacterAnimeStandIn::setLayerGroup(const char* layer, const char* group) {
  if (!loaded_) return;
  layerGroups[layer] = group;
}

void clsCharacterAnimeStandIn::setLayerVisible(const char* layer, bool on) {
  if (!loaded_) return;
  layerVisible[layer] = on;
}

void clsCharacterAnimeStandIn::setLayerScale(const char* layer, float x, float y) {
  if (!loaded_) return;
  layerScales[layer] = {x, y};
}

void clsCharacterAnimeStandIn::fadeColor(int, std::uint32_t rgba, int frames, stcTimeScaleNode*) {
  // The stand-in has no pictures to fade: the target tint is taken at once.
  (void)frames;
  tint = rgba;
}

stcHitAreaSource clsCharacterAnimeStandIn::hitAreaSource() const {
  stcHitAreaSource source;
  source.set = &shapes_;
  source.frame = frame_;
  source.motion = motion_;
  return source;
}

stcIntRect clsCharacterAnimeStandIn::getHitAreaBox(float scaleX, float scaleY) const {
  // A mirrored (negative) x scale gives the same centred box; fractions are cut, so a half width
  // of 22.5 becomes 22.
  const int halfWidth = static_cast<int>(std::fabs(scaleX) * static_cast<float>(bodyWidth_) / 2.0f);
  const int height = static_cast<int>(scaleY * static_cast<float>(bodyHeight_));
  return stcIntRect{halfWidth, height, -halfWidth, 0};
}

std::string numberedName(const char* format, int n) {
  char text[16];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

}  // namespace Tavrin
