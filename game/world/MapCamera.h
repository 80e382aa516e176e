#pragma once
// The least of the map camera that the map and the objects rely on: its limits and its target
// lists. The camera itself is built on this. Main thread only.
#include "game/world/WorldMath.h"

namespace Tavrin {

class clsObjectBase;

class clsMapCamera {
 public:
  clsMapCamera() = default;
  clsMapCamera(const clsMapCamera&) = delete;
  clsMapCamera& operator=(const clsMapCamera&) = delete;
  virtual ~clsMapCamera() = default;

  // Removes object from every target list.
  virtual void removeTargetsOf(const clsObjectBase*) {}
  virtual void setLook(int, const clsVector3&, int) {}

  clsVector3 limitMax_;
  clsVector3 limitMin_;
  // The lower and upper bounds the map sets at its start.
  clsVector3 lowerBound_;
  clsVector3 upperBound_;
};

}  // namespace Tavrin
