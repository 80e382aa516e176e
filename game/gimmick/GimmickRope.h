#pragma once
// The two joint gimmicks. The rope (kind 3) hangs between two objects: two small end bodies
// pinned to their targets by revolute joints and kept at most the rope's length apart, with a
// chain of points between them simulated on its own (position-based, on time channel B) and
// drawn with rope texture 1000; the shadow hits the band around the chain. The pulley (kind 4)
// joins two other gimmicks with a pulley joint and is otherwise nothing.
//
// Ownership: the rope's first end body is the gimmick's own body; the second belongs to the rope
// and goes with its release. Joints belong to the physics world and go with either of their
// bodies, so the rope never follows a joint pointer without finding it on a live body first.
// Main thread only; the map owns the gimmicks.
#include <vector>

#include "game/framework/DrawBuffers.h"
#include "game/gimmick/Gimmick.h"
#include "game/world/physics/PhysicsAdapter.h"

namespace Tavrin {

// One point of the rope's chain, in pixels.
struct stcRopeNode {
  b2Vec2 position{0.0f, 0.0f};
  b2Vec2 previous{0.0f, 0.0f};  // the position after the last integration
  b2Vec2 velocity{0.0f, 0.0f};  // pixels per frame
};

struct stcBandVertex {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// One drawn segment of the rope: a quad from `position` along its width, turned by angle.
struct stcRopeQuad {
  stcSpriteVector position;
  float angle = 0.0f;
  float width = 0.0f;
};

// Segments of a rope are limited so that outside data cannot ask for unbounded memory or work.
constexpr int kMaxRopeSegments = 1000;
constexpr int kMaxRopeIterations = 64;
constexpr int kRopeTexture = 1000;
// Pixels across the drawn rope quad that lie on the chain's side of its line.
constexpr float kRopeQuadPivot = 3.0f;
// The shadow hit band is this much wider than the rope.
constexpr float kRopeBandMargin = 32.0f;
constexpr unsigned kRopeSegmentsLine = 180;

class clsMapGimmick_Joint_Rope : public clsGimmick {
 public:
  ~clsMapGimmick_Joint_Rope() override;
  void setup() override;
  void release() override;
  void update() override;
  void preStep() override;
  bool hitTestShadow(int* outIndex, const clsVector3& point) const override;
  void init(clsMap* map, const stcMapGimmick* record) override;
  void draw() override;

  // Pins endBody with its centre on the target's body at the anchor (pixels in the target body's
  // frame); the joint, or null without a target body.
  b2Joint* attachEnd(clsObject* target, b2Body* endBody, int anchorX, int anchorY);
  // Ends whose target's body no longer holds their joint (it was rebuilt) are pinned again; a cut
  // end stays free.
  void reattachEnds();
  // Two vertices per node, width apart across the chain.
  void buildBand(float width, std::vector<stcBandVertex>& out) const;
  // The drawn segments for the chain's points as seen on screen (camera offsets, not negated).
  std::vector<stcRopeQuad> segmentQuads(const std::vector<stcBandVertex>& points) const;

  // The end joint of end 0 or 1 when it still holds its end body (null when cut or lost); cutting
  // destroys it.
  b2Joint* endJoint(int end) const;
  bool cutEnd(int end);
  // The body at end 0 (the gimmick's own) or 1.
  b2Body* endBody(int end) const { return end == 0 ? getBody() : endBodyB; }

  b2Body* endBodyB = nullptr;
  // The joints that pin the ends to their targets, by name: a target's body that is rebuilt takes
  // its joint with it, and another joint may take its address.
  stcJointName endJointA;
  stcJointName endJointB;
  // Made with the two end bodies and gone with either; kept for inspection, never followed.
  b2Joint* ropeJoint = nullptr;
  std::vector<stcRopeNode> nodes;
  std::vector<stcBandVertex> hitBand;
  float segmentLength = 0.0f;
  float ropeWidth = 0.0f;
  std::int32_t segmentCount = 0;
  std::int32_t nodeCount = 0;
  float endMass = 0.0f;
  std::int32_t iterations = 1;

 private:
  b2Body* makeEndBody(clsBox2DWorld& world);
  void constrainChain();

  // The world the end bodies were made in (the map's, so it outlives the rope).
  clsBox2DWorld* endWorld_ = nullptr;
};

class clsMapGimmick_Joint_Pulley : public clsGimmick {
 public:
  void setup() override;
  // Only the gimmick's own draw: the pulley shows nothing of itself.
  void draw() override { clsGimmick::draw(); }

  // Made once at set-up; it belongs to the world and goes with either body, so it is only read
  // while both gimmicks keep their bodies.
  b2Joint* pulleyJoint = nullptr;
};

// True when the joint the name names is one of body's joints (without touching the joint itself).
bool bodyHasJoint(const b2Body* body, const stcJointName& joint);

}  // namespace Tavrin
