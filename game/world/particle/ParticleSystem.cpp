#include "game/world/particle/ParticleSystem.h"

#include <box2d/b2_distance.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "game/world/Box2DWorld.h"
#include "game/world/ObjectBase.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

namespace {

// Particles of a shape are laid on a square grid of this many diameters.
constexpr float kGridStride = 0.75f;
// On that grid a particle touches four neighbours at weight 0.25: no pressure below this.
constexpr float kRestWeight = 1.0f;
// Links of a shape-keeping group reach the grid's diagonal neighbours, not the next row.
constexpr float kLinkReach = 1.5f;
constexpr int kCellBias = 1 << 30;
// Two neighbours on that grid touch at this weight; closer ones are pushed back towards it, which
// holds a thin column or a single drop up where the pressure of a crowd is not there yet.
constexpr float kPairRestWeight = 1.0f - kGridStride;
// The part of such an overlap taken back on each solve.
constexpr float kRepulsion = 0.25f;
// A particle in the densest heap a liquid forms touches about a dozen others, and about thirty lie
// in the cells where its neighbours are looked for. Particles crowded past that (made on one point:
// a generator's particles, drops a script makes again and again at one object) each weigh at most
// this many pairs in reach (kept or turned down by the filter), found among at most this many
// candidates, so that what they cost together grows with their number and not with its square: ten
// thousand drops heaped on one point would otherwise hold some fifty million pairs at once.
constexpr int kMostContactsPerParticle = 32;
constexpr int kMostCandidatesPerParticle = 128;

bool isFiniteVec(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

std::uint64_t pairKey(int a, int b) {
  const auto lo = static_cast<std::uint32_t>(std::min(a, b));
  const auto hi = static_cast<std::uint32_t>(std::max(a, b));
  return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

class clsFixtureCollector : public b2QueryCallback {
 public:
  bool ReportFixture(b2Fixture* fixture) override {
    fixtures.push_back(fixture);
    return true;
  }
  std::vector<b2Fixture*> fixtures;
};

// Signed distance from a point to a fixture's child shape (negative inside) and the direction
// from the shape towards the point.
void shapeDistance(const b2Fixture* fixture, int child, const b2Vec2& point, float* distance, b2Vec2* normal) {
  const b2Shape* shape = fixture->GetShape();
  const b2Transform& xf = fixture->GetBody()->GetTransform();
  if (shape->GetType() == b2Shape::e_circle) {
    const auto* circle = static_cast<const b2CircleShape*>(shape);
    const b2Vec2 d = point - b2Mul(xf, circle->m_p);
    const float length = d.Length();
    *distance = length - circle->m_radius;
    *normal = length > b2_epsilon ? (1.0f / length) * d : b2Vec2(0.0f, 1.0f);
    return;
  }
  if (shape->GetType() == b2Shape::e_polygon) {
    const auto* polygon = static_cast<const b2PolygonShape*>(shape);
    const b2Vec2 local = b2MulT(xf, point);
    float best = -std::numeric_limits<float>::max();
    int bestEdge = 0;
    for (int i = 0; i < polygon->m_count; ++i) {
      const float separation = b2Dot(polygon->m_normals[i], local - polygon->m_vertices[i]);
      if (separation > best) {
        best = separation;
        bestEdge = i;
      }
    }
    if (best <= 0.0f) {
      *distance = best - polygon->m_radius;
      *normal = b2Mul(xf.q, polygon->m_normals[bestEdge]);
      return;
    }
  }
  b2DistanceProxy proxyA;
  proxyA.Set(shape, child);
  b2DistanceProxy proxyB;
  proxyB.Set(&point, 1, 0.0f);
  b2DistanceInput input;
  input.proxyA = proxyA;
  input.proxyB = proxyB;
  input.transformA = xf;
  input.transformB.SetIdentity();
  input.useRadii = false;
  b2SimplexCache cache;
  cache.count = 0;
  b2DistanceOutput output;
  b2Distance(&output, &cache, &input);
  const b2Vec2 d = output.pointB - output.pointA;
  const float length = d.Length();
  *distance = output.distance - proxyA.m_radius;
  if (length > b2_epsilon) {
    *normal = (1.0f / length) * d;
  } else if (shape->GetType() == b2Shape::e_edge || shape->GetType() == b2Shape::e_chain) {
    const b2Vec2 e = proxyA.m_vertices[proxyA.m_count - 1] - proxyA.m_vertices[0];
    *normal = b2Mul(xf.q, b2Vec2(-e.y, e.x));
    normal->Normalize();
  } else {
    normal->Set(0.0f, 1.0f);
  }
}

// Room for one more element at the end of v, grown geometrically; false when the memory is not
// there (v is as it was).
template <class T>
bool particleRoomForOneMore(std::vector<T>& v) {
  if (v.size() < v.capacity()) return true;
  try {
    v.reserve(std::max<std::size_t>(16, v.capacity() * 2));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

void clsParticleGroup::setOwner(clsObjectBase* owner) { owner_ = owner; }

void clsParticleGroup::destroyParticles(bool callDestructionListener) {
  const std::vector<int> indices = particles_;
  clsParticleSystem* system = system_;
  for (int index : indices) system->destroyParticle(index, callDestructionListener);
}

stcParticleGroupView clsParticleGroup::makeView(std::vector<b2Vec2>& out) const {
  out.clear();
  for (int index : particles_) out.push_back(system_->getPositionBuffer()[index]);
  stcParticleGroupView view;
  view.positions = out.data();
  view.count = static_cast<int>(out.size());
  view.diameter = system_->getRadius() * 2.0f;
  return view;
}

clsParticleSystem::clsParticleSystem(clsBox2DWorld& world, const stcParticleSystemDef& def) : world_(world), def_(def) {
  if (!(def_.radius > 0.0f) || !std::isfinite(def_.radius)) def_.radius = 1.0f;
  if (!(def_.lifetimeGranularity > 0.0f)) def_.lifetimeGranularity = 1.0f / 60.0f;
  world_.addParticleStepper(this);
}

clsParticleSystem::~clsParticleSystem() {
  world_.removeParticleStepper(this);
  for (clsParticleGroup* group : groups_) delete group;
}

bool clsParticleSystem::isParticleAlive(int index) const {
  return index >= 0 && index < getParticleCount() && alive_[static_cast<std::size_t>(index)] != 0;
}

int clsParticleSystem::allocateSlot() {
  if (!freeSlots_.empty()) {
    const int index = freeSlots_.back();
    freeSlots_.pop_back();
    return index;
  }
  // Every buffer first makes room, so that a refusal leaves them all of one length.
  if (!particleRoomForOneMore(positions_) || !particleRoomForOneMore(velocities_) || !particleRoomForOneMore(colors_) ||
      !particleRoomForOneMore(userData_) || !particleRoomForOneMore(flags_) || !particleRoomForOneMore(groupOf_) ||
      !particleRoomForOneMore(lifetimes_) || !particleRoomForOneMore(alive_) || !particleRoomForOneMore(weights_) ||
      !particleRoomForOneMore(accumulation_) || !particleRoomForOneMore(contactCounts_)) {
    return -1;
  }
  const int index = getParticleCount();
  positions_.emplace_back(0.0f, 0.0f);
  velocities_.emplace_back(0.0f, 0.0f);
  colors_.emplace_back();
  userData_.push_back(nullptr);
  flags_.push_back(0);
  groupOf_.push_back(nullptr);
  lifetimes_.push_back(0);
  alive_.push_back(0);
  weights_.push_back(0.0f);
  accumulation_.push_back(0.0f);
  contactCounts_.push_back(0);
  return index;
}

void clsParticleSystem::reportMemoryShort(const char* what) {
  if (memoryShortReported_) return;
  memoryShortReported_ = true;
  Dovk::Core::debugPrintf("particles: out of memory, %s (said once for this particle system)\n", what);
}

void clsParticleSystem::freeSlot(int index) {
  const auto i = static_cast<std::size_t>(index);
  alive_[i] = 0;
  flags_[i] = 0;
  userData_[i] = nullptr;
  groupOf_[i] = nullptr;
  lifetimes_[i] = 0;
  velocities_[i].SetZero();
  --liveCount_;
  try {
    freeSlots_.push_back(index);
  } catch (const std::bad_alloc&) {
    // The slot stays unused: nothing else depends on its reuse.
  }
  proxiesValid_ = false;
}

int clsParticleSystem::createParticle(const stcParticleDef& def) {
  const int index = allocateSlot();
  if (index < 0) {
    reportMemoryShort("a particle was not made");
    return -1;
  }
  const auto i = static_cast<std::size_t>(index);
  // A group's list takes its member before anything else changes, so that a refusal there leaves
  // the slot free.
  if (def.group != nullptr && def.group->system_ == this) {
    auto& members = def.group->particles_;
    try {
      members.insert(std::lower_bound(members.begin(), members.end(), index), index);
    } catch (const std::bad_alloc&) {
      freeSlots_.push_back(index);
      reportMemoryShort("a particle was not made");
      return -1;
    }
  }
  alive_[i] = 1;
  ++liveCount_;
  proxiesValid_ = false;
  positions_[i] = isFiniteVec(def.position) ? def.position : b2Vec2(0.0f, 0.0f);
  velocities_[i] = isFiniteVec(def.velocity) ? def.velocity : b2Vec2(0.0f, 0.0f);
  colors_[i] = def.color;
  userData_[i] = def.userData;
  flags_[i] = def.flags;
  groupOf_[i] = def.group != nullptr && def.group->system_ == this ? def.group : nullptr;
  setParticleLifetime(index, def.lifetime);
  return index;
}

void clsParticleSystem::destroyParticle(int index, bool callDestructionListener) {
  if (!isParticleAlive(index)) return;
  if (stepping_) {
    const auto it = std::find(pendingDestroy_.begin(), pendingDestroy_.end(), index);
    if (it == pendingDestroy_.end()) {
      // Both lists take it or neither (the particle then lives on).
      if (!particleRoomForOneMore(pendingDestroy_) || !particleRoomForOneMore(pendingCall_)) {
        reportMemoryShort("a particle was not destroyed");
        return;
      }
      pendingDestroy_.push_back(index);
      pendingCall_.push_back(callDestructionListener ? 1 : 0);
    } else if (callDestructionListener) {
      pendingCall_[static_cast<std::size_t>(it - pendingDestroy_.begin())] = 1;
    }
    return;
  }
  destroyNow(index, callDestructionListener);
}

void clsParticleSystem::destroyNow(int index, bool callDestructionListener) {
  if (!isParticleAlive(index)) return;
  const auto i = static_cast<std::size_t>(index);
  const bool call = callDestructionListener || (flags_[i] & PARTICLE_FLAG_DESTRUCTION_LISTENER) != 0;
  if (call && destruction_ != nullptr) destruction_->sayGoodbyeParticle(this, index);
  if (!isParticleAlive(index)) return;  // the listener destroyed it itself
  if ((flags_[i] & PARTICLE_FLAG_ELASTIC) != 0 && !links_.empty()) {
    links_.erase(std::remove_if(links_.begin(), links_.end(),
                                [index](const stcLink& l) { return l.a == index || l.b == index; }),
                 links_.end());
  }
  removeFromGroup(index);
  freeSlot(index);
}

void clsParticleSystem::removeFromGroup(int index) {
  clsParticleGroup* group = groupOf_[static_cast<std::size_t>(index)];
  if (group == nullptr) return;
  auto& members = group->particles_;
  const auto it = std::lower_bound(members.begin(), members.end(), index);
  if (it != members.end() && *it == index) members.erase(it);
  groupOf_[static_cast<std::size_t>(index)] = nullptr;
  if (members.empty() && (group->groupFlags_ & PARTICLE_GROUP_CAN_BE_EMPTY) == 0) deleteEmptyGroup(group);
}

void clsParticleSystem::deleteEmptyGroup(clsParticleGroup* group) {
  if (destruction_ != nullptr) destruction_->sayGoodbyeGroup(group);
  groups_.erase(std::remove(groups_.begin(), groups_.end(), group), groups_.end());
  delete group;
}

clsParticleGroup* clsParticleSystem::createParticleGroup(const stcParticleGroupDef& def) {
  if (!isFiniteVec(def.position) || !std::isfinite(def.angle)) return nullptr;
  std::vector<b2Vec2> points;
  if (def.shape != nullptr) {
    const float stride = kGridStride * def_.radius * 2.0f;
    b2Transform identity;
    identity.SetIdentity();
    for (int child = 0; child < def.shape->GetChildCount(); ++child) {
      b2AABB box;
      def.shape->ComputeAABB(&box, identity, child);
      if (!box.IsValid()) continue;
      // A shape so large that it would fill memory is refused rather than filled.
      const float cells =
          (box.upperBound.x - box.lowerBound.x) / stride * (box.upperBound.y - box.lowerBound.y) / stride;
      if (!(cells < 4.0e6f)) return nullptr;
      for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride) {
        for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride) {
          if (!def.shape->TestPoint(identity, b2Vec2(x, y))) continue;
          if (!particleRoomForOneMore(points)) {
            reportMemoryShort("a particle group was not made");
            return nullptr;
          }
          points.emplace_back(x, y);
        }
      }
    }
  }
  auto* group = new (std::nothrow) clsParticleGroup(this);
  if (group == nullptr || !particleRoomForOneMore(groups_)) {
    delete group;
    reportMemoryShort("a particle group was not made");
    return nullptr;
  }
  group->groupFlags_ = def.groupFlags;
  group->owner_ = def.owner;
  groups_.push_back(group);
  const b2Transform transform(def.position, b2Rot(def.angle));
  // The group's particles take fresh slots at the end so that they lie side by side.
  std::vector<int> taken;
  taken.swap(freeSlots_);
  for (const b2Vec2& local : points) {
    stcParticleDef particle;
    particle.flags = def.flags;
    particle.position = b2Mul(transform, local);
    particle.velocity = def.linearVelocity;
    particle.color = def.color;
    particle.lifetime = def.lifetime;
    particle.userData = nullptr;
    particle.group = group;
    // A particle refused for want of memory leaves the group smaller (and says so).
    static_cast<void>(createParticle(particle));
  }
  freeSlots_.swap(taken);
  if ((def.flags & PARTICLE_FLAG_ELASTIC) != 0) {
    const float reach = kLinkReach * kGridStride * def_.radius * 2.0f;
    const auto& members = group->particles_;
    for (std::size_t a = 0; a < members.size(); ++a) {
      for (std::size_t b = a + 1; b < members.size(); ++b) {
        const float d = b2Distance(positions_[static_cast<std::size_t>(members[a])],
                                   positions_[static_cast<std::size_t>(members[b])]);
        if (d >= reach) continue;
        if (!particleRoomForOneMore(links_)) {
          reportMemoryShort("a particle group keeps part of its shape");
          break;
        }
        links_.push_back({members[a], members[b], d, group});
      }
    }
  }
  if (group->particles_.empty() && (def.groupFlags & PARTICLE_GROUP_CAN_BE_EMPTY) == 0) {
    groups_.pop_back();
    delete group;
    return nullptr;
  }
  return group;
}

void clsParticleSystem::destroyParticleGroup(clsParticleGroup* group) {
  if (group == nullptr || std::find(groups_.begin(), groups_.end(), group) == groups_.end()) return;
  group->groupFlags_ &= ~static_cast<std::uint32_t>(PARTICLE_GROUP_CAN_BE_EMPTY);
  if (group->particles_.empty()) {
    deleteEmptyGroup(group);
    return;
  }
  group->destroyParticles(false);
}

void clsParticleSystem::letGoOfGroup(clsParticleGroup* group) {
  if (group == nullptr || std::find(groups_.begin(), groups_.end(), group) == groups_.end()) return;
  group->groupFlags_ &= ~static_cast<std::uint32_t>(PARTICLE_GROUP_CAN_BE_EMPTY);
  // A particle in flight keeps it until the particle goes.
  if (group->particles_.empty()) deleteEmptyGroup(group);
}

void clsParticleSystem::setParticleFlags(int index, std::uint32_t flags) {
  if (isParticleAlive(index)) flags_[static_cast<std::size_t>(index)] = flags;
}

float clsParticleSystem::getParticleLifetime(int index) const {
  if (!isParticleAlive(index)) return 0.0f;
  return static_cast<float>(lifetimes_[static_cast<std::size_t>(index)]) * def_.lifetimeGranularity;
}

void clsParticleSystem::setParticleLifetime(int index, float seconds) {
  if (!isParticleAlive(index)) return;
  std::int32_t counts = 0;
  if (seconds > 0.0f) {
    const float c = std::ceil(seconds / def_.lifetimeGranularity - 1.0e-3f);
    counts = c >= 2.0e9f ? 2000000000 : std::max<std::int32_t>(1, static_cast<std::int32_t>(c));
  }
  lifetimes_[static_cast<std::size_t>(index)] = counts;
}

void clsParticleSystem::setRadius(float radius) {
  if (radius > 0.0f && std::isfinite(radius)) def_.radius = radius;
}

float clsParticleSystem::getParticleMass() const {
  const float stride = kGridStride * def_.radius * 2.0f;
  return def_.density * stride * stride;
}

int clsParticleSystem::cellOf(float v) const {
  const float c = std::floor(v / (def_.radius * 2.0f));
  constexpr float kLimit = static_cast<float>(kCellBias - 4);
  if (!(c > -kLimit)) return -(kCellBias - 4);
  if (!(c < kLimit)) return kCellBias - 4;
  return static_cast<int>(c);
}

std::uint64_t clsParticleSystem::cellKey(int x, int y) const {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y + kCellBias)) << 32) |
         static_cast<std::uint32_t>(x + kCellBias);
}

void clsParticleSystem::countLifetimes() {
  const int count = getParticleCount();
  for (int index = 0; index < count; ++index) {
    const auto i = static_cast<std::size_t>(index);
    if (alive_[i] == 0 || lifetimes_[i] <= 0) continue;
    // Gone before this step's contacts are looked for, so an expired particle touches nothing.
    if (--lifetimes_[i] == 0 && def_.destroyByAge) destroyNow(index, true);
  }
}

void clsParticleSystem::buildProxies() {
  const auto less = [](const stcProxy& a, const stcProxy& b) {
    return a.key < b.key || (a.key == b.key && a.index < b.index);
  };
  allFlags_ = 0;
  if (proxiesValid_) {
    // Particles move little per step: last step's order is nearly sorted.
    for (stcProxy& proxy : proxies_) {
      const auto i = static_cast<std::size_t>(proxy.index);
      proxy.key = cellKey(cellOf(positions_[i].x), cellOf(positions_[i].y));
      allFlags_ |= flags_[i];
    }
    // Moved particles (a slime set somewhere else) make it a full sort instead.
    std::size_t budget = 8 * proxies_.size() + 64;
    for (std::size_t k = 1; k < proxies_.size() && budget > 0; ++k) {
      const stcProxy moving = proxies_[k];
      std::size_t j = k;
      for (; j > 0 && budget > 0 && less(moving, proxies_[j - 1]); --j, --budget) proxies_[j] = proxies_[j - 1];
      proxies_[j] = moving;
    }
    if (budget == 0) std::sort(proxies_.begin(), proxies_.end(), less);
    return;
  }
  proxies_.clear();
  const int count = getParticleCount();
  for (int index = 0; index < count; ++index) {
    const auto i = static_cast<std::size_t>(index);
    if (alive_[i] == 0) continue;
    proxies_.push_back({cellKey(cellOf(positions_[i].x), cellOf(positions_[i].y)), index});
    allFlags_ |= flags_[i];
  }
  std::sort(proxies_.begin(), proxies_.end(), less);
  proxiesValid_ = true;
}

void clsParticleSystem::findContacts() {
  contacts_.clear();
  contactKeys_.clear();
  std::fill(weights_.begin(), weights_.end(), 0.0f);
  const float diameter = def_.radius * 2.0f;
  const float diameterSq = diameter * diameter;
  // Which pairs are new is only needed when some particle has them reported.
  const bool keepKeys = listener_ != nullptr && (allFlags_ & PARTICLE_FLAG_PARTICLE_CONTACT_LISTENER) != 0;
  std::fill(contactCounts_.begin(), contactCounts_.end(), 0);
  auto consider = [&](int a, int b) {
    const auto ia = static_cast<std::size_t>(a);
    const auto ib = static_cast<std::size_t>(b);
    const b2Vec2 d = positions_[ib] - positions_[ia];
    const float distSq = b2Dot(d, d);
    if (!(distSq < diameterSq)) return;
    // Pairs the filter turns down count too: asking it is most of what a pair costs.
    if (contactCounts_[ia] >= kMostContactsPerParticle || contactCounts_[ib] >= kMostContactsPerParticle) return;
    ++contactCounts_[ia];
    ++contactCounts_[ib];
    if (filter_ != nullptr && ((flags_[ia] | flags_[ib]) & PARTICLE_FLAG_PARTICLE_CONTACT_FILTER) != 0 &&
        !filter_->shouldCollideParticles(this, std::min(a, b), std::max(a, b))) {
      return;
    }
    const float dist = std::sqrt(distSq);
    const float weight = 1.0f - dist / diameter;
    const b2Vec2 normal = dist > b2_epsilon ? (1.0f / dist) * d : b2Vec2(0.0f, 1.0f);
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    contacts_.push_back({lo, hi, weight, lo == a ? normal : -normal});
    if (keepKeys) contactKeys_.push_back(pairKey(a, b));
    weights_[ia] += weight;
    weights_[ib] += weight;
  };
  const std::size_t n = proxies_.size();
  for (std::size_t p = 0; p < n; ++p) {
    const std::uint64_t key = proxies_[p].key;
    const int index = proxies_[p].index;
    int candidates = kMostCandidatesPerParticle;
    // The same cell and the next one on the row are contiguous keys.
    for (std::size_t q = p + 1; q < n && proxies_[q].key <= key + 1 && candidates > 0; ++q, --candidates) {
      consider(index, proxies_[q].index);
    }
    // The three cells of the next row.
    const std::uint64_t lo = key + (std::uint64_t{1} << 32) - 1;
    const std::uint64_t hi = lo + 2;
    auto it = std::lower_bound(proxies_.begin() + static_cast<std::ptrdiff_t>(p), proxies_.end(), lo,
                               [](const stcProxy& proxy, std::uint64_t k) { return proxy.key < k; });
    for (; it != proxies_.end() && it->key <= hi && candidates > 0; ++it, --candidates) consider(index, it->index);
  }
  if (!keepKeys) {
    lastContactKeys_.clear();
    return;
  }
  std::vector<std::uint64_t> sorted = contactKeys_;
  std::sort(sorted.begin(), sorted.end());
  {
    for (const stcParticleContact& contact : contacts_) {
      const std::uint32_t either =
          flags_[static_cast<std::size_t>(contact.indexA)] | flags_[static_cast<std::size_t>(contact.indexB)];
      if ((either & PARTICLE_FLAG_PARTICLE_CONTACT_LISTENER) == 0) continue;
      if (std::binary_search(lastContactKeys_.begin(), lastContactKeys_.end(), pairKey(contact.indexA, contact.indexB)))
        continue;
      listener_->beginParticleContact(this, contact);
    }
  }
  lastContactKeys_.swap(sorted);
}

void clsParticleSystem::findBodyContacts(const stcPhysicsTimeContext& /*context*/) {
  bodyContacts_.clear();
  bodyDistances_.clear();
  bodyContactKeys_.clear();
  if (proxies_.empty()) {
    lastBodyContactKeys_.clear();
    return;
  }
  const float diameter = def_.radius * 2.0f;
  b2AABB all;
  all.lowerBound.Set(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
  all.upperBound = -all.lowerBound;
  for (const stcProxy& proxy : proxies_) {
    const b2Vec2& p = positions_[static_cast<std::size_t>(proxy.index)];
    all.lowerBound = b2Min(all.lowerBound, p);
    all.upperBound = b2Max(all.upperBound, p);
  }
  all.lowerBound -= b2Vec2(diameter, diameter);
  all.upperBound += b2Vec2(diameter, diameter);
  if (!isFiniteVec(all.lowerBound) || !isFiniteVec(all.upperBound)) return;
  clsFixtureCollector collector;
  world_.world().QueryAABB(&collector, all);
  const float mass = getParticleMass();
  for (b2Fixture* fixture : collector.fixtures) {
    for (int child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
      const b2AABB& box = fixture->GetAABB(child);
      const int x0 = cellOf(std::max(box.lowerBound.x, all.lowerBound.x) - diameter);
      const int x1 = cellOf(std::min(box.upperBound.x, all.upperBound.x) + diameter);
      const int y0 = cellOf(std::max(box.lowerBound.y, all.lowerBound.y) - diameter);
      const int y1 = cellOf(std::min(box.upperBound.y, all.upperBound.y) + diameter);
      for (int y = y0; y <= y1; ++y) {
        const std::uint64_t lo = cellKey(x0, y);
        const std::uint64_t hi = cellKey(x1, y);
        auto it = std::lower_bound(proxies_.begin(), proxies_.end(), lo,
                                   [](const stcProxy& proxy, std::uint64_t k) { return proxy.key < k; });
        for (; it != proxies_.end() && it->key <= hi; ++it) {
          const int index = it->index;
          const auto i = static_cast<std::size_t>(index);
          float distance = 0.0f;
          b2Vec2 normal;
          shapeDistance(fixture, child, positions_[i], &distance, &normal);
          if (!(distance < diameter)) continue;
          if (filter_ != nullptr && (flags_[i] & PARTICLE_FLAG_FIXTURE_CONTACT_FILTER) != 0 &&
              !filter_->shouldCollideFixtureParticle(fixture, this, index)) {
            continue;
          }
          const float weight = std::clamp(1.0f - distance / diameter, 0.0f, 1.0f);
          bodyContacts_.push_back({index, fixture->GetBody(), fixture, weight, normal, mass});
          bodyDistances_.push_back(distance);
          bodyContactKeys_.emplace_back(index, fixture);
          if (!fixture->IsSensor()) weights_[i] += weight;
        }
      }
    }
  }
  // One contact per particle and fixture (a chain's children may both be near).
  std::vector<std::pair<int, const b2Fixture*>> sorted = bodyContactKeys_;
  std::sort(sorted.begin(), sorted.end());
  if (listener_ != nullptr) {
    std::vector<std::pair<int, const b2Fixture*>> reported;
    for (const stcParticleBodyContact& contact : bodyContacts_) {
      if ((flags_[static_cast<std::size_t>(contact.index)] & PARTICLE_FLAG_FIXTURE_CONTACT_LISTENER) == 0) continue;
      const std::pair<int, const b2Fixture*> key(contact.index, contact.fixture);
      if (std::binary_search(lastBodyContactKeys_.begin(), lastBodyContactKeys_.end(), key)) continue;
      if (std::find(reported.begin(), reported.end(), key) != reported.end()) continue;
      reported.push_back(key);
      listener_->beginParticleBodyContact(this, contact);
    }
  }
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  lastBodyContactKeys_.swap(sorted);
}

void clsParticleSystem::pushBody(const stcPhysicsTimeContext& context, const stcParticleBodyContact& contact,
                                 const b2Vec2& dv) {
  // A stopped body keeps its velocity exactly; the time-scaled step relies on it.
  if (contact.body->GetType() != b2_dynamicBody || !(timeFactorOfFixture(context, contact.fixture) > 0.0f)) return;
  contact.body->ApplyLinearImpulse(-contact.mass * dv, positions_[static_cast<std::size_t>(contact.index)], true);
}

void clsParticleSystem::solvePressure(const stcPhysicsTimeContext& context, float dt) {
  const float criticalVelocity = def_.radius * 2.0f / dt;
  const int count = getParticleCount();
  for (int index = 0; index < count; ++index) {
    const auto i = static_cast<std::size_t>(index);
    accumulation_[i] = def_.pressureStrength * std::max(0.0f, weights_[i] - kRestWeight);
  }
  for (const stcParticleContact& contact : contacts_) {
    const auto a = static_cast<std::size_t>(contact.indexA);
    const auto b = static_cast<std::size_t>(contact.indexB);
    float h = (accumulation_[a] + accumulation_[b]) * contact.weight * criticalVelocity;
    if (contact.weight > kPairRestWeight) h += kRepulsion * (contact.weight - kPairRestWeight) * criticalVelocity;
    // A wall particle does not give way: the other one takes the whole push.
    const bool wallA = (flags_[a] & PARTICLE_FLAG_WALL) != 0;
    const bool wallB = (flags_[b] & PARTICLE_FLAG_WALL) != 0;
    if (wallA && wallB) continue;
    const b2Vec2 dv = ((wallA || wallB) ? 1.0f : 0.5f) * h * contact.normal;
    if (!wallA) velocities_[a] -= dv;
    if (!wallB) velocities_[b] += dv;
  }
  for (const stcParticleBodyContact& contact : bodyContacts_) {
    if (contact.fixture->IsSensor()) continue;
    const auto i = static_cast<std::size_t>(contact.index);
    const float h = accumulation_[i] * contact.weight * criticalVelocity;
    const b2Vec2 dv = h * contact.normal;
    velocities_[i] += dv;
    pushBody(context, contact, dv);
  }
}

void clsParticleSystem::solveDamping(float horizon) {
  const float diameter = def_.radius * 2.0f;
  const float stride = kGridStride * diameter;
  for (const stcParticleContact& contact : contacts_) {
    const auto a = static_cast<std::size_t>(contact.indexA);
    const auto b = static_cast<std::size_t>(contact.indexB);
    const float vn = b2Dot(velocities_[b] - velocities_[a], contact.normal);
    if (vn >= 0.0f) continue;
    const bool wallA = (flags_[a] & PARTICLE_FLAG_WALL) != 0;
    const bool wallB = (flags_[b] & PARTICLE_FLAG_WALL) != 0;
    if (wallA && wallB) continue;
    const float share = (wallA || wallB) ? 1.0f : 0.5f;
    // Two particles that would come closer than the grid's spacing before the next solve stop
    // their approach at once, so a fast column does not run into the particles it lands on.
    const float distance = (1.0f - contact.weight) * diameter;
    const float strength =
        distance + vn * horizon < stride ? 1.0f : std::min(1.0f, def_.dampingStrength * contact.weight);
    const b2Vec2 dv = (share * strength * vn) * contact.normal;
    if (!wallA) velocities_[a] += dv;
    if (!wallB) velocities_[b] -= dv;
  }
}

void clsParticleSystem::solveViscous() {
  for (const stcParticleContact& contact : contacts_) {
    const auto a = static_cast<std::size_t>(contact.indexA);
    const auto b = static_cast<std::size_t>(contact.indexB);
    if (((flags_[a] | flags_[b]) & PARTICLE_FLAG_VISCOUS) == 0) continue;
    const b2Vec2 dv = (0.5f * def_.viscousStrength * contact.weight) * (velocities_[b] - velocities_[a]);
    velocities_[a] += dv;
    velocities_[b] -= dv;
  }
}

void clsParticleSystem::solveElastic(float dt) {
  for (const stcLink& link : links_) {
    const auto a = static_cast<std::size_t>(link.a);
    const auto b = static_cast<std::size_t>(link.b);
    const b2Vec2 d = positions_[b] - positions_[a];
    const float length = d.Length();
    if (length < b2_epsilon) continue;
    const b2Vec2 direction = (1.0f / length) * d;
    const float correction = 0.5f * def_.elasticStrength * (length - link.rest) / dt;
    velocities_[a] += correction * direction;
    velocities_[b] -= correction * direction;
  }
}

void clsParticleSystem::limitVelocities(float horizon) {
  // At most one diameter until the next solve: a particle cannot pass a fixture unseen, since
  // fixtures are looked for within one diameter.
  const float limit = def_.radius * 2.0f / horizon;
  const float limitSq = limit * limit;
  for (std::size_t i = 0; i < velocities_.size(); ++i) {
    const float speedSq = velocities_[i].LengthSquared();
    if (!std::isfinite(speedSq)) {
      velocities_[i].SetZero();
    } else if (speedSq > limitSq) {
      velocities_[i] *= limit / std::sqrt(speedSq);
    }
  }
}

void clsParticleSystem::solveCollision(const stcPhysicsTimeContext& context, float horizon) {
  const float rest = def_.radius;
  const float factorB = context.factorB;
  for (std::size_t k = 0; k < bodyContacts_.size(); ++k) {
    const stcParticleBodyContact& contact = bodyContacts_[k];
    if (contact.fixture->IsSensor()) continue;
    const auto i = static_cast<std::size_t>(contact.index);
    if ((flags_[i] & PARTICLE_FLAG_WALL) != 0) continue;
    // The body's own motion as a particle of class B sees it until the next solve.
    const float factorBody = timeFactorOfFixture(context, contact.fixture);
    b2Vec2 bodyVelocity(0.0f, 0.0f);
    if (factorBody > 0.0f)
      bodyVelocity = (factorB / factorBody) * contact.body->GetLinearVelocityFromWorldPoint(positions_[i]);
    const float d = bodyDistances_[k];
    const float vn = b2Dot(velocities_[i] - bodyVelocity, contact.normal);
    const float predicted = d + vn * horizon;
    if (predicted >= rest) continue;
    const float push = std::min(rest - d, rest * 2.0f);
    const float dvn = push / horizon - vn;
    if (dvn <= 0.0f) continue;
    const b2Vec2 dv = dvn * contact.normal;
    velocities_[i] += dv;
    pushBody(context, contact, dv);
  }
}

void clsParticleSystem::solve(const stcPhysicsTimeContext& context, float dt) {
  // Velocities set on a tick last until the next one: a slowed system moves by them for factorB
  // frames of dt / factorB each, a hurried one for one frame of dt / factorB.
  const float horizon = dt / std::min(context.factorB, 1.0f);
  const b2Vec2 gravity = (dt * def_.gravityScale) * world_.world().GetGravity();
  const int count = getParticleCount();
  for (int index = 0; index < count; ++index) {
    const auto i = static_cast<std::size_t>(index);
    if (alive_[i] != 0) velocities_[i] += gravity;
  }
  if ((def_.viscousStrength > 0.0f)) solveViscous();
  solvePressure(context, dt);
  // Fixtures first stop the particles that reach them, so that the pairs see the stopped ones
  // when they stop their approach; and last, so that no push of a pair sends a particle into a
  // fixture.
  limitVelocities(horizon);
  solveCollision(context, horizon);
  solveDamping(horizon);
  if (!links_.empty()) solveElastic(dt);
  for (int index = 0; index < count; ++index) {
    const auto i = static_cast<std::size_t>(index);
    if ((flags_[i] & PARTICLE_FLAG_WALL) != 0) velocities_[i].SetZero();
  }
  limitVelocities(horizon);
  solveCollision(context, horizon);
}

void clsParticleSystem::stepParticles(const stcPhysicsTimeContext& context, float dt, int particleIterations) {
  stepping_ = true;
  countLifetimes();
  if (!paused_ && liveCount_ > 0 && dt > 0.0f) {
    const int iterations = std::max(1, particleIterations);
    const float subDt = dt / static_cast<float>(iterations);
    const bool moves = context.factorB > 0.0f && std::isfinite(context.factorB);
    for (int iteration = 0; iteration < iterations; ++iteration) {
      try {
        buildProxies();
        findContacts();
        findBodyContacts(context);
      } catch (const std::bad_alloc&) {
        // The contacts found so far are dropped; the particles wait for the next step.
        proxies_.clear();
        proxiesValid_ = false;
        contacts_.clear();
        contactKeys_.clear();
        bodyContacts_.clear();
        bodyDistances_.clear();
        bodyContactKeys_.clear();
        reportMemoryShort("a step of the particles was left out");
        break;
      }
      if (context.tickB && moves) solve(context, subDt);
      if (!moves) continue;
      const float move = subDt / context.factorB;
      const int count = getParticleCount();
      for (int index = 0; index < count; ++index) {
        const auto i = static_cast<std::size_t>(index);
        if (alive_[i] != 0 && (flags_[i] & PARTICLE_FLAG_WALL) == 0) positions_[i] += move * velocities_[i];
      }
    }
  }
  stepping_ = false;
  for (std::size_t k = 0; k < pendingDestroy_.size(); ++k) destroyNow(pendingDestroy_[k], pendingCall_[k] != 0);
  pendingDestroy_.clear();
  pendingCall_.clear();
}

}  // namespace Tavrin
