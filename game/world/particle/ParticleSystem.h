#pragma once
// The world's particles: small round particles of liquid (water, slime, the generators' sticky
// streams) that fall, push each other apart, stick to and push the world's bodies. A system
// belongs to one clsBox2DWorld and registers itself as one of its particle steppers, so the world
// steps it once after its rigid bodies with the step's time (ParticleSeam.h); several systems may
// live in one world.
//
// Indices: createParticle returns a slot index that stays the particle's until it is destroyed
// (the game keeps it in its objects); a freed slot is reused by a later particle. The buffers are
// indexed by slot and hold getParticleCount() slots; isParticleAlive tells which are in use.
//
// Time: every particle is of time class B. Each step the contacts (particle pairs and particles
// with fixtures) are found and weighed (a particle crowded among more neighbours than a liquid
// ever packs keeps a bounded number of its pairs, so crowds cost in step with their size); only when the context's
// tickB is set do the solving steps run (gravity, pressure, damping, viscous, elastic, wall, velocity limit, collision
// with fixtures and the reaction impulses on bodies); then every particle moves by velocity x dt / factorB, or stays
// where it is when factorB <= 0. Lifetimes count down every step, also while the system is paused or the channel is
// stopped.
//
// Callbacks: the filter, listener and destruction calls run inside the step. From inside them a
// particle may be destroyed (it goes at the end of the step) and its velocity, colour, lifetime
// and user data changed; no particle or group may be created there.
//
// Ownership: the system owns its groups; listeners and user data are not owned. A group names the
// object it belongs to by a weak reference (it reads null once the object is released or gone,
// whatever the group outlives), and whoever keeps a group past the call that made it holds it by
// a clsParticleGroupRef; a particle's user data is a plain address, which its owner takes back
// before it goes. Main thread only; the system must be destroyed before its world.
#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "game/world/ObjectRef.h"
#include "game/world/physics/ParticleSeam.h"

namespace Tavrin {

class clsBox2DWorld;
class clsObjectBase;
class clsParticleSystem;
class clsParticleGroup;

// Particle flags (the game's numbers, stored in its scripts and records).
enum eParticleFlag : std::uint32_t {
  PARTICLE_FLAG_WATER = 0,
  PARTICLE_FLAG_WALL = 1u << 2,                       // does not move; others rest on it
  PARTICLE_FLAG_ELASTIC = 1u << 4,                    // keeps its group's shape
  PARTICLE_FLAG_VISCOUS = 1u << 5,                    // shares velocity with its neighbours
  PARTICLE_FLAG_DESTRUCTION_LISTENER = 1u << 9,       // always reported when destroyed
  PARTICLE_FLAG_FIXTURE_CONTACT_LISTENER = 1u << 14,  // its fixture contacts are reported
  PARTICLE_FLAG_PARTICLE_CONTACT_LISTENER = 1u << 15,
  PARTICLE_FLAG_FIXTURE_CONTACT_FILTER = 1u << 16,  // its fixture contacts are asked for
  PARTICLE_FLAG_PARTICLE_CONTACT_FILTER = 1u << 17,
};

// Group flags.
enum eParticleGroupFlag : std::uint32_t {
  PARTICLE_GROUP_CAN_BE_EMPTY = 1u << 2,  // stays when its last particle goes
};

struct stcParticleColor {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const stcParticleColor&) const = default;
};

// A colour word (red in the lowest byte, alpha in the highest) as a particle colour.
constexpr stcParticleColor particleColorOf(std::uint32_t word) {
  return stcParticleColor{static_cast<std::uint8_t>(word & 0xFFu), static_cast<std::uint8_t>(word >> 8 & 0xFFu),
                          static_cast<std::uint8_t>(word >> 16 & 0xFFu), static_cast<std::uint8_t>(word >> 24)};
}

struct stcParticleSystemDef {
  float radius = 1.0f;        // metres
  float density = 1.0f;       // kg per square metre of the particle grid
  float gravityScale = 1.0f;  // of the world's gravity
  float pressureStrength = 0.05f;
  float dampingStrength = 1.0f;
  float elasticStrength = 0.25f;
  float viscousStrength = 0.25f;
  float lifetimeGranularity = 1.0f / 60.0f;  // seconds per lifetime count
  bool destroyByAge = true;                  // particles whose lifetime runs out are destroyed
};

struct stcParticleDef {
  std::uint32_t flags = 0;
  b2Vec2 position{0.0f, 0.0f};
  b2Vec2 velocity{0.0f, 0.0f};
  stcParticleColor color{};
  float lifetime = 0.0f;  // seconds; 0 or below lives until destroyed
  void* userData = nullptr;
  clsParticleGroup* group = nullptr;
};

struct stcParticleGroupDef {
  std::uint32_t flags = 0;  // particle flags of every particle
  std::uint32_t groupFlags = 0;
  b2Vec2 position{0.0f, 0.0f};
  float angle = 0.0f;
  b2Vec2 linearVelocity{0.0f, 0.0f};
  stcParticleColor color{};
  float lifetime = 0.0f;
  const b2Shape* shape = nullptr;  // filled on a grid of 0.75 x diameter; null: an empty group
  clsObjectBase* owner = nullptr;
};

// A contact between two particles; weight 1 at the same point, 0 one diameter apart; normal from
// indexA to indexB.
struct stcParticleContact {
  int indexA;
  int indexB;
  float weight;
  b2Vec2 normal;
};

// A contact between a particle and a fixture; normal from the fixture towards the particle.
struct stcParticleBodyContact {
  int index;
  b2Body* body;
  b2Fixture* fixture;
  float weight;
  b2Vec2 normal;
  float mass;  // of the particle
};

class clsParticleContactFilter {
 public:
  virtual ~clsParticleContactFilter() = default;
  // Asked when the particle has PARTICLE_FLAG_FIXTURE_CONTACT_FILTER.
  virtual bool shouldCollideFixtureParticle(b2Fixture* fixture, clsParticleSystem* system, int index) = 0;
  // Asked when either particle has PARTICLE_FLAG_PARTICLE_CONTACT_FILTER.
  virtual bool shouldCollideParticles(clsParticleSystem* system, int indexA, int indexB) = 0;
};

class clsParticleContactListener {
 public:
  virtual ~clsParticleContactListener() = default;
  // A pair that was not in contact on the previous step; either particle has the listener flag.
  virtual void beginParticleContact(clsParticleSystem* system, const stcParticleContact& contact) = 0;
  // A particle-fixture pair new this step; the particle has the fixture listener flag.
  virtual void beginParticleBodyContact(clsParticleSystem* system, const stcParticleBodyContact& contact) = 0;
};

class clsParticleDestructionListener {
 public:
  virtual ~clsParticleDestructionListener() = default;
  // The particle is still readable (user data, group, position) during the call.
  virtual void sayGoodbyeParticle(clsParticleSystem* system, int index) = 0;
  virtual void sayGoodbyeGroup(clsParticleGroup* /*group*/) {}
};

class clsParticleGroup {
 public:
  clsParticleSystem* system() const { return system_; }
  // The lowest index of its particles (-1 when empty) and how many it has.
  int getBufferIndex() const { return particles_.empty() ? -1 : particles_.front(); }
  int getParticleCount() const { return static_cast<int>(particles_.size()); }
  // Its particles' indices, ascending.
  const std::vector<int>& particles() const { return particles_; }
  std::uint32_t getGroupFlags() const { return groupFlags_; }
  // The object the group belongs to; null once it has been released or destroyed.
  clsObjectBase* getOwner() const { return owner_.get(); }
  void setOwner(clsObjectBase* owner);
  // Destroys every particle of the group (the group goes with its last one unless it can be
  // empty).
  void destroyParticles(bool callDestructionListener);
  // Copies the positions into out (for a body built from the group) and returns the view of them.
  stcParticleGroupView makeView(std::vector<b2Vec2>& out) const;
  // What references to the group watch (clsParticleGroupRef): it ends when the group goes.
  const clsObjectLife& life() const { return life_; }

 private:
  friend class clsParticleSystem;
  explicit clsParticleGroup(clsParticleSystem* system) : system_(system) {}
  clsParticleSystem* system_;
  std::vector<int> particles_;
  std::uint32_t groupFlags_ = 0;
  clsObjectRef<clsObjectBase> owner_;
  clsObjectLife life_;
};

// A group held across frames: it reads null from the moment the group goes, however it goes (its
// holder or another destroys it, its last particle goes from a group that cannot be empty, its
// system is destroyed, its world drops its own system at a clear or goes itself).
using clsParticleGroupRef = clsObjectRef<clsParticleGroup>;

class clsParticleSystem final : public clsParticleStepper {
 public:
  // The most live particles a maker that anyone may drive without end (a script's drops of blood
  // and liquid) fills the system to, whoever made the particles there: it asks roomLeft first and
  // makes no more than that. Each particle costs physics and drawing on every frame it lives; the
  // cap is many times what the stages' own water and slimes hold at once.
  static constexpr int kMostParticles = 16384;

  clsParticleSystem(clsBox2DWorld& world, const stcParticleSystemDef& def);
  ~clsParticleSystem() override;

  // The world the system lives in (and that owns it).
  clsBox2DWorld& world() const { return world_; }

  // The index of the new particle. A particle in a group joins it. -1, with nothing made (and said
  // once on the debug output), when the memory for it is not there.
  int createParticle(const stcParticleDef& def);
  // A particle with PARTICLE_FLAG_DESTRUCTION_LISTENER is reported in either case. An index that
  // is not a live particle is ignored.
  void destroyParticle(int index, bool callDestructionListener = false);
  // Null when the definition's shape cannot be used or the memory for the group is not there; a
  // particle of the shape that finds no memory is left out.
  clsParticleGroup* createParticleGroup(const stcParticleGroupDef& def);
  // Destroys the group and its particles (without destruction calls).
  void destroyParticleGroup(clsParticleGroup* group);
  // The one who held the group lets it go: nobody can add to it any more, so it goes with its last
  // particle even when it could be empty, and at once when it has none. Its particles live on.
  void letGoOfGroup(clsParticleGroup* group);
  const std::vector<clsParticleGroup*>& groups() const { return groups_; }

  int getParticleCount() const { return static_cast<int>(flags_.size()); }
  int getLiveParticleCount() const { return liveCount_; }
  // The particles that may be added before the system holds kMostParticles (0 at or past it).
  int roomLeft() const { return liveCount_ < kMostParticles ? kMostParticles - liveCount_ : 0; }
  bool isParticleAlive(int index) const;

  b2Vec2* getPositionBuffer() { return positions_.data(); }
  b2Vec2* getVelocityBuffer() { return velocities_.data(); }
  stcParticleColor* getColorBuffer() { return colors_.data(); }
  void** getUserDataBuffer() { return userData_.data(); }
  const std::uint32_t* getFlagsBuffer() const { return flags_.data(); }
  clsParticleGroup* const* getGroupBuffer() const { return groupOf_.data(); }
  void setParticleFlags(int index, std::uint32_t flags);

  // Remaining lifetime in seconds (counts of the granularity); 0 for a particle without one.
  float getParticleLifetime(int index) const;
  // 0 or below: lives until destroyed.
  void setParticleLifetime(int index, float seconds);

  void setPaused(bool paused) { paused_ = paused; }
  bool getPaused() const { return paused_; }
  float getRadius() const { return def_.radius; }
  void setRadius(float radius);
  float getParticleMass() const;
  const stcParticleSystemDef& def() const { return def_; }
  void setGravityScale(float scale) { def_.gravityScale = scale; }

  const std::vector<stcParticleContact>& getContacts() const { return contacts_; }
  const std::vector<stcParticleBodyContact>& getBodyContacts() const { return bodyContacts_; }

  void setContactFilter(clsParticleContactFilter* filter) { filter_ = filter; }
  void setContactListener(clsParticleContactListener* listener) { listener_ = listener; }
  void setDestructionListener(clsParticleDestructionListener* listener) { destruction_ = listener; }

  void stepParticles(const stcPhysicsTimeContext& context, float dt, int particleIterations) override;

 private:
  struct stcProxy {
    std::uint64_t key;
    int index;
  };
  struct stcLink {  // a shape-keeping link of two elastic particles of one group
    int a;
    int b;
    float rest;
    clsParticleGroup* group;
  };

  // -1 when the memory for a new slot is not there.
  int allocateSlot();
  // Says on the debug output, once for the system, that memory ran out and what was left undone.
  void reportMemoryShort(const char* what);
  void freeSlot(int index);
  void destroyNow(int index, bool callDestructionListener);
  void removeFromGroup(int index);
  // Deletes a group that holds no particle.
  void deleteEmptyGroup(clsParticleGroup* group);
  void countLifetimes();
  void buildProxies();
  void findContacts();
  void findBodyContacts(const stcPhysicsTimeContext& context);
  void solve(const stcPhysicsTimeContext& context, float dt);
  void solvePressure(const stcPhysicsTimeContext& context, float dt);
  void pushBody(const stcPhysicsTimeContext& context, const stcParticleBodyContact& contact, const b2Vec2& dv);
  void solveDamping(float horizon);
  void solveViscous();
  void solveElastic(float dt);
  void solveCollision(const stcPhysicsTimeContext& context, float horizon);
  void limitVelocities(float horizon);
  std::uint64_t cellKey(int x, int y) const;
  int cellOf(float v) const;

  clsBox2DWorld& world_;
  stcParticleSystemDef def_;
  bool paused_ = false;
  bool stepping_ = false;

  std::vector<b2Vec2> positions_;
  std::vector<b2Vec2> velocities_;
  std::vector<stcParticleColor> colors_;
  std::vector<void*> userData_;
  std::vector<std::uint32_t> flags_;
  std::vector<clsParticleGroup*> groupOf_;
  std::vector<std::int32_t> lifetimes_;  // counts left; 0 none
  std::vector<std::uint8_t> alive_;
  std::vector<float> weights_;
  std::vector<float> accumulation_;
  std::vector<std::int32_t> contactCounts_;  // of this step, by particle
  bool memoryShortReported_ = false;
  std::vector<int> freeSlots_;
  int liveCount_ = 0;
  std::vector<int> pendingDestroy_;
  std::vector<std::uint8_t> pendingCall_;

  std::vector<clsParticleGroup*> groups_;
  std::vector<stcLink> links_;

  std::vector<stcProxy> proxies_;
  bool proxiesValid_ = false;   // proxies_ holds exactly the live particles
  std::uint32_t allFlags_ = 0;  // of the live particles, at the last proxy update
  std::vector<stcParticleContact> contacts_;
  std::vector<std::uint64_t> contactKeys_;      // this step's pairs, sorted
  std::vector<std::uint64_t> lastContactKeys_;  // the previous step's
  std::vector<stcParticleBodyContact> bodyContacts_;
  std::vector<float> bodyDistances_;  // signed, from each body contact's shape
  std::vector<std::pair<int, const b2Fixture*>> bodyContactKeys_;
  std::vector<std::pair<int, const b2Fixture*>> lastBodyContactKeys_;

  clsParticleContactFilter* filter_ = nullptr;
  clsParticleContactListener* listener_ = nullptr;
  clsParticleDestructionListener* destruction_ = nullptr;
};

}  // namespace Tavrin
