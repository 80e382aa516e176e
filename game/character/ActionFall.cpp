/*
 * Takes a character off its footing in three ways, each an action whose update returns true once
 * it is finished. The held drop pins the owner, shifts it to another layer and lets physics bring
 * it down, then picks the landing by the motion that is playing. The ledge has no steps: it
 * recomputes the edge, compares the owner's x with it and lets the stick and the owner's state
 * decide. The jump wraps a ledge action and runs it until facing and distance allow the leap, then
 * places the owner along an arc itself.
 */
#include "game/character/ActionFall.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "game/MapGimmickRecord.h"
#include "game/character/PlayerCharacter.h"
#include "game/framework/LoadManager.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/MapGimmick.h"
#include "game/world/PhysicsQuery.h"
#include "game/world/physics/PhysicsAdapter.h"
#include "source/Core/WholeNumber.h"

namespace Tavrin {

namespace {

// Motions of the characters' animation sets.
constexpr int kMotionJump = 10;
constexpr int kMotionHold = 200;
constexpr int kMotionLongFall = 210;
constexpr int kMotionBrace = 220;
constexpr int kMotionHardLanding = 320;
constexpr int kMotionGetUp = 330;

constexpr float kGroundProbe = 150.0f;
constexpr float kLongFallFrame = 40.0f;
constexpr int kTeeterFirstFrame = 10;
constexpr int kTeeterPatience = 120;
constexpr int kStepOffSpeed = 225;
constexpr float kJumpFrames = 15.0f;

// Counts as 0 without an animation, so a step that waits for a motion frame then keeps waiting.
int ownerMotionFrame(const clsPlayerCharacter& owner) {
  return owner.mainAnime_ != nullptr ? Dovk::Core::wholeInt32(owner.mainAnime_->getFrame()) : 0;
}

int ownerMotion(const clsPlayerCharacter& owner) {
  return owner.mainAnime_ != nullptr ? owner.mainAnime_->getMotion() : 0;
}

void setOwnerSpeed(clsPlayerCharacter& owner, float speed) {
  if (owner.mainAnime_ != nullptr) owner.mainAnime_->setSpeed(speed);
}

void setOwnerX(clsPlayerCharacter& owner, float x) {
  clsVector3 p = owner.getPosition();
  p.x = x;
  owner.setPosition(p, false);
}

bool isFootFixture(const b2Fixture* fixture) {
  const void* data = getFixtureUserData(fixture);
  if (data == nullptr) return false;
  const stcTag8 foot = makeTag8("foot");
  return std::memcmp(data, foot.data(), foot.size()) == 0;
}

}  // namespace

// ---- the held drop ----

bool clsAction_Fall::onUpdate(int) {
  if (owner_ == nullptr || owner_->isDisabled()) return true;
  clsPlayerCharacter& owner = *owner_;
  switch (step_) {
    case 0:
      if (getLoadManager().isIdle()) changeStep(1);
      return false;
    case 1:
      if (!stepEntered_) {
        stepEntered_ = true;
        playOwnerMotion(kMotionHold);
        startPos_ = owner.getPosition();
      }
      // The owner is still pinned in the update that ends the hold, so the layer step begins at
      // startPos_.
      if (stepFrame() >= static_cast<float>(params_.values[0])) changeStep(2);
      owner.setPosition(startPos_, false);
      return false;
    case 2:
      if (!stepEntered_) {
        stepEntered_ = true;
        const int layer = owner.getLayer() + valueOr(1, 1);
        owner.setLayer(layer, false);
        if (layer >= 0 && layer < kMapLayerCount) {
          clsVector3 p = owner.getPosition();
          p.z = g_mapLayerDepths[layer];
          owner.setPosition(p, false);
        }
        b2Vec2 hit(0.0f, 0.0f);
        clsBox2DWorld* world = owner.getWorld();
        // Cast from the start position once the layer has changed. Without a world the drop counts
        // as having no ground below, which allows the long-fall motion.
        noGroundBelow_ = world == nullptr || !rayCastClosestPoint(hit, *world, startPos_.x, startPos_.y, startPos_.x,
                                                                  startPos_.y - kGroundProbe);
      }
      if (owner.isOnGentleGround(nullptr, nullptr)) {
        // A motion number can be negative for the facing, hence the absolute value. The long-fall
        // motion shows that the drop lasted at least to frame 40, and it leads to the hard landing
        // and getting up.
        if (std::abs(ownerMotion(owner)) == kMotionLongFall) {
          playOwnerMotion(kMotionHardLanding);
          setOwnerSpeed(owner, 1.0f);
          changeStep(3);
          return false;
        }
        // A landing from the short drop lets the running motion play on to its end.
        if (owner.mainAnime_ != nullptr) owner.mainAnime_->passStopKeys();
        setOwnerSpeed(owner, 1.0f);
        return true;
      }
      // The equality starts the motion once; a >= would start it again in each later update.
      if (noGroundBelow_ && stepFrame() == kLongFallFrame) playOwnerMotion(kMotionLongFall);
      return false;
    case 3:
      stepEntered_ = true;
      if (ownerMotionFrame(owner) >= 24 && stepFrame() >= 30.0f) changeStep(4);
      return false;
    case 4:
      if (!stepEntered_) {
        stepEntered_ = true;
        playOwnerMotion(kMotionGetUp);
      }
      return ownerMotionFrame(owner) >= 64;
    default: return false;
  }
}

// ---- the ledge ----

bool clsAction_Fall_Likely::isTouchingTarget() const {
  if (owner_ == nullptr || params_.target == nullptr) return false;
  const b2Body* body = params_.target->getBody();
  if (params_.values[4] == ARG_NULL_VALUE || body == nullptr) return owner_->isTouchingBody(body);
  // The owner stands on the target: one of the target's contacts touches the owner's foot.
  for (const b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next) {
    const b2Contact* c = edge->contact;
    // Box2D also lists contacts whose bounding boxes merely overlap, so IsTouching is needed.
    if (!c->IsTouching() || edge->other != owner_->getBody()) continue;
    const bool ownerIsA = c->GetFixtureA()->GetBody() == edge->other;
    if (isFootFixture(ownerIsA ? c->GetFixtureA() : c->GetFixtureB())) return true;
  }
  return false;
}

bool clsAction_Fall_Likely::onStart() {
  if (owner_ == nullptr) return false;
  const int state = owner_->state_;
  // Keeps a ledge from catching an owner that is already stepping off, falling or landing hard.
  if (state == CHARA_STATE_LEDGE_STEP_OFF || state == CHARA_STATE_FALLING || state == CHARA_STATE_HARD_LANDING) {
    return false;
  }
  if (!owner_->isOnGentleGround(nullptr, nullptr)) return false;
  wasTowardDrop_ = true;
  return true;
}

bool clsAction_Fall_Likely::onUpdate(int) {
  if (owner_ == nullptr || owner_->isDisabled() || !isTouchingTarget()) return true;
  clsPlayerCharacter& owner = *owner_;

  edge_ = clsVector3{static_cast<float>(params_.values[2]), static_cast<float>(params_.values[3]), 0.0f, 1.0f};
  const int frameObject = params_.values[0];
  if (frameObject != ARG_NULL_VALUE && frameObject != 0) {
    // The edge is lost with the object that carries it.
    const clsObject* carrier = findObject(frameObject);
    if (carrier == nullptr) return true;
    // Converted again in each update, so the edge travels with its carrier.
    edge_ = carrier->localToWorld(edge_);
    edge_.x = std::floor(edge_.x);
    edge_.y = std::floor(edge_.y);
  }
  edge_.z = owner.getPosition().z;

  // Any value but -1, unset and 0 included, puts the drop toward increasing x.
  const bool dropDecreasing = params_.values[1] == -1;
  const float x = std::floor(owner.getPosition().x);
  // Short of the edge nothing is done. With the edge at 100 and the drop toward decreasing x, an
  // owner at 101.2 floors to 101 and is left alone, while 100.7 floors to 100 and is handled.
  if (dropDecreasing ? x > edge_.x : x < edge_.x) return false;

  // A positive stick walks toward decreasing x.
  const int s = owner.getStickX();
  const bool awayFromDrop = dropDecreasing ? s < 0 : s > 0;
  const bool towardDrop = dropDecreasing ? s > 0 : s < 0;

  if (awayFromDrop) {
    if (dropDecreasing ? x < edge_.x : x > edge_.x) setOwnerX(owner, edge_.x);
    clsVector3 p = owner.getPosition();
    // The stick value is the distance to the goal: with the drop toward decreasing x, an x of 100
    // and a stick of -60 give 160, away from the edge.
    p.x -= static_cast<float>(s);
    if (owner.state_ != CHARA_STATE_LEDGE_BACK) {
      playOwnerMotion(kMotionBrace);
      setOwnerState(CHARA_STATE_LEDGE_BACK);
    }
    owner.walkToward(p, 1.0f);
    return false;
  }

  // Pins x to the edge while the stick is neutral or toward the drop, so the owner cannot drift
  // over it.
  setOwnerX(owner, edge_.x);
  if (owner.state_ != CHARA_STATE_LEDGE_TEETER) {
    // The teeter faces the drop's way (values[1]), or the owner's own way when that is 0.
    int d = valueOr(1, 0);
    if (d == 0) d = getCharacterFacing(&owner);
    const int motion = d < 0 ? -kMotionHold : kMotionHold;
    if (clsCharacterAnime* anime = owner.mainAnime_) {
      if (anime->getCurrentEntry() != owner.animeEntry_) {
        anime->setCurrentEntry(owner.animeEntry_);
        anime->setMotion(motion);
      } else if (anime->getMotion() != motion) {
        anime->setMotion(motion);
      }
    }
    owner.setMotionFrame(kTeeterFirstFrame);
    setOwnerState(CHARA_STATE_LEDGE_TEETER);
  }

  const bool neverStepsOff = params_.values[5] != ARG_NULL_VALUE && params_.values[5] != 0;
  if (neverStepsOff || owner.state_ != CHARA_STATE_LEDGE_TEETER) {
    wasTowardDrop_ = towardDrop;
    return false;
  }
  // Needs a fresh push: a stick held since the start keeps wasTowardDrop_ true, letting go clears
  // it, and the next push steps off. Without a push the teeter ends by itself at motion frame 120.
  if (ownerMotionFrame(owner) >= kTeeterPatience || (towardDrop && !wasTowardDrop_)) {
    // Both mark the ledge as the start of the fall, so that time and height count from here.
    owner.fallCounter_.frame = 0.0f;
    owner.lastGroundY_ = static_cast<int>(owner.getPosition().y);
    owner.walkStep(dropDecreasing, kStepOffSpeed);
    playOwnerMotion(kMotionLongFall);
    setOwnerState(CHARA_STATE_LEDGE_STEP_OFF);
    return true;
  }
  wasTowardDrop_ = towardDrop;
  return false;
}

// ---- the jump from the ledge ----

clsAction_Fall_Likely_Jump::~clsAction_Fall_Likely_Jump() = default;

bool clsAction_Fall_Likely_Jump::onStart() {
  inner_ = std::make_shared<clsAction_Fall_Likely>();
  stcActionParams inner;
  inner.id = ACTION_FALL_LIKELY;
  inner.arg = 0;
  inner.target = params_.target;
  // Clears the slots beyond the six copied ones, so the inner action finds them unset.
  inner.values.fill(ARG_NULL_VALUE);
  for (std::size_t i = 0; i < 6; ++i) inner.values[i] = params_.values[i];
  inner.reserved.fill(ARG_NULL_VALUE);
  return inner_->start(owner_, &inner);
}

bool clsAction_Fall_Likely_Jump::findLanding() {
  const float z = owner_->getPosition().z;
  const clsVector3 offset{static_cast<float>(params_.values[7]), static_cast<float>(params_.values[8]), 0.0f, 1.0f};
  if (params_.values[6] == ARG_NULL_VALUE) {
    landing_ = clsVector3{offset.x, offset.y, z, 1.0f};
    return true;
  }
  clsMap* map = owner_->getMap();
  const clsMapGimmick* gimmick = map != nullptr ? map->findGimmick(params_.values[6]) : nullptr;
  if (gimmick == nullptr) return false;
  landing_ = gimmick->getPosition();
  landing_.z = z;
  clsVector3 turned = offset;
  const b2Body* body = gimmick->getBody();
  // The offset turns with the body's angle; without a body, or with fixed rotation, it is added
  // unturned.
  if (body != nullptr && !body->IsFixedRotation()) vec3RotateEuler(offset, 0.0f, 0.0f, body->GetAngle(), turned);
  landing_.x += turned.x;
  landing_.y += turned.y;
  return true;
}

bool clsAction_Fall_Likely_Jump::onUpdate(int) {
  if (owner_ == nullptr || owner_->isDisabled()) return true;
  clsPlayerCharacter& owner = *owner_;
  // Without its landing gimmick the ledge only teeters.
  const bool landing = findLanding();
  switch (step_) {
    case 0: {
      const clsVector3 to = vec3Sub(landing_, owner.getPosition());
      const float d = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
      // The distance is truncated before the comparison: 50.9 counts as 50 and still passes a
      // values[9] of 50.
      if (!landing || params_.values[1] != getCharacterFacing(&owner) ||
          static_cast<float>(params_.values[9]) < std::trunc(d)) {
        // The jump action ends together with the ledge action, for example when the owner steps
        // off or loses touch with the target.
        return inner_->update(0);
      }
      changeStep(1);
      return false;
    }
    case 1: {
      if (!stepEntered_) {
        stepEntered_ = true;
        playOwnerMotion(kMotionJump);
        startPos_ = owner.getPosition();
      }
      const float f = stepFrame();
      if (f < kJumpFrames) {
        // Frame 1 gives t 0 and frame 14 gives t 1. At frame 8, t is 7/14, the sine is 1 and the
        // owner is the full values[10] above the straight line.
        const float t = (f - 1.0f) / (kJumpFrames - 1.0f);
        clsVector3 p;
        vec3Lerp(landing_, 0, t, p, startPos_);
        p.y += std::sin(t * std::numbers::pi_v<float>) * static_cast<float>(valueOr(10, 0));
        owner.setPosition(p, false);
        return false;
      }
      // Ends exactly on the landing point, which was recomputed in this update and so follows a
      // moving gimmick.
      owner.setPosition(landing_, false);
      return true;
    }
    default: return false;
  }
}

void clsAction_Fall_Likely_Jump::onLightHit(int a, int b) {
  // Once the jump has begun the ledge action no longer runs, so hits are dropped.
  if (step_ == 0 && inner_) inner_->onLightHit(a, b);
}

}  // namespace Tavrin
