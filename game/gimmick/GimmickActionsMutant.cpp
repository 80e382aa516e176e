/*
 * Drives two creatures as state machines kept in the owner's gimmickState: a walker that patrols,
 * follows what it sees and dies when crushed, burned or struck, and a spear that cycles between
 * drawn back and out. For both, execute() takes over another record's running state before
 * applying its own arguments, and update() advances timers and phases. The walker's death is
 * decided in postStep(), from contacts and an overlap query; die() then switches it to a state in
 * which update() waits for the motion to end and removes it.
 */
#include "game/gimmick/GimmickActionsMutant.h"

#include <cmath>
#include <numbers>

#include "game/gimmick/GimmickCreatureSupport.h"
#include "game/gimmick/GimmickInvoker.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/PhysicsQuery.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

constexpr stcCreatureGait kMutantGait{1010, 1020, 25};
constexpr int kMutantDie = 1040;
constexpr int kMutantLookEvery = 10;
constexpr int kMutantStaticFrame = 74;
constexpr int kMutantSeenSound = 37;
constexpr int kMutantBurnSound = 39;
constexpr int kMutantDeathSound = 50;
constexpr std::uint16_t kMutantDeadCategory = 0x80;
// Contacts on its head (above its place) and under its feet, in pixels.
constexpr float kMutantHeadLow = 150.0f;
constexpr float kMutantHeadHigh = 175.0f;
constexpr float kMutantFeetHigh = 25.0f;
// The crushing block: it rises in states 0 and 3 and comes down in 1 and 2.
constexpr int kMutantCrusherAnime = 161700;
constexpr int kMutantBurningMaterial = 13;
constexpr int kMutantThrownMaterial = 12;
constexpr float kMutantStrikeSpeed = 1.0f;
constexpr float kMutantStruckPush = 5.0f;

constexpr int kSpearThrust = 1010;
constexpr int kSpearRetract = 1020;

// A gimmick without a record gives -1 here and 0 below. Neither equals a value tested in this
// code, so callers need no null check first.
int mutantMaterial(const clsMapGimmick* g) { return g != nullptr && g->record_ != nullptr ? g->record_->material : -1; }
int mutantAnimeId(const clsMapGimmick* g) { return g != nullptr && g->record_ != nullptr ? g->record_->animeId : 0; }

// A thrown object still flying at the mutant: coloured, of the thrown material, in its thrown state.
bool mutantIsStrike(const clsMapGimmick* g) {
  // The speed is in metres per second; this test keeps a thrown object that has come to rest from
  // killing on touch.
  return g != nullptr && creatureIsColoured(g) && mutantMaterial(g) == kMutantThrownMaterial && g->gimmickState == 1 &&
         g->getLinearVelocity().Length() > kMutantStrikeSpeed;
}

}  // namespace

// ---- HumanTypeMutant (83) ----

clsMapGimmick_Anime* clsGimmickAction_HumanTypeMutant::self() const { return creatureAnime(owner_); }

void clsGimmickAction_HumanTypeMutant::setup() {
  timer.start(&g_timeChannels[TIME_CHANNEL_B], -1.0f);
  target = nullptr;
  walkSpeed = 200;
  patrolWidth = 500;
  sightX = 500;
  sightY = 500;
  keepFollowing = false;
  clsMapGimmick_Anime* mutant = self();
  if (mutant == nullptr) return;
  // A further record of the type on the same mutant: the first one has already turned the
  // mirrored picture into a mirrored motion, so its facing and home stand.
  if (const auto* earlier = creatureEarlierOfType(*this)) {
    // gimmickState is left alone as well, so a mutant already following or dying is not sent back
    // to its patrol.
    home = earlier->home;
    facing = earlier->facing;
    return;
  }
  home = mutant->getPosition();
  mutant->gimmickState = MUTANT_PATROL;
  facing = creatureFaceByMotion(*mutant);
}

bool clsGimmickAction_HumanTypeMutant::execute(const stcActionRunContext& request) {
  running = true;
  // A run without its object takes nothing over and stops no other record.
  if (request.context == nullptr) return false;
  // This comes before the arguments are read, so a triggered run that gives few of them keeps the
  // earlier record's values for the rest.
  creatureTakeOver(*this, [this](const clsGimmickAction_HumanTypeMutant& from) {
    timer = from.timer;
    target = from.target;
    walkSpeed = from.walkSpeed;
    patrolWidth = from.patrolWidth;
    sightX = from.sightX;
    sightY = from.sightY;
    home = from.home;
    facing = from.facing;
  });
  // A run without a trigger sets every value, using defaults for missing arguments. A triggered
  // run changes just those given, and an event run changes none.
  if (request.trigger == INVOKER_NONE) {
    walkSpeed = argOr(1, 200);
    patrolWidth = argOr(2, 500);
    // One half size given stands for both.
    const std::int32_t sight = argSet(3) ? record_.args[3] : argOr(4, 500);
    // With args[3] = 300 alone both become 300; with args[4] = 200 alone both become 200; with
    // neither, both are 500.
    sightX = argOr(3, sight);
    sightY = argOr(4, sight);
    keepFollowing = argSet(6) && record_.args[6] != 0;
  } else if (request.trigger != kEventActionTrigger) {
    if (argSet(1)) walkSpeed = record_.args[1];
    if (argSet(2)) patrolWidth = record_.args[2];
    if (argSet(3)) sightX = record_.args[3];
    if (argSet(4)) sightY = record_.args[4];
    if (argSet(6)) keepFollowing = record_.args[6] != 0;
  }
  return true;
}

// Tests one object and may return another: args[0], or else the girl, must be inside the sight
// box, but when args[5] is set the object it names is returned to be followed instead. That one is
// not tested for distance and may be null.
clsObject* clsGimmickAction_HumanTypeMutant::seenObject() const {
  const clsMapGimmick_Anime* mutant = self();
  const clsMap* map = ownerMap();
  if (mutant == nullptr || map == nullptr) return nullptr;
  clsObject* watched = argSet(0) ? findTarget(record_.args[0]) : map->girl();
  watched = creatureInsteadOfCarriedGirl(map, watched);
  if (watched == nullptr || watched->getBody() == nullptr) return nullptr;
  const b2Vec2 its = creatureCentre(*watched, false);
  const b2Vec2 own = creatureCentre(*mutant, false);
  if (std::fabs(its.x - own.x) > std::fabs(static_cast<float>(sightX))) return nullptr;
  if (std::fabs(its.y - own.y) > std::fabs(static_cast<float>(sightY))) return nullptr;
  if (!argSet(5)) return watched;
  return findTarget(record_.args[5]);
}

bool clsGimmickAction_HumanTypeMutant::isPushedBack(const clsObject* character) const {
  const b2Body* body = self()->getBody();
  const b2Body* other = character != nullptr ? character->getBody() : nullptr;
  if (body == nullptr || other == nullptr) return false;
  for (const b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next) {
    const b2Contact* contact = edge->contact;
    // Box2D lists a contact as soon as the fixtures' bounding boxes overlap; without a touch and a
    // manifold point there is no normal to judge by.
    if (!contact->IsTouching() || edge->other != other || contact->GetManifold()->pointCount < 1) continue;
    b2WorldManifold manifold;
    getContactWorldManifold(contact, manifold);
    // The manifold's normal points from fixture A to fixture B: turned so that it points at the
    // mutant, it is the way the character pushes.
    const bool mutantIsA = contact->GetFixtureA()->GetBody() == body;
    // Example: facing right (1), with the mutant as fixture B and a normal of (-1, 0), pushX is -1
    // and the product is negative, so it is pushed back.
    const float pushX = mutantIsA ? -manifold.normal.x : manifold.normal.x;
    return pushX * static_cast<float>(facing) < 0.0f;
  }
  return false;
}

void clsGimmickAction_HumanTypeMutant::update() {
  clsMapGimmick_Anime* mutant = self();
  if (mutant == nullptr) return;
  switch (mutant->gimmickState) {
    case MUTANT_PATROL: {
      timer.step();
      const clsMap* map = ownerMap();
      const clsObject* girl = map != nullptr ? map->girl() : nullptr;
      const clsObject* giant = map != nullptr ? map->giant() : nullptr;
      const bool girlTouches = girl != nullptr && mutant->isTouchingObject(girl);
      int d = facing;
      if (creatureAtPatrolEdge(*mutant, facing, home, patrolWidth) || isPushedBack(girlTouches ? girl : giant)) {
        d = -facing;
      }
      creatureTurnTo(*mutant, kMutantGait, facing, d);
      creatureWalk(*mutant, kMutantGait, facing, walkSpeed);
      if (timer.crossed && static_cast<int>(timer.frame) % kMutantLookEvery == 0) {
        if (clsObject* seen = seenObject()) {
          target = seen;
          mutant->gimmickState = MUTANT_FOLLOW;
          postSoundTableEvent(*mutant, kMutantSeenSound);
        }
      }
      return;
    }
    case MUTANT_FOLLOW: {
      timer.step();
      // The patrol does not rewind the timer, so after a sighting at frame 10 or later the first
      // update in this state passes the test at once.
      if (timer.frame >= static_cast<float>(kMutantLookEvery)) {
        if (target != nullptr) {
          // This steers by the target of the previous look; one found further down takes effect at
          // the next interval.
          const int d = mutant->getPosition().x <= creatureCentre(*target, false).x ? 1 : -1;
          // Following, it turns even in the middle of a turn.
          if (d != facing) creatureStartTurn(*mutant, kMutantGait, facing, d);
        }
        timer.rewind();
        // With keepFollowing the old target is kept when nothing is seen. Otherwise the patrol
        // resumes with the place where sight was lost as its home.
        if (clsObject* seen = seenObject()) {
          target = seen;
        } else if (!keepFollowing) {
          home = mutant->getPosition();
          mutant->gimmickState = MUTANT_PATROL;
        }
      }
      creatureWalk(*mutant, kMutantGait, facing, walkSpeed);
      return;
    }
    case MUTANT_DYING:
      // Testing bodyKind keeps the body from being marked dirty again if several updates show this
      // same frame.
      if (creatureFrame(mutant) == kMutantStaticFrame && mutant->bodyKind != 0) {
        // Lies still where it fell.
        mutant->bodyKind = 0;
        mutant->bodyDirty = 1;
      }
      if (mutant->sequenceEnded != 0) {
        mutant->setEnable(false);
        mutant->setRemoved(true);
      }
      return;
    default: return;
  }
}

// Multiplying by facing gives the motion its side: 1040 when facing right, -1040 when facing left.
void clsGimmickAction_HumanTypeMutant::die() {
  clsMapGimmick_Anime* mutant = self();
  mutant->setAnimeSeq(kMutantDie * facing);
  mutant->gimmickState = MUTANT_DYING;
  mutant->setCategoryAndMask(kMutantDeadCategory, mutant->getMaskBits());
  postSoundTableEvent(*mutant, kMutantDeathSound);
}

// Flags are gathered over the touches and judged afterwards, because a squeeze takes two separate
// contacts, one at the head and one at the feet. Causes are tried in the order crushed, burning,
// struck, and the first that holds ends the check.
bool clsGimmickAction_HumanTypeMutant::checkCrushed() {
  clsMapGimmick_Anime* mutant = self();
  const float y = mutant->getPosition().y;
  bool fromAbove = false;
  bool fromBelow = false;
  bool crusherComesDown = false;
  bool burning = false;
  bool struck = false;
  creatureForEachTouchOfKind(*mutant, 0, [&](b2Fixture*, b2Fixture* other, b2Contact* contact) {
    auto* object = dynamic_cast<clsObject*>(getBodyObject(other->GetBody()));
    if (object == nullptr) return false;
    const int kind = object->getKind();
    if (kind == OBJECT_KIND_CHARACTER || kind == OBJECT_KIND_SLIME) return false;
    const auto* gimmick = dynamic_cast<const clsMapGimmick*>(object);
    // A touch without contact points keeps these values, which fail both squeeze tests. The tests
    // for a descending crusher, burning and a strike still apply to it.
    float p = y;
    float a = 0.0f;
    if (contact->GetManifold()->pointCount > 0) {
      b2WorldManifold manifold;
      getContactWorldManifold(contact, manifold);
      p = manifold.points[0].y * PTM_RATIO;
      if (manifold.normal.x != 0.0f || manifold.normal.y != 0.0f) {
        a = std::atan2(manifold.normal.y, manifold.normal.x) * 180.0f / std::numbers::pi_v<float>;
      }
    }
    // A normal straight up gives 90 and straight down -90, and both pass; one leaning right, such
    // as 45, fails.
    const bool across = std::fabs(a) >= 90.0f;
    const float vy = object->getLinearVelocity().y;
    // Example: for a mutant at y = 400, a solid contact strictly between 550 and 575 counts as
    // pressing on its head.
    if (!other->IsSensor() && across && p > y + kMutantHeadLow && p < y + kMutantHeadHigh) fromAbove = true;
    if (mutantAnimeId(gimmick) == kMutantCrusherAnime) {
      const int state = gimmick->gimmickState;
      if (!other->IsSensor() && across && p > y && p < y + kMutantFeetHigh && (state == 0 || state == 3) && vy > 0.0f) {
        fromBelow = true;
      }
      // Coming down, the block kills by a touch anywhere, even through a sensor. Rising, it needs
      // something pressing on the head as well.
      if ((state == 1 || state == 2) && vy < 0.0f) crusherComesDown = true;
    }
    if (mutantMaterial(gimmick) == kMutantBurningMaterial) burning = true;
    if (mutantIsStrike(gimmick)) struck = true;
    return false;
  });
  if ((fromAbove && fromBelow) || crusherComesDown) {
    die();
    return true;
  }
  if (burning) {
    postSoundTableEvent(*mutant, kMutantBurnSound);
    die();
    return true;
  }
  if (struck) {
    die();
    return true;
  }
  return false;
}

// Adds to the strike test in checkCrushed() by finding thrown objects that overlap the hit box,
// whether or not they are in contact. Of the ways to die, this one also pushes the mutant
// sideways.
bool clsGimmickAction_HumanTypeMutant::checkStruck() {
  clsMapGimmick_Anime* mutant = self();
  clsBox2DWorld* world = mutant->getWorld();
  if (world == nullptr) return false;
  const stcIntRect box = creatureWorldHitBox(*mutant);
  b2Fixture* fixtures[kAABBQueryCapacity];
  stcAABBQueryResult result;
  result.fixtures = fixtures;
  queryAABB(result, *world, box.x1, box.y1, box.x2, box.y2);
  for (int i = 0; i < result.count; ++i) {
    const auto* thrown = dynamic_cast<const clsMapGimmick*>(getBodyObject(fixtures[i]->GetBody()));
    if (thrown == nullptr || thrown == mutant || !mutantIsStrike(thrown)) continue;
    die();
    // Knocked away from what hit it.
    mutant->addVelocity(mutant->getPosition().x <= thrown->getPosition().x ? -kMutantStruckPush : kMutantStruckPush,
                        0.0f);
    return true;
  }
  return false;
}

void clsGimmickAction_HumanTypeMutant::postStep() {
  clsMapGimmick_Anime* mutant = self();
  // Without the MUTANT_DYING test, a lasting touch would restart the death motion and its sound
  // after every step.
  if (mutant == nullptr || mutant->gimmickState == MUTANT_DYING || !mutant->isEnable() ||
      mutant->getBody() == nullptr || !creatureIsColoured(mutant)) {
    return;
  }
  if (checkCrushed()) return;
  checkStruck();
}

// ---- Spear (84) ----

clsGimmickAction_Spear::clsGimmickAction_Spear() {
  cycleTimer.start(&g_timeChannels[TIME_CHANNEL_B], -1.0f);
  startTimer.channel = &g_timeChannels[TIME_CHANNEL_B];
  // update() holds the spear back while startTimer runs, so it begins stopped: without args[3]
  // there is no start delay.
  startTimer.running = false;
}

// Restarting cycleTimer makes its frame count the time spent in the new phase, which update()
// compares with retractedFrames and outFrames. A speed of 0 holds the sequence as a still picture.
void clsGimmickAction_Spear::enterPhase(clsMapGimmick_Anime& spear, int phase, int sequence, float speed) {
  spear.setAnimeSeq(sequence);
  spear.setAnimeSpeed(speed);
  spear.gimmickState = phase;
  cycleTimer.start(spear.getTimeChannel(), -1.0f);
}

bool clsGimmickAction_Spear::execute(const stcActionRunContext& request) {
  running = true;
  clsMapGimmick_Anime* spear = creatureAnime(owner_);
  // A run without its object takes nothing over and stops no other record.
  if (request.context == nullptr || spear == nullptr) return false;
  creatureTakeOver(*this, [this](const clsGimmickAction_Spear& from) {
    cycleTimer = from.cycleTimer;
    startTimer = from.startTimer;
    active = from.active;
    retractedFrames = from.retractedFrames;
    outFrames = from.outFrames;
    armed = from.armed;
  });
  // An untriggered run reads the phase off the motion the spear already shows, so a thrust or
  // retraction in progress goes on; another motion is replaced by the drawn-back picture.
  if (request.trigger == INVOKER_NONE) {
    active = argSet(0) && record_.args[0] != 0;
    retractedFrames = argOr(1, 0);
    outFrames = argOr(2, 0);
    if (argSet(3)) startTimer.start(spear->getTimeChannel(), static_cast<float>(record_.args[3]));
    const int motion = spear->getAnimeMotion();
    if (motion == kSpearThrust) {
      spear->gimmickState = SPEAR_THRUSTING;
      cycleTimer.start(spear->getTimeChannel(), -1.0f);
    } else if (motion == kSpearRetract) {
      spear->gimmickState = SPEAR_RETRACTING;
      cycleTimer.start(spear->getTimeChannel(), -1.0f);
    } else {
      // Drawn back: the thrust's first frame, held.
      enterPhase(*spear, SPEAR_RETRACTED, kSpearThrust, 0.0f);
      spear->setAnimeFrame(0.0f);
    }
    armed = false;
    return true;
  }
  armed = true;
  if (argSet(0)) active = record_.args[0] != 0;
  if (argSet(1)) retractedFrames = record_.args[1];
  if (argSet(2)) outFrames = record_.args[2];
  // A trigger can restart a start delay that is still running, but does not bring back one that is
  // over.
  if (argSet(3) && startTimer.running) startTimer.start(spear->getTimeChannel(), static_cast<float>(record_.args[3]));
  return true;
}

void clsGimmickAction_Spear::update() {
  clsMapGimmick_Anime* spear = creatureAnime(owner_);
  if (spear == nullptr) return;
  cycleTimer.step();
  startTimer.step();
  // An active spear is armed again by itself and so keeps cycling; an inactive one waits for a
  // triggered run.
  if (!armed) armed = active;
  switch (spear->gimmickState) {
    case SPEAR_RETRACTED:
      if (armed && cycleTimer.frame >= static_cast<float>(retractedFrames) && !startTimer.running) {
        enterPhase(*spear, SPEAR_THRUSTING, kSpearThrust, 1.0f);
      }
      return;
    case SPEAR_THRUSTING:
      if (spear->sequenceEnded != 0) enterPhase(*spear, SPEAR_OUT, kSpearRetract, 0.0f);
      return;
    case SPEAR_OUT:
      if (cycleTimer.frame >= static_cast<float>(outFrames)) {
        enterPhase(*spear, SPEAR_RETRACTING, kSpearRetract, 1.0f);
        // Disarming happens here, not at the thrust. For an inactive spear, a trigger that comes
        // while it is thrusting or out is therefore used up by the current cycle, while one during
        // the retraction arms the next thrust.
        armed = false;
      }
      return;
    case SPEAR_RETRACTING:
      if (spear->sequenceEnded != 0) enterPhase(*spear, SPEAR_RETRACTED, kSpearThrust, 0.0f);
      return;
    default: return;
  }
}

}  // namespace Tavrin
