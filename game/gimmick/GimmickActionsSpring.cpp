/*
 * Drives three physical devices in the same way: execute answers a trigger, and update carries the
 * motion forward on later calls. Spring and crane keep their phase in the gimmick's gimmickState,
 * and both need setup first, because it copies owner_ into the reference their other methods use.
 * Pendulum and crane look their joint up among the Box2D bodies at each use, and rejoin builds it
 * again from the kept fields once a body has been replaced.
 */
#include "game/gimmick/GimmickActionsSpring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "game/character/PlayerCharacter.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickChain.h"
#include "game/gimmick/GimmickDeviceSupport.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"
#include "platform/kernel/RuntimeAssert.h"

namespace Tavrin {

namespace {

constexpr int kSpringTriggerSetup = 0;
constexpr int kSpringTriggerCall = 6;
constexpr int kSpringTriggerCharacter = 7;
// Key type that ends a recovery. Both the firing sequence 1110 and the let-go sequence 1101 have
// to reach such a key, or the spring stays in SPRING_RECOVERING.
constexpr int kSpringEndKey = 8;

// Spring.
constexpr int kSpringIdle = 1000;
constexpr int kSpringPressed = 1100;
constexpr int kSpringLetGo = 1101;
constexpr int kSpringFiring = 1110;
constexpr int kSpringPlate = 0;
constexpr int kSpringZone = 5;
// Updates in a row that a pressed spring may stand empty; the one after them lets it go. This
// keeps a short loss of contact from releasing the plate.
constexpr int kSpringEmptyFrames = 30;
constexpr int kSoundSpringPressed = 146;
constexpr int kJumpButton = 7;

// Pendulum.
constexpr float kPivotHalf = 5.0f;
constexpr float kPivotDensity = 500.0f;
constexpr int kSoundPendulumTurn = 147;
constexpr unsigned kPendulumPivotLine = 200;

// Crane.
constexpr float kCraneRopeAnchorX = 186.0f;
constexpr float kCraneRopeAnchorY = 146.0f;
constexpr float kCraneRopeOffset = 19.0f;
constexpr int kCraneRopeTexture = 1004;
constexpr int kAnchorStill = 1000;
constexpr int kAnchorWinding = 1010;
constexpr int kSwitchInward = 1210;
constexpr int kSwitchOutward = 1220;
constexpr int kSoundCraneStart = 82;
constexpr int kSoundCraneStop = 165;
// Frames the grab timer must reach before the hook may grab by touch. Both a grab and a release
// put the timer back to 0.
constexpr float kGrabFrames = 60.0f;
constexpr float kHookTilt = 30.0f * std::numbers::pi_v<float> / 180.0f;
constexpr float kMatchedSpeed = 3.0f;

bool springIsCharacter(const clsObjectBase* object) {
  return object != nullptr && object->getKind() == OBJECT_KIND_CHARACTER;
}

float springDistance(const clsVector3& a, const clsVector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// ---- Spring (89) ----

b2Vec2 clsGimmickAction_Spring::throwVelocity(int power, std::int32_t recordAngle, std::int32_t recordScaleX) {
  // Adding 90 degrees makes a record angle of 0 throw straight up: power 300 gives (0, 3). An
  // angle of 30 becomes 120 degrees and gives about (-1.5, 2.6), or (1.5, 2.6) when the x scale is
  // zero or negative, since the gimmick then counts as mirrored.
  const float a = (static_cast<float>(recordAngle) + 90.0f) * std::numbers::pi_v<float> / 180.0f;
  const float side = recordScaleX <= 0 ? -1.0f : 1.0f;
  const auto p = static_cast<float>(power);
  return b2Vec2(p * std::cos(a) * side / 100.0f, p * std::sin(a) / 100.0f);
}

// Restores the counters and the default powers but leaves gimmickState as it is. The powers set
// here last until execute reads the record's arguments.
void clsGimmickAction_Spring::setup() {
  spring = owner_;
  passengers.clear();
  chargeFrames = 0;
  power = 300;
  slowPower = 150;
  gimmickOnTop = false;
  emptyFrames = 0;
  restartDeviceTimer(timer);
}

// Works per contact, so an object touching with two fixtures can reach f twice and callers have to
// cope with repeats. A spring that is disabled or has no body visits nothing, so it counts as
// neither loaded nor carrying a gimmick.
template <class F>
void clsGimmickAction_Spring::forEachOn(int kind, F&& f) const {
  b2Body* body = spring != nullptr ? spring->getBody() : nullptr;
  if (body == nullptr || !spring->isEnable()) return;
  forEachTouchingContact(body, [&](const stcOwnContact& c) {
    if (c.other->IsSensor() || spring->getFixtureHitKind(c.own) != kind) return false;
    clsObjectBase* other = getBodyObject(c.other->GetBody());
    if (other != nullptr && other != spring) f(other);
    return false;
  });
}

// More than a query: while the spring is not firing or recovering, each character found on the
// plate also has its fall cleared.
bool clsGimmickAction_Spring::isLoaded() const {
  bool loaded = false;
  const bool firing = spring->gimmickState == SPRING_FIRING || spring->gimmickState == SPRING_RECOVERING;
  forEachOn(kSpringPlate, [&](clsObjectBase* object) {
    loaded = true;
    // Landing on a spring does no harm.
    if (!firing) clearCharacterFall(object);
  });
  return loaded;
}

bool clsGimmickAction_Spring::hasGimmickOnTop() const {
  bool found = false;
  forEachOn(kSpringPlate,
            [&](const clsObjectBase* object) { found = found || object->getKind() == OBJECT_KIND_GIMMICK; });
  return found;
}

// Keeps each object once. The throw adds its sideways speed per list entry, so a passenger listed
// twice would get that part twice.
void clsGimmickAction_Spring::collectPassengers() {
  forEachOn(kSpringZone, [&](clsObjectBase* object) {
    auto* passenger = dynamic_cast<clsObject*>(object);
    if (passenger == nullptr || std::find(passengers.begin(), passengers.end(), passenger) != passengers.end()) return;
    passengers.push_back(passenger);
    clearCharacterFall(passenger);
  });
}

// Only the character under control counts: the giant while he is controllable, otherwise the girl.
// That character must touch the spring's body, but any of its fixtures will do, not just the
// plate.
bool clsGimmickAction_Spring::isJumpRequested() const {
  const clsMap* map = ownerMap();
  if (map == nullptr || spring == nullptr || spring->getBody() == nullptr) return false;
  clsCharacter* giant = map->giant();
  clsCharacter* controlled = giant != nullptr && giant->controllable_ ? giant : map->girl();
  const auto* player = dynamic_cast<const clsPlayerCharacter*>(controlled);
  if (player == nullptr || !player->isTouchingBody(spring->getBody())) return false;
  return player->isButtonTriggered(kJumpButton) || player->isMouseInput(1);
}

// Changes phase and sequence only; the throw itself happens in the next update that finds
// SPRING_FIRING, which is when the passengers are gathered.
void clsGimmickAction_Spring::fire() {
  spring->gimmickState = SPRING_FIRING;
  spring->setAnimeSeq(kSpringFiring);
  restartDeviceTimer(timer);
}

bool clsGimmickAction_Spring::execute(const stcActionRunContext& request) {
  running = true;
  if (spring == nullptr) return false;
  // Read again on every run, whatever the trigger. With no arguments the charge is taken from 0,
  // the power is 300 and the slow power half of it, 150.
  chargeFrames = twoFrameUnits(argOr(1, 0));
  power = argOr(2, 300);
  slowPower = argOr(3, power / 2);
  const int phase = spring->gimmickState;
  switch (request.trigger) {
    case 1:
    case 2:
      // A character arriving on a coloured spring is spared its fall here too, without waiting for
      // the next update to find it on the plate. A spring already throwing or recovering does not
      // do this.
      if (phase != SPRING_FIRING && phase != SPRING_RECOVERING && springIsCharacter(request.context) &&
          spring->getColor() > 1) {
        clearCharacterFall(request.context);
      }
      break;
    case kSpringTriggerCall:
      // A call fires from idle as well as from pressed, skipping the charge. In the other two
      // phases it is ignored, so a throw cannot be started twice.
      if (phase == SPRING_IDLE || phase == SPRING_PRESSED) fire();
      break;
    case kEventActionTrigger: break;
    default:
      // Any other trigger only presses an idle spring, and update then decides between firing and
      // letting go.
      if (phase == SPRING_IDLE) {
        spring->gimmickState = SPRING_PRESSED;
        spring->setAnimeSeq(kSpringPressed);
        restartDeviceTimer(timer);
      }
      break;
  }
  return true;
}

void clsGimmickAction_Spring::update() {
  clsMapGimmick_Anime* self = asAnimeGimmick(spring);
  if (self == nullptr) return;
  const bool coloured = self->getColor() > 1;
  switch (self->gimmickState) {
    case SPRING_IDLE:
      if (coloured && isLoaded()) {
        // Remembered before the phase changes, so a gimmick that did the pressing counts for the
        // charge from the first pressed update on.
        gimmickOnTop = hasGimmickOnTop();
        self->gimmickState = SPRING_PRESSED;
        self->setAnimeSeq(kSpringPressed);
        restartDeviceTimer(timer);
        postSoundTableEvent(*self, kSoundSpringPressed);
      }
      break;
    case SPRING_PRESSED:
      // Once a gimmick has been seen on top, this check stops for the rest of the press. The
      // spring then stays pressed until it fires, even if the gimmick slides off.
      if (coloured && !gimmickOnTop) {
        gimmickOnTop = hasGimmickOnTop();
        if (isLoaded()) {
          emptyFrames = 0;
        } else if (++emptyFrames > kSpringEmptyFrames) {
          self->gimmickState = SPRING_RECOVERING;
          self->setAnimeSeq(kSpringLetGo);
          restartDeviceTimer(timer);
          break;
        }
      }
      // A jump fires at once, while the charge works only with a gimmick on top. With chargeFrames
      // 40 the spring fires on the first update that finds the timer at 40 or more; with 0 it
      // needs no wait, and a negative value leaves only the jump or a call.
      if (isJumpRequested() || (chargeFrames >= 0 && timer.frame >= static_cast<float>(chargeFrames) && gimmickOnTop)) {
        fire();
      } else {
        timer.step();
      }
      break;
    case SPRING_FIRING:
      // Gathered as late as possible, so whatever is in the zone at the moment of the throw is
      // thrown, whether or not it pressed the plate.
      collectPassengers();
      if (!passengers.empty()) {
        // A time scale above 1 on this channel means slowed time, which selects the weaker throw.
        const bool slow = calcTimeScale(&g_timeChannels[TIME_CHANNEL_A]) > 1.0f;
        const std::int32_t angle = self->record_ != nullptr ? self->record_->angle : 0;
        const std::int32_t scaleX = self->record_ != nullptr ? self->record_->scaleX : 100;
        const b2Vec2 v = throwVelocity(slow ? slowPower : power, angle, scaleX);
        for (clsObject* passenger : passengers) {
          // The sideways speed is added but the vertical speed is replaced, so a fast landing does
          // not weaken the throw. A passenger moving at (1, -8) and thrown with (0, 3) leaves at
          // (1, 3).
          if (passenger != nullptr) passenger->setLinearVelocity(passenger->getLinearVelocity().x + v.x, v.y);
        }
        passengers.clear();
      }
      // Firing lasts a single update, even when nobody was in the zone; otherwise the same
      // passengers would be thrown again on the next one.
      self->gimmickState = SPRING_RECOVERING;
      restartDeviceTimer(timer);
      break;
    case SPRING_RECOVERING:
      if (self->actor()->currentKeyType() == kSpringEndKey) {
        self->gimmickState = SPRING_IDLE;
        self->setAnimeSeq(kSpringIdle);
      }
      break;
    default: break;
  }
}

// ---- Pendulum (90) ----

clsGimmickAction_Pendulum::~clsGimmickAction_Pendulum() {
  // Destroying a Box2D body also destroys the joints on it, so the swing joint needs no release of
  // its own.
  if (pivotBody != nullptr && pivotWorld_ != nullptr) pivotWorld_->destroyBody(pivotBody);
}

// Angles are turned into radians to match Box2D's body angles, and speed and torque are
// hundredths: 100 becomes 1 radian per second, 10000 becomes a torque of 100. An existing pivot is
// left alone.
void clsGimmickAction_Pendulum::setup() {
  if (owner_ != nullptr) owner_->gimmickState = 0;
  const float toRadians = std::numbers::pi_v<float> / 180.0f;
  reverseHigh = static_cast<float>(argOr(0, 0)) * toRadians;
  reverseLow = static_cast<float>(argOr(1, 0)) * toRadians;
  motorSpeed = static_cast<float>(argOr(2, 100)) / 100.0f;
  motorTorque = static_cast<float>(argOr(3, 10000)) / 100.0f;
}

// Searches from the pivot, which stays, rather than from the swinging body, which can be replaced.
// Comparing with the owner's present body makes a joint to any other body not count.
b2RevoluteJoint* clsGimmickAction_Pendulum::findJoint() const {
  const b2Body* swinging = owner_ != nullptr ? owner_->getBody() : nullptr;
  if (pivotBody == nullptr || swinging == nullptr) return nullptr;
  for (b2JointEdge* edge = pivotBody->GetJointList(); edge != nullptr; edge = edge->next) {
    if (edge->other == swinging && edge->joint->GetType() == e_revoluteJoint) {
      return static_cast<b2RevoluteJoint*>(edge->joint);
    }
  }
  return nullptr;
}

void clsGimmickAction_Pendulum::makeJoint() {
  b2Body* swinging = owner_ != nullptr ? owner_->getBody() : nullptr;
  if (pivotBody == nullptr || swinging == nullptr || swinging->GetWorld() != pivotBody->GetWorld()) return;
  b2RevoluteJointDef def;
  // The pivot's position is the world anchor of both bodies, and their present angles become the
  // joint's zero. Bodies of different worlds were turned away above, since Box2D joins only bodies
  // of one world.
  def.Initialize(pivotBody, swinging, pivotBody->GetPosition());
  // The motor needs both arguments. It takes the current motorSpeed, sign included, so a joint
  // built again by rejoin goes on in the direction the swing had.
  if (argSet(2) && argSet(3)) {
    def.enableMotor = true;
    def.motorSpeed = motorSpeed;
    def.maxMotorTorque = motorTorque;
  }
  pivotBody->GetWorld()->CreateJoint(&def);
}

bool clsGimmickAction_Pendulum::execute(const stcActionRunContext& request) {
  running = true;
  if (request.context == nullptr || owner_ == nullptr) return false;
  if (request.trigger != kSpringTriggerSetup) {
    // A pendulum is set up before anything else runs it: its stage record lacks the set-up.
    if (pivotBody == nullptr) {
      platform::runtimeAssertionReport("pivotBody != nullptr", kGimmickReportSource, kPendulumPivotLine);
      return false;
    }
    return true;
  }
  // A repeated set-up keeps the pivot it has and only restores a lost joint.
  if (pivotBody == nullptr) {
    clsBox2DWorld* world = owner_->getWorld();
    if (world == nullptr) return false;
    b2BodyDef bodyDef;
    bodyDef.type = b2_staticBody;
    setBodyDefUserData(bodyDef, owner_);
    b2FixtureDef fixtureDef;
    fixtureDef.density = kPivotDensity;
    fixtureDef.friction = 1.0f;
    // The pivot is only a point to hang from: as a sensor with empty category and mask bits it
    // pushes nothing and blocks nothing.
    fixtureDef.isSensor = true;
    fixtureDef.filter.categoryBits = 0;
    fixtureDef.filter.maskBits = 0;
    const b2Vec2 corners[4] = {b2Vec2(-kPivotHalf, -kPivotHalf), b2Vec2(kPivotHalf, -kPivotHalf),
                               b2Vec2(kPivotHalf, kPivotHalf), b2Vec2(-kPivotHalf, kPivotHalf)};
    const clsVector3 at = owner_->getPosition();
    pivotBody = world->createQuadBody(bodyDef, fixtureDef, corners, at.x, at.y);
    if (pivotBody == nullptr) return false;
    pivotWorld_ = world;
  }
  if (findJoint() == nullptr) makeJoint();
  return true;
}

void clsGimmickAction_Pendulum::rejoin() {
  // The animated gimmick's body is built afresh now and then, without the joint.
  if (findJoint() == nullptr) makeJoint();
}

void clsGimmickAction_Pendulum::update() {
  b2RevoluteJoint* joint = findJoint();
  if (joint == nullptr) return;
  const float angle = joint->GetBodyB()->GetAngle();
  // Uses the swinging body's world angle, not the joint's. Testing the direction as well stops it
  // from turning on every update past a limit: with limits 45 and -45, reaching 45 makes the speed
  // negative, and only -45 can turn it back.
  if ((motorSpeed > 0.0f && angle >= reverseHigh) || (motorSpeed < 0.0f && angle <= reverseLow)) {
    motorSpeed = -motorSpeed;
    joint->SetMotorSpeed(motorSpeed);
    postSoundTableEvent(*owner_, kSoundPendulumTurn);
  }
}

// ---- Crane (97) ----

void clsGimmickAction_Crane::setup() {
  hanger = owner_;
  switchGimmick = nullptr;
  anchor = nullptr;
  held = nullptr;
  savedMask = 0;
  windSpeed = 50.0f;
  ropeLength = 100.0f;
  maxLength = 1000.0f;
  minLength = 150.0f;
  solid = false;
  stopAtTag = false;
  grabGimmicks = false;
  windDirection = -1;
  restartDeviceTimer(timer);
  restartDeviceTimer(grabTimer);
  // Starting at the full count lets the hook grab on its first touch, without an initial wait.
  grabTimer.frame = kGrabFrames;
  grabTimer.previousFrame = kGrabFrames;
}

// The offset follows the anchor's scale but not its rotation: at scale 0.5 the rope hangs from
// (93, 73). An anchor that is not an animated gimmick counts as scale 1.
b2Vec2 clsGimmickAction_Crane::anchorLocal() const {
  const clsMapGimmick_Anime* anime = asAnimeGimmick(anchor);
  const clsVector3 scale = anime != nullptr ? anime->getScale() : clsVector3{1.0f, 1.0f, 1.0f, 1.0f};
  return b2Vec2(kCraneRopeAnchorX * scale.x, kCraneRopeAnchorY * scale.y);
}

clsVector3 clsGimmickAction_Crane::anchorPoint() const {
  if (anchor == nullptr) return clsVector3{};
  const clsVector3 at = anchor->getPosition();
  const b2Vec2 local = anchorLocal();
  return clsVector3{at.x + local.x, at.y + local.y, at.z, 1.0f};
}

b2Joint* clsGimmickAction_Crane::findRope() const {
  return hanger != nullptr && anchor != nullptr ? hanger->findJointWith(anchor) : nullptr;
}

// Lengths are kept in pixels and divided by PTM_RATIO only when handed to Box2D. The rope uses the
// stored ropeLength, so one made by rejoin is as long as the one lost.
void clsGimmickAction_Crane::makeRope() {
  b2Body* top = anchor != nullptr ? anchor->getBody() : nullptr;
  b2Body* hook = hanger != nullptr ? hanger->getBody() : nullptr;
  if (top == nullptr || hook == nullptr || top == hook || top->GetWorld() != hook->GetWorld()) return;
  const b2Vec2 local = anchorLocal();
  createRopeJoint(*hook->GetWorld(), top, hook, b2Vec2(local.x / PTM_RATIO, local.y / PTM_RATIO), b2Vec2(0.0f, 0.0f),
                  ropeLength / PTM_RATIO, false);
}

void clsGimmickAction_Crane::setRopeLength(float length) {
  ropeLength = length;
  setRopeMaxLength(findRope(), ropeLength / PTM_RATIO);
}

// Leaves windDirection alone, so the next call from the switch turns the crane the other way.
void clsGimmickAction_Crane::stopWinding() {
  if (clsMapGimmick* top = dynamic_cast<clsMapGimmick*>(anchor.get())) {
    top->setAnimeSeq(kAnchorStill);
    postSoundTableEvent(*top, kSoundCraneStop);
  }
  hanger->gimmickState = CRANE_STILL;
}

void clsGimmickAction_Crane::hold(clsObject* object) {
  held = object;
  held->setHolder(hanger);
  // The hook is in group -1 as well, and Box2D never lets fixtures of one negative group collide,
  // so load and hook do not push each other.
  held->setGroupIndex(-1);
  // Saved before bit 0 is cleared, as release has to put back the exact mask. Callers hold only
  // while nothing is held, or the saved mask of the first load would be lost.
  savedMask = held->getMaskBits();
  held->setMaskBits(static_cast<std::uint16_t>(savedMask & ~1));
}

void clsGimmickAction_Crane::release() {
  if (held == nullptr) return;
  held->clearHolder();
  held->setGroupIndex(0);
  held->setMaskBits(static_cast<std::uint16_t>(savedMask));
  // Starts the pause before the next grab; without it the hook would seize the load again while
  // they still touch.
  grabTimer.frame = 0.0f;
  grabTimer.previousFrame = 0.0f;
  held = nullptr;
}

bool clsGimmickAction_Crane::execute(const stcActionRunContext& request) {
  running = true;
  if (request.context == nullptr || hanger == nullptr) return false;
  switch (request.trigger) {
    case kSpringTriggerSetup: {
      // The switch and the anchor are the crane's partners in the stage data.
      clsObject* wantedSwitch = argSet(0) ? requireTarget(record_.args[0]) : nullptr;
      clsObject* wantedAnchor = argSet(1) ? requireTarget(record_.args[1]) : nullptr;
      // Both partners are looked up before either is stored, so a failed set-up keeps the earlier
      // ones.
      if ((argSet(0) && wantedSwitch == nullptr) || (argSet(1) && wantedAnchor == nullptr)) return false;
      switchGimmick = wantedSwitch;
      anchor = wantedAnchor;
      hanger->setGroupIndex(-1);
      solid = record_.args[5] > 0;
      if (!solid) hanger->setSensor(true);
      stopAtTag = record_.args[6] > 0;
      grabGimmicks = record_.args[7] > 0;
      if (anchor != nullptr) {
        // The rope starts exactly as long as the present distance, so the hook neither drops nor
        // jerks: 300 pixels below the anchor point gives a rope of 300.
        ropeLength = springDistance(anchorPoint(), hanger->getPosition());
        if (findRope() == nullptr) makeRope();
      }
      windSpeed = static_cast<float>(argOr(2, 10)) * 0.5f;
      maxLength = static_cast<float>(argOr(3, 1000));
      minLength = static_cast<float>(argOr(4, 150));
      break;
    }
    case kSpringTriggerCall:
      // Only the switch can start the winding. The lever's sequence is picked before the direction
      // flips: on the first call windDirection is -1, so the lever plays 1210, then the direction
      // becomes 1 and the rope lengthens. A call during winding reverses it without the start
      // sound.
      if (switchGimmick != nullptr && request.context == switchGimmick) {
        auto* top = dynamic_cast<clsMapGimmick*>(anchor.get());
        if (hanger->gimmickState != CRANE_WINDING && top != nullptr) postSoundTableEvent(*top, kSoundCraneStart);
        if (auto* lever = dynamic_cast<clsMapGimmick*>(switchGimmick.get())) {
          lever->setAnimeSeq(windDirection < 0 ? kSwitchInward : kSwitchOutward);
        }
        if (top != nullptr) top->setAnimeSeq(kAnchorWinding);
        hanger->gimmickState = CRANE_WINDING;
        windDirection = -windDirection;
      }
      restartDeviceTimer(timer);
      break;
    case kSpringTriggerCharacter: {
      auto* character = dynamic_cast<clsCharacter*>(request.context.get());
      if (character == nullptr) break;
      // The call works as a toggle: the held character frees itself, and a call by another
      // character while something hangs there frees that load instead of swapping it.
      if (held == character) {
        release();
      } else if (held == nullptr) {
        // Read before putDown, so the load to hang is known whatever putDown does to
        // targetObject_. If putDown fails, nothing is hung.
        clsObject* carried = character->targetObject_;
        auto* giant = dynamic_cast<clsPlayerCharacter*>(character);
        if (giant != nullptr && giant->charaType_ == CHARA_TYPE_GIANT && giant->liftStage_ != 0 && carried != nullptr) {
          // The giant hangs what he carries on the hook instead of himself.
          if (giant->putDown()) hold(carried);
        } else {
          hold(character);
        }
      } else {
        release();
      }
      break;
    }
    default: break;
  }
  return true;
}

void clsGimmickAction_Crane::rejoin() {
  // The hook's body (or the anchor's) is built afresh now and then, without the rope.
  if (anchor != nullptr && findRope() == nullptr) makeRope();
}

void clsGimmickAction_Crane::update() {
  if (hanger == nullptr) return;
  if (hanger->gimmickState == CRANE_WINDING) {
    float length = ropeLength + static_cast<float>(windDirection) * windSpeed;
    // The limit is tested on the next length and then set exactly: at 152 pixels, winding in by 5
    // with a minimum of 150, the step would give 147, so the rope stops at 150.
    if (windDirection < 0 && length <= minLength) {
      length = minLength;
      stopWinding();
    } else if (windDirection > 0 && length >= maxLength) {
      length = maxLength;
      stopWinding();
    }
    setRopeLength(length);
  }

  if (held != nullptr) {
    const bool character = springIsCharacter(held);
    // A removed object is simply forgotten; its holder and filters are not touched.
    if (held->isRemoved()) {
      held = nullptr;
    } else if ((!character && held->getColor() <= 1) || held->isDisabled()) {
      release();
    } else if (held->getHolder() == hanger) {
      b2Vec2 hook = hanger->getLinearVelocity();
      const b2Vec2 load = held->getLinearVelocity();
      // The hook takes on the load's speed per axis, but only while the sum stays small: 1 and 1.5
      // give 2.5, whereas 2 and 2 would exceed 3 and leave the hook at 2.
      if (std::fabs(hook.x + load.x) <= kMatchedSpeed) hook.x += load.x;
      if (std::fabs(hook.y + load.y) <= kMatchedSpeed) hook.y += load.y;
      hanger->setLinearVelocity(hook.x, hook.y);
      if (character) clearCharacterFall(held);
    } else {
      // Let go by something else: the load collides as before.
      held->setGroupIndex(0);
      held->setMaskBits(static_cast<std::uint16_t>(savedMask));
      held = nullptr;
    }
  }

  const float angle = hanger->getAngle();
  // Limits the tilt to 30 degrees either way before the contacts are examined.
  if (angle > kHookTilt) {
    hanger->setAngle(kHookTilt, true, true);
  } else if (angle < -kHookTilt) {
    hanger->setAngle(-kHookTilt, true, true);
  }

  bool stopHere = false;
  clsObject* grab = nullptr;
  static const stcTag8 kStopTag = makeTag8("stop");
  forEachTouchingContact(hanger->getBody(), [&](const stcOwnContact& c) {
    if (c.other->IsSensor()) return false;
    const void* tag = getFixtureUserData(c.own);
    // The fixture's user data is compared over the whole tag, so whatever is attached to a hook
    // fixture must be at least kStopTag.size() bytes long. Asking for CRANE_WINDING keeps a crane
    // that just stopped at a limit from stopping twice.
    if (stopAtTag && hanger->gimmickState == CRANE_WINDING && tag != nullptr &&
        std::memcmp(tag, kStopTag.data(), kStopTag.size()) == 0) {
      stopHere = true;
    }
    auto* other = dynamic_cast<clsObject*>(getBodyObject(c.other->GetBody()));
    // The first suitable contact wins. It must be a coloured, dynamic object other than a
    // character, and the hook must be empty with its pause over.
    if (grabGimmicks && grab == nullptr && grabTimer.frame >= kGrabFrames && held == nullptr && other != nullptr &&
        other != hanger && other->getColor() > 1 && !springIsCharacter(other) &&
        c.other->GetBody()->GetType() == b2_dynamicBody) {
      grab = other;
    }
    return false;
  });
  // Acted on after the walk: holding changes the filters of the contacts walked.
  if (stopHere) {
    // Sets the rope two winding steps back from where it touched, to free the hook: at distance
    // 400 and speed 5, winding in gives 410 and winding out 390.
    setRopeLength(springDistance(anchorPoint(), hanger->getPosition()) -
                  2.0f * windSpeed * static_cast<float>(windDirection));
    stopWinding();
    restartDeviceTimer(timer);
  }
  if (grab != nullptr) {
    hold(grab);
    grabTimer.frame = 0.0f;
    grabTimer.previousFrame = 0.0f;
  }
  // Stops counting at the limit, since only having reached it matters.
  if (grabTimer.frame < kGrabFrames) grabTimer.step();
}

void clsGimmickAction_Crane::draw() {
  if (anchor == nullptr || hanger == nullptr) return;
  clsVector3 top = anchorPoint();
  const clsVector3 at = hanger->getPosition();
  clsVector3 hook{at.x, at.y, at.z, 1.0f};
  // Taken from world positions before the camera offset is applied. A hook straight below its
  // anchor point gives -90 + 90 = 0 degrees; one equally far right and down gives 45.
  const float angle = std::atan2(hook.y - top.y, hook.x - top.x) + std::numbers::pi_v<float> / 2.0f;
  const clsMap* map = ownerMap();
  if (map != nullptr && map->camera() != nullptr) {
    top = map->camera()->toCameraOffset(top);
    hook = map->camera()->toCameraOffset(hook);
  }
  drawChain(kCraneRopeTexture + hanger->getViewColor(), hook, top, hook.z + 1.0f, kCraneRopeOffset);
  // The hook hangs along its rope.
  hanger->setAngle(angle, true, true);
}

}  // namespace Tavrin
