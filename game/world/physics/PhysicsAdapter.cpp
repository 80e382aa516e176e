#include "game/world/physics/PhysicsAdapter.h"

#include <cfloat>
#include <cmath>

namespace Tavrin {

bool ensureDynamicMass(b2Body* body) {
  if (body->GetType() != b2_dynamicBody || body->GetMass() > 0.0f) return false;
  const b2MassData one{1.0f, b2Vec2(0.0f, 0.0f), 0.0f};
  body->SetMassData(&one);
  return true;
}

b2Joint* createRopeJoint(b2World& world, b2Body* bodyA, b2Body* bodyB, const b2Vec2& localAnchorA,
                         const b2Vec2& localAnchorB, float maxLength, bool collideConnected) {
  b2DistanceJointDef def;
  def.bodyA = bodyA;
  def.bodyB = bodyB;
  def.localAnchorA = localAnchorA;
  def.localAnchorB = localAnchorB;
  def.length = maxLength;
  def.minLength = 0.0f;
  def.maxLength = maxLength;
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collideConnected;
  return world.CreateJoint(&def);
}

void setRopeMaxLength(b2Joint* rope, float maxLength) {
  if (rope == nullptr || rope->GetType() != e_distanceJoint) return;
  auto* distance = static_cast<b2DistanceJoint*>(rope);
  distance->SetMaxLength(maxLength);
  // The rest length only matters to a spring, which a rope has not; keeping it within the limits
  // keeps the library's own checks quiet.
  distance->SetLength(distance->GetMaxLength());
}

b2Joint* createDistanceJoint(b2World& world, b2Body* bodyA, b2Body* bodyB, const b2Vec2& localAnchorA,
                             const b2Vec2& localAnchorB, float length, float frequencyHz, float dampingRatio,
                             bool collideConnected) {
  b2DistanceJointDef def;
  def.bodyA = bodyA;
  def.bodyB = bodyB;
  def.localAnchorA = localAnchorA;
  def.localAnchorB = localAnchorB;
  def.length = length;
  def.collideConnected = collideConnected;
  if (frequencyHz > 0.0f) {
    // A spring only acts while the length may move between the two limits.
    b2LinearStiffness(def.stiffness, def.damping, frequencyHz, dampingRatio, bodyA, bodyB);
    def.minLength = 0.0f;
    def.maxLength = FLT_MAX;
  } else {
    def.minLength = length;
    def.maxLength = length;
  }
  return world.CreateJoint(&def);
}

namespace {

// Farther out the library's sums lose every digit of a shape (10 km, a million pixels).
constexpr float kLargestCoordinate = 1.0e4f;

bool isNearEnough(const b2Vec2& p) {
  return std::fabs(p.x) <= kLargestCoordinate && std::fabs(p.y) <= kLargestCoordinate;
}

}  // namespace

bool isUsablePolygon(const b2Vec2* points, int count) {
  if (points == nullptr || count < 3 || count > b2_maxPolygonVertices) return false;
  b2Vec2 unique[b2_maxPolygonVertices];
  int n = 0;
  const float weld = 0.5f * b2_linearSlop;
  for (int i = 0; i < count; ++i) {
    if (!isNearEnough(points[i])) return false;  // also refuses what is not a number
    bool seen = false;
    for (int j = 0; j < n && !seen; ++j) seen = b2DistanceSquared(points[i], unique[j]) < weld * weld;
    if (!seen) unique[n++] = points[i];
  }
  if (n < 3) return false;
  // Some three corners must span an area clearly above the library's tolerance.
  float largest = 0.0f;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      for (int k = j + 1; k < n; ++k) {
        const float area = std::fabs(b2Cross(unique[j] - unique[i], unique[k] - unique[i])) * 0.5f;
        if (area > largest) largest = area;
      }
    }
  }
  return largest > b2_linearSlop * b2_linearSlop;
}

}  // namespace Tavrin

namespace Tavrin {

bool isUsableShape(const b2Shape& shape, float density) {
  if (shape.GetType() == b2Shape::e_circle) {
    const auto& circle = static_cast<const b2CircleShape&>(shape);
    if (!isNearEnough(circle.m_p) || !(circle.m_radius > 0.0f) || !(circle.m_radius <= kLargestCoordinate)) {
      return false;
    }
  }
  if (!(density > 0.0f)) return true;
  b2MassData mass;
  shape.ComputeMass(&mass, density);
  if (!std::isfinite(mass.mass) || !std::isfinite(mass.I) || !mass.center.IsValid()) return false;
  if (!(mass.mass > 0.0f) || !(mass.I > 0.0f)) return false;
  // Inertia about the origin less the share of the offset: what is left must stand well above the
  // rounding of float sums of the origin inertia.
  const float own = mass.I - mass.mass * b2Dot(mass.center, mass.center);
  return own > 1.0e-5f * mass.I;
}

}  // namespace Tavrin
