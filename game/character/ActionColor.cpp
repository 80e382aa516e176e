/*
 * Runs one colour exchange as a chain of steps, several of which can pass in a single update. The
 * charge step watches Square and, on release, hands the selected partner to the exchange step,
 * which tries to start a scene; the scene step then drives that script until none of it runs. When
 * no scene starts, both colours are set directly and the action ends there. The owner gives if its
 * colour is 2 and receives otherwise, so its colour must be read before either side is changed.
 */
#include "game/character/ActionColor.h"

#include "game/character/CharacterHooks.h"
#include "game/character/PlayerCharacter.h"
#include "game/world/Map.h"
#include "game/world/particle/ParticleEmitter.h"
#include "game/world/particle/ParticleManager.h"

namespace Tavrin {

namespace {

// Square on the key map.
constexpr int kSquareButton = 6;
constexpr int kChargeUpdates = 3;
constexpr int kMotionCharge = 40;
constexpr int kMotionExchange = 50;
// The script ids of the receiver and the giver.
constexpr int kScriptReceiver = 2;
constexpr int kScriptGiver = 3;

void dimHud(bool dimmed) {
  if (g_characterHooks.setHudDimmed) g_characterHooks.setHudDimmed(dimmed);
}

clsPlayerCharacter* playerCharacter(clsCharacter* character) { return dynamic_cast<clsPlayerCharacter*>(character); }

// What the scene's emitters follow while the receiver is disabled: the girl carrying it (the
// giant when she is disabled too), or the giant that has it selected.
clsObject* emitterAnchor(clsObject* receiver) {
  if (!receiver->isDisabled()) return receiver;
  clsMap* map = receiver->getMap();
  if (map == nullptr) return receiver;
  clsPlayerCharacter* girl = playerCharacter(map->girl());
  clsCharacter* giant = map->giant();
  if (girl != nullptr && girl->heldItem_ == receiver) {
    // With both disabled the giant is followed; without a giant the girl still is, so the result
    // here is never null.
    return girl->isDisabled() && giant != nullptr ? static_cast<clsObject*>(giant) : girl;
  }
  if (giant != nullptr && giant->targetObject_ == receiver) return giant;
  return receiver;
}

}  // namespace

// Covers an action destroyed without onEnd; after onEnd script_ is empty and nothing is stopped
// twice.
clsAction_Color::~clsAction_Color() {
  if (script_) script_->stop();
}

bool clsAction_Color::onStart() {
  charged_ = false;
  holdFrames_ = 0;
  stepCounter_.frame = 0.0f;
  subStep_ = 0;
  subStepCounter_.frame = 0.0f;
  stepEntered_ = false;
  // A target given at the start skips the charge, and with it the button and canStartColorAction
  // checks.
  step_ = params_.target != nullptr ? COLOR_STEP_EXCHANGE : COLOR_STEP_CHARGE;
  return true;
}

void clsAction_Color::onEnd() {
  if (!script_) return;
  script_->stop();
  script_.reset();
}

void clsAction_Color::releaseCharge() {
  if (owner_ != nullptr) owner_->colorActionBlocked_ = true;
  // charged_ stays set, since the charge step still reads it after this call to decide on the
  // return to walking.
  if (charged_) dimHud(false);
}

bool clsAction_Color::beginExchange(int nested) {
  postSoundTableEvent(*owner_, owner_->getColor() == 1 ? 9 : 11);
  const int noPose = params_.values[0];
  if (nested == 0 && owner_->state_ != CHARA_STATE_COWERING && (noPose == ARG_NULL_VALUE || noPose == 0)) {
    playOwnerMotion(kMotionExchange);
    setOwnerState(CHARA_STATE_COLOR_ACTION);
  }
  return startScript();
}

bool clsAction_Color::startScript() {
  if (!g_characterHooks.startColorScript) return false;
  const bool ownerGives = owner_->getColor() == 2;
  clsObject* target = params_.target;
  // The other side of the exchange is gone: there is nothing to exchange with.
  if (target == nullptr) return false;
  clsObject* receiver = ownerGives ? target : owner_;
  clsObject* giver = ownerGives ? static_cast<clsObject*>(owner_) : target;
  script_ = g_characterHooks.startColorScript(receiver, giver);
  // An empty script from the hook counts as no scene, which sends the exchange step to the direct
  // swap.
  return static_cast<bool>(script_);
}

bool clsAction_Color::onUpdate(int nested) {
  // A removed owner is forgotten: only a running scene goes on.
  if (owner_ != nullptr && owner_->isRemoved()) owner_ = nullptr;
  switch (step_) {
    case COLOR_STEP_CHARGE: {
      if (owner_ == nullptr) return true;
      clsPlayerCharacter& owner = *owner_;
      if (!owner.canStartColorAction()) {
        owner.colorActionBlocked_ = true;
        if (charged_) dimHud(false);
        return true;
      }
      if (owner.isButtonDown(kSquareButton)) {
        if (charged_) return false;
        // The equality fires once, on the third held update; after that charged_ returns earlier
        // and the count stops.
        if (++holdFrames_ == kChargeUpdates) {
          dimHud(true);
          charged_ = true;
          if (nested == 0 && owner.state_ != CHARA_STATE_COWERING) playOwnerMotion(kMotionCharge);
          const bool colourless = owner.getColor() == 1;
          postSoundTableEvent(owner, colourless ? 296 : 295);
          postSoundTableEvent(owner, colourless ? 8 : 10);
        }
        return false;
      }
      // Reached with Square up, whether or not the charge was completed: a press of one update
      // still exchanges if the partner is accepted.
      clsObject* partner = owner.targetObject_;
      if (partner == nullptr || !owner.canExchangeColor(partner)) {
        releaseCharge();
        if (charged_ && nested == 0 && owner.state_ != CHARA_STATE_COWERING) setOwnerState(CHARA_STATE_WALK_START);
        return true;
      }
      params_.target = partner;
      changeStep(COLOR_STEP_EXCHANGE);
      releaseCharge();
      [[fallthrough]];
    }
    case COLOR_STEP_EXCHANGE: {
      if (owner_ == nullptr || params_.target == nullptr) return true;
      clsPlayerCharacter& owner = *owner_;
      clsObject& partner = *params_.target;
      if (!beginExchange(nested)) {
        // An owner of colour 2 ends with 1 and the partner with 2; otherwise the owner ends with 2
        // and the partner with 1.
        if (owner.getColor() == 2) {
          partner.setColor(2, 0, true);
          owner.setColor(1, 0, true);
        } else {
          owner.setColor(2, 0, true);
          partner.setColor(1, 0, true);
        }
        if (nested == 0 && owner.state_ != CHARA_STATE_COWERING) setOwnerState(CHARA_STATE_WALK_START);
        return true;
      }
      // The giver's colour state changes now; its look changes with the scene.
      clsObject& giver = owner.getColor() == 2 ? static_cast<clsObject&>(owner) : partner;
      // Must follow beginExchange, which picks giver and receiver by the owner's colour: an owner
      // already set to 1 would be taken for the receiver.
      giver.setColor(1, 1, false);
      changeStep(COLOR_STEP_SCRIPT);
      [[fallthrough]];
    }
    case COLOR_STEP_SCRIPT: return runScript(nested);
    default: return false;
  }
}

bool clsAction_Color::runScript(int nested) {
  if (!script_) return true;
  // The end of the main coroutine frees the owner without ending the action. The state is changed
  // only if the owner is still in the colour pose.
  if (!ended_ && !script_->isMainRunning()) {
    if (nested == 0 && owner_ != nullptr && owner_->state_ == CHARA_STATE_COLOR_ACTION) {
      setOwnerState(CHARA_STATE_WALK_START);
    }
    // From now on a new exchange may start while the scene's other coroutines run on.
    ended_ = true;
  }
  if (!script_->isRunning()) return true;
  clsObject* receiver = script_->findObject(kScriptReceiver);
  if (receiver != nullptr && receiver->isRemoved()) {
    // Dropped before update() so that the script no longer refers to a removed object.
    script_->forgetObject(kScriptReceiver);
    receiver = nullptr;
  }
  const clsObject* giver = script_->findObject(kScriptGiver);
  if (giver != nullptr && giver->isRemoved()) script_->forgetObject(kScriptGiver);
  if (receiver != nullptr) {
    // Chosen anew in each update, as the receiver may be picked up or disabled while the scene
    // plays.
    clsObject* anchor = emitterAnchor(receiver);
    for (int handle : script_->emitterHandles()) {
      // The scene names only its own emitters; one gone since is skipped.
      clsParticleEmitter* emitter = getParticleManager().findEmitter(handle);
      if (emitter != nullptr) emitter->setTrace(anchor, emitter->traceOffset);
    }
  }
  script_->update();
  return false;
}

}  // namespace Tavrin
