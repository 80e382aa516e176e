#pragma once
// One physics world of the map (one per map layer and one of the map's own; only layer 3's is
// stepped), with the game's contact filter, contact listener, destruction listener and debug
// renderer, the body builders and the time-scaled step. The world owns its bodies and joints;
// the map owns the worlds. Main thread only.
//
// The user data of particles (and of particle groups) in a world's systems are game objects
// (clsObjectBase) or null: the filter, the listeners and the object tests read them so.
//
// No world change inside the library's callbacks: while the world is locked (inside its step,
// where the listeners run), destroyBody queues the body and destroys it right after the step;
// other changes must wait for the step to end.
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game/world/ObjectRef.h"
#include "game/world/particle/ParticleSystem.h"
#include "game/world/physics/ParticleSeam.h"
#include "game/world/physics/PhysicsAdapter.h"
#include "game/world/physics/TimeScaledStep.h"

namespace Tavrin {

struct stcHitAreaSource;

// Draws shapes and joints of a world for debugging, in pixels relative to the view and negated
// like every world point on screen.
class clsBox2DRender : public b2Draw {
 public:
  void DrawPolygon(const b2Vec2*, int32, const b2Color&) override {}
  void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
  void DrawCircle(const b2Vec2&, float, const b2Color&) override {}
  void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
  void DrawTransform(const b2Transform&) override {}
  void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

  // A debug colour word: alpha 0x80, red in bits 16-23, green 8-15, blue 0-7.
  static std::uint32_t colorWord(const b2Color& color);
  // A world point (metres) as a screen point: pixels, minus the view position, negated.
  float screenX(float x) const { return -(x * PTM_RATIO - viewX); }
  float screenY(float y) const { return -(y * PTM_RATIO - viewY); }

  int layerIndex = 0;
  // The map camera's view position and the layer's draw depth (depth - 4, or - 14 for layer 3):
  // placeDebugRendererForCamera (MapCamera.h) sets them before debug drawing is asked for.
  float viewX = 0.0f;
  float viewY = 0.0f;
  float depth = 0.0f;
};

// Fixture pairs: the library's own rule (group index, then category and mask).
// Particles ask it too, for the particles with the filter flags. A particle's owner for these
// rules is the user data of its group (a game object); particles without a group always collide.
class clsBox2DContactFilter : public b2ContactFilter, public clsParticleContactFilter {
 public:
  // Not with a disabled owner, a removed slime or a colourless gimmick; not with the owner's own
  // body when the owner is a gimmick or a character; not with a body whose category has 0x0040.
  bool shouldCollideFixtureParticle(b2Fixture* fixture, clsParticleSystem* system, int index) override;
  // Both owners present and enabled; never two characters, two gimmicks or a removed slime; a
  // particle with a second or less to live collides only when it belongs to a slime.
  bool shouldCollideParticles(clsParticleSystem* system, int indexA, int indexB) override;
  int layerIndex = 0;
};

// Objects read their contacts from their bodies; the fixture callbacks do nothing for them. Before
// a contact is solved the time-scaled step may leave it out (stopped bodies).
class clsBox2DContactListener : public b2ContactListener, public clsParticleContactListener {
 public:
  void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
  // Two coloured slimes touching: the first remembers the second to absorb it, and the second is
  // marked merged.
  void beginParticleContact(clsParticleSystem* system, const stcParticleContact& contact) override;
  // A water drop landing (counting the water a gimmick receives: the hundredth drop colours a
  // colourless gimmick) and a generator's particle sticking, each by its particle's own owner.
  void beginParticleBodyContact(clsParticleSystem* system, const stcParticleBodyContact& contact) override;
  const clsTimeScaledStep* timeStep = nullptr;
  int layerIndex = 0;
};

class clsBox2DDestructionListener : public b2DestructionListener, public clsParticleDestructionListener {
 public:
  void SayGoodbye(b2Joint*) override {}
  void SayGoodbye(b2Fixture*) override {}
  // The water drop object of a destroyed particle is deleted with it.
  void sayGoodbyeParticle(clsParticleSystem* system, int index) override;
  int layerIndex = 0;
};

class clsBox2DWorld {
 public:
  // The most joints a maker that anyone may drive without end (a script's CreateJoint) adds to: it
  // asks hasRoomForJoint first, whoever made the joints there. Each joint is solved on every
  // iteration of every step it lives; the cap is many times what a stage's gimmicks hold.
  static constexpr int kMostJoints = 256;

  clsBox2DWorld();
  // The water drop objects of live particles go with the world.
  ~clsBox2DWorld();
  clsBox2DWorld(const clsBox2DWorld&) = delete;
  clsBox2DWorld& operator=(const clsBox2DWorld&) = delete;

  // Gravity (0, gravityY); the layer index goes to the world and its four members; the filter,
  // listeners and the debug renderer (all draw flags) are registered.
  void init(float gravityY, int layerIndex);
  // Destroys every body (and so every joint), then the world's own particle system with its
  // particles, without destruction calls; the water drop objects of its live particles are
  // deleted first (nothing else would). Generators' systems stay.
  void clear();
  // The frame's step at the time of the channels: 1/60 s, 50 velocity and 50 position
  // iterations, then the particle steppers; forces are cleared.
  void step();
  void stepWithContext(const stcPhysicsTimeContext& context);
  bool isLocked() const { return world_.IsLocked(); }
  bool hasRoomForJoint() const { return world_.GetJointCount() < kMostJoints; }

  // The particle sprite pass of the map's draw pass: the particles of the world's own system that
  // have neither an owner nor a group, as sprites of texture 300 (particleSpriteSize wide) at depth
  // 10.
  void drawParticles();
  // The width and height of those sprites (pixels): three radii of the system's particles.
  static float particleSpriteSize(const clsParticleSystem& system);

  // Destroys a body now, or right after the step when called from inside it.
  void destroyBody(b2Body* body);

  // Forces go through the time-scaled step (see TimeScaledStep.h).
  clsTimeScaledStep& timeStep() { return timeStep_; }

  // The world's own particle system (water drops, slimes), made on first use: radius 0.12 m,
  // density 1, gravity scale 0.5, the other values the definition's defaults.
  clsParticleSystem* getParticleSystem();
  bool hasParticleSystem() const { return particleSystem_ != nullptr; }
  // A further system (a particle generator's) served by the world's filter and listeners like the
  // world's own; the world owns it until destroyParticleSystem or the world's end.
  clsParticleSystem* createParticleSystem(const stcParticleSystemDef& def);
  void destroyParticleSystem(clsParticleSystem* system);

  // What references to the world's contents watch (clsObjectRef<clsBox2DWorld>): it ends when the
  // world is cleared (every body and its own particle system go) or goes. A holder of a body made
  // in the world that may outlive its contents (a slime) checks such a reference before it touches
  // the body; references made after a clear see the world again.
  const clsObjectLife& life() const { return life_; }

  void addParticleStepper(clsParticleStepper* stepper);
  void removeParticleStepper(clsParticleStepper* stepper);

  // Body position (x, y) / 100; one polygon fixture of the four points (pixels relative to the
  // body) with polygon radius 0.01; the rest of fixtureDef as given. Four points the library
  // cannot take as a polygon make no fixture.
  b2Body* createQuadBody(const b2BodyDef& bodyDef, const b2FixtureDef& fixtureDef, const b2Vec2 points[4], float x,
                         float y);
  // A body with one fixture per hit area of the animation's current sequence at its current
  // frame (HitAreaBody.h).
  b2Body* createBodyFromHitArea(const stcHitAreaSource& source, const b2BodyDef& bodyDef,
                                const b2FixtureDef& fixtureDef, float scaleX, float scaleY);
  // A body following the outline of a particle group; null for a group without particles.
  b2Body* createBodyFromParticleGroup(const b2BodyDef& bodyDef, const b2FixtureDef& fixtureDef,
                                      const stcParticleGroupView& group);

  b2World& world() { return world_; }
  const b2World& world() const { return world_; }
  int layerIndex() const { return layerIndex_; }
  clsBox2DRender& debugRenderer() { return render_; }

 private:
  void deleteWaterOwners();

  b2World world_;
  clsBox2DRender render_;
  clsBox2DContactListener contactListener_;
  clsBox2DContactFilter contactFilter_;
  clsBox2DDestructionListener destructionListener_;
  int layerIndex_ = 0;
  clsTimeScaledStep timeStep_;
  std::vector<clsParticleStepper*> particleSteppers_;
  std::vector<b2Body*> pendingDestroy_;
  clsParticleSystem* particleSystem_ = nullptr;
  clsObjectLife life_;
  // Last, so the systems leave the steppers before the world's members go.
  std::vector<std::unique_ptr<clsParticleSystem>> particleSystems_;
};

// The time of this frame's step, from the time channels: their ticks and chain products.
stcPhysicsTimeContext makePhysicsTimeContext();

// A body in targetWorld like body: type, position, fixed rotation and auto-sleep as given there,
// at rest (angle 0, no velocity, no damping, awake, active, gravity scale 1, no user data); its
// fixtures copied (shape, friction, restitution, density, sensor, category and mask; group 0)
// with the source fixtures' user data; then its mass.
b2Body* cloneBodyIntoWorld(clsBox2DWorld& targetWorld, b2Body* body);
// Velocities (waking the target when non-zero), damping, transform and gravity scale of source.
void copyBodyMotion(b2Body* target, const b2Body* source);

// A dynamic body gets {mass, centre (0, 0), its inertia about its origin}; other bodies are
// unchanged.
void setBodyMass(b2Body* body, float mass);
// {source mass x factor, centre (0, 0), body's inertia about its origin}.
void setBodyMassFrom(b2Body* body, const b2Body* source, float factor);
// The mean of the fixtures' local centres (circle centre, polygon centroid, (0, 0) otherwise)
// through the body's transform, in pixels; sensors only when includeSensors; (0, 0) without any.
b2Vec2 getFixturesCenter(const b2Body* body, bool includeSensors);
// A point of a fixture's shape relative to the body's fixtures centre (pixels): a circle's
// point at its radius up (side 0), left (1), down (2) or right (3); a polygon's vertex `side`.
b2Vec2 getShapeSidePoint(const b2Fixture* fixture, int side);
void getContactWorldManifold(const b2Contact* contact, b2WorldManifold& out);

// One free drop of liquid in the world's own particle system (made first when missing): at (x, y)
// pixels with a velocity in metres per second, the colour with its alpha halved, living lifetime
// seconds (0: until it is destroyed), reporting its fixture contacts. The particle's index.
int createLiquidParticle(clsBox2DWorld& world, float x, float y, const b2Vec2& velocity, stcParticleColor colour,
                         float lifetime);

}  // namespace Tavrin
