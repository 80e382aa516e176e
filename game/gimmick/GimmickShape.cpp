#include "game/gimmick/GimmickShape.h"

#include <numbers>

#include "game/world/Box2DWorld.h"

namespace Tavrin {

namespace {

// Body modes of the record: 0 static, 1 dynamic, 2 static sensor, 3 dynamic sensor.
bool isDynamicMode(int mode) { return mode == 1 || mode == 3; }
bool isSensorMode(int mode) { return mode == 2 || mode == 3; }

float negated(std::int32_t stored) { return -static_cast<float>(stored); }

}  // namespace

bool shapeCorners(const stcMapGimmick& record, b2Vec2 (&out)[4]) {
  // Packed records are read member by member, never through pointers.
  const auto p = [&record](int i) -> std::int32_t { return record.points[i]; };
  if (record.shapeType == SHAPE_TYPE_BOX) {
    const float x1 = static_cast<float>(p(2));
    const float y1 = static_cast<float>(p(3));
    out[0] = b2Vec2(0.0f, 0.0f);
    out[1] = b2Vec2(-x1, 0.0f);
    out[2] = b2Vec2(-x1, -y1);
    out[3] = b2Vec2(0.0f, -y1);
    return true;
  }
  if (record.shapeType == SHAPE_TYPE_QUAD) {
    // The stored order runs round the quadrilateral as 0, 2, 3, 1.
    const int order[4] = {0, 2, 3, 1};
    for (int i = 0; i < 4; ++i) out[i] = b2Vec2(negated(p(order[i] * 2)), negated(p(order[i] * 2 + 1)));
    return true;
  }
  return false;
}

void clsMapGimmic_Shape::init(clsMap* map, const stcMapGimmick* record) {
  clsGimmick::init(map, record);
  buildShapeBody();
}

void clsMapGimmic_Shape::setEnable(bool on) {
  clsGimmick::setEnable(on);
  if (on) {
    buildShapeBody();
  } else {
    destroyBody();
  }
}

void clsMapGimmic_Shape::buildShapeBody() {
  if (record_ == nullptr) return;
  b2Vec2 corners[4];
  if (!shapeCorners(*record_, corners)) return;
  clsBox2DWorld* world = getWorld();
  if (world == nullptr) return;
  const int mode = record_->bodyType;
  b2BodyDef def;
  def.type = isDynamicMode(mode) ? b2_dynamicBody : b2_staticBody;
  def.fixedRotation = record_->rotatable == 0;
  def.allowSleep = false;
  def.awake = true;
  def.bullet = false;
  def.enabled = true;
  def.gravityScale = 1.0f;
  setBodyDefUserData(def, this);
  // The record's friction and restitution are not the shape's: shapes always grip and never bounce.
  b2FixtureDef fixture;
  fixture.friction = 1.0f;
  fixture.restitution = 0.0f;
  fixture.density = 0.0f;
  fixture.isSensor = isSensorMode(mode);
  fixture.filter.categoryBits = static_cast<std::uint16_t>(record_->categoryBits);
  fixture.filter.maskBits = static_cast<std::uint16_t>(record_->maskBits);
  fixture.filter.groupIndex = 0;
  // Every build starts from the stage place, whatever moved the old body.
  const float x = negated(record_->posX);
  const float y = negated(record_->posY);
  position_.x = x;
  position_.y = y;
  b2Body* body = world->createQuadBody(def, fixture, corners, x, y);
  if (body->GetType() == b2_dynamicBody) setBodyMass(body, static_cast<float>(record_->mass) / 100.0f);
  setBody(body, false);
  const float angle = static_cast<float>(record_->angle * std::numbers::pi / 180.0);
  body->SetTransform(body->GetPosition(), angle);
  angle_ = angle;
}

}  // namespace Tavrin
