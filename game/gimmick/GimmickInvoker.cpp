/*
 * Decides when a gimmick's actions run. createGimmickInvoker builds the trigger class for a
 * record's type, and init stores the record and owner before the class sets itself up. Touch and
 * call triggers react to events handed in from outside, while the watch, timer, flag and water
 * triggers compare state on each update. The triggers here end in fire, which checks the record's
 * conditions and then runs or queues the actions. Its result matters: several triggers remember a
 * change only once fire has returned true, so a refused change is tried again on the next update.
 */
#include "game/gimmick/GimmickInvoker.h"

#include <climits>
#include <cmath>

#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickAction.h"
#include "game/world/Character.h"
#include "game/world/EffectManager.h"
#include "game/world/Map.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

constexpr int kFlagBothMayTouch = 930;
constexpr int kFlagCountFirst = 3100;
constexpr int kFlagCountLast = 3198;
constexpr int kGirlTurnMotion = 30;
constexpr int kStickThreshold = 96;
constexpr int kShadowEffect = 209901;
constexpr int kShadowEffectMotion = 20;

// An unset argument counts as off, so its marker value is never mistaken for a non-zero setting.
bool on(std::int32_t value) { return isArgSet(value) && value != 0; }

// The animation trigger relies on this kind test before its static_cast to clsCharacter.
bool isCharacter(const clsObjectBase* o) { return o != nullptr && o->getKind() == OBJECT_KIND_CHARACTER; }

// A touching contact between a fixture of owner's body and a non-sensor fixture of character's.
bool touchesBody(const clsObject* owner, const clsObject* character) {
  if (owner == nullptr || character == nullptr) return false;
  b2Body* body = owner->getBody();
  b2Body* other = character->getBody();
  if (body == nullptr || other == nullptr) return false;
  // Box2D lists a contact here as soon as the bounding boxes overlap, so IsTouching is needed to
  // tell a real touch from mere nearness.
  for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next) {
    const b2Contact* c = edge->contact;
    if (!c->IsTouching() || edge->other != other) continue;
    // Box2D may put either body's fixture first in the contact, so the character's fixture has to
    // be picked by its body.
    const b2Fixture* theirs = c->GetFixtureA()->GetBody() == other ? c->GetFixtureA() : c->GetFixtureB();
    if (!theirs->IsSensor()) return true;
  }
  return false;
}

// A throwStage other than 1 or 2 does not count as carrying unless liftStage_ is also non-zero.
bool isCarrying(const clsCharacter& giant) {
  return giant.liftStage_ != 0 || giant.throwStage_ == 1 || giant.throwStage_ == 2;
}

}  // namespace

// ---- base ----

clsGimmickInvoker::~clsGimmickInvoker() = default;

// The order matters: setup may already look up a target through record and owner, so both must be
// in place and the old target cleared before it runs.
void clsGimmickInvoker::init(const stcGimmickInvokerData& data, clsGimmick* gimmick) {
  record = data;
  owner = gimmick;
  target = nullptr;
  setup();
}

// All conditions must hold together. A required state fails without an owner, and a flag slot of 0
// is empty and skipped, so a record with nothing filled in passes.
bool clsGimmickInvoker::checkConditions() const {
  if (isArgSet(record.requiredState) && (owner == nullptr || record.requiredState != owner->gimmickState)) {
    return false;
  }
  for (int i = 0; i < 10; ++i) {
    const std::int32_t flag = record.requiredFlags[i];
    if (flag != 0 && !gimmickFlagIsSet(flag)) return false;
  }
  for (int i = 0; i < 10; ++i) {
    const std::int32_t flag = record.forbiddenFlags[i];
    if (flag != 0 && gimmickFlagIsSet(flag)) return false;
  }
  return true;
}

// Returns true when at least one action ran successfully or was queued. False means the conditions
// failed, there were no actions, or each one refused, and callers that track changes take it as a
// reason to try again.
bool clsGimmickInvoker::fire(int trigger, clsObjectBase* context, b2Fixture* param1, b2Fixture* param2,
                             b2Contact* param3) {
  if (!checkConditions()) return false;
  stcActionRunContext request;
  request.context = context;
  request.trigger = trigger;
  request.invoker = this;
  request.param1 = param1;
  request.param2 = param2;
  request.param3 = param3;
  request.otherIsSensor = param2 != nullptr && param2->IsSensor();
  bool any = false;
  // By index: a run may rebuild an action, which replaces its entry in place.
  for (std::size_t i = 0; i < actions.size(); ++i) {
    clsGimmickAction* action = actions[i];
    // A delayed action gets its own copy of the request with a countdown, and counts as accepted
    // at once although it has not run yet. The conditions are therefore tested here at the moment
    // of firing, not when the delay ends.
    if (action->record().delay != 0) {
      stcActionRunContext later = request;
      later.countdown = actionDelayFrames(action->record().delay);
      action->queue(later);
      any = true;
    } else if (action->run(request)) {
      any = true;
    }
  }
  return any;
}

// The ids -3 and -4 give no target here; other ids are resolved by the owner's findGimmick.
clsObject* clsGimmickInvoker::findTarget(int id) const {
  if (owner == nullptr || id == -3 || id == -4) return nullptr;
  return owner->findGimmick(id);
}

// ---- touch triggers ----

void clsGimmickInvoker_Touch::bodyTouch(b2Fixture* own, b2Fixture* other, b2Contact* contact) {
  if (other == nullptr) return;
  clsObjectBase* toucher = getBodyObject(other->GetBody());
  if (toucher == nullptr) return;
  // A character's sensor fixtures never trigger a touch. For other touchers, sensors are turned
  // away only when TOUCH_ARG_NO_SENSORS is on.
  if (isCharacter(toucher) && other->IsSensor()) return;
  if (on(record.args[TOUCH_ARG_NO_SENSORS]) && other->IsSensor()) return;
  if (touchTest(toucher)) fire(number_, toucher, own, other, contact);
}

// Unlike bodyTouch, this accepts a missing fixture and passes a null object on to touchTest, which
// can match it with kind -1. There is no contact to hand over, so the actions get null for it.
void clsGimmickInvoker_Touch::liquidTouch(b2Fixture* own, b2Fixture* other, clsObjectBase* object) {
  if (other != nullptr) {
    if (isCharacter(object) && other->IsSensor()) return;
    if (on(record.args[TOUCH_ARG_NO_SENSORS]) && other->IsSensor()) return;
  }
  if (touchTest(object)) fire(number_, object, own, other, nullptr);
}

// Runs the record's touch filters in order and stops at the first that fails; an unset argument
// skips its filter. A target found for the watched object is kept in target for later touches.
bool clsGimmickInvoker_Touch::touchTest(clsObjectBase* toucher) {
  const auto a = [this](int i) { return record.args[i]; };
  // 1. the toucher's kind
  if (isArgSet(a(TOUCH_ARG_KIND)) && a(TOUCH_ARG_KIND) != -2) {
    if (a(TOUCH_ARG_KIND) == -1) {
      if (toucher != nullptr) return false;
    } else if (toucher == nullptr || toucher->getKind() != a(TOUCH_ARG_KIND)) {
      return false;
    }
  }
  // 2. the subject: the watched object when there is one
  clsObjectBase* subject = toucher;
  // With a watched object, the movement limits apply to it instead of the toucher. If it cannot be
  // found, subject is null and the movement test is skipped, not failed.
  if (on(record.targetId)) {
    if (target == nullptr) target = findTarget(record.targetId);
    subject = target;
  }
  // 3. movement towards the touched side, in eighths of a pixel per frame
  if (subject != nullptr && subject->getBody() != nullptr &&
      (isArgSet(a(TOUCH_ARG_MOVE_X_AT_MOST)) || isArgSet(a(TOUCH_ARG_MOVE_Y_AT_MOST)) ||
       isArgSet(a(TOUCH_ARG_MOVE_X_AT_LEAST)) || isArgSet(a(TOUCH_ARG_MOVE_Y_AT_LEAST)))) {
    const clsVector3 m = subject->getMovement();
    // Mode 0, also used when unset, takes both axes as absolute, 1 only y and 2 only x; other
    // values keep both signs. The sign decides whether a limit can tell left from right or up from
    // down.
    const int mode = isArgSet(a(TOUCH_ARG_MOVE_ABSOLUTE)) ? a(TOUCH_ARG_MOVE_ABSOLUTE) : 0;
    const float cx = (mode == 0 || mode == 2) ? std::fabs(m.x) : m.x;
    const float cy = (mode == 0 || mode == 1) ? std::fabs(m.y) : m.y;
    // A zero offset or zero movement passes in either direction. Without a watched object the
    // toucher is its own subject, so the offset is 0 and this test always holds.
    const auto towards = [](float offset, float move) {
      return (offset <= 0.0f && move <= 0.0f) || (offset >= 0.0f && move >= 0.0f);
    };
    // The upper limit wins when both are set, and an axis with neither fails. A limit of 16
    // becomes 16 * 0.25 * 0.5 = 2 pixels per frame.
    const auto bound = [](std::int32_t upper, std::int32_t lower, float value) {
      if (isArgSet(upper)) return value <= static_cast<float>(upper * 0.25 * 0.5);
      if (isArgSet(lower)) return value >= static_cast<float>(lower * 0.25 * 0.5);
      return false;
    };
    bool xPass = false;
    bool yPass = false;
    if (toucher != nullptr) {
      const clsVector3 tp = toucher->getPosition();
      const clsVector3 sp = subject->getPosition();
      xPass = towards(tp.x - sp.x, m.x) && bound(a(TOUCH_ARG_MOVE_X_AT_MOST), a(TOUCH_ARG_MOVE_X_AT_LEAST), cx);
      yPass = towards(tp.y - sp.y, m.y) && bound(a(TOUCH_ARG_MOVE_Y_AT_MOST), a(TOUCH_ARG_MOVE_Y_AT_LEAST), cy);
    }
    // One passing axis is enough. Without a toucher both stay false, so a record with movement
    // limits rejects such a touch.
    if (!xPass && !yPass) return false;
  }
  // 4. to 7.
  if (toucher != nullptr && isArgSet(a(TOUCH_ARG_WITH_TOUCHER)) && a(TOUCH_ARG_WITH_TOUCHER) == 0) return false;
  if (isArgSet(a(TOUCH_ARG_FLAG_COUNT))) {
    int found = 0;
    // Counting stops as soon as enough flags are set: with an argument of 5, the scan ends at the
    // fifth set flag from 3100 on.
    for (int flag = kFlagCountFirst; flag <= kFlagCountLast && found < a(TOUCH_ARG_FLAG_COUNT); ++flag) {
      if (getFlag(flag) != 0) ++found;
    }
    if (found < a(TOUCH_ARG_FLAG_COUNT)) return false;
  }
  if (isArgSet(a(TOUCH_ARG_OWNER_COLOUR)) && (owner == nullptr || owner->getColor() != a(TOUCH_ARG_OWNER_COLOUR)))
    return false;
  if (on(a(TOUCH_ARG_OWNER_THROWN)) && (owner == nullptr || !owner->isThrown())) return false;
  // 8. to 10. the toucher itself
  if (toucher == nullptr) return true;
  if (auto* gimmick = dynamic_cast<clsMapGimmick*>(toucher); gimmick != nullptr && gimmick->record_ != nullptr) {
    const stcMapGimmick& r = *gimmick->record_;
    // The record id argument is completed with the owner's stage, or with the toucher's own stage
    // when the owner has no record.
    const int stage = owner != nullptr && owner->record() != nullptr ? owner->record()->stageId : r.stageId;
    if (isArgSet(a(TOUCH_ARG_RECORD_ID)) && r.id != gimmickFullId(a(TOUCH_ARG_RECORD_ID), stage)) return false;
    if (isArgSet(a(TOUCH_ARG_MATERIAL)) && r.material != a(TOUCH_ARG_MATERIAL)) return false;
    if (isArgSet(a(TOUCH_ARG_NOT_MATERIAL)) && r.material == a(TOUCH_ARG_NOT_MATERIAL)) return false;
  }
  auto* character = dynamic_cast<clsCharacter*>(toucher);
  // What follows concerns characters only, so other touchers pass here even when those arguments
  // are set.
  if (character == nullptr) return true;
  if (isArgSet(a(TOUCH_ARG_FACING))) {
    const int motion = character->getAnimeMotion();
    // While the girl is in motion 30 or -30 her facing is not compared, so a touch during the turn
    // is accepted for either side.
    const bool turning =
        character->charaType_ == CHARA_TYPE_GIRL && (motion == kGirlTurnMotion || motion == -kGirlTurnMotion);
    if (!turning && character->getFacing() != a(TOUCH_ARG_FACING)) return false;
  }
  if (isArgSet(a(TOUCH_ARG_LOWEST)) || isArgSet(a(TOUCH_ARG_HIGHEST))) {
    // The offset is cut towards zero before comparing, so -0.9 becomes 0 and still meets a lowest
    // value of 0, and 12.7 becomes 12 and still meets a highest value of 12.
    const double dy = std::trunc(static_cast<double>(character->getPosition().y) - owner->getPosition().y);
    if (isArgSet(a(TOUCH_ARG_LOWEST)) && dy < a(TOUCH_ARG_LOWEST)) return false;
    if (isArgSet(a(TOUCH_ARG_HIGHEST)) && dy > a(TOUCH_ARG_HIGHEST)) return false;
  }
  if (isArgSet(a(TOUCH_ARG_UP_DOWN))) {
    // A positive argument asks for up, and 0 or less for down. Negative stick values are up, and
    // the stick must go beyond 96, so exactly 96 does not count.
    const bool held = a(TOUCH_ARG_UP_DOWN) > 0
                          ? inputIsButtonDown(BUTTON_UP, 0) || inputGetLeftStickY() < -kStickThreshold
                          : inputIsButtonDown(BUTTON_DOWN, 0) || inputGetLeftStickY() > kStickThreshold;
    if (!held) return false;
  }
  if (isArgSet(a(TOUCH_ARG_RELATION)) && !characterRelation(*character, a(TOUCH_ARG_RELATION))) return false;
  return true;
}

// Compares the toucher with the two main characters and with what the giant carries. A missing map
// leaves both pointers null, which touchesBody answers with false. An unknown relation accepts the
// touch.
bool clsGimmickInvoker_Touch::characterRelation(const clsCharacter& toucher, int relation) const {
  clsMap* map = owner != nullptr ? owner->getMap() : nullptr;
  const clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
  const clsCharacter* giant = map != nullptr ? map->giant() : nullptr;
  const bool isGirl = toucher.charaType_ == CHARA_TYPE_GIRL;
  const bool isGiant = toucher.charaType_ == CHARA_TYPE_GIANT;
  const bool giantCarries = giant != nullptr && isCarrying(*giant);
  const clsObject* carried = giant != nullptr ? giant->targetObject_ : nullptr;
  switch (relation) {
    case 0: return isGirl;
    case 1: return isGiant;
    // Both must touch the owner, but a partner who is absent or not enabled is not waited for. On
    // the giant's side, flag 930 or a carried character also stands in for the girl's touch.
    case 2:
      if (isGirl) return touchesBody(owner, giant) || giant == nullptr || !giant->isEnable();
      return touchesBody(owner, girl) || getFlag(kFlagBothMayTouch) != 0 || (giantCarries && isCharacter(carried)) ||
             girl == nullptr || !girl->isEnable() || girl->isDisabled();
    // Only one of the two may touch. A giant carrying a character is refused, because the carried
    // one counts as being there too; relation 4 leaves out that carrying test.
    case 3:
      if (isGirl) return !touchesBody(owner, giant);
      if (touchesBody(owner, girl)) return false;
      return !giantCarries || !isCharacter(carried);
    case 4: return !touchesBody(owner, isGirl ? giant : girl);
    case 5: return isGiant && giantCarries && carried != nullptr && carried == girl;
    case 6: return isGirl || (isGiant && giantCarries && carried != nullptr && carried == girl);
    default: return true;
  }
}

// ---- call triggers ----

bool clsGimmickInvoker_Call_Light::onLightHit(clsObjectBase* object, int) { return fire(INVOKER_CALL_LIGHT, object); }

// Stops the effect here because the effect manager plays it and would not learn that the invoker
// is gone.
clsGimmickInvoker_Call_Shadow::~clsGimmickInvoker_Call_Shadow() { stopEffect(); }

// When args[0] is set, the hit must bring exactly that value.
bool clsGimmickInvoker_Call_Shadow::onShadowHit(clsObjectBase* object, int value) {
  if (isArgSet(record.args[0]) && record.args[0] != value) return false;
  return fire(INVOKER_CALL_SHADOW, object);
}

// Starts the mark on the first update rather than in setup, and effectShown keeps later updates
// from starting a second one while it is up.
void clsGimmickInvoker_Call_Shadow::update() {
  if (!effectShown) {
    stcEffectRequest request =
        initEffectRequest(kShadowEffect, kShadowEffectMotion, clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
    request.unusedFlagA = false;
    request.unusedFlagB = true;
    // The mark stands on the screen, not at a point of the world.
    request.worldCoordinates = false;
    request.unusedInt = 2;
    request.fadeNear = 256.0f;
    request.fadeFar = 768.0f;
    clsMEEffectManager& effects = getEffectManager();
    effect = effects.nameOf(effects.play(request));
    effectShown = true;
  }
  // The mark stays only while the owner has its second body.
  if (owner != nullptr && owner->getSubBody() == nullptr) stopEffect();
}

// Enabling needs no work here: effectShown is false after a stop, so the next update plays the
// mark again.
void clsGimmickInvoker_Call_Shadow::setEnable(bool enable) {
  if (!enable) stopEffect();
}

// May be called repeatedly, as update, setEnable and the destructor do, because effectShown lets
// only the first call reach the effect manager.
void clsGimmickInvoker_Call_Shadow::stopEffect() {
  if (!effectShown) return;
  getEffectManager().stop(effect);
  effectShown = false;
  effect = {};
}

// The colour compared is the owner's, not the caller's, so one call can be answered or ignored
// depending on the owner's current colour.
bool clsGimmickInvoker_Call_Gimmick::onGimmickCall(clsObjectBase* caller) {
  if (isArgSet(record.args[0]) && (owner == nullptr || record.args[0] != owner->getColor())) return false;
  return fire(INVOKER_CALL_GIMMICK, caller);
}

bool clsGimmickInvoker_Call_Chara::onCharacterCall(clsCharacter* character) {
  if (isArgSet(record.args[0]) && (character == nullptr || record.args[0] != character->charaType_)) return false;
  return fire(INVOKER_CALL_CHARA, character);
}

bool clsGimmickInvoker_Call_Demo::onDemoCall() { return fire(INVOKER_CALL_DEMO, nullptr); }

// ---- watch triggers ----

bool clsGimmickInvoker_Watch::lookUpTarget() {
  target = findTarget(isArgSet(record.args[0]) ? record.args[0] : -2);
  if (target != nullptr) onTargetFound(*target);
  return target != nullptr;
}

void clsGimmickInvoker_Watch::setup() { lookUpTarget(); }

// A target that did not exist at setup is looked for again on each update and watched in the same
// update it is found. Once found, the pointer is kept and not looked up again.
void clsGimmickInvoker_Watch::update() {
  if (target == nullptr && !lookUpTarget()) return;
  watch(*target);
}

void clsGimmickInvoker_ChangeState::watch(clsObject& watched) {
  auto* gimmick = dynamic_cast<clsGimmick*>(&watched);
  if (gimmick == nullptr) return;
  const int s = gimmick->gimmickState;
  if (s == lastState) return;
  // With args[1] set, the trigger fires on entering that state and args[2] is ignored. With only
  // args[2] set, it fires on a change to a state other than that one. With neither, it does
  // nothing.
  if (isArgSet(record.args[1])) {
    if (s != record.args[1]) {
      // Firing happens only on the wanted state, and a refused fire leaves lastState alone. With
      // args[1] = 3 and a change from 1 to 3, lastState stays 1 and the next update tries again
      // until the actions accept.
      lastState = s;
    } else if (fire(INVOKER_CHANGE_STATE, &watched)) {
      lastState = s;
    }
  } else if (isArgSet(record.args[2])) {
    if (s == record.args[2]) {
      lastState = s;
    } else if (fire(INVOKER_CHANGE_STATE, &watched)) {
      lastState = s;
    }
  }
}

// Bounds are given in hundredths, so 1500 and 3000 mean 15.0 to 30.0, both ends included, and an
// unset bound is 0. It keeps no memory and fires on each update while the angle is in range.
void clsGimmickInvoker_Rotate::watch(clsObject& watched) {
  const float low = static_cast<float>(isArgSet(record.args[1]) ? record.args[1] : 0) / 100.0f;
  const float high = static_cast<float>(isArgSet(record.args[2]) ? record.args[2] : 0) / 100.0f;
  const float angle = watched.getAngle();
  if (low <= angle && angle <= high) fire(INVOKER_ROTATE, &watched);
}

// Runs on the owner's time channel, or on TIME_CHANNEL_B without an owner. An unset duration
// becomes INT_MAX, which in practice does not run out.
void clsGimmickInvoker_Timer::restart() {
  timer.start(owner != nullptr ? owner->getTimeChannel() : &g_timeChannels[TIME_CHANNEL_B],
              static_cast<float>(isArgSet(record.args[0]) ? record.args[0] : INT_MAX));
}

void clsGimmickInvoker_Timer::setup() { restart(); }

void clsGimmickInvoker_Timer::update() {
  timer.step();
  // The timer starts over only after an accepted fire; while it stays stopped after a refusal,
  // each update asks again.
  if (!timer.running && fire(INVOKER_TIMER, nullptr)) restart();
}

void clsGimmickInvoker_ChangeFlag::setup() {
  // -1 marks a slot as not seen.
  for (int i = 0; i < 10; ++i) seenRequired[i] = seenForbidden[i] = -1;
}

void clsGimmickInvoker_ChangeFlag::update() {
  // These copies let a refused fire undo the marks set by the loops below.
  int keptRequired[10];
  int keptForbidden[10];
  for (int i = 0; i < 10; ++i) {
    keptRequired[i] = seenRequired[i];
    keptForbidden[i] = seenForbidden[i];
  }
  for (int i = 0; i < 10; ++i) {
    const int f = record.requiredFlags[i];
    if (f == 0) continue;
    // One required flag that is not set ends the update without firing; likewise, the second loop
    // ends at a forbidden flag that is set.
    if (!gimmickFlagIsSet(f)) return;
    if (seenRequired[i] == f) {
      seenRequired[i] = -1;
      return;
    }
    seenForbidden[i] = -1;
    seenRequired[i] = f;
  }
  for (int i = 0; i < 10; ++i) {
    const int f = record.forbiddenFlags[i];
    if (f == 0) continue;
    if (gimmickFlagIsSet(f)) return;
    if (seenForbidden[i] == f) {
      seenForbidden[i] = -1;
      return;
    }
    seenRequired[i] = -1;
    seenForbidden[i] = f;
  }
  // With the marks put back to their values from before this update, the next update can try the
  // same fire again.
  if (!fire(INVOKER_CHANGE_FLAG, owner)) {
    for (int i = 0; i < 10; ++i) {
      seenRequired[i] = keptRequired[i];
      seenForbidden[i] = keptForbidden[i];
    }
  }
}

// Reads the animation from a gimmick or a character and ignores other objects. All set conditions
// must hold, and it fires on each update in which they do.
void clsGimmickInvoker_Anime::watch(clsObject& watched) {
  stcGimmickAnimeState state;
  if (auto* gimmick = dynamic_cast<clsGimmick*>(&watched)) {
    if (!gimmick->getAnimeState(state)) return;
  } else if (isCharacter(&watched)) {
    const auto& character = static_cast<const clsCharacter&>(watched);
    state.motion = character.getAnimeMotion();
    state.frame = character.getAnimeFrame();
    state.ended = character.isAnimeEnded();
  } else {
    return;
  }
  const auto a = [this](int i) { return record.args[i]; };
  // Being set is what counts for args[4]: even a value of 0 asks for an ended animation.
  if (isArgSet(a(4)) && !state.ended) return;
  if (isArgSet(a(1)) && state.motion != a(1)) return;
  // The frame is compared exactly, so 12 matches frame 12.0 but not 12.5.
  if (isArgSet(a(2)) && state.frame != static_cast<float>(a(2))) return;
  if (isArgSet(a(5)) && !(state.frame < static_cast<float>(a(5)))) return;
  fire(INVOKER_ANIME, &watched);
}

// Works like the args[1] case of the state trigger: other colours are just remembered, while the
// wanted one is remembered only after an accepted fire.
void clsGimmickInvoker_ChangeColor::watch(clsObject& watched) {
  if (!isArgSet(record.args[1])) return;
  const int c = watched.getColor();
  if (c == lastColor) return;
  if (c != record.args[1]) {
    lastColor = c;
  } else if (fire(INVOKER_CHANGE_COLOR, &watched)) {
    lastColor = c;
  }
}

// Fires once when the target goes from enabled to not enabled. lastEnabled follows even when the
// fire is refused, so this change is not tried again. While isDisabled holds, nothing is compared
// and lastEnabled keeps its value.
void clsGimmickInvoker_Destroy::watch(clsObject& watched) {
  if (watched.isDisabled()) return;
  if (!watched.isEnable() && lastEnabled) fire(INVOKER_DESTROY, &watched);
  lastEnabled = watched.isEnable();
}

// isDisabled is taken as the sign of being held. lastHeld is set only by an accepted fire, so a
// refused one repeats while the target is held; letting go just rearms the trigger.
void clsGimmickInvoker_Lift::watch(clsObject& watched) {
  if (!lastHeld && watched.isDisabled()) {
    if (fire(INVOKER_LIFT, &watched)) lastHeld = true;
  } else if (lastHeld && !watched.isDisabled()) {
    lastHeld = false;
  }
}

// Uses the same retry and rearm scheme as the lift trigger, with isThrown as the state.
void clsGimmickInvoker_Throw::watch(clsObject& watched) {
  if (!lastThrown && watched.isThrown()) {
    if (fire(INVOKER_THROW, &watched)) lastThrown = true;
  } else if (lastThrown && !watched.isThrown()) {
    lastThrown = false;
  }
}

void clsGimmickInvoker_WaterCount::update() {
  if (owner == nullptr) return;
  const int w = owner->getWaterCount();
  const std::int32_t rise = record.args[0];
  const std::int32_t fall = record.args[1];
  bool fired = false;
  // Fires on crossing a limit, not on staying beyond it. With a rise limit of 100, going from 90
  // to 120 fires, but 100 to 120 does not.
  if (isArgSet(rise) && lastCount < rise && w >= rise) fired = fire(INVOKER_WATER_COUNT, nullptr);
  if (!fired && isArgSet(fall) && lastCount > fall && w <= fall) fire(INVOKER_WATER_COUNT, nullptr);
  // Updated whether or not the fire was accepted, so a refused crossing is not repeated.
  lastCount = w;
}

// Takes the current position as the starting point; otherwise the first watch would measure a jump
// from an old position.
void clsGimmickInvoker_Move::onTargetFound(clsObject& watched) {
  lastPosition = watched.getPosition();
  moving = false;
}

void clsGimmickInvoker_Move::watch(clsObject& watched) {
  const auto a = [this](int i) { return record.args[i]; };
  const clsVector3 position = watched.getPosition();
  const double dx = std::fabs(static_cast<double>(position.x) - lastPosition.x);
  const double dy = std::fabs(static_cast<double>(position.y) - lastPosition.y);
  // args[3] is a power of ten for both distances: args[1] = 5 with args[3] = -1 means 0.5 per
  // update.
  const double scale = std::pow(10.0, isArgSet(a(3)) ? a(3) : 0);
  bool moved = (isArgSet(a(1)) && dx >= a(1) * scale) || (isArgSet(a(2)) && dy >= a(2) * scale);
  // With args[4] on, movement away from gentle ground counts as standing still, and can therefore
  // also set off the stop and still cases below.
  if (on(a(4))) moved = moved && watched.isOnGentleGround(nullptr, nullptr);
  // In order, args[5] fires when movement starts, args[6] on each moving update, args[7] when it
  // stops and args[8] on each still update. They may be combined, but fire runs at most once per
  // update.
  const bool fires =
      (on(a(5)) && moved && !moving) || (on(a(6)) && moved) || (on(a(7)) && !moved && moving) || (on(a(8)) && !moved);
  if (fires) fire(INVOKER_MOVE, &watched);
  lastPosition = position;
  moving = moved;
}

// Remembers a book state in the same way as the colour trigger, so a refused fire for the wanted
// state is repeated.
void clsGimmickInvoker_ChangeBookState::watch(clsObject& watched) {
  auto* gimmick = dynamic_cast<clsGimmick*>(&watched);
  if (gimmick == nullptr || !isArgSet(record.args[1])) return;
  const int b = gimmick->bookState;
  if (b == lastBookState) return;
  // Book-state changes fire with the state-change number.
  if (b != record.args[1]) {
    lastBookState = b;
  } else if (fire(INVOKER_CHANGE_STATE, &watched)) {
    lastBookState = b;
  }
}

void clsGimmickInvoker_Velocity::watch(clsObject& watched) {
  const auto a = [this](int i) { return record.args[i]; };
  // Without a body or while not enabled, the target counts as having speed 0. It can then still
  // pass the upper limits, and the ground test is left out.
  const bool moving = watched.getBody() != nullptr && watched.isEnable();
  const b2Vec2 v = moving ? watched.getPrePushVelocity() : b2Vec2(0.0f, 0.0f);
  const float vx = std::fabs(v.x);
  const float vy = std::fabs(v.y);
  // Limits are hundredths compared strictly against the speed without its sign: 250 means 2.5, and
  // exactly 2.5 fails both the upper and the lower limit. All set limits must hold.
  if (isArgSet(a(1)) && !(vx < a(1) / 100.0f)) return;
  if (isArgSet(a(3)) && !(vx > a(3) / 100.0f)) return;
  if (isArgSet(a(2)) && !(vy < a(2) / 100.0f)) return;
  if (isArgSet(a(4)) && !(vy > a(4) / 100.0f)) return;
  if (on(a(5)) && moving && !watched.isOnGround(-1)) return;
  fire(INVOKER_VELOCITY, &watched);
}

void clsGimmickInvoker_Switch::watch(clsObject& watched) {
  auto* gimmick = dynamic_cast<clsGimmick*>(&watched);
  stcGimmickAnimeState state;
  // A negative switchPress is passed over, so it does not count as a released switch.
  if (gimmick == nullptr || !gimmick->getAnimeState(state) || state.switchPress < 0.0f) return;
  // Without args[1] the pressed position is wanted. Pressed means above 0.5, so exactly 0.5 is
  // released, and the trigger fires on each update in the wanted position.
  const bool wanted = isArgSet(record.args[1]) ? record.args[1] != 0 : true;
  if ((state.switchPress > 0.5f) == wanted) fire(INVOKER_SWITCH, &watched);
}

// ---- factory ----

std::shared_ptr<clsGimmickInvoker> createGimmickInvoker(clsGimmick* owner, const stcGimmickInvokerData& record) {
  std::shared_ptr<clsGimmickInvoker> invoker;
  switch (record.type) {
    case INVOKER_NONE: invoker = std::make_shared<clsGimmickInvoker>(); break;
    case INVOKER_TOUCH_START: invoker = std::make_shared<clsGimmickInvoker_Touch_Start>(); break;
    case INVOKER_TOUCHING: invoker = std::make_shared<clsGimmickInvoker_Touching>(); break;
    case INVOKER_TOUCH_END: invoker = std::make_shared<clsGimmickInvoker_Touch_End>(); break;
    case INVOKER_CALL_LIGHT: invoker = std::make_shared<clsGimmickInvoker_Call_Light>(); break;
    case INVOKER_CALL_SHADOW: invoker = std::make_shared<clsGimmickInvoker_Call_Shadow>(); break;
    case INVOKER_CALL_GIMMICK: invoker = std::make_shared<clsGimmickInvoker_Call_Gimmick>(); break;
    case INVOKER_CALL_CHARA: invoker = std::make_shared<clsGimmickInvoker_Call_Chara>(); break;
    case INVOKER_CALL_DEMO: invoker = std::make_shared<clsGimmickInvoker_Call_Demo>(); break;
    case INVOKER_CHANGE_STATE: invoker = std::make_shared<clsGimmickInvoker_ChangeState>(); break;
    case INVOKER_ROTATE: invoker = std::make_shared<clsGimmickInvoker_Rotate>(); break;
    case INVOKER_TIMER: invoker = std::make_shared<clsGimmickInvoker_Timer>(); break;
    case INVOKER_CHANGE_FLAG: invoker = std::make_shared<clsGimmickInvoker_ChangeFlag>(); break;
    case INVOKER_ANIME: invoker = std::make_shared<clsGimmickInvoker_Anime>(); break;
    case INVOKER_LIGHT_TOUCHING: invoker = std::make_shared<clsGimmickInvoker_LightTouching>(); break;
    case INVOKER_LIGHT_TOUCH_START: invoker = std::make_shared<clsGimmickInvoker_LightTouchStart>(); break;
    case INVOKER_LIGHT_TOUCH_END: invoker = std::make_shared<clsGimmickInvoker_LightTouchEnd>(); break;
    case INVOKER_CHANGE_COLOR: invoker = std::make_shared<clsGimmickInvoker_ChangeColor>(); break;
    case INVOKER_DESTROY: invoker = std::make_shared<clsGimmickInvoker_Destroy>(); break;
    case INVOKER_LIFT: invoker = std::make_shared<clsGimmickInvoker_Lift>(); break;
    case INVOKER_THROW: invoker = std::make_shared<clsGimmickInvoker_Throw>(); break;
    case INVOKER_WATER_COUNT: invoker = std::make_shared<clsGimmickInvoker_WaterCount>(); break;
    case INVOKER_MOVE: invoker = std::make_shared<clsGimmickInvoker_Move>(); break;
    case INVOKER_CHANGE_BOOK_STATE: invoker = std::make_shared<clsGimmickInvoker_ChangeBookState>(); break;
    case INVOKER_VELOCITY: invoker = std::make_shared<clsGimmickInvoker_Velocity>(); break;
    case INVOKER_SWITCH: invoker = std::make_shared<clsGimmickInvoker_Switch>(); break;
    // An unknown type gives null, so the caller must test the result before use.
    default: return nullptr;
  }
  // init comes after construction because it calls the virtual setup, which would not reach the
  // subclass from a base constructor.
  invoker->init(record, owner);
  return invoker;
}

}  // namespace Tavrin
