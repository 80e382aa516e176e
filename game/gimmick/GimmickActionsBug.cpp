/*
 * Drives a woodlouse, a web and a spider as small state machines. The woodlouse moves from patrol
 * through notice to follow, gives up when it loses sight, and from any phase can become a ball
 * that later unrolls into patrol; the phases in between end with their motion. The web ties what
 * touches it to itself with joints and lists the catches, and each way out of the list must also
 * clear the object's caught mark, or no web could catch it again. The spider looks through its
 * contacts and asks for a miss. Setup has to come first, since it starts the timers and finds the
 * animated owner that the updates work on.
 */
#include "game/gimmick/GimmickActionsBug.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/character/PlayerCharacter.h"
#include "game/gimmick/GimmickCreatureSupport.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/GimmickInvoker.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/PhysicsQuery.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

constexpr int kSowBugWalk = 1010;
constexpr int kSowBugTurn = 1020;
constexpr int kSowBugBall = 1100;
constexpr int kSowBugUnroll = 1110;
constexpr int kSowBugNotice = 3000;
constexpr int kSowBugGiveUp = 3100;
constexpr int kSowBugCalm = 1000;
constexpr int kSowBugAgitated = 0;
constexpr int kSowBugTurnStillFrames = 40;
// On patrol the frame count is tested for multiples of this; while following it is a limit after
// which the timer is rewound.
constexpr int kSowBugLookEvery = 10;
// The giant's collision category; the woodlouse stops answering it while he stands on it.
constexpr int kSowBugGiantBit = 6;
constexpr float kSowBugUnrollDrop = 63.0f;

constexpr int kWebSticky = 0;
constexpr int kWebSpringy = 1;
constexpr int kWebHoldFrames = 10;
constexpr int kWebRestFrames = 20;
constexpr float kWebFlingX = 10.0f;
constexpr float kWebFlingY = -10.0f;

constexpr int kSpiderCatchZone = 5;
constexpr int kSpiderMissReason = 6;

void bugStartTimer(stcFrameCounter& timer) { timer.start(&g_timeChannels[TIME_CHANNEL_B], -1.0f); }

// The web keeps a catch only while this holds. The object must not be null.
bool bugIsFree(const clsObject* object) { return object->isEnable() && !object->isDisabled(); }

}  // namespace

// ---- SowBug (80) ----

void clsGimmickAction_SowBug::setup() {
  bugStartTimer(timer);
  bugStartTimer(solidTimer);
  louse = creatureAnime(owner_);
  // Defaults first: execute() replaces the speed, width, sight and ball time only where an
  // argument is set.
  solidDelay = 10;
  target = nullptr;
  walkSpeed = 200;
  patrolWidth = 500;
  sightDistance = 500;
  ballFrames = 30;
  motionBase = kSowBugCalm;
  pushFacing = 0;
  if (louse == nullptr) return;
  // The patrol edge test measures from here; home moves whenever a phase between two walks ends.
  home = louse->getPosition();
  facing = creatureFaceByMotion(*louse);
}

// Callers multiply by the facing themselves; no sign is added here.
void clsGimmickAction_SowBug::play(int motion) { louse->setAnimeSeq(motion); }

// Built from motionBase on each call, so a change of mood reaches the next turn or walk: calm
// gives 2010 and 2020, agitated 1010 and 1020.
stcCreatureGait clsGimmickAction_SowBug::gait() const {
  return {motionBase + kSowBugWalk, motionBase + kSowBugTurn, kSowBugTurnStillFrames};
}

// Without an invoker it starts in the phase its current motion shows; lifting turns it into a
// ball. Any other trigger only takes over the arguments and rewinds the timer.
bool clsGimmickAction_SowBug::execute(const stcActionRunContext& request) {
  running = true;
  if (request.context == nullptr || louse == nullptr) return false;
  if (argSet(14)) walkSpeed = record_.args[14];
  if (argSet(15)) patrolWidth = record_.args[15];
  if (argSet(16)) sightDistance = record_.args[16];
  if (argSet(17)) ballFrames = record_.args[17];
  if (request.trigger == INVOKER_NONE) {
    // The sign is dropped because a ball facing the other way plays -1100.
    if (std::abs(louse->getAnimeMotion()) == kSowBugBall) {
      play(kSowBugBall * facing);
      louse->gimmickState = SOWBUG_BALL;
      louse->setAngleLimit(false, 0.0f, 0.0f);
    } else {
      play((motionBase + kSowBugWalk) * facing);
      louse->gimmickState = SOWBUG_PATROL;
    }
  } else if (request.trigger == INVOKER_LIFT) {
    louse->gimmickState = SOWBUG_BALL;
    play(kSowBugBall * facing);
  }
  timer.rewind();
  return true;
}

clsCharacter* clsGimmickAction_SowBug::seenCharacter() const {
  clsCharacter* character = creatureWatchedCharacter(ownerMap());
  if (character == nullptr || character->getColor() != 2 || character->getBody() == nullptr) return nullptr;
  if (louse == nullptr || louse->getBody() == nullptr) return nullptr;
  const b2Vec2 hers = creatureCentre(*character, false);
  const b2Vec2 its = creatureCentre(*louse, false);
  // Cuts to whole pixels and clamps to a billion either way. The differences are then at most 2e9
  // and the sum of their squares at most 8e18, which still fits in 64 bits.
  const auto whole = [](float v) { return static_cast<long long>(std::clamp(std::trunc(v), -1e9f, 1e9f)); };
  const long long dx = whole(hers.x) - whole(its.x);
  const long long dy = whole(hers.y) - whole(its.y);
  const long long reach = sightDistance;
  // Comparing squares avoids a root, and the edge counts as seen: at a distance of 500, an offset
  // of 300 and 400 gives 250000 on both sides.
  return dx * dx + dy * dy <= reach * reach ? character : nullptr;
}

// Compares the objects' positions, not the contact points; y grows upward. The woodlouse must not
// be null.
bool clsGimmickAction_SowBug::standsOn(const clsObject* object) const {
  return object != nullptr && louse->isTouchingObject(object) && object->getPosition().y > louse->getPosition().y;
}

// The girl is asked first, and the giant only when she gives no push. The result is the pusher's
// facing, which becomes the direction to walk.
int clsGimmickAction_SowBug::pushDirection() {
  const clsMap* map = ownerMap();
  clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
  clsCharacter* giant = map != nullptr ? map->giant() : nullptr;
  const bool girlTouches = girl != nullptr && louse->isTouchingObject(girl);
  const bool giantTouches = giant != nullptr && louse->isTouchingObject(giant);
  // Only a change of the pusher's facing pushes: leaning on it the same way does not.
  if (girlTouches && girl->getFacing() != pushFacing) {
    pushFacing = girl->getFacing();
    return pushFacing;
  }
  if (giantTouches && giant->getFacing() != pushFacing) {
    pushFacing = giant->getFacing();
    return pushFacing;
  }
  // Forgetting the facing once nobody touches it lets the same character push the same way again
  // after stepping off.
  if (!girlTouches && !giantTouches) pushFacing = 0;
  return 0;
}

void clsGimmickAction_SowBug::turnTo(int d) { creatureTurnTo(*louse, gait(), facing, d); }

void clsGimmickAction_SowBug::walk() { creatureWalk(*louse, gait(), facing, walkSpeed); }

// Frees the body to spin and drops the angle limits, which restoreBody() puts back after
// unrolling. The rewind makes the ball's rest time count from zero.
void clsGimmickAction_SowBug::rollUp() {
  louse->gimmickState = SOWBUG_BALL;
  play(kSowBugBall * facing);
  louse->rotatable = 1;
  if (b2Body* body = louse->getBody()) body->SetFixedRotation(false);
  louse->setAngleLimit(false, 0.0f, 0.0f);
  timer.rewind();
}

// Takes the rotation settings from the gimmick's record, undoing what rollUp() changed. Without a
// record the body stays as it is.
void clsGimmickAction_SowBug::restoreBody() {
  const stcMapGimmick* record = louse->record();
  if (record == nullptr) return;
  louse->rotatable = record->rotatable;
  if (b2Body* body = louse->getBody()) body->SetFixedRotation(record->rotatable == 0);
  // Two zeros mean no limit; one value other than zero is enough, so 0 to 30 is limited.
  const bool limited = record->angleMin != 0 || record->angleMax != 0;
  louse->setAngleLimit(limited, static_cast<float>(record->angleMin), static_cast<float>(record->angleMax));
}

// Makes the woodlouse passable for the giant while he stands on it, and solid again only after he
// has been clear of its box for solidDelay frames. Turning solid with him still inside would make
// the two bodies push each other apart.
void clsGimmickAction_SowBug::updateSolidity() {
  const clsMap* map = ownerMap();
  clsCharacter* giant = map != nullptr ? map->giant() : nullptr;
  if (standsOn(giant)) {
    louse->setMaskBit(kSowBugGiantBit, false);
    // Started anew on each update he stands there, so the delay counts from when he has left.
    bugStartTimer(solidTimer);
    return;
  }
  // The bit is still set, so there is nothing to restore.
  if ((louse->getMaskBits() & (1u << kSowBugGiantBit)) != 0) return;
  clsBox2DWorld* world = louse->getWorld();
  if (world == nullptr) return;
  const stcIntRect box = creatureWorldHitBox(*louse);
  b2Fixture* fixtures[kAABBQueryCapacity];
  stcAABBQueryResult result;
  result.fixtures = fixtures;
  queryAABB(result, *world, box.x1, box.y1, box.x2, box.y2);
  for (int i = 0; i < result.count; ++i) {
    // Its own fixtures lie in the box as well and say nothing about the giant.
    if (fixtures[i]->GetBody() == louse->getBody()) continue;
    // The giant still overlaps it: it stays passable.
    if ((fixtures[i]->GetFilterData().categoryBits & (1u << kSowBugGiantBit)) != 0) return;
  }
  // Reached only on updates without an overlap; an overlap in between pauses the count but does
  // not rewind it.
  solidTimer.step();
  if (solidTimer.frame >= static_cast<float>(solidDelay)) louse->setMaskBit(kSowBugGiantBit, true);
}

void clsGimmickAction_SowBug::update() {
  if (louse == nullptr) return;
  // Done before the switch, so a woodlouse picked up in another phase is handled as a ball in this
  // same update.
  if (louse->gimmickState != SOWBUG_BALL && (louse->isDisabled() || louse->isThrown())) rollUp();
  updateSolidity();
  switch (louse->gimmickState) {
    case SOWBUG_PATROL: {
      timer.step();
      const int pushed = pushDirection();
      // A push goes before the edge test, so a character can drive it beyond its patrol width.
      if (pushed != 0) {
        turnTo(pushed);
      } else if (creatureAtPatrolEdge(*louse, facing, home, patrolWidth)) {
        turnTo(-facing);
      }
      walk();
      // The cast drops fractions, so 10.0 and 10.5 both pass the multiple test; asking for a
      // crossed frame as well avoids looking twice for one frame.
      if (timer.crossed && static_cast<int>(timer.frame) % kSowBugLookEvery == 0) {
        if (clsCharacter* seen = seenCharacter()) {
          target = seen;
          louse->gimmickState = SOWBUG_NOTICE;
          play(kSowBugNotice * facing);
        }
      }
      return;
    }
    case SOWBUG_FOLLOW: {
      timer.step();
      if (timer.frame >= static_cast<float>(kSowBugLookEvery)) {
        int d = pushDirection();
        // A push decides first, then the side the target is on, with equal x counting as +1; with
        // the target gone it keeps its facing.
        if (d == 0 && target != nullptr) {
          d = louse->getPosition().x <= creatureCentre(*target, false).x ? 1 : -1;
        } else if (d == 0) {
          d = facing;
        }
        turnTo(d);
        timer.rewind();
        clsCharacter* seen = seenCharacter();
        if (seen == nullptr) {
          // Set outright so that the give-up motion carries the sign of the direction just chosen.
          facing = d;
          home = louse->getPosition();
          louse->gimmickState = SOWBUG_GIVE_UP;
          play(kSowBugGiveUp * facing);
          return;
        }
        target = seen;
        // A rider steers it: the direction toward a character right above would mean little, so
        // the rider's facing replaces it.
        if (standsOn(seen)) turnTo(seen->getFacing());
      }
      walk();
      return;
    }
    case SOWBUG_BALL: {
      if (louse->isDisabled()) return;
      const b2Vec2 v = louse->getLinearVelocity();
      // Rest time adds up only while the ball lies on gentle ground at a speed of 1 or less.
      // Rolling on pauses the count without rewinding it.
      if (!louse->isOnGentleGround(nullptr, nullptr) || v.Length() > 1.0f) return;
      timer.step();
      if (timer.frame < static_cast<float>(ballFrames)) return;
      louse->gimmickState = SOWBUG_UNROLL;
      // The mood has to be settled before the motion number is built: 1110 with a character in
      // sight, 2110 without.
      motionBase = seenCharacter() != nullptr ? kSowBugAgitated : kSowBugCalm;
      play((motionBase + kSowBugUnroll) * facing);
      const clsVector3 at = louse->getPosition();
      louse->setPosition(clsVector3{at.x, at.y - kSowBugUnrollDrop, at.z, 1.0f}, false);
      // The ball may have come to rest at any angle, while the unrolled creature has to start
      // level.
      louse->setAngle(0.0f, false, true);
      return;
    }
    case SOWBUG_UNROLL:
    case SOWBUG_NOTICE:
    case SOWBUG_GIVE_UP: {
      // These phases last as long as their motion; nothing else but rolling up ends them.
      if (louse->sequenceEnded == 0) return;
      // The patrol width then applies around the place where it ended up, not where it started.
      home = louse->getPosition();
      const int phase = louse->gimmickState;
      if (phase == SOWBUG_NOTICE) {
        motionBase = kSowBugAgitated;
        louse->gimmickState = SOWBUG_FOLLOW;
      } else {
        // Only giving up calms it. After unrolling it keeps the mood chosen when the ball opened,
        // so it may patrol agitated.
        if (phase == SOWBUG_GIVE_UP) motionBase = kSowBugCalm;
        louse->gimmickState = SOWBUG_PATROL;
      }
      play((motionBase + kSowBugWalk) * facing);
      restoreBody();
      return;
    }
    default: return;
  }
}

// ---- SpiderWeb (81) ----

clsGimmickAction_SpiderWeb::~clsGimmickAction_SpiderWeb() {
  // The joints go with the web's body; what is still caught is free again.
  for (const stcWebCatch& entry : caught) {
    if (clsObject* object = entry.object) object->caught_ = 0;
  }
}

void clsGimmickAction_SpiderWeb::setup() {
  bugStartTimer(timer);
  caught.clear();
  webKind = 0;
}

// The kind is taken over on any run with a context, but only the start of a touch catches. False
// means the touch caught nothing.
bool clsGimmickAction_SpiderWeb::execute(const stcActionRunContext& request) {
  running = true;
  if (request.context == nullptr) return false;
  if (argSet(1)) webKind = record_.args[1];
  if (request.trigger != INVOKER_TOUCH_START) return true;
  if (!creatureIsColoured(owner_) || owner_->getBody() == nullptr) return false;
  // A springy web at rest lets touches pass.
  if (webKind == kWebSpringy && owner_->gimmickState == WEB_RESTING) return false;
  auto* object = dynamic_cast<clsObject*>(request.context.get());
  // A mark already set means a web holds the object, this one or another; an object is held by one
  // web at a time.
  if (object == nullptr || object->getBody() == nullptr || object->caught_ != 0) return false;
  for (const stcWebCatch& entry : caught) {
    if (entry.object == object) return false;
  }
  object->stop();
  object->caught_ = 1;
  creatureResetFall(object);
  // Box2D positions are scaled by PTM_RATIO to the world's pixels before they serve as anchors.
  const b2Vec2 a = PTM_RATIO * owner_->getBody()->GetPosition();
  const b2Vec2 b = PTM_RATIO * object->getBody()->GetPosition();
  b2DistanceJointDef def;
  // No spring: the joint keeps the distance it starts with.
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  caught.push_back({object, nameJoint(owner_->createDistanceJointAt(object, a, b, def))});
  // A springy web still catches while it holds, and each catch restarts the time: a second one at
  // frame 8 keeps both for 10 more frames.
  if (webKind == kWebSpringy) {
    owner_->gimmickState = WEB_HOLDING;
    bugStartTimer(timer);
  }
  return true;
}

// Looks the name up afresh on each call, so no pointer to a destroyed joint is kept. The catch may
// be either end of the joint, hence both are compared.
b2Joint* clsGimmickAction_SpiderWeb::heldJoint(const stcWebCatch& entry) const {
  const clsObject* object = entry.object;
  const b2Body* held = object != nullptr ? object->getBody() : nullptr;
  b2Joint* joint = findNamedJoint(owner_->getBody(), entry.joint);
  // The web's joint to this catch's body now (a body rebuilt since holds none of the web's).
  return joint != nullptr && held != nullptr && (joint->GetBodyA() == held || joint->GetBodyB() == held) ? joint
                                                                                                         : nullptr;
}

bool clsGimmickAction_SpiderWeb::jointExists(const stcWebCatch& entry) const { return heldJoint(entry) != nullptr; }

// Leaves the entry in the list; the caller has to erase it. The caught mark is cleared even when
// the joint is already gone.
void clsGimmickAction_SpiderWeb::release(const stcWebCatch& entry, bool destroyJoint) {
  b2Joint* joint = destroyJoint ? heldJoint(entry) : nullptr;
  if (joint != nullptr) joint->GetBodyA()->GetWorld()->DestroyJoint(joint);
  if (clsObject* object = entry.object) object->caught_ = 0;
}

void clsGimmickAction_SpiderWeb::releaseAll() {
  // Moved out before the joints are destroyed, so that whatever looks at the web during the
  // release finds it holding nothing.
  const std::vector<stcWebCatch> held = std::move(caught);
  caught.clear();
  for (const stcWebCatch& entry : held) release(entry, true);
}

void clsGimmickAction_SpiderWeb::setEnable(bool on) {
  // Enabling needs no work, since holds begin with new touches.
  if (!on) releaseAll();
}

void clsGimmickAction_SpiderWeb::preStep() {
  // The update does not run while the web is grey; what it holds goes free at once.
  if (!caught.empty() && !creatureIsColoured(owner_)) releaseAll();
}

// Dead entries go first because the later passes use the object without a null test: an entry
// whose object is gone has no held joint and is dropped here.
void clsGimmickAction_SpiderWeb::update() {
  // Holds whose joint went with a body are over.
  std::erase_if(caught, [this](const stcWebCatch& entry) {
    if (jointExists(entry)) return false;
    if (clsObject* object = entry.object) object->caught_ = 0;
    return true;
  });
  const int phase = owner_->gimmickState;
  if (webKind == kWebSticky) {
    if (phase != WEB_READY) return;
    std::erase_if(caught, [this](const stcWebCatch& entry) {
      // What is not a player has no stick to wriggle with, so it stays until it is switched off or
      // disabled.
      const auto* player = dynamic_cast<const clsPlayerCharacter*>(entry.object.get());
      const bool wriggles = player != nullptr && (player->getStickX() != 0 || player->getStickY() != 0);
      if (bugIsFree(entry.object) && !wriggles) return false;
      release(entry, true);
      return true;
    });
    return;
  }
  if (phase == WEB_HOLDING) {
    timer.step();
    std::erase_if(caught, [this](const stcWebCatch& entry) {
      if (bugIsFree(entry.object)) return false;
      release(entry, true);
      return true;
    });
    if (timer.frame < static_cast<float>(kWebHoldFrames)) return;
    for (const stcWebCatch& entry : caught) {
      // The joint goes before the speed is set, since a rigid joint would hold the catch back.
      release(entry, true);
      entry.object->setLinearVelocity(kWebFlingX, kWebFlingY);
    }
    caught.clear();
    owner_->gimmickState = WEB_RESTING;
    timer.rewind();
  } else if (phase == WEB_RESTING) {
    timer.step();
    // Until this frame execute() turns touches away, which gives the flung catch time to get
    // clear.
    if (timer.frame >= static_cast<float>(kWebRestFrames)) owner_->gimmickState = WEB_READY;
  }
}

// ---- Spider (91) ----

void clsGimmickAction_Spider::setup() {
  bugStartTimer(timer);
  spider = creatureAnime(owner_);
}

bool clsGimmickAction_Spider::execute(const stcActionRunContext&) {
  running = true;
  return true;
}

void clsGimmickAction_Spider::update() {
  if (spider == nullptr || spider->gimmickState != 0) return;
  const clsMap* map = ownerMap();
  clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
  const b2Body* hers = girl != nullptr ? girl->getBody() : nullptr;
  if (hers == nullptr) return;
  bool caughtHer = false;
  creatureForEachTouchOfKind(*spider, kSpiderCatchZone, [&](b2Fixture*, b2Fixture* other, b2Contact*) {
    // Only solid fixtures of her own body count; a sensor of hers reaching into the zone does not.
    caughtHer = other->GetBody() == hers && !other->IsSensor();
    return caughtHer;
  });
  if (!caughtHer) return;
  requestGimmickMiss(girl, spider, kSpiderMissReason);
  // Leaving state 0 stops the test at the top of update(), so one catch asks for one miss and not
  // one per frame.
  spider->gimmickState = 1;
}

}  // namespace Tavrin
