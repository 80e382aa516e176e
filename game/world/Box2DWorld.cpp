/*
 * Runs a Box2D world with its particle systems, converts between pixels and world units by
 * PTM_RATIO, and decides what particles collide with and what their hits cause. A step moves the
 * bodies through timeStep_, destroys the bodies queued meanwhile, then runs the registered
 * particle steppers. The filter and listeners find game objects through the owners of bodies,
 * particles and groups; init attaches them to the world, createParticleSystem to each new system.
 * Water objects belong to their particles, so they are deleted before the particle system goes.
 * The free functions at the end copy, weigh and measure bodies.
 */
#include "game/world/Box2DWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/framework/TextureManager.h"
#include "game/world/MapGimmick.h"
#include "game/world/ObjectBase.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/ParticleEmitter.h"
#include "game/world/particle/ParticleObject.h"
#include "game/world/particle/Slime.h"
#include "game/world/particle/Water.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraUtil.h"

namespace Tavrin {

namespace {

constexpr float kStepSeconds = 1.0f / 60.0f;
constexpr int kVelocityIterations = 50;
constexpr int kPositionIterations = 50;
constexpr int kParticleIterations = 1;
constexpr float kPolygonRadius = 0.01f;

using Dovk::Framework::GraUtil::SVertexVC;

// Gives null without a heap or for a count of 0 or less; the drawing methods then draw nothing.
SVertexVC* takeVertices(int count) {
  Dovk::Gra::CGraOnceHeap* heap = Dovk::Gra::CGraOnceHeap::s_singleton;
  if (heap == nullptr || count <= 0) return nullptr;
  return static_cast<SVertexVC*>(heap->memalign(32, static_cast<std::uint32_t>(count) * sizeof(SVertexVC)));
}

// In the body's own coordinates, unscaled. Shapes other than circles and polygons, such as edges
// and chains, count as lying at the body's origin.
b2Vec2 localCentre(const b2Shape* shape) {
  switch (shape->GetType()) {
    case b2Shape::e_circle: return static_cast<const b2CircleShape*>(shape)->m_p;
    case b2Shape::e_polygon: return static_cast<const b2PolygonShape*>(shape)->m_centroid;
    default: return b2Vec2(0.0f, 0.0f);
  }
}

// The owner of a particle: the object in its own user data.
clsObjectBase* particleOwner(clsParticleSystem* system, int index) {
  return static_cast<clsObjectBase*>(system->getUserDataBuffer()[index]);
}

// The owner of a particle's group; null without a group or once the owner has gone.
clsObjectBase* groupOwner(clsParticleSystem* system, int index) {
  const clsParticleGroup* group = system->getGroupBuffer()[index];
  return group != nullptr ? group->getOwner() : nullptr;
}

// An object that isn't a clsObject has no enable state and counts as enabled. Null gives false as
// well, unlike the two helpers below, which need an object.
bool isDisabledObject(const clsObjectBase* object) {
  const auto* o = dynamic_cast<const clsObject*>(object);
  return o != nullptr && !o->isEnable();
}

bool isRemovedSlime(const clsObjectBase* object) {
  if (object->getKind() != OBJECT_KIND_SLIME) return false;
  const auto* o = dynamic_cast<const clsObject*>(object);
  return o != nullptr && o->isRemoved();
}

bool isColourlessGimmick(const clsObjectBase* object) {
  if (object->getKind() != OBJECT_KIND_GIMMICK) return false;
  const auto* o = dynamic_cast<const clsObject*>(object);
  return o != nullptr && o->getColor() <= 1;
}

// A gimmick turns from colourless to coloured with this many drops.
constexpr int kWaterToColour = 100;
constexpr int kParticleSpriteTexture = 300;
constexpr float kParticleSpriteDepth = 10.0f;

}  // namespace

// Decides by the owner of the particle's group, not of the particle itself. A particle without a
// group, or whose group has lost its owner, collides with every fixture. Otherwise the owner's
// state is checked first, then whether a gimmick or character would hit its own body, and last the
// category bit with which a fixture's owner opts out.
bool clsBox2DContactFilter::shouldCollideFixtureParticle(b2Fixture* fixture, clsParticleSystem* system, int index) {
  const clsObjectBase* go = groupOwner(system, index);
  if (go == nullptr) return true;
  if (isRemovedSlime(go) || isColourlessGimmick(go) || isDisabledObject(go)) return false;
  const clsObjectBase* fo = getBodyObject(fixture->GetBody());
  if (fo == nullptr) return true;
  if (fo == go && (go->getKind() == OBJECT_KIND_GIMMICK || go->getKind() == OBJECT_KIND_CHARACTER)) return false;
  return (fo->getCategoryBits() & 0x0040u) == 0;
}

// Two particles collide freely when either has no group. With groups on both sides, a group whose
// owner has gone collides with nothing here, while shouldCollideFixtureParticle lets it collide
// with fixtures.
bool clsBox2DContactFilter::shouldCollideParticles(clsParticleSystem* system, int indexA, int indexB) {
  if (system->getGroupBuffer()[indexA] == nullptr || system->getGroupBuffer()[indexB] == nullptr) return true;
  const clsObjectBase* a = groupOwner(system, indexA);
  const clsObjectBase* b = groupOwner(system, indexB);
  if (a == nullptr || b == nullptr) return false;
  if (isDisabledObject(a) || isDisabledObject(b)) return false;
  // A particle with a lifetime of 1 or less no longer touches other grouped particles, unless a
  // slime owns its group.
  if (system->getParticleLifetime(indexA) <= 1.0f && a->getKind() != OBJECT_KIND_SLIME) return false;
  if (system->getParticleLifetime(indexB) <= 1.0f && b->getKind() != OBJECT_KIND_SLIME) return false;
  if (a->getKind() == OBJECT_KIND_CHARACTER && b->getKind() == OBJECT_KIND_CHARACTER) return false;
  if (a->getKind() == OBJECT_KIND_GIMMICK && b->getKind() == OBJECT_KIND_GIMMICK) return false;
  return !isRemovedSlime(a) && !isRemovedSlime(b);
}

// Merges two different slimes whose particles meet. Both need a colour of 2 or more and neither
// may be merged yet. The one at indexA stays as it is and the one at indexB is marked merged,
// provided addTouching accepts it.
void clsBox2DContactListener::beginParticleContact(clsParticleSystem* system, const stcParticleContact& contact) {
  auto* first = dynamic_cast<clsSlime*>(groupOwner(system, contact.indexA));
  auto* second = dynamic_cast<clsSlime*>(groupOwner(system, contact.indexB));
  if (first == nullptr || second == nullptr || first == second) return;
  if (first->getColor() < 2 || second->getColor() < 2 || first->isMerged() || second->isMerged()) return;
  if (first->addTouching(second)) second->setMerged(true);
}

void clsBox2DContactListener::beginParticleBodyContact(clsParticleSystem* system,
                                                       const stcParticleBodyContact& contact) {
  if (contact.fixture->IsSensor()) return;
  // Here the particle's own user data counts, not its group's owner, so a particle without user
  // data causes nothing.
  clsObjectBase* owner = particleOwner(system, contact.index);
  if (owner == nullptr) return;
  clsObjectBase* touched = getBodyObject(contact.fixture->GetBody());
  if (owner->getKind() == OBJECT_KIND_WATER) {
    auto* water = static_cast<clsWater*>(owner);
    if (water->spent) return;
    // The cast gives null when nothing was touched, so the test on gimmick also guards the call
    // through touched.
    auto* gimmick = dynamic_cast<clsObject*>(touched);
    if (gimmick != nullptr && touched->getKind() == OBJECT_KIND_GIMMICK &&
        system->getParticleLifetime(contact.index) >= 1.0f) {
      int count = gimmick->getWaterCount() + 1;
      // With a stored count of 99, the next drop makes 100: a gimmick of colour 1 turns to colour
      // 2 and its count restarts at 0. Gimmicks of other colours just go on counting.
      if (gimmick->getColor() == 1 && count >= kWaterToColour) {
        gimmick->setColor(2, 1, true);
        count = 0;
      }
      gimmick->setWaterCount(count);
    }
    water->onHit(touched, system, contact.index, contact.normal.x, contact.normal.y);
  } else if (owner->getKind() == OBJECT_KIND_PARTICLE) {
    auto* particle = static_cast<clsParticleObject*>(owner);
    // A particle object that already sticks to something ignores further hits, and the next test
    // keeps it from hitting the object that its generator belongs to.
    if (particle->stuckTo != nullptr) return;
    const clsParticleObjectGenerator* generator = particle->generator;
    if (generator != nullptr && touched != nullptr && touched == generator->owner()) return;
    particle->onHit(touched, system, contact.index, contact.normal.x, contact.normal.y);
  }
}

// Deletes the water object together with its particle. Owners of other kinds are left alone, since
// their particles don't own them.
void clsBox2DDestructionListener::sayGoodbyeParticle(clsParticleSystem* system, int index) {
  clsObjectBase* owner = particleOwner(system, index);
  if (owner == nullptr || owner->getKind() != OBJECT_KIND_WATER) return;
  // Cleared before the delete, so that deleteWaterOwners can't find the object again and delete it
  // twice.
  system->getUserDataBuffer()[index] = nullptr;
  delete owner;
}

std::uint32_t clsBox2DRender::colorWord(const b2Color& color) {
  const auto channel = [](float c) { return static_cast<std::uint32_t>(c * 255.0f) & 0xFFu; };
  // Packs alpha, red, green and blue from the top byte down, with alpha fixed at 0x80: red 1,
  // green 0.5, blue 0 gives 0x80FF7F00, as 127.5 is cut to 127.
  return 0x80000000u | channel(color.r) << 16 | channel(color.g) << 8 | channel(color.b);
}

void clsBox2DRender::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) {
  if (vertexCount <= 0) return;
  bool onScreen = false;
  for (int32 i = 0; i < vertexCount && !onScreen; ++i) {
    const float x = screenX(vertices[i].x);
    const float y = screenY(vertices[i].y);
    // One vertex inside this range is enough to draw the whole outline, and the search stops
    // there.
    onScreen = x >= -1920.0f && x <= 1920.0f && y >= -1088.0f && y <= 1088.0f;
  }
  if (!onScreen) return;
  // The outline as a line list: our renderer has no fan or strip of lines.
  SVertexVC* out = takeVertices(vertexCount * 2);
  if (out == nullptr) return;
  const std::uint32_t word = colorWord(color);
  for (int32 i = 0; i < vertexCount; ++i) {
    const b2Vec2& a = vertices[i];
    // The remainder closes the outline: with 4 vertices the last segment runs from vertex 3 back
    // to vertex 0, which makes 8 entries in all.
    const b2Vec2& b = vertices[(i + 1) % vertexCount];
    out[i * 2] = SVertexVC{screenX(a.x), screenY(a.y), depth, word};
    out[i * 2 + 1] = SVertexVC{screenX(b.x), screenY(b.y), depth, word};
  }
  Dovk::Framework::GraUtil::drawVertexVC(out, vertexCount * 2, 0);
}

void clsBox2DRender::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& /*axis*/, const b2Color& color) {
  // 37 points from 0 to 360 degrees in steps of 10, as 36 segments.
  SVertexVC* out = takeVertices(72);
  if (out == nullptr) return;
  const std::uint32_t word = colorWord(color);
  const float cx = center.x * PTM_RATIO;
  const float cy = center.y * PTM_RATIO;
  const float r = radius * PTM_RATIO;
  for (int i = 0; i < 36; ++i) {
    const float a0 = static_cast<float>(i * 10) * b2_pi / 180.0f;
    const float a1 = static_cast<float>((i + 1) * 10) * b2_pi / 180.0f;
    // Scales to pixels, subtracts the view position and flips both axes: a point at 100 with the
    // view at 40 lands at -60.
    out[i * 2] = SVertexVC{-(cx + r * std::cos(a0) - viewX), -(cy + r * std::sin(a0) - viewY), depth, word};
    out[i * 2 + 1] = SVertexVC{-(cx + r * std::cos(a1) - viewX), -(cy + r * std::sin(a1) - viewY), depth, word};
  }
  Dovk::Framework::GraUtil::drawVertexVC(out, 72, 0);
}

void clsBox2DRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
  Dovk::Framework::GraUtil::drawLine(screenX(p1.x), screenY(p1.y), depth, screenX(p2.x), screenY(p2.y),
                                     colorWord(color));
}

void clsBox2DContactListener::PreSolve(b2Contact* contact, const b2Manifold* /*oldManifold*/) {
  if (timeStep != nullptr) timeStep->preSolve(contact);
}

// Only the link from the contact listener to the time step is made here, which PreSolve needs. The
// gravity holds until init replaces it.
clsBox2DWorld::clsBox2DWorld() : world_(b2Vec2(0.0f, -5.0f)) { contactListener_.timeStep = &timeStep_; }

// Water objects go first, while the particle buffers still exist. Then the world lets go of the
// listeners, filter and debug drawing, which are members of this object.
clsBox2DWorld::~clsBox2DWorld() {
  deleteWaterOwners();
  world_.SetContactListener(nullptr);
  world_.SetContactFilter(nullptr);
  world_.SetDestructionListener(nullptr);
  world_.SetDebugDraw(nullptr);
}

void clsBox2DWorld::init(float gravityY, int layerIndex) {
  world_.SetGravity(b2Vec2(0.0f, gravityY));
  layerIndex_ = layerIndex;
  render_.layerIndex = layerIndex;
  contactListener_.layerIndex = layerIndex;
  contactFilter_.layerIndex = layerIndex;
  destructionListener_.layerIndex = layerIndex;
  world_.SetContactListener(&contactListener_);
  world_.SetContactFilter(&contactFilter_);
  world_.SetDestructionListener(&destructionListener_);
  // Shapes, joints, boxes, pairs, centres of mass and particles (the library has no bit of its
  // own for the last).
  render_.SetFlags(0x3F);
  world_.SetDebugDraw(&render_);
}

void clsBox2DWorld::clear() {
  b2Body* body = world_.GetBodyList();
  while (body != nullptr) {
    // The next body is read first, because DestroyBody frees this one and its link with it.
    b2Body* next = body->GetNext();
    timeStep_.forgetBody(body);
    world_.DestroyBody(body);
    body = next;
  }
  // The queued bodies were in the world's list and have just been destroyed, so the queue must not
  // keep their addresses for the next step.
  pendingDestroy_.clear();
  timeStep_.clearForces();
  deleteWaterOwners();
  // Only the default system goes, after its water objects; getParticleSystem makes a new one on
  // the next call. Systems made through createParticleSystem by others stay.
  destroyParticleSystem(particleSystem_);
  // What was made in the world is gone; what is made from now on is the world's again.
  life_.end();
  life_.begin();
}

void clsBox2DWorld::drawParticles() {
  clsParticleSystem* system = particleSystem_;
  if (system == nullptr || system->getLiveParticleCount() == 0) return;
  Dovk::Gra::CGraTexWin* texture = loadedGameTexture(kParticleSpriteTexture);
  float viewX = 0.0f;
  float viewY = 0.0f;
  particleViewPosition(viewX, viewY);
  const float size = particleSpriteSize(*system);
  const b2Vec2* positions = system->getPositionBuffer();
  void* const* owners = system->getUserDataBuffer();
  clsParticleGroup* const* groups = system->getGroupBuffer();
  const stcParticleColor* colours = system->getColorBuffer();
  // Draws only live particles with neither an owner nor a group; the others are passed over here.
  for (int index = 0; index < system->getParticleCount(); ++index) {
    if (!system->isParticleAlive(index) || owners[index] != nullptr || groups[index] != nullptr) continue;
    const stcParticleColor& c = colours[index];
    // Red goes into the lowest byte, the reverse of colorWord: red 255, green 0, blue 0 and alpha
    // 127 give 0x7F0000FF.
    const std::uint32_t word = static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
                               static_cast<std::uint32_t>(c.b) << 16 | static_cast<std::uint32_t>(c.a) << 24;
    const std::uint32_t corners[4] = {word, word, word, word};
    const float x = -(positions[index].x * PTM_RATIO - viewX);
    const float y = -(positions[index].y * PTM_RATIO - viewY);
    Dovk::Framework::GraUtil::drawSprite(texture, x - size / 2.0f, y - size / 2.0f, kParticleSpriteDepth, size, size,
                                         0.0f, 0.0f, 1.0f, 1.0f, corners);
  }
  if (texture != nullptr) Dovk::Gra::CGraTexWin::release(texture);
}

float clsBox2DWorld::particleSpriteSize(const clsParticleSystem& system) {
  // One and a half diameters, in pixels, so neighbouring sprites overlap. The default radius of
  // 0.12 gives 0.36 times PTM_RATIO.
  return 3.0f * system.getRadius() * PTM_RATIO;
}

void clsBox2DWorld::deleteWaterOwners() {
  if (particleSystem_ == nullptr) return;
  // The drops' objects are deleted only by their particles' destruction calls, which neither a
  // clear nor the world's end makes.
  void** owners = particleSystem_->getUserDataBuffer();
  for (int index = 0; index < particleSystem_->getParticleCount(); ++index) {
    auto* owner = static_cast<clsObjectBase*>(owners[index]);
    if (!particleSystem_->isParticleAlive(index) || owner == nullptr || owner->getKind() != OBJECT_KIND_WATER) continue;
    // The slot is emptied before the delete, so a later destruction call for this particle finds
    // no owner and doesn't delete it again.
    owners[index] = nullptr;
    delete owner;
  }
}

// Makes the default system on first use, so a world without liquid has none. The radius is in
// world units, not pixels.
clsParticleSystem* clsBox2DWorld::getParticleSystem() {
  if (particleSystem_ == nullptr) {
    stcParticleSystemDef def;
    def.radius = 0.12f;
    def.density = 1.0f;
    def.gravityScale = 0.5f;
    particleSystem_ = createParticleSystem(def);
  }
  return particleSystem_;
}

clsParticleSystem* clsBox2DWorld::createParticleSystem(const stcParticleSystemDef& def) {
  auto system = std::make_unique<clsParticleSystem>(*this, def);
  system->setContactFilter(&contactFilter_);
  system->setContactListener(&contactListener_);
  system->setDestructionListener(&destructionListener_);
  particleSystems_.push_back(std::move(system));
  // The world owns the system. The returned pointer survives growth of the list, as only the
  // owning pointers move, and ends with destroyParticleSystem.
  return particleSystems_.back().get();
}

void clsBox2DWorld::destroyParticleSystem(clsParticleSystem* system) {
  if (system == nullptr) return;
  // The default pointer is dropped before the system is freed, so it can't be left dangling. A
  // system that isn't in the list changes nothing.
  if (system == particleSystem_) particleSystem_ = nullptr;
  particleSystems_.erase(std::remove_if(particleSystems_.begin(), particleSystems_.end(),
                                        [system](const auto& owned) { return owned.get() == system; }),
                         particleSystems_.end());
}

// Reads ticks and factors of both channels once, so that bodies and particles of one step work
// from the same time values.
stcPhysicsTimeContext makePhysicsTimeContext() {
  stcPhysicsTimeContext context;
  context.tickA = g_timeChannels[TIME_CHANNEL_A].tick;
  context.tickB = g_timeChannels[TIME_CHANNEL_B].tick;
  context.factorA = calcTimeScale(&g_timeChannels[TIME_CHANNEL_A]);
  context.factorB = calcTimeScale(&g_timeChannels[TIME_CHANNEL_B]);
  return context;
}

void clsBox2DWorld::step() { stepWithContext(makePhysicsTimeContext()); }

void clsBox2DWorld::stepWithContext(const stcPhysicsTimeContext& context) {
  timeStep_.step(world_, context, kStepSeconds, kVelocityIterations, kPositionIterations);
  // Bodies queued by destroyBody during the locked step go now, before the particle steppers run,
  // so these no longer meet them.
  for (b2Body* body : pendingDestroy_) world_.DestroyBody(body);
  pendingDestroy_.clear();
  // The loop runs over the list itself, so a stepper must not add or remove steppers from within
  // stepParticles.
  for (clsParticleStepper* stepper : particleSteppers_)
    stepper->stepParticles(context, kStepSeconds, kParticleIterations);
  // Comes last, so a force that a particle stepper puts on a body isn't carried into the next
  // step.
  world_.ClearForces();
}

void clsBox2DWorld::destroyBody(b2Body* body) {
  if (body == nullptr) return;
  // Done on both paths: even a body that has to wait in the queue is dropped from the time step's
  // records at once.
  timeStep_.forgetBody(body);
  if (world_.IsLocked()) {
    // A body may be asked for twice in one step, for example by two contacts. Queuing it once
    // keeps stepWithContext from destroying it twice.
    if (std::find(pendingDestroy_.begin(), pendingDestroy_.end(), body) == pendingDestroy_.end()) {
      pendingDestroy_.push_back(body);
    }
    return;
  }
  world_.DestroyBody(body);
}

void clsBox2DWorld::addParticleStepper(clsParticleStepper* stepper) {
  // Null is ignored and so is a repeated stepper, which would otherwise run its particles twice
  // per step.
  if (stepper != nullptr &&
      std::find(particleSteppers_.begin(), particleSteppers_.end(), stepper) == particleSteppers_.end()) {
    particleSteppers_.push_back(stepper);
  }
}

void clsBox2DWorld::removeParticleStepper(clsParticleStepper* stepper) {
  particleSteppers_.erase(std::remove(particleSteppers_.begin(), particleSteppers_.end(), stepper),
                          particleSteppers_.end());
}

// Takes position and corners in pixels, the corners relative to the body's position. The body is
// returned even when its shape is refused; it then has no fixture.
b2Body* clsBox2DWorld::createQuadBody(const b2BodyDef& bodyDef, const b2FixtureDef& fixtureDef, const b2Vec2 points[4],
                                      float x, float y) {
  b2BodyDef def = bodyDef;
  def.position.Set(x / PTM_RATIO, y / PTM_RATIO);
  b2Body* body = world_.CreateBody(&def);
  b2Vec2 corners[4];
  for (int i = 0; i < 4; ++i) corners[i] = b2Vec2(points[i].x / PTM_RATIO, points[i].y / PTM_RATIO);
  char what[64];
  std::snprintf(what, sizeof what, "quad body at (%.0f, %.0f)", static_cast<double>(x), static_cast<double>(y));
  b2PolygonShape shape;
  if (setPolygonShape(shape, corners, 4, kPolygonRadius, what) && isUsableShape(shape, fixtureDef.density)) {
    b2FixtureDef fixture = fixtureDef;
    fixture.shape = &shape;
    body->CreateFixture(&fixture);
  }
  ensureDynamicMass(body);
  return body;
}

// Covers the rim of a particle group with circles, one at most for each particle, and leaves out
// the inner particles. Positions are in world units here. An empty group gives null, while a
// radius that is zero, negative or not finite gives a body without fixtures.
b2Body* clsBox2DWorld::createBodyFromParticleGroup(const b2BodyDef& bodyDef, const b2FixtureDef& fixtureDef,
                                                   const stcParticleGroupView& group) {
  if (group.positions == nullptr || group.count <= 0) return nullptr;
  b2Body* body = world_.CreateBody(&bodyDef);
  // Almost the full diameter, so circles of neighbours overlap: a diameter of 0.24 gives a radius
  // of 0.228.
  const float r = group.diameter * 0.5f * 1.9f;
  if (r > 0.0f && std::isfinite(r)) {
    const std::vector<b2Vec2> positions(group.positions, group.positions + group.count);
    for (int i = 0; i < group.count; ++i) {
      // Probes 16 points on the circle, 22.5 degrees apart. One point farther than r from all
      // other particles marks the particle as rim. With r 0.228 and a single neighbour 0.2 away,
      // the probe towards it is 0.028 from it and blocked, while the opposite one is 0.428 away
      // and free.
      for (int d = 0; d < 16; ++d) {
        const float angle = static_cast<float>(d) * 22.5f * b2_pi / 180.0f;
        const b2Vec2 probe = positions[i] + r * b2Vec2(std::cos(angle), std::sin(angle));
        bool free = true;
        for (int j = 0; j < group.count && free; ++j) {
          if (j != i && b2Distance(probe, positions[j]) <= r) free = false;
        }
        if (!free) continue;
        b2CircleShape circle;
        circle.m_radius = r;
        circle.m_p = positions[i] - bodyDef.position;
        // The radius is the same for every probe, so trying the remaining directions couldn't give
        // a usable shape.
        if (!isUsableShape(circle, fixtureDef.density)) break;
        b2FixtureDef fixture = fixtureDef;
        fixture.shape = &circle;
        body->CreateFixture(&fixture);
        // One free direction is enough; going on would stack equal circles on the same particle.
        break;
      }
    }
  }
  ensureDynamicMass(body);
  return body;
}

// Copies type, position, fixtures and mass, but starts the body awake, at angle 0 and without
// velocity; copyBodyMotion brings over the rest of the motion.
b2Body* cloneBodyIntoWorld(clsBox2DWorld& targetWorld, b2Body* body) {
  b2BodyDef def;
  def.type = body->GetType();
  def.position = body->GetPosition();
  def.fixedRotation = body->IsFixedRotation();
  def.allowSleep = body->IsSleepingAllowed();
  def.angle = 0.0f;
  def.awake = true;
  def.enabled = true;
  def.bullet = false;
  def.gravityScale = 1.0f;
  b2Body* copy = targetWorld.world().CreateBody(&def);
  for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    b2FixtureDef fixture;
    // CreateFixture clones the shape, so the two bodies share none. It also puts each new fixture
    // at the head of the list, which leaves the copy's fixtures in reverse order.
    fixture.shape = f->GetShape();
    fixture.friction = f->GetFriction();
    fixture.restitution = f->GetRestitution();
    fixture.density = f->GetDensity();
    fixture.isSensor = f->IsSensor();
    fixture.filter.categoryBits = f->GetFilterData().categoryBits;
    fixture.filter.maskBits = f->GetFilterData().maskBits;
    fixture.filter.groupIndex = 0;
    b2Fixture* made = copy->CreateFixture(&fixture);
    // Keeps the link to the part the fixture was built from, so hit kinds can also be looked up on
    // the copy.
    setFixtureUserData(made, getFixtureUserData(f));
  }
  // Must follow the fixtures, since CreateFixture recomputes the mass from their densities and
  // would overwrite it.
  setBodyMassFrom(copy, body, 1.0f);
  return copy;
}

void copyBodyMotion(b2Body* target, const b2Body* source) {
  target->SetLinearVelocity(source->GetLinearVelocity());
  target->SetLinearDamping(source->GetLinearDamping());
  target->SetAngularVelocity(source->GetAngularVelocity());
  target->SetAngularDamping(source->GetAngularDamping());
  // Needs the target's world unlocked, so don't call this from a contact callback: SetTransform
  // can't be used during a step.
  target->SetTransform(source->GetPosition(), source->GetAngle());
  target->SetGravityScale(source->GetGravityScale());
}

void setBodyMass(b2Body* body, float mass) {
  if (body->GetType() != b2_dynamicBody) return;
  b2MassData data;
  body->GetMassData(&data);
  // Replaces the mass, puts the centre of mass at the body's origin and keeps the rotational
  // inertia. Box2D turns a mass of 0 or less into 1.
  const b2MassData next{mass, b2Vec2(0.0f, 0.0f), data.I};
  body->SetMassData(&next);
}

// Takes only the mass from source; the inertia stays the body's own. A source of mass 4 with
// factor 0.5 gives 2.
void setBodyMassFrom(b2Body* body, const b2Body* source, float factor) {
  b2MassData data;
  body->GetMassData(&data);
  const b2MassData next{source->GetMass() * factor, b2Vec2(0.0f, 0.0f), data.I};
  body->SetMassData(&next);
}

// Plain average of the shape centres in world pixels, not weighted by size: centres at x 1 and 3
// give 2 times PTM_RATIO. Without a counted fixture the result is (0, 0), which a caller can't
// tell from a real centre there.
b2Vec2 getFixturesCenter(const b2Body* body, bool includeSensors) {
  b2Vec2 sum(0.0f, 0.0f);
  int count = 0;
  for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    if (f->IsSensor() && !includeSensors) continue;
    sum += b2Mul(body->GetTransform(), localCentre(f->GetShape()));
    ++count;
  }
  if (count == 0) return b2Vec2(0.0f, 0.0f);
  return (PTM_RATIO / static_cast<float>(count)) * sum;
}

b2Vec2 getShapeSidePoint(const b2Fixture* fixture, int side) {
  b2Vec2 point(0.0f, 0.0f);
  const b2Shape* shape = fixture->GetShape();
  if (shape->GetType() == b2Shape::e_circle) {
    const auto* circle = static_cast<const b2CircleShape*>(shape);
    const float r = circle->m_radius * PTM_RATIO;
    point = -PTM_RATIO * circle->m_p;
    switch (side) {
      case 0: point.y += r; break;
      case 1: point.x -= r; break;
      case 2: point.y -= r; break;
      case 3: point.x += r; break;
      default: break;
    }
  } else if (shape->GetType() == b2Shape::e_polygon) {
    const auto* polygon = static_cast<const b2PolygonShape*>(shape);
    // Subtracting the centroid offsets the one contained in the fixtures' centre added at the end.
    // For an unrotated body at x 1 with one polygon, centroid 0.5 and vertex 0.25, this gives 1.5
    // - 0.5 + 0.25 = 1.25, times PTM_RATIO.
    point = -PTM_RATIO * polygon->m_centroid;
    // A triangle has no fourth vertex: that side is the centroid itself.
    if (side >= 0 && side < 4 && side < polygon->m_count) point += PTM_RATIO * polygon->m_vertices[side];
  }
  return point + getFixturesCenter(fixture->GetBody(), true);
}

// Computed from the bodies' present transforms, in the contact's own A and B order, on which the
// stored manifold depends. With no contact points Initialize returns at once and leaves out
// unchanged.
void getContactWorldManifold(const b2Contact* contact, b2WorldManifold& out) {
  const b2Fixture* a = contact->GetFixtureA();
  const b2Fixture* b = contact->GetFixtureB();
  out.Initialize(contact->GetManifold(), a->GetBody()->GetTransform(), a->GetShape()->m_radius,
                 b->GetBody()->GetTransform(), b->GetShape()->m_radius);
}

// Position is in pixels but velocity in world units. The first call also makes the world's default
// particle system.
int createLiquidParticle(clsBox2DWorld& world, float x, float y, const b2Vec2& velocity, stcParticleColor colour,
                         float lifetime) {
  stcParticleDef def;
  def.flags = PARTICLE_FLAG_FIXTURE_CONTACT_LISTENER;
  def.position = b2Vec2(x / PTM_RATIO, y / PTM_RATIO);
  def.velocity = velocity;
  // Halves the alpha, rounding down: 255 becomes 127. The parameter is a copy, so the caller's
  // colour stays as it was.
  colour.a = static_cast<std::uint8_t>(colour.a / 2);
  def.color = colour;
  def.lifetime = lifetime;
  return world.getParticleSystem()->createParticle(def);
}

}  // namespace Tavrin
