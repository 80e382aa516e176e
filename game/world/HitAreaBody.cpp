#include "game/world/HitAreaBody.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/world/Box2DWorld.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

namespace {

constexpr float kBodyPolygonRadius = 0.01f;
// A part tree that leads back into itself (a child or a nested set naming an ancestor) must not
// recurse without end, nor a tree of shared branches multiply the work: the depth and the number
// of parts visited for one body are bounded.
constexpr int kMaxDepth = 32;
constexpr int kMaxVisits = 4096;

struct stcPartTransform {
  float angle = 0.0f;  // degrees
  float x = 0.0f;
  float y = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
};

// Weight of key n in percent at share s of the way from key k, by k's interpolation type.
double lerpWeight(const stcHitAreaKey& k, double s) {
  const double u = 1.0 - s;
  const double e = k.lerpParam;
  switch (k.lerp) {
    case 0:
    case 1: return 0.0;
    case 3: return (1.0 - std::pow(u, e / 10.0 + 1.0)) * 100.0;
    case 4: return std::pow(s, e / 10.0 + 1.0) * 100.0;
    // With parameter 0 both curves become the straight line, their limit.
    case 5: return e == 0.0 ? s * 100.0 : (1.0 - (std::pow(e + 1.0, u) - 1.0) / e) * 100.0;
    case 6: return e == 0.0 ? s * 100.0 : ((std::pow(e + 1.0, s) - 1.0) / e) * 100.0;
    default: return s * 100.0;
  }
}

class clsHitAreaBuilder {
 public:
  clsHitAreaBuilder(const stcHitAreaSource& source, b2Body* body, const b2FixtureDef& fixtureDef, float mirror,
                    float scaleX, float scaleY)
      : source_(source), body_(body), fixtureDef_(fixtureDef), mirror_(mirror), scaleX_(scaleX), scaleY_(scaleY) {}

  void build(const stcHitAreaSet& set, int partIndex, const stcPartTransform& parent, int depth) {
    if (depth > kMaxDepth || visits_ >= kMaxVisits) return;
    // Siblings iteratively: a long chain of siblings must not use the stack.
    std::vector<int> chain;
    for (int p = partIndex; p >= 0 && p < static_cast<int>(set.parts.size()) && chain.size() <= set.parts.size();
         p = set.parts[static_cast<std::size_t>(p)].nextSibling) {
      chain.push_back(p);
    }
    // The next sibling is built before the part itself.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) buildOne(set, *it, parent, depth);
  }

 private:
  void buildOne(const stcHitAreaSet& set, int partIndex, const stcPartTransform& parent, int depth) {
    if (++visits_ > kMaxVisits) return;
    const stcHitAreaPart& part = set.parts[static_cast<std::size_t>(partIndex)];
    stcHitAreaKey key;
    const bool hasKey = hitAreaKeyAt(set, part, source_.frame, key);
    stcPartTransform child = parent;
    if (hasKey) {
      const float a = parent.angle * kRadiansPerDegree;
      const float x = key.x * parent.scaleX;
      const float y = key.y * parent.scaleY;
      child.angle = parent.angle + (parent.scaleX < 0.0f ? -key.rotation : key.rotation);
      child.x = parent.x + mirror_ * (-x * std::cos(a) + y * std::sin(a));
      child.y = parent.y + (-x * std::sin(a) - y * std::cos(a));
      child.scaleX = key.scaleX * parent.scaleX / 100.0f;
      child.scaleY = key.scaleY * parent.scaleY / 100.0f;
    }
    if (part.firstChild >= 0) build(set, part.firstChild, child, depth + 1);
    if (!hasKey) return;
    if (key.resource >= 0 && source_.bankSet) {
      if (const stcHitAreaSet* nested = source_.bankSet(key.resource)) {
        if (const stcHitAreaSequence* sequence = nested->findSequence(key.animeId)) {
          build(*nested, sequence->rootPart, child, depth + 1);
          return;
        }
      }
    }
    makeFixture(part, key, child);
  }

  void makeFixture(const stcHitAreaPart& part, const stcHitAreaKey& key, const stcPartTransform& child) {
    b2FixtureDef def = fixtureDef_;
    setFixtureDefUserData(def,
                          const_cast<void*>(part.record != nullptr ? part.record : static_cast<const void*>(&part)));
    def.isSensor = key.hitBit != 0 ? true : fixtureDef_.isSensor;
    if (key.hitType == 1) {
      if (key.width == 0 || key.height == 0) return;
      const float w = key.width;
      const float h = key.height;
      const b2Vec2 corners[4] = {{key.pivotX, key.pivotY},
                                 {key.pivotX - w, key.pivotY},
                                 {key.pivotX - w, key.pivotY - h},
                                 {key.pivotX, key.pivotY - h}};
      const float b = child.angle * kRadiansPerDegree;
      b2Vec2 vertices[4];
      for (int i = 0; i < 4; ++i) {
        const float cx = corners[i].x * child.scaleX;
        const float cy = corners[i].y * child.scaleY;
        const float rx = cx * std::cos(b) - cy * std::sin(b);
        const float ry = cx * std::sin(b) + cy * std::cos(b);
        vertices[i] = b2Vec2((mirror_ * rx + child.x) * scaleX_ / 100.0f, (ry + child.y) * scaleY_ / 100.0f);
      }
      // A part scaled to nothing simply has no shape this frame.
      char what[32];
      std::snprintf(what, sizeof what, "hit area \"%.8s\"", part.tag);
      b2PolygonShape shape;
      if (!setPolygonShape(shape, vertices, 4, kBodyPolygonRadius, what)) return;
      if (!isUsableShape(shape, def.density)) return;
      def.shape = &shape;
      body_->CreateFixture(&def);
    } else if (key.hitType == 2 || key.hitType == 3) {
      b2CircleShape shape;
      shape.m_p = b2Vec2(child.x * scaleX_ / 100.0f, child.y * scaleY_ / 100.0f);
      // A mirrored part or body keeps its size: the sizes of the scales count, as for a box.
      shape.m_radius = static_cast<float>(key.width) *
                       std::min(std::fabs(scaleX_ * child.scaleX), std::fabs(scaleY_ * child.scaleY)) * 0.5f / 100.0f;
      // An empty radius (a vanished part, or no width) is no shape for the library.
      if (!(shape.m_radius > 0.0f) || !std::isfinite(shape.m_radius) || !std::isfinite(shape.m_p.x) ||
          !std::isfinite(shape.m_p.y) || !isUsableShape(shape, def.density)) {
        return;
      }
      def.shape = &shape;
      body_->CreateFixture(&def);
    }
  }

  const stcHitAreaSource& source_;
  b2Body* body_;
  const b2FixtureDef& fixtureDef_;
  float mirror_;
  float scaleX_;
  float scaleY_;
  int visits_ = 0;
};

}  // namespace

const stcHitAreaSequence* stcHitAreaSet::findSequence(int id) const {
  for (const stcHitAreaSequence& sequence : sequences) {
    if (sequence.id == id) return &sequence;
  }
  return nullptr;
}

bool hitAreaKeyAt(const stcHitAreaSet& set, const stcHitAreaPart& part, float f, stcHitAreaKey& out) {
  if (part.keyCount == 0) return false;
  const std::size_t first = part.firstKey;
  if (first >= set.keys.size()) return false;
  const std::size_t count = std::min<std::size_t>(part.keyCount, set.keys.size() - first);
  const stcHitAreaKey* keys = &set.keys[first];
  out = keys[0];
  for (std::size_t i = 1; i < count; ++i) {
    const stcHitAreaKey& next = keys[i];
    if (static_cast<float>(next.frame) == f) {
      out = next;
      return true;
    }
    if (static_cast<float>(next.frame) > f) {
      const stcHitAreaKey& k = keys[i - 1];
      // Before the first key's frame the first key stands.
      const double s = std::clamp(
          (std::trunc(static_cast<double>(f)) - k.frame) / (static_cast<double>(next.frame) - k.frame), 0.0, 1.0);
      double w = lerpWeight(k, s);
      // A frame that is not a number weighs nothing: the earlier key stands.
      if (!std::isfinite(w)) w = 0.0;
      const auto mix = [w](double a, double b) { return (a * (100.0 - w) + b * w) / 100.0; };
      out = k;
      out.x = static_cast<float>(mix(k.x, next.x));
      out.y = static_cast<float>(mix(k.y, next.y));
      out.width = static_cast<std::int16_t>(mix(k.width, next.width));
      out.height = static_cast<std::int16_t>(mix(k.height, next.height));
      out.scaleX = static_cast<float>(mix(k.scaleX, next.scaleX));
      out.scaleY = static_cast<float>(mix(k.scaleY, next.scaleY));
      out.rotation = static_cast<float>(mix(k.rotation, next.rotation));
      return true;
    }
    out = next;
  }
  return true;
}

b2Body* clsBox2DWorld::createBodyFromHitArea(const stcHitAreaSource& source, const b2BodyDef& bodyDef,
                                             const b2FixtureDef& fixtureDef, float scaleX, float scaleY) {
  b2Body* body = world_.CreateBody(&bodyDef);
  const stcHitAreaSequence* sequence =
      source.set == nullptr ? nullptr : source.set->findSequence(std::abs(source.motion));
  if (sequence != nullptr) {
    float mirror = source.motion >= 0 ? 1.0f : -1.0f;
    if (scaleX < 0.0f) {
      scaleX = -scaleX;
      mirror = -mirror;
    }
    clsHitAreaBuilder builder(source, body, fixtureDef, mirror, scaleX, scaleY);
    builder.build(*source.set, sequence->rootPart, stcPartTransform{}, 0);
  }
  ensureDynamicMass(body);
  return body;
}

}  // namespace Tavrin
