/*
 * Runs the life of a water drop, a particle paired with an object that the particle's user data
 * points to. Spraying creates the pair, and a hit stores the object struck, the offset from it and
 * the surface normal. Drawing then uses these to place the sprite and moves a stuck particle along
 * with its object. Updating ends a drop early once the object it sticks to is removed, using the
 * particle index that spraying or the latest draw stored. Sprayed drops can be gathered in a
 * group, which is walked with a check of each particle before its drop is used.
 */
#include "game/world/particle/Water.h"

#include <algorithm>
#include <vector>

#include "game/framework/TextureManager.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/particle/ParticleEmitter.h"
#include "game/world/particle/ParticleSystem.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraUtil.h"

namespace Tavrin {

namespace {

constexpr int kWaterTexture = 300;
constexpr float kWaterDepth = 10.0f;
constexpr int kWaterBlend = 1;

}  // namespace

// The size has no jump at either limit. With r = 10, c = 3 gives 10, c = 1.5 gives 10 + 0.5 x 10 =
// 15, and c = 1 or less gives 20.
float waterDropHalfSize(float r, float c) {
  float extra = 0.0f;
  if (c <= 1.0f) {
    extra = r;
  } else if (c <= 2.0f) {
    extra = (2.0f - c) * r;
  }
  return r + extra;
}

clsWater::clsWater(clsMap* map) {
  init(map);
  // A drop has no body of its own (init leaves none): it only joins the layer of its particle.
  layerIndex_ = kSteppedMapLayer;
}

clsWater* clsWater::spray(clsMap* map, int layer, const stcParticleDef& def) {
  clsBox2DWorld* world = map != nullptr ? map->getLayerWorld(layer) : nullptr;
  if (world == nullptr) return nullptr;
  auto* water = new clsWater(map);
  stcParticleDef particle = def;
  // The object has to exist before the particle, because its address travels in the particle's
  // definition. The caller's def stays unchanged.
  particle.userData = water;
  water->particleIndex = world->getParticleSystem()->createParticle(particle);
  // Without a particle nothing would ever delete the drop object.
  if (water->particleIndex < 0) {
    delete water;
    return nullptr;
  }
  return water;
}

clsParticleSystem* clsWater::particleSystem() const {
  clsBox2DWorld* world = getWorld();
  return world != nullptr ? world->getParticleSystem() : nullptr;
}

void clsWater::update() {
  if (particleIndex < 0) return;
  const auto* stuck = dynamic_cast<clsObject*>(stuckTo.get());
  // A reference that reads null ends here too, so such a drop simply lives out its remaining time.
  if (stuck == nullptr || !stuck->isRemoved()) return;
  stuckTo = nullptr;
  // A drop's particle reports its destruction in any case, and the world's listener then deletes
  // this object: nothing may follow.
  if (clsParticleSystem* system = particleSystem()) system->destroyParticle(particleIndex, false);
}

void clsWater::onHit(clsObjectBase* object, clsParticleSystem* system, int index, float normalX, float normalY) {
  spent = true;
  stuckTo = object;
  if (system == nullptr || !system->isParticleAlive(index)) return;
  hitPoint = system->getPositionBuffer()[index];
  // Without an object the drop stays where it stopped: there is nothing to be offset from.
  if (object != nullptr) {
    const clsVector3 at = object->getPosition();
    // The offset is in metres while object positions are in pixels: a hit at x = 2.5 on an object
    // at 200 pixels gives 2.5 - 2.0 = 0.5.
    stickOffset = b2Vec2(hitPoint.x - at.x / PTM_RATIO, hitPoint.y - at.y / PTM_RATIO);
  }
  hitNormal = b2Vec2(normalX, normalY);
  system->getVelocityBuffer()[index].SetZero();
  // Only ever shortens the life: 5 seconds become 2, but 1.2 seconds stay 1.2.
  if (system->getParticleLifetime(index) > kStuckLifetime) system->setParticleLifetime(index, kStuckLifetime);
}

void clsWater::draw(int index) {
  particleIndex = index;
  clsParticleSystem* system = particleSystem();
  if (system == nullptr || !system->isParticleAlive(index)) return;
  const float r = system->getRadius() * 2.0f * 0.5f * PTM_RATIO;
  const float c = system->getParticleLifetime(index);
  const float s = waterDropHalfSize(r, c);
  const stcParticleColor& colour = system->getColorBuffer()[index];
  // Full alpha until the last second, then in proportion to it: alpha 200 with 0.5 seconds left
  // gives 100.
  const auto alpha = static_cast<std::uint32_t>(static_cast<float>(colour.a) * std::min(c, 1.0f));
  const std::uint32_t word = static_cast<std::uint32_t>(colour.r) | static_cast<std::uint32_t>(colour.g) << 8 |
                             static_cast<std::uint32_t>(colour.b) << 16 | std::min(alpha, 255u) << 24;
  b2Vec2* positions = system->getPositionBuffer();
  b2Vec2 point = PTM_RATIO * positions[index];
  if (stuckTo != nullptr) {
    const clsVector3 at = stuckTo->getPosition();
    point = b2Vec2(at.x, at.y);
  }
  // Pushed out along the hit normal so that the swollen drop still sits on the surface.
  point += PTM_RATIO * (stickOffset + (s * 1.5f / PTM_RATIO) * hitNormal);
  // The push does not add up from frame to frame, since a stuck drop's point is worked out afresh
  // from the object. A drop without an object starts from its own particle position, so it is not
  // written back.
  if (stuckTo != nullptr) positions[index] = (1.0f / PTM_RATIO) * point;
  float viewX = 0.0f;
  float viewY = 0.0f;
  particleViewPosition(viewX, viewY);
  const float qx = point.x - viewX;
  const float qy = point.y - viewY;
  Dovk::Gra::CGraTexWin* texture = loadedGameTexture(kWaterTexture);
  const std::uint32_t corners[4] = {word, word, word, word};
  Dovk::Framework::GraUtil::drawSprite(texture, -qx - s, -qy - s, kWaterDepth, 2.0f * s, 2.0f * s, 0.0f, 0.0f, 1.0f,
                                       1.0f, corners, kWaterBlend);
  if (texture != nullptr) Dovk::Gra::CGraTexWin::release(texture);
}

void clsSprayGroup::make(clsObjectBase& owner) {
  // Comes before the world check, so an owner without a world ends up with no group rather than
  // the old one.
  forget();
  clsBox2DWorld* world = owner.getWorld();
  if (world == nullptr) return;
  stcParticleGroupDef def;
  def.groupFlags = PARTICLE_GROUP_CAN_BE_EMPTY;
  def.owner = &owner;
  group_ = world->getParticleSystem()->createParticleGroup(def);
}

void clsSprayGroup::forget() {
  if (clsParticleGroup* group = group_.get()) group->system()->letGoOfGroup(group);
  group_.clear();
}

void forEachWaterDrop(const clsParticleGroup* group, const std::function<void(clsWater&, int)>& step) {
  if (group == nullptr || group->particles().empty()) return;
  clsParticleSystem* system = group->system();
  const std::vector<int> indices = group->particles();
  for (int index : indices) {
    // Liveness is tested before the buffers are read at this index. The group test skips a slot
    // that an earlier step has left to a particle of another group.
    if (!system->isParticleAlive(index) || system->getGroupBuffer()[index] != group) continue;
    auto* owner = static_cast<clsObjectBase*>(system->getUserDataBuffer()[index]);
    if (owner == nullptr || owner->getKind() != OBJECT_KIND_WATER) continue;
    step(*static_cast<clsWater*>(owner), index);
  }
}

}  // namespace Tavrin
