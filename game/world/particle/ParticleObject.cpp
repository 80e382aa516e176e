/*
 * Builds a burst of physical particles in a map layer's physics world and then steers and draws
 * them. The constructor creates system, group and particles in one go; each particle carries a
 * pointer to its clsParticleObject as user data, and the object remembers the particle's index.
 * update and draw walk the objects and use the system's buffers only where both sides still agree.
 * onHit records what a particle stuck to, which draw uses to move it along and update to end it.
 * Positions are metres in the physics buffers and pixels elsewhere, converted by PTM_RATIO.
 */
#include "game/world/particle/ParticleObject.h"
#include "game/world/WorldMath.h"

#include <algorithm>
#include <cmath>

#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/ParticleSystem.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraUtil.h"

namespace Tavrin {

namespace {

// A particle that sticks lives at most this long afterwards (seconds).
constexpr float kStuckLifetime = 2.0f;

// False for null and for an object that is not a clsObject, as the cast then gives null.
bool isRemovedObject(clsObjectBase* object) {
  const auto* o = dynamic_cast<clsObject*>(object);
  return o != nullptr && o->isRemoved();
}

}  // namespace

clsParticleObject::clsParticleObject(clsMap* map, clsParticleObjectGenerator* owner) : generator(owner) {
  init(map);
  setLayer(kSteppedMapLayer, false);
}

void clsParticleObject::onHit(clsObjectBase* object, clsParticleSystem* system, int index, float, float) {
  // A contact can name a particle that is already dead; its buffer slots must not be read or
  // changed.
  if (system == nullptr || !system->isParticleAlive(index)) return;
  stuck = true;
  stuckTo = object;
  stuckPoint = system->getPositionBuffer()[index];
  const clsVector3 at = object != nullptr ? object->getPosition() : clsVector3{};
  // Kept in metres: a particle at x = 5 on an object at 3 * PTM_RATIO pixels stores 2. Without an
  // object the offset is from the origin, and draw does not use it because stuckTo is null.
  stuckOffset = b2Vec2(stuckPoint.x - at.x / PTM_RATIO, stuckPoint.y - at.y / PTM_RATIO);
  system->getVelocityBuffer()[index].SetZero();
  // Only ever shortens the life: 5 seconds left become 2, while 0.5 stays 0.5.
  if (system->getParticleLifetime(index) > kStuckLifetime) system->setParticleLifetime(index, kStuckLifetime);
}

clsParticleObjectGenerator::clsParticleObjectGenerator(clsMap* ownerMap, const stcParticleGeneratorDef& def,
                                                       Dovk::Gra::CGraTexWin* textureIn)
    : map(ownerMap), depth(def.point.z), sizePercent(def.sizePercent), owner_(def.owner) {
  channel = &g_timeChannels[TIME_CHANNEL_GAME];
  // adopt takes over a reference without adding one, so the generator retains its own first.
  if (textureIn != nullptr) Dovk::Gra::CGraTexWin::retain(textureIn);
  texture = clsTextureRef::adopt(textureIn);
  param.baseAngles = clsVector3{0.0f, def.angleY * kRadiansPerDegree, def.angleZ * kRadiansPerDegree, 1.0f};
  param.angleSpread = clsVector3{0.0f, def.spreadY * kRadiansPerDegree, def.spreadZ * kRadiansPerDegree, 1.0f};
  param.speedMin = param.speedMax = def.speed;
  param.referenceSpeed = param.growth = def.growth;
  param.colorFade.base = def.colour;
  param.life = def.life;
  param.blend = def.blend;
  param.texture = texture;

  clsBox2DWorld* world = map != nullptr ? map->getLayerWorld(kSteppedMapLayer) : nullptr;
  // Leaving early here or below keeps group_ null: update and draw then do nothing, liveParticles
  // is 0, and the manager drops the generator at its next reclaim.
  if (world == nullptr) return;
  stcParticleSystemDef systemDef;
  systemDef.radius = def.radius / PTM_RATIO;
  systemDef.gravityScale = def.gravityScale;
  // A radius the system cannot take (0, negative, not a number) makes no particles.
  if (!(systemDef.radius > 0.0f) || !std::isfinite(systemDef.radius) || !std::isfinite(def.gravityScale)) return;
  clsParticleSystem* system = world->createParticleSystem(systemDef);
  stcParticleGroupDef groupDef;
  // The group has no particles when it is made and may lose all of them later; it has to outlast
  // both, being the generator's only way to its system.
  groupDef.groupFlags = PARTICLE_GROUP_CAN_BE_EMPTY;
  groupDef.owner = owner_;
  group_ = system->createParticleGroup(groupDef);
  if (group_ == nullptr) {
    // Without a group the destructor could not find the system again, so it is destroyed here.
    world->destroyParticleSystem(system);
    return;
  }

  // Limits a count from a script: -5 makes 0 particles and 5000 makes 1024.
  const int count = std::clamp(def.count, 0, kMaxCount);
  const stcParticleColor colour = particleColorOf(evalColorFade(param.colorFade, 0.0f));
  for (int i = 0; i < count; ++i) {
    auto object = std::make_unique<clsParticleObject>(map, this);
    float angles[3];
    const float base[3] = {param.baseAngles.x, param.baseAngles.y, param.baseAngles.z};
    const float spread[3] = {param.angleSpread.x, param.angleSpread.y, param.angleSpread.z};
    // Spreads evenly around the base angle: for a base of 90 degrees and a spread of 30, a random
    // value of 0 gives 75, 0.5 gives 90 and 1 gives 105 (held in radians).
    for (int axis = 0; axis < 3; ++axis)
      angles[axis] = base[axis] - spread[axis] / 2.0f + particleRandom() * spread[axis];
    const float speed = param.speedMin + particleRandom() * (param.speedMax - param.speedMin);
    const clsVector3 v = particleDirection(speed, angles[0], angles[1], angles[2]);
    // Physics is flat, so the direction's z part is dropped; a particle turned out of the plane
    // flies slower on the screen.
    object->velocity = b2Vec2(v.x, v.y);
    object->previousVelocity = object->velocity;
    object->growth = param.growth;
    stcParticleDef particle;
    particle.flags = PARTICLE_FLAG_DESTRUCTION_LISTENER | PARTICLE_FLAG_FIXTURE_CONTACT_LISTENER |
                     PARTICLE_FLAG_FIXTURE_CONTACT_FILTER | PARTICLE_FLAG_PARTICLE_CONTACT_FILTER;
    particle.position = b2Vec2(def.point.x / PTM_RATIO, def.point.y / PTM_RATIO);
    particle.velocity = object->velocity;
    particle.color = colour;
    // Frames to seconds at 60 per second: a life of 90 gives 1.5.
    particle.lifetime = static_cast<float>(param.life) / 60.0f;
    // A raw pointer that stays valid when objects grows, because the vector moves the unique_ptrs
    // and not the particle objects.
    particle.userData = object.get();
    particle.group = group_;
    object->particleIndex = system->createParticle(particle);
    objects.push_back(std::move(object));
  }
}

clsParticleObjectGenerator::~clsParticleObjectGenerator() {
  // The system goes before the objects, since its particles' user data points at them. If the
  // world has already dropped it, system() is null and only the objects are left to release.
  if (clsParticleSystem* s = system()) s->world().destroyParticleSystem(s);
  group_.clear();
  for (auto& object : objects) object->release();
}

clsParticleSystem* clsParticleObjectGenerator::system() const {
  clsParticleGroup* group = group_.get();
  return group != nullptr ? group->system() : nullptr;
}

int clsParticleObjectGenerator::liveParticles() const {
  const clsParticleGroup* group = group_.get();
  return group != nullptr ? group->getParticleCount() : 0;
}

void clsParticleObjectGenerator::update() {
  clsParticleSystem* s = system();
  if (s == nullptr) return;
  const bool ticked = channel == nullptr || channel->tick;
  void** owners = s->getUserDataBuffer();
  b2Vec2* velocities = s->getVelocityBuffer();
  for (auto& object : objects) {
    const int index = object->particleIndex;
    // An index alone does not prove ownership: the slot may be dead or hold another particle by
    // now, so its user data must still be this object.
    if (!s->isParticleAlive(index) || owners[index] != object.get()) continue;
    if (ticked) {
      object->previousVelocity = object->velocity;
      object->velocity *= 1.0f + object->growth;
      // Only the increase is added, so what gravity and collisions did to the real velocity is
      // kept. From 10 with growth 0.1, the object's velocity becomes 11 and 1 is added, then 12.1
      // and 1.1 is added.
      velocities[index] += object->velocity - object->previousVelocity;
    }
    if (object->stuckTo != nullptr && isRemovedObject(object->stuckTo)) {
      s->destroyParticle(index, false);
      // Cleared so that the particle is asked to end only once and the removed object is not
      // followed any further.
      object->stuckTo = nullptr;
    }
  }
}

void clsParticleObjectGenerator::draw() const {
  clsParticleSystem* s = system();
  if (s == nullptr) return;
  float viewX = 0.0f;
  float viewY = 0.0f;
  particleViewPosition(viewX, viewY);
  const float w = spriteWidth();
  const float h = spriteHeight();
  void* const* owners = s->getUserDataBuffer();
  b2Vec2* positions = s->getPositionBuffer();
  const stcParticleColor* colours = s->getColorBuffer();
  for (const auto& object : objects) {
    const int index = object->particleIndex;
    if (!s->isParticleAlive(index) || owners[index] != object.get()) continue;
    const stcParticleColor& c = colours[index];
    // Packs the colour with red in the lowest byte: r 1, g 2, b 3, a 4 become 0x04030201.
    const std::uint32_t word = static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
                               static_cast<std::uint32_t>(c.b) << 16 | static_cast<std::uint32_t>(c.a) << 24;
    b2Vec2 point = PTM_RATIO * positions[index];
    if (object->stuck && object->stuckTo != nullptr) {
      const clsVector3 at = object->stuckTo->getPosition();
      point = b2Vec2(at.x + object->stuckOffset.x * PTM_RATIO, at.y + object->stuckOffset.y * PTM_RATIO);
      // Drawing also moves the particle: the followed position goes back to the physics buffer in
      // metres, so the simulation has it where it is shown.
      positions[index] = (1.0f / PTM_RATIO) * point;
    }
    const float cx = point.x - viewX;
    const float cy = point.y - viewY;
    const std::uint32_t corners[4] = {word, word, word, word};
    // The sprite is centred on the particle in negated view coordinates: cx = 100 with a width of
    // 24 gives -112.
    Dovk::Framework::GraUtil::drawSprite(texture.get(), -cx - w / 2.0f, -cy - h / 2.0f, depth, w, h, 0.0f, 0.0f, 1.0f,
                                         1.0f, corners, param.blend);
  }
}

}  // namespace Tavrin
