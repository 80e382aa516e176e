#pragma once
// The camera of a running stage. Each frame it decides which part of the world the 960 x 544
// logical screen shows and how far it is zoomed out: it follows the target list of the controlled
// character, widens its view to keep every target in sight, lets the player look around (right
// stick, or a mouse drag while "Triangle" is held), stays inside the map rectangle, and lays a
// look offset, a shake and scripted moves on top. It then gives orthographic camera 0 the zoom
// (that camera stays centred on the origin: world objects are drawn relative to the view position)
// and places sound listener 0.
//
// Ownership: the stage task and the memory-scene task each own one camera; g_mapCamera names the
// one that is live (set by reset, cleared by release or destruction of that camera). The camera
// holds its targets' objects by reference: an entry whose object is gone counts for nothing and
// leaves its list at the next update. Timed activities (scripted moves, follow-rate ramps) count on time
// channel 0; look moves and shakes count whole frames. Main thread only.
#include <vector>

#include "game/world/FrameCounter.h"
#include "game/world/ObjectBase.h"
#include "game/world/ObjectRef.h"
#include "game/world/Transition.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

class clsMap;
class clsBox2DRender;

// One entry of a target list: the object's position (or the origin without object) plus the
// offset plus the dynamic offset, which the camera itself writes for falling characters. An entry
// whose object is gone counts for nothing and leaves the list at the next update.
struct stcCameraTarget {
  clsObjectRef<clsObjectBase> object;
  clsVector3 offset;
  clsVector3 dynamicOffset;
  int lifetime = -1;  // frames left; -1 = until removed

  // Lifetime -1 and no dynamic offset; callers may set another lifetime before adding the entry.
  [[nodiscard]] static stcCameraTarget init(clsObjectBase* object, const clsVector3& offset);
};

// A look offset moving linearly from start to target over duration whole frames (0 = idle).
struct stcCameraLook {
  stcCameraLook() = default;
  explicit stcCameraLook(const clsVector3& value) : current(value), target(value), start(value) {}
  // One frame: the count grows, current follows; at the end current = target and it goes idle.
  void step();

  clsVector3 current;
  clsVector3 target;
  clsVector3 start;
  int count = 0;
  int duration = 0;
};

// Adds nothing to the object base: the kind of object the camera is.
class clsCamera : public clsObjectBase {};

class clsMapCamera : public clsCamera {
 public:
  static constexpr float kDefaultFollowRate = 0.05f;
  static constexpr int kListCount = 2;

  clsMapCamera();
  ~clsMapCamera() override;

  // Clears g_mapCamera only when it names this camera; ends the camera's life as any object's
  // release does, so that every reference to it reads null until the next reset.
  void release() override;
  void setup() override {}
  // The per-frame step (stage task's update, before the map and the characters).
  void update() override;
  // Stores the position, moves a body (if any) there and stops it, gives orthographic camera 0
  // its ortho bounds and the zoom of the view position, and places sound listener 0.
  void setPosition(const clsVector3& position, bool keepVelocity) override;
  virtual void reserved64() {}
  // {minX, minY, maxX, maxY} in world pixels around the view position.
  virtual stcIntRect getViewRect() const;
  // Position + smoothed look + shake offset.
  virtual clsVector3 getViewPosition() const;

  // Puts every field to its start value, stores the map, sets near 0 / far 100 on orthographic
  // camera 0, clears both target lists and makes this camera g_mapCamera; the framework's text
  // and sprite hooks then follow whichever camera is live. Stage set-up: the camera's init, after
  // which a released camera lives again.
  void reset(clsMap* map);
  // Where one follow step of rate would take the camera; the camera does not move.
  clsVector3 calcFollowPosition(float rate);

  // listIndex 0 or 1, or -1 for both; other indexes add nothing.
  void addTarget(int listIndex, const stcCameraTarget& target);
  // Objects of kind 0 (plain objects, cameras) are not taken.
  void addTargetObject(clsObjectBase* object);
  void addTargetObjectAt(int listIndex, clsObjectBase* object, const clsVector3& offset);
  // Removes every entry of object from the list (-1 = both).
  void removeTarget(int listIndex, const clsObjectBase* object);
  // removeTarget from both lists (the older name some callers use).
  void removeTargetsOf(const clsObjectBase* object) { removeTarget(-1, object); }
  void clearTargets();
  const std::vector<stcCameraTarget>& targets(int listIndex) const { return targets_[listIndex]; }

  // Moves look offset listIndex (negative = both) to position over frames whole frames, or at
  // once for 0.
  void setLook(int listIndex, const clsVector3& position, int frames);
  const stcCameraLook& look(int listIndex) const { return looks_[listIndex]; }
  clsVector3 smoothedLook() const { return smoothedLook_; }

  // The offset is vectorPositive x |sin| while the sine is above 0, else vectorOther x |sin|;
  // period <= 0 counts as 1, duration -1 shakes until stopShake.
  void startShake(const clsVector3& vectorOther, const clsVector3& vectorPositive, int period, int duration);
  void stopShake();
  // Advances the shake by one frame and returns its offset.
  clsVector3 calcShakeOffset();
  clsVector3 shakeOffset() const { return shakeOffset_; }
  bool isShaking() const { return shakeCounter_ != -1; }

  // A scripted move from the current position over frames frames (on time channel 0) with the
  // power curve; frames <= 0 stores the position at once. moveToVia goes through the midpoint in
  // frames / 2 frames, then to the end with the opposite curve.
  void moveTo(const clsVector3& position, int frames, float curve);
  void moveToVia(const clsVector3& position, int frames, float curve);
  bool isMoving() const { return moveTween_.counter.running; }

  // point relative to the view position in x and y; z kept, w 1.
  clsVector3 toCameraOffset(const clsVector3& point) const;
  // The same for count points of three floats (x, y, z) each; out may be in.
  void toCameraOffsets(float* out, const float* in, int count) const;

  // The list index of the controlled character (the map's controlled type; negative counts as 0).
  int controlledIndex() const;

  // Fields other parts of the game read and write directly.
  float nearZ_ = 0.0f;
  float farZ_ = 100.0f;
  float followRate_ = kDefaultFollowRate;
  bool zoomOverride_ = false;
  float zoomOverrideZ_ = 0.0f;
  clsVector3 limitMax_;  // upper corner of the map rectangle (x, y)
  clsVector3 limitMin_;  // lower corner of the map rectangle (x, y)
  float zoomMin_[kListCount] = {1.0f, 1.0f};
  float zoomMax_[kListCount] = {100.0f, 100.0f};
  int scrollScaleX_ = 5;
  int scrollScaleY_ = 5;
  // The zoom factor the last follow wanted before its bounds were applied.
  float zoomNeeded_ = 1.0f;
  // Fades followRate_ from followRateFrom_ to followRateTo_ while it runs.
  stcFrameCounter followRateRamp_;
  float followRateFrom_ = 0.0f;
  float followRateTo_ = 0.0f;

 private:
  void stepFollowRateRamp();
  // The follow rate of this frame, writing the dynamic offsets of moving characters.
  float watchCharacters(std::vector<stcCameraTarget>& list);
  void stepLifetimes();
  void stepMove(clsVector3& pos);
  // The right stick, or the mouse drag while "Triangle" is held; (0, 0) without input.
  void readLookAround(int& sx, int& sy);
  // One leg of a scripted move on time channel 0, its counter stepped once at once.
  void startMoveLeg(const clsVector3& from, const clsVector3& to, float curve, int frames);

  std::vector<stcCameraTarget> targets_[kListCount];
  clsVector3 shakeVectorPositive_;
  clsVector3 shakeVectorOther_;
  int shakeCounter_ = -1;
  int shakePeriod_ = 0;
  int shakeDuration_ = 0;
  clsVector3 shakeOffset_;
  stcCameraLook looks_[kListCount];
  clsVector3 smoothedLook_;
  // The leg of a scripted move that runs now: to the midpoint or the end.
  clsTransition<clsVector3> moveTween_;
  clsVector3 moveEnd_;
  int secondHalfFrames_ = 0;
  bool moveViaMidpoint_ = false;
  clsMap* map_ = nullptr;
  bool dragActive_ = false;
  int dragStartX_ = 0;
  int dragStartY_ = 0;
};

// The camera that is live now, or null.
extern clsMapCamera* g_mapCamera;

// Gives the debug renderer of a layer's world the live camera's view position and the layer's draw
// depth (its depth in g_mapLayerDepths minus 4, or minus 14 for layer 3).
void placeDebugRendererForCamera(clsBox2DRender& render);

}  // namespace Tavrin
