#pragma once
// What the tests of the kinds of player action share: a girl's animation whose motions can be
// given the lengths the game's data has (the stand-in's own table knows only the walking set), and
// an 18-word value block that starts all unset.
#include <array>
#include <cstdlib>
#include <map>

#include "game/MapGimmickRecord.h"
#include "game/character/Action.h"
#include "game/character/CharacterAnime.h"
#include "game/world/TimeChannels.h"

namespace Tavrin::actiontest {

class clsMotionLengthAnime : public clsCharacterAnimeStandIn {
 public:
  clsMotionLengthAnime() : clsCharacterAnimeStandIn(0) {}

  // Motions of this table play for the given frames (0: without end); the others as the
  // stand-in plays them.
  std::map<int, int> lengths;

  void setSpeed(float s) override {
    clsCharacterAnimeStandIn::setSpeed(s);
    speed = s;
  }
  void setTimeChannel(stcTimeScaleNode* c) override {
    clsCharacterAnimeStandIn::setTimeChannel(c);
    channel = c;
  }
  int getCurrentKey() const override {
    const int length = lengthOf(getMotion());
    if (length < 0) return clsCharacterAnimeStandIn::getCurrentKey();
    return length > 0 && getFrame() >= static_cast<float>(length - 1) ? kAnimeKeyEnd : 0;
  }
  void update(bool animate) override {
    const int length = lengthOf(getMotion());
    if (length < 0) {
      clsCharacterAnimeStandIn::update(animate);
      return;
    }
    if (!animate || !isLoaded()) return;
    const float scale = calcTimeScale(channel);
    if (scale <= 0.0f) return;
    float f = getFrame() + speed / scale;
    if (length > 0 && f > static_cast<float>(length - 1)) f = static_cast<float>(length - 1);
    setFrame(f);
  }

  float speed = 1.0f;
  stcTimeScaleNode* channel = nullptr;

 private:
  int lengthOf(int motion) const {
    const auto found = lengths.find(std::abs(motion));
    return found == lengths.end() ? -1 : found->second;
  }
};

struct stcValues {
  std::array<int, kActionValueCount> v;
  stcValues() { v.fill(ARG_NULL_VALUE); }
  stcValues& set(int n, int value) {
    v[static_cast<std::size_t>(n)] = value;
    return *this;
  }
  const int* data() const { return v.data(); }
};

}  // namespace Tavrin::actiontest
