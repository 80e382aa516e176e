/*
 * Drives a world object's behaviour on top of the base object: timed moves and turns, walking,
 * following a trace parent, colour state, and queries about what its Box2D body or nearby
 * particles touch. Calls such as walkTo, or moveTo with a frame count, set up state that later
 * update calls carry out in a fixed order. Each update then caps the velocity and stores the
 * position and colour that the next one compares with. postStep corrects the angle separately. The
 * second body lives in the world reached through map_, so it must be given back before map_
 * changes. Box2D lengths are in metres and object positions in pixels, with PTM_RATIO between
 * them.
 */
#include "game/world/Object.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "game/Database.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/ParticleSystem.h"

namespace Tavrin {

namespace {

// Velocity limits in Box2D units with y pointing up, applied at the end of update; a fall is held
// to a much lower speed than a rise.
constexpr float kMaxSpeedX = 50.0f;
constexpr float kMaxRise = 50.0f;
constexpr float kMaxFall = -10.0f;

// A fixture without user data counts as a foot, so an untagged body can stand on any of its
// fixtures. The comparison covers the whole tag, so user data must be at least foot.size() bytes
// long.
bool isFootFixture(const b2Fixture* fixture) {
  const void* data = getFixtureUserData(fixture);
  if (data == nullptr) return true;
  const stcTag8 foot = makeTag8("foot");
  return std::memcmp(data, foot.data(), foot.size()) == 0;
}

bool ownedByCharacter(const b2Fixture* fixture) {
  const clsObjectBase* owner = getBodyObject(fixture->GetBody());
  return owner != nullptr && owner->getKind() == OBJECT_KIND_CHARACTER;
}

// A vector shorter than FLT_EPSILON comes back unchanged, which avoids a division by zero; callers
// must still expect a zero vector.
b2Vec2 normalisedIfLong(b2Vec2 v) {
  const float length = v.Length();
  if (length >= FLT_EPSILON) v *= 1.0f / length;
  return v;
}

float degrees(float radians) { return radians * 180.0f / std::numbers::pi_v<float>; }

}  // namespace

// An entry missing from the table posts nothing. The name is copied with a bounded length because
// the array need not end in a zero byte.
void postSoundTableEvent(clsObjectBase& object, int entry) {
  const stcSeString* se = dbFindSeString(entry);
  if (se == nullptr) return;
  const std::string name(se->eventName, strnlen(se->eventName, sizeof(se->eventName)));
  object.postEvent(name.c_str());
}

bool isCharacterOwner(const b2Fixture* fixture) { return fixture != nullptr && ownedByCharacter(fixture); }

clsObject::clsObject() {
  walkStart_ = vec3Identity();
  walkTarget_ = vec3Identity();
  positionTweenOutput_ = vec3Identity();
  traceOffset_ = vec3Identity();
  traceScale_ = vec3Identity();
  traceRotation_ = vec3Identity();
  lastPosition_ = vec3Identity();
}

clsObject::~clsObject() {
  // The second body stays in the map's world, which the map destroys.
  map_ = nullptr;
  subBody_ = nullptr;
  holder_ = nullptr;
  traceParent_ = nullptr;
}

void clsObject::init(clsMap* map) {
  // A second init gives back the second body too, from the world of the map it was made on.
  destroySubBody();
  clsObjectBase::init(map);
  map_ = map;
  subBody_ = nullptr;
  colour_ = viewColour_ = previousColour_ = waterCount_ = 0;
  visible_ = enabled_ = true;
  angleLimitOn_ = false;
  minAngle_ = maxAngle_ = 0.0f;
  removed_ = walking_ = false;
  walkAutoAcceleration_ = false;
  traceParent_ = nullptr;
  positionTweenOutput_ = vec3Identity();
  angleTweenOutput_ = 0.0f;
  traceOffset_ = vec3Identity();
  traceScale_ = clsVector3{1.0f, 1.0f, 1.0f, 1.0f};
  traceRotation_ = vec3Identity();
}

void clsObject::release() {
  // The second body's user data names this object: it goes with the object, as the first does.
  destroySubBody();
  clsObjectBase::release();
  // Cleared only after destroySubBody, which finds the second body's world through map_.
  map_ = nullptr;
}

// The order matters: a timed move comes first, then walking, then the trace. An object with a
// trace parent therefore ends the frame at its traced place, whatever the earlier steps did.
void clsObject::update() {
  clsObjectBase::update();

  if (positionTween_.update()) setPosition(positionTweenOutput_, false);

  if (walking_) {
    walking_ = !walkStep(walkTarget_, walkSpeed_);
    const float distance = std::fabs(walkTarget_.x - position_.x);
    // The braking distance is a fifth of the whole walk, but at most 100 times the top speed. A
    // 500 pixel walk at top speed 2 gives min(100, 200), so it slows down over the last 100
    // pixels.
    const float threshold = std::min(0.2f * std::fabs(walkTarget_.x - walkStart_.x), walkMaxSpeed_ * 100.0f);
    if (threshold > distance && walkAutoAcceleration_) {
      walkAcceleration_ = -0.02f;
    } else if (walkMaxSpeed_ > walkSpeed_ && walkAutoAcceleration_) {
      walkAcceleration_ = 0.02f;
    }
    // Speed changes by 2 percent a frame. With top speed 2 a walk starts at 1 and reaches 2 after
    // about 36 frames. The floor of 0.17 applies only while braking and keeps the object from
    // creeping ever more slowly short of its target; the cap comes last, so a top speed below 0.17
    // still holds.
    walkSpeed_ *= 1.0f + walkAcceleration_;
    if (walkAcceleration_ < 0.0f && walkSpeed_ < 0.17f) walkSpeed_ = 0.17f;
    walkSpeed_ = std::min(walkSpeed_, walkMaxSpeed_);
  }

  if (angleTween_.update()) setAngle(angleTweenOutput_, true, true);

  // These write straight into traceScale_ and traceRotation_, so they must run before placeOnTrace
  // for this frame's values to count.
  traceScaleTween_.update();
  traceRotationTween_.update();
  placeOnTrace();

  if (isThrown() && isOnGround(-1)) thrown_ = false;

  const b2Vec2 v = getLinearVelocity();
  if (v.x > kMaxSpeedX) {
    setLinearVelocity(kMaxSpeedX, v.y);
  } else if (v.x < -kMaxSpeedX) {
    setLinearVelocity(-kMaxSpeedX, v.y);
  }
  // Read again so that the vertical cap keeps an x that was just capped: (70, -30) becomes (50,
  // -30), then (50, -10).
  const b2Vec2 vx = getLinearVelocity();
  if (v.y > kMaxRise) {
    setLinearVelocity(vx.x, kMaxRise);
  } else if (v.y < kMaxFall) {
    setLinearVelocity(vx.x, kMaxFall);
  }

  // Compares with the colour stored at the end of the previous update, so one change posts at most
  // one event. Colours above 1 post entry 276, and others post entry 274 unless
  // keepSoundWhenColourless_ is set.
  if (getKind() == OBJECT_KIND_GIMMICK && colour_ != previousColour_) {
    if (colour_ > 1) {
      if (hasSoundObject()) postSoundTableEvent(*this, 276);
    } else if (!keepSoundWhenColourless_ && hasSoundObject()) {
      postSoundTableEvent(*this, 274);
    }
  }

  // Stored last: walkStep reads it in the next update to see how far the object has moved since,
  // physics included.
  lastPosition_ = position_;
  previousColour_ = colour_;
}

void clsObject::postStep() {
  clsObjectBase::postStep();
  if (body_ == nullptr || !angleLimitOn_) return;
  // The limits are in degrees, while Box2D takes radians. With limits of -30 and 30, a body at 42
  // degrees is set to 30 and its spin is stopped so that it does not push on past the limit.
  // Deviations up to 0.01 degrees are left alone, which absorbs rounding in the conversion.
  const float deg = degrees(body_->GetAngle());
  const float limited = std::max(std::min(deg, maxAngle_), minAngle_);
  if (std::fabs(limited - deg) > 0.01f) {
    body_->SetTransform(b2Vec2(position_.x / PTM_RATIO, position_.y / PTM_RATIO),
                        limited * std::numbers::pi_v<float> / 180.0f);
    body_->SetAngularVelocity(0.0f);
  }
}

bool clsObject::onLightHit(int, int) { return false; }
bool clsObject::onShadowHit(int, int) { return false; }
bool clsObject::onCharacterCall(clsCharacter*) { return false; }

// The object takes over the body and destroys the one it held before. The new body starts at the
// main body's place and angle, or at the object's position with angle 0 when there is no main
// body. Null just drops the old one.
void clsObject::setSubBody(b2Body* body) {
  if (subBody_ != nullptr) destroySubBody();
  subBody_ = body;
  if (subBody_ == nullptr) return;
  setBodyUserData(subBody_, this);
  if (body_ != nullptr) {
    subBody_->SetTransform(body_->GetPosition(), body_->GetAngle());
  } else {
    subBody_->SetTransform(b2Vec2(position_.x / PTM_RATIO, position_.y / PTM_RATIO), 0.0f);
  }
}

b2Body* clsObject::getSubBody() const { return subBody_; }
b2Body* clsObject::getSubBodyAlias() const { return subBody_; }

void clsObject::destroySubBody() {
  if (subBody_ == nullptr) return;
  b2Body* body = subBody_;
  // The field is emptied before the body is destroyed, so nothing that runs meanwhile can reach
  // the dying body through this object.
  subBody_ = nullptr;
  clsObjectRef<clsBox2DWorld> world = getSubBodyWorld();
  destroyHeldBody(body, world);
}

clsBox2DWorld* clsObject::getSubBodyWorld() const { return map_ == nullptr ? nullptr : &map_->ownWorld(); }
clsMap* clsObject::getMap() const { return map_; }

// A part of -1 accepts any of the body's fixtures; any other value accepts only foot fixtures.
// Sensors and characters do not count as ground, but touching particles of colour 2 does. Without
// a body the answer is false, even over particles.
bool clsObject::isOnGround(int part) const {
  if (body_ == nullptr) return false;
  bool found = false;
  forEachTouchingContact(body_, [&](const stcOwnContact& c) {
    if (c.own->IsSensor() || c.other->IsSensor()) return false;
    if (part != -1 && !isFootFixture(c.own)) return false;
    if (ownedByCharacter(c.other)) return false;
    found = true;
    return true;
  });
  return found || isTouchingParticles(2);
}

// The result is the unit direction along the touched surface, not its normal: the part of dir that
// runs into the surface is removed. For dir (1, 0) and normal (-0.6, 0.8) this leaves (0.64,
// 0.48), normalised to (0.8, 0.6), a climb to the right. The normal's sign does not matter, as it
// enters twice. Without a usable contact the result is zero and outPoint is left untouched.
b2Vec2 clsObject::getGroundNormal(b2Vec2* out, float dirX, float dirY, bool anyFixture, clsVector3* outPoint) const {
  b2Vec2 chosen(0.0f, 0.0f);
  bool haveChoice = false;
  b2Vec2 chosenPoint(0.0f, 0.0f);
  const b2Vec2 dir(dirX, dirY);
  forEachTouchingContact(body_, [&](const stcOwnContact& c) {
    if (!anyFixture && !isFootFixture(c.own)) return false;
    if (c.contact->GetManifold()->pointCount < 1) return false;
    b2WorldManifold wm;
    getContactWorldManifold(c.contact, wm);
    const b2Vec2 n = normalisedIfLong(wm.normal);
    const b2Vec2 t = normalisedIfLong(dir - b2Dot(n, dir) * n);
    // A direction straight into the surface leaves nothing to move along, so that contact is
    // skipped.
    if (!(t.Length() > 0.0f)) return false;
    const b2Vec2 p = wm.points[0];
    // Among several contacts the one furthest along dirX wins, so the slope ahead counts rather
    // than the one behind. With dirX 0 the first usable contact stays.
    const bool further = (dirX > 0.0f && p.x > chosenPoint.x) || (dirX < 0.0f && p.x < chosenPoint.x);
    if (!haveChoice || further) {
      chosen = t;
      chosenPoint = p;
      haveChoice = true;
    }
    return false;
  });
  const b2Vec2 result = haveChoice ? normalisedIfLong(chosen) : b2Vec2(0.0f, 0.0f);
  if (out != nullptr) *out = result;
  if (outPoint != nullptr && haveChoice) {
    *outPoint = clsVector3{chosenPoint.x * PTM_RATIO, chosenPoint.y * PTM_RATIO, 0.0f, 1.0f};
  }
  return result;
}

// Two ways to stand: one contact below the centre whose surface is at most 60 degrees steep, or
// steep contacts on both sides, as when wedged in a V. outBoth is set only for the wedge, which
// also fills both fixture slots; a single gentle contact fills only slot 0. Failing both,
// particles of colour 2 count, with the fixture slots left as they were.
bool clsObject::isOnGentleGround(bool* outBoth, b2Fixture** outFixtures) const {
  if (outBoth != nullptr) *outBoth = false;
  if (body_ == nullptr) return false;
  const b2Vec2 centre = getFixturesCenter(body_, false);
  b2Fixture* left = nullptr;
  b2Fixture* right = nullptr;
  bool gentle = false;
  forEachTouchingContact(body_, [&](const stcOwnContact& c) {
    if (c.own->IsSensor() || c.other->IsSensor() || ownedByCharacter(c.other)) return false;
    if (c.contact->GetManifold()->pointCount < 1) return false;
    b2WorldManifold wm;
    getContactWorldManifold(c.contact, wm);
    const b2Vec2 p = PTM_RATIO * wm.points[0];
    if (p.y > centre.y) return false;
    // The absolute value makes the test independent of which body the normal points away from. A
    // flat floor gives 90 and a 45 degree slope 45 or 135, both accepted; a vertical wall gives 0
    // or 180.
    const float angle = std::fabs(degrees(std::atan2(wm.normal.y, wm.normal.x)));
    if (angle >= 30.0f && angle <= 150.0f) {
      if (outFixtures != nullptr) outFixtures[0] = c.other;
      gentle = true;
      return true;
    }
    if (p.x < centre.x) left = c.other;
    if (p.x > centre.x) right = c.other;
    return false;
  });
  if (gentle) return true;
  if (left != nullptr && right != nullptr) {
    if (outBoth != nullptr) *outBoth = true;
    if (outFixtures != nullptr) {
      outFixtures[0] = left;
      outFixtures[1] = right;
    }
    return true;
  }
  return isTouchingParticles(2);
}

namespace {

// Looks for a wall on the side given by dirX times sign: the contact point must lie on that side
// of the centre and the normal within 30 degrees of horizontal. With the centre at x 2, a contact
// at 2.5 and dirX 1, the product 0.5 passes, and a normal of (-1, 0) gives 180 degrees, a wall. A
// point exactly at the centre or a dirX of 0 matches nothing.
bool sideContact(b2Body* body, float dirX, float sign) {
  if (body == nullptr) return false;
  const float centreX = getFixturesCenter(body, true).x / PTM_RATIO;
  bool found = false;
  forEachTouchingContact(body, [&](const stcOwnContact& c) {
    if (c.own->IsSensor() || c.other->IsSensor() || ownedByCharacter(c.other)) return false;
    if (c.contact->GetManifold()->pointCount < 1) return false;
    b2WorldManifold wm;
    getContactWorldManifold(c.contact, wm);
    if ((wm.points[0].x - centreX) * dirX * sign <= 0.0f) return false;
    const float angle = std::fabs(degrees(std::atan2(wm.normal.y, wm.normal.x)));
    if (angle < 30.0f || angle > 150.0f) {
      found = true;
      return true;
    }
    return false;
  });
  return found;
}

}  // namespace

bool clsObject::hasSideContact(float dirX, float) const { return sideContact(body_, dirX, 1.0f); }
bool clsObject::hasSideContactBack(float dirX, float) const { return sideContact(body_, dirX, -1.0f); }

// A negative colour accepts particles of any colour. Only live particles with an owner, at or
// below the object's position, are tested. The distance runs from the object's position, not its
// outline: a particle radius of 8 pixels gives a reach of 9, so one 3 across and 8 below, about
// 8.5 away, touches.
bool clsObject::isTouchingParticles(int colour) const {
  clsBox2DWorld* world = getWorld();
  if (world == nullptr) return false;
  clsParticleSystem* system = world->getParticleSystem();
  if (system == nullptr || system->getLiveParticleCount() == 0) return false;
  // Every particle with a per-particle owner carries the game object it belongs to (slime, water
  // drop, particle object).
  const float reach = system->getRadius() * PTM_RATIO + 1.0f;
  const clsVector3 at = getPosition();
  const b2Vec2* positions = system->getPositionBuffer();
  void* const* owners = system->getUserDataBuffer();
  for (int index = 0; index < system->getParticleCount(); ++index) {
    if (!system->isParticleAlive(index) || owners[index] == nullptr) continue;
    const auto* owner = static_cast<const clsObject*>(owners[index]);
    if (colour >= 0 && owner->getColor() != colour) continue;
    const float x = positions[index].x * PTM_RATIO;
    const float y = positions[index].y * PTM_RATIO;
    if (y > at.y) continue;
    if (std::hypot(x - at.x, y - at.y) < reach) return true;
  }
  return false;
}

bool clsObject::canCallByShadow() const { return false; }
bool clsObject::hitTestShadow(int*, const clsVector3&) const { return false; }
bool clsObject::canCallByLight() const { return false; }
bool clsObject::canCallByCharacter(clsCharacter*) const { return false; }
int clsObject::getColor() const { return colour_; }

void clsObject::setColor(int colour, int arg, bool applyView) {
  colour_ = colour;
  if (applyView) setViewColor(colour, arg);
}

int clsObject::getViewColor() const { return viewColour_; }
void clsObject::setViewColor(int colour, int) { viewColour_ = colour; }
void clsObject::setWaterCount(int n) { waterCount_ = std::clamp(n, 0, 100); }
int clsObject::getWaterCount() const { return waterCount_; }
void clsObject::addWaterCount(int n) {
  // Summed in a wider type so that a huge n cannot overflow before the clamp; 90 plus 20 gives
  // 100.
  const long long sum = static_cast<long long>(waterCount_) + n;
  waterCount_ = static_cast<int>(std::clamp<long long>(sum, 0, 100));
}
// Does nothing at this level; fadeLayerColor drops the layer name and the number after it and
// forwards the rest here, so an override of fadeColor serves both.
void clsObject::fadeColor(int, int, int, int, int, int, bool, int) {}
void clsObject::fadeLayerColor(const char*, int, int r, int g, int b, int a, int frames, int curve, bool propagate,
                               int channel) {
  fadeColor(r, g, b, a, frames, curve, propagate, channel);
}
void clsObject::setEnable(bool on) { enabled_ = on; }
bool clsObject::isEnable() const { return enabled_; }

void clsObject::collectDisableGroup(std::vector<clsObject*>& out) { out.push_back(this); }

// Hides or shows the whole group from collectDisableGroup, which for a gimmick includes those
// linked to it. Members that keep themselves enabled are skipped in both directions. Only this
// object gets disabled_, so isActive turns false for it even if it was skipped itself; the others
// are affected through setEnable alone.
clsObject* clsObject::setDisable(bool on) {
  std::vector<clsObject*> group;
  collectDisableGroup(group);
  const bool gimmick = getKind() == OBJECT_KIND_GIMMICK;
  for (clsObject* object : group) {
    if (gimmick && object->keepsEnabledWhenDisabled()) continue;
    object->visible_ = !on;
    object->setEnable(!on);
  }
  disabled_ = on;
  return this;
}

bool clsObject::isActive() const { return enabled_ && !disabled_; }
bool clsObject::isThrown() const { return thrown_; }
void clsObject::setHolder(clsObject* object) { holder_ = object; }
void clsObject::clearHolder() { holder_ = nullptr; }

clsVector3 clsObject::walkPush(bool dirLeft, float speed) {
  const float direction = dirLeft ? -1.0f : 1.0f;
  if (hasSideContact(-direction, 0.0f)) return vec3Identity();
  const clsVector3 push{direction * speed, 0.0f, 0.0f, 1.0f};
  addPush(push);
  return push;
}

float clsObject::getMass() const { return 0.0f; }

b2Vec2 clsObject::getLinearVelocity() const {
  return body_ == nullptr ? b2Vec2(0.0f, 0.0f) : body_->GetLinearVelocity();
}

void clsObject::setLinearVelocity(float vx, float vy) {
  // The library leaves a static body alone and wakes the body for a non-zero velocity.
  if (body_ != nullptr) body_->SetLinearVelocity(b2Vec2(vx, vy));
}

// Removal also takes the object off the camera's target lists, so the view stops following it.
// Clearing the flag does not put it back.
void clsObject::setRemoved(bool on) {
  removed_ = on;
  if (on && map_ != nullptr) map_->removeFromCameraTargets(this);
}

bool clsObject::isRemoved() const { return removed_; }

namespace {

template <class T>
void startTween(clsTransition<T>& tween, T* output, const T& from, const T& to, float curve, int frames,
                stcTimeScaleNode* channel) {
  tween.output = output;
  tween.play(from, to, curve, frames, channel);
  tween.update();
}

}  // namespace

// The tween writes to positionTweenOutput_, and update passes that on through setPosition so that
// the body moves too. With frames below 1 the object is placed at once, and any running move is
// stopped so that it cannot pull the object away again.
void clsObject::moveTo(float curve, const clsVector3& target, int frames) {
  if (frames < 1) {
    setPosition(target, false);
    positionTween_.counter.running = false;
    return;
  }
  startTween(positionTween_, &positionTweenOutput_, position_, target, curve, frames, getTimeChannel());
}

void clsObject::rotateTo(float angle, float curve, int frames) {
  if (frames < 1) {
    setAngle(angle, true, true);
    angleTween_.counter.running = false;
    return;
  }
  startTween(angleTween_, &angleTweenOutput_, getAngle(), angle, curve, frames, getTimeChannel());
}

void clsObject::traceScaleTo(float curve, int frames, const clsVector3& scale) {
  if (frames < 1) {
    traceScale_ = scale;
    traceScaleTween_.counter.running = false;
    return;
  }
  startTween(traceScaleTween_, &traceScale_, traceScale_, scale, curve, frames, getTimeChannel());
}

void clsObject::traceRotateTo(float curve, int frames, const clsVector3& rotation) {
  if (frames < 1) {
    traceRotation_ = rotation;
    traceRotationTween_.counter.running = false;
    return;
  }
  startTween(traceRotationTween_, &traceRotation_, traceRotation_, rotation, curve, frames, getTimeChannel());
}

// Starts at half the top speed with automatic acceleration; update does the walking. Only the
// target's x matters, since walkStep neither compares nor changes y and z.
void clsObject::walkTo(float maxSpeed, const clsVector3& target) {
  walkStart_ = position_;
  walkTarget_ = target;
  walkMaxSpeed_ = maxSpeed;
  walkSpeed_ = maxSpeed * 0.5f;
  walkAcceleration_ = 0.0f;
  walking_ = true;
  walkAutoAcceleration_ = true;
}

// Gives the manifold's local normal, which is in the frame of the manifold's reference body rather
// than world space. Zero means null, no body or no touching contact.
b2Vec2 clsObject::getContactNormal(const clsObject* other) const {
  if (other == nullptr) return b2Vec2(0.0f, 0.0f);
  const b2Body* otherBody = other->getBody();
  b2Vec2 normal(0.0f, 0.0f);
  forEachTouchingContact(body_, [&](const stcOwnContact& c) {
    if (otherBody == nullptr || c.other->GetBody() != otherBody) return false;
    if (c.contact->GetManifold()->pointCount < 1) return false;
    normal = c.contact->GetManifold()->localNormal;
    return true;
  });
  return normal;
}

bool clsObject::walkStep(const clsVector3& target, float speed) {
  const float distance = std::fabs(position_.x - target.x);
  const float moved = std::fabs(position_.x - lastPosition_.x);
  // The object snaps to the target once it is within five frames' worth of speed or within its
  // last movement, the latter capped at 20 pixels. With speed 2 and 12 pixels moved, the reach is
  // 12, so a target 11 away is taken at once instead of being overshot.
  const float reach = std::max(speed * 5.0f, std::min(moved, 20.0f));
  if (reach >= distance) {
    setPosition(clsVector3{target.x, position_.y, position_.z, 1.0f}, false);
    return true;
  }
  walkPush(position_.x > target.x, speed * 300.0f);
  return false;
}

// Offsets and rotations are summed and scales multiplied along the parent chain; the summed offset
// is then scaled, rotated and added to the position of the chain's last object. An own offset of
// 10 and a parent's of 5 with a parent scale of 2, all else neutral, land 30 pixels from that
// object. The scale acts on the whole sum, not on each link's part.
void clsObject::placeOnTrace() {
  if (traceParent_ == nullptr) return;
  clsVector3 offset = traceOffset_;
  clsVector3 scale = traceScale_;
  clsVector3 rotation = traceRotation_;
  const clsObject* base = traceParent_;
  // A chain that comes back to an object it passed would never end; it stops there.
  std::vector<const clsObject*> seen{this};
  for (const clsObject* a = traceParent_; a != nullptr; a = a->traceParent_) {
    if (std::find(seen.begin(), seen.end(), a) != seen.end()) break;
    seen.push_back(a);
    offset = vec3Add(offset, a->traceOffset_);
    scale = vec3Mul(scale, a->traceScale_);
    rotation = vec3Add(rotation, a->traceRotation_);
    base = a;
  }
  clsVector3 scaled = vec3Mul(offset, scale);
  scaled.w = 1.0f;
  clsVector3 rotated;
  vec3RotateEuler(scaled, rotation.x, rotation.y, rotation.z, rotated);
  const clsVector3 basePos = base->getPosition();
  setPosition(clsVector3{basePos.x + rotated.x, basePos.y + rotated.y, basePos.z + rotated.z, 1.0f}, false);
}

}  // namespace Tavrin
