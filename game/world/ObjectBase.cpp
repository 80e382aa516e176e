/*
 * Keeps a stage object's place, angle and velocity in step with its Box2D body, whose lengths are
 * stage units divided by PTM_RATIO. Around a physics step, preStep turns the gathered push into
 * velocity, then postStep takes it out again and copies the body's transform back to the object.
 * The object owns its body: takeBody records it with its layer's world and destroyBody returns it
 * there, so a change of layer or body goes through both. release ends the life that references
 * test, and init begins it again. The sound object is made at the first sound and let go on
 * release.
 */
#include "game/world/ObjectBase.h"

#include <algorithm>
#include <cmath>

#include "game/framework/SaveData.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/ObjectSound.h"
#include "game/world/TimeChannels.h"
#include "source/Core/WholeNumber.h"

namespace Tavrin {

namespace {

// w is left out of the test: setPush stores it as 1, so even an empty push would otherwise count
// as one.
bool isZero3(const clsVector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Places come from stage records, scripts and the physics. Each of x and y is held to the farthest
// place any stage has (the bound the save holds restart positions to), and one that is not a number
// keeps the old value: every use of a place in whole pixels (boxes, queries, the last ground, with
// offsets added) then stays inside the int range. The depth is the layer's (the camera's follows
// the zoom) and is left as it is.
float heldPlaceCoordinate(float wanted, float old) {
  // This test has to come before the clamp, which would hand a NaN straight through. An infinity
  // becomes the limit of its own sign.
  if (std::isnan(wanted)) return old;
  return std::clamp(wanted, -kRestartPositionLimit, kRestartPositionLimit);
}

// x and y are judged apart: a wanted place of (NaN, 50) keeps the old x and still moves to y 50.
clsVector3 heldPlace(const clsVector3& wanted, const clsVector3& old) {
  return clsVector3{heldPlaceCoordinate(wanted.x, old.x), heldPlaceCoordinate(wanted.y, old.y), wanted.z, wanted.w};
}

// Own fixtures that collide only through bit 0x0040 take no part in the touch tests.
bool onlyBit40(std::uint16_t bits) { return bits == 0x0040; }

// The next fixture is read after the callback returns, so the callback must not destroy the
// fixture it is given.
template <class F>
void forEachFixture(b2Body* body, F&& f) {
  if (body == nullptr) return;
  for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) f(fixture);
}

// Changes the collision filter of every fixture of the body.
template <class Edit>
void editFilters(b2Body* body, Edit&& edit) {
  forEachFixture(body, [&](b2Fixture* fixture) {
    // The filter is copied and set back through SetFilterData because that call makes Box2D filter
    // the fixture's contacts again.
    b2Filter filter = fixture->GetFilterData();
    edit(filter);
    fixture->SetFilterData(filter);
  });
}

// The bit must be 0 to 15. For bit 6 the mask is 0x0040, so 0x0041 becomes 0x0001 when switched
// off.
std::uint16_t withBit(std::uint16_t bits, int bit, bool on) {
  const auto mask = static_cast<std::uint16_t>(1u << bit);
  return static_cast<std::uint16_t>(on ? (bits | mask) : (bits & ~mask));
}

}  // namespace

// The cast holds only for user data stored as a clsObjectBase pointer, as takeBody does. A body
// being given up reads null here.
clsObjectBase* getBodyObject(const b2Body* body) {
  return body == nullptr ? nullptr : static_cast<clsObjectBase*>(getBodyUserData(body));
}

// The world reference is cleared on every path. When that world is gone its bodies went with it,
// so the body pointer must not be touched at all.
void destroyHeldBody(b2Body* body, clsObjectRef<clsBox2DWorld>& world) {
  const bool gone = world.isGone();
  clsBox2DWorld* holder = world.get();
  world.clear();
  if (body == nullptr || gone) return;
  // Destroying a body ends its touching contacts, which can call the contact listener. With the
  // user data cleared first, such a call finds no owner.
  setBodyUserData(body, nullptr);
  if (holder != nullptr) {
    holder->destroyBody(body);
  } else {
    // A body of no layer's world can only be in the world it was made in.
    body->GetWorld()->DestroyBody(body);
  }
}

clsObjectBase::clsObjectBase() = default;

clsObjectBase::~clsObjectBase() {
  // Only the base part is left by now, so this is the base release whatever the object was.
  if (!released_) clsObjectBase::release();
}

int clsObjectBase::getKind() const { return OBJECT_KIND_OBJECT; }
void clsObjectBase::setup() {}

void clsObjectBase::release() {
  // From here on every reference to the object reads null.
  life_.end();
  destroyBody();
  ownerMap_ = nullptr;
  layerIndex_ = -1;
  released_ = true;
  releaseSoundObject();
}

// The stop event needs the id while it is still registered, so it is posted first. Clearing the
// flag makes a second call do nothing and lets ensureSoundObject ask for a new id later.
void clsObjectBase::releaseSoundObject() {
  if (!soundRegistered_) return;
  soundPostEvent(soundId_, "Stop_All_Fade");
  soundReleaseGameObject(soundId_);
  soundRegistered_ = false;
}

// The gravity scale and filter overrides are not touched here, so what they hold also applies to
// the next body.
void clsObjectBase::init(clsMap* map) {
  // An object initialised twice without a release between gives back what the first made: its
  // body (whose user data names it) goes from the old map's world, its sound object is let go.
  destroyBody();
  releaseSoundObject();
  // A released object initialised anew (a character kept for the next stage) lives again.
  life_.begin();
  released_ = false;
  ownerMap_ = map;
  layerIndex_ = -1;
  position_ = vec3Identity();
  lastPush_ = vec3Identity();
  push_ = vec3Identity();
  stepVelocity_.SetZero();
  postStepVelocity_.SetZero();
  prePushVelocity_.SetZero();
  pushing_ = false;
  angle_ = 0.0f;
}

void clsObjectBase::update() {
  updateSoundPosition();
  // The difference covers every change of place since the last update, by physics or by
  // setPosition: from x 100 to 104 gives 4. previousPosition_ must be overwritten only afterwards.
  movement_ = vec3Sub(position_, previousPosition_);
  movement_.w = 1.0f;
  previousPosition_ = position_;
}

void clsObjectBase::preStep() {
  if (body_ == nullptr) return;
  b2Vec2 v = body_->GetLinearVelocity();
  prePushVelocity_ = v;
  if (!isZero3(push_)) {
    // The first step of a push replaces the velocity on its axis and later ones add to it, since
    // postStep has taken the earlier share out. With a push worth 2 on a body moving at 3, the
    // first step runs at 2. If nothing blocks it, postStep leaves 0 and the next step runs at 0 +
    // 2. Freshness is judged on the whole vector, so a y push joining a running x push is added.
    const bool fresh = isZero3(lastPush_);
    if (push_.x != 0.0f) v.x = fresh ? push_.x / PTM_RATIO : v.x + push_.x / PTM_RATIO;
    if (push_.y != 0.0f) v.y = fresh ? push_.y / PTM_RATIO : v.y + push_.y / PTM_RATIO;
    body_->SetLinearVelocity(v);
    pushing_ = true;
  } else if (pushing_) {
    // postStepVelocity_ is from the previous step, read before the push was taken out. A body that
    // moved therefore clears the flag at the first step without a push, while one held still keeps
    // it.
    if (postStepVelocity_.Length() > 0.0f) pushing_ = false;
  }
  // Read back from the body rather than taken from v, because a static body ignores
  // SetLinearVelocity.
  stepVelocity_ = body_->GetLinearVelocity();
}

void clsObjectBase::postStep() {
  if (body_ != nullptr) {
    postStepVelocity_ = body_->GetLinearVelocity();
    if (!isZero3(push_)) {
      // ratio is the share of the velocity that survived the step, and only that share of the push
      // is removed. With 4 before the step, 2 after it and a push worth 2, the ratio is 0.5 and 1
      // remains. The clamp keeps a rebound from adding speed and a speed-up from removing more
      // than the whole push. Remainders under 0.01 become 0 so the body does not creep.
      auto correct = [](float post, float step, float pushComponent) {
        float ratio = 0.0f;
        if (step != 0.0f) ratio = std::clamp(post / step, 0.0f, 1.0f);
        float out = post - pushComponent * ratio / PTM_RATIO;
        if (std::fabs(out) < 0.01f) out = 0.0f;
        return out;
      };
      const b2Vec2 v{correct(postStepVelocity_.x, stepVelocity_.x, push_.x),
                     correct(postStepVelocity_.y, stepVelocity_.y, push_.y)};
      body_->SetLinearVelocity(v);
    }
  }
  // A push lasts one step, so callers must give it again for each. lastPush_ is what tells the
  // next preStep whether a push is continuing.
  lastPush_ = push_;
  push_ = vec3Identity();
  syncFromBody();
}

// The body gets the held place, not the wanted one. Box2D refuses to move a body while its world
// is stepping, so call this outside the step.
void clsObjectBase::setPosition(const clsVector3& position, bool keepVelocity) {
  position_ = heldPlace(position, position_);
  if (body_ != nullptr) {
    body_->SetTransform(b2Vec2(position_.x / PTM_RATIO, position_.y / PTM_RATIO), body_->GetAngle());
  }
  if (!keepVelocity) stop();
}

// Changes only the object's own value. An active body overwrites it at the next syncFromBody,
// while an inactive body is moved to it.
void clsObjectBase::setPositionValue(const clsVector3& position) { position_ = heldPlace(position, position_); }
clsVector3 clsObjectBase::getPosition() const { return position_; }

void clsObjectBase::movePosition(const clsVector3& delta, bool keepVelocity) {
  clsVector3 p = vec3Add(position_, delta);
  p.w = 1.0f;
  setPosition(p, keepVelocity);
}

void clsObjectBase::setAngle(float radians, bool keepVelocity, bool evenIfFixedRotation) {
  // Leaves before anything changes, so on a body with fixed rotation the velocity is kept too,
  // whatever keepVelocity says.
  if (!evenIfFixedRotation && body_ != nullptr && body_->IsFixedRotation()) return;
  angle_ = radians;
  if (body_ != nullptr) body_->SetTransform(body_->GetPosition(), radians);
  if (!keepVelocity) stop();
}

void clsObjectBase::setAngleValue(float radians) { angle_ = radians; }
float clsObjectBase::getAngle() const { return angle_; }

// A body cannot change worlds, so a copy is made in the target layer's world and replaces the old
// one. Pointers to the old body and its fixtures are dead afterwards, even when the index is the
// same. Without a map, a body or a world for that layer, only the index changes.
void clsObjectBase::setLayer(int index, bool keepMotion) {
  if (ownerMap_ != nullptr && body_ != nullptr) {
    clsBox2DWorld* target = ownerMap_->getLayerWorld(index);
    if (target != nullptr) {
      b2Body* copy = cloneBodyIntoWorld(*target, body_);
      setBody(copy, keepMotion);
    }
  }
  layerIndex_ = index;
}

int clsObjectBase::getLayer() const { return layerIndex_; }

void clsObjectBase::setFriction(float value) {
  if (body_ == nullptr) return;
  forEachFixture(body_, [&](b2Fixture* f) { f->SetFriction(value); });
  // A contact keeps the friction worked out when it was made, so a body already resting on
  // something would not feel the change. These contacts get the value itself, not a mix with the
  // other fixture's.
  for (b2ContactEdge* edge = body_->GetContactList(); edge != nullptr; edge = edge->next) {
    edge->contact->SetFriction(value);
  }
}

std::uint16_t clsObjectBase::getCategoryBits() const { return 0; }
std::uint16_t clsObjectBase::getMaskBits() const { return 0; }

// The group is reset as well, because two fixtures sharing a nonzero group are decided by it and
// never reach the category and mask test.
void clsObjectBase::setCategoryAndMask(std::uint16_t category, std::uint16_t mask) {
  forEachFixture(body_, [&](b2Fixture* f) {
    b2Filter filter;
    filter.categoryBits = category;
    filter.maskBits = mask;
    filter.groupIndex = 0;
    f->SetFilterData(filter);
  });
}

void clsObjectBase::setCategoryBits(std::uint16_t category) {
  editFilters(body_, [&](b2Filter& filter) { filter.categoryBits = category; });
}

void clsObjectBase::setCategoryBit(int bit, bool on) {
  // Other bit numbers are ignored; shifting by a negative count would be undefined.
  if (bit < 0 || bit > 15) return;
  editFilters(body_, [&](b2Filter& filter) { filter.categoryBits = withBit(filter.categoryBits, bit, on); });
}

void clsObjectBase::setMaskBits(std::uint16_t mask) {
  editFilters(body_, [&](b2Filter& filter) { filter.maskBits = mask; });
}

void clsObjectBase::setMaskBit(int bit, bool on) {
  if (bit < 0 || bit > 15) return;
  editFilters(body_, [&](b2Filter& filter) { filter.maskBits = withBit(filter.maskBits, bit, on); });
}

void clsObjectBase::setGroupIndex(std::int16_t group) {
  editFilters(body_, [&](b2Filter& filter) { filter.groupIndex = group; });
}

// Answers for the first fixture in the list only, which agrees with the rest after setGroupIndex.
// 0 can also mean no body or no fixture.
std::int16_t clsObjectBase::getGroupIndex() const {
  if (body_ == nullptr || body_->GetFixtureList() == nullptr) return 0;
  return body_->GetFixtureList()->GetFilterData().groupIndex;
}

void clsObjectBase::setSensor(bool on) {
  forEachFixture(body_, [&](b2Fixture* f) { f->SetSensor(on); });
}

// The object's place and angle win over those the new body was built with. Motion is copied before
// the old body is destroyed, and only between bodies of the same type. newBody must not be the
// body already held, since that one is destroyed before the new one is taken.
void clsObjectBase::setBody(b2Body* newBody, bool keepMotion) {
  if (body_ != nullptr) {
    if (keepMotion && newBody != nullptr && !bodyWorld_.isGone() && newBody->GetType() == body_->GetType())
      copyBodyMotion(newBody, body_);
    destroyBody();
  }
  takeBody(newBody);
  setPosition(getPosition(), keepMotion);
  setAngle(getAngle(), keepMotion, false);
  applyFilterOverrides();
}

// Unlike setBody, this leaves the new body where it was built, and an active one gives its place
// to the object at the next syncFromBody.
void clsObjectBase::attachBody(b2Body* newBody) {
  if (body_ != nullptr) destroyBody();
  takeBody(newBody);
  applyFilterOverrides();
}

void clsObjectBase::takeBody(b2Body* newBody) {
  body_ = newBody;
  // The world is looked up from the body because setLayer has not yet changed layerIndex_ at this
  // point. With no map it stays null, and destroyHeldBody then uses the body's own world.
  bodyWorld_ = ownerMap_ != nullptr ? ownerMap_->layerWorldOf(newBody) : nullptr;
  if (body_ == nullptr) return;
  setBodyUserData(body_, this);
  body_->SetGravityScale(gravityScale_);
}

void clsObjectBase::destroyBody() {
  b2Body* body = body_;
  // Cleared before the destruction, so anything called back during it sees an object without a
  // body.
  body_ = nullptr;
  destroyHeldBody(body, bodyWorld_);
}

b2Body* clsObjectBase::getBody() const { return body_; }
b2Body* clsObjectBase::getBodyAlias() const { return body_; }

clsBox2DWorld* clsObjectBase::getWorld() const {
  return ownerMap_ == nullptr ? nullptr : ownerMap_->getLayerWorld(layerIndex_);
}

void clsObjectBase::onTouchBegin(b2Fixture*, b2Fixture*, b2Contact*, int) {}
void clsObjectBase::touchHook34(b2Fixture*, b2Fixture*, b2Contact*, int) {}
void clsObjectBase::touchHook35(b2Fixture*, b2Fixture*, b2Contact*, int) {}
void clsObjectBase::onTouchEnd(b2Fixture*, b2Fixture*, b2Contact*, int) {}
void clsObjectBase::touchHook37(b2Fixture*, b2Fixture*, b2Contact*, int) {}
void clsObjectBase::touchHook38(b2Fixture*, b2Fixture*, b2Contact*, int) {}
void clsObjectBase::onParticleTouchBegin(b2Fixture*, int, clsObjectBase*) {}
void clsObjectBase::onParticleTouchEnd(b2Fixture*, int, clsObjectBase*) {}

void clsObjectBase::stop() {
  if (body_ == nullptr) return;
  // The library leaves a static body alone and wakes nothing for a zero velocity.
  body_->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
  body_->SetAngularVelocity(0.0f);
  // The waiting push goes too, or the next preStep would set the body moving again.
  setPush(vec3Identity());
  stepVelocity_.SetZero();
  postStepVelocity_.SetZero();
}

// Only the body's present velocity changes; a push already gathered still acts at the next
// preStep.
void clsObjectBase::stopHorizontal() {
  if (body_ != nullptr) body_->SetLinearVelocity(b2Vec2(0.0f, body_->GetLinearVelocity().y));
}

void clsObjectBase::stopVertical() {
  if (body_ != nullptr) body_->SetLinearVelocity(b2Vec2(body_->GetLinearVelocity().x, 0.0f));
}

void clsObjectBase::setPush(const clsVector3& v) { push_ = clsVector3{v.x, v.y, v.z, 1.0f}; }
clsVector3 clsObjectBase::getPush() const { return push_; }
clsVector3 clsObjectBase::getLastPush() const { return lastPush_; }

// Pushes from several sources in one step add up: 30 and -10 give 20. w stays out of the sum.
void clsObjectBase::addPush(const clsVector3& v) {
  push_.x += v.x;
  push_.y += v.y;
  push_.z += v.z;
}

// Takes Box2D units, unlike a push, and postStep does not take it out again.
void clsObjectBase::addVelocity(float vx, float vy) {
  if (body_ != nullptr) body_->SetLinearVelocity(body_->GetLinearVelocity() + b2Vec2(vx, vy));
}

// In stage units and with the push included, whereas getPrePushVelocity gives Box2D units without
// it.
clsVector3 clsObjectBase::getStepVelocity() const {
  return clsVector3{stepVelocity_.x * PTM_RATIO, stepVelocity_.y * PTM_RATIO, 0.0f, 1.0f};
}
clsVector3 clsObjectBase::getPostStepVelocity() const {
  return clsVector3{postStepVelocity_.x * PTM_RATIO, postStepVelocity_.y * PTM_RATIO, 0.0f, 1.0f};
}
b2Vec2 clsObjectBase::getPrePushVelocity() const { return prePushVelocity_; }
void clsObjectBase::setPushing(bool on) { pushing_ = on; }

void clsObjectBase::setGravityScale(float scale) {
  gravityScale_ = scale;
  if (body_ != nullptr) body_->SetGravityScale(scale);
}
float clsObjectBase::getGravityScale() const { return gravityScale_; }

// The offsets are in stage units along the world's axes, measured from each centre of mass and not
// turned with the bodies. Both bodies must be in this layer's world. def is a copy, so Initialize
// can fill in bodies, anchors and length while the caller's other settings stay.
b2Joint* clsObjectBase::createDistanceJoint(clsObjectBase* other, const b2Vec2& offsetA, const b2Vec2& offsetB,
                                            b2DistanceJointDef def) {
  b2Body* otherBody = other == nullptr ? nullptr : other->getBody();
  clsBox2DWorld* world = getWorld();
  if (body_ == nullptr || otherBody == nullptr || world == nullptr) return nullptr;
  const b2Vec2 a = body_->GetWorldCenter() + (1.0f / PTM_RATIO) * offsetA;
  const b2Vec2 b = otherBody->GetWorldCenter() + (1.0f / PTM_RATIO) * offsetB;
  def.Initialize(body_, otherBody, a, b);
  return world->world().CreateJoint(&def);
}

// Here the anchors are places in the stage, not offsets from the bodies.
b2Joint* clsObjectBase::createDistanceJointAt(clsObjectBase* other, const b2Vec2& anchorA, const b2Vec2& anchorB,
                                              b2DistanceJointDef def) {
  b2Body* otherBody = other == nullptr ? nullptr : other->getBody();
  clsBox2DWorld* world = getWorld();
  if (body_ == nullptr || otherBody == nullptr || world == nullptr) return nullptr;
  def.Initialize(body_, otherBody, (1.0f / PTM_RATIO) * anchorA, (1.0f / PTM_RATIO) * anchorB);
  return world->world().CreateJoint(&def);
}

b2Joint* clsObjectBase::createRevoluteJoint(clsObjectBase* other, const b2Vec2& offset, b2RevoluteJointDef def) {
  b2Body* otherBody = other == nullptr ? nullptr : other->getBody();
  clsBox2DWorld* world = getWorld();
  if (body_ == nullptr || otherBody == nullptr || world == nullptr) return nullptr;
  def.Initialize(body_, otherBody, otherBody->GetWorldCenter() + (1.0f / PTM_RATIO) * offset);
  return world->world().CreateJoint(&def);
}

b2Joint* clsObjectBase::createPrismaticJoint(clsObjectBase* other, const b2Vec2& offset, const b2Vec2& axis,
                                             b2PrismaticJointDef def) {
  b2Body* otherBody = other == nullptr ? nullptr : other->getBody();
  clsBox2DWorld* world = getWorld();
  if (body_ == nullptr || otherBody == nullptr || world == nullptr) return nullptr;
  def.Initialize(body_, otherBody, otherBody->GetWorldCenter() + (1.0f / PTM_RATIO) * offset, axis);
  // The limits arrive in stage units, and Initialize does not set them, so the caller's values are
  // still here to convert. The axis is a direction and is not scaled.
  def.lowerTranslation /= PTM_RATIO;
  def.upperTranslation /= PTM_RATIO;
  return world->world().CreateJoint(&def);
}

void clsObjectBase::destroyJointsWith(clsObjectBase* other) {
  b2Body* otherBody = other == nullptr ? nullptr : other->getBody();
  if (body_ == nullptr || otherBody == nullptr) return;
  b2JointEdge* edge = body_->GetJointList();
  while (edge != nullptr) {
    // The edge is part of the joint and is freed with it, so the next one must be read first.
    b2JointEdge* next = edge->next;
    if (edge->other == otherBody) body_->GetWorld()->DestroyJoint(edge->joint);
    edge = next;
  }
}

void clsObjectBase::destroyAllJoints() {
  // The loop takes the head of the list each time, because destroying a joint unlinks it and no
  // freed edge is then followed.
  if (body_ == nullptr) return;
  while (body_->GetJointList() != nullptr) body_->GetWorld()->DestroyJoint(body_->GetJointList()->joint);
}

clsMap* clsObjectBase::getOwnerMap() const { return ownerMap_; }

void clsObjectBase::updateSoundPosition() {
  if (!soundRegistered_) return;
  static const float kFacing[3] = {0.0f, 0.0f, -1.0f};
  soundSetPosition(soundId_, -position_.x, -position_.y, position_.z, kFacing, kFacing);
}

stcTimeScaleNode* clsObjectBase::getTimeChannel() const { return &g_timeChannels[TIME_CHANNEL_B]; }

void clsObjectBase::syncFromBody() {
  if (body_ == nullptr) return;
  // An active body leads and the object follows. An inactive one is carried along with the object,
  // so it is in the right place when it becomes active again.
  if (isBodyActive(body_)) {
    const b2Vec2 p = body_->GetPosition();
    setPositionValue(clsVector3{p.x * PTM_RATIO, p.y * PTM_RATIO, position_.z, 1.0f});
    angle_ = body_->GetAngle();
  } else {
    body_->SetTransform(b2Vec2(position_.x / PTM_RATIO, position_.y / PTM_RATIO), angle_);
  }
}

void clsObjectBase::ensureSoundObject() {
  if (soundRegistered_) return;
  soundId_ = soundNewGameObject();
  // The flag must be set before the position is sent, since updateSoundPosition does nothing for
  // an unregistered object.
  soundRegistered_ = true;
  updateSoundPosition();
}

void clsObjectBase::postEvent(const char* eventName) {
  ensureSoundObject();
  soundPostEvent(soundId_, eventName);
}

void clsObjectBase::postTrigger(const char* triggerName) {
  ensureSoundObject();
  soundPostTrigger(soundId_, triggerName);
}

void clsObjectBase::setSwitch(const char* group, const char* state) {
  ensureSoundObject();
  soundSetSwitch(soundId_, group, state);
}

bool clsObjectBase::isTouchingObject(const clsObjectBase* other) const {
  if (other == nullptr || body_ == nullptr) return false;
  const b2Body* otherBody = other->getBody();
  if (otherBody == nullptr) return false;
  bool touching = false;
  // Each contact overwrites touching, so the result depends on the walk ending when the callback
  // returns true. Only a filter of exactly 0x0040 is passed over; 0x0041 still counts. The other
  // object's sensors do not count here, but they do in isTouchingBody.
  forEachTouchingContact(body_, [&](const stcOwnContact& c) {
    if (onlyBit40(c.own->GetFilterData().categoryBits) || onlyBit40(c.own->GetFilterData().maskBits)) return false;
    touching = c.other->GetBody() == otherBody && !c.other->IsSensor();
    return touching;
  });
  return touching;
}

bool clsObjectBase::isTouchingBody(const b2Body* other) const {
  if (other == nullptr) return false;
  bool touching = false;
  forEachTouchingContact(body_, [&](const stcOwnContact& c) {
    if (onlyBit40(c.own->GetFilterData().categoryBits) || onlyBit40(c.own->GetFilterData().maskBits)) return false;
    touching = c.other->GetBody() == other;
    return touching;
  });
  return touching;
}

bool clsObjectBase::isTouchingFixture(const b2Fixture* other) const {
  if (other == nullptr) return false;
  bool touching = false;
  forEachTouchingContact(body_, [&](const stcOwnContact& c) {
    touching = !onlyBit40(c.own->GetFilterData().maskBits) && c.other == other;
    return touching;
  });
  return touching;
}

// Adds to out without clearing it, and an object touched through several contacts can appear more
// than once. The callback returns false so that the walk goes on.
void clsObjectBase::collectTouchingObjects(std::vector<clsObjectBase*>& out) const {
  forEachTouchingContact(body_, [&](const stcOwnContact& c) {
    if (c.own->IsSensor()) return false;
    if (clsObjectBase* owner = getBodyObject(c.other->GetBody())) out.push_back(owner);
    return false;
  });
}

// With several joints between the two, the first in the list is returned. The world owns it, and
// it dies with either body.
b2Joint* clsObjectBase::findJointWith(const clsObjectBase* other) const {
  const b2Body* otherBody = other == nullptr ? nullptr : other->getBody();
  if (body_ == nullptr || otherBody == nullptr) return nullptr;
  for (b2JointEdge* edge = body_->GetJointList(); edge != nullptr; edge = edge->next) {
    if (edge->other == otherBody) return edge->joint;
  }
  return nullptr;
}

// The box is in the body's own axes around its origin, without its angle, ordered max x, max y,
// min x, min y. A circle at (1, 0) with radius 0.5 gives 1.5, 0.5, 0.5, -0.5 before scaling.
// Shapes other than circles and polygons add nothing.
stcIntRect clsObjectBase::getBoundingBox(bool includeSensors) const {
  if (getKind() == OBJECT_KIND_SLIME) return stcIntRect{40, 40, -40, -40};
  if (body_ == nullptr) return stcIntRect{};
  bool any = false;
  float maxX = 0.0f, maxY = 0.0f, minX = 0.0f, minY = 0.0f;
  auto take = [&](float x, float y) {
    // The first point sets all four bounds. Starting from zero would stretch the box to the
    // origin, giving that circle a min x of 0.
    if (!any) {
      maxX = minX = x;
      maxY = minY = y;
      any = true;
      return;
    }
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
    minX = std::min(minX, x);
    minY = std::min(minY, y);
  };
  for (const b2Fixture* f = body_->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    if (f->IsSensor() && !includeSensors) continue;
    const b2Shape* shape = f->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      const auto* circle = static_cast<const b2CircleShape*>(shape);
      take(circle->m_p.x + circle->m_radius, circle->m_p.y + circle->m_radius);
      take(circle->m_p.x - circle->m_radius, circle->m_p.y - circle->m_radius);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const auto* polygon = static_cast<const b2PolygonShape*>(shape);
      for (int i = 0; i < polygon->m_count; ++i) take(polygon->m_vertices[i].x, polygon->m_vertices[i].y);
    }
  }
  if (!any) return stcIntRect{};
  // Shapes are built from the records' points and scales: far out, the box is held to the int range.
  return stcIntRect{Dovk::Core::wholeInt32(maxX * PTM_RATIO), Dovk::Core::wholeInt32(maxY * PTM_RATIO),
                    Dovk::Core::wholeInt32(minX * PTM_RATIO), Dovk::Core::wholeInt32(minY * PTM_RATIO)};
}

// For a body at (100, 0) turned by 90 degrees, the point (100, 10) becomes (10, 0). With a body
// the depth returned is the object's own; without one it is relative to the object.
clsVector3 clsObjectBase::worldToLocal(const clsVector3& point) const {
  if (body_ != nullptr) {
    const b2Vec2 local = body_->GetLocalPoint(b2Vec2(point.x / PTM_RATIO, point.y / PTM_RATIO));
    return clsVector3{local.x * PTM_RATIO, local.y * PTM_RATIO, position_.z, 1.0f};
  }
  clsVector3 rel{point.x - position_.x, point.y - position_.y, point.z - position_.z, 1.0f};
  clsVector3 out;
  vec3RotateEuler(rel, 0.0f, 0.0f, -angle_, out);
  out.w = 1.0f;
  return out;
}

// Undoes worldToLocal in x and y: (10, 0) in that example returns to (100, 10). With a body the
// depth comes back as 0.
clsVector3 clsObjectBase::localToWorld(const clsVector3& point) const {
  if (body_ != nullptr) {
    const b2Vec2 world = body_->GetWorldPoint(b2Vec2(point.x / PTM_RATIO, point.y / PTM_RATIO));
    return clsVector3{world.x * PTM_RATIO, world.y * PTM_RATIO, 0.0f, 1.0f};
  }
  clsVector3 rotated;
  vec3RotateEuler(clsVector3{point.x, point.y, point.z, 1.0f}, 0.0f, 0.0f, angle_, rotated);
  return clsVector3{rotated.x + position_.x, rotated.y + position_.y, rotated.z + position_.z, 1.0f};
}

clsVector3 clsObjectBase::getCenterPos() const {
  if (body_ != nullptr && body_->GetFixtureList() != nullptr) {
    const b2Vec2 c = getFixturesCenter(body_, true);
    return clsVector3{c.x, c.y, 0.0f, 1.0f};
  }
  return clsVector3{position_.x, position_.y, 0.0f, 1.0f};
}

void clsObjectBase::setPositionXY(float x, float y) { setPosition(clsVector3{x, y, position_.z, 1.0f}, false); }

// A new body arrives with the filters it was built with, so setBody and attachBody both end here.
// Each entry is written to all fixtures, so the last one decides, and an empty list leaves the
// filters alone.
void clsObjectBase::applyFilterOverrides() {
  if (body_ == nullptr) return;
  for (const stcFilterOverride& entry : filterOverrides_) {
    forEachFixture(body_, [&](b2Fixture* f) {
      b2Filter filter;
      filter.categoryBits = static_cast<std::uint16_t>(entry.category);
      filter.maskBits = static_cast<std::uint16_t>(entry.mask);
      filter.groupIndex = static_cast<std::int16_t>(entry.group);
      f->SetFilterData(filter);
    });
  }
}

}  // namespace Tavrin
