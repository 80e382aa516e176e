#pragma once
// The layout of the girl's water gauge: five segments right to left on the 960 x 544 screen, each
// a frame with a fill that rises with its fifth of the water. Plain values.
#include <vector>

namespace Tavrin {

struct stcGaugeSprite {
  bool frame;  // the frame texture, else the fill texture
  float x;
  float y;
  float width;
  float height;
  float u0;
  float v0;
  float u1;
  float v1;
};

// The sprites in draw order (per segment its fill, when it has water, then its frame); fillHeight
// is the fill texture's height in pixels.
std::vector<stcGaugeSprite> waterGaugeSprites(int waterAmount, int fillHeight);

bool isGlassFloorSequence(int animeSeq);

}  // namespace Tavrin
