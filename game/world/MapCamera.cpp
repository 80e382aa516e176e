#include "game/world/MapCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/framework/Cursor.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/SoundManager.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/TimeChannels.h"
#include "game/world/Transition.h"
#include "source/Core/WholeNumber.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"

namespace Tavrin {

clsMapCamera* g_mapCamera = nullptr;

namespace {

constexpr float kScreenWidth = 960.0f;
constexpr float kScreenHeight = 544.0f;
// The view distance at zoom factor 1: the orthographic zoom is 50 / distance.
constexpr float kUnitDistance = 50.0f;
constexpr int kLadderActionId = 3020;

clsVector3 point(float x, float y, float z) { return clsVector3{x, y, z, 1.0f}; }

clsVector3 lerp(const clsVector3& a, const clsVector3& b, float t) {
  return point(a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t, a.z * (1.0f - t) + b.z * t);
}

float length3(const clsVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The half output height the graphics manager was started with; 0 before it is.
int halfOutputHeight() {
  const auto* graphics = static_cast<const Dovk::Gra::CGraMgrWin*>(Dovk::Gra::CGraMgr::s_singleton);
  if (graphics == nullptr) return 0;
  return static_cast<int>(graphics->windowHeight_) / 2;
}

// Keeps [low, high] inside [lowLimit, highLimit]: shifted up off the low limit first, then cut at
// the high limit, lowering the low edge by the same excess but not below the low limit.
void keepInside(float& low, float& high, float lowLimit, float highLimit) {
  if (low < lowLimit) {
    high += lowLimit - low;
    low = lowLimit;
  }
  if (high > highLimit) {
    const float excess = high - highLimit;
    high = highLimit;
    low = std::max(low - excess, lowLimit);
  }
}

float clampZoom(float s, float zoomMin, float zoomMax) {
  // The lower bound wins when the bounds cross.
  return std::max(std::min(s, zoomMax), zoomMin);
}

void fillFrameworkHooks() {
  // Text and sprites of the framework are placed against whichever camera is live when they draw.
  g_frameworkHooks.mapCameraPosition = [](float& x, float& y) {
    if (g_mapCamera == nullptr) return;
    const clsVector3 view = g_mapCamera->getViewPosition();
    x = view.x;
    y = view.y;
  };
  g_frameworkHooks.mapCameraView = [](std::int32_t rect[4]) {
    if (g_mapCamera == nullptr) return;
    const stcIntRect view = g_mapCamera->getViewRect();
    rect[0] = view.x1;
    rect[1] = view.y1;
    rect[2] = view.x2;
    rect[3] = view.y2;
  };
}

}  // namespace

stcCameraTarget stcCameraTarget::init(clsObjectBase* object, const clsVector3& offset) {
  stcCameraTarget target;
  target.object = object;
  target.offset = offset;
  target.dynamicOffset = point(0.0f, 0.0f, 0.0f);
  target.lifetime = -1;
  return target;
}

void stcCameraLook::step() {
  if (duration > 0) ++count;
  if (count < duration) {
    const float f = static_cast<float>(count) / static_cast<float>(duration);
    current = point(start.x + (target.x - start.x) * f, start.y + (target.y - start.y) * f,
                    start.z + (target.z - start.z) * f);
  } else {
    current = target;
    count = 0;
    duration = 0;
  }
}

clsMapCamera::clsMapCamera() = default;

clsMapCamera::~clsMapCamera() {
  // A camera torn down without its release must not stay named as the live one.
  if (g_mapCamera == this) g_mapCamera = nullptr;
}

void clsMapCamera::release() {
  // The memory scene's camera may be released while the stage's is live again.
  if (g_mapCamera == this) g_mapCamera = nullptr;
  // From here on every reference to the camera reads null, as for any other object.
  clsCamera::release();
}

void clsMapCamera::reset(clsMap* map) {
  // The camera's init: a released camera lives again (references made from now on see it).
  clsObjectBase::init(nullptr);
  nearZ_ = 0.0f;
  farZ_ = 100.0f;
  followRate_ = kDefaultFollowRate;
  for (auto& list : targets_) list.clear();
  zoomOverride_ = false;
  zoomOverrideZ_ = 0.0f;
  limitMax_ = point(0.0f, 0.0f, 0.0f);
  limitMin_ = point(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < kListCount; ++i) {
    zoomMin_[i] = 1.0f;
    zoomMax_[i] = 100.0f;
    looks_[i] = stcCameraLook(point(0.0f, 0.0f, 0.0f));
  }
  shakeVectorPositive_ = shakeVectorOther_ = point(0.0f, 0.0f, 0.0f);
  shakeCounter_ = -1;
  shakePeriod_ = 0;
  shakeDuration_ = 0;
  shakeOffset_ = point(0.0f, 0.0f, 0.0f);
  smoothedLook_ = point(0.0f, 0.0f, 0.0f);
  scrollScaleX_ = 5;
  scrollScaleY_ = 5;
  zoomNeeded_ = 1.0f;
  moveTween_ = clsTransition<clsVector3>{};
  moveTween_.start = moveTween_.end = moveEnd_ = point(0.0f, 0.0f, 0.0f);
  secondHalfFrames_ = 0;
  moveViaMidpoint_ = false;
  followRateRamp_ = stcFrameCounter{};
  followRateFrom_ = followRateTo_ = 0.0f;
  map_ = map;
  dragActive_ = false;
  dragStartX_ = dragStartY_ = 0;

  setPosition(point(0.0f, 0.0f, 0.0f), false);
  if (auto* cameras = Dovk::Framework::GraUtil::CGraOrthoCameraMgr::s_singleton) cameras->setNearFar(0, nearZ_, farZ_);
  setPosition(getPosition(), false);
  clearTargets();
  g_mapCamera = this;
  fillFrameworkHooks();
}

int clsMapCamera::controlledIndex() const {
  const int type = map_ != nullptr ? map_->controlledType() : 0;
  return type >= 0 && type < kListCount ? type : 0;
}

void clsMapCamera::stepFollowRateRamp() {
  if (!followRateRamp_.running) return;
  const float t = transitionShare(followRateRamp_.frame, followRateRamp_.endFrame, 0.0f);
  followRate_ = (1.0f - t) * followRateFrom_ + t * followRateTo_;
  followRateRamp_.step();
}

float clsMapCamera::watchCharacters(std::vector<stcCameraTarget>& list) {
  float rate = followRate_;
  const int pull = halfOutputHeight();
  for (stcCameraTarget& entry : list) {
    if (entry.object == nullptr || entry.object->getKind() != OBJECT_KIND_CHARACTER) continue;
    const auto* character = static_cast<const clsCharacter*>(entry.object.get());
    // On a ladder the character keeps its last pull and leaves the rate alone.
    if (character->currentActionId() == kLadderActionId) continue;
    const float d = length3(vec3Sub(character->getPosition(), character->getPreviousPosition()));
    if (d <= 10.0f) {
      rate = kDefaultFollowRate;
    } else {
      const float g = std::clamp((d - 10.0f) / 40.0f, 0.0f, 1.0f);
      rate = kDefaultFollowRate + 0.45f * g * g;
    }
    // A fast fall pulls the goal down so the player sees where the character lands.
    entry.dynamicOffset =
        character->getMovement().y < -20.0f ? point(0.0f, static_cast<float>(-pull), 0.0f) : point(0.0f, 0.0f, 0.0f);
  }
  return rate;
}

void clsMapCamera::stepLifetimes() {
  for (auto& list : targets_) {
    for (stcCameraTarget& entry : list) {
      if (entry.lifetime > 0) --entry.lifetime;
    }
    std::erase_if(list, [](const stcCameraTarget& entry) { return entry.lifetime == 0; });
  }
}

void clsMapCamera::startMoveLeg(const clsVector3& from, const clsVector3& to, float curve, int frames) {
  moveTween_.play(from, to, curve, frames, &g_timeChannels[TIME_CHANNEL_GAME]);
  moveTween_.counter.step();
}

void clsMapCamera::stepMove(clsVector3& pos) {
  if (!moveTween_.update()) return;
  pos = moveTween_.current;
  if (moveViaMidpoint_ && !moveTween_.counter.running) {
    moveViaMidpoint_ = false;
    startMoveLeg(pos, moveEnd_, -moveTween_.curve, secondHalfFrames_);
  }
}

void clsMapCamera::update() {
  // A target whose object is gone (a stage's end, a spawner's rebuild) is no place to look at.
  for (auto& list : targets_) std::erase_if(list, [](const stcCameraTarget& entry) { return entry.object.isGone(); });
  stepFollowRateRamp();
  clsVector3 pos = getPosition();
  std::vector<stcCameraTarget>& list = targets_[controlledIndex()];
  if (!list.empty()) {
    float rate = followRate_;
    // Only the normal follow speeds up for fast characters; ramps and scripts keep their rate.
    if (followRate_ == kDefaultFollowRate) rate = watchCharacters(list);
    pos = calcFollowPosition(rate);
  }
  stepLifetimes();
  stepMove(pos);
  for (stcCameraLook& look : looks_) look.step();
  const clsVector3& current = looks_[controlledIndex()].current;
  smoothedLook_ = point(current.x * 0.1f + smoothedLook_.x * 0.9f, current.y * 0.1f + smoothedLook_.y * 0.9f,
                        current.z * 0.1f + smoothedLook_.z * 0.9f);
  shakeOffset_ = calcShakeOffset();
  setPosition(pos, false);
}

void clsMapCamera::readLookAround(int& sx, int& sy) {
  sx = inputGetRightStickX();
  sy = inputGetRightStickY();
  if (sx == 0 && sy == 0 && getScreenInfo().active != 0 && g_activePlayer == 0) {
    bool held = false;
    const auto padMask = static_cast<std::uint32_t>(inputGetBinding(kInputDeviceController, BUTTON_TRIANGLE));
    if ((Dovk::Input::g_pads[0].m_held & padMask) != 0) {
      g_lastInputDevice = kInputDeviceController;
      cursorShow(false);
      held = true;
    } else if (Dovk::Input::g_keyboard.isOn(inputGetBinding(kInputDeviceKeyboard, BUTTON_TRIANGLE))) {
      g_lastInputDevice = kInputDeviceKeyboard;
      held = true;
    }
    if (held) {
      const int x = cursorGetX();
      const int y = cursorGetY();
      if (!dragActive_) {
        dragActive_ = true;
        dragStartX_ = x;
        dragStartY_ = y;
      }
      const float dx = static_cast<float>(x - dragStartX_);
      const float dy = static_cast<float>(y - dragStartY_);
      const float r = std::sqrt(dx * dx + dy * dy);
      if (r > 0.0f) {
        // Full speed 48 pixels away from where the drag began.
        const float v = std::min(r / 48.0f, 1.0f);
        sx = static_cast<int>(dx / r * v * 125.0f);
        sy = static_cast<int>(dy / r * v * 125.0f);
      }
      return;
    }
  }
  dragActive_ = false;
}

clsVector3 clsMapCamera::calcFollowPosition(float rate) {
  const clsVector3 current = getPosition();
  const float scale = calcTimeScale(&g_timeChannels[TIME_CHANNEL_GAME]);
  // A stopped game clock holds the camera still.
  if (scale <= 0.0f) return current;
  // A game faster than its frames blends more of the way each frame, but never past the goal: a
  // blend above 1 would swing the camera across it, further each frame.
  const float k = std::min(rate / scale, 1.0f);

  const int index = controlledIndex();
  float minX = 0.0f;
  float minY = 0.0f;
  float maxX = 0.0f;
  float maxY = 0.0f;
  bool first = true;
  for (const stcCameraTarget& entry : targets_[index]) {
    if (entry.object.isGone()) continue;
    const clsVector3 base = entry.object != nullptr ? entry.object->getPosition() : point(0.0f, 0.0f, 0.0f);
    const float x = base.x + entry.offset.x + entry.dynamicOffset.x;
    const float y = base.y + entry.offset.y + entry.dynamicOffset.y;
    if (first) {
      minX = maxX = x;
      minY = maxY = y;
      first = false;
    } else {
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }

  int sx = 0;
  int sy = 0;
  readLookAround(sx, sy);
  // World x grows to the left of the screen and y upward: the box opens toward the look.
  const float ex = static_cast<float>(scrollScaleX_ * sx);
  if (ex > 0.0f) {
    minX -= ex;
  } else {
    maxX -= ex;
  }
  const float ey = -static_cast<float>(scrollScaleY_ * sy);
  if (ey > 0.0f) {
    maxY += ey;
  } else {
    minY += ey;
  }

  const float cx = (maxX + minX) / 2.0f;
  const float cy = (maxY + minY) / 2.0f;
  float s = std::max({(maxX - minX) * 1.5f / kScreenWidth, (maxY - minY) * 1.5f / kScreenHeight, 1.0f});
  zoomNeeded_ = s;
  s = clampZoom(s, zoomMin_[index], zoomMax_[index]);

  float lowX = cx - s * kScreenWidth * 0.5f;
  float highX = cx + s * kScreenWidth * 0.5f;
  float lowY = cy - s * kScreenHeight * 0.5f;
  float highY = cy + s * kScreenHeight * 0.5f;
  keepInside(lowX, highX, limitMin_.x, limitMax_.x);
  keepInside(lowY, highY, limitMin_.y, limitMax_.y);

  float z = -kUnitDistance * clampZoom(std::min((highX - lowX) / kScreenWidth, (highY - lowY) / kScreenHeight),
                                       zoomMin_[index], zoomMax_[index]);
  if (zoomOverride_) z = zoomOverrideZ_;
  const clsVector3 goal = point((lowX + highX) / 2.0f, (lowY + highY) / 2.0f, z);
  return lerp(current, goal, k);
}

void clsMapCamera::setPosition(const clsVector3& position, bool /*keepVelocity*/) {
  setPositionValue(position);
  if (b2Body* body = getBody()) {
    body->SetTransform(b2Vec2(position.x / PTM_RATIO, position.y / PTM_RATIO), body->GetAngle());
    stop();
  }
  const clsVector3 view = getViewPosition();
  if (auto* cameras = Dovk::Framework::GraUtil::CGraOrthoCameraMgr::s_singleton) {
    if (Dovk::Framework::GraUtil::CGraOrthoCamera* camera0 = cameras->camera(0)) {
      camera0->positionX_ = 0.0f;
      camera0->positionY_ = 0.0f;
      camera0->update();
    }
    cameras->setOrtho(0, -kScreenWidth / 2.0f, kScreenWidth / 2.0f, -kScreenHeight / 2.0f, kScreenHeight / 2.0f, nearZ_,
                      farZ_);
    cameras->setZoom(0, kUnitDistance / std::max(-view.z, 0.001f));
  }
  platform::sound::Transform listener;
  listener.position = {-view.x, -view.y, 15.0f};
  listener.front = {0.0f, 0.0f, 0.0f};
  listener.top = {0.0f, 1.0f, 0.0f};
  clsSoundManager::getInstance().setListenerPosition(0, listener);
}

clsVector3 clsMapCamera::getViewPosition() const {
  const clsVector3 p = getPosition();
  return point(p.x + smoothedLook_.x + shakeOffset_.x, p.y + smoothedLook_.y + shakeOffset_.y,
               p.z + smoothedLook_.z + shakeOffset_.z);
}

stcIntRect clsMapCamera::getViewRect() const {
  const clsVector3 view = getViewPosition();
  const float f = std::max(-view.z, 0.001f) / kUnitDistance;
  // The distance follows the stage table's zoom limits: with a limit far out, or a view that is not
  // a number, the rectangle still lies inside the int range.
  const int halfWidth = Dovk::Core::wholeInt32(f * kScreenWidth) / 2;
  const int halfHeight = Dovk::Core::wholeInt32(f * kScreenHeight) / 2;
  return stcIntRect{Dovk::Core::wholeInt32(view.x - static_cast<float>(halfWidth)),
                    Dovk::Core::wholeInt32(view.y - static_cast<float>(halfHeight)),
                    Dovk::Core::wholeInt32(view.x + static_cast<float>(halfWidth)),
                    Dovk::Core::wholeInt32(view.y + static_cast<float>(halfHeight))};
}

void clsMapCamera::addTarget(int listIndex, const stcCameraTarget& target) {
  if (listIndex == -1) {
    for (auto& list : targets_) list.push_back(target);
  } else if (listIndex >= 0 && listIndex < kListCount) {
    targets_[listIndex].push_back(target);
  }
}

void clsMapCamera::addTargetObject(clsObjectBase* object) { addTargetObjectAt(-1, object, point(0.0f, 0.0f, 0.0f)); }

void clsMapCamera::addTargetObjectAt(int listIndex, clsObjectBase* object, const clsVector3& offset) {
  if (object == nullptr || object->getKind() == OBJECT_KIND_OBJECT) return;
  addTarget(listIndex, stcCameraTarget::init(object, offset));
}

void clsMapCamera::removeTarget(int listIndex, const clsObjectBase* object) {
  for (int i = 0; i < kListCount; ++i) {
    if (listIndex != -1 && listIndex != i) continue;
    std::erase_if(targets_[i], [object](const stcCameraTarget& entry) { return entry.object == object; });
  }
}

void clsMapCamera::clearTargets() {
  for (auto& list : targets_) list.clear();
}

void clsMapCamera::setLook(int listIndex, const clsVector3& position, int frames) {
  for (int i = 0; i < kListCount; ++i) {
    if (listIndex >= 0 && listIndex != i) continue;
    stcCameraLook& look = looks_[i];
    look.count = 0;
    look.duration = frames;
    if (frames != 0) {
      look.target = position;
      look.start = look.current;
    } else {
      // The target moves too: an idle look settles on its target at the next step, which would
      // otherwise take the new look straight back.
      look.current = look.target = position;
    }
  }
}

void clsMapCamera::startShake(const clsVector3& vectorOther, const clsVector3& vectorPositive, int period,
                              int duration) {
  shakeVectorOther_ = vectorOther;
  shakeVectorPositive_ = vectorPositive;
  shakePeriod_ = std::max(period, 1);
  shakeCounter_ = 0;
  shakeDuration_ = duration;
}

void clsMapCamera::stopShake() {
  shakeVectorPositive_ = point(0.0f, 32.0f, 0.0f);
  shakeVectorOther_ = point(0.0f, -32.0f, 0.0f);
  shakePeriod_ = 1;
  shakeDuration_ = 0;
  shakeCounter_ = -1;
}

clsVector3 clsMapCamera::calcShakeOffset() {
  if (shakeCounter_ == -1) return point(0.0f, 0.0f, 0.0f);
  ++shakeCounter_;
  if (shakeDuration_ != -1 && shakeCounter_ >= shakeDuration_) {
    stopShake();
    return point(0.0f, 0.0f, 0.0f);
  }
  const float x = std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(shakeCounter_ % shakePeriod_) /
                           static_cast<float>(shakePeriod_));
  const clsVector3& direction = x > 0.0f ? shakeVectorPositive_ : shakeVectorOther_;
  const float a = std::fabs(x);
  return point(direction.x * a, direction.y * a, direction.z * a);
}

void clsMapCamera::moveTo(const clsVector3& position, int frames, float curve) {
  if (frames <= 0) {
    setPositionValue(position);
    return;
  }
  moveViaMidpoint_ = false;
  startMoveLeg(getPosition(), position, curve, frames);
}

void clsMapCamera::moveToVia(const clsVector3& position, int frames, float curve) {
  if (frames <= 0) {
    moveTo(position, frames, curve);
    return;
  }
  const clsVector3 current = getPosition();
  const clsVector3 middle =
      point((current.x + position.x) * 0.5f, (current.y + position.y) * 0.5f, (current.z + position.z) * 0.5f);
  moveEnd_ = position;
  moveViaMidpoint_ = true;
  secondHalfFrames_ = frames - frames / 2;
  startMoveLeg(current, middle, curve, frames / 2);
  // A one-frame move has no first leg: its counter stopped at once and would never start the
  // second, leaving the camera where it was.
  if (!moveTween_.counter.running) {
    moveViaMidpoint_ = false;
    startMoveLeg(current, moveEnd_, -curve, secondHalfFrames_);
  }
}

clsVector3 clsMapCamera::toCameraOffset(const clsVector3& p) const {
  const clsVector3 view = getViewPosition();
  return point(p.x - view.x, p.y - view.y, p.z);
}

void clsMapCamera::toCameraOffsets(float* out, const float* in, int count) const {
  const clsVector3 view = getViewPosition();
  for (int i = 0; i < count; ++i) {
    out[i * 3] = in[i * 3] - view.x;
    out[i * 3 + 1] = in[i * 3 + 1] - view.y;
    out[i * 3 + 2] = in[i * 3 + 2];
  }
}

void placeDebugRendererForCamera(clsBox2DRender& render) {
  if (g_mapCamera != nullptr) {
    const clsVector3 view = g_mapCamera->getViewPosition();
    render.viewX = view.x;
    render.viewY = view.y;
  }
  if (render.layerIndex >= 0 && render.layerIndex < kMapLayerCount) {
    render.depth = g_mapLayerDepths[render.layerIndex] - (render.layerIndex == kSteppedMapLayer ? 14.0f : 4.0f);
  }
}

}  // namespace Tavrin
