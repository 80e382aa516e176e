// Sound, gimmicks and physics objects: sound events and triggers, sound banks held for the
// script's run, gimmick states and action switches, gimmicks brought into play, and liquid and
// blood particles and distance joints made directly in the physics worlds.
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <box2d/box2d.h>

#include "game/framework/SoundManager.h"
#include "game/gimmick/Gimmick.h"
#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/script/ScriptApi.h"
#include "game/script/ScriptApiSupport.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/MapGimmick.h"
#include "game/world/ObjectSound.h"
#include "game/world/physics/PhysicsAdapter.h"

namespace Tavrin {

namespace {

// Banks the script loads are unloaded this many frames after it lets them go.
constexpr int kBankUnloadDelay = 30;
// Liquid particles go to the map's physics layer 3.
constexpr int kLiquidLayer = 3;
constexpr std::uint32_t kBloodFlags = 0x4020u;  // viscous, fixture contact listener
constexpr float kBloodSpacing = 10.0f;
// The calls that make particles and joints, also the kinds of their reports at the worlds' caps.
constexpr char kBloodCall[] = "CreateBlood";
constexpr char kLiquidCall[] = "CreateLiquid";
constexpr char kJointCall[] = "CreateJoint";

// How many of count drops the world's own particle system (made first when missing) takes: all of
// them while it has room for them, else as many as it has room for (none at its cap), as a burst
// larger than an emitter's free slots fills them and drops the rest; call then says so.
int dropsTaken(const clsScript& script, clsBox2DWorld& world, int count, const char* call) {
  const int room = world.getParticleSystem()->roomLeft();
  if (count <= room) return count;
  script.reportAtCap(call, std::string(room > 0 ? "cut short" : "nothing made") +
                               ", a world's particle system keeps at most " +
                               std::to_string(clsParticleSystem::kMostParticles) + " particles");
  return room;
}

// The joint's spring.
constexpr float kJointFrequency = 0.5f;
constexpr float kJointDampingRatio = 1.0f;

clsGimmick* asGimmick(clsObject* object) { return dynamic_cast<clsGimmick*>(asMapGimmick(object)); }

// A bound id posts on the object's own sound object, an unbound one on the global object.
int scriptPostEvent(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr) return scriptAnswerNothing(L);
  clsObject* object = script->findObject(scriptIntArg(L, 1));
  const std::optional<std::string> name = scriptNameArg(L, 2, "PostEvent");
  if (!name) return scriptAnswerNothing(L);
  if (object != nullptr) {
    object->postEvent(name->c_str());
  } else {
    soundPostEvent(0, name->c_str());
  }
  return scriptAnswerNothing(L);
}

int scriptPostTrigger(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  const std::optional<std::string> name = scriptNameArg(L, 2, "PostTrigger");
  if (object != nullptr && name) object->postTrigger(name->c_str());
  return scriptAnswerNothing(L);
}

// Needs no script.
int scriptPostMusicEvent(lua_State* L) {
  if (const std::optional<std::string> name = scriptNameArg(L, 1, "PostMusicEvent")) soundPostEvent(*name);
  return scriptAnswerNothing(L);
}

// The bank is kept in the script's list even when the sound engine refuses it, so that the
// script's end unloads what it asked for.
// Loading a bank (reading and decoding its media) is the game's own work: it costs the script the
// bytes of the bank's file, the same whatever the machine takes for it, and is off the run's clock.
int scriptLoadSoundBank(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr || !chargeScriptWork(L, kScriptWorkPerObject)) return scriptAnswerNothing(L);
  const std::optional<std::string> name = scriptNameArg(L, 1, "LoadSoundBank");
  clsSoundManager& sound = clsSoundManager::getInstance();
  if (!name || !chargeScriptWork(L, static_cast<std::int64_t>(sound.bankBytes(*name)) * kScriptWorkPerByte) ||
      !holdScriptMemory(L, kScriptBytesPerEntry + name->size())) {
    return scriptAnswerNothing(L);
  }
  script->loadedBanks_.push_back(*name);
  const clsScriptHostTime offTheClock(L);
  static_cast<void>(sound.loadBank(*name));
  return scriptAnswerNothing(L);
}

// Only banks this script loaded are let go of: every hold its loads of the bank took, so that the
// bank stays loaded exactly as long as others hold it.
int scriptUnloadSoundBank(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr || !scriptChargeSearch(L, script->loadedBanks_.size())) return scriptAnswerNothing(L);
  const std::optional<std::string> name = scriptNameArg(L, 1, "UnloadSoundBank");
  if (!name) return scriptAnswerNothing(L);
  std::vector<std::string>& banks = script->loadedBanks_;
  const auto kept = std::remove(banks.begin(), banks.end(), *name);
  if (kept == banks.end()) return scriptAnswerNothing(L);
  const auto loads = banks.end() - kept;
  banks.erase(kept, banks.end());
  for (auto i = loads; i > 0; --i) clsSoundManager::getInstance().unloadBank(*name, kBankUnloadDelay);
  return scriptAnswerNothing(L);
}

int scriptGimmickSetState(lua_State* L) {
  if (clsGimmick* gimmick = asGimmick(scriptObjectArg(L, 1))) gimmick->gimmickState = scriptIntArg(L, 2);
  return scriptAnswerNothing(L);
}

int scriptCharSetActiveAction(lua_State* L) {
  if (clsGimmick* gimmick = asGimmick(scriptObjectArg(L, 1))) gimmick->updateEnabled = scriptBoolArg(L, 2);
  return scriptAnswerNothing(L);
}

// A gimmick the map does not hold is not made: no record of it is at hand here.
int scriptCreateGimmick(lua_State* L) {
  const clsScript* script = clsScript::findScriptByState(L);
  const std::int32_t mapId = scriptIntArg(L, 1);
  if (script == nullptr || !scriptChargeSearch(L, script->stageGimmickCount())) return scriptAnswerNothing(L);
  clsMapGimmick* gimmick = script->findStageGimmick(mapId);
  if (gimmick != nullptr && !gimmick->isEnable()) gimmick->setEnable(true);
  return scriptAnswerNothing(L);
}

// The drop is the world's: the script keeps nothing of it.
int scriptCreateLiquid(lua_State* L) {
  clsScript* script = nullptr;
  clsObject* object = scriptObjectArg(L, 1, &script);
  const float dx = scriptFloatArg(L, 2);
  const float dy = scriptFloatArg(L, 3);
  const float vx = scriptFloatArg(L, 4);
  const float vy = scriptFloatArg(L, 5);
  const clsColor rgba{scriptColourArg(L, 6)};
  const float lifetime = scriptFloatArg(L, 10);
  if (object == nullptr || !scriptAllFinite({dx, dy, vx, vy, lifetime}) || !chargeScriptWork(L, kScriptWorkPerValue)) {
    return scriptAnswerNothing(L);
  }
  clsMap* map = object->getOwnerMap();
  clsBox2DWorld* world = map != nullptr ? map->getLayerWorld(kLiquidLayer) : nullptr;
  if (world == nullptr || dropsTaken(*script, *world, 1, kLiquidCall) == 0) return scriptAnswerNothing(L);
  const clsVector3 at = object->getPosition();
  const stcParticleColor colour{static_cast<std::uint8_t>(rgba.red()), static_cast<std::uint8_t>(rgba.green()),
                                static_cast<std::uint8_t>(rgba.blue()), static_cast<std::uint8_t>(rgba.alpha())};
  static_cast<void>(createLiquidParticle(*world, at.x + dx, at.y + dy, b2Vec2(vx, vy), colour, lifetime));
  return scriptAnswerNothing(L);
}

// The drops are the world's: the script keeps nothing of them. Past the cap of the world's particles
// the row is made from its first drop as far as there is room.
int scriptCreateBlood(lua_State* L) {
  clsScript* script = nullptr;
  clsObject* object = scriptObjectArg(L, 1, &script);
  const int count = scriptIntArg(L, 2);
  const float lifetime = scriptFloatArg(L, 3);
  clsBox2DWorld* world = object != nullptr ? object->getWorld() : nullptr;
  if (world == nullptr || count <= 0 || !std::isfinite(lifetime)) return scriptAnswerNothing(L);
  const int made = dropsTaken(*script, *world, count, kBloodCall);
  if (!chargeScriptWork(L, static_cast<std::int64_t>(made) * kScriptWorkPerValue)) return scriptAnswerNothing(L);
  clsParticleSystem* system = world->getParticleSystem();
  const clsVector3 at = object->getPosition();
  const float first = -static_cast<float>(count / 2) * kBloodSpacing;
  for (int i = 0; i < made; ++i) {
    stcParticleDef def;
    def.flags = kBloodFlags;
    def.position = b2Vec2((at.x + first + static_cast<float>(i) * kBloodSpacing) / PTM_RATIO, at.y / PTM_RATIO);
    def.color = stcParticleColor{125, 0, 0, 225};
    def.lifetime = lifetime;
    static_cast<void>(system->createParticle(def));
  }
  return scriptAnswerNothing(L);
}

// Both bodies must live in one world (a joint cannot span two) and be two bodies. The joint is the
// world's: the script keeps no handle of it.
int scriptCreateJoint(lua_State* L) {
  clsScript* script = nullptr;
  clsObject* a = scriptObjectArg(L, 1, &script);
  const float ax = scriptFloatArg(L, 2);
  const float ay = scriptFloatArg(L, 3);
  const float bx = scriptFloatArg(L, 5);
  const float by = scriptFloatArg(L, 6);
  const float length = scriptFloatArg(L, 7);
  clsObject* b = script != nullptr ? script->findObject(scriptIntArg(L, 4)) : nullptr;
  if (a == nullptr || b == nullptr || !scriptAllFinite({ax, ay, bx, by, length}) ||
      !chargeScriptWork(L, kScriptWorkPerObject)) {
    return scriptAnswerNothing(L);
  }
  b2Body* bodyA = a->getBody();
  b2Body* bodyB = b->getBody();
  clsBox2DWorld* world = b->getWorld();
  if (bodyA == nullptr || bodyB == nullptr || bodyA == bodyB || world == nullptr) return scriptAnswerNothing(L);
  if (bodyA->GetWorld() != &world->world() || bodyB->GetWorld() != &world->world() || world->isLocked()) {
    return scriptAnswerNothing(L);
  }
  if (!world->hasRoomForJoint()) {
    script->reportAtCap(
        kJointCall, "nothing made, a world keeps at most " + std::to_string(clsBox2DWorld::kMostJoints) + " joints");
    return scriptAnswerNothing(L);
  }
  const clsVector3 pa = a->getPosition();
  const clsVector3 pb = b->getPosition();
  const b2Vec2 anchorA((pa.x + ax) / PTM_RATIO, (pa.y + ay) / PTM_RATIO);
  const b2Vec2 anchorB((pb.x + bx) / PTM_RATIO, (pb.y + by) / PTM_RATIO);
  static_cast<void>(createDistanceJoint(world->world(), bodyA, bodyB, bodyA->GetLocalPoint(anchorA),
                                        bodyB->GetLocalPoint(anchorB), length / PTM_RATIO, kJointFrequency,
                                        kJointDampingRatio, false));
  return scriptAnswerNothing(L);
}

const stcScriptApiEntry kGimmickFunctions[] = {
    {"PostEvent", scriptPostEvent},
    {"PostTrigger", scriptPostTrigger},
    {"PostMusicEvent", scriptPostMusicEvent},
    {"LoadSoundBank", scriptLoadSoundBank},
    {"UnloadSoundBank", scriptUnloadSoundBank},
    {"GimmickSetState", scriptGimmickSetState},
    {"CharSetActiveAction", scriptCharSetActiveAction},
    {"CreateGimmick", scriptCreateGimmick},
    {"CreateLiquid", scriptCreateLiquid},
    {"CreateBlood", scriptCreateBlood},
    {"CreateJoint", scriptCreateJoint},
};

}  // namespace

void registerScriptGimmickApi(lua_State* L) {
  registerScriptApiEntries(L, kGimmickFunctions, sizeof(kGimmickFunctions) / sizeof(kGimmickFunctions[0]));
}

}  // namespace Tavrin
