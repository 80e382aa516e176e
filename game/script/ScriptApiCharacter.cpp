// Character control, lifting and water: handing control to a character, forcing its movement
// state, the colour action, the giant's lift, put-down and release, questions about lifting and
// throwing, and water emitted by a character or an animated gimmick. The first argument of each
// is an object id; an unbound one does nothing and answers nothing.
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "game/character/Action.h"
#include "game/character/PlayerCharacter.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/script/DemoController.h"
#include "game/script/Script.h"
#include "game/script/ScriptApi.h"
#include "game/script/ScriptApiSupport.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"

namespace Tavrin {

namespace {

// Particle flags of scripted water from a character: viscous, destruction listener, fixture
// contact listener, fixture contact filter, particle contact filter.
constexpr std::uint32_t kScriptWaterFlags = 0x34220u;

// Lifting needs the player character's own operations; the giant only.
clsPlayerCharacter* asGiant(clsObject* object) {
  clsCharacter* character = asCharacter(object);
  if (character == nullptr || character->charaType_ != CHARA_TYPE_GIANT) return nullptr;
  return dynamic_cast<clsPlayerCharacter*>(character);
}

bool isLiftingNow(const clsCharacter& character) {
  return character.liftStage_ != 0 || character.throwStage_ == 1 || character.throwStage_ == 2;
}

int scriptCharSetControl(lua_State* L) {
  clsCharacter* character = asCharacter(scriptObjectArg(L, 1));
  const bool control = scriptBoolArg(L, 2);
  const bool focus = scriptBoolArg(L, 3);
  if (character == nullptr) return scriptAnswerNothing(L);
  character->controllable_ = control;
  if (control && focus) character->focusCamera();
  // The event's end hands control back to this character.
  if (control) getDemoController().returnCharacter_ = character;
  return scriptAnswerNothing(L);
}

int stateForName(const std::string& name) {
  if (name == "walk_start") return CHARA_STATE_WALK_START;
  if (name == "char_change_wait") return CHARA_STATE_WAITING;
  if (name == "char_change_wait_not_anm_change") return CHARA_STATE_WAIT_NO_MOTION;
  return CHARA_STATE_NONE;
}

int scriptCharSetState(lua_State* L) {
  clsCharacter* character = asCharacter(scriptObjectArg(L, 1));
  const std::optional<std::string> name = scriptNameArg(L, 2, "CharSetState");
  if (character == nullptr || !name) return scriptAnswerNothing(L);
  character->state_ = stateForName(*name);
  character->stateTime_ = 0;
  return scriptAnswerNothing(L);
}

// The first parameter of the colour action is 1 unless the flag is set; all others are 0.
int scriptChangeColorAction(lua_State* L) {
  const clsScript* script = nullptr;
  clsObject* object = scriptObjectArg(L, 1, &script);
  if (object == nullptr) return scriptAnswerNothing(L);
  clsObject* target = script->findObject(scriptIntArg(L, 2));
  const bool flag = scriptBoolArg(L, 3);
  auto* character = dynamic_cast<clsPlayerCharacter*>(asCharacter(object));
  if (character == nullptr || target == nullptr) return scriptAnswerNothing(L);
  int values[kActionValueCount] = {};
  values[0] = flag ? 0 : 1;
  // A refused start leaves the character as it was; the script has no answer to give.
  static_cast<void>(character->startAction(ACTION_COLOR, 0, target, values));
  return scriptAnswerNothing(L);
}

int scriptCharLift(lua_State* L) {
  const clsScript* script = nullptr;
  clsPlayerCharacter* giant = asGiant(scriptObjectArg(L, 1, &script));
  if (giant == nullptr) return scriptAnswerNothing(L);
  clsObject* object = script->findObject(scriptIntArg(L, 2));
  // The giant never lifts himself.
  if (object != nullptr && object != giant) giant->lift(object);
  return scriptAnswerNothing(L);
}

int scriptCharFinalizeLift(lua_State* L) {
  if (clsPlayerCharacter* giant = asGiant(scriptObjectArg(L, 1))) giant->finalizeLift();
  return scriptAnswerNothing(L);
}

// The put object is moved only when it was put down: one still carried (no room to put it)
// stays in the giant's hands.
int scriptPut(lua_State* L) {
  const bool withOffset = lua_gettop(L) >= 2;
  auto* character = dynamic_cast<clsPlayerCharacter*>(asCharacter(scriptObjectArg(L, 1)));
  const float dx = scriptFloatArg(L, 2);
  const float dy = scriptFloatArg(L, 3);
  if (character == nullptr || character->getBody() == nullptr) return scriptAnswerNothing(L);
  if ((character->liftStage_ == 0 && character->throwStage_ == 0) || character->targetObject_ == nullptr) {
    return scriptAnswerNothing(L);
  }
  clsObject* put = character->targetObject_;
  if (!character->putDown()) return scriptAnswerNothing(L);
  if (withOffset && put->getKind() != OBJECT_KIND_CHARACTER && std::isfinite(dx) && std::isfinite(dy)) {
    const clsVector3 at = character->getPosition();
    put->setPosition(clsVector3{at.x + dx, at.y + dy, at.z, 1.0f}, false);
  }
  return scriptAnswerNothing(L);
}

int scriptCharIsLifting(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  const clsCharacter* character = asCharacter(object);
  return scriptAnswerBool(L, character != nullptr && isLiftingNow(*character));
}

int scriptLiftingObjectIsGirl(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  const clsCharacter* character = asCharacter(object);
  const clsCharacter* lifted = character != nullptr ? asCharacter(character->targetObject_) : nullptr;
  return scriptAnswerBool(L, character != nullptr && isLiftingNow(*character) && lifted != nullptr &&
                                 lifted->charaType_ == CHARA_TYPE_GIRL);
}

int scriptCharIsThrowing(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  const clsCharacter* character = asCharacter(object);
  return scriptAnswerBool(L, character != nullptr && character->throwStage_ >= 2);
}

template <int kType>
int scriptCharIsType(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  const clsCharacter* character = asCharacter(object);
  return scriptAnswerBool(L, character != nullptr && character->charaType_ == kType);
}

// A lifetime in whole frames for the gimmick's emitter, kept inside the int range.
int wholeLifetime(float lifetime) {
  if (lifetime >= 2147483520.0f) return 2147483647;
  if (lifetime <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(lifetime);
}

int scriptWater(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  const std::uint32_t rgba = scriptColourArg(L, 2);
  const float radius = scriptFloatArg(L, 6);
  const float lifetime = scriptFloatArg(L, 7);
  // A whole turn changes no direction; kept small, the emitter's jitter cannot overflow it.
  const int angle = scriptIntArg(L, 8) % 360;
  const float speed = scriptFloatArg(L, 9);
  const float offsetX = scriptFloatArg(L, 10);
  const float offsetY = scriptFloatArg(L, 11);
  if (object == nullptr) return scriptAnswerNothing(L);
  clsBox2DWorld* world = object->getWorld();
  if (world == nullptr) return scriptAnswerNothing(L);
  clsParticleSystem* system = world->getParticleSystem();
  // The system refuses a radius that is not above 0.
  system->setRadius(radius / 100.0f);
  if (!std::isfinite(lifetime) || !std::isfinite(speed) || !std::isfinite(offsetX) || !std::isfinite(offsetY)) {
    return scriptAnswerNothing(L);
  }
  if (auto* character = dynamic_cast<clsPlayerCharacter*>(asCharacter(object))) {
    character->emitWater(lifetime, kScriptWaterFlags, rgba, angle, speed, offsetX, offsetY);
  } else if (auto* gimmick = dynamic_cast<clsMapGimmick_Anime*>(object)) {
    static_cast<void>(gimmick->emitWater(wholeLifetime(lifetime), rgba, angle, speed, offsetX, offsetY));
  }
  return scriptAnswerNothing(L);
}

const stcScriptApiEntry kCharacterFunctions[] = {
    {"CharSetControl", scriptCharSetControl},
    {"CharSetState", scriptCharSetState},
    {"ChangeColorAction", scriptChangeColorAction},
    {"CharLift", scriptCharLift},
    {"CharFinalizeLift", scriptCharFinalizeLift},
    {"Put", scriptPut},
    {"CharIsLifting", scriptCharIsLifting},
    {"LiftingObjectIsGirl", scriptLiftingObjectIsGirl},
    {"CharIsThrowing", scriptCharIsThrowing},
    {"CharIsGirl", scriptCharIsType<CHARA_TYPE_GIRL>},
    {"CharIsGiant", scriptCharIsType<CHARA_TYPE_GIANT>},
    {"Water", scriptWater},
};

}  // namespace

void registerScriptCharacterApi(lua_State* L) {
  registerScriptApiEntries(L, kCharacterFunctions, sizeof(kCharacterFunctions) / sizeof(kCharacterFunctions[0]));
}

}  // namespace Tavrin
