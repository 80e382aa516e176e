#pragma once
// The shape gimmick (kind 2): an invisible polygon body built from the record's corner points,
// used for walls, slopes and sensors. Each enabling rebuilds the body at the record's position
// and angle; disabling destroys it. Main thread only; the map owns the gimmick.
#include "game/gimmick/Gimmick.h"

namespace Tavrin {

enum eSHAPE_TYPE {
  SHAPE_TYPE_BOX = 1,   // from the position to points pair 1
  SHAPE_TYPE_QUAD = 2,  // the four points pairs
};

class clsMapGimmic_Shape : public clsGimmick {
 public:
  void setEnable(bool on) override;
  void init(clsMap* map, const stcMapGimmick* record) override;

  // The body of the record's shape at the record's place and angle; a shape type other than box
  // or quadrilateral builds nothing.
  void buildShapeBody();
};

// The four corners in pixels relative to the record's position (points are stored negated); false
// for a shape type other than box or quadrilateral.
bool shapeCorners(const stcMapGimmick& record, b2Vec2 (&out)[4]);

}  // namespace Tavrin
