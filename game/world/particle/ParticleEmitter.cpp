/*
 * Runs pools of sprite particles from throw to draw. A throw fills a free slot from the parameter
 * block and the shared random stream; update then moves and ages the active slots and frees those
 * past their life, and draw works out colour and scale from each age without storing them. The
 * block is read anew at each of these steps, so edits to gravity, life or fades also reach
 * particles already in flight. Tracing changes only where a particle is drawn, while a chase
 * changes its real position.
 */
#include "game/world/particle/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "game/framework/TextureManager.h"
#include "game/world/Box2DWorld.h"
#include "game/world/MapCamera.h"
#include "game/world/Object.h"
#include "game/world/TimeChannels.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraUtil.h"

namespace Tavrin {

namespace {

constexpr std::uint32_t kParticleSeed = 415766u;

std::mt19937& particleGenerator() {
  static std::mt19937 generator = [] {
    std::mt19937 g(kParticleSeed);
    // Our stream skips the first word of the first block.
    g.discard(1);
    return g;
  }();
  return generator;
}

float lerp(float a, float b, float p) { return a + (b - a) * p; }

// The distance a speed covers in x frames when it is multiplied by c every s frames.
double steppedDistance(double x, double c, int s) {
  // Counts the steps begun, the last perhaps only in part. For x = 25, s = 10, c = 0.5: n = 3, the
  // full steps sum to 1 + 0.5 + 0.25 = 1.75, and the missing half of the third takes off 0.5 x
  // 0.25, leaving 1.625. The unit is steps, not frames, which cancels out in the caller's ratio. c
  // = 1 needs its own case because the sum formula would divide 0 by 0.
  const double n = std::trunc((x - 1.0) / s) + 1.0;
  const double geometric = c == 1.0 ? n : (1.0 - std::pow(c, n)) / (1.0 - c);
  return geometric - (n - x / s) * std::pow(c, n - 1.0);
}

template <class Fade>
int chooseKey(const Fade& fade, float t) {
  // The count is clamped because the block can be edited from outside and may hold a number beyond
  // the array.
  const int count = std::clamp(fade.count, 0, kParticleFadeKeys);
  int chosen = -1;
  for (int i = 0; i < count; ++i) {
    const auto& key = fade.keys[static_cast<std::size_t>(i)];
    if (static_cast<float>(key.from) > t) continue;
    // Keys may stand in any order. With from frames 0, 30, 30 and t = 40 the second key wins, as
    // an equal from does not replace it. A key stays chosen after its to frame until a later one
    // begins, so its end value holds across gaps.
    if (chosen < 0 || key.from > fade.keys[static_cast<std::size_t>(chosen)].from) chosen = i;
  }
  return chosen;
}

std::uint32_t multiplyTint(std::uint32_t colour, std::uint32_t tint) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t c = colour >> shift & 0xFFu;
    const std::uint32_t t = tint >> shift & 0xFFu;
    // The product is at most 255 x 255, so the quotient fits its byte and cannot spill into the
    // next channel. A tint byte of 255 changes nothing; 200 with 128 gives 100.
    out |= (c * t / 255u) << shift;
  }
  return out;
}

}  // namespace

std::uint32_t particleRandomDraw() { return (particleGenerator()() >> 1) % 0x7FFFFFFFu; }

// The divisor and the largest draws both round to 2^31 as floats, so the result can be exactly 1.
float particleRandom() { return static_cast<float>(particleRandomDraw()) / 2147483647.0f; }

void resetParticleRandom() {
  // Must repeat the steps of particleGenerator's first use, the skipped word included, or the
  // stream after a reset would differ from a fresh one.
  particleGenerator().seed(kParticleSeed);
  particleGenerator().discard(1);
}

clsTextureRef clsTextureRef::adopt(Dovk::Gra::CGraTexWin* texture) {
  clsTextureRef ref;
  ref.texture_ = texture;
  return ref;
}

clsTextureRef::clsTextureRef(const clsTextureRef& other) : texture_(other.texture_) {
  if (texture_ != nullptr) Dovk::Gra::CGraTexWin::retain(texture_);
}

clsTextureRef& clsTextureRef::operator=(const clsTextureRef& other) {
  if (this != &other) Dovk::Gra::CGraTexWin::assignRetainedHandleFrom(texture_, other.texture_);
  return *this;
}

clsTextureRef::~clsTextureRef() { reset(); }

void clsTextureRef::reset() {
  if (texture_ != nullptr) Dovk::Gra::CGraTexWin::release(texture_);
  // Clearing the pointer keeps a second reset, or the destructor after a reset, from releasing the
  // same reference twice.
  texture_ = nullptr;
}

// curve counts only when step is not 0. A linear key from 10 to 30 is at 0.25 at t = 15; with from
// 0, to 30, step 10 and curve 0.5, t = 25 gives 1.625 / 1.75, about 0.93. A key without length, or
// with a stepped distance of 0, counts as finished.
float particleFadeProgress(int from, int to, float curve, int step, float t) {
  double progress = 1.0;
  if (step == 0) {
    if (to != from) progress = (static_cast<double>(t) - from) / (static_cast<double>(to) - from);
  } else {
    const double whole = steppedDistance(static_cast<double>(to) - from, curve, step);
    const double part = steppedDistance(static_cast<double>(t) - from, curve, step);
    if (whole != 0.0 && std::isfinite(whole)) progress = part / whole;
  }
  // clamp lets NaN through, and the colour fade would then convert it to an integer, which is
  // undefined.
  if (!std::isfinite(progress)) progress = 1.0;
  return static_cast<float>(std::clamp(progress, 0.0, 1.0));
}

std::uint32_t evalColorFade(const stcParticleColorFade& fade, float t) {
  const int index = chooseKey(fade, t);
  if (index < 0) return fade.base;
  const stcParticleColorKey& key = fade.keys[static_cast<std::size_t>(index)];
  const float p = particleFadeProgress(key.from, key.to, key.curve, key.step, t);
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float a = static_cast<float>(key.valueFrom >> shift & 0xFFu);
    const float b = static_cast<float>(key.valueTo >> shift & 0xFFu);
    const auto channel = static_cast<std::uint32_t>(std::clamp(lerp(a, b, p), 0.0f, 255.0f));
    out |= channel << shift;
  }
  return out;
}

clsVector3 evalScaleFade(const stcParticleScaleFade& fade, float t) {
  const int index = chooseKey(fade, t);
  if (index < 0) return fade.base;
  const stcParticleScaleKey& key = fade.keys[static_cast<std::size_t>(index)];
  const float p = particleFadeProgress(key.from, key.to, key.curve, key.step, t);
  return clsVector3{lerp(key.valueFrom.x, key.valueTo.x, p), lerp(key.valueFrom.y, key.valueTo.y, p),
                    lerp(key.valueFrom.z, key.valueTo.z, p), lerp(key.valueFrom.w, key.valueTo.w, p)};
}

// The turn about x comes first and leaves a vector along x unchanged, so only ay and az steer the
// result. w goes in as 0 and is set to 1 afterwards to make it a point again.
clsVector3 particleDirection(float d, float ax, float ay, float az) {
  clsVector3 out;
  vec3RotateEuler(clsVector3{d, 0.0f, 0.0f, 0.0f}, ax, ay, az, out);
  out.w = 1.0f;
  return out;
}

Dovk::Gra::CGraTexWin* loadedGameTexture(int textureNumber) {
  const stcTextureEntry* entry = getTextureManager().findEntry(textureResolveId(textureNumber));
  if (entry == nullptr || entry->texture == nullptr) return nullptr;
  Dovk::Gra::CGraTexWin::retain(entry->texture);
  return entry->texture;
}

void particleViewPosition(float& x, float& y) {
  const clsVector3 view = g_mapCamera != nullptr ? g_mapCamera->getViewPosition() : clsVector3{};
  x = view.x;
  y = view.y;
}

clsParticleEmitter::clsParticleEmitter(int capacity, Dovk::Gra::CGraTexWin* texture)
    : channel(&g_timeChannels[TIME_CHANNEL_GAME]) {
  // Every loop over the pool runs to param.capacity, so it must never grow beyond the size
  // allocated here.
  param.capacity = std::clamp(capacity, 0, kMaxCapacity);
  // adopt takes over a reference without counting one, so the emitter's own is added first; the
  // caller keeps and still has to release its own.
  if (texture != nullptr) Dovk::Gra::CGraTexWin::retain(texture);
  param.texture = clsTextureRef::adopt(texture);
  particles = std::make_unique<clsParticle[]>(static_cast<std::size_t>(param.capacity));
  for (int i = 0; i < param.capacity; ++i) particles[static_cast<std::size_t>(i)].emitter = this;
  // The tween writes straight into this object's member. That, like the particles' emitter
  // pointers, holds only while the emitter stays at its address, which the deleted copy operations
  // support.
  traceScaleTween.output = &traceScale;
  traceScaleTween.counter.channel = channel;
  chase.channel = channel;
}

clsParticleEmitter::~clsParticleEmitter() = default;

void clsParticleEmitter::emit(const clsVector3& point) { static_cast<void>(emitBurst(point, 1)); }

// With slots 0 and 2 of four in use, a burst of 3 fills slots 1 and 3 and returns 2. A count of 0
// or less throws nothing.
int clsParticleEmitter::emitBurst(const clsVector3& point, int count) {
  int thrown = 0;
  for (int i = 0; i < param.capacity && thrown < count; ++i) {
    clsParticle& slot = particles[static_cast<std::size_t>(i)];
    if (slot.active) continue;
    throwParticle(slot, point);
    ++thrown;
  }
  return thrown;
}

// Takes nine draws from the shared stream in a fixed order: three angles, distance, speed, three
// range values, size. A spread of 0 still uses its draw. Adding, dropping or reordering one
// changes every particle thrown afterwards, by this emitter or another.
void clsParticleEmitter::throwParticle(clsParticle& slot, const clsVector3& point) {
  const clsVector3& offset = rotationOffset.get();
  const float base[3] = {param.baseAngles.x + offset.x, param.baseAngles.y + offset.y, param.baseAngles.z + offset.z};
  const float spread[3] = {param.angleSpread.x, param.angleSpread.y, param.angleSpread.z};
  for (int axis = 0; axis < 3; ++axis)
    slot.angles[axis] = base[axis] - spread[axis] / 2.0f + particleRandom() * spread[axis];
  const float distance = static_cast<float>(param.distanceMin) +
                         particleRandom() * static_cast<float>(param.distanceMax - param.distanceMin);
  const clsVector3 away = particleDirection(distance, slot.angles[0], slot.angles[1], slot.angles[2]);
  slot.position = clsVector3{point.x + away.x, point.y + away.y, point.z + away.z, 1.0f};
  slot.drawPosition = slot.position;
  const float speed = param.speedMin + particleRandom() * (param.speedMax - param.speedMin);
  // The same angles as for the start offset, so with positive distance and speed the particle
  // flies straight away from point.
  slot.velocity = particleDirection(speed, slot.angles[0], slot.angles[1], slot.angles[2]);
  slot.randomValues[0] = lerp(param.rangeLow.x, param.rangeHigh.x, particleRandom());
  slot.randomValues[1] = lerp(param.rangeLow.y, param.rangeHigh.y, particleRandom());
  slot.randomValues[2] = lerp(param.rangeLow.z, param.rangeHigh.z, particleRandom());
  slot.size = param.sizeMin + particleRandom() * (param.sizeMax - param.sizeMin);
  slot.channel = channel;
  slot.age.start(channel, -1.0f);
  slot.active = true;
}

// A body with fixtures gives x and y from their centre, while z still comes from the object. The
// last point is returned as stored, without adding the offset again.
clsVector3 clsParticleEmitter::tracePoint() const {
  if (traceObject == nullptr) return lastTracePoint;
  clsVector3 point = traceObject->getPosition();
  const b2Body* body = traceObject->getBody();
  if (body != nullptr && body->GetFixtureList() != nullptr) {
    const b2Vec2 centre = getFixturesCenter(body, true);
    point.x = centre.x;
    point.y = centre.y;
  }
  return clsVector3{point.x + traceOffset.x, point.y + traceOffset.y, point.z + traceOffset.z, 1.0f};
}

void clsParticleEmitter::update() {
  // A removed object is let go before anything else reads it, with its position kept for a chase
  // that is still running.
  if (traceObject != nullptr && traceObject->isRemoved()) {
    lastTracePoint = traceObject->getPosition();
    traceObject = nullptr;
  }
  const bool tracing = traceObject != nullptr;
  const clsVector3 trace = tracing ? tracePoint() : clsVector3{};
  // Kept for the frames after: an object freed without a removal leaves no place to read.
  if (tracing) lastTracePoint = trace;
  const float doubleLife = 2.0f * static_cast<float>(param.life);
  for (int i = 0; i < param.capacity; ++i) {
    clsParticle& p = particles[static_cast<std::size_t>(i)];
    if (!p.active) continue;
    // Gravity is added only on a tick of the particle's channel; a particle without a channel gets
    // it on every update.
    if (p.channel == nullptr || p.channel->tick) {
      p.velocity.x += param.gravity.x * 0.5f;
      p.velocity.y += param.gravity.y * 0.5f;
      p.velocity.z += param.gravity.z * 0.5f;
    }
    const float q = calcTimeScale(p.channel);
    // The guard avoids dividing by 0: at a scale of 0 or below the particle stays in place. A
    // velocity of 8 at q = 2 moves it 2 pixels.
    if (q > 0.0f) {
      p.position.x += p.velocity.x * 0.5f / q;
      p.position.y += p.velocity.y * 0.5f / q;
      p.position.z += p.velocity.z * 0.5f / q;
    }
    if (tracing) {
      // With the trace point at 100, a position of 140 and a scale of 0.5, the particle is drawn
      // at 120. position itself is left alone, so the scaling does not build up from frame to
      // frame.
      p.drawPosition =
          clsVector3{trace.x + (p.position.x - trace.x) * traceScale, trace.y + (p.position.y - trace.y) * traceScale,
                     trace.z + (p.position.z - trace.z) * traceScale, 1.0f};
    } else {
      p.drawPosition = p.position;
    }
    p.age.step();
    if (p.age.frame >= doubleLife) p.active = false;
  }
  // Runs after the loop, so the new trace scale shows from the next update on.
  traceScaleTween.update();
  if (chase.running) {
    const float a = calcTimeScale(channel);
    // The + 1 counts the current frame. With end frame 10, frame 7 and a = 1, four moves remain
    // and a quarter of the way is taken, then a third, a half and the rest: equal steps toward a
    // resting target, which is reached at the end frame. The cap at 1 prevents overshooting when
    // less than one frame remains.
    const float remaining = (chase.endFrame - chase.frame) * a + 1.0f;
    const clsVector3 target = tracePoint();
    const float share = remaining > 0.0f ? std::min(1.0f / remaining, 1.0f) : 1.0f;
    for (int i = 0; i < param.capacity; ++i) {
      clsParticle& p = particles[static_cast<std::size_t>(i)];
      if (!p.active) continue;
      p.position.x += (target.x - p.position.x) * share;
      p.position.y += (target.y - p.position.y) * share;
      p.position.z += (target.z - p.position.z) * share;
    }
    chase.step();
  }
  previousPosition = position;
}

void clsParticleEmitter::draw() const {
  if (!visible) return;
  float viewX = 0.0f;
  float viewY = 0.0f;
  particleViewPosition(viewX, viewY);
  const float w = static_cast<float>(param.spriteRect[2]);
  const float h = static_cast<float>(param.spriteRect[3]);
  for (int i = 0; i < param.capacity; ++i) {
    const clsParticle& p = particles[static_cast<std::size_t>(i)];
    if (!p.active) continue;
    const std::uint32_t colour = multiplyTint(evalColorFade(param.colorFade, p.age.frame), tint.get().value);
    const clsVector3 scale = evalScaleFade(param.scaleFade, p.age.frame);
    const float sx = scale.x * p.size;
    const float sy = scale.y * p.size;
    const float cx = p.drawPosition.x - viewX;
    const float cy = p.drawPosition.y - viewY;
    const float depth = useDepth ? p.drawPosition.z : 0.0f;
    const std::uint32_t corners[4] = {colour, colour, colour, colour};
    // The scaled sprite is centred on the particle: half its size is added to the view-relative
    // position and the sum is negated. Width 100, sx 0.5 and cx 200 give -225.
    Dovk::Framework::GraUtil::drawSprite(param.texture.get(), -(w * sx / 2.0f + cx), -(h * sy / 2.0f + cy), depth,
                                         w * sx, h * sy, 0.0f, 0.0f, 1.0f, 1.0f, corners, param.blend);
  }
}

void clsParticleEmitter::setSpeed(float speed) {
  for (int i = 0; i < param.capacity; ++i) {
    clsParticle& p = particles[static_cast<std::size_t>(i)];
    // Rebuilt from the angles of the throw, so whatever gravity has added to the velocity so far
    // is lost.
    if (p.active) p.velocity = particleDirection(speed, p.angles[0], p.angles[1], p.angles[2]);
  }
}

void clsParticleEmitter::killAll() {
  for (int i = 0; i < param.capacity; ++i) particles[static_cast<std::size_t>(i)].active = false;
}

void clsParticleEmitter::setTraceScale(float scale, float curve, int frames) {
  if (frames <= 0) {
    traceScale = scale;
    // A tween still running would overwrite the new scale at the next update.
    traceScaleTween.counter.running = false;
    return;
  }
  // Starting from the current value lets a new tween replace a running one without a jump.
  traceScaleTween.play(traceScale, scale, curve, frames, channel);
}

bool clsParticleEmitter::appendFadeKey(std::uint32_t from, std::uint32_t to, int fromFrame, int toFrame, float curve) {
  stcParticleColorFade& fade = param.colorFade;
  // A count outside the array, negative included, is refused before it is used as an index. Since
  // the latest begun key is chosen by its from frame, keys may be appended in any order.
  if (fade.count < 0 || fade.count >= kParticleFadeKeys) return false;
  fade.keys[static_cast<std::size_t>(fade.count)] = stcParticleColorKey{fromFrame, toFrame, curve, 0, from, to};
  ++fade.count;
  return true;
}

bool clsParticleEmitter::appendFadeKey(const clsVector3& from, const clsVector3& to, int fromFrame, int toFrame,
                                       float curve) {
  stcParticleScaleFade& fade = param.scaleFade;
  if (fade.count < 0 || fade.count >= kParticleFadeKeys) return false;
  fade.keys[static_cast<std::size_t>(fade.count)] = stcParticleScaleKey{fromFrame, toFrame, curve, 0, from, to};
  ++fade.count;
  return true;
}

void clsParticleEmitter::startChase(int frames) { chase.start(channel, static_cast<float>(frames)); }

void clsParticleEmitter::setTrace(clsObject* object, const clsVector3& offset) {
  traceObject = object;
  // Dropping the object keeps the offset, the scale and the last trace point, which a chase then
  // goes on using as its target.
  if (object != nullptr) {
    traceOffset = offset;
    traceScale = 1.0f;
  }
}

int clsParticleEmitter::activeCount() const {
  int count = 0;
  for (int i = 0; i < param.capacity; ++i) count += particles[static_cast<std::size_t>(i)].active ? 1 : 0;
  return count;
}

}  // namespace Tavrin
