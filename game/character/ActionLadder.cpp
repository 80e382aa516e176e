/*
 * Carries the girl up or down a ladder: onStart works out both ends, the tilt and the side she
 * begins on, and runSteps then takes her through walk, mount, rest, rung and dismount steps. from_
 * is where she holds on and to_ where the current step takes her; the moving steps place her
 * between the two by frame count, so both must be right when a step is chosen. Her collision mask
 * is narrowed while she climbs and put back as she gets off. The bud variant supplies its own
 * upper end and, before running the steps, forces a dismount if the bud has shrunk or withdraws.
 */
#include "game/character/ActionLadder.h"

#include <cmath>
#include <cstdlib>

#include "game/Database.h"
#include "game/character/PlayerCharacter.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/MapGimmick.h"
#include "game/world/PhysicsQuery.h"
#include "source/Core/WholeNumber.h"

namespace Tavrin {

namespace {

// Motions of the girl's animation set.
constexpr int kMotionWalk = 20;
constexpr int kMotionMount = 100;
constexpr int kMotionRung = 110;
constexpr int kMotionDismount = 120;
constexpr int kMotionFall = 210;

// Collision masks while climbing: through the floors climbed through, and during the mount from
// the top through the floor stood on.
constexpr std::uint16_t kClimbMask = 0xFDEA;
constexpr std::uint16_t kMountFromAboveMask = 0xFDFE;

// Heights of the tested box above a point: at rest a point at y 100 is tested from 105 to 275, and
// 25 to each side.
constexpr int kSpaceTopStart = 175;
constexpr int kSpaceBottomStart = 32;
constexpr int kSpaceTopRest = 175;
constexpr int kSpaceBottomRest = 5;
constexpr int kSpaceHalfWidth = 25;

// The stick reads as this far up or down.
constexpr int kStickReach = 100;

constexpr float kLadderFallFrames = 20.0f;
constexpr float kBudFallFrames = 10.0f;
// Below this frame of the bud's animation the bud withdraws.
constexpr float kBudWithdrawFrame = 26.0f;

clsVector3 plus(const clsVector3& a, const clsVector3& b) { return clsVector3{a.x + b.x, a.y + b.y, a.z + b.z, 1.0f}; }

float distance(const clsVector3& a, const clsVector3& b) {
  const clsVector3 d = vec3Sub(a, b);
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

int motionFrame(const clsPlayerCharacter& owner) {
  return owner.mainAnime_ != nullptr ? Dovk::Core::wholeInt32(owner.mainAnime_->getFrame()) : 0;
}

void setSpeed(clsPlayerCharacter& owner, float speed) {
  if (owner.mainAnime_ != nullptr) owner.mainAnime_->setSpeed(speed);
}

void setPos(clsPlayerCharacter& owner, const clsVector3& p) { owner.setPosition(p, false); }

void setX(clsPlayerCharacter& owner, float x) {
  clsVector3 p = owner.getPosition();
  p.x = x;
  owner.setPosition(p, false);
}

// The girl's filter bits (the first character record), or the owner's own without the table.
void girlFilter(const clsPlayerCharacter& owner, std::uint16_t& category, std::uint16_t& mask) {
  if (g_dbTables.charaData.empty()) {
    category = owner.getCategoryBits();
    mask = owner.getMaskBits();
    return;
  }
  category = static_cast<std::uint16_t>(g_dbTables.charaData.front().categoryBits);
  mask = static_cast<std::uint16_t>(g_dbTables.charaData.front().maskBits);
}

// With the table loaded the mask is cut from the record's full mask, not the current one, so a
// later call replaces an earlier narrowing instead of adding to it.
void narrowMask(clsPlayerCharacter& owner, std::uint16_t narrow) {
  std::uint16_t category = 0;
  std::uint16_t mask = 0;
  girlFilter(owner, category, mask);
  owner.setCategoryAndMask(category, static_cast<std::uint16_t>(mask & narrow));
}

void restoreFilter(clsPlayerCharacter& owner) {
  std::uint16_t category = 0;
  std::uint16_t mask = 0;
  girlFilter(owner, category, mask);
  owner.setCategoryAndMask(category, mask);
}

float layerDepth(const clsPlayerCharacter& owner, float fallback) {
  const int layer = owner.getLayer();
  return layer >= 0 && layer < kMapLayerCount ? g_mapLayerDepths[layer] : fallback;
}

// The bud's upper end: the top of its animation's hit areas above its place.
clsVector3 budTop(const clsMapGimmick& bud, float z) {
  const clsVector3 at = bud.getPosition();
  const stcIntRect box = bud.getAnimeHitAreaBox();
  return clsVector3{at.x, at.y + static_cast<float>(box.y1), z, 1.0f};
}

}  // namespace

// ---- the ladder ----

bool clsAction_Ladder::findOtherEnd(clsVector3& out) const {
  const clsMap* map = owner_->getMap();
  const stcMapData* stage = map != nullptr ? map->stageRecord() : nullptr;
  if (stage == nullptr) return false;
  const stcMapGimmick* record = dbFindMapGimmick(gimmickFullId(params_.values[0], stage->id));
  if (record == nullptr) return false;
  // The record holds both coordinates with the opposite sign: posX 300 and posY -500 become x -300
  // and y 500.
  out = clsVector3{-static_cast<float>(record->posX), -static_cast<float>(record->posY), owner_->getPosition().z, 1.0f};
  return true;
}

bool clsAction_Ladder::isSpaceFree(const clsVector3& p, int top, int bottom) const {
  clsBox2DWorld* world = owner_->getWorld();
  if (world == nullptr) return true;
  stcRayCastFilter filter;
  filter.includeSensors = 0;
  filter.category = 2;
  filter.mask = 0xFFFE;
  // Her own body lies in the tested box and would otherwise block it.
  filter.ignoreBodies[0] = owner_->getBody();
  return !rayCastRect(*world, &filter, static_cast<int>(p.x + kSpaceHalfWidth), static_cast<int>(p.y + top),
                      static_cast<int>(p.x - kSpaceHalfWidth), static_cast<int>(p.y + bottom));
}

bool clsAction_Ladder::onStart() {
  if (owner_ == nullptr || params_.target == nullptr) return false;
  clsPlayerCharacter& owner = *owner_;
  if (!owner.controllable_ || !owner.isOnGentleGround(nullptr, nullptr)) return false;
  if (owner.heldItem_ != nullptr) return false;
  // Relies on the order of the state constants: whatever is numbered from stepping off to getting
  // up refuses the ladder.
  if (owner.state_ >= CHARA_STATE_LEDGE_STEP_OFF && owner.state_ <= CHARA_STATE_GETTING_UP) return false;

  const clsVector3 target = params_.target->getPosition();
  to_ = clsVector3{target.x, target.y, owner.getPosition().z, 1.0f};
  // A ladder without its other end cannot be climbed.
  clsVector3 other;
  if (!findOtherEnd(other)) return false;
  // The target is the end she starts from. With equal heights it counts as the upper end.
  if (other.y > to_.y) {
    upperEnd_ = other;
    lowerEnd_ = to_;
    step_ = LADDER_STEP_WALK_TO_BOTTOM;
  } else {
    upperEnd_ = to_;
    lowerEnd_ = other;
    step_ = LADDER_STEP_WALK_TO_TOP;
  }
  topStopY_ = upperEnd_.y;
  stepEntered_ = false;
  subStep_ = 0;
  stepCounter_.frame = 0.0f;
  subStepCounter_.frame = 0.0f;
  // Measured from the vertical, so 0 for an upright ladder. The rungs are laid out along this
  // angle.
  angle_ = std::atan2(upperEnd_.x - lowerEnd_.x, upperEnd_.y - lowerEnd_.y);
  clsVector3 below;
  // Two rungs down along the tilt. On an upright ladder with a rungStep_ of 30 and the top at y
  // 500, the climb stops at 440.
  vec3RotateEuler(clsVector3{0.0f, static_cast<float>(-2 * rungStep_), 0.0f, 1.0f}, 0.0f, 0.0f, angle_, below);
  topStopY_ += below.y;
  // The last check before the owner is touched, so a refused start leaves her state and switch as
  // they were.
  if (!isSpaceFree(to_, kSpaceTopStart, kSpaceBottomStart)) return false;

  owner.setSwitch("Ladder", switchState());
  setOwnerState(CHARA_STATE_LADDER);
  return true;
}

void clsAction_Ladder::onEnd() { setOwnerState(CHARA_STATE_WALK_START); }

bool clsAction_Ladder::onUpdate(int) {
  if (owner_ == nullptr || owner_->isDisabled()) return true;
  return runSteps(kLadderFallFrames);
}

bool clsAction_Ladder::runSteps(float fallFrames) {
  clsPlayerCharacter& owner = *owner_;
  auto lerp = [this](float t) {
    clsVector3 p;
    vec3Lerp(to_, 0, t, p, from_);
    return p;
  };
  auto rung = [this](float sign) {
    clsVector3 r;
    vec3RotateEuler(clsVector3{0.0f, sign * static_cast<float>(rungStep_), 0.0f, 1.0f}, 0.0f, 0.0f, angle_, r);
    return plus(from_, r);
  };
  switch (step_) {
    case LADDER_STEP_WALK_TO_BOTTOM:
      if (!stepEntered_) {
        stepEntered_ = true;
        playOwnerMotion(kMotionWalk);
      }
      if (owner.walkToPoint(to_, getCharacterFacing(&owner), 1.0f)) {
        changeStep(LADDER_STEP_MOUNT_FROM_BELOW);
        // Only x is snapped to the ladder; from_ keeps her own height, and the mount makes up the
        // difference to to_.
        setX(owner, to_.x);
        from_ = owner.getPosition();
      }
      return isStuck();

    case LADDER_STEP_MOUNT_FROM_BELOW: {
      if (!stepEntered_) {
        stepEntered_ = true;
        playOwnerMotion(kMotionMount);
        setPos(owner, from_);
      }
      const int f = static_cast<int>(stepFrame());
      // She moves in jumps, not smoothly: at from_ through frame 16, halfway through frame 32, at
      // to_ through frame 46, and then she rests there.
      if (f <= 16) {
        setPos(owner, from_);
      } else if (f <= 32) {
        setPos(owner, lerp(0.5f));
      } else if (f <= 46) {
        setPos(owner, lerp(1.0f));
      } else {
        setPos(owner, to_);
        from_ = to_;
        narrowMask(owner, kClimbMask);
        changeStep(LADDER_STEP_REST);
      }
      return false;
    }

    case LADDER_STEP_REST: {
      // Holds on coming from a rung step: the rung motion is rewound and frozen. After a mount
      // another motion is playing and is left to run on.
      if (!stepEntered_ && owner.mainAnime_ != nullptr && std::abs(owner.mainAnime_->getMotion()) == kMotionRung) {
        stepEntered_ = true;
        playOwnerMotion(kMotionRung);
        owner.mainAnime_->setFrame(0.0f);
        setSpeed(owner, 0.0f);
      }
      const clsVector3 up = rung(1.0f);
      const clsVector3 down = rung(-1.0f);
      const float y = owner.getPosition().y;
      const int s = owner.getStickY();
      // Any nonzero stick counts as full reach, negative being up. Upright at y 200 with rungs of
      // 30, up gives 230 <= 300 and down gives 100 <= 170; at neutral neither 230 <= 200 nor 200
      // <= 170 holds.
      const float reach = static_cast<float>(s > 0 ? kStickReach : (s < 0 ? -kStickReach : 0));
      const float halfRung = static_cast<float>(rungStep_ / 2);
      if (up.y <= y - reach) {
        const clsVector3 top{upperEnd_.x, topStopY_, upperEnd_.z, 1.0f};
        const float d = distance(owner.getPosition(), top);
        // A blocked space leaves the step and to_ unchanged, so she stays on the rung. The speed
        // is raised again because resting may have frozen the motion.
        if (isSpaceFree(up, kSpaceTopRest, kSpaceBottomRest)) {
          setSpeed(owner, 1.0f);
          // Within half a rung of the stop she gets off instead of climbing on; the tolerance
          // covers a ladder whose length is no whole number of rungs.
          if (d <= halfRung) {
            changeStep(LADDER_STEP_DISMOUNT_AT_TOP);
            to_ = top;
          } else {
            changeStep(LADDER_STEP_RUNG_UP);
            to_ = up;
          }
        }
      } else if (y - reach <= down.y) {
        const float d = distance(owner.getPosition(), lowerEnd_);
        if (isSpaceFree(down, kSpaceTopRest, kSpaceBottomRest)) {
          setSpeed(owner, 1.0f);
          if (d <= halfRung) {
            changeStep(LADDER_STEP_DISMOUNT_AT_BOTTOM);
            to_ = lowerEnd_;
          } else {
            changeStep(LADDER_STEP_RUNG_DOWN);
            to_ = down;
          }
        }
      }
      // Held by position in each update, or her weight would pull her off the rung.
      setPos(owner, from_);
      return false;
    }

    case LADDER_STEP_RUNG_UP:
    case LADDER_STEP_RUNG_DOWN: {
      if (!stepEntered_) {
        stepEntered_ = true;
        playOwnerMotion(kMotionRung);
      }
      const int f = static_cast<int>(stepFrame());
      if (f <= 2) {
        setPos(owner, lerp(0.0f));
      } else if (f <= 12) {
        setPos(owner, lerp(0.5f));
      } else if (f <= 28) {
        setPos(owner, lerp(1.0f));
      } else {
        // The reached rung becomes the base from which rung() measures the next ones.
        from_ = to_;
        setPos(owner, to_);
        changeStep(LADDER_STEP_REST);
      }
      return false;
    }

    case LADDER_STEP_DISMOUNT_AT_TOP:
      if (subStep_ == 0) {
        playOwnerMotion(kMotionDismount);
        // The stop lies below the ladder's real end, so the goal is raised to that end.
        to_.y = upperEnd_.y;
        setPos(owner, from_);
        changeSubStep(1);
      }
      if (subStep_ == 1) {
        const int f = motionFrame(owner);
        if (f <= 1) {
          setPos(owner, from_);
        } else if (f <= 19) {
          // Across she covers 20, 40 and then 50 percent of the way, while y stays 64 below the
          // goal until the motion reaches frame 20.
          clsVector3 p = lerp(f <= 7 ? 0.2f : (f <= 13 ? 0.4f : 0.5f));
          p.y = to_.y - 64.0f;
          setPos(owner, p);
        } else {
          to_.z = layerDepth(owner, to_.z);
          // Restored before she is placed at the top, so that she collides with the floor there
          // again.
          restoreFilter(owner);
          setPos(owner, to_);
          changeSubStep(2);
        }
        return false;
      }
      return motionFrame(owner) >= 52;

    case LADDER_STEP_WALK_TO_TOP:
      if (!stepEntered_) {
        stepEntered_ = true;
        playOwnerMotion(kMotionWalk);
        // The goal is already the stop below the top, since the mount lowers her to to_ without
        // choosing it again.
        to_ = clsVector3{upperEnd_.x, topStopY_, owner.getPosition().z, 1.0f};
      }
      if (owner.walkToPoint(to_, getCharacterFacing(&owner), 1.0f)) {
        changeStep(LADDER_STEP_MOUNT_FROM_ABOVE);
        setX(owner, to_.x);
        from_ = owner.getPosition();
      }
      return isStuck();

    case LADDER_STEP_MOUNT_FROM_ABOVE: {
      if (subStep_ == 0) {
        playOwnerMotion(kMotionMount);
        setPos(owner, from_);
        changeSubStep(1);
      }
      const int f = motionFrame(owner);
      if (subStep_ == 1) {
        if (f < 9) {
          setPos(owner, from_);
          return false;
        }
        from_.z = to_.z = layerDepth(owner, from_.z);
        // Must come before she is lowered, or the floor she stood on would hold her up.
        narrowMask(owner, kMountFromAboveMask);
        setPos(owner, from_);
        changeSubStep(2);
        return false;
      }
      if (f >= 24) {
        setPos(owner, to_);
        from_ = to_;
        narrowMask(owner, kClimbMask);
        changeStep(LADDER_STEP_REST);
      } else if (f >= 9) {
        // Tied to the motion's frames: 0.4 of the way up to frame 19, then 0.8 and 0.9, before
        // frame 24 puts her at to_.
        setPos(owner, lerp(f <= 10 ? 0.2f : (f <= 12 ? 0.3f : (f <= 19 ? 0.4f : (f <= 21 ? 0.8f : 0.9f)))));
      }
      return false;
    }

    case LADDER_STEP_DISMOUNT_AT_BOTTOM:
      if (!stepEntered_) {
        stepEntered_ = true;
        playOwnerMotion(kMotionDismount);
        if (owner.mainAnime_ != nullptr) owner.mainAnime_->setFrame(0.0f);
        setSpeed(owner, 0.0f);
      }
      // The owner drops to the ground under its own weight.
      if (owner.isOnGentleGround(nullptr, nullptr)) {
        // subStep_ 1 marks that ground was found, which also rules out the fall below from then
        // on.
        if (subStep_ == 0) {
          setSpeed(owner, 1.0f);
          changeSubStep(1);
        }
        if (owner.mainAnime_ != nullptr && owner.mainAnime_->getCurrentKey() == kAnimeKeyEnd) {
          restoreFilter(owner);
          return true;
        }
      } else if (subStep_ == 0 && stepFrame() >= fallFrames) {
        restoreFilter(owner);
        setSpeed(owner, 1.0f);
        // Hands over to the ordinary fall with 20 frames already counted and the height taken from
        // here.
        owner.fallCounter_.frame = 20.0f;
        owner.lastGroundY_ = static_cast<int>(owner.getPosition().y);
        playOwnerMotion(kMotionFall);
        return true;
      }
      return false;

    default: return false;
  }
}

// ---- the bud ----

bool clsAction_LadderBud::findOtherEnd(clsVector3& out) const {
  if (bud_ == nullptr) return false;
  out = budTop(*bud_, owner_->getPosition().z);
  return true;
}

bool clsAction_LadderBud::onStart() {
  // Must be set before the base onStart, which calls this class's findOtherEnd and refuses the
  // start without a bud.
  bud_ = dynamic_cast<clsMapGimmick*>(params_.target.get());
  return clsAction_Ladder::onStart();
}

bool clsAction_LadderBud::onUpdate(int) {
  if (owner_ == nullptr || owner_->isDisabled()) return true;
  clsPlayerCharacter& owner = *owner_;
  if (bud_ != nullptr) {
    // The bud's hit areas change with its animation, so the upper end is taken anew in each
    // update.
    upperEnd_ = budTop(*bud_, owner.getPosition().z);
    // Without this test the dismount would start over in each update for as long as its cause
    // lasts.
    const bool dismounting = step_ == LADDER_STEP_DISMOUNT_AT_TOP || step_ == LADDER_STEP_DISMOUNT_AT_BOTTOM;
    if (owner.getPosition().y > upperEnd_.y && !dismounting) {
      // The bud shrank below her: off at its top.
      setSpeed(owner, 1.0f);
      changeStep(LADDER_STEP_DISMOUNT_AT_TOP);
      playOwnerMotion(kMotionDismount);
      owner.setPosition(upperEnd_, false);
      // Skips the first sub step, as the motion and her position are already set here.
      changeSubStep(1);
      to_ = upperEnd_;
    } else if (!dismounting && bud_->getAnimeFrame() <= kBudWithdrawFrame) {
      // The bud withdraws: off at the bottom.
      setSpeed(owner, 1.0f);
      changeStep(LADDER_STEP_DISMOUNT_AT_BOTTOM);
      playOwnerMotion(kMotionDismount);
      owner.setPosition(lowerEnd_, false);
      to_ = lowerEnd_;
    }
  }
  // If the bud is gone, the last known ends stay in use and she goes on climbing.
  return runSteps(kBudFallFrames);
}

}  // namespace Tavrin
