// The giant's lifting, carrying, throwing and putting down; the girl's item; riding, holding and
// cowering.
//
// While the giant lifts, carries or throws, targetObject_ is the carried object: it is disabled and
// out of the physics world, placed above him every update and pictured on his own animation
// (layers "lift", "baggage", "anime" and the keyed parameters -1 to -3).
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "game/character/PlayerCharacter.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/MapGimmick.h"
#include "game/world/PhysicsQuery.h"
#include "game/world/particle/Slime.h"

namespace Tavrin {

namespace {

// The player locks this file reads.
constexpr int kFlagNoThrowAim = 911;
// While this flag is set, the drop button neither lets the girl's item go nor puts the giant's
// load down, and the stick-down shortcut while aiming is off too.
constexpr int kFlagNoDrop = 916;

constexpr int kFlagHundredThrows = 6021;
// The saved count stops rising here. The flag for a hundred throws is set only while the count
// equals 100, so going past it later does not set it again.
constexpr int kThrowCountLimit = 999;
constexpr int kHundredThrows = 100;

constexpr int kActionBookshelf = 800;
// The limit itself counts as heavy: a mass of exactly 2.0 gets the heavy sounds. In this file the
// split chooses sounds and nothing else.
constexpr float kHeavyMass = 2.0f;
constexpr int kMaterialNoPathRay = 3;
constexpr int kMaterialLiftSound = 12;

// Sound-table entries.
constexpr int kSoundLiftHeavy = 21;
constexpr int kSoundLiftLight = 24;
constexpr int kSoundLiftMaterial = 47;
constexpr int kSoundLeavesGround = 165;
constexpr int kSoundAimHeavy = 22;
constexpr int kSoundAimLight = 25;
constexpr int kSoundReleaseHeavy = 33;
constexpr int kSoundReleaseLight = 34;
constexpr int kSoundThrowHeavy = 23;
constexpr int kSoundThrowLight = 26;
constexpr int kSoundCower = 95;
constexpr int kSoundDropBook = 137;
constexpr int kSoundDropOther = 140;

// Giant motions.
constexpr int kMotionStand = 10;
constexpr int kMotionLift = 1000;
constexpr int kMotionCarry = 1010;
constexpr int kMotionThrow = 1100;
constexpr int kLiftRaiseFrame = 10;
constexpr int kThrowReleaseFrame = 48;
constexpr int kThrowEndFrame = 78;
// The carried girl's motions.
constexpr int kMotionThrown = 60;
constexpr int kMotionCarried = 2010;
constexpr int kMotionCower = 4000;
constexpr int kMotionCowerEnd = 4010;
constexpr int kCowerKeepFrame = 64;
// Throw guide motions (times the facing).
constexpr int kGuideClear = 1500;
// The guide's motion is also the state of the aim. updateThrow reads it back to choose between
// throwing and cancelling, so changing these numbers or setting the motion elsewhere alters the
// outcome of a throw.
constexpr int kGuideBlocked = 1600;
constexpr int kGuideReleased = 1510;
constexpr int kGuideCancelled = 1610;

constexpr float kThrowSpeed = 6.0f;       // metres per second
constexpr float kSlimeThrowSpeed = 4.8f;  // metres per second
constexpr float kPathRayLength = 400.0f;
constexpr float kReleaseDistance = 200.0f;
constexpr float kReleaseHeight = 100.0f;
constexpr int kStickDownPutsDown = 64;
constexpr int kHoldDistance = 200;

// Indexed by view colour 0 to 4. pictureCarriedGimmick clamps the colour before it looks here.
const char* const kPlainLookFlower[5] = {"rWhite", "rWhite", "rRed", "rRed", "rRed"};

bool isHeavy(const clsObject& o) { return o.getMass() >= kHeavyMass; }

// Gives null for an object that is not a gimmick, such as the girl, so callers test the record and
// need no separate test of the kind.
const stcMapGimmick* recordOf(const clsObject* o) {
  const clsMapGimmick* g = asMapGimmick(o);
  return g != nullptr ? g->record_ : nullptr;
}

bool isSlime(const clsObject* o) { return o != nullptr && o->getKind() == OBJECT_KIND_SLIME; }
bool isCharacter(const clsObject* o) { return o != nullptr && o->getKind() == OBJECT_KIND_CHARACTER; }

// The box {maxX, maxY, minX, minY} of the object's fixtures relative to its position, and the
// centre of its fixtures. A carried object has no body: it is enabled for the measure only.
struct stcCarriedShape {
  stcIntRect box;
  clsVector3 centre;
};

// Switches a disabled object on just long enough to read its box and fixtures, then restores the
// state it found. Without a body the centre stays at the object's position.
stcCarriedShape measureCarried(clsObject& o) {
  const bool wasEnabled = o.isEnable();
  if (!wasEnabled) o.setEnable(true);
  stcCarriedShape shape{o.getBoundingBox(false), o.getPosition()};
  if (const b2Body* body = o.getBody()) {
    const b2Vec2 c = getFixturesCenter(body, false);
    shape.centre = clsVector3{c.x, c.y, o.getPosition().z, 1.0f};
  }
  if (!wasEnabled) o.setEnable(false);
  return shape;
}

// The absolute value matters: the fixed box that updateThrowBox gives a character has its corners
// the other way round (0, 0, 100, 100), and a plain x1 - x2 would be -100.
int boxWidth(const stcIntRect& b) { return std::abs(b.x1 - b.x2); }
int boxHeight(const stcIntRect& b) { return std::abs(b.y1 - b.y2); }

// A box {maxX, maxY, minX, minY} relative to a position, placed at (x, y).
stcIntRect placedBox(const stcIntRect& b, int x, int y) { return stcIntRect{x + b.x1, y + b.y1, x + b.x2, y + b.y2}; }

bool rectClear(clsBox2DWorld& world, const stcRayCastFilter& filter, const stcIntRect& r) {
  return !rayCastRect(world, &filter, r.x1, r.y1, r.x2, r.y2);
}

// Sensors never block these tests. Up to two bodies can be left out; a caller with only one to
// leave out passes null for the other.
stcRayCastFilter solidFilter(std::uint16_t category, std::uint16_t mask, const b2Body* ignoreA, const b2Body* ignoreB) {
  stcRayCastFilter filter;
  initRayCastFilter(filter);
  filter.includeSensors = 0;
  filter.category = category;
  filter.mask = mask;
  filter.ignoreBodies[0] = ignoreA;
  filter.ignoreBodies[1] = ignoreB;
  return filter;
}

int absMotion(const clsCharacterAnime& anime) { return std::abs(anime.getMotion()); }

}  // namespace

// ---- buttons ----

void clsPlayerCharacter::updateCarryButtons() {
  // One press serves both characters: the girl drops her item with it, the giant puts his load
  // down. His branch accepts buttons_[3] as well.
  const bool release = isButtonTriggered(buttons_[2]) || isMouseInput(8);
  if (charaType_ == CHARA_TYPE_GIRL) {
    if (heldItem_ != nullptr && currentActionId() != kActionBookshelf && release && getFlag(kFlagNoDrop) == 0) {
      dropItem();
    }
    return;
  }
  if (liftStage_ != 0 || throwStage_ != 0) {
    if (!(release || isButtonTriggered(buttons_[3])) || getFlag(kFlagNoDrop) != 0) return;
    // Calling the pipe and the cart (163300, 163700) uses the same button: the call keeps it.
    if (callReady_ && callTargetIsPipeOrCart()) return;
    // In lift stages 1 and 2 the object is not in his hands yet, and in throw stages 2 and 3 the
    // throw is already under way, so the press is ignored there.
    if (liftStage_ == 3 || liftStage_ == 4 || throwStage_ == 1) (void)putDown();
    return;
  }
  if (body_ != nullptr && targetObject_ != nullptr && isButtonTriggered(buttons_[1])) lift(targetObject_);
}

void clsPlayerCharacter::updateThrowButton() {
  if (charaType_ != CHARA_TYPE_GIANT || state_ == CHARA_STATE_NONE || getFlag(kFlagNoThrowAim) != 0) return;
  // Stage 3 is allowed too, so aiming can begin before the lift motion has ended. startThrowAim
  // then changes to the carry motion itself.
  if (liftStage_ != 3 && liftStage_ != 4) return;
  if (!isButtonTriggered(buttons_[4])) return;
  clsObject* carried = targetObject_;
  startThrowAim(carried);
  if (carried != nullptr) postSoundTableEvent(*this, isHeavy(*carried) ? kSoundAimHeavy : kSoundAimLight);
}

bool clsPlayerCharacter::callTargetIsPipeOrCart() const {
  const stcMapGimmick* record = recordOf(callTarget_);
  return record != nullptr && (record->animeId == 163300 || record->animeId == 163700);
}

// ---- lifting ----

void clsPlayerCharacter::lift(clsObject* object) {
  if (object == nullptr) return;
  // showLiftedObject comes before any stage is set because it can refuse, for example for a
  // gimmick of the wrong lift type. A refusal leaves liftStage_ and targetObject_ as they were.
  if (!canExchangeColor(object) || !showLiftedObject(object, false)) return;
  liftStage_ = 1;
  targetObject_ = object;
  const stcMapGimmick* record = recordOf(object);
  if (record != nullptr && record->material == kMaterialLiftSound) {
    postSoundTableEvent(*this, kSoundLiftMaterial);
  } else {
    postSoundTableEvent(*this, isHeavy(*object) ? kSoundLiftHeavy : kSoundLiftLight);
  }
}

void clsPlayerCharacter::failLift() {
  playAnime(kMotionStand, 0);
  setState(CHARA_STATE_STANDING);
  finalizeLift();
}

// Leaves throwStage_ alone. A caller that ends a throw this way has to clear it first, as
// updateThrow and putDown do.
void clsPlayerCharacter::finalizeLift() {
  setLayerGroup("anime", "");
  liftStage_ = 0;
  targetObject_ = nullptr;
}

// Runs the lift by liftStage_: 1 asked for, 2 lift motion playing with the object still where it
// stood, 3 object in his hands, 4 carrying. Each update refreshes the carried picture first, then
// tries to move on by one stage.
void clsPlayerCharacter::updateLift() {
  clsObject* o = targetObject_;
  if (o == nullptr) {
    // What he lifts or carries is gone (a spawner rebuilt frees its children at once): his hands
    // are empty again.
    failLift();
    return;
  }
  if (liftStage_ != 1 && isSlime(o)) placeLiftedObject();
  (void)showLiftedObject(o, true);
  // A slime is disabled as soon as it is asked for (its split keeps one unit in the giant's
  // hands), so for a slime being disabled is no reason to give up.
  const bool ok =
      (o->isEnable() || isSlime(o)) && ((o->getMaskBits() & 0x200u) != 0 || isSlime(o)) && canExchangeColor(o);
  // Only stages 1 and 2 test ok. From stage 3 on the object is disabled on purpose, so the same
  // test would make him lose an ordinary load at once.
  switch (liftStage_) {
    case 1:
      if (!ok) {
        failLift();
        return;
      }
      playAnime(kMotionLift, 0);
      setState(CHARA_STATE_LIFTING);
      liftStage_ = 2;
      break;
    case 2:
      if (!ok) {
        failLift();
        return;
      }
      // Until the motion reaches frame 10 the object stays in the world and is tested again each
      // update, so it can still slip out of his reach.
      if (mainAnime_ != nullptr && mainAnime_->getFrame() >= static_cast<float>(kLiftRaiseFrame)) raiseLiftedObject();
      break;
    case 3:
      if (motionEnded()) {
        playAnime(kMotionCarry, 0);
        setState(CHARA_STATE_STANDING);
        liftStage_ = 4;
      }
      break;
    default: break;
  }
}

// Moves the object from the world into the giant's hands and takes stage 2 to stage 3. It can also
// end the lift, so the caller must not count on targetObject_ afterwards.
void clsPlayerCharacter::raiseLiftedObject() {
  clsObject* o = targetObject_;
  postSoundTableEvent(*o, kSoundLeavesGround);
  // The camera is told about the original object, before setDisable can hand back a different one.
  if (clsMapCamera* camera = map_ != nullptr ? map_->camera() : camera_) camera->removeTarget(-1, o);
  clsObject* carried = o->setDisable(true);
  if (carried == nullptr) {
    // A supply with nothing left to hand out.
    failLift();
    return;
  }
  // What setDisable returned is the load from here on. For a supply it need not be the object he
  // reached for, so using o below this line would act on the wrong one.
  targetObject_ = carried;
  carried->setThrown(false);
  reapplyMassData();
  carried->setPosition(clsVector3{position_.x, position_.y, carried->getPosition().z, 1.0f}, true);
  carried->setEnable(false);
  liftStage_ = 3;
  // pictureCarriedGirl hides this layer when the lift is asked for, so her picture appears on him
  // only now, at the moment she leaves the ground.
  setLayerVisible("baggage", true);
  if (clsMapGimmick* g = asMapGimmick(carried)) g->updateGimmick();
  if (isSlime(carried)) carried->setVisible(true);
}

// Reads the mass data and writes the same values back, so the mass itself does not change. Box2D
// does not allow SetMassData during a world step, so neither this nor its callers may run from a
// contact callback.
void clsPlayerCharacter::reapplyMassData() {
  if (body_ == nullptr) return;
  b2MassData mass;
  body_->GetMassData(&mass);
  body_->SetMassData(&mass);
}

// ---- throwing ----

void clsPlayerCharacter::setGuideMotion(int motion) { throwGuideAnime_->setMotion(motion * getCharacterFacing(this)); }

// Hands control from liftStage_ to throwStage_: one goes to 0 as the other becomes 1. A null
// object keeps the present load as the one to throw.
void clsPlayerCharacter::startThrowAim(clsObject* object) {
  if (object != nullptr) targetObject_ = object;
  // In stage 4 the carry motion is already playing and is left to run on.
  if (liftStage_ != 4) {
    playAnime(kMotionCarry, 0);
    setState(CHARA_STATE_STANDING);
  }
  liftStage_ = 0;
  throwStage_ = 1;
  throwAngle_ = 45;
  setGuideMotion(kGuideClear);
}

// Needs a target that is not null; updateThrow makes sure of that. The box is refreshed only while
// aiming, and the throw motion then goes on using the last one.
void clsPlayerCharacter::updateThrowBox() {
  clsObject* o = targetObject_;
  if (isCharacter(o)) {
    throwBox_ = {0, 0, 100, 100};
    return;
  }
  const stcIntRect b = measureCarried(*o).box;
  throwBox_ = {b.x1, b.y1, b.x2, b.y2};
}

// Makes two tests: a ray from the load along the throw direction, then a search for a free spot
// for its box near the release point. out is written only on success and may be null when just the
// verdict is wanted.
bool clsPlayerCharacter::checkThrowPath(clsVector3* out) {
  clsObject* o = targetObject_;
  clsBox2DWorld* world = getWorld();
  if (o == nullptr || world == nullptr) return false;
  // At 45 degrees facing right, the ray ends at about x + 283, y + 383, and the release point is
  // about x + 141, y + 241. Facing left mirrors the x part only.
  const float a = static_cast<float>(throwAngle_) * std::numbers::pi_v<float> / 180.0f;
  const float f = static_cast<float>(getCharacterFacing(this));
  const float x = position_.x;
  const float y = position_.y;
  const clsCharacter* girl = map_ != nullptr ? map_->girl() : nullptr;
  const b2Body* girlBody = girl != nullptr ? girl->getBody() : nullptr;
  const stcMapGimmick* record = recordOf(o);
  // Gimmicks of this material skip the ray and are judged by the box search alone. Objects without
  // a record, such as the girl, do get the ray.
  if (record == nullptr || record->material != kMaterialNoPathRay) {
    const stcRayCastFilter filter = solidFilter(o->getCategoryBits(), o->getMaskBits(), body_, girlBody);
    const clsVector3 from = isCharacter(o) ? o->getPosition() : measureCarried(*o).centre;
    if (rayCastTest(*world, from.x, from.y, x + f * std::cos(a) * kPathRayLength,
                    y + kReleaseHeight + std::sin(a) * kPathRayLength, &filter)) {
      return false;
    }
  }
  const float releaseX = x + f * std::cos(a) * kReleaseDistance;
  const float releaseY = y + kReleaseHeight + std::sin(a) * kReleaseDistance;
  // For a slime a free ray is enough: it is released at the exact point, with no search for its
  // box.
  if (isSlime(o)) {
    if (out != nullptr) *out = clsVector3{releaseX, releaseY, o->getPosition().z, 1.0f};
    return true;
  }
  const int p0x = static_cast<int>(releaseX);
  const int p0y = static_cast<int>(releaseY);
  const stcIntRect b{throwBox_[0], throwBox_[1], throwBox_[2], throwBox_[3]};
  // Unlike the filter of the ray, this one leaves out the girl's body but not the giant's own.
  const stcRayCastFilter filter = solidFilter(o->getCategoryBits(), o->getMaskBits(), girlBody, nullptr);
  const int facing = getCharacterFacing(this);
  // Tries spots upwards first, then further forward, and takes the first free one. For the girl's
  // 100 by 100 box, h runs from 0 to 140 and v from 0 to 80, at most 40 spots. A box of no height
  // gets no trial and counts as blocked.
  for (int h = 0; h < boxWidth(b) + 50; h += 20) {
    for (int v = 0; v < boxHeight(b); v += 20) {
      const int px = p0x + facing * h;
      const int py = p0y + v;
      if (!rectClear(*world, filter, placedBox(b, px, py))) continue;
      if (out != nullptr) {
        *out = clsVector3{static_cast<float>(px), static_cast<float>(py), o->getPosition().z, 1.0f};
      }
      return true;
    }
  }
  return false;
}

// Runs the throw by throwStage_: 1 aiming while the button is held, 2 throw motion up to the
// release, 3 winding down after a throw or a cancel. liftStage_ stays 0 until a cancelled throw
// gives the load back.
void clsPlayerCharacter::updateThrow() {
  clsObject* o = targetObject_;
  if (o == nullptr) {
    // Whatever was carried is gone: the throw ends with nothing in the giant's hands.
    throwStage_ = 0;
    failLift();
    return;
  }
  (void)showLiftedObject(o, true);
  throwGuideAnime_->update(true);
  // Taken before the stages change the guide, so on the update where the button is let go it still
  // holds the verdict of the last aiming update.
  const int guide = std::abs(throwGuideAnime_->getMotion());
  switch (throwStage_) {
    case 1: {
      placeLiftedObject();
      updateThrowBox();
      throwAngle_ = 45;
      // An object whose colour drops below 2 cannot be aimed any longer. It is handled as if the
      // button had been let go: thrown when the guide was clear, kept when it was blocked.
      const bool holdable = isCharacter(o) || o->getColor() >= 2;
      if (inputIsButtonDown(buttons_[4], 0) && holdable) {
        if (checkThrowPath(nullptr)) {
          setGuideMotion(kGuideClear);
          // putDown clears throwStage_ itself when it succeeds. When it finds no room, the aim
          // simply goes on.
          if (inputGetLeftStickY() > kStickDownPutsDown && getFlag(kFlagNoDrop) == 0) (void)putDown();
        } else {
          setGuideMotion(kGuideBlocked);
        }
        break;
      }
      postSoundTableEvent(*this, isHeavy(*o) ? kSoundReleaseHeavy : kSoundReleaseLight);
      // Letting go with the path blocked throws nothing: he returns to carrying, and the guide
      // plays its cancel motion.
      if (guide == kGuideBlocked) {
        playAnime(kMotionCarry, 0);
        setState(CHARA_STATE_STANDING);
        liftStage_ = 4;
        throwStage_ = 0;
        setGuideMotion(kGuideCancelled);
      } else {
        postSoundTableEvent(*this, isHeavy(*o) ? kSoundThrowHeavy : kSoundThrowLight);
        playAnime(kMotionThrow, 0);
        setState(CHARA_STATE_THROWING);
        throwStage_ = 2;
      }
      break;
    }
    case 2: {
      clsVector3 releasePoint = o->getPosition();
      // Stage 2 can set the guide to blocked but never back to clear, so one blocked update before
      // the release frame is enough to cancel the throw.
      if (!checkThrowPath(&releasePoint)) setGuideMotion(kGuideBlocked);
      placeLiftedObject();
      if (mainAnime_ == nullptr || mainAnime_->getFrame() < static_cast<float>(kThrowReleaseFrame)) break;
      // Reads the motion afresh and not from guide, because the path test above may have changed
      // it in this very update.
      if (std::abs(throwGuideAnime_->getMotion()) == kGuideBlocked) {
        playAnime(kMotionCarry, 0);
        throwStage_ = 3;
        setGuideMotion(kGuideCancelled);
      } else {
        releaseThrow(releasePoint);
      }
      break;
    }
    case 3:
      // Stage 3 is reached in two ways. After a cancel he waits for the guide's end key and then
      // carries on with the load; after a real throw he waits for frame 78 of his own motion.
      if (guide == kGuideCancelled) {
        if (throwGuideAnime_->getCurrentKey() == kAnimeKeyEnd) {
          throwStage_ = 0;
          setState(CHARA_STATE_STANDING);
          liftStage_ = 4;
        }
      } else if (mainAnime_ != nullptr && mainAnime_->getFrame() >= static_cast<float>(kThrowEndFrame)) {
        throwStage_ = 0;
        playAnime(kMotionStand, 0);
        setState(CHARA_STATE_STANDING);
      }
      break;
    default: break;
  }
}

// Sets the load down at the release point while it is still disabled, then enables it and gives it
// its speed. A carried object has no body, so the velocity has to come after setEnable.
void clsPlayerCharacter::releaseThrow(const clsVector3& releasePoint) {
  clsObject* o = targetObject_;
  setGuideMotion(kGuideReleased);
  setLayerGroup("anime", "");
  o->setPosition(clsVector3{releasePoint.x, releasePoint.y, o->getPosition().z, 1.0f}, true);
  const int facing = getCharacterFacing(this);
  if (auto* thrown = dynamic_cast<clsPlayerCharacter*>(o)) {
    if (thrown->state_ == CHARA_STATE_COWERING) {
      // A cowering girl stays cowering through the throw: her motion resumes at frame 64 and does
      // not start over. Should the giant's facing be 0, her own is used.
      thrown->playAnime(kMotionCower, facing != 0 ? facing : getCharacterFacing(thrown));
      thrown->setMotionFrame(kCowerKeepFrame);
    } else {
      thrown->playAnime(kMotionThrown, 0);
      thrown->setState(CHARA_STATE_THROWN);
    }
    thrown->fallCounter_.frame = 0.0f;
    thrown->lastGroundY_ = static_cast<int>(thrown->position_.y);
    // Only throws of a player character count. The 100th sets the flag; the count then goes on to
    // 999 and stays there.
    if (g_saveData.throwCount < kThrowCountLimit) ++g_saveData.throwCount;
    if (g_saveData.throwCount == kHundredThrows) Tavrin::setFlag(kFlagHundredThrows, 1);
  }
  o->setVisible(true);
  o->setEnable(true);
  (void)o->setDisable(false);
  o->setThrown(true);
  // At 45 degrees a speed of 6.0 gives about 4.24 sideways and 4.24 upwards, and the slime's 4.8
  // gives about 3.39 each.
  const float speed = isSlime(o) ? kSlimeThrowSpeed : kThrowSpeed;
  const float a = static_cast<float>(throwAngle_) * std::numbers::pi_v<float> / 180.0f;
  o->stop();
  o->setLinearVelocity(static_cast<float>(facing) * std::cos(a) * speed, std::sin(a) * speed);
  reapplyMassData();
  throwStage_ = 3;
}

// ---- putting down ----

bool clsPlayerCharacter::findPutDownPlace(clsVector3& objectPlace, clsVector3& giantPlace, clsVector3& girlPlace) {
  // Looks for room in front of the giant, moving him back or on top of the object if he has to
  // make way. The outputs count only when it returns true: a failure over the girl comes after the
  // first two have been written.
  clsObject* o = targetObject_;
  clsBox2DWorld* world = getWorld();
  if (o == nullptr || world == nullptr) return false;
  clsCharacter* girl = map_ != nullptr ? map_->girl() : nullptr;
  const b2Body* girlBody = girl != nullptr ? girl->getBody() : nullptr;
  const stcRayCastFilter objectFilter = solidFilter(o->getCategoryBits(), o->getMaskBits(), body_, girlBody);
  const stcRayCastFilter giantFilter = solidFilter(getCategoryBits(), getMaskBits(), body_, girlBody);
  const int x = static_cast<int>(position_.x);
  const int y = static_cast<int>(position_.y);
  const int f = getCharacterFacing(this);
  const stcIntRect O = measureCarried(*o).box;
  const stcIntRect G = getBoundingBox(false);
  const int objectHeight = O.y1 - O.y2;

  bool found = false;
  int ox = 0;
  int bottom = 0;
  int gx = x;
  int gy = y;
  // k is how far he steps back from where he stands. For an object 100 wide it runs from 0 to 140
  // in steps of 10, and the first step that works wins.
  for (int k = 0; k < (O.x1 - O.x2) + 50 && !found; k += 10) {
    const int trialX = x - k * f;
    // Puts the object's near edge against his front edge. Facing right at 300 with G.x1 = 50 and
    // O.x2 = -40, ox is 390, so the object's left edge is at 350, exactly where his box ends.
    ox = f == 1 ? trialX + G.x1 - O.x2 : trialX + G.x2 - O.x1;
    int h = 0;
    // Raises the object in steps of 10, up to 190 above his own y, to get it onto steps and
    // ledges. If every height is blocked, he tries one step further back.
    for (; h < 200; h += 10) {
      if (rectClear(*world, objectFilter, placedBox(O, ox, y + h - O.y2))) break;
    }
    if (h >= 200) continue;
    bottom = y + h;
    // He has not moved, so his own place needs no test, and gx and gy keep his present position.
    if (k == 0) {
      found = true;
      break;
    }
    if (rectClear(*world, giantFilter, placedBox(G, trialX, y))) {
      gx = trialX;
      found = true;
    } else if (const int onTop = bottom + objectHeight + 2;
               rectClear(*world, giantFilter, placedBox(G, ox, onTop - G.y2))) {
      // Standing on the object: his box's bottom 2 pixels above its top.
      gx = ox;
      // With bottom = 200, an object 80 high and G.y2 = -5, onTop is 282 and gy becomes 287.
      gy = onTop - G.y2;
      found = true;
    }
  }
  if (!found) return false;
  objectPlace = clsVector3{static_cast<float>(ox), static_cast<float>(bottom - O.y2), o->getPosition().z, 1.0f};
  giantPlace = clsVector3{static_cast<float>(gx), static_cast<float>(gy), position_.z, 1.0f};

  girlPlace = clsVector3{0.0f, 0.0f, 0.0f, 1.0f};
  // A girl who is absent or riding needs no place, so girlPlace stays at zero although the result
  // is true. putDown makes the same test before using it, and the two must stay in step.
  if (girl == nullptr || girl->carrier_ != nullptr) return true;
  girlPlace = girl->getPosition();
  if (girl == o) return true;
  const stcIntRect girlBox = girl->getBoundingBox(false);
  const stcIntRect girlAt = placedBox(girlBox, static_cast<int>(girlPlace.x), static_cast<int>(girlPlace.y));
  const stcIntRect objectAt = placedBox(O, static_cast<int>(objectPlace.x), static_cast<int>(objectPlace.y));
  stcIntRect overlap;
  if (!intersectRect(overlap, girlAt, objectAt)) return true;
  // Lifts her onto the object she would otherwise overlap. With bottom = 200, a height of 80 and
  // girlBox.y2 = -10, she goes to 292, which puts her feet at 282.
  const int raisedY = bottom + objectHeight + 2 - girlBox.y2;
  const stcRayCastFilter girlFilter = solidFilter(girl->getCategoryBits(), girl->getMaskBits(), body_, girlBody);
  // No room above the object refuses the whole put-down; the search does not go back to try a
  // place further off.
  if (!rectClear(*world, girlFilter, placedBox(girlBox, static_cast<int>(girlPlace.x), raisedY))) return false;
  girlPlace.y = static_cast<float>(raisedY);
  return true;
}

// Nothing is changed until a place has been found, so a return of false for lack of room leaves
// him carrying or aiming as before.
bool clsPlayerCharacter::putDown() {
  clsObject* o = targetObject_;
  if (o == nullptr) {
    // Nothing left to put down: the carry ends quietly.
    throwStage_ = 0;
    failLift();
    return false;
  }
  clsVector3 objectPlace;
  clsVector3 giantPlace;
  clsVector3 girlPlace;
  const bool character = isCharacter(o);
  if (!character && !findPutDownPlace(objectPlace, giantPlace, girlPlace)) return false;
  playAnime(kMotionStand, 0);
  setState(CHARA_STATE_STANDING);
  throwStage_ = 0;
  liftStage_ = 0;
  setLayerGroup("anime", "");
  const int facing = getCharacterFacing(this);
  if (character) {
    // The girl gets no search for a place: she is set 20 in front of him and 25 up.
    o->setPosition(
        clsVector3{position_.x + static_cast<float>(facing) * 20.0f, position_.y + 25.0f, o->getPosition().z, 1.0f},
        false);
  } else {
    // The place was found for the object standing upright.
    o->setAngleValue(0.0f);
    // Object, giant and girl are all moved before the object is enabled below, so its body returns
    // to a space they have already left.
    o->setPosition(objectPlace, false);
    setPosition(giantPlace, true);
    clsCharacter* girl = map_ != nullptr ? map_->girl() : nullptr;
    if (girl != nullptr && girl->carrier_ == nullptr) {
      girl->setPosition(clsVector3{girlPlace.x, girlPlace.y, girl->getPosition().z, 1.0f}, true);
    }
  }
  if (auto* put = dynamic_cast<clsPlayerCharacter*>(o)) {
    if (put->state_ == CHARA_STATE_COWERING) {
      put->playAnime(kMotionCower, facing != 0 ? facing : getCharacterFacing(put));
      put->setMotionFrame(kCowerKeepFrame);
    } else {
      put->playAnime(kMotionStand, 0);
      put->setState(CHARA_STATE_STANDING);
    }
    put->fallCounter_.frame = 0.0f;
    put->lastGroundY_ = static_cast<int>(put->position_.y);
  }
  // The way back into the world is the same as in releaseThrow, except that the thrown mark is
  // cleared and no velocity is given.
  o->setVisible(true);
  o->setEnable(true);
  (void)o->setDisable(false);
  o->setThrown(false);
  o->stop();
  reapplyMassData();
  postSoundTableEvent(*this, isHeavy(*o) ? kSoundReleaseHeavy : kSoundReleaseLight);
  return true;
}

// ---- the carried picture ----

bool clsPlayerCharacter::showLiftedObject(clsObject* object, bool refresh) {
  // With refresh false it builds the picture for a new load; with refresh true it only follows
  // changes. False comes back for a null object or a gimmick that cannot be lifted.
  if (object == nullptr) return false;
  const int viewColour = object->getViewColor();
  switch (object->getKind()) {
    case OBJECT_KIND_CHARACTER: {
      auto* girl = static_cast<clsCharacter*>(object);
      const auto* player = dynamic_cast<const clsPlayerCharacter*>(girl);
      pictureCarriedGirl(*girl, refresh, player != nullptr && player->hasFlower_);
      break;
    }
    case OBJECT_KIND_SLIME:
      if (!refresh) {
        static_cast<clsSlime*>(object)->splitRequest = true;
        (void)object->setDisable(true);
        setLayerGroup("lift", "");
        if (mainAnime_ != nullptr) mainAnime_->setPlayerKeyParam(-3, 0);
        setLayerVisible("baggage", false);
      }
      break;
    case OBJECT_KIND_GIMMICK:
      // Its colour on the giant follows the gimmick's own colour changes.
      if (!refresh && !pictureCarriedGimmick(*static_cast<clsMapGimmick*>(object))) return false;
      break;
    default: break;
  }
  // Stored after the picture is done, because pictureCarriedGirl compares the new colour with this
  // old value to see whether her look has changed.
  liftedLook_ = viewColour;
  return true;
}

void clsPlayerCharacter::pictureCarriedGirl(clsCharacter& girl, bool refresh, bool hasFlower) {
  const auto* player = dynamic_cast<const clsPlayerCharacter*>(&girl);
  const int colour = girl.getViewColor();
  const bool flowerLook = hasFlower || isFlowerStage();
  // On a refresh the look is set again only when her colour has changed; a change of flower alone
  // does not trigger it.
  if (!refresh || colour != liftedLook_) {
    applyLook(colour, flowerLook);
    if (flowerLook) setLayerGroup("163500", numberedName("%02d", 2).c_str());
  }
  auto key = [this](int k, int value) {
    if (mainAnime_ != nullptr) mainAnime_->setPlayerKeyParam(k, value);
  };
  if (flowerLook) {
    // A flower stage gives her the flower look even without a flower, but only her own flower gets
    // the value 1000 here.
    if (!refresh) key(-2, hasFlower ? 1000 : 0);
  } else {
    if (!refresh) key(-2, 0);
    const clsObject* item = player != nullptr ? player->heldItem_ : nullptr;
    if (item != nullptr) {
      const std::string two = numberedName("%02d", 2);
      setLayerGroup("165600", two.c_str());
      for (int i = 1; i <= 5; ++i) setLayerGroup(numberedName("%02d", i).c_str(), two.c_str());
      // The same sum as in holdItem, so the item looks alike in her hand and on the giant: slot 14
      // gives 2014.
      if (!refresh) key(-1, player->heldItemSlot_ + 2000);
    } else if (!refresh) {
      key(-1, 0);
    }
  }
  if (refresh) return;
  setLayerGroup("lift", "260001");
  // Her cowering state and motion are left untouched, since releaseThrow and putDown test that
  // state to decide how she comes back.
  if (girl.state_ == CHARA_STATE_COWERING) {
    key(-3, 4020);
  } else {
    key(-3, 2000);
    // Her facing is kept; playAnime leaves a motion that already plays alone.
    if (auto* playing = dynamic_cast<clsPlayerCharacter*>(&girl)) {
      playing->playAnime(kMotionCarried, 0);
    } else {
      // The sign carries the facing: 2010 to the right, -2010 to the left. It is played only when
      // it differs, so a motion already running does not start again.
      const int motion = kMotionCarried * (girl.getFacing() < 0 ? -1 : 1);
      if (girl.getAnimeMotion() != motion) girl.playMotion(motion);
    }
  }
  // Undoes the scale that a gimmick carried earlier may have left on this layer.
  if (mainAnime_ != nullptr && mainAnime_->isLoaded()) mainAnime_->setLayerScale("baggage", 1.0f, 1.0f);
  setLayerVisible("baggage", false);
  updateHeadLayers();
}

// Both refusals come before any layer is touched, so the old picture survives a false result.
// After them it sets the colour groups, then the lift layer with its motion in key -3, then the
// scale.
bool clsPlayerCharacter::pictureCarriedGimmick(clsMapGimmick& gimmick) {
  const stcMapGimmick* record = gimmick.record_;
  if (record == nullptr) return false;
  if (gimmick.getLiftType() != 1 && record->kind != 6) return false;
  const int animeId = record->animeId;
  const int seq = record->animeSeq;
  // For animeId 163600 and colour 3 the names are A = "163600", L = "263600" and C = "03".
  const std::string A = numberedName("%06d", animeId);
  const std::string L = numberedName("%06d", animeId + 100000);
  std::string C = numberedName("%02d", gimmick.getViewColor());
  int defaultMotion = 1000;
  // This one takes its colour from the first linked gimmick of the same animeId with sequence
  // 1000, 1010 or 1020. If there is none, it keeps its own colour.
  if (animeId == 164400 && seq == 1100) {
    std::vector<clsMapGimmick*> linked;
    gimmick.collectLinkedGimmicks(linked);
    for (clsMapGimmick* other : linked) {
      const stcMapGimmick* r = other->record_;
      if (r == nullptr || r->animeId != 164400) continue;
      if (r->animeSeq != 1000 && r->animeSeq != 1010 && r->animeSeq != 1020) continue;
      C = numberedName("%02d", other->getViewColor());
      break;
    }
    defaultMotion = 2000;
  }
  auto key = [this](int k, int value) {
    if (mainAnime_ != nullptr) mainAnime_->setPlayerKeyParam(k, value);
  };
  if (animeId == 100) {
    // A figure of the girl wears her plain look in the gimmick's colour.
    const int colour = std::clamp(gimmick.getViewColor(), 0, 4);
    setLayerGroup("flower", kPlainLookFlower[colour]);
    for (int i = 1; i <= 5; ++i) setLayerGroup(numberedName("r%02d", i).c_str(), numberedName("r%02d", colour).c_str());
    // "%02d" turns -1 into "-1", so the group is "r-1", a name that no colour from 0 to 4 can
    // produce.
    setLayerGroup("r06", numberedName("r%02d", -1).c_str());
    setLayerGroup("lift", "170001");
    key(-3, 2000);
  } else {
    for (int i = 1; i <= 5; ++i) setLayerGroup(numberedName("%02d", i).c_str(), C.c_str());
    if (animeId == 161800 && seq == 1210) {
      setLayerGroup("02", C.c_str());
      setLayerGroup(A.c_str(), "02");
      defaultMotion = 2000;
    } else if (animeId == 161800) {
    } else if (animeId == 168000 && seq == 1200) {
      setLayerGroup("07", C.c_str());
      setLayerGroup(A.c_str(), "07");
      defaultMotion = 1200;
    } else {
      setLayerGroup(A.c_str(), C.c_str());
    }
    setLayerGroup("lift", L.c_str());
    // Starts from the default chosen above (1000, 1200 or 2000); the switch replaces it for the
    // gimmicks whose picture depends on their sequence, motion or passenger.
    int picture = defaultMotion;
    switch (animeId) {
      case 190410: picture = seq; break;
      case 161100:
        if (seq == 2000) picture = 2000;
        break;
      case 161400:
      case 163400: picture = 1100; break;
      case 163200: {
        const clsCharacter* girl = map_ != nullptr ? map_->girl() : nullptr;
        // The picture differs while the girl rides in this very gimmick. It is chosen once, when
        // the load is pictured, and not on a refresh.
        if (girl != nullptr && girl->carrier_ == &gimmick) picture = 1010;
        break;
      }
      // The sign of a motion stands for the facing, so it is removed before the number is used as
      // a picture.
      case 163600: picture = std::abs(gimmick.getAnimeMotion()); break;
      case 165600: picture = 2000; break;
      case 168000:
        for (int i = 0; i <= 9; ++i) setLayerGroup(numberedName("%02d", i).c_str(), C.c_str());
        picture = std::abs(gimmick.getAnimeMotion());
        break;
      case 166900:
        picture = seq;
        if (seq == 6000) {
          setLayerGroup("knife", C.c_str());
          setLayerGroup(A.c_str(), "knife");
          setLayerGroup("lift", L.c_str());
        }
        break;
      case 168800: picture = 5620; break;
      default: break;
    }
    key(-3, picture);
  }
  if (mainAnime_ != nullptr && mainAnime_->isLoaded()) {
    // The record holds the scale in percent: 150 becomes 1.5.
    mainAnime_->setLayerScale("baggage", static_cast<float>(record->scaleX) / 100.0f,
                              static_cast<float>(record->scaleY) / 100.0f);
  }
  setLayerVisible("baggage", true);
  return true;
}

// Puts the giant straight into carrying, without the lift motion and its stages 1 and 2. The order
// is that of raiseLiftedObject: picture, camera, disable, then the place in his hands.
void clsPlayerCharacter::restoreLiftPose(clsObject* object) {
  if (object == nullptr) return;
  if (isCharacter(object)) {
    // The girl is not set up yet: her flower comes from the stage record.
    const stcMapData* stage = map_ != nullptr ? map_->stageRecord() : nullptr;
    const bool flower = stage != nullptr && stage->flowerFlag > 0 && getFlag(stage->flowerFlag) != 0;
    pictureCarriedGirl(*static_cast<clsCharacter*>(object), false, flower);
    liftedLook_ = object->getViewColor();
  } else if (!showLiftedObject(object, false)) {
    return;
  }
  if (clsMapCamera* camera = map_ != nullptr ? map_->camera() : camera_) camera->removeTarget(-1, object);
  // As in raiseLiftedObject, the returned object is the one to carry. With null he takes nothing,
  // and targetObject_ and liftStage_ keep their values.
  clsObject* carried = object->setDisable(true);
  if (carried == nullptr) return;
  targetObject_ = carried;
  carried->setPosition(clsVector3{position_.x, position_.y, carried->getPosition().z, 1.0f}, true);
  carried->setEnable(false);
  liftStage_ = 3;
  if (clsMapGimmick* g = asMapGimmick(carried)) g->updateGimmick();
  if (isSlime(carried)) carried->setVisible(true);
  if (mainAnime_ != nullptr) {
    // The frame is saved and put back around setMotion, so the carry motion goes on from the same
    // point.
    const float frame = mainAnime_->getFrame();
    mainAnime_->setMotion(kMotionCarry * getCharacterFacing(this));
    mainAnime_->setFrame(frame);
    mainAnime_->loadSoundKeys();
  }
  setState(CHARA_STATE_STANDING);
  liftStage_ = 4;
}

// ---- the girl's item ----

void clsPlayerCharacter::replayMotion() {
  // Sets the current motion again and returns to the same frame. holdItem and dropItem call it
  // after changing key -1, so the motion is set with the new value already in place.
  if (mainAnime_ == nullptr) return;
  const float frame = mainAnime_->getFrame();
  mainAnime_->setMotion(mainAnime_->getMotion());
  mainAnime_->setFrame(frame);
}

void clsPlayerCharacter::holdItem(clsObject* item) {
  if (item == nullptr) return;
  const std::string two = numberedName("%02d", 2);
  setLayerGroup("165600", two.c_str());
  for (int i = 1; i <= 5; ++i) setLayerGroup(numberedName("%02d", i).c_str(), two.c_str());
  heldItem_ = item;
  clsMapGimmick* gimmick = asMapGimmick(item);
  // The slot is the last two digits of the item's motion: 1014 or -1014 gives 14, and key -1
  // becomes 2014. An item that is not a gimmick gets slot 0.
  heldItemSlot_ = gimmick != nullptr ? std::abs(gimmick->getAnimeMotion()) % 100 : 0;
  if (mainAnime_ != nullptr) mainAnime_->setPlayerKeyParam(-1, heldItemSlot_ + 2000);
  if (gimmick != nullptr) gimmick->bookState = 1;
  (void)item->setDisable(true);
  replayMotion();
}

// Reverses holdItem: clears the key, brings the item back into the world 100 above her position,
// and frees her hand. With an empty hand it does nothing.
void clsPlayerCharacter::dropItem() {
  clsObject* item = heldItem_;
  if (item == nullptr) return;
  if (mainAnime_ != nullptr) mainAnime_->setPlayerKeyParam(-1, 0);
  (void)item->setDisable(false);
  clsMapGimmick* gimmick = asMapGimmick(item);
  if (gimmick != nullptr) gimmick->bookState = 0;
  item->setPosition(clsVector3{position_.x, position_.y + 100.0f, item->getPosition().z, 1.0f}, false);
  heldItem_ = nullptr;
  // -1 means no item, since 0 is a slot that holdItem can give.
  heldItemSlot_ = -1;
  replayMotion();
  const int seq = gimmick != nullptr && gimmick->record_ != nullptr ? gimmick->record_->animeSeq : 0;
  postSoundTableEvent(*this, seq == 1014 || seq == 1051 || seq == 1052 ? kSoundDropOther : kSoundDropBook);
}

// ---- riding, holding, cowering ----

void clsPlayerCharacter::rideCarrier(clsObject* carrier) {
  // Her own position is not updated here; leaveCarrier takes it from the carrier when she gets
  // off.
  carrier_ = carrier;
  visible_ = false;
  setState(CHARA_STATE_RIDING);
}

// Also works when the carrier is already gone: she then reappears at her own last position.
// lastGroundY_ is set last so that it uses the new place.
void clsPlayerCharacter::leaveCarrier() {
  if (carrier_ != nullptr) {
    const clsVector3 at = carrier_->getPosition();
    setPosition(clsVector3{at.x, at.y, position_.z, 1.0f}, false);
  }
  visible_ = true;
  fallCounter_.frame = 0.0f;
  carrier_ = nullptr;
  setState(CHARA_STATE_WALK_START);
  lastGroundY_ = static_cast<int>(position_.y);
}

void clsPlayerCharacter::setHolder(clsObject* holder) {
  holder_ = holder;
  playAnime(kMotionStand, 0);
  setState(CHARA_STATE_HELD);
}

void clsPlayerCharacter::clearHolder() {
  // A holder that is gone lets go where the character is.
  const bool held = holder_ != nullptr || holder_.isGone();
  // Places the character 200 from the holder along the holder's own axis. At angle 0, a is 90
  // degrees, so the place is straight below: same x, y less 200.
  if (clsObject* holder = holder_) {
    const clsVector3 at = holder->getPosition();
    const float a = holder->getAngle() + std::numbers::pi_v<float> / 2.0f;
    const float d = static_cast<float>(kHoldDistance);
    setPosition(clsVector3{at.x - d * std::cos(a), at.y - d * std::sin(a), position_.z, 1.0f}, true);
    // The holder's velocity is passed on, so a character let go in mid-swing keeps moving with it.
    const b2Vec2 v = holder->getLinearVelocity();
    setLinearVelocity(v.x, v.y);
  }
  // A call when nobody held the character changes neither state nor position.
  if (held) {
    setEnable(true);
    fallCounter_.frame = 0.0f;
    setState(CHARA_STATE_WALK_START);
    lastGroundY_ = static_cast<int>(position_.y);
  }
  holder_ = nullptr;
}

void clsPlayerCharacter::cower(bool begin) {
  if (begin) {
    playAnime(kMotionCower, 0);
    setState(CHARA_STATE_COWERING);
    postSoundTableEvent(*this, kSoundCower);
  } else {
    playAnime(kMotionCowerEnd, 0);
    setState(CHARA_STATE_COWER_END);
  }
}

// ---- the throw guide while a miss event runs ----

void clsPlayerCharacter::updateThrowGuideInMiss() {
  if (map_ == nullptr || map_->missFlag_ == 0) return;
  const int guide = std::abs(throwGuideAnime_->getMotion());
  // Turns an open guide into its closing motion: clear becomes released, blocked becomes
  // cancelled. Later calls then advance that motion until its end key, and after that the guide
  // rests.
  if (guide == kGuideClear) {
    setGuideMotion(kGuideReleased);
  } else if (guide == kGuideBlocked) {
    setGuideMotion(kGuideCancelled);
  } else if ((guide == kGuideReleased || guide == kGuideCancelled) &&
             throwGuideAnime_->getCurrentKey() != kAnimeKeyEnd) {
    throwGuideAnime_->update(true);
  }
  if (mainAnime_ != nullptr && absMotion(*mainAnime_) == kMotionThrow) playAnime(kMotionStand, 0);
}

}  // namespace Tavrin
