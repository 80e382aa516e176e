#pragma once
// Triggers: one trigger slot of a stage record watches for one kind of event (a touch, a call, a
// flag change, a timer, a state change, ...). When its event happens it fires: under its gimmick
// state and flag conditions it runs, or queues for later, every action linked to it. The base
// class is trigger type 0 (fired once by the owner's set-up); the other types derive from it.
//
// Ownership: the owning gimmick keeps the trigger alive (shared pointer); `actions` are plain
// pointers into the owner's action list. Main thread only.
#include <memory>
#include <vector>

#include "game/MapGimmickRecord.h"
#include "game/world/EffectManager.h"
#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"
#include "game/world/WorldMath.h"

class b2Fixture;
class b2Contact;

namespace Tavrin {

class clsCharacter;
class clsGimmick;
class clsGimmickAction;
class clsObject;
class clsObjectBase;

enum eGIMMICK_INVOKER_TYPE {
  INVOKER_NONE = 0,
  INVOKER_TOUCH_START = 1,
  INVOKER_TOUCHING = 2,
  INVOKER_TOUCH_END = 3,
  INVOKER_CALL_LIGHT = 4,
  INVOKER_CALL_SHADOW = 5,
  INVOKER_CALL_GIMMICK = 6,
  INVOKER_CALL_CHARA = 7,
  INVOKER_CALL_DEMO = 8,
  INVOKER_CHANGE_STATE = 9,
  INVOKER_ROTATE = 10,
  INVOKER_TIMER = 11,
  INVOKER_CHANGE_FLAG = 13,
  INVOKER_ANIME = 15,
  INVOKER_LIGHT_TOUCHING = 16,
  INVOKER_LIGHT_TOUCH_START = 17,
  INVOKER_LIGHT_TOUCH_END = 18,
  INVOKER_CHANGE_COLOR = 19,
  INVOKER_DESTROY = 20,
  INVOKER_LIFT = 21,
  INVOKER_THROW = 22,
  INVOKER_WATER_COUNT = 23,
  INVOKER_MOVE = 24,
  INVOKER_CHANGE_BOOK_STATE = 25,
  INVOKER_VELOCITY = 26,
  INVOKER_SWITCH = 27,
};

class clsGimmickInvoker {
 public:
  clsGimmickInvoker() = default;
  clsGimmickInvoker(const clsGimmickInvoker&) = delete;
  clsGimmickInvoker& operator=(const clsGimmickInvoker&) = delete;

  virtual ~clsGimmickInvoker();
  virtual void init(const stcGimmickInvokerData& record, clsGimmick* owner);
  virtual void setup() {}
  virtual void update() {}
  virtual void preStep() {}
  virtual void postStep() {}
  virtual bool onLightHit(clsObjectBase*, int) { return false; }
  virtual bool onShadowHit(clsObjectBase*, int) { return false; }
  virtual bool onGimmickCall(clsObjectBase*) { return false; }
  virtual bool onDemoCall() { return false; }
  virtual bool onCharacterCall(clsCharacter*) { return false; }
  virtual void onTouchBegin(b2Fixture*, b2Fixture*, b2Contact*, int) {}
  virtual void onParticleTouchBegin(b2Fixture*, b2Fixture*, clsGimmick*, clsObjectBase*) {}
  virtual void onTouchEnd(b2Fixture*, b2Fixture*, b2Contact*, int) {}
  virtual void onParticleTouchEnd(b2Fixture*, b2Fixture*, clsGimmick*, clsObjectBase*) {}
  virtual void onTouching(b2Fixture*, b2Fixture*, b2Contact*) {}
  virtual void onParticleTouching(b2Fixture*, b2Fixture*, clsGimmick*, clsObjectBase*) {}
  virtual void draw() {}
  virtual void drawBack() {}
  virtual void setEnable(bool) {}

  // Under the conditions, runs or queues every linked action; true when any ran or was queued.
  bool fire(int trigger, clsObjectBase* context, b2Fixture* param1 = nullptr, b2Fixture* param2 = nullptr,
            b2Contact* param3 = nullptr);
  // The required state and the required and forbidden flags hold.
  bool checkConditions() const;
  // -2 the owner, -1 the girl, any other id the gimmick of that local id in the owner's stage.
  clsObject* findTarget(int id) const;

  int type() const { return record.type; }
  // The target first: every step looks at it for every trigger.
  clsObjectRef<clsObject> target;
  clsGimmick* owner = nullptr;
  std::vector<clsGimmickAction*> actions;
  stcGimmickInvokerData record{};
};

// What each argument of a touch trigger's record asks of the toucher (unset: nothing).
enum eTOUCH_ARG {
  TOUCH_ARG_KIND = 0,             // the toucher's object kind; -1 no toucher, -2 any
  TOUCH_ARG_RECORD_ID = 1,        // a gimmick toucher's record (local or full id)
  TOUCH_ARG_MATERIAL = 2,         // a gimmick toucher's material
  TOUCH_ARG_NOT_MATERIAL = 3,     // a material the gimmick toucher must not have
  TOUCH_ARG_FACING = 4,           // a character's facing, +1 or -1 (the turning girl passes)
  TOUCH_ARG_LOWEST = 5,           // the character's height above the owner, at least
  TOUCH_ARG_HIGHEST = 6,          // and at most
  TOUCH_ARG_UP_DOWN = 7,          // above 0 Up held, else Down held
  TOUCH_ARG_MOVE_ABSOLUTE = 8,    // which movement components are compared as sizes
  TOUCH_ARG_MOVE_X_AT_MOST = 9,   // movement bounds in eighths of a pixel per frame
  TOUCH_ARG_MOVE_Y_AT_MOST = 10,  //
  TOUCH_ARG_RELATION = 11,        // how the girl and the giant must stand on the owner
  TOUCH_ARG_MOVE_X_AT_LEAST = 12,
  TOUCH_ARG_MOVE_Y_AT_LEAST = 13,
  TOUCH_ARG_WITH_TOUCHER = 14,  // 0: never with a toucher
  TOUCH_ARG_FLAG_COUNT = 15,    // at least this many of the flags 3100 to 3198 set
  TOUCH_ARG_OWNER_COLOUR = 16,  // the owner's colour
  TOUCH_ARG_OWNER_THROWN = 17,  // not 0: the owner is in flight after a throw
  TOUCH_ARG_NO_SENSORS = 18,    // not 0: sensor fixtures never touch
};

// Types 1 to 3: touches of the owner's body or liquid.
class clsGimmickInvoker_Touch : public clsGimmickInvoker {
 public:
  explicit clsGimmickInvoker_Touch(int number) : number_(number) {}
  // The touch test with the owner as the touched object.
  bool touchTest(clsObjectBase* toucher);

 protected:
  void bodyTouch(b2Fixture* own, b2Fixture* other, b2Contact* contact);
  void liquidTouch(b2Fixture* own, b2Fixture* other, clsObjectBase* object);
  bool characterRelation(const clsCharacter& toucher, int relation) const;
  int number_;
  bool targetLooked_ = false;
};

class clsGimmickInvoker_Touch_Start : public clsGimmickInvoker_Touch {
 public:
  clsGimmickInvoker_Touch_Start() : clsGimmickInvoker_Touch(INVOKER_TOUCH_START) {}
  void onTouchBegin(b2Fixture* own, b2Fixture* other, b2Contact* contact, int) override {
    bodyTouch(own, other, contact);
  }
  void onParticleTouchBegin(b2Fixture* own, b2Fixture* other, clsGimmick*, clsObjectBase* object) override {
    liquidTouch(own, other, object);
  }
};

class clsGimmickInvoker_Touching : public clsGimmickInvoker_Touch {
 public:
  clsGimmickInvoker_Touching() : clsGimmickInvoker_Touch(INVOKER_TOUCHING) {}
  void onTouching(b2Fixture* own, b2Fixture* other, b2Contact* contact) override { bodyTouch(own, other, contact); }
  void onParticleTouching(b2Fixture* own, b2Fixture* other, clsGimmick*, clsObjectBase* object) override {
    liquidTouch(own, other, object);
  }
};

class clsGimmickInvoker_Touch_End : public clsGimmickInvoker_Touch {
 public:
  clsGimmickInvoker_Touch_End() : clsGimmickInvoker_Touch(INVOKER_TOUCH_END) {}
  void onTouchEnd(b2Fixture* own, b2Fixture* other, b2Contact* contact, int) override {
    bodyTouch(own, other, contact);
  }
  void onParticleTouchEnd(b2Fixture* own, b2Fixture* other, clsGimmick*, clsObjectBase* object) override {
    liquidTouch(own, other, object);
  }
};

class clsGimmickInvoker_Call_Light : public clsGimmickInvoker {
 public:
  bool onLightHit(clsObjectBase* object, int value) override;
  bool effectShown = false;
  int effectHandle = -1;
};

class clsGimmickInvoker_Call_Shadow : public clsGimmickInvoker {
 public:
  ~clsGimmickInvoker_Call_Shadow() override;
  bool onShadowHit(clsObjectBase* object, int value) override;
  void update() override;
  void setEnable(bool on) override;
  bool effectShown = false;
  // The mark; it reaches nothing once the mark has ended.
  stcEffectName effect;

 private:
  void stopEffect();
};

class clsGimmickInvoker_Call_Gimmick : public clsGimmickInvoker {
 public:
  bool onGimmickCall(clsObjectBase* caller) override;
};

class clsGimmickInvoker_Call_Chara : public clsGimmickInvoker {
 public:
  bool onCharacterCall(clsCharacter* character) override;
};

class clsGimmickInvoker_Call_Demo : public clsGimmickInvoker {
 public:
  bool onDemoCall() override;
};

// The watch triggers look at `target` (args[0], unset = the owner) once per frame.
class clsGimmickInvoker_Watch : public clsGimmickInvoker {
 public:
  void setup() override;
  void update() override;

 protected:
  // The frame's work with a watched object.
  virtual void watch(clsObject& watched) = 0;
  // The watched object was found for the first time.
  virtual void onTargetFound(clsObject&) {}
  bool lookUpTarget();
};

class clsGimmickInvoker_ChangeState : public clsGimmickInvoker_Watch {
 public:
  int lastState = -1;

 protected:
  void watch(clsObject& watched) override;
};

class clsGimmickInvoker_Rotate : public clsGimmickInvoker_Watch {
 protected:
  void watch(clsObject& watched) override;
};

class clsGimmickInvoker_Timer : public clsGimmickInvoker {
 public:
  void setup() override;
  void update() override;
  stcFrameCounter timer;
  bool timerStopped = false;

 private:
  void restart();
};

class clsGimmickInvoker_ChangeFlag : public clsGimmickInvoker {
 public:
  void setup() override;
  void update() override;
  int seenRequired[10] = {};
  int seenForbidden[10] = {};
};

class clsGimmickInvoker_Anime : public clsGimmickInvoker_Watch {
 protected:
  void watch(clsObject& watched) override;
};

class clsGimmickInvoker_LightTouching : public clsGimmickInvoker {};
class clsGimmickInvoker_LightTouchStart : public clsGimmickInvoker {};
class clsGimmickInvoker_LightTouchEnd : public clsGimmickInvoker {};

class clsGimmickInvoker_ChangeColor : public clsGimmickInvoker_Watch {
 public:
  int lastColor = -1;

 protected:
  void watch(clsObject& watched) override;
};

class clsGimmickInvoker_Destroy : public clsGimmickInvoker_Watch {
 public:
  bool lastEnabled = true;

 protected:
  void watch(clsObject& watched) override;
};

class clsGimmickInvoker_Lift : public clsGimmickInvoker_Watch {
 public:
  bool lastHeld = true;

 protected:
  void watch(clsObject& watched) override;
};

class clsGimmickInvoker_Throw : public clsGimmickInvoker_Watch {
 public:
  bool lastThrown = true;

 protected:
  void watch(clsObject& watched) override;
};

class clsGimmickInvoker_WaterCount : public clsGimmickInvoker {
 public:
  void update() override;
  int lastCount = 0;
};

class clsGimmickInvoker_Move : public clsGimmickInvoker_Watch {
 public:
  clsVector3 lastPosition{0.0f, 0.0f, 0.0f, 1.0f};
  bool moving = false;

 protected:
  void watch(clsObject& watched) override;
  void onTargetFound(clsObject& watched) override;
};

class clsGimmickInvoker_ChangeBookState : public clsGimmickInvoker_Watch {
 public:
  int lastBookState = -1;

 protected:
  void watch(clsObject& watched) override;
};

class clsGimmickInvoker_Velocity : public clsGimmickInvoker_Watch {
 protected:
  void watch(clsObject& watched) override;
};

class clsGimmickInvoker_Switch : public clsGimmickInvoker_Watch {
 protected:
  void watch(clsObject& watched) override;
};

// Builds the trigger class of the slot's type and initialises it; null for 12, 14 and types
// outside 0 to 27.
std::shared_ptr<clsGimmickInvoker> createGimmickInvoker(clsGimmick* owner, const stcGimmickInvokerData& record);

}  // namespace Tavrin
