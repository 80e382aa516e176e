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

bool isUsablePolygon(const b2Vec2* points, int count) {
  if (points == nullptr || count < 3 || count > b2_maxPolygonVertices) return false;
  b2Vec2 unique[b2_maxPolygonVertices];
  int n = 0;
  const float weld = 0.5f * b2_linearSlop;
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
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
