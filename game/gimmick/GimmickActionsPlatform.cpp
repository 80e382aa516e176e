/*
 * Moves floors and what stands on them by setting positions directly. A run of execute() stores
 * targets and speeds or puts a floor in its starting pose, and update() then acts on the owner's
 * gimmick state, the characters' capture flag or the gear's arguments. Lift and gear slow down
 * with channel B, and both find their riders before the floor itself moves, because that test
 * compares present contacts and heights. The capture flag lives in the character, so the footholds
 * and the stopper share it.
 */
#include "game/gimmick/GimmickActionsPlatform.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickActionsTransform.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

constexpr int kLiftMoveSound = 70;
constexpr const char* kLiftStopEvent = "LiftStop";
constexpr float kFootholdDrift = 0.02f;
constexpr int kFloorOpening = 1010;
constexpr int kFloorClosing = 1020;
// Lies past the 30 frames of the turn, where rotationCurve() already gives its end value, so a
// floor put in this pose counts as fully turned.
constexpr float kFloorEndPose = 36.0f;
constexpr int kFloorFrames = 30;
constexpr float kGearReach = 300.0f;

// Channel B's slow-down as the platforms use it: the product of its chain.
float channelBSlowness() { return calcTimeScale(&g_timeChannels[TIME_CHANNEL_B]); }

// Drops the fraction towards zero: 12.7 gives 12 and -12.7 gives -12.
float liftWholePixel(float v) { return std::trunc(v); }

// Everything that rests on the object's body (a dynamic body touching it through non-sensor
// fixtures, standing higher than the object) is moved by (dx, dy), each object once however many
// contacts it touches through.
void carryPassengers(const clsObjectBase& object, float dx, float dy) {
  b2Body* body = object.getBody();
  if (body == nullptr) return;
  const float y = object.getPosition().y;
  // Collected first: moving a body must not happen while its contacts are walked.
  std::vector<clsObjectBase*> riders;
  forEachTouchingContact(body, [&](const stcOwnContact& c) {
    if (c.own->IsSensor() || c.other->IsSensor()) return false;
    const b2Body* otherBody = c.other->GetBody();
    if (otherBody == body || otherBody->GetType() != b2_dynamicBody) return false;
    clsObjectBase* rider = getBodyObject(otherBody);
    // Height is judged from the two objects' positions, not from the direction of the contact, so
    // a body touching the side is a passenger too once its position is the higher one.
    if (rider == nullptr || rider == &object || rider->getPosition().y <= y) return false;
    if (std::find(riders.begin(), riders.end(), rider) == riders.end()) riders.push_back(rider);
    return false;
  });
  for (clsObjectBase* rider : riders) {
    const clsVector3 p = rider->getPosition();
    rider->setPosition(clsVector3{p.x + dx, p.y + dy, p.z, 1.0f}, true);
  }
}

// The characters standing on the object: touching it and higher than it.
template <class F>
void forEachCharacterOn(const clsMap* map, const clsObjectBase& object, F&& f) {
  if (map == nullptr) return;
  for (clsCharacter* c : {map->girl(), map->giant()}) {
    if (c == nullptr || c == &object) continue;
    if (object.isTouchingObject(c) && c->getPosition().y > object.getPosition().y) f(*c);
  }
}

float liftArg(std::int32_t value) { return static_cast<float>(value); }

}  // namespace

// ---- Lift (99) ----

void clsGimmickAction_Lift::setup() {
  stateOwner = owner_;
  liftConfigured = false;
  lastX = 0.0f;
  lastY = 0.0f;
  moveSoundOn = false;
  firstUpdate = true;
  std::fill(std::begin(stopIds), std::end(stopIds), -1);
}

bool clsGimmickAction_Lift::execute(const stcActionRunContext& request) {
  running = true;
  if (request.context == nullptr) return false;
  // A run with a trigger other than 0 leaves the configuration alone and just reports whether it
  // was the event trigger.
  if (request.trigger != 0) return request.trigger == kEventActionTrigger;
  clsObject* object = requireTarget(argOr(0, -2));
  if (object == nullptr) return false;
  liftObject = object;
  const clsVector3 p = object->getPosition();
  // A coordinate that is not set falls back to the lift's present position, so a lift with just
  // args[3] set travels horizontally from where it stands.
  pointA[0] = argSet(1) ? liftArg(record_.args[1]) : liftWholePixel(p.x);
  pointA[1] = argSet(2) ? liftArg(record_.args[2]) : liftWholePixel(p.y);
  pointB[0] = argSet(3) ? liftArg(record_.args[3]) : liftWholePixel(p.x);
  pointB[1] = argSet(4) ? liftArg(record_.args[4]) : liftWholePixel(p.y);
  // The arguments count by halves: 5 gives 2.5 pixels per frame. A travel time in args[7] replaces
  // these steps and is doubled: from x 0 to x 300 with args[7] = 60 takes 120 frames of 2.5
  // pixels.
  stepX = liftArg(argOr(5, 0)) * 0.5f;
  stepY = liftArg(argOr(6, 0)) * 0.5f;
  const long long frames = argSet(7) ? static_cast<long long>(record_.args[7]) * 2 : 0;
  if (frames > 0) {
    stepX = (pointB[0] - pointA[0]) / static_cast<float>(frames);
    stepY = (pointB[1] - pointA[1]) / static_cast<float>(frames);
  }
  for (int i = 0; i < 5; ++i) stopIds[i] = argOr(8 + i, -1);
  liftConfigured = true;
  return true;
}

void clsGimmickAction_Lift::update() {
  // Stages configure the lift by a set-up run; before it there is nothing to move.
  if (!liftConfigured || liftObject == nullptr || stateOwner == nullptr) return;
  if (liftObject->getColor() > 1) {
    const int state = stateOwner->gimmickState;
    const float* goal = state == 1 ? pointB : pointA;
    float sx = stepX;
    float sy = stepY;
    const float slowness = channelBSlowness();
    if (slowness > 1.0f) {
      sx /= slowness;
      sy /= slowness;
    }
    if (state == 1 || state == 2) {
      // Only the length of the step matters, since the direction comes from the goal; the same
      // steps therefore serve both ways, whatever their signs. Steps of 3 and 4 give 5 pixels per
      // frame straight towards the goal.
      const float speed = std::sqrt(sx * sx + sy * sy);
      const clsVector3 p = liftObject->getPosition();
      const float dx = goal[0] - p.x;
      const float dy = goal[1] - p.y;
      const float distance = std::sqrt(dx * dx + dy * dy);
      float mx = dx;
      float my = dy;
      // At the goal the distance is about 0 and must not be divided by; the tiny remainder is then
      // the whole move.
      if (distance >= FLT_EPSILON) {
        mx = dx / distance * speed;
        my = dy / distance * speed;
      }
      // Prevents overshooting, which would make the lift swing about its goal: with 1.5 pixels
      // left and a speed of 2.5 it moves 1.5. Arrival does not change the state; the lift rests
      // there with moves of 0.
      if (std::sqrt(mx * mx + my * my) > distance) {
        mx = dx;
        my = dy;
      }
      const clsVector3 next{p.x + mx, p.y + my, p.z, 1.0f};
      // Tested at the next position before anything moves, so a stop leaves the lift and its
      // passengers where they were.
      if (moverTouchesStopGimmick(*liftObject, next, stopIds, 5)) {
        stateOwner->gimmickState = 0;
      } else {
        carryPassengers(*liftObject, mx, my);
        const clsMap* map = ownerMap();
        const auto* lift = dynamic_cast<const clsMapGimmick*>(liftObject.get());
        if (map != nullptr && lift != nullptr && lift->record_ != nullptr) {
          // What stands on a gimmick whose record names the lift as its parent rides along by the
          // same displacement.
          for (clsMapGimmick* g : map->gimmicks()) {
            if (g != lift && g->record_ != nullptr && g->record_->parentId == lift->record_->id) {
              carryPassengers(*g, mx, my);
            }
          }
        }
        liftObject->setPosition(next, true);
      }
    }
  }
  // Also reached while the lift is stopped or colourless, because that is when the end of a
  // movement has to be noticed.
  updateSound();
}

void clsGimmickAction_Lift::updateSound() {
  const clsVector3 p = liftObject->getPosition();
  // No earlier position exists yet: measured against the zeros from setup(), a lift placed at x
  // 500 would seem to have jumped and would start the sound.
  if (firstUpdate) {
    moveSoundOn = false;
    firstUpdate = false;
  } else {
    const float dx = p.x - lastX;
    const float dy = p.y - lastY;
    // Less than one pixel since the last update counts as standing still. The flag makes each
    // event go out once per change, not every frame.
    const bool moved = std::sqrt(dx * dx + dy * dy) >= 1.0f;
    if (moved && !moveSoundOn) {
      postSoundTableEvent(*liftObject, kLiftMoveSound);
      moveSoundOn = true;
    } else if (!moved && moveSoundOn) {
      liftObject->postEvent(kLiftStopEvent);
      moveSoundOn = false;
    }
  }
  lastX = p.x;
  lastY = p.y;
}

// ---- Foothold (105), FootholdStopper (108) ----

void clsGimmickAction_Foothold::update() {
  const clsMap* map = ownerMap();
  if (map == nullptr || owner_ == nullptr) return;
  clsCharacter* const characters[2] = {map->girl(), map->giant()};
  for (int i = 0; i < 2; ++i) {
    clsCharacter* c = characters[i];
    if (c == nullptr) continue;
    const bool on = owner_->isTouchingObject(c) && c->getPosition().y > owner_->getPosition().y;
    if (!on) {
      // The flag is cleared just on the update after this foothold held the character, so a
      // foothold nobody stands on does not undo another's capture.
      if (holds[i]) c->walkCaptured_ = false;
      holds[i] = false;
      continue;
    }
    holds[i] = true;
    // The flag is set further down, so drifting starts one update after the capture unless it was
    // already set. A captured walk of 5 along x then moves the character 0.1 per update.
    if (c->walkCaptured_) {
      const clsVector3 p = c->getPosition();
      const clsVector3& w = c->capturedWalk_;
      c->setPosition(
          clsVector3{p.x + w.x * kFootholdDrift, p.y + w.y * kFootholdDrift, p.z + w.z * kFootholdDrift, 1.0f}, true);
    }
    c->walkCaptured_ = true;
  }
}

bool clsGimmickAction_FootholdStopper::execute(const stcActionRunContext&) {
  if (const clsMap* map = ownerMap()) {
    for (clsCharacter* c : {map->girl(), map->giant()}) {
      // The footholds keep their own holds marks, so one that still has a character on it captures
      // again at its next update.
      if (c != nullptr) c->walkCaptured_ = false;
    }
  }
  return true;
}

// ---- RotationFloor (107) ----

float rotationCurve(int motion, float f) {
  // Progress starts slowly and ends fast. 1.1 to the power 30 is about 17.45, so frame 15 gives
  // 3.18 / 16.45, about 0.19 when opening and 0.81 when closing.
  const double full = 1.0 - std::pow(1.1, kFloorFrames);
  const auto progress = [&] { return static_cast<float>((1.0 - std::pow(1.1, static_cast<double>(f))) / full); };
  if (motion == kFloorOpening) return f >= kFloorFrames ? 1.0f : progress();
  if (motion == kFloorClosing) return f >= kFloorFrames ? 0.0f : 1.0f - progress();
  return 0.0f;
}

bool clsGimmickAction_RotationFloor::execute(const stcActionRunContext&) {
  running = true;
  const std::int32_t s = argOr(0, 0);
  owner_->gimmickState = s;
  // Equal to the state just set, so update() sees no change and the floor appears in its end pose
  // without playing the turn.
  lastState = s;
  if (s == 0 || s == 1) {
    owner_->setAnimeSeq(s == 0 ? kFloorClosing : kFloorOpening);
    if (auto* anime = dynamic_cast<clsMapGimmick_Anime*>(owner_)) anime->setAnimeFrame(kFloorEndPose);
  }
  return true;
}

void clsGimmickAction_RotationFloor::update() {
  const int state = owner_->gimmickState;
  if (state == lastState) return;
  // Noted before the checks below, so a change that cannot be played is dropped and not tried
  // again on the next update.
  lastState = state;
  if (state != 0 && state != 1) return;
  auto* anime = dynamic_cast<clsMapGimmick_Anime*>(owner_);
  if (anime == nullptr) return;
  const int from = state == 1 ? kFloorClosing : kFloorOpening;
  const int to = state == 1 ? kFloorOpening : kFloorClosing;
  // Only the opposite motion can be reversed. A state going 1, 5, 1 finds the floor still in 1010
  // and leaves it alone.
  if (anime->getAnimeMotion() != from) return;
  const float progress = rotationCurve(from, anime->getAnimeFrame());
  int best = 0;
  float bestGap = FLT_MAX;
  // Looks for the frame of the new motion with the nearest progress; on a tie the earlier one
  // stays. Reversed at opening frame 15 (0.19), the floor goes on from closing frame 28 (0.18).
  for (int i = 0; i <= kFloorFrames; ++i) {
    const float gap = std::fabs(rotationCurve(to, static_cast<float>(i)) - progress);
    if (gap < bestGap) {
      bestGap = gap;
      best = i;
    }
  }
  anime->setAnimeSeq(to);
  anime->setAnimeFrame(static_cast<float>(best));
}

// ---- Gear (54) ----

void clsGimmickAction_Gear::setup() {
  const stcIntRect box = owner_->getBoundingBox(false);
  const long long width = std::llabs(static_cast<long long>(box.x1) - box.x2);
  // Half the width plus 300: a gear 200 wide reaches 400 from its position. The sum is made in 64
  // bits and capped, so extreme boxes cannot overflow.
  reachRadius = static_cast<std::int32_t>(std::min<long long>(width / 2 + static_cast<long long>(kGearReach), INT_MAX));
}

bool clsGimmickAction_Gear::execute(const stcActionRunContext&) {
  running = true;
  applyBaseEffects();
  return true;
}

void clsGimmickAction_Gear::update() {
  if (argSet(1)) {
    // With args[1] set, the gear turns only while that gimmick's state equals args[2]; if the
    // gimmick is not found it stands still.
    const auto* gate = dynamic_cast<const clsMapGimmick*>(findTarget(record_.args[1]));
    if (gate == nullptr || gate->gimmickState != record_.args[2]) return;
  }
  auto* anime = dynamic_cast<clsMapGimmick_Anime*>(owner_);
  const clsMap* map = ownerMap();
  b2Body* body = owner_->getBody();
  bool near = true;
  if (argSet(3) && record_.args[3] != 0 && body != nullptr) {
    near = false;
    const clsVector3 at = owner_->getPosition();
    if (map != nullptr) {
      for (const clsCharacter* c : {map->girl(), map->giant()}) {
        if (c == nullptr) continue;
        const clsVector3 p = c->getPosition();
        const float dx = p.x - at.x;
        const float dy = p.y - at.y;
        near = near || std::sqrt(dx * dx + dy * dy) <= static_cast<float>(reachRadius);
      }
    }
    // In this mode the body is switched off out of view, and the check below then skips the turn
    // entirely, picture included.
    body->SetEnabled(anime == nullptr || anime->isInView());
  }
  if (body == nullptr || !body->IsEnabled()) return;
  const float slowness = channelBSlowness();
  if (slowness <= 0.0f) return;
  // Hundredths of a degree to radians: 150 is 1.5 degrees, about 0.0262, and a slowness of 2
  // halves it to 0.0131.
  const float step = static_cast<float>(static_cast<double>(argOr(0, 0)) / 100.0 * std::numbers::pi / 180.0) / slowness;
  if (!near) {
    if (anime != nullptr) anime->angleOffset += step;
    return;
  }
  struct stcRider {
    clsCharacter* character;
    clsVector3 local;
  };
  std::vector<stcRider> riders;
  // Positions are taken in the gear's own coordinates before it turns; mapped back afterwards,
  // they give the place each rider was carried to.
  forEachCharacterOn(map, *owner_, [&](clsCharacter& c) {
    riders.push_back({&c, owner_->worldToLocal(c.getPosition())});
  });
  // The turn gathered by the picture alone goes into the body here and is then cleared, or it
  // would be counted twice.
  const float offset = anime != nullptr ? anime->angleOffset : 0.0f;
  // The gear turns whatever its body's rotation settings: turning is what it is for.
  owner_->setAngle(owner_->getAngle() + offset + step, true, true);
  if (anime != nullptr) anime->angleOffset = 0.0f;
  for (const stcRider& r : riders) {
    const clsVector3 p = owner_->localToWorld(r.local);
    r.character->setPosition(clsVector3{p.x, p.y, r.character->getPosition().z, 1.0f}, true);
  }
}

}  // namespace Tavrin
