#pragma once
// The animated figure (kind 7): an animated gimmick without a body that stands in the background
// layer 0 and picks its walking or standing animation by the direction it faces. Main thread only.
#include <cstdint>

#include "game/gimmick/MapGimmickAnime.h"

namespace Tavrin {

class clsMapGimmick_MF_Anime : public clsMapGimmick_Anime {};

class clsMapGimmick_MF_Character : public clsMapGimmick_MF_Anime {
 public:
  // The animated gimmick's update, then the motion of its group that the direction picks.
  void update() override;
  // Layer 0, at the record's position as it is stored.
  void init(clsMap* map, const stcMapGimmick* record) override;
  // The actions' and triggers' drawing and the picture where the update placed it, without
  // parallax or culling.
  void draw() override;
  // The body is never rebuilt from the frames: while marked dirty, a figure without a sequence
  // loses its body and that is all.
  void updateBody() override;
  void updateAnimeBounds() override {}

  std::uint8_t hasSequence = 0;
  // Degrees; nothing turns a figure.
  std::int32_t direction = -45;
};

// The motion a figure facing `degrees` (-180 to 180) shows for its current motion: each of the
// groups {100, 110} and {120, 130} (either sign) has a motion per quarter of the directions, the
// mirrored ones on the side beyond +-90; a motion of another group, or a direction outside the
// range, stays as it is.
int figureMotion(int current, int degrees);

}  // namespace Tavrin
