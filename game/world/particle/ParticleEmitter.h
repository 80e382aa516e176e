#pragma once
// Sprite particles: an emitter keeps a parameter block and a fixed pool of particles. A burst
// (emit, once per particle) throws particles out from a point with a random direction, distance
// and speed; each frame they move under the emitter's gravity, age, and change colour and size
// along the block's key-framed fades until twice their life has passed. Scripts edit the block
// through the manager's handles (ParticleManager.h).
//
// Random numbers come from one generator shared by every emitter and generator, seeded once, so
// a stage's particles are the same on every run. Ownership: the emitter owns its pool and holds a
// reference on the block's texture. Main thread only.
#include <array>
#include <cstdint>
#include <memory>

#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"
#include "game/world/Transition.h"
#include "game/world/WorldMath.h"

namespace Dovk::Gra {
class CGraTexWin;
}

namespace Tavrin {

class clsObject;
class clsObjectBase;
class clsParticleEmitter;
struct stcTimeScaleNode;

// The particles' random source: MT19937 seeded with 415766 on first use, its first word skipped.
// A draw is the tempered word shifted right by one, modulo 0x7FFFFFFF.
std::uint32_t particleRandomDraw();
// draw / 2147483647, in 0..1.
float particleRandom();
// Back to the state of the first use (tests).
void resetParticleRandom();

// A held texture reference: copying retains, destroying releases.
class clsTextureRef {
 public:
  clsTextureRef() = default;
  // Takes over one reference the caller holds.
  static clsTextureRef adopt(Dovk::Gra::CGraTexWin* texture);
  clsTextureRef(const clsTextureRef& other);
  clsTextureRef& operator=(const clsTextureRef& other);
  ~clsTextureRef();
  Dovk::Gra::CGraTexWin* get() const { return texture_; }
  void reset();

 private:
  Dovk::Gra::CGraTexWin* texture_ = nullptr;
};

constexpr int kParticleFadeKeys = 5;

struct stcParticleColorKey {
  int from = 0;
  int to = 0;
  float curve = 0.0f;
  int step = 0;
  std::uint32_t valueFrom = 0;
  std::uint32_t valueTo = 0;
};

struct stcParticleColorFade {
  std::uint32_t base = 0xFFFFFFFFu;
  int count = 0;
  std::array<stcParticleColorKey, kParticleFadeKeys> keys{};
};

struct stcParticleScaleKey {
  int from = 0;
  int to = 0;
  float curve = 0.0f;
  int step = 0;
  clsVector3 valueFrom{};
  clsVector3 valueTo{};
};

struct stcParticleScaleFade {
  clsVector3 base{1.0f, 1.0f, 1.0f, 1.0f};
  int count = 0;
  std::array<stcParticleScaleKey, kParticleFadeKeys> keys{};
};

// The colour of a fade at particle age t: the key with the largest from frame not above t (the
// first on ties) blends its two colours by its progress, each channel truncated; before every
// key, the base colour.
std::uint32_t evalColorFade(const stcParticleColorFade& fade, float t);
clsVector3 evalScaleFade(const stcParticleScaleFade& fade, float t);
// The progress of a key at age t, 0..1: linear, or with a step length s the distance of a speed
// multiplied by curve every s frames.
float particleFadeProgress(int from, int to, float curve, int step, float t);

// The parameter block of an emitter (and of a generator). Angles in radians, distances in pixels.
struct stcParticleParam {
  int capacity = 0;
  clsVector3 baseAngles{0.0f, 0.0f, 0.0f, 1.0f};
  clsVector3 angleSpread{0.0f, 0.0f, 0.0f, 1.0f};
  int distanceMin = 0;
  int distanceMax = 0;
  float rate = 1.0f;
  clsVector3 rangeLow{0.0f, 0.0f, 0.0f, 0.0f};
  clsVector3 rangeHigh{0.0f, 0.0f, 0.0f, 0.0f};
  float speedMin = 0.0f;
  float speedMax = 0.0f;
  float referenceSpeed = 0.0f;
  float growth = 0.0f;  // per tick; generators only
  int reserved = 0;
  clsVector3 gravity{0.0f, 0.0f, 0.0f, 1.0f};  // velocity added per tick
  float sizeMin = 1.0f;
  float sizeMax = 1.0f;
  stcParticleColorFade colorFade;
  stcParticleScaleFade scaleFade;
  int life = 0;  // a particle dies at age 2 x life
  clsTextureRef texture;
  std::array<int, 4> spriteRect{0, 0, 100, 100};  // the last two: sprite width and height
  std::array<int, 3> reservedInts{0, 0, 0};
  int blend = 2;
};

// One particle of an emitter's pool.
class clsParticle {
 public:
  clsParticle() = default;
  clsParticle(const clsParticle&) = default;
  clsParticle& operator=(const clsParticle&) = default;
  virtual ~clsParticle() = default;

  bool active = false;
  clsParticleEmitter* emitter = nullptr;
  stcFrameCounter age;
  clsVector3 drawPosition{};
  float size = 1.0f;
  clsVector3 velocity{};
  float angles[3] = {0.0f, 0.0f, 0.0f};
  float randomValues[3] = {0.0f, 0.0f, 0.0f};
  clsVector3 position{};
  stcTimeScaleNode* channel = nullptr;
};

// (d, 0, 0) turned by the three angles (x, then y, then z).
clsVector3 particleDirection(float d, float ax, float ay, float az);

class clsParticleEmitter {
 public:
  // Largest pool an emitter takes; scripts ask for the capacity.
  static constexpr int kMaxCapacity = 4096;

  // A capacity below 0 gives an empty pool, one above kMaxCapacity the largest pool. The block
  // takes texture, retained (may be null).
  clsParticleEmitter(int capacity, Dovk::Gra::CGraTexWin* texture);
  clsParticleEmitter(const clsParticleEmitter&) = delete;
  clsParticleEmitter& operator=(const clsParticleEmitter&) = delete;
  ~clsParticleEmitter();

  // One particle from the first free slot at point (pixels); nothing when every slot is in use.
  void emit(const clsVector3& point);
  // As count emits from point, at most one a free slot: each particle takes the first free slot,
  // the search going on from the slot the one before took, so the burst looks at each slot once.
  // The number of particles thrown.
  int emitBurst(const clsVector3& point, int count);
  void update();
  // The active particles as sprites, against the map camera's view position.
  void draw() const;
  // Every live particle's velocity becomes (speed, 0, 0) turned by its angles.
  void setSpeed(float speed);
  void killAll();
  // frames <= 0: at once; otherwise a tween from the current trace scale on the emitter's channel.
  void setTraceScale(float scale, float curve, int frames);
  // Writes the next key (step length 0) and counts it; false, with nothing written, when the fade
  // already holds its five keys.
  bool appendFadeKey(std::uint32_t from, std::uint32_t to, int fromFrame, int toFrame, float curve);
  bool appendFadeKey(const clsVector3& from, const clsVector3& to, int fromFrame, int toFrame, float curve);
  // Chase: the particles gather at the trace point over frames frames.
  void startChase(int frames);
  // Trace: particles are drawn relative to the object, scaled by the trace scale; null drops it.
  void setTrace(clsObject* object, const clsVector3& offset);
  // The trace point (pixels), or the last one without trace object.
  clsVector3 tracePoint() const;
  int activeCount() const;

  clsVector3 position{};
  clsVector3 previousPosition{};
  clsFade<clsVector3> rotationOffset{clsVector3{0.0f, 0.0f, 0.0f, 1.0f}};
  clsFade<clsColor> tint{clsColor{0xFFFFFFFFu}};
  stcParticleParam param;
  std::unique_ptr<clsParticle[]> particles;
  bool visible = true;
  clsObjectRef<clsObject> traceObject;
  clsVector3 traceOffset{};
  clsTransition<float> traceScaleTween;
  float traceScale = 1.0f;
  clsVector3 lastTracePoint{};
  stcFrameCounter chase;
  stcTimeScaleNode* channel = nullptr;
  bool useDepth = false;
  bool mode2D = false;

 private:
  // Throws the particle of a free slot out from point.
  void throwParticle(clsParticle& slot, const clsVector3& point);
};

// The loaded game texture of that number, retained (the caller releases it); null while it is not
// loaded. Unlike the texture table's own lookup it leaves the table as it is.
[[nodiscard]] Dovk::Gra::CGraTexWin* loadedGameTexture(int textureNumber);

// The live map camera's view position (pixels) that world drawings are placed against; (0, 0)
// without a live camera.
void particleViewPosition(float& x, float& y);

}  // namespace Tavrin
