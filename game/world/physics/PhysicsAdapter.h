#pragma once
// The game's thin layer over the rigid-body library (Box2D 2.4.1). Everything the world, the
// objects and the gimmicks need of a body, a fixture or a joint that the library spells
// differently from what the game expects goes through here, so the rest of the game never
// depends on those differences:
// - owners: a body's or fixture's user data is one pointer (the owner object, the animation part
//   of a fixture, ...), read and written as such; a joint's holds the stamp of its name (below);
// - bodies are switched on and off with setBodyActive;
// - a dynamic body always has a mass: one whose fixtures give it none gets mass 1 and does not
//   rotate (ensureDynamicMass; the builders and the world's step apply it);
// - the rope joint is a distance joint with only a maximum length, and distance springs are given
//   as frequency and damping ratio;
// - polygons that the library would stop on (checkPolygon, as its own polygon set-up decides) are
//   never handed to it: setPolygonShape refuses them with a report on the debug output.
// Main thread only, and never while the world is inside its step (see clsBox2DWorld::isLocked).
#include <box2d/box2d.h>

#include <cstdint>

namespace Tavrin {

constexpr float PTM_RATIO = 100.0f;  // pixels per physics metre

inline void* getBodyUserData(const b2Body* body) {
  return reinterpret_cast<void*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}
inline void setBodyUserData(b2Body* body, void* data) {
  body->GetUserData().pointer = reinterpret_cast<std::uintptr_t>(data);
}
inline void* getFixtureUserData(const b2Fixture* fixture) {
  return reinterpret_cast<void*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}
inline void setFixtureUserData(b2Fixture* fixture, void* data) {
  fixture->GetUserData().pointer = reinterpret_cast<std::uintptr_t>(data);
}
inline void* getFixtureDefUserData(const b2FixtureDef& def) { return reinterpret_cast<void*>(def.userData.pointer); }
inline void setFixtureDefUserData(b2FixtureDef& def, void* data) {
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(data);
}
inline void setBodyDefUserData(b2BodyDef& def, void* data) {
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(data);
}

// What names one joint across frames. The library frees a joint with either of its bodies without
// telling whoever keeps it, and a joint made later may take its address: a holder keeps the joint's
// name, the address with a stamp the joint carries in its user data from the time it was named, and
// finds the joint through a body that may still hold it, never following the address itself.
struct stcJointName {
  const b2Joint* joint = nullptr;
  std::uintptr_t stamp = 0;
  bool empty() const { return joint == nullptr; }
};
// The joint's name, stamping it when it has none yet; an empty name for null.
stcJointName nameJoint(b2Joint* joint);
// The joint the name names when body holds it still; null when it is gone (also when a later joint
// has its address) or body is null.
b2Joint* findNamedJoint(const b2Body* body, const stcJointName& name);

// A body taken out of the simulation keeps its state and comes back with it.
inline void setBodyActive(b2Body* body, bool active) { body->SetEnabled(active); }
inline bool isBodyActive(const b2Body* body) { return body->IsEnabled(); }

// A dynamic body with mass 0 (no fixture with density) gets mass 1 at its origin and no rotation;
// true when it was changed.
bool ensureDynamicMass(b2Body* body);

// A rope: bodyA's and bodyB's anchors stay at most maxLength apart and may come closer.
b2Joint* createRopeJoint(b2World& world, b2Body* bodyA, b2Body* bodyB, const b2Vec2& localAnchorA,
                         const b2Vec2& localAnchorB, float maxLength, bool collideConnected);
// A rope made by createRopeJoint takes a new maximum length (at least its minimum); nothing for a
// joint of another kind.
void setRopeMaxLength(b2Joint* rope, float maxLength);
// A distance joint of the given rest length. frequencyHz 0 keeps the length rigid; above 0 the
// anchors are held by a spring of that frequency and damping ratio that may stretch and shrink.
b2Joint* createDistanceJoint(b2World& world, b2Body* bodyA, b2Body* bodyB, const b2Vec2& localAnchorA,
                             const b2Vec2& localAnchorB, float length, float frequencyHz, float dampingRatio,
                             bool collideConnected);

// What b2PolygonShape::Set would make of points (metres): the library keeps its assertions, so
// points it refuses must never reach it. It welds corners closer than half its linear slop, wraps
// the rest in a convex hull, and stops on a hull of fewer than three corners, one that does not
// close within its corner limit, a zero-length edge or an area at or below b2_epsilon.
enum ePolygonCheck {
  POLYGON_USABLE,      // the library takes it, with an area above its linear slop squared
  POLYGON_DEGENERATE,  // fewer than three corners after welding (a shape scaled to nothing)
  POLYGON_REFUSED,     // corners the library would stop on, or beyond 10 km, or not numbers
};
ePolygonCheck checkPolygon(const b2Vec2* points, int count);
// checkPolygon gives POLYGON_USABLE.
bool isUsablePolygon(const b2Vec2* points, int count);
// The one way the game makes a polygon shape: shape = the convex polygon of points with the
// radius when checkPolygon allows it. A degenerate polygon is quietly no shape; one the library
// would stop on is reported on the debug output, naming what it was for. False without a shape.
bool setPolygonShape(b2PolygonShape& shape, const b2Vec2* points, int count, float radius, const char* what);
// True when a fixture of this shape and density can join a body without the library stopping on
// it: a circle lies within 10 km and has a radius above 0; with density, the shape has a finite
// mass and inertia, and an inertia about its own centre that rounding cannot cancel when the body
// centres its inertia (a shape far smaller than its distance from the body's origin fails).
bool isUsableShape(const b2Shape& shape, float density);

}  // namespace Tavrin
