#pragma once
// Where a bookshelf's call markers stand: the k-th marker of a shelf with n slots to fill (1 to 4)
// is shifted this many pixels along the world's x (times the shelf's horizontal scale). The
// character places its markers by it, and shelf pictures draw their slots under them.
#include <array>
#include <cstddef>

namespace Tavrin {

constexpr int kShelfMarkerMostSlots = 4;
// The markers stand this many pixels above the shelf's place (times its vertical scale).
constexpr float kShelfMarkerRise = 100.0f;

// The shift of marker k (0 to n - 1) of a shelf with n slots to fill; 0 outside the table.
constexpr float shelfMarkerShift(int slots, int k) {
  constexpr std::array<std::array<float, kShelfMarkerMostSlots>, kShelfMarkerMostSlots + 1> kShifts = {{
      {0.0f, 0.0f, 0.0f, 0.0f},
      {13.0f, 0.0f, 0.0f, 0.0f},
      {40.0f, -7.0f, 0.0f, 0.0f},
      {55.0f, 12.0f, -31.0f, 0.0f},
      {79.0f, 35.0f, -7.0f, -52.0f},
  }};
  if (slots < 1 || slots > kShelfMarkerMostSlots || k < 0 || k >= slots) return 0.0f;
  return kShifts[static_cast<std::size_t>(slots)][static_cast<std::size_t>(k)];
}

}  // namespace Tavrin
