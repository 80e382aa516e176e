#pragma once
// The root of every object that lives in a stage (characters, gimmicks, slime, water, particle
// objects, the camera). It keeps the object's place in pixels, its angle, its one body in one of
// the map's ten physics worlds, a one-frame push velocity laid over the physics, the velocities
// around each physics step and the object's game object in the sound engine.
//
// The owner calls, every frame: update, preStep, the map's physics step, postStep. Positions are
// pixels, bodies metres (PTM_RATIO pixels to a metre). The body belongs to the world of the
// object's layer; its user data points back at the object. Main thread only; no call while the
// layer's world is inside its step.
#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "game/world/ObjectRef.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

class clsMap;
class clsBox2DWorld;
struct stcTimeScaleNode;

enum eOBJECT_KIND {
  OBJECT_KIND_OBJECT = 0,  // a plain object or the camera
  OBJECT_KIND_CHARACTER = 1,
  OBJECT_KIND_GIMMICK = 2,
  OBJECT_KIND_SLIME = 3,
  OBJECT_KIND_WATER = 4,
  OBJECT_KIND_PARTICLE = 5,
};

// A collision filter that every new body of the object takes, on every fixture, in order.
struct stcFilterOverride {
  std::uint32_t reserved = 0;
  std::uint32_t category = 1;
  std::uint32_t mask = 0xFFFF;
  std::int32_t group = 0;
};

class alignas(16) clsObjectBase {
 public:
  clsObjectBase();
  clsObjectBase(const clsObjectBase&) = delete;
  clsObjectBase& operator=(const clsObjectBase&) = delete;

  // The virtual operations keep this order: other parts of the game address them by place.
  virtual ~clsObjectBase();                                                           // 0
  virtual int getKind() const;                                                        // 1
  virtual void setup();                                                               // 2
  virtual void release();                                                             // 3
  virtual void update();                                                              // 4
  virtual void preStep();                                                             // 5
  virtual void postStep();                                                            // 6
  virtual void setPosition(const clsVector3& position, bool keepVelocity);            // 7
  virtual void setPositionValue(const clsVector3& position);                          // 8
  virtual clsVector3 getPosition() const;                                             // 9
  virtual void movePosition(const clsVector3& delta, bool keepVelocity);              // 10
  virtual void setAngle(float radians, bool keepVelocity, bool evenIfFixedRotation);  // 11
  virtual void setAngleValue(float radians);                                          // 12
  virtual float getAngle() const;                                                     // 13
  virtual void setLayer(int index, bool keepMotion);                                  // 14
  virtual int getLayer() const;                                                       // 15
  virtual void setFriction(float value);                                              // 16
  virtual std::uint16_t getCategoryBits() const;                                      // 17
  virtual std::uint16_t getMaskBits() const;                                          // 18
  virtual void setCategoryAndMask(std::uint16_t category, std::uint16_t mask);        // 19
  virtual void setCategoryBits(std::uint16_t category);                               // 20
  virtual void setCategoryBit(int bit, bool on);                                      // 21
  virtual void setMaskBits(std::uint16_t mask);                                       // 22
  virtual void setMaskBit(int bit, bool on);                                          // 23
  virtual void setGroupIndex(std::int16_t group);                                     // 24
  virtual std::int16_t getGroupIndex() const;                                         // 25
  virtual void setSensor(bool on);                                                    // 26
  // Takes newBody (created in the layer's world by the caller) in place of the old one, which is
  // destroyed; with keepMotion a body of the same type carries the old one's motion on.
  virtual void setBody(b2Body* newBody, bool keepMotion);  // 27
  virtual void attachBody(b2Body* newBody);                // 28
  virtual void destroyBody();                              // 29
  virtual b2Body* getBody() const;                         // 30
  virtual b2Body* getBodyAlias() const;                    // 31
  // Only valid while a layer is set.
  virtual clsBox2DWorld* getWorld() const;                                                          // 32
  virtual void onTouchBegin(b2Fixture* own, b2Fixture* other, b2Contact* contact, int otherLayer);  // 33
  virtual void touchHook34(b2Fixture* own, b2Fixture* other, b2Contact* contact, int layer);        // 34
  virtual void touchHook35(b2Fixture* own, b2Fixture* other, b2Contact* contact, int layer);        // 35
  virtual void onTouchEnd(b2Fixture* own, b2Fixture* other, b2Contact* contact, int layer);         // 36
  virtual void touchHook37(b2Fixture* own, b2Fixture* other, b2Contact* contact, int layer);        // 37
  virtual void touchHook38(b2Fixture* own, b2Fixture* other, b2Contact* contact, int layer);        // 38
  virtual void onParticleTouchBegin(b2Fixture* own, int zero, clsObjectBase* particleOwner);        // 39
  virtual void onParticleTouchEnd(b2Fixture* own, int zero, clsObjectBase* particleOwner);          // 40
  virtual void stop();                                                                              // 41
  virtual void stopHorizontal();                                                                    // 42
  virtual void stopVertical();                                                                      // 43
  virtual void setPush(const clsVector3& v);                                                        // 44
  virtual clsVector3 getPush() const;                                                               // 45
  virtual clsVector3 getLastPush() const;                                                           // 46
  virtual void addPush(const clsVector3& v);                                                        // 47
  virtual void addVelocity(float vx, float vy);                                                     // 48
  virtual clsVector3 getStepVelocity() const;                                                       // 49
  virtual clsVector3 getPostStepVelocity() const;                                                   // 50
  virtual b2Vec2 getPrePushVelocity() const;                                                        // 51
  virtual void setPushing(bool on);                                                                 // 52
  virtual void setGravityScale(float scale);                                                        // 53
  virtual float getGravityScale() const;                                                            // 54
  // Joints: the caller fills motor, limit, spring and collide-connected settings; the joint
  // belongs to the layer's world. Offsets and anchors are pixels.
  virtual b2Joint* createDistanceJoint(clsObjectBase* other, const b2Vec2& offsetA, const b2Vec2& offsetB,
                                       b2DistanceJointDef def);  // 55
  virtual b2Joint* createDistanceJointAt(clsObjectBase* other, const b2Vec2& anchorA, const b2Vec2& anchorB,
                                         b2DistanceJointDef def);                                            // 56
  virtual b2Joint* createRevoluteJoint(clsObjectBase* other, const b2Vec2& offset, b2RevoluteJointDef def);  // 57
  // The definition's translation limits are given in pixels.
  virtual b2Joint* createPrismaticJoint(clsObjectBase* other, const b2Vec2& offset, const b2Vec2& axis,
                                        b2PrismaticJointDef def);  // 58
  virtual void destroyJointsWith(clsObjectBase* other);            // 59
  virtual void destroyAllJoints();                                 // 60
  virtual clsMap* getOwnerMap() const;                             // 61
  virtual void updateSoundPosition();                              // 62
  virtual stcTimeScaleNode* getTimeChannel() const;                // 63

  // Called by every subclass's own init. A second call gives back the body and the sound object
  // the first one's object made, as a release would.
  void init(clsMap* map);

  void syncFromBody();
  void postEvent(const char* eventName);
  void postTrigger(const char* triggerName);
  void setSwitch(const char* group, const char* state);
  bool isTouchingObject(const clsObjectBase* other) const;
  bool isTouchingBody(const b2Body* other) const;
  bool isTouchingFixture(const b2Fixture* other) const;
  // The owner of every touching fixture of every non-sensor fixture; repeats kept.
  void collectTouchingObjects(std::vector<clsObjectBase*>& out) const;
  b2Joint* findJointWith(const clsObjectBase* other) const;
  // {maxX, maxY, minX, minY} in pixels, body coordinates.
  stcIntRect getBoundingBox(bool includeSensors) const;
  clsVector3 worldToLocal(const clsVector3& point) const;
  clsVector3 localToWorld(const clsVector3& point) const;
  clsVector3 getCenterPos() const;
  void setPositionXY(float x, float y);
  void applyFilterOverrides();
  void addFilterOverride(const stcFilterOverride& entry) { filterOverrides_.push_back(entry); }

  bool isReleased() const { return released_; }
  // What references to the object watch (clsObjectRef): it ends when the object is released or
  // destroyed.
  const clsObjectLife& life() const { return life_; }
  bool isPushing() const { return pushing_; }
  clsVector3 getMovement() const { return movement_; }
  // The position at the end of the last update.
  clsVector3 getPreviousPosition() const { return previousPosition_; }
  bool hasSoundObject() const { return soundRegistered_; }
  std::uint32_t soundObjectId() const { return soundId_; }

 protected:
  bool released_ = false;
  clsVector3 position_;
  clsVector3 previousPosition_;
  clsVector3 movement_;
  float angle_ = 0.0f;
  clsVector3 lastPush_;
  clsVector3 push_;
  b2Vec2 stepVelocity_{0.0f, 0.0f};
  b2Vec2 postStepVelocity_{0.0f, 0.0f};
  bool pushing_ = false;
  b2Vec2 prePushVelocity_{0.0f, 0.0f};
  clsMap* ownerMap_ = nullptr;
  int layerIndex_ = -1;
  b2Body* body_ = nullptr;
  // The layer's world body_ lives in: reads null once that world is cleared or gone, and the body
  // with it. Null without a map or layer world, where the body is destroyed in its own world.
  clsObjectRef<clsBox2DWorld> bodyWorld_;
  float gravityScale_ = 1.0f;
  bool soundRegistered_ = false;
  std::uint32_t soundId_ = 0;
  std::vector<stcFilterOverride> filterOverrides_;

 private:
  clsObjectLife life_;
  void ensureSoundObject();
  void releaseSoundObject();
  // Makes newBody (or none) the body, naming this object, and notes the world it lives in.
  void takeBody(b2Body* newBody);
};

// The object that owns a body (its user data), or null.
clsObjectBase* getBodyObject(const b2Body* body);

// Destroys a body an object holds, in the world noted for it (null: in the body's own world), its
// user data taken back first; a body whose world has been cleared or has gone since (its map
// released before the object) went with it and is let be. Clears the world reference.
void destroyHeldBody(b2Body* body, clsObjectRef<clsBox2DWorld>& world);

// A touching contact of a body seen from that body: its own fixture and the other one.
struct stcOwnContact {
  b2Contact* contact;
  b2Fixture* own;
  b2Fixture* other;
};

// Calls f (const stcOwnContact&) -> bool for every touching contact of body, until f returns true;
// nothing for a null body. f must not destroy the body or its contacts.
template <class F>
void forEachTouchingContact(b2Body* body, F&& f) {
  if (body == nullptr) return;
  for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next) {
    b2Contact* c = edge->contact;
    if (!c->IsTouching()) continue;
    const bool ownIsA = c->GetFixtureA()->GetBody() == body;
    const stcOwnContact oc{c, ownIsA ? c->GetFixtureA() : c->GetFixtureB(),
                           ownIsA ? c->GetFixtureB() : c->GetFixtureA()};
    if (f(oc)) return;
  }
}

}  // namespace Tavrin
