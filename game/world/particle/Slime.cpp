/*
 * Keeps blobs of liquid made from elastic particles, each backed by one particle group, and a
 * manager that owns them, hands out their handles and merges, splits and removes them. A slime's
 * size is a count of units: it sets the radius of the circle the particle system fills, and
 * changing it destroys the old group and makes a new one. The particles hold the true place of the
 * slime, and its object position is read back from their centre on each update unless a giant
 * carries it. Drawing takes two passes, first the particles into the slime's own target and then
 * that picture over the main scene. Requests to merge or split only set marks, which the manager
 * acts on in its update before the slimes themselves are updated.
 */
#include "game/world/particle/Slime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "game/framework/GameShaders.h"
#include "game/framework/TextureManager.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/particle/ParticleHooks.h"
#include "game/world/particle/ParticleSystem.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Gra/win/GraShaderWin.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/GraUtil/GraShaderLibrary.h"
#include "source/GraUtil/GraUtil.h"

namespace Tavrin {

namespace {

using Dovk::Framework::GraUtil::SVertexVCT;
using Dovk::Gra::Renderer::CGraRenderer;

constexpr int kParticleTexture = 300;
constexpr int kMergeSoundEntry = 72;
constexpr int kSplitSoundEntry = 71;
// In view units to each side of the old position, so the two parts of a split start 100 apart.
constexpr float kSplitOffset = 50.0f;
// The game shader slot of the overlay: kind 0 (alpha cut-out) in preset 1 (alpha blending).
constexpr int kOverlayShaderSlot = 1;
constexpr std::int32_t kAdditivePreset = 2;
constexpr std::uint32_t kAlwaysFunction = 7;

// Equals 0.49 times the root of the count, so the circle's area grows in step with the count: 4
// units give sqrt(0.9604) = 0.98 metres. A count of 0 or below gives radius 0.
float slimeRadius(int count) {
  // The squares summed one by one, as the radius has always been computed.
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) sum += 0.49f * 0.49f;
  return std::sqrt(sum);
}

// The listener and filter flags go on whatever the colour, since without them the system neither
// reports this slime's contacts nor asks about them. Colours 0 and 1 add the wall flag, which fits
// the static body that init gives them.
std::uint32_t particleFlagsOf(int colour) {
  std::uint32_t flags = PARTICLE_FLAG_ELASTIC;
  if (colour == 0 || colour == 1) flags |= PARTICLE_FLAG_WALL;
  if (colour == 2) flags |= PARTICLE_FLAG_VISCOUS;
  return flags | PARTICLE_FLAG_FIXTURE_CONTACT_LISTENER | PARTICLE_FLAG_PARTICLE_CONTACT_LISTENER |
         PARTICLE_FLAG_FIXTURE_CONTACT_FILTER | PARTICLE_FLAG_PARTICLE_CONTACT_FILTER;
}

// The part of the slime's target that a rectangle of its sprites (view pixels) lands in, in
// texture coordinates (0 to 1 across the target, v 0 at its top row), widened by two texels for
// the filtering of the picture laid over the screen; empty (u0 >= u1 or v0 >= v1) when the
// rectangle misses the target.
struct stcSlimeTargetArea {
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
};

// Projects the four corners and keeps their bounds. Clip x from -1 to 1 becomes u from 0 to 1, and
// v runs the other way, so clip y 1 becomes v 0.
stcSlimeTargetArea slimeTargetArea(const Dovk::Core::SMatrix44& projection, float left, float top, float right,
                                   float bottom, float depth) {
  constexpr float kFar = std::numeric_limits<float>::max();
  stcSlimeTargetArea area{kFar, kFar, -kFar, -kFar};
  for (const float x : {left, right}) {
    for (const float y : {top, bottom}) {
      const float* m[4] = {projection.m[0], projection.m[1], projection.m[2], projection.m[3]};
      const float clipX = x * m[0][0] + y * m[1][0] + depth * m[2][0] + m[3][0];
      const float clipY = x * m[0][1] + y * m[1][1] + depth * m[2][1] + m[3][1];
      const float clipW = x * m[0][3] + y * m[1][3] + depth * m[2][3] + m[3][3];
      // A corner at or behind the eye has no usable projection; the default area is all zeros and
      // so counts as empty.
      if (clipW <= 0.0f) return {};
      // Clip-space y up is the target's top row.
      const float u = (clipX / clipW + 1.0f) * 0.5f;
      const float v = (1.0f - clipY / clipW) * 0.5f;
      area.u0 = std::min(area.u0, u);
      area.u1 = std::max(area.u1, u);
      area.v0 = std::min(area.v0, v);
      area.v1 = std::max(area.v1, v);
    }
  }
  constexpr float kMarginTexels = 2.0f;
  // Clamping each side to one limit only is what makes a miss come out empty: a rectangle from u
  // 1.2 to 1.5 ends as u0 above 1.2 less the margin and u1 = 1, so u0 >= u1.
  area.u0 = std::max(area.u0 - kMarginTexels / clsSlime::kTargetWidth, 0.0f);
  area.u1 = std::min(area.u1 + kMarginTexels / clsSlime::kTargetWidth, 1.0f);
  area.v0 = std::max(area.v0 - kMarginTexels / clsSlime::kTargetHeight, 0.0f);
  area.v1 = std::min(area.v1 + kMarginTexels / clsSlime::kTargetHeight, 1.0f);
  return area;
}

// Returns raw storage on the frame heap: no constructor runs, so the caller must write each
// element before it is read, and the caller does not free it. Null when there is no heap or the
// count is 0.
template <class T>
T* takeFrameMemory(std::uint32_t count) {
  Dovk::Gra::CGraOnceHeap* heap = Dovk::Gra::CGraOnceHeap::s_singleton;
  if (heap == nullptr || count == 0) return nullptr;
  return static_cast<T*>(heap->memalign(32, count * static_cast<std::uint32_t>(sizeof(T))));
}

}  // namespace

// ---- clsSlime ----

clsSlime::clsSlime(int handle, const clsVector3& position, int count, int colour) : handle_(handle) {
  setShape(position, count, colour);
  removalCounter = -1;
  renderer_ = std::make_unique<CGraRenderer>();
  target_ = std::make_unique<Dovk::Gra::Renderer::CGraRenderTarget>();
  // If the target or its texture cannot be made, targetTexture_ stays empty and draw returns
  // early, while the slime still lives and moves.
  if (target_->createColorTargetSimple(0, kTargetWidth, kTargetHeight, kTargetWidth, 0, 0) >= 0 &&
      Dovk::Gra::CGraTexMgr::s_singleton != nullptr) {
    // Room enough: 19 letters, at most 11 characters of number and the closing zero make 31.
    char name[40];
    std::snprintf(name, sizeof name, "render_target_color%d", handle);
    Dovk::Gra::CGraTexWin* texture = nullptr;
    Dovk::Gra::CGraTexMgr::s_singleton->createTextureFromRenderTarget(texture, target_.get(), 0, 0, name);
    targetTexture_ = clsTextureRef::adopt(texture);
  }
}

clsSlime::~clsSlime() {
  // The qualified name calls this class's own release, as a virtual call would do in a destructor
  // anyway. The test keeps a slime that was released before its deletion, as in
  // clsSlimeManager::clear, from being released twice.
  if (!released_) clsSlime::release();
}

// Only records the values; the particles stay as they are until createGroup reads them.
void clsSlime::setShape(const clsVector3& position, int count, int colour) {
  spawnPosition_ = position;
  count_ = count;
  radius_ = slimeRadius(count);
  storedColour_ = colour;
}

void clsSlime::init(clsMap* map, int value) {
  clsObject::init(map);
  colour_ = viewColour_ = storedColour_;
  value_ = value;
  position_ = spawnPosition_;
  setLayer(kSteppedMapLayer, false);
  categoryBits_ = kCategoryBits;
  maskBits_ = kMaskBits;
  // The group comes first because the solid body is built from the positions of its particles.
  createGroup();
  if (storedColour_ <= 1) createSolidBody();
}

std::uint32_t clsSlime::particleColourWord(int colour) const {
  // A colour outside 0 to 4 takes the nearest end of the table.
  const std::uint32_t word = colorTable_[static_cast<std::size_t>(std::clamp(colour, 0, 4))];
  // Multiplies by 2/3 and rounds down, since 715827883 is 2^32 / 6 rounded up and the shift is 30
  // rather than 32: alpha 255 gives 170 and 128 gives 85. The product needs 64 bits.
  const auto alpha = static_cast<std::uint32_t>((static_cast<std::uint64_t>(word >> 24) * 715827883u) >> 30);
  return (word & 0x00FFFFFFu) | alpha << 24;
}

clsParticleSystem* clsSlime::particleSystem() const {
  clsParticleGroup* g = group();
  return g != nullptr ? g->system() : nullptr;
}

// Reads null once the group has gone for whatever reason, so callers test it each time instead of
// keeping the pointer.
clsParticleGroup* clsSlime::group() const { return group_.get(); }

// On failure group_ is left null and the slime has no particles; the other methods allow for that.
void clsSlime::createGroup() {
  clsBox2DWorld* world = getWorld();
  if (world == nullptr) return;
  clsParticleSystem* system = world->getParticleSystem();
  b2CircleShape circle;
  circle.m_radius = radius_;
  stcParticleGroupDef def;
  def.flags = particleFlagsOf(storedColour_);
  def.shape = &circle;
  // The particle system works in metres and the slime's positions in view units, PTM_RATIO of them
  // to a metre.
  def.position = b2Vec2(spawnPosition_.x / PTM_RATIO, spawnPosition_.y / PTM_RATIO);
  def.angle = 0.0f;
  def.color = particleColorOf(particleColourWord(storedColour_));
  def.owner = this;
  group_ = system->createParticleGroup(def);
  if (group_ == nullptr) return;
  // Each particle names its slime too: the world's touch tests look at particles one by one.
  void** owners = system->getUserDataBuffer();
  for (int index : group_->particles()) owners[index] = static_cast<clsObjectBase*>(this);
}

// Does nothing when the group is already gone, so it may be called twice.
void clsSlime::destroyGroup() {
  clsParticleGroup* g = group();
  group_.clear();
  if (g == nullptr) return;
  clsParticleSystem* system = g->system();
  void** owners = system->getUserDataBuffer();
  // The system holds plain addresses and, inside a step, keeps destroyed particles until the step
  // ends, so the slime takes its address back before they are destroyed.
  for (int index : g->particles()) owners[index] = nullptr;
  g->setOwner(nullptr);
  // The group was made without the flag that lets it be empty, so it goes with its last particle.
  g->destroyParticles(false);
}

void clsSlime::createSolidBody() {
  clsParticleGroup* g = group();
  clsBox2DWorld* world = getWorld();
  if (g == nullptr || world == nullptr || g->getParticleCount() == 0) return;
  std::vector<b2Vec2> positions;
  // The view refers to the positions vector, which must live until the body has been created.
  const stcParticleGroupView view = g->makeView(positions);
  b2BodyDef bodyDef;
  bodyDef.type = b2_staticBody;
  bodyDef.position = b2Vec2(position_.x / PTM_RATIO, position_.y / PTM_RATIO);
  b2FixtureDef fixtureDef;
  fixtureDef.friction = 1.0f;
  fixtureDef.restitution = 0.0f;
  fixtureDef.density = 1.0f;
  fixtureDef.isSensor = false;
  fixtureDef.filter.categoryBits = kCategoryBits;
  fixtureDef.filter.maskBits = kMaskBits;
  // In Box2D, fixtures that share a negative group index never collide with each other, whatever
  // their category and mask bits say.
  fixtureDef.filter.groupIndex = -2;
  b2Body* body = world->createBodyFromParticleGroup(bodyDef, fixtureDef, view);
  if (body != nullptr) attachBody(body);
}

void clsSlime::release() {
  // The texture was made from the target, so it is let go before the target is.
  targetTexture_.reset();
  if (target_ != nullptr) target_->releaseTargets();
  target_.reset();
  renderer_.reset();
  destroyGroup();
  clsObject::release();
}

// The plain mean of the particle positions, in metres: x values of 1, 2 and 6 give 3. An empty
// slime gives the origin, which is no real place, so callers check the particle count first.
b2Vec2 clsSlime::getCenter() const {
  clsParticleGroup* g = group();
  if (g == nullptr || g->getParticleCount() == 0) return b2Vec2(0.0f, 0.0f);
  const b2Vec2* positions = g->system()->getPositionBuffer();
  b2Vec2 sum(0.0f, 0.0f);
  for (int index : g->particles()) sum += positions[index];
  return (1.0f / static_cast<float>(g->getParticleCount())) * sum;
}

void clsSlime::rebuild(const clsVector3& position, int count, int colour) {
  // Must come before createGroup, which takes its radius, place and colour from the fields set
  // here. The handle, value and target are kept. As it makes a group, it must not run from a
  // particle callback inside a step.
  setShape(position, count, colour);
  position_ = position;
  destroyGroup();
  createGroup();
}

// True only the first time a slime is noted. The merging itself waits for the manager's update;
// the pointer is not owned, and the manager has it forgotten before that slime is deleted.
bool clsSlime::addTouching(clsSlime* other) {
  if (std::find(mergeList_.begin(), mergeList_.end(), other) != mergeList_.end()) return false;
  mergeList_.push_back(other);
  return true;
}

void clsSlime::setPosition(const clsVector3& position, bool) {
  clsParticleGroup* g = group();
  if (g != nullptr) {
    const b2Vec2 centre = getCenter();
    // One shift for all the particles keeps the slime's shape: with the centre at x = 3 m and a
    // goal of 5 m, each moves by 2 m. Velocities are left alone.
    const b2Vec2 move = b2Vec2(position.x / PTM_RATIO, position.y / PTM_RATIO) - centre;
    b2Vec2* positions = g->system()->getPositionBuffer();
    for (int index : g->particles()) positions[index] += move;
  }
  // Measured again after the move, so the stored position matches the particles; without particles
  // the position asked for is stored as it is.
  const b2Vec2 centre = getCenter();
  const clsVector3 at = g != nullptr && g->getParticleCount() > 0
                            ? clsVector3{centre.x * PTM_RATIO, centre.y * PTM_RATIO, position.z, 1.0f}
                            : position;
  spawnPosition_ = at;
  position_ = at;
}

// Replaces each particle's velocity, inner motion included. The values go in without PTM_RATIO, so
// they are metres per second.
void clsSlime::setLinearVelocity(float vx, float vy) {
  clsParticleGroup* g = group();
  if (g == nullptr) return;
  b2Vec2* velocities = g->system()->getVelocityBuffer();
  for (int index : g->particles()) velocities[index] = b2Vec2(vx, vy);
}

void clsSlime::rideOnGiant() {
  clsCharacter* giant = map_ != nullptr ? map_->getGiant() : nullptr;
  if (giant == nullptr) return;
  // Called first so that setPosition below has the last word on where the slime is.
  giant->placeLiftedObject();
  const float f = static_cast<float>(giant->getFacing());
  const clsVector3 at = giant->getPosition();
  // During the swing of his throw the slime is behind and above him; otherwise on his facing side.
  const int motion = giant->getAnimeMotion();
  const float frame = giant->getAnimeFrame();
  const bool throwing = (motion == 1100 || motion == -1100) && frame >= 24.0f && frame < 48.0f;
  // With the giant at x 500 and facing 1, the slime is at x 400 during the swing and at 520
  // otherwise.
  if (throwing) {
    setPosition(clsVector3{at.x - 100.0f * f, at.y + 200.0f, position_.z, 1.0f}, false);
  } else {
    setPosition(clsVector3{at.x + 20.0f * f, at.y - 70.0f, position_.z, 1.0f}, false);
  }
}

void clsSlime::update() {
  clsObject::update();
  if (disabled_) {
    rideOnGiant();
  } else if (group() != nullptr && group()->getParticleCount() > 0) {
    const b2Vec2 centre = getCenter();
    position_.x = centre.x * PTM_RATIO;
    position_.y = centre.y * PTM_RATIO;
    // The body does not follow the particles by itself, so it is put on their centre each time
    // with its angle kept.
    if (body_ != nullptr) body_->SetTransform(centre, body_->GetAngle());
  }
  // The rest runs only on the update in which the colour has changed.
  if (getColor() == storedColour_) return;
  storedColour_ = getColor();
  clsParticleGroup* g = group();
  // Null exactly when g is, as both come from the same reference, so the test of g covers its use
  // in the loop.
  clsParticleSystem* system = particleSystem();
  if (g != nullptr) {
    const stcParticleColor colour = particleColorOf(particleColourWord(storedColour_));
    stcParticleColor* colours = system->getColorBuffer();
    for (int index : g->particles()) colours[index] = colour;
  }
  // The pause belongs to the whole particle system, so it reaches the other particles in it and
  // not just this slime's.
  if (storedColour_ > 1) {
    destroyBody();
    if (system != nullptr) system->setPaused(false);
  } else {
    if (body_ == nullptr) createSolidBody();
    if (system != nullptr) system->setPaused(true);
  }
}

// Also draws the slime. The colour comes from its lowest-numbered particle, with that particle's
// alpha replaced by 0x80: r 0x10, g 0x20, b 0x30 give 0x80302010.
void clsSlime::syncColorFromParticles() {
  clsParticleGroup* g = group();
  if (g == nullptr) return;
  if (g->getParticleCount() > 0) {
    const stcParticleColor& c = g->system()->getColorBuffer()[g->getBufferIndex()];
    drawColour = static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
                 static_cast<std::uint32_t>(c.b) << 16 | 0x80u << 24;
  }
  draw(drawColour);
}

// Returns without drawing when any part it needs is absent, or when the main renderer is not
// inside a scene, as the second pass adds to that scene.
void clsSlime::draw(std::uint32_t colour, float sizeFactor, float depth) {
  clsParticleGroup* g = group();
  CGraRenderer* main = Dovk::Framework::GraUtil::g_graUtilRenderer;
  if (g == nullptr || g->getParticleCount() == 0 || main == nullptr || renderer_ == nullptr ||
      targetTexture_.get() == nullptr ||
      main->commandList().renderStatus_ != Dovk::Gra::Renderer::RENDER_STATUS_IN_SCENE)
    return;
  const auto* library = Dovk::Framework::GraUtil::CGraShaderLibrary::s_singleton;
  const auto* cameras = Dovk::Framework::GraUtil::CGraOrthoCameraMgr::s_singleton;
  const auto* camera = cameras != nullptr ? cameras->camera(0) : nullptr;
  if (library == nullptr || camera == nullptr || !g_gameShaders[kOverlayShaderSlot]) return;

  // The particles, as two triangles each; a frame whose heap is full shows no slime.
  const int count = g->getParticleCount();
  auto* vertices = takeFrameMemory<SVertexVCT>(static_cast<std::uint32_t>(count) * 6u);
  auto* overlay = takeFrameMemory<SVertexVCT>(4);
  if (vertices == nullptr || overlay == nullptr) return;
  float viewX = 0.0f;
  float viewY = 0.0f;
  particleViewPosition(viewX, viewY);
  clsParticleSystem* system = g->system();
  const b2Vec2* positions = system->getPositionBuffer();
  // The 2 and 0.5 cancel: half a sprite's side is one particle radius in view units, times
  // sizeFactor.
  const float half = system->getRadius() * 2.0f * 0.5f * PTM_RATIO * sizeFactor;
  SVertexVCT* v = vertices;
  // Each bound starts at the far end of the range, so the first particle sets all four.
  float left = std::numeric_limits<float>::max(), right = -left, top = left, bottom = -left;
  for (int index : g->particles()) {
    // Both axes are turned round relative to the view position: a particle 30 units beyond viewX
    // gets cx = -30.
    const float cx = -(positions[index].x * PTM_RATIO - viewX);
    const float cy = -(positions[index].y * PTM_RATIO - viewY);
    left = std::min(left, cx - half);
    right = std::max(right, cx + half);
    top = std::min(top, cy - half);
    bottom = std::max(bottom, cy + half);
    const SVertexVCT tl{cx - half, cy - half, depth, colour, 0.0f, 0.0f};
    const SVertexVCT tr{cx + half, cy - half, depth, colour, 1.0f, 0.0f};
    const SVertexVCT bl{cx - half, cy + half, depth, colour, 0.0f, 1.0f};
    const SVertexVCT br{cx + half, cy + half, depth, colour, 1.0f, 1.0f};
    *v++ = tl;
    *v++ = tr;
    *v++ = bl;
    *v++ = tr;
    *v++ = br;
    *v++ = bl;
  }
  // Only the part of the target the sprites cover is laid over the picture: the rest is clear,
  // and the cut-out would throw every one of its pixels away. A slime beyond the target is not
  // drawn at all.
  const stcSlimeTargetArea area = slimeTargetArea(camera->projection_, left, top, right, bottom, depth);
  // Leaves before the slime's renderer is touched, which saves the whole first pass.
  if (area.u0 >= area.u1 || area.v0 >= area.v1) return;

  CGraRenderer& r = *renderer_;
  r.reset();
  r.setColorRenderTarget(target_.get(), 0);
  r.setScreenClip(0, 0, kTargetWidth, kTargetHeight);
  // The whole target: the window's letterboxed viewport (in window pixels) would scale and shift
  // the picture in any window that is not exactly 960 x 544.
  r.setViewport(0, 0, kTargetWidth, kTargetHeight);
  r.clearColor_ = 0;
  r.clearDepth_ = 1.0f;
  r.clearStencil_ = 0;
  r.clearScene(true, true);
  r.beginScene();
  // The sprites all lie at one depth, and each overlapping one must add its share to the picture,
  // so none may be dropped by a depth test.
  r.renderState_.setDepthFunction(kAlwaysFunction);
  r.setStencil(kAlwaysFunction, 0, 0, 0, 0, 0);
  Dovk::Core::getIdentityMatrix(r.view_);
  // The same projection that slimeTargetArea used, so the area worked out there matches where the
  // sprites land.
  r.projection_ = camera->projection_;
  Dovk::Core::getIdentityMatrix(r.world_);
  r.matricesChanged_ = true;
  r.shaderForRenderVertex_ = library->shader(Dovk::Framework::GraUtil::PROGRAM_TEXTURE_COLOR, kAdditivePreset);
  r.vertexFormat_ = library->formatId(Dovk::Framework::GraUtil::PROGRAM_TEXTURE_COLOR);
  Dovk::Gra::CGraTexWin* particleTexture = loadedGameTexture(kParticleTexture);
  Dovk::Gra::CGraTexWin::assignRetainedHandle(r.textureUnits_[0], particleTexture);
  // Gives back the reference got from loadedGameTexture; the texture unit keeps its own.
  if (particleTexture != nullptr) Dovk::Gra::CGraTexWin::release(particleTexture);
  // Without a shader or texture the sprites are skipped, but the scene is still ended and flushed,
  // which leaves the target clear.
  if (r.shaderForRenderVertex_ && r.textureUnits_[0] != nullptr) {
    r.renderVertex(0.0f, depth, vertices, sizeof(SVertexVCT), count * 6, Dovk::Gra::Renderer::PRIMITIVE_TRIANGLE_LIST);
  }
  r.endScene();
  // Comes before the overlay is drawn, since that reads the finished picture from the target.
  r.flushAndRender();

  // The picture over the main renderer's scene, as large as the zoomed screen (the camera's
  // distance z gives orthographic camera 0 the zoom 50 / -z).
  const float f = g_mapCamera != nullptr ? std::max(-g_mapCamera->getViewPosition().z, 0.001f) / 50.0f : 1.0f;
  const float w = kTargetWidth * f / 2.0f;
  const float h = kTargetHeight * f / 2.0f;
  // Position and texture coordinate use the same fraction, so cutting the quad down neither moves
  // nor stretches the picture: u 0.25 lies at -w / 2.
  const float x0 = -w + 2.0f * w * area.u0, x1 = -w + 2.0f * w * area.u1;
  const float y0 = -h + 2.0f * h * area.v0, y1 = -h + 2.0f * h * area.v1;
  overlay[0] = SVertexVCT{x0, y0, depth, colour, area.u0, area.v0};
  overlay[1] = SVertexVCT{x1, y0, depth, colour, area.u1, area.v0};
  overlay[2] = SVertexVCT{x0, y1, depth, colour, area.u0, area.v1};
  overlay[3] = SVertexVCT{x1, y1, depth, colour, area.u1, area.v1};
  main->shaderForRenderVertex_ = g_gameShaders[kOverlayShaderSlot];
  main->vertexFormat_ = library->formatId(Dovk::Framework::GraUtil::PROGRAM_TEXTURE_COLOR);
  Dovk::Gra::CGraTexWin::assignRetainedHandle(main->textureUnits_[0], targetTexture_.get());
  main->renderVertex(0.0f, depth, overlay, sizeof(SVertexVCT), 4, Dovk::Gra::Renderer::PRIMITIVE_TRIANGLE_STRIP);
}

// ---- clsSlimeManager ----

clsSlimeManager::~clsSlimeManager() {
  for (clsSlime* slime : slimes_) delete slime;
}

// Uses the last freed handle before a new number: with 0, 1 and 2 given out and 1 freed, the next
// are 1 and then 3.
int clsSlimeManager::takeHandle() {
  if (!freeHandles_.empty()) {
    const int handle = freeHandles_.back();
    freeHandles_.pop_back();
    return handle;
  }
  return nextHandle_++;
}

int clsSlimeManager::createSlime(const stcSlimeDef& def) {
  const int handle = takeHandle();
  auto* slime = new clsSlime(handle, def.position, std::clamp(def.count, 1, kMaxCount), def.colour);
  slime->init(map, def.value);
  slimes_.push_back(slime);
  return handle;
}

// Only marks the slime; the manager's update deletes it later. Calling it again starts the
// countdown afresh.
void clsSlimeManager::removeSlime(clsSlime* slime) {
  slime->removalCounter = 0;
  slime->setRemoved(true);
  slime->setEnable(false);
}

void clsSlimeManager::destroySlime(int handle) {
  for (clsSlime* slime : slimes_) {
    if (slime->handle() == handle) removeSlime(slime);
  }
}

void clsSlimeManager::clear() {
  for (clsSlime* slime : slimes_) {
    slime->release();
    delete slime;
  }
  slimes_.clear();
  // Numbering starts again at 0, so a handle kept from before the clear may name a new slime.
  freeHandles_.clear();
  nextHandle_ = 0;
}

// A slime waiting for deletion is not found, although its handle stays taken until it is deleted.
clsSlime* clsSlimeManager::findSlime(int handle) const {
  for (clsSlime* slime : slimes_) {
    if (slime->handle() == handle && !slime->isRemoved()) return slime;
  }
  return nullptr;
}

void clsSlimeManager::update() {
  for (auto it = slimes_.begin(); it != slimes_.end();) {
    clsSlime* slime = *it;
    // A slime marked as removed without removeSlime starts from -1 instead of 0 and so stays one
    // update longer.
    if (slime->isRemoved() && ++slime->removalCounter >= kRemovalUpdates) {
      freeHandles_.push_back(slime->handle());
      // Nobody absorbs a slime that is about to go.
      for (clsSlime* other : slimes_) other->forgetTouching(slime);
      slime->release();
      delete slime;
      it = slimes_.erase(it);
    } else {
      ++it;
    }
  }
  for (clsSlime* slime : slimes_) {
    if (slime->isMerged()) continue;
    for (clsSlime* other : slime->mergeList()) {
      // When two slimes list the same third one, the first in the list absorbs it and the second
      // skips it here, so its units are added once.
      if (other->isRemoved()) continue;
      // The absorbing slime keeps its place and colour. Its count is read afresh for each one
      // absorbed, so touching slimes add up: 3 with 2 and then 1 gives 6, unless kMaxCount is
      // lower.
      slime->rebuild(slime->getPosition(), std::min(slime->count() + other->count(), kMaxCount), slime->storedColor());
      removeSlime(other);
      postSoundTableEvent(*slime, kMergeSoundEntry);
    }
    slime->clearMergeList();
  }
  // The parts made below are appended and not visited in this pass. Indices are used because
  // push_back can move the vector's storage.
  const std::size_t before = slimes_.size();
  for (std::size_t i = 0; i < before; ++i) {
    clsSlime* slime = slimes_[i];
    if (slime->splitRequest && slime->count() >= 2) {
      const clsVector3 at = slime->getPosition();
      const int n = slime->count();
      const int colour = slime->storedColor();
      // The old slime, with its handle, keeps one unit and the new one takes the rest: 5 becomes 1
      // and 4. Place, count and colour were copied above because rebuild overwrites them.
      slime->rebuild(clsVector3{at.x + kSplitOffset, at.y, at.z, 1.0f}, 1, colour);
      auto* part = new clsSlime(takeHandle(), clsVector3{at.x - kSplitOffset, at.y, at.z, 1.0f}, n - 1, colour);
      part->init(map, slime->value());
      slimes_.push_back(part);
      postSoundTableEvent(*slime, kSplitSoundEntry);
    }
    // Cleared even when the slime was too small to split, so a request does not wait for it to
    // grow.
    slime->splitRequest = false;
  }
  for (clsSlime* slime : slimes_) slime->update();
}

clsSlimeManager& getSlimeManager() {
  // The initialiser runs once, on the first call, so the hooks are installed once and after the
  // manager exists. installSlimeManagerHooks must not call getSlimeManager, which would enter this
  // initialisation again before it is done.
  static clsSlimeManager& manager = []() -> clsSlimeManager& {
    static clsSlimeManager built;
    installSlimeManagerHooks();
    return built;
  }();
  return manager;
}

}  // namespace Tavrin
