#pragma once
// What a body built from an animation's hit areas reads of the animation: the part tree of an
// animation set, the keys of its parts, its sequences and the other sets of the same bank. An
// animation object fills it from its bank's records (animeHitAreaSource, AnimeHitArea.h); tests
// may build it by hand. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Tavrin {

// One key of a part: what a hit area needs of it.
struct stcHitAreaKey {
  std::uint32_t frame = 0;
  std::int32_t resource = -1;  // 0 or above: a resource of the bank, maybe a nested animation set
  std::int16_t animeId = 0;    // the nested set's sequence id (with a nested-set resource)
  std::int16_t width = 0;      // hit rectangle (box) or diameter (circle), pixels
  std::int16_t height = 0;
  float pivotX = 0.0f;
  float pivotY = 0.0f;
  float x = 0.0f;  // position relative to the parent part, pixels
  float y = 0.0f;
  float scaleX = 100.0f;  // percent
  float scaleY = 100.0f;
  float rotation = 0.0f;  // degrees
  std::uint8_t lerp = 0;  // interpolation type toward the next key
  std::uint16_t lerpParam = 0;
  std::uint8_t hitType = 0;  // 1 box, 2 or 3 circle, anything else none
  std::uint8_t hitBit = 0;   // non-zero makes the fixture a sensor
};

// One part of the layer tree. A fixture's user data points to its part, whose first 8 bytes are
// the part's tag.
struct stcHitAreaPart {
  char tag[8] = {};
  std::int16_t firstChild = -1;
  std::int16_t nextSibling = -1;
  std::uint32_t firstKey = 0;
  std::uint16_t keyCount = 0;
  // The bank's own part record this part was read from (its first 8 bytes are the tag too): a
  // fixture points at it when set, so that its part outlives any copy of the set.
  const void* record = nullptr;
};
static_assert(offsetof(stcHitAreaPart, tag) == 0);

struct stcHitAreaSequence {
  std::uint16_t id = 0;
  std::uint16_t rootPart = 0;
};

struct stcHitAreaSet {
  std::vector<stcHitAreaPart> parts;
  std::vector<stcHitAreaKey> keys;
  std::vector<stcHitAreaSequence> sequences;

  const stcHitAreaSequence* findSequence(int id) const;
};

// The animation object's current entry: its set, the bank's other sets by resource index (null
// when a resource is not an animation set), its frame and its motion (sequence id; a negative
// motion mirrors).
struct stcHitAreaSource {
  const stcHitAreaSet* set = nullptr;
  std::function<const stcHitAreaSet*(int resource)> bankSet;
  float frame = 0.0f;
  int motion = 0;
};

// The key values of a part at frame f (keys interpolated as the bank's interpolation types say);
// false when the part has no keys.
bool hitAreaKeyAt(const stcHitAreaSet& set, const stcHitAreaPart& part, float f, stcHitAreaKey& out);

}  // namespace Tavrin
