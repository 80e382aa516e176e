/*
 * Turns the water amount into fill and frame sprites for five segments of 20 percent each.
 */
#include "game/character/WaterGauge.h"

namespace Tavrin {

std::vector<stcGaugeSprite> waterGaugeSprites(int waterAmount, int fillHeight) {
  constexpr float kSegmentX[5] = {866.0f, 826.0f, 786.0f, 746.0f, 706.0f};
  std::vector<stcGaugeSprite> out;
  const int percent = waterAmount * 100 / 500;
  const float h = static_cast<float>(fillHeight);
  for (int i = 0; i < 5; ++i) {
    const int q = percent - 20 * i;
    if (q >= 1 && h > 0.0f) {
      const float m = q < 20 ? static_cast<float>(q) / 20.0f : 1.0f;
      // At water 250, percent is 50 and segment 2 has q 10, so o is 32 and both the quad and its
      // texture lose their top 32 pixels.
      const float o = (1.0f - m) * 28.0f + 18.0f;
      out.push_back(stcGaugeSprite{false, kSegmentX[i], o + 14.0f, 64.0f, h - o, 0.0f, o / h, 1.0f, 1.0f});
    }
    out.push_back(stcGaugeSprite{true, kSegmentX[i], 14.0f, 64.0f, 64.0f, 0.0f, 0.0f, 1.0f, 1.0f});
  }
  return out;
}

}  // namespace Tavrin
