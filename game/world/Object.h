#pragma once
// The base of everything in a stage that has a body and a colour: characters, gimmicks, slime,
// water and particle objects. On top of clsObjectBase: the stage map, a second body in the map's
// own world, the colour and the colour shown, a water counter, the enable / disable / visible /
// thrown / removed flags, a holder, angle limits, a scripted walk, the position, angle and trace
// tweens, the velocity limits every object keeps, and the ground and contact tests through the
// fixture named "foot". Main thread only.
#include <array>
#include <cstdint>

#include "game/world/ObjectBase.h"
#include "game/world/ObjectRef.h"
#include "game/world/Transition.h"

namespace Tavrin {

class clsCharacter;

class clsObject : public clsObjectBase {
 public:
  clsObject();
  ~clsObject() override;

  void release() override;
  void update() override;
  void postStep() override;

  virtual bool onLightHit(int a, int b);                  // 64
  virtual bool onShadowHit(int a, int b);                 // 65
  virtual bool onCharacterCall(clsCharacter* character);  // 66
  virtual void setSubBody(b2Body* body);                  // 67
  virtual b2Body* getSubBody() const;                     // 68
  virtual b2Body* getSubBodyAlias() const;                // 69
  virtual void destroySubBody();                          // 70
  virtual clsBox2DWorld* getSubBodyWorld() const;         // 71
  virtual clsMap* getMap() const;                         // 72
  virtual bool isOnGround(int part) const;                // 73
  virtual b2Vec2 getGroundNormal(b2Vec2* out, float dirX, float dirY, bool anyFixture,
                                 clsVector3* outPoint) const;                                              // 74
  virtual bool isOnGentleGround(bool* outBoth, b2Fixture** outFixtures) const;                             // 75
  virtual bool hasSideContact(float dirX, float dirY) const;                                               // 76
  virtual bool hasSideContactBack(float dirX, float dirY) const;                                           // 77
  virtual bool isTouchingParticles(int colour) const;                                                      // 78
  virtual bool canCallByShadow() const;                                                                    // 79
  virtual bool hitTestShadow(int* outIndex, const clsVector3& point) const;                                // 80
  virtual bool canCallByLight() const;                                                                     // 81
  virtual bool canCallByCharacter(clsCharacter* character) const;                                          // 82
  virtual int getColor() const;                                                                            // 83
  virtual void setColor(int colour, int arg, bool applyView);                                              // 84
  virtual int getViewColor() const;                                                                        // 85
  virtual void setViewColor(int colour, int arg);                                                          // 86
  virtual void setWaterCount(int n);                                                                       // 87
  virtual int getWaterCount() const;                                                                       // 88
  virtual void addWaterCount(int n);                                                                       // 89
  virtual void fadeColor(int r, int g, int b, int a, int frames, int curve, bool propagate, int channel);  // 90
  virtual void fadeLayerColor(const char* layer, int part, int r, int g, int b, int a, int frames, int curve,
                              bool propagate, int channel);  // 91
  virtual void setEnable(bool on);                           // 92
  virtual bool isEnable() const;                             // 93
  virtual clsObject* setDisable(bool on);                    // 94
  virtual bool isActive() const;                             // 95
  virtual bool isThrown() const;                             // 96
  virtual void setHolder(clsObject* object);                 // 97
  virtual void clearHolder();                                // 98
  virtual clsVector3 walkPush(bool dirLeft, float speed);    // 99
  virtual float getMass() const;                             // 100
  virtual b2Vec2 getLinearVelocity() const;                  // 101
  virtual void setLinearVelocity(float vx, float vy);        // 102
  virtual void setRemoved(bool on);                          // 103
  virtual bool isRemoved() const;                            // 104

  void init(clsMap* map);

  // Script-driven moves; frames count updates, each step on the object's time channel.
  void moveTo(float curve, const clsVector3& target, int frames);
  void rotateTo(float angle, float curve, int frames);
  void traceScaleTo(float curve, int frames, const clsVector3& scale);
  void traceRotateTo(float curve, int frames, const clsVector3& rotation);
  void walkTo(float maxSpeed, const clsVector3& target);
  b2Vec2 getContactNormal(const clsObject* other) const;
  clsVector3 getTraceRotation() const { return traceRotation_; }

  void setAngleLimit(bool on, float minDegrees, float maxDegrees) {
    angleLimitOn_ = on;
    minAngle_ = minDegrees;
    maxAngle_ = maxDegrees;
  }
  void setThrown(bool on) { thrown_ = on; }
  bool isVisible() const { return visible_; }
  void setVisible(bool on) { visible_ = on; }
  // Marked disabled by setDisable (an object held by a character): hidden and out of the world,
  // with the gimmicks linked to it. setDisable returns what a character then carries: the object
  // itself, or what a supply hands out instead (null: nothing to take).
  bool isDisabled() const { return disabled_; }
  bool isWalking() const { return walking_; }
  float walkSpeed() const { return walkSpeed_; }
  clsObject* getHolder() const { return holder_; }
  void setTraceParent(clsObject* parent) { traceParent_ = parent; }
  clsObject* getTraceParent() const { return traceParent_; }
  void setTraceOffset(const clsVector3& offset) { traceOffset_ = offset; }
  // Places the object from its trace parent chain now (nothing without a parent).
  void updateTrace() { placeOnTrace(); }
  // The scripted walk's switches: walking, the speed factor applied each update, and whether the
  // walk changes that factor itself as it starts and nears its target.
  void setWalking(bool on) { walking_ = on; }
  void setWalkAcceleration(float factor) { walkAcceleration_ = factor; }
  void setWalkAutoAcceleration(bool on) { walkAutoAcceleration_ = on; }
  clsVector3 getTraceScale() const { return traceScale_; }
  // While set, losing its colour posts no colour-loss sound (a landed boss knife).
  void setMuteColorLossSound(bool on) { keepSoundWhenColourless_ = on; }
  // The display colour of each colour code 0 to 4 (red in the lowest byte).
  std::array<std::uint32_t, 5>& colorTable() { return colorTable_; }

 protected:
  // The gimmick part of setDisable: the gimmick's linked gimmicks (itself included) and whether
  // one of them keeps out of it. Only gimmicks answer; the base adds just this object.
  virtual void collectDisableGroup(std::vector<clsObject*>& out);
  virtual bool keepsEnabledWhenDisabled() const { return false; }

  clsMap* map_ = nullptr;
  b2Body* subBody_ = nullptr;
  std::uint32_t reserved_ = 0;
  int colour_ = 0;
  int viewColour_ = 0;
  int previousColour_ = 0;
  int waterCount_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  bool disabled_ = false;
  bool thrown_ = false;
  clsObjectRef<clsObject> holder_;

 public:
  // Set while a spider web holds the object.
  std::uint8_t caught_ = 0;
  // The ground-exclusion switch (a gimmick record's ground switch sets it): characters do not count
  // the object as solid ground, so a long drop onto it is survived.
  std::uint8_t notGround_ = 0;

 protected:
  bool angleLimitOn_ = false;
  float minAngle_ = 0.0f;
  float maxAngle_ = 0.0f;
  bool removed_ = false;
  bool walking_ = false;
  clsVector3 walkStart_;
  clsVector3 walkTarget_;
  float walkMaxSpeed_ = 0.0f;
  float walkSpeed_ = 0.0f;
  float walkAcceleration_ = 0.0f;
  bool walkAutoAcceleration_ = false;
  clsTransition<clsVector3> positionTween_;
  clsVector3 positionTweenOutput_;
  clsTransition<float> angleTween_;
  float angleTweenOutput_ = 0.0f;
  clsObjectRef<clsObject> traceParent_;
  clsVector3 traceOffset_;
  clsVector3 traceScale_;
  clsTransition<clsVector3> traceRotationTween_;
  clsVector3 traceRotation_;
  clsTransition<clsVector3> traceScaleTween_;
  clsVector3 lastPosition_;
  bool keepSoundWhenColourless_ = false;
  std::array<std::uint32_t, 5> colorTable_{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF000000u};

 private:
  bool walkStep(const clsVector3& target, float speed);
  void placeOnTrace();
};

// The body's owner as a clsObject when it is one of the stage's objects with a kind of its own.
bool isCharacterOwner(const b2Fixture* fixture);

}  // namespace Tavrin

namespace Tavrin {
// Posts the event of sound-table entry `entry` on the object; nothing when the table has no such
// entry. The table's names are fixed-size fields and need not end in a zero.
void postSoundTableEvent(clsObjectBase& object, int entry);
}  // namespace Tavrin
