#include "game/world/physics/PhysicsAdapter.h"

#include <cfloat>
#include <cmath>

#include "source/Core/Debug/DebugPrint.h"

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

ePolygonCheck checkPolygon(const b2Vec2* points, int count) {
  if (points == nullptr || count < 3 || count > b2_maxPolygonVertices) return POLYGON_DEGENERATE;
  // The library's own steps, in its own float arithmetic, so that the same points give the same
  // answer: welding, the gift-wrapped hull, its edges and its area.
  b2Vec2 ps[b2_maxPolygonVertices];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (!isNearEnough(points[i])) return POLYGON_REFUSED;  // also refuses what is not a number
    bool unique = true;
    for (int j = 0; j < n && unique; ++j) {
      unique = !(b2DistanceSquared(points[i], ps[j]) < ((0.5f * b2_linearSlop) * (0.5f * b2_linearSlop)));
    }
    if (unique) ps[n++] = points[i];
  }
  // Every corner welded onto two or fewer: a part scaled to nothing, no shape this frame.
  if (n < 3) return POLYGON_DEGENERATE;
  int i0 = 0;
  float x0 = ps[0].x;
  for (int i = 1; i < n; ++i) {
    const float x = ps[i].x;
    if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
      i0 = i;
      x0 = x;
    }
  }
  int hull[b2_maxPolygonVertices];
  int m = 0;
  int ih = i0;
  for (;;) {
    // Nearly collinear corners can keep the wrap from closing; the library stops on it here.
    if (m >= b2_maxPolygonVertices) return POLYGON_REFUSED;
    hull[m] = ih;
    int ie = 0;
    for (int j = 1; j < n; ++j) {
      if (ie == ih) {
        ie = j;
        continue;
      }
      const b2Vec2 r = ps[ie] - ps[hull[m]];
      const b2Vec2 v = ps[j] - ps[hull[m]];
      const float c = b2Cross(r, v);
      if (c < 0.0f) ie = j;
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  if (m < 3) return POLYGON_REFUSED;
  b2Vec2 hullPoints[b2_maxPolygonVertices];
  for (int i = 0; i < m; ++i) hullPoints[i] = ps[hull[i]];
  for (int i = 0; i < m; ++i) {
    const b2Vec2 edge = hullPoints[i + 1 < m ? i + 1 : 0] - hullPoints[i];
    if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon)) return POLYGON_REFUSED;
  }
  // The area of the hull as the library sums it for the centroid and the mass (from the first
  // corner). It must stand clearly above the library's tolerance of b2_epsilon: a sliver that
  // passes by a rounding error is no shape to collide with either.
  const b2Vec2 s = hullPoints[0];
  float area = 0.0f;
  for (int i = 0; i < m; ++i) {
    const b2Vec2 e1 = hullPoints[i] - s;
    const b2Vec2 e2 = (i + 1 < m ? hullPoints[i + 1] : hullPoints[0]) - s;
    area += 0.5f * b2Cross(e1, e2);
  }
  return area > b2_linearSlop * b2_linearSlop ? POLYGON_USABLE : POLYGON_REFUSED;
}

bool isUsablePolygon(const b2Vec2* points, int count) { return checkPolygon(points, count) == POLYGON_USABLE; }

bool setPolygonShape(b2PolygonShape& shape, const b2Vec2* points, int count, float radius, const char* what) {
  const ePolygonCheck check = checkPolygon(points, count);
  if (check == POLYGON_REFUSED) {
    Dovk::Core::debugPrintf("%s: a polygon the physics library cannot take is left out\n", what);
  }
  if (check != POLYGON_USABLE) return false;
  shape.Set(points, count);
  shape.m_radius = radius;
  return true;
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

stcJointName nameJoint(b2Joint* joint) {
  // Never 0, which a joint nobody named carries; never given twice.
  static std::uintptr_t nextStamp = 1;
  if (joint == nullptr) return {};
  std::uintptr_t& stamp = joint->GetUserData().pointer;
  if (stamp == 0) stamp = nextStamp++;
  return stcJointName{joint, stamp};
}

b2Joint* findNamedJoint(const b2Body* body, const stcJointName& name) {
  if (body == nullptr || name.joint == nullptr) return nullptr;
  for (const b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next) {
    if (edge->joint == name.joint) return edge->joint->GetUserData().pointer == name.stamp ? edge->joint : nullptr;
  }
  return nullptr;
}

}  // namespace Tavrin
