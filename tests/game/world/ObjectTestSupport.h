#pragma once
// Objects on a map whose ten layer worlds exist, and the bodies the object tests give them.
#include <box2d/box2d.h>

#include "game/world/Map.h"
#include "game/world/Object.h"
#include "game/world/WorldMath.h"
#include "tests/game/world/WorldTestSupport.h"

namespace Tavrin::objecttest {

// Fixture names are the first 8 bytes of the fixture's user data.
inline const stcTag8 kFootTag = makeTag8("foot");
inline const stcTag8 kHandTag = makeTag8("hand");

// A w x h pixel box fixture centred at (cx, cy) pixels of the body.
inline b2Fixture* addBox(b2Body* body, float w, float h, float cx = 0.0f, float cy = 0.0f,
                         const stcTag8* name = nullptr, bool sensor = false) {
  b2PolygonShape shape;
  shape.SetAsBox(w / 200.0f, h / 200.0f, b2Vec2(cx / 100.0f, cy / 100.0f), 0.0f);
  b2FixtureDef def;
  def.shape = &shape;
  def.density = 1.0f;
  def.friction = 0.6f;
  def.isSensor = sensor;
  setFixtureDefUserData(def, const_cast<char*>(name == nullptr ? nullptr : name->data()));
  return body->CreateFixture(&def);
}

inline b2Body* makeBody(clsBox2DWorld& world, b2BodyType type, float x = 0.0f, float y = 0.0f) {
  b2BodyDef def;
  def.type = type;
  def.position.Set(x / 100.0f, y / 100.0f);
  return world.world().CreateBody(&def);
}

// An object of a chosen kind (the map and the tests branch on kinds).
class clsTestObject : public clsObject {
 public:
  explicit clsTestObject(int kind = OBJECT_KIND_OBJECT) : kind_(kind) {}
  int getKind() const override { return kind_; }

 private:
  int kind_;
};

class ObjectFixture : public TimeChannelFixture {
 protected:
  void SetUp() override {
    TimeChannelFixture::SetUp();
    map.createLayers(0);
  }
  clsBox2DWorld& layer(int i) { return *map.getLayerWorld(i); }
  // A dynamic object in layer 3 at (x, y) pixels with a 40 x 40 box.
  void place(clsObject& object, float x, float y, const stcTag8* name = nullptr) {
    object.init(&map);
    object.setLayer(3, false);
    object.setPositionValue(clsVector3{x, y, 0.0f, 1.0f});
    b2Body* body = makeBody(layer(3), b2_dynamicBody, x, y);
    addBox(body, 40.0f, 40.0f, 0.0f, 0.0f, name);
    object.setBody(body, false);
  }
  // One frame as the owner runs it.
  void frame(std::initializer_list<clsObject*> objects) {
    updateTimeChannels();
    for (clsObject* o : objects) o->update();
    for (clsObject* o : objects) o->preStep();
    map.stepPhysics();
    for (clsObject* o : objects) o->postStep();
  }
  clsMap map;
};

}  // namespace Tavrin::objecttest
