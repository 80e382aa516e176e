/*
 * Builds ropes and pulleys out of Box2D joints and runs the rope's visible chain beside the
 * physics. init makes the two end bodies, and setup pins them to their targets, ties them together
 * and lays the nodes evenly between them. From then on control runs one way: preStep copies the
 * body centres into the first and last node and moves and constrains the chain, while nothing in
 * the chain pushes back on the bodies. update repairs lost end joints and rebuilds the hit band
 * that hitTestShadow reads, and draw turns the same nodes into textured quads. Bodies and joints
 * are in metres, nodes and bands in pixels, so values crossing over go through PTM_RATIO.
 */
#include "game/gimmick/GimmickRope.h"

#include <cmath>
#include <numbers>

#include "game/framework/TextureManager.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"
#include "platform/kernel/RuntimeAssert.h"
#include "source/Gra/win/GraTexWin.h"

namespace Tavrin {

namespace {

// Share of a node's movement between ticks that survives as velocity: 10 pixels become 9.95 before
// gravity is taken off.
constexpr float kRopeDamping = 0.995f;
constexpr float kRopeGravity = 0.98f;  // pixels per frame, each tick
constexpr float kEndBodyHalfSize = 5.0f;

b2Vec2 centreInPixels(const b2Body* body) { return PTM_RATIO * body->GetWorldCenter(); }

// The place of a local point of a body's frame given in pixels, in metres.
b2Vec2 bodyPoint(const b2Body* body, std::int32_t x, std::int32_t y) {
  return b2Mul(body->GetTransform(), b2Vec2(static_cast<float>(x) / PTM_RATIO, static_cast<float>(y) / PTM_RATIO));
}

}  // namespace

bool bodyHasJoint(const b2Body* body, const stcJointName& joint) { return findNamedJoint(body, joint) != nullptr; }

// ---- rope ----

clsMapGimmick_Joint_Rope::~clsMapGimmick_Joint_Rope() = default;

// Both ends start at the gimmick's own place; attachEnd moves an end once its target is known.
// endMass must be set before this runs, since it serves as the density here.
b2Body* clsMapGimmick_Joint_Rope::makeEndBody(clsBox2DWorld& world) {
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.allowSleep = false;
  def.awake = true;
  def.fixedRotation = false;
  def.gravityScale = 1.0f;
  setBodyDefUserData(def, this);
  b2FixtureDef fixture;
  // A sensor with empty category and mask bits touches nothing, so the end takes part in the
  // physics through its joints alone.
  fixture.isSensor = true;
  fixture.friction = 1.0f;
  fixture.restitution = 0.0f;
  fixture.density = endMass;
  fixture.filter.categoryBits = 0;
  fixture.filter.maskBits = 0;
  const b2Vec2 square[4] = {b2Vec2(kEndBodyHalfSize, -kEndBodyHalfSize), b2Vec2(kEndBodyHalfSize, kEndBodyHalfSize),
                            b2Vec2(-kEndBodyHalfSize, kEndBodyHalfSize), b2Vec2(-kEndBodyHalfSize, -kEndBodyHalfSize)};
  return world.createQuadBody(def, fixture, square, position_.x, position_.y);
}

void clsMapGimmick_Joint_Rope::init(clsMap* map, const stcMapGimmick* record) {
  clsGimmick::init(map, record);
  segmentCount = record->getRequiredArg(2);
  // The count sizes the node and band buffers below, so it is checked before any allocation. With
  // 0 nodes the loops over the chain do nothing and preStep and draw return early.
  if (segmentCount < 1 || segmentCount > kMaxRopeSegments) {
    // A count no stage can mean: the rope keeps its ends but has no chain.
    platform::runtimeAssertionReport("segmentCount > 0 && segmentCount <= kMaxRopeSegments", kGimmickReportSource,
                                     kRopeSegmentsLine);
    segmentCount = 0;
    nodeCount = 0;
  } else {
    nodeCount = segmentCount + 1;
  }
  nodes.clear();
  nodes.reserve(static_cast<std::size_t>(nodeCount));
  // Two vertices per node: 9 segments give 10 nodes and 20 vertices.
  hitBand.assign(static_cast<std::size_t>(nodeCount) * 2, stcBandVertex{});
  // The record holds hundredths, so a stored 250 is a mass of 2.5.
  endMass = static_cast<float>(record->mass) / 100.0f;
  iterations = isArgSet(record->args[3]) ? record->args[3] : 1;
  // Only the upper end is limited; a count of 0 or less makes constrainChain skip its length
  // passes and still update the velocities.
  if (iterations > kMaxRopeIterations) iterations = kMaxRopeIterations;
  endJointA = {};
  endJointB = {};
  ropeJoint = nullptr;
  endBodyB = nullptr;
  clsBox2DWorld* world = getWorld();
  if (world == nullptr) return;
  b2Body* bodyA = makeEndBody(*world);
  endBodyB = makeEndBody(*world);
  endWorld_ = world;
  // The first end becomes the gimmick's own body, which is why endBody(0) answers with getBody().
  // The second stays in endBodyB and has to be destroyed by release.
  setBody(bodyA, false);
}

b2Joint* clsMapGimmick_Joint_Rope::attachEnd(clsObject* target, b2Body* endBody, int anchorX, int anchorY) {
  b2Body* targetBody = target != nullptr ? target->getBody() : nullptr;
  if (targetBody == nullptr || endBody == nullptr) return nullptr;
  // A joint needs two bodies of one world.
  if (targetBody == endBody || targetBody->GetWorld() != endBody->GetWorld()) return nullptr;
  // Box2D reports a mass of 0 for static bodies, so an end pinned to one falls back on the
  // record's mass.
  if (targetBody->GetMass() > 0.0f) {
    setBodyMassFrom(endBody, targetBody, 1.0f);
  } else {
    setBodyMass(endBody, endMass);
  }
  // The end must be moved before Initialize, which derives both local anchors from where the
  // bodies stand at that moment. In the other order the pin would sit at the end's old place.
  endBody->SetTransform(bodyPoint(targetBody, anchorX, anchorY), 0.0f);
  b2RevoluteJointDef def;
  def.Initialize(targetBody, endBody, endBody->GetWorldCenter());
  return endBody->GetWorld()->CreateJoint(&def);
}

void clsMapGimmick_Joint_Rope::setup() {
  clsGimmick::setup();
  // Each end reads three arguments from here: target id, anchor x and anchor y. End 0 uses 4, 5
  // and 6, end 1 uses 7, 8 and 9; reattachEnds relies on the same layout.
  const int targetArg[2] = {4, 7};
  stcJointName* joints[2] = {&endJointA, &endJointB};
  for (int end = 0; end < 2; ++end) {
    const int a = targetArg[end];
    clsObject* target = findGimmick(record_->getRequiredArg(a));
    const std::int32_t anchorX = record_->getRequiredArg(a + 1);
    const std::int32_t anchorY = record_->getRequiredArg(a + 2);
    b2Body* body = endBody(end);
    if (target != nullptr && target->getBody() != nullptr) {
      *joints[end] = nameJoint(attachEnd(target, body, anchorX, anchorY));
    } else if (body != nullptr && body->GetType() == b2_dynamicBody) {
      setBodyMass(body, endMass);
    }
  }
  ropeWidth = static_cast<float>(record_->getRequiredArg(0));
  b2Body* bodyA = endBody(0);
  if (bodyA == nullptr || endBodyB == nullptr) return;
  // Measured after the loop above, because attachEnd has moved the end bodies to their anchors by
  // now.
  const b2Vec2 pA = centreInPixels(bodyA);
  const b2Vec2 pB = centreInPixels(endBodyB);
  const float d = (pA - pB).Length();
  if (isArgSet(record_->args[1])) {
    segmentLength = static_cast<float>(record_->args[1]);
  } else if (nodeCount > 0) {
    // Whole pixels, cut as a float: ends as far apart as any stored position stay a number.
    segmentLength = std::trunc(d / static_cast<float>(nodeCount));
  }
  // The limit is the straight distance between the ends at set-up, converted to metres. It does
  // not depend on segmentLength, which shapes the simulated chain alone.
  ropeJoint = createRopeJoint(*bodyA->GetWorld(), bodyA, endBodyB, b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f),
                              d / PTM_RATIO, false);
  nodes.clear();
  for (int i = 0; i < nodeCount; ++i) {
    // Five nodes get t = 0, 0.25, 0.5, 0.75 and 1. A chain that exists has at least two nodes, so
    // the divisor is never 0.
    const float t = static_cast<float>(i) / static_cast<float>(nodeCount - 1);
    stcRopeNode node;
    node.position = pA + t * (pB - pA);
    // Equal positions mean the chain starts at rest.
    node.previous = node.position;
    nodes.push_back(node);
  }
}

void clsMapGimmick_Joint_Rope::release() {
  // Destroying the body also destroys the joints on it, so the joint names and ropeJoint are
  // cleared with it.
  if (endBodyB != nullptr && endWorld_ != nullptr) endWorld_->destroyBody(endBodyB);
  endBodyB = nullptr;
  endJointA = {};
  endJointB = {};
  ropeJoint = nullptr;
  endWorld_ = nullptr;
  clsGimmick::release();
}

void clsMapGimmick_Joint_Rope::update() {
  clsGimmick::update();
  reattachEnds();
  buildBand(ropeWidth + kRopeBandMargin, hitBand);
}

void clsMapGimmick_Joint_Rope::reattachEnds() {
  if (record_ == nullptr) return;
  const int targetArg[2] = {4, 7};
  stcJointName* joints[2] = {&endJointA, &endJointB};
  for (int end = 0; end < 2; ++end) {
    stcJointName& joint = *joints[end];
    // An empty name marks an end that was cut or never pinned, and it must be left alone;
    // otherwise a cut rope would tie itself back on at the next update.
    if (joint.empty()) continue;
    const int a = targetArg[end];
    clsObject* target = findGimmick(record_->args[a]);
    const b2Body* targetBody = target != nullptr ? target->getBody() : nullptr;
    if (targetBody != nullptr && bodyHasJoint(targetBody, joint)) continue;
    joint = nameJoint(attachEnd(target, endBody(end), record_->args[a + 1], record_->args[a + 2]));
  }
}

b2Joint* clsMapGimmick_Joint_Rope::endJoint(int end) const {
  // endBody treats any number but 0 as end 1, so other numbers are turned away here first.
  if (end != 0 && end != 1) return nullptr;
  return findNamedJoint(endBody(end), end == 0 ? endJointA : endJointB);
}

bool clsMapGimmick_Joint_Rope::cutEnd(int end) {
  b2Joint* joint = endJoint(end);
  if (joint == nullptr) return false;
  endBody(end)->GetWorld()->DestroyJoint(joint);
  (end == 0 ? endJointA : endJointB) = {};
  return true;
}

void clsMapGimmick_Joint_Rope::preStep() {
  clsGimmick::preStep();
  if (nodes.size() < 2) return;
  const float s = calcTimeScale(&g_timeChannels[TIME_CHANNEL_B]);
  if (const b2Body* a = endBody(0)) nodes.front().position = centreInPixels(a);
  if (endBodyB != nullptr) nodes.back().position = centreInPixels(endBodyB);
  // The velocity is spread over the time scale: at s = 4 a step adds a quarter of it. At s = 0 the
  // step is left out, which also avoids the division.
  if (s > 0.0f) {
    for (stcRopeNode& node : nodes) node.position += (1.0f / s) * node.velocity;
  }
  // Lengths and velocities are settled on ticks of the channel only; between ticks the nodes just
  // drift along their last velocity.
  if (g_timeChannels[TIME_CHANNEL_B].tick) constrainChain();
}

void clsMapGimmick_Joint_Rope::constrainChain() {
  const int last = static_cast<int>(nodes.size()) - 1;
  for (int pass = 0; pass < iterations; ++pass) {
    for (int j = 1; j <= last; ++j) {
      const b2Vec2 delta = nodes[j].position - nodes[j - 1].position;
      const float len = delta.Length();
      // Points that practically coincide have no usable direction, and dividing by their distance
      // could give infinities.
      const b2Vec2 dir = len < 1.1920929e-07f ? delta : (1.0f / len) * delta;
      // Links resist stretching but not slackness, so the chain can sag and fold.
      if (len <= segmentLength) continue;
      const b2Vec2 corr = delta - segmentLength * dir;
      // The first and last nodes belong to the end bodies, so their inner neighbour takes the
      // whole correction. Between inner nodes it is halved: with segmentLength 20 and nodes 30
      // apart, each moves 5 towards the other.
      if (j == 1) {
        nodes[1].position -= corr;
      } else if (j == last) {
        nodes[j - 1].position += corr;
      } else {
        nodes[j].position -= 0.5f * corr;
        nodes[j - 1].position += 0.5f * corr;
      }
    }
  }
  for (int i = 1; i < last; ++i) {
    stcRopeNode& node = nodes[i];
    // Velocity comes from the corrected position, so whatever the length passes took away is not
    // carried into the next tick. previous must be updated after this line.
    node.velocity = kRopeDamping * (node.position - node.previous);
    node.velocity.y -= kRopeGravity;
    node.previous = node.position;
  }
}

void clsMapGimmick_Joint_Rope::buildBand(float width, std::vector<stcBandVertex>& out) const {
  const std::size_t n = nodes.size();
  if (n < 2) return;
  if (out.size() < 2 * n) out.resize(2 * n);
  const auto unit = [](b2Vec2 v) {
    v.Normalize();
    return v;
  };
  for (std::size_t i = 0; i < n; ++i) {
    b2Vec2 direction;
    if (i == 0) {
      direction = nodes[1].position - nodes[0].position;
    } else if (i == n - 1) {
      direction = nodes[i].position - nodes[i - 1].position;
    } else {
      // Both directions are made unit length first, so a long segment does not outweigh a short
      // one. Going (1, 0) then (0, 1) gives (1, 1), and the band's edge runs along the bisector of
      // the bend.
      direction = unit(nodes[i].position - nodes[i - 1].position) + unit(nodes[i + 1].position - nodes[i].position);
    }
    const float normal = std::atan2(direction.y, direction.x) + std::numbers::pi_v<float> / 2.0f;
    const b2Vec2 side = (width / 2.0f) * b2Vec2(std::cos(normal), std::sin(normal));
    const b2Vec2 p = nodes[i].position;
    // Even vertices lie to the left of the chain's direction, odd ones to the right; hitTestShadow
    // depends on this order.
    out[2 * i] = stcBandVertex{p.x + side.x, p.y + side.y, position_.z};
    out[2 * i + 1] = stcBandVertex{p.x - side.x, p.y - side.y, position_.z};
  }
}

bool clsMapGimmick_Joint_Rope::hitTestShadow(int* outIndex, const clsVector3& point) const {
  if (!canCallByShadow() || nodes.empty()) return false;
  const double px = point.x;
  const double py = point.y;
  for (int i = 0; i < segmentCount; ++i) {
    const std::size_t first = 2 * static_cast<std::size_t>(i);
    if (first + 3 >= hitBand.size()) break;
    // The last two vertices are swapped to walk round the outline instead of crossing it. This
    // winding makes the side value positive for points inside. Truncation lets a point slightly
    // outside pass too, as -0.7 becomes 0.
    const stcBandVertex quad[4] = {hitBand[first], hitBand[first + 1], hitBand[first + 3], hitBand[first + 2]};
    bool inside = true;
    for (int e = 0; e < 4 && inside; ++e) {
      const stcBandVertex& a = quad[e];
      const stcBandVertex& b = quad[(e + 1) % 4];
      const double side = (static_cast<double>(b.y) - py) * a.x + (static_cast<double>(a.y) - b.y) * px +
                          (py - static_cast<double>(a.y)) * b.x;
      // The side test is taken in whole units, as the stages were laid out with it.
      inside = std::trunc(side) >= 0.0;
    }
    if (inside) {
      if (outIndex != nullptr) *outIndex = i;
      return true;
    }
  }
  return false;
}

std::vector<stcRopeQuad> clsMapGimmick_Joint_Rope::segmentQuads(const std::vector<stcBandVertex>& points) const {
  std::vector<stcRopeQuad> quads;
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Pictures stand at the negated point; the quad runs from one point to the next along its
    // width.
    const float ax = -points[i - 1].x;
    // For points (0, 0) and (3, 4) the differences are -3 and -4, and the width is 5. N points
    // give N - 1 quads.
    const float ay = -points[i - 1].y;
    const float dx = -points[i].x - ax;
    const float dy = -points[i].y - ay;
    stcRopeQuad quad;
    quad.position = stcSpriteVector{ax, ay, points[i - 1].z, 1.0f};
    quad.angle = std::atan2(dy, dx);
    quad.width = std::sqrt(dx * dx + dy * dy);
    quads.push_back(quad);
  }
  return quads;
}

void clsMapGimmick_Joint_Rope::draw() {
  clsGimmick::draw();
  if (nodes.size() < 2) return;
  // A copy is converted, because the nodes must stay in world pixels for the simulation.
  std::vector<stcBandVertex> points(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    points[i] = stcBandVertex{nodes[i].position.x, nodes[i].position.y, position_.z};
  }
  if (map_ != nullptr && map_->camera() != nullptr) {
    map_->camera()->toCameraOffsets(&points[0].x, &points[0].x, static_cast<int>(points.size()));
  }
  // The texture stays referenced while the rope draws with it.
  Dovk::Gra::CGraTexWin* texture = getTextureManager().getTexture(kRopeTexture);
  if (texture == nullptr) return;
  // The drawn thickness is the texture's height; ropeWidth affects the hit band only.
  const float thickness = static_cast<float>(texture->height_);
  for (const stcRopeQuad& quad : segmentQuads(points)) {
    drawRotatedQuad(quad.position, quad.angle, quad.width, texture, thickness, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f,
                    kRopeQuadPivot);
  }
  // Balances getTexture above; a new early return after the null check would have to release it as
  // well.
  Dovk::Gra::CGraTexWin::release(texture);
}

// ---- pulley ----

void clsMapGimmick_Joint_Pulley::setup() {
  // A pulley is nothing but its joint: no triggers, actions, start state or parent.
  std::int32_t a[12];
  // Arguments 2 to 4 are the first gimmick's id and anchor, 5 to 7 the second's, and 8 to 11 the
  // two ground points.
  for (int i = 0; i < 12; ++i) a[i] = record_->getRequiredArg(i);
  clsObject* gimmickA = findGimmick(a[2]);
  clsObject* gimmickB = findGimmick(a[5]);
  b2Body* bodyA = gimmickA != nullptr ? gimmickA->getBody() : nullptr;
  b2Body* bodyB = gimmickB != nullptr ? gimmickB->getBody() : nullptr;
  clsBox2DWorld* world = getWorld();
  if (bodyA == nullptr || bodyB == nullptr || world == nullptr) return;
  // The joint joins two different bodies of the pulley's own world.
  if (bodyA == bodyB || bodyA->GetWorld() != &world->world() || bodyB->GetWorld() != &world->world()) return;
  const auto metres = [](std::int32_t x, std::int32_t y) {
    return b2Vec2(static_cast<float>(x) / PTM_RATIO, static_cast<float>(y) / PTM_RATIO);
  };
  // Ground points are fixed places in the world, while the anchors below are given in each body's
  // frame and follow its position and angle.
  const b2Vec2 groundA = metres(a[8], a[9]);
  const b2Vec2 groundB = metres(a[10], a[11]);
  const b2Vec2 anchorA = bodyPoint(bodyA, a[3], a[4]);
  const b2Vec2 anchorB = bodyPoint(bodyB, a[6], a[7]);
  b2PulleyJointDef def;
  // At ratio 1 the two rope lengths keep their present sum: from 100 and 60 pixels, pulling the
  // first to 130 leaves 30 for the second.
  def.Initialize(bodyA, bodyB, groundA, groundB, anchorA, anchorB, 1.0f);
  pulleyJoint = world->world().CreateJoint(&def);
}

}  // namespace Tavrin
