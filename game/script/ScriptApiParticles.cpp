// Particle emitters: a script makes sprite-particle emitters of the particle manager under its
// own particle ids, shapes their parameter blocks, lets them emit, attaches them to objects and
// deletes them; and it starts generators of physical particles. The first argument names the
// script particle id; an unbound id, or one whose emitter is gone, does nothing.
#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/script/ScriptApi.h"
#include "game/script/ScriptApiSupport.h"
#include "game/world/Map.h"
#include "game/world/Object.h"
#include "game/world/particle/ParticleManager.h"

namespace Tavrin {

namespace {

// A slot of an emitter's pool is looked at in about an eighth of the time of an instruction
// (bench/ScriptWorkBench): searches of slots are charged a unit for this many.
constexpr std::size_t kSlotsPerWorkUnit = 8;

// The calls that make emitters and generators, also the kinds of their reports at the manager's
// caps.
constexpr char kEntryCall[] = "ParticleEntry";
constexpr char kStartCall[] = "ParticleStart";
constexpr char kGeneratorCall[] = "ParticleStartBox2D";

// The emitters the manager searches for one handle (and again to destroy one).
std::size_t emitterSearch() { return getParticleManager().emitterCount(); }

// The live emitter bound to the first argument, or null (also when the budget cannot cover the
// search).
clsParticleEmitter* emitterArg(lua_State* L, clsScript** scriptOut = nullptr) {
  clsScript* script = clsScript::findScriptByState(L);
  if (scriptOut != nullptr) *scriptOut = script;
  if (script == nullptr || !scriptChargeSearch(L, emitterSearch())) return nullptr;
  return script->findParticle(scriptIntArg(L, 1));
}

void setRangeAngle(clsParticleEmitter& emitter, float spreadY, float spreadZ) {
  emitter.param.angleSpread = clsVector3{0.0f, spreadY * kRadiansPerDegree, spreadZ * kRadiansPerDegree, 1.0f};
}

// The new maximum keeps the old ratio of minimum to maximum, or the range closes when either end
// was 0; the live particles take the new speed.
void setSpeed(clsParticleEmitter& emitter, float speed) {
  stcParticleParam& param = emitter.param;
  param.speedMin = param.speedMin == 0.0f || param.speedMax == 0.0f ? speed : speed * (param.speedMin / param.speedMax);
  param.speedMax = speed;
  emitter.setSpeed(speed);
}

int scriptParticleEntry(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr) return scriptAnswerNothing(L);
  const int id = scriptIntArg(L, 1);
  const int capacity = scriptIntArg(L, 2);
  const float spreadY = scriptFloatArg(L, 3);
  const float spreadZ = scriptFloatArg(L, 4);
  const float speed = scriptFloatArg(L, 5);
  // Searched up to three times; an emitter made again under its id replaces the one there, which
  // leaves room for it; the new pool is cleared slot by slot.
  if (!scriptChargeSearch(L, 3 * emitterSearch())) return scriptAnswerNothing(L);
  clsParticleManager& manager = getParticleManager();
  const auto bound = script->particleIds_.find(id);
  const bool replacing = bound != script->particleIds_.end() && manager.findEmitter(bound->second) != nullptr;
  if (!manager.hasRoomForEmitter(replacing ? bound->second.handle : -1)) {
    script->reportAtCap(kEntryCall, "nothing made, the particle manager keeps at most " +
                                        std::to_string(clsParticleManager::kMostEmitters) + " emitters of " +
                                        std::to_string(clsParticleManager::kMostEmitterBytes) + " bytes in all");
    return scriptAnswerNothing(L);
  }
  const std::int64_t pool = std::clamp(capacity, 0, clsParticleEmitter::kMaxCapacity);
  if (!chargeScriptWork(L, pool * static_cast<std::int64_t>(sizeof(clsParticle)) * kScriptWorkPerByte) ||
      !scriptMayAddId(L, script->particleIds_, id)) {
    return scriptAnswerNothing(L);
  }
  if (script->findParticle(id) != nullptr) script->releaseEmitter(script->particleIds_[id]);
  const int handle = manager.createEmitter(capacity);
  script->particleIds_[id] = manager.nameOf(handle);
  if (clsParticleEmitter* emitter = manager.findEmitter(handle)) {
    setRangeAngle(*emitter, spreadY, spreadZ);
    setSpeed(*emitter, speed);
  }
  return scriptAnswerNothing(L);
}

// Each emission takes a free slot, so no more than the capacity can come out of one call; each
// searches the pool for its slot. The live particles of every pool are counted first: the burst
// throws as many as the manager has room for, and says so when that is fewer.
int scriptParticleStart(lua_State* L) {
  clsScript* script = nullptr;
  clsParticleEmitter* emitter = emitterArg(L, &script);
  if (emitter == nullptr) return scriptAnswerNothing(L);
  clsVector3 point = scriptTargetArg(*script, L, 2, 3);
  const int count = scriptIntArg(L, 6);
  int emissions = std::min(count, emitter->param.capacity);
  clsParticleManager& manager = getParticleManager();
  if (emissions > 0) {
    const std::size_t searched =
        static_cast<std::size_t>(emissions) * static_cast<std::size_t>(emitter->param.capacity) +
        static_cast<std::size_t>(manager.emitterSlots());
    if (!scriptChargeSearch(L, searched / kSlotsPerWorkUnit)) return scriptAnswerNothing(L);
    const int room = manager.roomForParticles();
    if (room < emissions) {
      script->reportAtCap(kStartCall, std::string(room > 0 ? "cut short" : "nothing made") +
                                          ", the particle manager's emitters hold at most " +
                                          std::to_string(clsParticleManager::kMostLiveParticles) + " live particles");
      emissions = room;
    }
  }
  const int lifetime = scriptIntArg(L, 7);
  const float angleY = scriptFloatArg(L, 8);
  const float angleZ = scriptFloatArg(L, 9);
  emitter->param.baseAngles = clsVector3{0.0f, angleY * kRadiansPerDegree, angleZ * kRadiansPerDegree, 1.0f};
  emitter->param.life = lifetime;
  if (emitter->mode2D) point.z = scriptFloatArg(L, 5);
  point.w = 0.0f;
  if (emissions > 0) static_cast<void>(emitter->emitBurst(point, emissions));
  return scriptAnswerNothing(L);
}

int scriptParticleSetRange(lua_State* L) {
  if (clsParticleEmitter* emitter = emitterArg(L)) {
    emitter->param.distanceMin = 0;
    emitter->param.distanceMax = scriptIntArg(L, 2);
  }
  return scriptAnswerNothing(L);
}

int scriptParticleSetSpeed(lua_State* L) {
  if (clsParticleEmitter* emitter = emitterArg(L)) setSpeed(*emitter, scriptFloatArg(L, 2));
  return scriptAnswerNothing(L);
}

int scriptParticleSetDispersion(lua_State* L) {
  if (clsParticleEmitter* emitter = emitterArg(L)) {
    emitter->param.speedMin = emitter->param.speedMax * scriptFloatArg(L, 2) / 100.0f;
  }
  return scriptAnswerNothing(L);
}

int scriptParticleSetGravity(lua_State* L) {
  if (clsParticleEmitter* emitter = emitterArg(L)) {
    clsVector3 gravity = scriptOffsetArg(L, 2);
    gravity.w = 0.0f;
    emitter->param.gravity = gravity;
  }
  return scriptAnswerNothing(L);
}

int scriptParticleSetRangeAngle(lua_State* L) {
  if (clsParticleEmitter* emitter = emitterArg(L)) setRangeAngle(*emitter, scriptFloatArg(L, 2), scriptFloatArg(L, 3));
  return scriptAnswerNothing(L);
}

// Scales in percent; the frames are units of two frames. A full fade takes no further key.
int scriptParticleFadeScale(lua_State* L) {
  clsParticleEmitter* emitter = emitterArg(L);
  if (emitter == nullptr) return scriptAnswerNothing(L);
  const int first = scriptDoubledFrames(scriptIntArg(L, 2));
  const int last = scriptDoubledFrames(scriptIntArg(L, 3));
  const clsVector3 from{scriptFloatArg(L, 4) / 100.0f, scriptFloatArg(L, 5) / 100.0f, 1.0f, 1.0f};
  const clsVector3 to{scriptFloatArg(L, 6) / 100.0f, scriptFloatArg(L, 7) / 100.0f, 1.0f, 1.0f};
  static_cast<void>(emitter->appendFadeKey(from, to, first, last, 0.0f));
  return scriptAnswerNothing(L);
}

int scriptParticleFadeColor(lua_State* L) {
  clsParticleEmitter* emitter = emitterArg(L);
  if (emitter == nullptr) return scriptAnswerNothing(L);
  const int first = scriptDoubledFrames(scriptIntArg(L, 2));
  const int last = scriptDoubledFrames(scriptIntArg(L, 3));
  const std::uint32_t from = scriptColourArg(L, 4, eScriptColourChannels::kClamped);
  const std::uint32_t to = scriptColourArg(L, 8, eScriptColourChannels::kClamped);
  static_cast<void>(emitter->appendFadeKey(from, to, first, last, 0.0f));
  return scriptAnswerNothing(L);
}

int scriptParticleSetBlend(lua_State* L) {
  if (clsParticleEmitter* emitter = emitterArg(L)) emitter->param.blend = scriptIntArg(L, 2);
  return scriptAnswerNothing(L);
}

// The manager's texture of that index (none for an index it has not); the old one is released.
int scriptParticleSetTexture(lua_State* L) {
  if (clsParticleEmitter* emitter = emitterArg(L)) {
    emitter->param.texture = clsTextureRef::adopt(getParticleManager().getTexture(scriptIntArg(L, 2)));
  }
  return scriptAnswerNothing(L);
}

int scriptParticleTraceSet(lua_State* L) {
  clsScript* script = nullptr;
  clsParticleEmitter* emitter = emitterArg(L, &script);
  if (emitter == nullptr) return scriptAnswerNothing(L);
  clsObject* object = script->findObject(scriptIntArg(L, 2));
  const clsVector3 offset = scriptOffsetArg(L, 3);
  if (object != nullptr) emitter->setTrace(object, offset);
  return scriptAnswerNothing(L);
}

int scriptParticleTraceDelete(lua_State* L) {
  if (clsParticleEmitter* emitter = emitterArg(L)) {
    emitter->setTrace(nullptr, clsVector3{});
    emitter->traceScale = 1.0f;
  }
  return scriptAnswerNothing(L);
}

// Its duration counts frames.
int scriptParticleTraceScale(lua_State* L) {
  if (clsParticleEmitter* emitter = emitterArg(L)) {
    emitter->setTraceScale(scriptFloatArg(L, 2), scriptFloatArg(L, 4) / 100.0f, scriptIntArg(L, 3));
  }
  return scriptAnswerNothing(L);
}

int scriptParticleChase(lua_State* L) {
  if (clsParticleEmitter* emitter = emitterArg(L)) emitter->startChase(scriptIntArg(L, 2));
  return scriptAnswerNothing(L);
}

int scriptParticleSetUseZ(lua_State* L) {
  if (clsParticleEmitter* emitter = emitterArg(L)) emitter->useDepth = scriptBoolArg(L, 2);
  return scriptAnswerNothing(L);
}

int scriptParticleSet2DMode(lua_State* L) {
  if (clsParticleEmitter* emitter = emitterArg(L)) emitter->mode2D = scriptBoolArg(L, 2);
  return scriptAnswerNothing(L);
}

int scriptParticleDelete(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  if (script != nullptr && scriptChargeSearch(L, 2 * emitterSearch())) script->deleteParticle(scriptIntArg(L, 1));
  return scriptAnswerNothing(L);
}

int scriptParticleDeleteAll(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  if (script != nullptr && scriptChargeSearch(L, 2 * script->particleIds_.size() * emitterSearch())) {
    script->deleteAllParticles();
  }
  return scriptAnswerNothing(L);
}

// 21 arguments: base id and offset, base angles and spreads (degrees), size in percent, radius,
// speed, growth in percent, gravity scale, colour bytes, blend, count, life, owner object id. The
// generator is the manager's: the script keeps nothing of it.
int scriptParticleStartBox2D(lua_State* L) {
  clsScript* script = clsScript::findScriptByState(L);
  if (script == nullptr) return scriptAnswerNothing(L);
  stcParticleGeneratorDef def;
  def.point = scriptTargetArg(*script, L, 1, 2);
  def.angleY = scriptFloatArg(L, 5);
  def.angleZ = scriptFloatArg(L, 6);
  def.spreadY = scriptFloatArg(L, 7);
  def.spreadZ = scriptFloatArg(L, 8);
  def.sizePercent = scriptFloatArg(L, 9);
  def.radius = scriptFloatArg(L, 10);
  def.speed = scriptFloatArg(L, 11);
  def.growth = scriptFloatArg(L, 12) / 100.0f;
  def.gravityScale = scriptFloatArg(L, 13);
  def.colour = scriptColourArg(L, 14);
  def.blend = scriptIntArg(L, 18);
  def.count = scriptIntArg(L, 19);
  def.life = scriptIntArg(L, 20);
  def.owner = script->findObject(scriptIntArg(L, 21));
  clsMap* map = script->stageMap();
  if (def.owner == nullptr || map == nullptr || !chargeScriptWork(L, kScriptWorkPerObject)) {
    return scriptAnswerNothing(L);
  }
  clsParticleManager& manager = getParticleManager();
  if (!manager.hasRoomForGenerator()) {
    script->reportAtCap(kGeneratorCall, "nothing made, the particle manager keeps at most " +
                                            std::to_string(clsParticleManager::kMostGenerators) + " generators of " +
                                            std::to_string(clsParticleManager::kMostGeneratorParticles) +
                                            " particles in all");
    return scriptAnswerNothing(L);
  }
  // Each particle is an object of the generator's, made at once.
  const int particles = std::clamp(def.count, 0, clsParticleObjectGenerator::kMaxCount);
  if (!chargeScriptWork(L, static_cast<std::int64_t>(particles) * kScriptWorkPerValue)) return scriptAnswerNothing(L);
  static_cast<void>(manager.createGenerator(map, def));
  return scriptAnswerNothing(L);
}

const stcScriptApiEntry kParticleFunctions[] = {
    {"ParticleEntry", scriptParticleEntry},
    {"ParticleStart", scriptParticleStart},
    {"ParticleSetRange", scriptParticleSetRange},
    {"ParticleSetSpeed", scriptParticleSetSpeed},
    {"ParticleSetDispersion", scriptParticleSetDispersion},
    {"ParticleSetGravity", scriptParticleSetGravity},
    {"ParticleSetRangeAngle", scriptParticleSetRangeAngle},
    {"ParticleFadeScale", scriptParticleFadeScale},
    {"ParticleFadeColor", scriptParticleFadeColor},
    {"ParticleSetBlend", scriptParticleSetBlend},
    {"ParticleSetTexture", scriptParticleSetTexture},
    {"ParticleTraceSet", scriptParticleTraceSet},
    {"ParticleTraceDelete", scriptParticleTraceDelete},
    {"ParticleTraceScale", scriptParticleTraceScale},
    {"ParticleChase", scriptParticleChase},
    {"ParticleSetUseZ", scriptParticleSetUseZ},
    {"ParticleSet2DMode", scriptParticleSet2DMode},
    {"ParticleDelete", scriptParticleDelete},
    {"ParticleDeleteAll", scriptParticleDeleteAll},
    {"ParticleStartBox2D", scriptParticleStartBox2D},
};

}  // namespace

void registerScriptParticleApi(lua_State* L) {
  registerScriptApiEntries(L, kParticleFunctions, sizeof(kParticleFunctions) / sizeof(kParticleFunctions[0]));
}

}  // namespace Tavrin
