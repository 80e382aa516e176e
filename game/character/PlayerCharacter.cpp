/*
 * Runs the player's two characters, the girl and the giant, from set-up to release and through
 * every frame. init prepares the data, setup starts the animations and builds the bodies, and
 * release gives back what they took. update reads the body's position, runs the action chain and
 * movement, searches for targets and then handles the buttons. preStep rebuilds bodies to fit the
 * current motion, and postStep checks for deadly places and moves the follower body after the main
 * one. The current motion and facing, the lift and throw stages and targetObject_ are shared by
 * these steps, so their order matters.
 */
#include "game/character/PlayerCharacter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/Database.h"
#include "game/character/CharacterHooks.h"
#include "game/character/CharacterMotions.h"
#include "game/framework/Cursor.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/TextureManager.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/MapGimmick.h"
#include "game/world/TimeChannels.h"
#include "source/Gra/win/GraTexWin.h"

namespace Tavrin {

namespace {

// The player locks: save flags that events and gimmicks set.
constexpr int kFlagInputOff = 910;
// This flag silences the sticks alone; 910 and 915 silence the buttons and the mouse as well.
constexpr int kFlagSticksOff = 914;
constexpr int kFlagInputOff2 = 915;
constexpr int kFlagNoGiveUp = 917;

// The count must go above this, so the miss comes on the 121st update in a row with the button
// held.
constexpr int kGiveUpFrames = 120;
constexpr float kMaxBodyTilt = 1.0471975511965976f;  // 60 degrees
// The block timer gains 4 per update at a time scale of 1, so a block lasts 40 updates.
constexpr float kColorBlockEnd = 160.0f;
constexpr int kCharacterTexture = 300;

// Used while the Chara table lacks a character's row, so a broken data set still gives a body.
const stcCharaData kFallbackRow = [] {
  // Fields not named here stay 0. Density and friction are hundredths, so the body gets density
  // 1.0 and friction 0.6.
  stcCharaData row{};
  row.walkSpeed = 300;
  row.fixedRotation = 1;
  row.bodyType = 2;
  row.density = 100;
  row.friction = 60;
  row.categoryBits = 2;
  row.maskBits = 0xFFFF;
  return row;
}();

void startCounter(stcFrameCounter& counter, float endFrame) {
  counter.start(&g_timeChannels[TIME_CHANNEL_A], endFrame);
}

// Leaves the counter tied to its channel but at rest, with no end frame and no crossing left from
// earlier use.
void stopCounter(stcFrameCounter& counter) {
  counter.channel = &g_timeChannels[TIME_CHANNEL_A];
  counter.rewind();
  counter.endFrame = -1.0f;
  counter.running = false;
  counter.crossed = false;
}

bool isLadderAction(int id) { return id == ACTION_LADDER || id == ACTION_LADDER_BUD; }

}  // namespace

clsPlayerCharacter::clsPlayerCharacter()
    : followerAnime_(std::make_unique<clsCharacterAnimeStandIn>(CHARA_TYPE_GIRL)),
      callIconAnime_(std::make_unique<clsCharacterAnimeStandIn>(CHARA_TYPE_GIRL)),
      throwGuideAnime_(std::make_unique<clsCharacterAnimeStandIn>(CHARA_TYPE_GIRL)) {
  capturedWalk_ = vec3Identity();
  for (stcFrameCounter* c : {&jumpTimer_, &walkRamp_, &airCounter_, &lieCounter_, &offFloorCounter_, &fallCounter_,
                             &slopeCounter_, &bounceCounter_}) {
    stopCounter(*c);
  }
}

clsPlayerCharacter::~clsPlayerCharacter() {
  // The follower body belongs to a world of the map, which may already be gone: release() is
  // where it is destroyed.
  action_.reset();
  // This is the reference that setup got from getTexture. The use requested in init is separate
  // and goes back through releaseTextureUse.
  if (texture_ != nullptr) Dovk::Gra::CGraTexWin::release(texture_);
}

// The rows of the two types lie two apart: type 1 reads row 2. A table too short for the index
// gives the fallback row, so the result is never null.
const stcCharaData* clsPlayerCharacter::charaRow() const {
  const std::size_t index = static_cast<std::size_t>(2 * charaType_);
  if (index < g_dbTables.charaData.size()) return &g_dbTables.charaData[index];
  return &kFallbackRow;
}

// ---- life cycle ----

void clsPlayerCharacter::init(clsMap* map, int type) {
  // A character initialised again without a release gives back what the first init and set-up
  // made: the follower body (named after this character) and the texture use; the bodies of the
  // object part go in clsObject::init.
  destroyFollowerBody();
  releaseTextureUse();
  clsObject::init(map);
  position_ = vec3Identity();
  // Any type other than the giant becomes the girl. This has to come before charaRow, which picks
  // its row by the type.
  charaType_ = type == CHARA_TYPE_GIANT ? CHARA_TYPE_GIANT : CHARA_TYPE_GIRL;
  const stcCharaData* row = charaRow();
  setState(CHARA_STATE_WALK_START);
  liftStage_ = 0;
  throwStage_ = 0;
  // The collision bits are kept in the character because its body is rebuilt again and again;
  // buildBody reads them from here, not from the row.
  categoryBits_ = static_cast<std::uint16_t>(row->categoryBits);
  maskBits_ = static_cast<std::uint16_t>(row->maskBits);
  groupIndex_ = 0;
  camera_ = map != nullptr ? map->camera() : nullptr;
  animeEntry_ = 0;

  mainAnime_ = charaType_ == CHARA_TYPE_GIANT ? g_giantAnime : g_girlAnime;
  const int girlData[2] = {100, 110};
  const int giantData[2] = {200, 210};
  for (std::unique_ptr<clsCharacterAnime>* embedded : {&followerAnime_, &callIconAnime_, &throwGuideAnime_}) {
    (*embedded)->releasePlayers();
    if (mainAnime_ != nullptr) *embedded = mainAnime_->makeEmbedded(charaType_);
  }
  followerAnime_->setup(0, 100, charaType_ == CHARA_TYPE_GIANT ? giantData : girlData, 2, 9000);
  const int effectData = 10400;
  callIconAnime_->setup(6, 10000, &effectData, 1, charaType_ == CHARA_TYPE_GIANT ? 1900 : 1980);
  throwGuideAnime_->setup(6, 10000, &effectData, 1, 1500);

  callTarget_ = nullptr;
  callMarkers_.clear();
  callIndex_ = 0;
  callReady_ = false;
  targetObject_ = nullptr;
  targetCandidates_.clear();
  targetIndex_ = 0;
  heldItem_ = nullptr;
  heldItemSlot_ = -1;
  if (map != nullptr) {
    // The first set flag whose gimmick exists on the map decides the held item, and the search
    // stops there. Flag 4005 leads to gimmick 9055 and slot 55.
    for (int n = 4000; n <= 4099 && heldItem_ == nullptr; ++n) {
      if (getFlag(n) == 0) continue;
      if (clsMapGimmick* item = map->findLocalGimmick(9050 + (n - 4000))) {
        heldItem_ = item;
        heldItemSlot_ = n - 3950;
      }
    }
  }
  carrier_ = nullptr;
  // Indexed by colour: at the start colours 1 and 2 may be taken, 0, 3 and 4 may not.
  takeableColors_ = {false, true, true, false, false};
  extraMass_ = 0.0f;
  waterAmount_ = 0;
  sprayCooldown_ = 0;
  // The resolved id is remembered so that exactly this request can be given back later.
  requestedTexture_ = textureResolveId(kCharacterTexture);
  getTextureManager().requestTexture(requestedTexture_);

  walkSpeed_ = row->walkSpeed;
  // The code asks by position in this table, so a control is moved by changing one entry. Position
  // 10, for example, is the give-up button and starts as button 5.
  buttons_ = {8, 6, 8, 1, 6, 6, 6, 10, 2, 3, 5, 9};
  giveUpCounter_ = 0;
  callIconShown_ = false;
  spraySoundOn_ = false;
  hasLanded_ = false;
  surfaceKind_ = 1;
  liftedLook_ = 0;
}

// Has to follow init, which provides the animations and the row data. The standing motion is
// started first because buildBody takes the body's shape from the main animation's hit area.
void clsPlayerCharacter::setup() {
  playAnime(10, 0);
  setState(CHARA_STATE_STANDING);
  if (mainAnime_ != nullptr) {
    mainAnime_->setScale(1.0f, 1.0f);
    mainAnime_->setSpeed(1.0f);
    mainAnime_->setTimeChannel(getTimeChannel());
    mainAnime_->setSoundOwner(this);
  }
  for (clsCharacterAnime* a : {followerAnime_.get(), callIconAnime_.get(), throwGuideAnime_.get()}) {
    a->attachPlayers();
    a->loadSoundKeys();
    a->setFrame(a->getFrame());
    a->setScale(1.0f, 1.0f);
  }
  followerAnime_->setTimeChannel(getTimeChannel());
  followerAnime_->setVisible(false);
  callIconAnime_->setVisible(false);
  // getTexture hands out a reference of its own: it becomes the character's.
  Dovk::Gra::CGraTexWin* texture = getTextureManager().getTexture(kCharacterTexture);
  if (texture_ != nullptr) Dovk::Gra::CGraTexWin::release(texture_);
  texture_ = texture;

  // Zero differs from the facing values that rebuildBody compares it with, so the next rebuild
  // makes both bodies whichever way the character looks.
  lastBodyFacing_ = 0;
  if (mainAnime_ != nullptr) {
    mainAnime_->setVisible(true);
    for (int key : {-1, -2, -3}) mainAnime_->setPlayerKeyParam(key, 0);
  }
  setupLook();
  setEnable(true);
  rebuildBody();

  // Far below any usual height, so the first update takes over the character's real height as the
  // last ground.
  lastGroundY_ = -999999;
  fallLimit_ = 500;
  jumpCount_ = 0;
  for (stcFrameCounter* c : {&jumpTimer_, &lieCounter_, &fallCounter_, &offFloorCounter_, &walkRamp_}) {
    startCounter(*c, -1.0f);
  }
  stopCounter(slopeCounter_);
  stopCounter(bounceCounter_);
  colorActionBlocked_ = false;
  colorBlockSeen_ = false;
  // The timer rests at its end while nothing is blocked; updateColorBlockTimer sets it back to 0
  // when a block begins.
  colorBlockTimer_ = kColorBlockEnd;
  wasThrown_ = false;
  // A chain left from the last stage goes without its end calls.
  action_.reset();

  // A new group for its drops; one of an earlier set-up stays in the particle system.
  sprayGroup_.make(*this);
}

void clsPlayerCharacter::release() {
  followerAnime_->releasePlayers();
  callIconAnime_->releasePlayers();
  throwGuideAnime_->releasePlayers();
  camera_ = nullptr;
  // The action ends while the map, the bodies and the target lists are still there for it to use.
  if (action_) action_->end();
  destroyFollowerBody();
  // Must come before the two lists are cleared, since they are the only record here of which
  // markers are running.
  stopEffects();
  callMarkers_.clear();
  targetCandidates_.clear();
  // The group stays in the particle system: the drops in flight fly on without their sprayer.
  sprayGroup_.forget();
  releaseTextureUse();
  clsObject::release();
  map_ = nullptr;
}

// The id -1 means nothing is requested, so a second call, or one before the first init, does
// nothing if the id is unset.
void clsPlayerCharacter::releaseTextureUse() {
  if (requestedTexture_ < 0) return;
  getTextureManager().releaseTexture(requestedTexture_);
  requestedTexture_ = -1;
}

void clsPlayerCharacter::destroyFollowerBody() {
  // The body stays in the world it was built in when the character changes layer since.
  b2Body* body = followerBody_;
  followerBody_ = nullptr;
  destroyHeldBody(body, followerWorld_);
}

// ---- per frame ----

void clsPlayerCharacter::runActionChain() {
  // A finished action is replaced by the one it names as next, which is fetched before end() is
  // called. One call moves on by one action at most; the next one gets its first update on the
  // following call.
  if (!action_ || !action_->update(0)) return;
  std::shared_ptr<clsAction> next = action_->getNextAction();
  action_->end();
  action_ = std::move(next);
}

void clsPlayerCharacter::update() {
  // Remembers the thrown state from before this update's changes.
  wasThrown_ = isThrown();
  clsObject::update();
  if (!isEnable()) {
    // A character switched off through disabled_ still runs its action chain, but none of the
    // movement, search or button steps below.
    if (disabled_) runActionChain();
    return;
  }
  // The physics step has moved the body since the last update, so its position is read before
  // anything below depends on it.
  syncFromBody();
  // A carrier destroyed under her (a rebuilt barrel, say) lets her out where she is.
  if (carrier_.isGone()) leaveCarrier();
  if (holder_.isGone()) clearHolder();
  if (carrier_ != nullptr) {
    if (carrier_->isEnable()) {
      // Riding in a carrier is no fall: the fall counter and the last ground height are reset as
      // she is moved along.
      const clsVector3 at = carrier_->getPosition();
      setPositionXY(at.x, at.y);
      fallCounter_.frame = 0.0f;
      lastGroundY_ = static_cast<int>(at.y);
    }
    // Every removal disables the carrier first, so this is asked whether it is enabled or not.
    if (carrier_->isRemoved()) leaveCarrier();
  }
  if (holder_ != nullptr && holder_->isEnable()) {
    const clsVector3 at = holder_->getPosition();
    // The character hangs 200 from the holder and turns with it. At holder angle 0, a is 90
    // degrees, the cosine is 0 and the sine 1, which puts the character 200 straight below.
    const float a = holder_->getAngle() + std::numbers::pi_v<float> / 2.0f;
    setPositionXY(at.x - 200.0f * std::cos(a), at.y - 200.0f * std::sin(a));
    fallCounter_.frame = 0.0f;
    lastGroundY_ = static_cast<int>(position_.y);
  }
  const bool miss = map_ != nullptr && map_->missFlag_ != 0;
  if (miss) placeMainAnime();
  if (mainAnime_ != nullptr) {
    bool frozen = false;
    // While the giant handles an uncoloured gimmick his motion stands still; buildBody makes his
    // body static for the same kind of target.
    if (charaType_ == CHARA_TYPE_GIANT && (liftStage_ != 0 || throwStage_ == 1 || throwStage_ == 2) &&
        targetObject_ != nullptr && targetObject_->getKind() == OBJECT_KIND_GIMMICK && targetObject_->getColor() < 2) {
      frozen = true;
    }
    mainAnime_->setSoundOwner(this);
    mainAnime_->update(!frozen);
  }
  // After a miss the animation still plays, but movement, searches and buttons stop.
  if (miss) return;
  ++stateTime_;

  // Walk speed and the captured walk start afresh every update.
  walkSpeed_ = getFlag(932) != 0 ? 400 : (getFlag(2102) == 0 && charaType_ == CHARA_TYPE_GIRL ? 200 : 300);
  walkSpeed_ = walkSpeed_ * 93 / 100;
  capturedWalk_ = vec3Identity();
  capturedWalk_.x = capturedWalk_.y = capturedWalk_.z = 0.0f;
  // Runs after the resets above, so whatever an action writes to the walk values holds for the
  // movement below.
  runActionChain();

  if (charaType_ == CHARA_TYPE_GIRL) updateFlower();
  updateFloorFriction();
  updateBounce();

  const int actionId = currentActionId();
  // A caught character, a running demo and the ladder actions take walking and jumping away from
  // the player.
  if (!caught_ && !isDemoRunning() && !isLadderAction(actionId)) {
    updateStickRamp();
    updateWalkAndJump();
  }
  collectCallTargets();
  selectTarget();

  // A cowering character can still change colour, and its targets are still searched, but it
  // cannot call, carry, spray, throw, turn or give up.
  if (state_ == CHARA_STATE_COWERING || state_ == CHARA_STATE_COWER_END) {
    updateColorBlockTimer();
    updateColorButton();
    return;
  }
  const bool called = updateCallIcon();
  cycleTargets();
  // A press that made a call must not work the carry buttons in the same frame.
  if (!called) updateCarryButtons();
  // Taken at the end, so the call icon can appear one update after control has come to this
  // character, not in the same one.
  callReady_ = controllable_;
  updateSpray();
  updateColorButton();
  updateThrowButton();
  // Lifting goes before throwing, so at most one of the two advances in an update.
  if (liftStage_ != 0) {
    updateLift();
  } else if (throwStage_ != 0) {
    updateThrow();
  }

  updateWaitWhileNotControlled();
  // Re-read: the buttons above may have put a new action in front.
  if (currentActionId() != ACTION_KEEP_FACING) updateFacing();
  updateGiveUp();
  const bool onFloor = isOnGentleGround(nullptr, nullptr);
  if (onFloor) updateFootstepSwitch();
  // In the air the value only rises, so a fall is measured from its highest point: a jump from 100
  // up to 260 leaves 260 until the next landing.
  if (onFloor || position_.y > static_cast<float>(lastGroundY_)) lastGroundY_ = static_cast<int>(position_.y);
  updateColorBlockTimer();
  // Comes last, so the picture shows the position and angle that all steps above have left.
  placeMainAnime();
}

void clsPlayerCharacter::updateWaitWhileNotControlled() {
  // Puts the character that the player has left into its waiting motion, but only on the floor and
  // in a free state, so a jump or an action is finished first.
  if (isDemoRunning() || controllable_ || state_ == CHARA_STATE_WAITING) return;
  if (!isOnGentleGround(nullptr, nullptr) || !isFreeState()) return;
  const int wait = waitMotion();
  // The girl's motion 70 is allowed to play to its end before she starts to wait.
  if (charaType_ == CHARA_TYPE_GIRL && std::abs(currentMotion()) == 70 && !motionEnded()) return;
  if (std::abs(currentMotion()) != wait) playAnime(wait, 0);
  setState(CHARA_STATE_WAITING);
}

void clsPlayerCharacter::updateGiveUp() {
  // The girl's state decides for the giant too: without her, or while she is on a ladder, nobody
  // can give up.
  const bool girlFree = map_ != nullptr && map_->girl() != nullptr && map_->girl()->state_ != CHARA_STATE_LADDER;
  if (isButtonDown(buttons_[10]) && getFlag(kFlagNoGiveUp) == 0 && girlFree) {
    ++giveUpCounter_;
    if (giveUpCounter_ > kGiveUpFrames) forwardCharacterMiss(this, nullptr, MISS_GIVE_UP);
  } else {
    // Letting go starts the count over; short presses do not add up.
    giveUpCounter_ = 0;
  }
}

void clsPlayerCharacter::updateColorBlockTimer() {
  // A block is set by writing the flag; the timer restarts with it, or a timer left at its end
  // by the last block would lift the new one at once.
  const bool fresh = colorActionBlocked_ && !colorBlockSeen_;
  colorBlockSeen_ = colorActionBlocked_;
  if (!colorActionBlocked_) return;
  if (fresh) colorBlockTimer_ = 0.0f;
  const float scale = calcTimeScale(&g_timeChannels[TIME_CHANNEL_A]);
  // The step shrinks as the scale grows: scale 2 adds 2 per update, so the block lasts 80 updates
  // instead of 40. A scale of 0 holds the timer and avoids the division.
  if (scale > 0.0f) colorBlockTimer_ += 4.0f / scale;
  if (colorBlockTimer_ >= kColorBlockEnd) {
    colorActionBlocked_ = false;
    colorBlockSeen_ = false;
  }
}

void clsPlayerCharacter::placeMainAnime() {
  if (mainAnime_ == nullptr) return;
  // The two types get different depths so their pictures do not share one: at z 10 the girl is
  // drawn at 7 and the giant at 8.
  const float z = position_.z - 3.0f + (charaType_ == CHARA_TYPE_GIANT ? 1.0f : 0.0f);
  mainAnime_->setBasePosition(-position_.x, -position_.y, z);
  mainAnime_->setRotation(getAngle());
}

void clsPlayerCharacter::preStep() {
  clsObjectBase::preStep();
  // The body is fitted to the current motion before the physics step, so the step already works
  // with the new shape.
  rebuildBody();
}

void clsPlayerCharacter::postStep() {
  clsObject::postStep();
  // The second check runs only if the first found nothing, and the map edge is tested only if
  // neither did, so one step does not report several misses.
  const bool hazardsDone = checkCrush() || checkDeadlyOverlap();
  if (!hazardsDone && isEnable() && body_ != nullptr && map_ != nullptr && map_->missFlag_ == 0 && !isDemoRunning()) {
    if (position_.y < static_cast<float>(map_->getMapRect().y2)) forwardCharacterMiss(this, nullptr, MISS_OUT_OF_MAP);
  }
  if (followerBody_ != nullptr) {
    if (body_ != nullptr) {
      // The follower body has no gravity and is set onto the main body after each step. Without a
      // main body it goes to the character's position, divided by PTM_RATIO for world units.
      followerBody_->SetTransform(body_->GetPosition(), body_->GetAngle());
    } else {
      followerBody_->SetTransform(b2Vec2(position_.x / PTM_RATIO, position_.y / PTM_RATIO), 0.0f);
    }
  }
}

// ---- object operations ----

void clsPlayerCharacter::setCategoryBits(std::uint16_t category) {
  clsObject::setCategoryBits(category);
  // The base class changes the body that exists now; the copy here makes buildBody give the same
  // filter to the next one.
  categoryBits_ = category;
}

void clsPlayerCharacter::setMaskBits(std::uint16_t mask) {
  clsObject::setMaskBits(mask);
  maskBits_ = mask;
}

void clsPlayerCharacter::setGroupIndex(std::int16_t group) {
  clsObject::setGroupIndex(group);
  groupIndex_ = group;
}

void clsPlayerCharacter::setCategoryAndMask(std::uint16_t category, std::uint16_t mask) {
  clsObject::setCategoryAndMask(category, mask);
  categoryBits_ = category;
  maskBits_ = mask;
  // The stored group is cleared too, so the next body is built without one.
  groupIndex_ = 0;
}

void clsPlayerCharacter::setAnimeSpeed(float speed) {
  if (mainAnime_ != nullptr) mainAnime_->setSpeed(speed);
}

void clsPlayerCharacter::clearFallHeight() {
  fallCounter_.frame = 0.0f;
  // Counter and height are reset together, so a fall is measured from here on.
  lastGroundY_ = static_cast<int>(position_.y);
}

bool clsPlayerCharacter::onLightHit(int a, int b) {
  if (action_) action_->onLightHit(a, b);
  // The light is the current action's business only: the character reports it as not taken.
  return false;
}

void clsPlayerCharacter::setEnable(bool on) {
  enabled_ = on;
  // Switching off destroys the bodies at once and switching on builds them, without waiting for
  // the next preStep.
  rebuildBody();
}

float clsPlayerCharacter::getMass() const { return body_ == nullptr ? 0.0f : body_->GetMass(); }

// ---- input ----

bool clsPlayerCharacter::isButtonTriggered(int button) const {
  // Only the character that the player controls sees input; the same test opens the other input
  // queries.
  if (map_ == nullptr || map_->controlledType() != charaType_) return false;
  if (getFlag(kFlagInputOff) != 0 || getFlag(kFlagInputOff2) != 0) return false;
  if (g_inputEnabled == 0 || g_activePlayer != 0) return false;
  if (button < 0 || button >= kGameButtonCount) return false;
  // A press in a frame that the slowed characters do not run is not seen.
  return g_buttonPressed[button] != 0 && g_timeChannels[TIME_CHANNEL_A].tick;
}

bool clsPlayerCharacter::isButtonDown(int button) const {
  if (map_ == nullptr || map_->controlledType() != charaType_) return false;
  if (getFlag(kFlagInputOff) != 0 || getFlag(kFlagInputOff2) != 0) return false;
  return inputIsButtonDown(button, 0);
}

// A locked or uncontrolled character reads 0, the same as a stick at rest.
int clsPlayerCharacter::getStickX() const {
  if (map_ == nullptr || map_->controlledType() != charaType_) return 0;
  if (getFlag(kFlagInputOff) != 0 || getFlag(kFlagInputOff2) != 0 || getFlag(kFlagSticksOff) != 0) return 0;
  return inputGetLeftStickX();
}

int clsPlayerCharacter::getStickY() const {
  if (map_ == nullptr || map_->controlledType() != charaType_) return 0;
  if (getFlag(kFlagInputOff) != 0 || getFlag(kFlagInputOff2) != 0 || getFlag(kFlagSticksOff) != 0) return 0;
  return inputGetLeftStickY();
}

bool clsPlayerCharacter::isMouseInput(std::uint32_t mask) const {
  if (map_ == nullptr || map_->controlledType() != charaType_) return false;
  if (getFlag(kFlagInputOff) != 0 || getFlag(kFlagInputOff2) != 0) return false;
  // One matching bit is enough when the mask has several.
  return (mask & g_mouseBits) != 0;
}

// ---- actions ----

bool clsPlayerCharacter::hasPendingAction(int id) const {
  // Walks the whole chain, not only the running action. Ended actions are passed over, so their id
  // can be started again.
  for (std::shared_ptr<clsAction> a = action_; a; a = a->getNextAction()) {
    if (a->getId() == id && !a->hasEnded()) return true;
  }
  return false;
}

// Without an action all sixteen bits are set, so a test for any one of them succeeds.
std::uint32_t clsPlayerCharacter::getActionFlags() const { return action_ ? action_->getFlags() : 0xFFFFu; }

bool clsPlayerCharacter::startAction(int id, int arg, clsObject* target) {
  return startAction(id, arg, target, nullptr);
}

clsVector3 clsPlayerCharacter::getFixturesCenter() const {
  // Without a body the plain position has to serve. The physics centre is flat, so the depth comes
  // from the character.
  if (body_ == nullptr) return getPosition();
  const b2Vec2 c = Tavrin::getFixturesCenter(body_, true);
  return clsVector3{c.x, c.y, position_.z, 1.0f};
}

bool clsPlayerCharacter::startAction(int id, int arg, clsObject* target, const int* values) {
  const int zeros[kActionValueCount] = {};
  if (values == nullptr) values = zeros;
  // An action that is waiting anywhere in the chain is not put in twice; the caller gets false, as
  // it does when no action could be created.
  if (hasPendingAction(id)) return false;
  std::shared_ptr<clsAction> created = createAction(this, id, arg, target, values);
  if (!created) return false;
  // The new action goes in front and the old one becomes its next. If B starts during A the chain
  // is B, A, and runActionChain goes back to A once B has finished.
  created->setNextAction(action_);
  action_ = std::move(created);
  return true;
}

// ---- queries ----

bool clsPlayerCharacter::isFreeState() const {
  if ((state_ >= 1 && state_ <= 6) || state_ == 15 || state_ == 16) return true;
  switch (state_) {
    case 0:
    case 13:
    case 17:
    case 20:
    case 27:
    case 28: return false;
    // States named in neither list are free once their motion has ended. Without a main animation
    // motionEnded is false, so they are not free then.
    default: return motionEnded();
  }
}

void clsPlayerCharacter::focusCamera() {
  if (camera_ == nullptr) return;
  // The camera keeps one target list per character type.
  camera_->removeTarget(charaType_, this);
  const float facing = static_cast<float>(getCharacterFacing(this));
  // Two targets, one above the character and one 200 ahead of it, draw the view toward the side it
  // faces: facing 1 gives offsets (0, 200) and (200, 200). The old ones are removed first so they
  // do not pile up.
  camera_->addTarget(charaType_, stcCameraTarget::init(this, clsVector3{0.0f, 200.0f, 0.0f, 1.0f}));
  camera_->addTarget(charaType_, stcCameraTarget::init(this, clsVector3{facing * 200.0f, 200.0f, 0.0f, 1.0f}));
}

void clsPlayerCharacter::placeLiftedObject() {
  clsObject* lifted = targetObject_;
  if (lifted == nullptr) return;
  // The height depends on whether a character or a thing is carried; the object keeps its own
  // depth.
  const float above = lifted->getKind() == OBJECT_KIND_CHARACTER ? kCarriedCharacterHeight : kCarriedObjectHeight;
  lifted->setPosition(clsVector3{position_.x, position_.y + above, lifted->getPosition().z, 1.0f}, false);
}

int clsPlayerCharacter::currentMotion() const { return mainAnime_ == nullptr ? 0 : mainAnime_->getMotion(); }

bool clsPlayerCharacter::motionEnded() const {
  return mainAnime_ != nullptr && mainAnime_->getCurrentKey() == kAnimeKeyEnd;
}

int clsPlayerCharacter::waitMotion() const { return charaType_ == CHARA_TYPE_GIANT && liftStage_ != 0 ? 1040 : 400; }

// ---- bodies ----

void clsPlayerCharacter::rebuildBody() {
  // Brings the bodies in line with the motion, the facing and the thrown state. A character that
  // is off or inside a carrier has no bodies at all.
  if (!isEnable() || carrier_ != nullptr) {
    destroyBody();
    destroySubBody();
    destroyFollowerBody();
    return;
  }
  if (mainAnime_ == nullptr) return;
  const int m = std::abs(currentMotion());
  switch (m) {
    case 3000:
    case 3001:
    case 3005:
    case 3050:
    case 3020:
    case 3021:
    case 320:
      buildBody();
      // Has to follow buildBody, which takes fixed rotation from the row. In these motions the
      // body may tip over, but its angle is held within 60 degrees either way.
      if (body_ != nullptr) body_->SetFixedRotation(false);
      setAngle(std::clamp(getAngle(), -kMaxBodyTilt, kMaxBodyTilt), true, true);
      break;
    default:
      if (isDemoRunning()) {
        if (m == 2930) buildBody();
      } else {
        if (m == 400 || m == 410) buildBody();
        // Outside the tilting motions the character is set upright again; motion 330 alone keeps
        // its angle.
        if (m != 330 && getAngle() != 0.0f) setAngle(0.0f, false, true);
        if (body_ != nullptr && !body_->IsFixedRotation()) body_->SetFixedRotation(true);
      }
      break;
  }
  // The sign holds the side and the size tells whether the character is thrown, so a change of
  // either gives a new number: facing 1 becomes 2 on being thrown and forces a rebuild.
  const int f = getCharacterFacing(this) * (state_ == CHARA_STATE_THROWN ? 2 : 1);
  if (f == lastBodyFacing_ && body_ != nullptr) return;
  setFacing(isFacingNegative());
  const int am = std::abs(currentMotion());
  if ((am == 30 || am == 1030) && mainAnime_->getFrame() >= 8.0f) {
    // The turn goes on in its mirrored form from the same point, so the frame is read before the
    // motion is changed and put back after it.
    const float frame = mainAnime_->getFrame();
    mainAnime_->setMotion(-currentMotion());
    mainAnime_->setFrame(frame);
    // setFacing focused the camera while the turn was mirrored, so on its old side: the camera
    // must lead toward the side the character now faces.
    if (!isDemoRunning() && controllable_) focusCamera();
  }
  // The bodies are built after the turn was mirrored above, since their shape comes from the
  // motion that is set now.
  buildBody();
  buildFollowerBody();
  lastBodyFacing_ = f;
}

void clsPlayerCharacter::buildBody() {
  clsBox2DWorld* world = getWorld();
  if (world == nullptr || mainAnime_ == nullptr) return;
  const stcCharaData* row = charaRow();
  b2BodyDef bodyDef;
  int type = row->bodyType;
  if (charaType_ == CHARA_TYPE_GIANT && (liftStage_ != 0 || throwStage_ != 0) && targetObject_ != nullptr &&
      targetObject_->getKind() == OBJECT_KIND_GIMMICK && targetObject_->getColor() < 2) {
    // Static while the giant handles an uncoloured gimmick, whatever the row says, so neither
    // gravity nor pushes can move him.
    type = 0;
  }
  bodyDef.type = type == 2 ? b2_dynamicBody : (type == 1 ? b2_kinematicBody : b2_staticBody);
  bodyDef.position.Set(position_.x / PTM_RATIO, position_.y / PTM_RATIO);
  bodyDef.angle = 0.0f;
  bodyDef.fixedRotation = row->fixedRotation != 0;
  bodyDef.awake = true;
  bodyDef.enabled = true;
  bodyDef.gravityScale = 1.0f;
  b2FixtureDef fixtureDef;
  fixtureDef.density = static_cast<float>(row->density) / 100.0f;
  fixtureDef.friction = static_cast<float>(row->friction) / 100.0f;
  fixtureDef.restitution = static_cast<float>(row->restitution) / 100.0f;
  fixtureDef.isSensor = row->sensor != 0;
  fixtureDef.filter.categoryBits = static_cast<std::uint16_t>(categoryBits_);
  fixtureDef.filter.maskBits = static_cast<std::uint16_t>(maskBits_);
  fixtureDef.filter.groupIndex = groupIndex_;
  b2Body* body = world->createBodyFromHitArea(mainAnime_->hitAreaSource(), bodyDef, fixtureDef, 1.0f, 1.0f);
  if (body == nullptr) return;
  if (body->GetType() == b2_dynamicBody) {
    b2MassData mass;
    body->GetMassData(&mass);
    // The mass does not depend on the area of the shape: density 100 with an extra mass of 0.5
    // gives 1.5 for every motion. Otherwise the weight would change with each rebuilt shape.
    const float newMass = static_cast<float>(row->density) / 100.0f + extraMass_;
    // The inertia about the centre is kept while the centre moves to the origin.
    const float centreInertia = mass.I - mass.mass * b2Dot(mass.center, mass.center);
    // Box2D gives the inertia about the body's origin, so the part due to the offset centre was
    // taken off above: mass 2, centre (0, 1) and inertia 5 leave 3. Rounding could push that below
    // 0, hence the limit.
    mass.mass = newMass;
    mass.center.SetZero();
    mass.I = std::max(centreInertia, 0.0f);
    body->SetMassData(&mass);
  }
  setBody(body, true);
  // The new fixtures carry the row's friction, so an earlier switch-off no longer applies.
  frictionOff_ = false;
}

void clsPlayerCharacter::buildFollowerBody() {
  // The old body goes first, so the character never has two.
  destroyFollowerBody();
  clsBox2DWorld* world = getWorld();
  if (world == nullptr) return;
  b2BodyDef bodyDef;
  // In Box2D a contact needs at least one dynamic body, so a static or kinematic follower would
  // miss walls and floors. Sleep is ruled out to keep its contacts up to date, and gravity is 0
  // because postStep places it.
  bodyDef.type = b2_dynamicBody;
  bodyDef.position.Set(position_.x / PTM_RATIO, position_.y / PTM_RATIO);
  bodyDef.fixedRotation = true;
  bodyDef.allowSleep = false;
  bodyDef.gravityScale = 0.0f;
  b2FixtureDef fixtureDef;
  // As a sensor it reports what it touches without pushing it; selectTarget reads these contacts.
  fixtureDef.isSensor = true;
  fixtureDef.friction = 1.0f;
  fixtureDef.restitution = 0.0f;
  fixtureDef.density = 1.0f;
  fixtureDef.filter.categoryBits = charaType_ == CHARA_TYPE_GIANT ? 0x200 : 0x100;
  // 0xFCFF leaves out 0x100 and 0x200, the categories of the two follower bodies, so these do not
  // touch each other.
  fixtureDef.filter.maskBits = 0xFCFF;
  fixtureDef.filter.groupIndex = 0;
  // The hit area is mirrored through the sign of the motion, so this has to be set before the body
  // is made from it.
  followerAnime_->setMotion(9000 * getCharacterFacing(this));
  followerBody_ = world->createBodyFromHitArea(followerAnime_->hitAreaSource(), bodyDef, fixtureDef, 1.0f, 1.0f);
  if (followerBody_ == nullptr) return;
  followerWorld_ = world;
  // Lets a contact with this body be traced back to the character, as the main body's can.
  setBodyUserData(followerBody_, this);
}

}  // namespace Tavrin
