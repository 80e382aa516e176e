/*
 * Chooses a figure's motion from its direction after the animated gimmick's own update has run.
 * Its updateBody removes a body but builds none.
 */
#include "game/gimmick/MapGimmickFigure.h"

#include <cstdlib>

namespace Tavrin {

int figureMotion(int current, int degrees) {
  const long long m = std::llabs(static_cast<long long>(current));
  int group = 0;
  if (m == 100 || m == 110) {
    group = 100;
  } else if (m == 120 || m == 130) {
    group = 120;
  } else {
    return current;
  }
  // The quarter picks the variant and the sign the side: from 100, 120 degrees gives -110, 45
  // gives 110, -45 gives 100 and -120 gives -100.
  if (degrees >= 90 && degrees <= 180) return -(group + 10);
  if (degrees >= 0 && degrees < 90) return group + 10;
  if (degrees >= -90 && degrees < 0) return group;
  if (degrees >= -180 && degrees < -90) return -group;
  return current;
}

void clsMapGimmick_MF_Character::init(clsMap* map, const stcMapGimmick* record) {
  clsMapGimmick_Anime::init(map, record);
  setLayer(0, false);
  // A figure's record keeps its position as it stands, unlike every other kind.
  setPosition(clsVector3{static_cast<float>(record->posX), static_cast<float>(record->posY),
                         static_cast<float>(record->depthOffset), 1.0f},
              false);
  hasSequence = sequence != 0 ? 1 : 0;
}

void clsMapGimmick_MF_Character::update() {
  clsMapGimmick_Anime::update();
  const int current = getAnimeMotion();
  const int chosen = figureMotion(current, direction);
  if (chosen != current) setAnimeSeq(chosen);
}

void clsMapGimmick_MF_Character::draw() {
  // Skips the animated gimmick's draw, so the picture stays where update placed it, with no
  // parallax and no view test.
  clsGimmick::draw();
  if (getAnimeMotion() != 0 && isVisible()) actor()->applyTransform();
}

void clsMapGimmick_MF_Character::updateBody() {
  if (bodyDirty != 0 && (sequence == 0 || hasSequence == 0)) destroyBody();
}

}  // namespace Tavrin
