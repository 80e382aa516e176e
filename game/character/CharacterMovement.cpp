// How a character walks, turns, stops, jumps, falls, lands and gets up, and the hazards of its
// movement. World x grows to the left of the screen: the stick's right points toward lower x.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/character/CharacterHooks.h"
#include "game/character/PlayerCharacter.h"
#include "game/framework/SaveData.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/MapGimmick.h"
#include "game/world/PhysicsQuery.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

// Upward speed by jump phase, a row for two frames of the countdown. Half a row is added per
// frame, so the jump gains 4.5 in its first two frames and loses 1.0 in its last two.
constexpr float kJumpImpulse[5] = {4.5f, 0.0f, 0.0f, 0.0f, -1.0f};
constexpr int kJumpTimerFrames = 10;

void restartCounter(stcFrameCounter& counter, float endFrame) {
  counter.start(&g_timeChannels[TIME_CHANNEL_A], endFrame);
}

// 30 is the turn with free hands, 1030 the one while carrying.
bool isTurnMotion(int motion) {
  const int m = std::abs(motion);
  return m == 30 || m == 1030;
}

// The angle from the x axis without its sign, 0 to 180: (1, 1) gives 45, (-1, 1) gives 135, and a
// direction pointing down gives the same as its mirror image pointing up.
float degreesOf(float y, float x) { return std::fabs(std::atan2(y, x)) * 180.0f / b2_pi; }

}  // namespace

// The facing is the sign of the motion, except in a turn: from frame 8 on the character already
// counts as facing the other way. Motion 30 gives 1 at frame 7 and -1 at frame 8. No character, no
// animation or motion 0 gives 1.
int getCharacterFacing(const clsPlayerCharacter* character) {
  const clsCharacterAnime* anime = character == nullptr ? nullptr : character->mainAnime();
  if (anime == nullptr) return 1;
  const int motion = anime->getMotion();
  if (isTurnMotion(motion) && anime->getFrame() >= 8.0f) return motion < 1 ? 1 : -1;
  return motion < 0 ? -1 : 1;
}

// Plays a motion in a direction without restarting one that already runs. A negative motion
// overrides dir, and dir 0 keeps the present facing. After a finished turn 30 that facing is -1,
// so playAnime(20, 0) plays -20 and makes the turn lasting.
void clsPlayerCharacter::playAnime(int motion, int dir) {
  if (motion == 0 || mainAnime_ == nullptr) return;
  if (motion < 0) {
    motion = -motion;
    dir = -1;
  }
  if (dir == 0) dir = getCharacterFacing(this);
  const int signedMotion = dir < 0 ? -motion : motion;
  // A new entry needs setMotion even when the motion number stays the same, so the entry is
  // compared first.
  if (mainAnime_->getCurrentEntry() != animeEntry_) {
    mainAnime_->setCurrentEntry(animeEntry_);
    mainAnime_->setMotion(signedMotion);
  } else if (mainAnime_->getMotion() != signedMotion) {
    mainAnime_->setMotion(signedMotion);
  }
}

// Blends when playMotion really changed the motion; a motion that just goes on has no other pose
// to lead from.
void clsPlayerCharacter::blendMotion(int motion, int frames) {
  // The pose to lead from is the one of the entry shown now: after a change of entry there is none.
  const bool sameEntry = mainAnime_ != nullptr && mainAnime_->getCurrentEntry() == animeEntry_;
  const int before = getAnimeMotion();
  playMotion(motion);
  if (sameEntry && getAnimeMotion() != before) mainAnime_->blendFromShownPose(frames);
}

void clsPlayerCharacter::setMotionFrame(int frame) {
  if (mainAnime_ != nullptr) mainAnime_->setFrame(static_cast<float>(frame));
}

namespace {

// The same motion with another sign, at the same frame.
void replaySigned(clsCharacterAnime& anime, int sign) {
  const int m = std::abs(anime.getMotion());
  const int wanted = sign < 0 ? -m : m;
  if (anime.getMotion() == wanted) return;
  // The frame is read before the motion is set and put back after, so changing sides does not
  // start the motion over.
  const float frame = anime.getFrame();
  anime.setMotion(wanted);
  anime.setFrame(frame);
}

}  // namespace

// Both animations are mirrored together, so that the follower does not keep the old side.
void clsPlayerCharacter::setFacing(bool negative) {
  const int sign = negative ? -1 : 1;
  if (mainAnime_ != nullptr) replaySigned(*mainAnime_, sign);
  replaySigned(*followerAnime_, sign);
  if (!isDemoRunning() && controllable_) focusCamera();
}

void clsPlayerCharacter::updateFacing() {
  if (mainAnime_ == nullptr) return;
  int f = getCharacterFacing(this);
  // A character that is not enabled takes over the giant's facing.
  if (!isEnable() && map_ != nullptr && map_->giant() != nullptr) f = map_->giant()->getFacing();
  if (charaType_ == CHARA_TYPE_GIANT && state_ == CHARA_STATE_THROWN && isOnGround(-1)) {
    playAnime(10, f);
    setState(CHARA_STATE_STANDING);
  } else if (isTurnMotion(currentMotion()) && mainAnime_->getFrame() >= 8.0f) {
    // Past frame 8 of a turn the facing is the reverse of the motion's sign, so the sign is the
    // negated facing. Motion 30 at frame 10 has facing -1 and stays 30; passing f itself would
    // flip it.
    replaySigned(*mainAnime_, -f);
  } else {
    replaySigned(*mainAnime_, f);
  }
}

void clsPlayerCharacter::startJump() {
  // In throw stages 2 and 3 the giant stays as he is, with neither motion nor state changed.
  if (charaType_ == CHARA_TYPE_GIANT && (throwStage_ == 2 || throwStage_ == 3)) return;
  const bool carrying = charaType_ == CHARA_TYPE_GIANT && (liftStage_ != 0 || throwStage_ == 1);
  playAnime(carrying ? 1080 : 80, 0);
  // playAnime leaves a running motion 80 alone, so a jump out of a jump motion needs its frame set
  // back by hand. No impulse is given here: updateMovement uses this method for a plain fall off
  // an edge too.
  setMotionFrame(0);
  setState(CHARA_STATE_JUMP_START);
}

void clsPlayerCharacter::updateStickRamp() {
  // The tilt in percent, cut to a whole number: 95 of 127 gives 74 and counts as no full tilt, 96
  // gives 75 and does.
  const int v = getStickX() * 100 / 127;
  if (std::abs(v) < 75) {
    walkSpeed_ = 200;
    walkRamp_.rewind();
    return;
  }
  if (std::trunc(walkRamp_.frame) < 10.0f) {
    walkSpeed_ = static_cast<int>(walkRamp_.frame * 0.5f * static_cast<float>((walkSpeed_ - 200) / 10) + 200.0f);
    if (v != 0) walkRamp_.step();
    walkRamp_.frame = std::min(walkRamp_.frame, 10.0f);
  }
}

void clsPlayerCharacter::updateWalkAndJump() {
  // 1. The stick's direction.
  const int stick = getStickX();
  // How far the stick is tilted does not matter here, just its side. The target point lies 100
  // pixels away, or on the character itself at rest or when it is not controllable.
  int dir = stick > 0 ? 100 : (stick < 0 ? -100 : 0);
  if (state_ == CHARA_STATE_LADDER) dir = 0;

  // 2. Floor and air time.
  if (isOnGentleGround(nullptr, nullptr)) {
    // Step 5 sets the countdown to 10 and step 6 can bring it to 9 in the same call. At 9 the feet
    // may still touch the floor just left, so the count of the jump is kept.
    if (!(jumpCount_ == 1 && jumpTimer_.frame == 9.0f)) jumpCount_ = 0;
    airCounter_.running = false;
  } else if (!airCounter_.running) {
    restartCounter(airCounter_, -1.0f);
  }
  airCounter_.step();

  // 3.
  const bool canAct = state_ != 0 && state_ != 8 && state_ != 9 && state_ != 11 && state_ != 13 && state_ != 14 &&
                      state_ != 17 && state_ != 27 && state_ != 28;
  // canAct also rules the steering in step 8; the conditions added here hold back the jump alone.
  const bool canJump = canAct && getFlag(913) == 0 && !bounceCounter_.running && state_ != CHARA_STATE_FALLING;

  // 4. Grounded, or nearly: a floor at most 16 pixels under a character that just left one.
  bool grounded = isOnGround(-1);
  // The countdown has to be at 0, or the ray would find the floor right after takeoff and call the
  // character grounded. The character's own body is left out, as the ray starts inside it.
  if (!grounded && jumpTimer_.frame == 0.0f && airCounter_.frame <= 8.0f) {
    if (clsBox2DWorld* world = getWorld()) {
      stcRayCastFilter filter;
      filter.includeSensors = 0;
      filter.category = 2;
      filter.mask = 0xFFFF;
      filter.ignoreBodies[0] = body_;
      grounded = rayCastTest(*world, position_.x, position_.y, position_.x, position_.y - 16.0f, &filter);
    }
  }

  // 5. The jump.
  if (canJump && jumpTimer_.frame <= 5.0f && (isButtonTriggered(7) || isMouseInput(1)) && jumpCount_ < 1 && grounded) {
    const int m = std::abs(currentMotion());
    const float frame = mainAnime_ != nullptr ? mainAnime_->getFrame() : 0.0f;
    const bool girl = charaType_ == CHARA_TYPE_GIRL;
    // A jump out of a jump motion, or out of the first landing frames, posts one more sound before
    // the usual one. The girl has 8 such frames, the giant 2.
    if (m == 80 || m == 1080 || ((m == 90 || m == 1090) && frame < (girl ? 8.0f : 2.0f))) {
      postSoundTableEvent(*this, girl ? 14 : 29);
    }
    postSoundTableEvent(*this, girl ? 13 : 28);
    startJump();
    jumpTimer_.frame = static_cast<float>(kJumpTimerFrames);
    ++jumpCount_;
    // updateMovement measures a drop from this takeoff height, not from the top of the jump.
    lastGroundY_ = static_cast<int>(position_.y);
  }

  // 6. The jump impulse, one row per two frames of the countdown.
  jumpTimerAtImpulse_ = jumpTimer_.frame;
  const int t = static_cast<int>(jumpTimer_.frame);
  // Bound to the tick of the time channel, so neither the countdown nor the impulse moves on in a
  // call without one.
  if (t > 0 && g_timeChannels[TIME_CHANNEL_A].tick) {
    jumpTimer_.frame = static_cast<float>(t - 1);
    if (body_ != nullptr) {
      // Ten frames map to five rows: t 10 and 9 give row 0, t 8 and 7 row 1, and t 2 and 1 row 4.
      const int i = std::clamp(static_cast<int>(static_cast<float>(kJumpTimerFrames - t) * 0.5f), 0, 4);
      const b2Vec2 v = body_->GetLinearVelocity();
      body_->SetLinearVelocity(b2Vec2(v.x, v.y + kJumpImpulse[i] * 0.5f));
    }
  }

  // 7. Walking toward the stick's point.
  const clsVector3 point{position_.x - (controllable_ ? static_cast<float>(dir) : 0.0f), position_.y, 0.0f, 1.0f};
  // While the giant lifts or throws, the same movement code runs with the carrying motions in
  // place of the plain ones.
  const bool carrySet = charaType_ == CHARA_TYPE_GIANT && (liftStage_ != 0 || throwStage_ != 0);
  if (carrySet) {
    updateMovement(point, 1020, 1010, 1030, 1010, 1.0f);
  } else {
    updateMovement(point, 20, 10, 30, 10, 1.0f);
  }

  // 8. Steering in the air.
  if (body_ != nullptr && !isOnGround(-1) && canAct && controllable_ && dir != 0 &&
      !hasSideContact(dir > 0 ? -1.0f : 1.0f, 0.0f)) {
    // Speed 200 with the stick to the right gives -2. The side contact test above keeps the
    // steering from pressing the body against a wall.
    const float vt = -static_cast<float>(walkSpeed_ * dir / 100) / 100.0f;
    const b2Vec2 v = body_->GetLinearVelocity();
    if (jumpTimerAtImpulse_ >= 6.0f || airCounter_.frame <= 6.0f) {
      // Early in a jump, or in the first frames off the floor, the stick sets the speed at once.
      body_->SetLinearVelocity(b2Vec2(vt, v.y));
    } else if (v.x * vt < 0.0f || std::fabs(v.x + vt / 5.0f) <= static_cast<float>(walkSpeed_ / 100)) {
      // Later it adds a fifth per call: with vt at -2 that is -0.4, as long as the sum stays
      // within 2. Against the present direction it is added without that limit, so a character can
      // turn back in the air.
      addVelocity(vt / 5.0f, 0.0f);
    }
  }
}

// Works in two parts. The first looks at floor and air, runs the fall counters and may change the
// state; the switch then plays and moves by that state, so a landing or fall found above takes
// effect in the same call. The motion numbers come from the caller, which lets free hands and
// carrying share the code.
void clsPlayerCharacter::updateMovement(const clsVector3& point, int walk, int stand, int turn, int stop,
                                        float speedScale) {
  const float x = position_.x;
  const float y = position_.y;
  const float dx = std::fabs(x - point.x);
  const float h = std::clamp(std::fabs(y + 128.0f - point.y), 32.0f, 96.0f);
  // The distance at which the point counts as reached, 22.5 to 67.5 pixels. With the point at the
  // character's own height h is 128, cut to 96, and d is 22.5: a stick target 100 pixels away
  // makes it walk, one on the spot makes it stop.
  const float d = (1.0f - h * 0.0078125f) * 90.0f;
  const bool onFloor = isOnGentleGround(nullptr, nullptr);
  // Set at the first floor contact and asked for below, so a character that starts in the air does
  // not go into the jump motion.
  if (onFloor) hasLanded_ = true;
  const int speed = static_cast<int>(static_cast<float>(walkSpeed_) * speedScale);
  const int facing = getCharacterFacing(this);
  const bool girl = charaType_ == CHARA_TYPE_GIRL;

  // The floor and air part.
  if (state_ == CHARA_STATE_LADDER || state_ == CHARA_STATE_NONE ||
      (state_ == CHARA_STATE_HARD_LANDING && isOnGround(-1))) {
    fallCounter_.rewind();
    offFloorCounter_.rewind();
  } else if ((state_ == CHARA_STATE_LEDGE_STEP_OFF || state_ == CHARA_STATE_FALLING) && bounceCounter_.running) {
    fallCounter_.rewind();
    offFloorCounter_.rewind();
    if (onFloor) {
      // Landing on gimmick action 88 goes straight on walking; another floor leads to the hard
      // landing, which cuts its lying phase short while the bounce counter runs.
      if (isTouchingGimmickAction(88, true)) {
        playAnime(20, 0);
        setState(CHARA_STATE_WALKING);
      } else {
        setState(CHARA_STATE_HARD_LANDING);
      }
    }
  } else if (!onFloor) {
    // During the jump countdown the character rises by its own impulse, so neither counter may
    // collect frames.
    if (jumpTimer_.frame > 0.0f) {
      fallCounter_.rewind();
      offFloorCounter_.rewind();
    } else if (state_ != CHARA_STATE_COWERING) {
      // fallCounter_ counts frames of moving down, offFloorCounter_ the frames in the air whatever
      // the direction.
      if (body_ != nullptr && body_->GetLinearVelocity().y < 0.0f) fallCounter_.step();
      offFloorCounter_.step();
      if (girl && state_ == CHARA_STATE_THROWN && fallCounter_.crossedFrame(40)) {
        // The thrown girl enters the falling motion at frame 8; from other states it is not set to
        // a frame.
        playAnime(200, 0);
        setMotionFrame(8);
        setState(CHARA_STATE_FALLING);
      } else if (girl && state_ != 9 && state_ != 11 && state_ != 12 && fallCounter_.crossedFrame(40)) {
        playAnime(200, 0);
        setState(CHARA_STATE_FALLING);
      } else if (offFloorCounter_.crossedFrame(10) && state_ != CHARA_STATE_JUMP_START && hasLanded_) {
        // Ten frames off the floor without a jump, as after walking over an edge, show the jump
        // motion. The countdown is 0 here, so no impulse follows.
        startJump();
      }
    }
  } else {
    // With a limit of 300 and a last height of 500, landing at 190 is a big drop, since 310 is
    // more than 300. The body must also be moving down, so being lower alone is not enough.
    const bool bigDrop =
        static_cast<float>(lastGroundY_) - y > static_cast<float>(fallLimit_) && getStepVelocity().y < 0.0f;
    // Particles of kind 2 save the girl, and so does landing on a character, because
    // isStandingOnSolid does not count one.
    if (girl && bigDrop && !isTouchingParticles(2) && isStandingOnSolid()) {
      forwardCharacterMiss(this, nullptr, MISS_FATAL_LANDING);
      if (map_ != nullptr) {
        if (auto* giant = dynamic_cast<clsPlayerCharacter*>(map_->giant());
            giant != nullptr && giant->liftStage_ != 0 && giant->targetObject_ == this) {
          // If the giant was lifting her, he goes back to his standing motion, as his load is
          // lost.
          giant->playAnime(10, 0);
        }
      }
    } else if (girl && (fallCounter_.frame >= 60.0f || state_ == CHARA_STATE_FALLING ||
                        (state_ == CHARA_STATE_LEDGE_STEP_OFF && fallCounter_.frame >= 30.0f))) {
      setState(CHARA_STATE_HARD_LANDING);
    } else if (state_ == CHARA_STATE_JUMP_START && jumpTimer_.frame < 1.0f) {
      // A landing waits until the countdown is below 1, since the feet may still touch the floor
      // while the jump starts.
      const bool carrying = charaType_ == CHARA_TYPE_GIANT && (liftStage_ != 0 || throwStage_ != 0);
      playAnime(carrying ? 1090 : 90, 0);
      setState(CHARA_STATE_LANDING);
    }
    // The counters are cleared after the landing was judged by them; clearing them earlier would
    // turn long falls into soft landings.
    fallCounter_.rewind();
    offFloorCounter_.rewind();
  }

  // The point has to lie behind the character by more than d, so small shifts of the point do not
  // make it turn to and fro.
  const bool wantsTurn = (facing == -1 && point.x > x + d) || (facing == 1 && point.x < x - d);
  auto doTurn = [&] {
    playAnime(turn, 0);
    setState(CHARA_STATE_TURNING);
    // A step goes with the turn, so a character changing direction does not halt for a frame.
    walkStep(getStickX() > 0, speed);
  };
  switch (state_) {
    case CHARA_STATE_WALK_START:
      playAnime(walk, 0);
      setState(CHARA_STATE_WALKING);
      break;
    case CHARA_STATE_WALKING:
      // The walk motion can change in mid-walk, between 20 and 1020 when the giant takes up or
      // puts down a load.
      if (std::abs(currentMotion()) != walk) playAnime(walk, 0);
      // Reaching the point is tested before turning and walking, so a released stick stops the
      // character first.
      if (d >= dx) {
        playAnime(stop, 0);
        setState(CHARA_STATE_STOPPING);
      } else if (wantsTurn) {
        doTurn();
      } else if (onFloor) {
        walkStep(x > point.x, speed);
      }
      break;
    case CHARA_STATE_STOPPING:
    case CHARA_STATE_STANDING:
      if (girl && std::abs(currentMotion()) == 70 && motionEnded()) playAnime(10, 0);
      if (state_ == CHARA_STATE_STOPPING && motionEnded()) {
        playAnime(stand, 0);
        setState(CHARA_STATE_STANDING);
      }
      if (onFloor) {
        if (wantsTurn) {
          doTurn();
        } else if (d < dx) {
          playAnime(walk, 0);
          setState(CHARA_STATE_WALKING);
        }
      }
      break;
    case CHARA_STATE_TURNING:
      if (motionEnded()) {
        // The facing has already changed at frame 8 of the turn, so the motion played with
        // direction 0 goes the new way.
        if (getStickX() != 0) {
          playAnime(walk, 0);
          setState(CHARA_STATE_WALKING);
        } else {
          playAnime(stand, 0);
          setState(CHARA_STATE_STANDING);
        }
      }
      if (getStickX() != 0) walkStep(getStickX() > 0, speed);
      break;
    case CHARA_STATE_THROWN:
      if (onFloor) {
        playAnime(girl ? 70 : 10, 0);
        setState(CHARA_STATE_STANDING);
      }
      break;
    case CHARA_STATE_LEDGE_BACK:
      if (motionEnded()) setState(CHARA_STATE_WALK_START);
      break;
    case CHARA_STATE_LEDGE_STEP_OFF:
      if (motionEnded()) {
        playAnime(310, 0);
        setState(CHARA_STATE_FALLING);
      }
      break;
    case CHARA_STATE_HARD_LANDING:
      if (stateStep_ == 0) {
        // During a bounce the character gets up at once, without lying down.
        if (bounceCounter_.running) {
          playAnime(330, 0);
          setState(CHARA_STATE_GETTING_UP);
        } else {
          playAnime(320, 0);
          stateStep_ = 1;
        }
      } else if (!motionEnded()) {
        // Held at 0 until the falling-down motion is over, so the 80 frames of lying start from
        // its end.
        lieCounter_.rewind();
      } else {
        lieCounter_.step();
        if (lieCounter_.frame >= 80.0f) {
          playAnime(330, 0);
          setState(CHARA_STATE_GETTING_UP);
        }
      }
      break;
    case CHARA_STATE_GETTING_UP:
      if (stateStep_ == 0) {
        // stateStep_ stays 0 until the motion reaches frame 10, so the body is rebuilt on each
        // call up to there; then the angle goes back to 0 once.
        buildBody();
        if (mainAnime_ != nullptr && mainAnime_->getFrame() >= 10.0f) {
          setAngle(0.0f, false, true);
          stateStep_ = 1;
        }
      }
      if (motionEnded()) {
        playAnime(walk, 0);
        setState(CHARA_STATE_WALKING);
      }
      break;
    case CHARA_STATE_WAITING: {
      const int m = std::abs(currentMotion());
      // Motions 4000 and 4010 are left running; another one gives way to the waiting motion when
      // it ends, and that one is not set again.
      if (m != 4000 && m != 4010 && motionEnded() && m != waitMotion()) playAnime(waitMotion(), 0);
      break;
    }
    case CHARA_STATE_SWITCH_IN:
    case CHARA_STATE_LANDING:
      if (getStickX() != 0) walkStep(getStickX() > 0, speed);
      if (motionEnded()) {
        playAnime(walk, 0);
        setState(CHARA_STATE_WALKING);
      }
      break;
    case CHARA_STATE_COLOR_ACTION:
      if (d < dx) walkStep(getStickX() > 0, speed);
      break;
    case CHARA_STATE_JUMP_START:
      // Moves the character sideways during the jump state; walkStep drops the vertical part while
      // the countdown runs.
      if (d < dx) walkStep(x > point.x, speed);
      break;
    case CHARA_STATE_COWER_END:
      if (motionEnded()) {
        playAnime(10, 0);
        setState(CHARA_STATE_STANDING);
      }
      break;
    default: break;
  }
}

// Pushes the body one step along the floor and returns the push, or zero when no step was applied.
clsVector3 clsPlayerCharacter::walkStep(bool towardNegative, int speed) {
  clsVector3 none = vec3Identity();
  none.x = none.y = none.z = 0.0f;
  // 1. The direction: the stick's, else toward the point.
  int s = towardNegative ? -1 : 1;
  // In a ladder action the direction given by the caller stands. Otherwise a tilted stick can
  // override it.
  if (!(action_ && (action_->getId() == ACTION_LADDER || action_->getId() == ACTION_LADDER_BUD))) {
    const int stick = state_ == CHARA_STATE_LADDER ? 0 : getStickX();
    if (stick > 0) {
      s = -1;
    } else if (getStickX() < 0) {
      s = 1;
    }
  }
  // 2. The floor's direction toward s.
  b2Vec2 g(0.0f, 0.0f);
  getGroundNormal(&g, static_cast<float>(s), 0.0f, true, nullptr);
  bool slope = false;
  isOnGentleGround(&slope, nullptr);
  // Standing on a slope opens a window of 30 frames in which the tests below do not stop the step;
  // updateFloorFriction reads the same counter.
  if (slope) restartCounter(slopeCounter_, 30.0f);
  // 3. Too steep or blocked: no step, unless the character has just walked onto a slope.
  clsVector3 v{g.x * static_cast<float>(speed), g.y * static_cast<float>(speed), 0.0f, 1.0f};
  // The steepness of the step: 45 is a slope one way and 135 the same slope the other way. From 61
  // to 119 the floor is too steep to walk.
  const int a = static_cast<int>(degreesOf(g.y, g.x));
  const bool moving = v.x != 0.0f || v.y != 0.0f;
  if (!(((a <= 60 || a >= 120) && !hasSideContact(static_cast<float>(s), 0.0f) && moving) || slopeCounter_.running)) {
    return none;
  }
  // 4.
  if (jumpTimer_.frame > 0.0f) v.y = 0.0f;
  // While the walk is captured the step is stored and not pushed, and the caller gets zero as for
  // a blocked step.
  if (walkCaptured_) {
    capturedWalk_ = v;
    return none;
  }
  addPush(v);
  return v;
}

// Called again and again until it returns true: the character then stands on point.x and faces as
// asked. Turning, snapping to the point and walking are tried in this order, one per call.
bool clsPlayerCharacter::walkToPoint(const clsVector3& point, int facing, float speedScale) {
  const float x = position_.x;
  const float dx = std::fabs(x - point.x);
  const float m = std::min(std::fabs(x - lastPosition_.x), 100.0f);
  // The distance for snapping grows with the last movement, so a fast character does not run past
  // the point: at scale 1 it is 20 pixels, and 35 after a step of 35. A jump in position counts as
  // 100 at most.
  const float r = std::max(speedScale * 20.0f, m);
  if (std::abs(currentMotion()) == 30) {
    // The body is stopped while it turns, or it would slide away from the point.
    if (body_ != nullptr) body_->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    if (motionEnded()) {
      setFacing(!isFacingNegative());
      playAnime(20, 0);
      if (dx <= 1.0f) {
        setPositionXY(point.x, position_.y);
        return true;
      }
    }
    return false;
  }
  if (r >= dx) {
    // The place is fixed before the facing is checked, so a last turn happens on the spot and the
    // branch above then finds a distance below 1.
    setPositionXY(point.x, position_.y);
    if (getCharacterFacing(this) == facing) return true;
    playAnime(30, 0);
    return false;
  }
  const int f = getCharacterFacing(this);
  if ((f == -1 && point.x > x) || (f == 1 && x > point.x)) {
    playAnime(30, 0);
    return false;
  }
  walkStep(x > point.x, static_cast<int>(static_cast<float>(walkSpeed_) * speedScale));
  return false;
}

void clsPlayerCharacter::walkToward(const clsVector3& point, float speedScale) {
  // Steps are taken during motion 220 on the ground; the facing is brought up to date in either
  // case.
  if (std::abs(currentMotion()) == 220 && isOnGround(-1)) {
    walkStep(position_.x > point.x, static_cast<int>(static_cast<float>(walkSpeed_) * speedScale));
  }
  updateFacing();
}

// Sensors and characters do not count as solid. A body without a clsObject, for which the cast
// gives null, does count, and an object counts if its notGround_ is 0.
bool clsPlayerCharacter::isStandingOnSolid() const {
  bool standing = false;
  forEachTouchingContact(body_, [&](const stcOwnContact& c) {
    if (c.other->IsSensor()) return false;
    const clsObjectBase* owner = getBodyObject(c.other->GetBody());
    if (owner != nullptr && owner->getKind() == OBJECT_KIND_CHARACTER) return false;
    const auto* object = dynamic_cast<const clsObject*>(owner);
    standing = object == nullptr || object->notGround_ == 0;
    return standing;
  });
  return standing;
}

// Takes the friction away on ground that is too steep, so the character slides instead of
// sticking, and gives it back on gentle ground or while the slope counter runs. frictionOff_ makes
// either change happen once. In the air the friction stays as it was.
void clsPlayerCharacter::updateFloorFriction() {
  if (body_ == nullptr || !isOnGround(-1)) return;
  const bool gentle = isOnGentleGround(nullptr, nullptr);
  if (!gentle && !slopeCounter_.running) {
    if (!frictionOff_) {
      setFriction(0.0f);
      frictionOff_ = true;
    }
  } else if (frictionOff_) {
    // The table holds hundredths: 30 becomes 0.3.
    setFriction(static_cast<float>(charaRow()->friction) / 100.0f);
    frictionOff_ = false;
  }
}

void clsPlayerCharacter::updateBounce() {
  // Restarted for as long as the touch lasts, so the counter can run on shortly after leaving the
  // gimmick. Meanwhile jumping is held back and long falls are not counted.
  if (isTouchingGimmickAction(89, true) || isTouchingGimmickAction(88, true)) restartCounter(bounceCounter_, 5.0f);
  bounceCounter_.step();
}

namespace {

// Whether a touch of this gimmick's fixture kills: its damaging areas (4, and 2 for the girl) on
// a deadly gimmick, with the exceptions of the gimmicks that only hurt in some states.
bool isDeadlyTouch(const clsMapGimmick& gimmick, const b2Fixture* fixture, bool girl) {
  const int kind = gimmick.getFixtureHitKind(fixture);
  if (!((kind == 4 || (girl && kind == 2)) && gimmick.deadly)) return false;
  const int reason = gimmick.missReason;
  // For these three reasons the gimmick is harmless below colour 2.
  if ((reason == 6 || reason == 7 || reason == 8) && gimmick.getColor() < 2) return false;
  const int animeId = gimmick.record_ != nullptr ? int{gimmick.record_->animeId} : 0;
  if (animeId == 161700) {
    // This one kills while it moves down in state 1 or 2; touching it at rest or on its way up
    // does nothing.
    return (gimmick.gimmickState == 1 || gimmick.gimmickState == 2) && gimmick.getLinearVelocity().y < 0.0f;
  }
  return true;
}

}  // namespace

bool clsPlayerCharacter::checkCrush() {
  // A miss that is already under way ends the check, so it is not reported twice.
  if (!isEnable() || body_ == nullptr || map_ == nullptr || map_->missFlag_ != 0) return false;
  const bool girl = charaType_ == CHARA_TYPE_GIRL;
  const bool onFloor = isOnGentleGround(nullptr, nullptr);
  std::vector<clsMapGimmick*> above;
  std::vector<clsMapGimmick*> below;
  const b2Vec2 c = Tavrin::getFixturesCenter(body_, false);
  for (b2ContactEdge* edge = body_->GetContactList(); edge != nullptr; edge = edge->next) {
    b2Contact* contact = edge->contact;
    // Box2D lists a contact as soon as the bounding boxes overlap, so real touching has to be
    // asked for.
    if (!contact->IsTouching()) continue;
    const b2Fixture* other =
        contact->GetFixtureA()->GetBody() == body_ ? contact->GetFixtureB() : contact->GetFixtureA();
    clsObjectBase* owner = getBodyObject(other->GetBody());
    if (owner == nullptr || owner->getKind() != OBJECT_KIND_GIMMICK) continue;
    auto* gimmick = static_cast<clsMapGimmick*>(owner);
    b2WorldManifold wm;
    getContactWorldManifold(contact, wm);
    // A contact without points, as with a sensor, gets (0, 0) and angle 0. That keeps it out of
    // the crush lists, while the deadly test below still sees it.
    const b2Vec2 p = contact->GetManifold()->pointCount > 0 ? PTM_RATIO * wm.points[0] : b2Vec2(0.0f, 0.0f);
    const float a = (p.x == 0.0f && p.y == 0.0f) ? 0.0f : degreesOf(wm.normal.y, wm.normal.x);
    // A normal within 45 degrees of the vertical means the gimmick presses from above or below and
    // not from the side.
    if (girl && !other->IsSensor() && onFloor && a >= 45.0f && a <= 135.0f) {
      if (p.y > c.y) {
        const stcIntRect box = gimmick->getBoundingBox(false);
        const float shift =
            gimmick->getBody() != nullptr ? Tavrin::getFixturesCenter(gimmick->getBody(), false).x : 0.0f;
        // x1 is the larger edge. With x1 50, x2 -50 and a shift of 300 the gimmick spans 250 to
        // 350, and a centre at 320 lies under it. One moving down counts even without this.
        const bool over = c.x <= static_cast<float>(box.x1) + shift && c.x >= static_cast<float>(box.x2) + shift;
        if ((over || gimmick->getMovement().y < -0.1f) && above.size() < 64) above.push_back(gimmick);
      } else if (p.y < c.y && below.size() < 64) {
        below.push_back(gimmick);
      }
    }
    // A deadly touch ends the loop at once and goes before being crushed.
    if (isDeadlyTouch(*gimmick, other, girl)) {
      const int animeId = gimmick->record_ != nullptr ? int{gimmick->record_->animeId} : 0;
      if (animeId == 166900 && std::abs(gimmick->getAnimeMotion()) == 6000) postSoundTableEvent(*this, 100);
      forwardCharacterMiss(this, gimmick, gimmick->missReason);
      return true;
    }
  }
  // Crushed: the girl between a gimmick above and one below, one of them moving toward her.
  if (!girl || above.empty() || below.empty()) return false;
  bool closing = false;
  // Down is negative y: a gimmick above closes in by moving down, one below by moving up. Two
  // resting ones do not crush.
  for (clsMapGimmick* g : above) closing = closing || g->getMovement().y < -0.1f;
  for (clsMapGimmick* g : below) closing = closing || g->getMovement().y > 0.1f;
  if (!closing) return false;
  for (clsMapGimmick* g : above) {
    // A gimmick found both above and below keeps its mask; those found above alone lose mask bit
    // 15.
    if (std::find(below.begin(), below.end(), g) == below.end()) g->setMaskBit(15, false);
  }
  forwardCharacterMiss(this, above.front(), MISS_CRUSHED);
  return true;
}

// Looks for deadly gimmicks by the overlap of the animation's hit box, so it also finds those the
// body has no contact with. It stops at the first miss it reports.
bool clsPlayerCharacter::checkDeadlyOverlap() {
  if (!isEnable() || body_ == nullptr || map_ == nullptr || map_->missFlag_ != 0 || mainAnime_ == nullptr) {
    return false;
  }
  clsBox2DWorld* world = getWorld();
  if (world == nullptr) return false;
  const bool girl = charaType_ == CHARA_TYPE_GIRL;
  const stcIntRect box = mainAnime_->getHitAreaBox(1.0f, 1.0f);
  b2Fixture* fixtures[kAABBQueryCapacity];
  stcAABBQueryResult result;
  // The result writes into the array on the stack, so the fixtures can be used within this call
  // alone.
  result.fixtures = fixtures;
  const int x = static_cast<int>(position_.x);
  const int y = static_cast<int>(position_.y);
  queryAABB(result, *world, x + box.x1, y + box.y1, x + box.x2, y + box.y2);
  for (int i = 0; i < result.count; ++i) {
    b2Fixture* fixture = fixtures[i];
    clsObjectBase* owner = getBodyObject(fixture->GetBody());
    if (owner == nullptr || owner == this || owner->getKind() != OBJECT_KIND_GIMMICK) continue;
    auto* gimmick = static_cast<clsMapGimmick*>(owner);
    const int material = gimmick->record_ != nullptr ? int{gimmick->record_->material} : 0;
    // A gimmick of material 12 in state 1 hits the girl when it moves faster than 1 and has colour
    // 2 or more, but not while she is carried.
    if (material == 12 && gimmick->gimmickState == 1 && girl && carrier_ == nullptr) {
      const b2Vec2 v = gimmick->getLinearVelocity();
      if (v.Length() > 1.0f && gimmick->getColor() >= 2) {
        // Pushes her away from the gimmick: +5 when she is on its larger x side, -5 otherwise.
        addVelocity(position_.x > gimmick->getPosition().x ? 5.0f : -5.0f, 0.0f);
        forwardCharacterMiss(this, gimmick, MISS_DEADLY_OVERLAP);
        return true;
      }
    }
    const int kind = gimmick->getFixtureHitKind(fixture);
    if ((gimmick->getCategoryBits() & 0x40) != 0 && (kind == 4 || (kind == 2 && charaType_ != CHARA_TYPE_GIANT)) &&
        gimmick->deadly) {
      // Clears 0x40, the category bit just tested, from the character's mask: 0xFFFF becomes
      // 0xFFBF.
      setMaskBits(static_cast<std::uint16_t>(getMaskBits() & 0xFFBF));
      forwardCharacterMiss(this, gimmick, MISS_DEADLY_OVERLAP);
      return true;
    }
  }
  return false;
}

}  // namespace Tavrin
