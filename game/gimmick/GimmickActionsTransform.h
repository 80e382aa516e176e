#pragma once
// The stage's general mover: one object tweened from where it is to a place, by an angle and to a
// scale over a number of frames with an easing curve, optionally into another physics layer.
// While it moves it carries the characters and dynamic gimmicks standing on it, and it stops early
// when it runs into one of up to four named gimmicks. Main thread only; the action belongs to its
// owner gimmick and the objects it moves to the map.
#include <cstdint>

#include "game/gimmick/GimmickAction.h"
#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

// The move a run describes.
struct stcTransformParam {
  clsObjectRef<clsObject> target;
  clsObjectRef<clsObject> base;
  bool moveX = false;
  bool moveY = false;
  bool moveZ = false;
  clsVector3 startPosition{0.0f, 0.0f, 0.0f, 1.0f};
  clsVector3 endPosition{0.0f, 0.0f, 0.0f, 1.0f};
  bool rotate = false;
  float startAngle = 0.0f;
  float endAngle = 0.0f;
  bool scaleChange = false;
  clsVector3 startScale{0.0f, 0.0f, 0.0f, 1.0f};
  clsVector3 endScale{0.0f, 0.0f, 0.0f, 1.0f};
  bool layerChange = false;
  std::int32_t layer = 0;
  stcFrameCounter counter;  // time channel B
  float duration = 0.0f;    // 2-frame units
  std::int32_t stopIds[4] = {-1, -1, -1, -1};
  std::int32_t curve = 0;
};

// Whether the mover's hit-area box (of its current motion at its scale) placed at `at` overlaps a
// fixture of a map gimmick whose local id is one of the count ids (-1 = none). Only a gimmick with
// an animation has that box: any other mover never meets a stop gimmick.
bool moverTouchesStopGimmick(const clsObject& mover, const clsVector3& at, const std::int32_t* stopIds, int count);

// 4: moves, turns and scales its target; a run while a move is under way is refused. The common
// effects follow when the move ends.
class clsGimmickAction_Transform : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  // The frame at which the move ends: twice the duration, whole frames.
  int endFrame() const;

  stcTransformParam param;
  bool transformActive = false;

 private:
  void carry(const clsVector3& from, const clsVector3& to) const;
};

}  // namespace Tavrin
