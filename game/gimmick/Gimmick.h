#pragma once
// The behaviour every placed stage object shares, built from its stage record: its triggers and
// actions, the touch scan that feeds them, the shared gimmick state, colour passed on within its
// link group, water, attachment to a parent gimmick and its own landing and sliding sounds. Kind 0
// gimmicks are this class as it is; the other kinds derive from it.
//
// Ownership: the map owns the gimmick (clsMapGimmick); the gimmick owns its triggers and actions
// through shared pointers; triggers hold plain pointers to the actions they start. The record
// belongs to the stage's gimmick table, which outlives the map. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "game/world/FrameCounter.h"
#include "game/world/MapGimmick.h"
#include "game/world/ObjectRef.h"

namespace Tavrin {

class clsGimmickAction;
class clsGimmickInvoker;

// What the Anime and Switch triggers read of a gimmick's animation.
struct stcGimmickAnimeState {
  int motion = 0;
  float frame = 0.0f;
  bool ended = false;         // the current player reports its end
  float switchPress = -1.0f;  // press value of a switch animation; below 0 unknown
};

// How deep calls from one gimmick's actions into other gimmicks may nest in one run; a chain that
// reaches back to itself stops here with a report instead of exhausting the stack.
constexpr int kMaxGimmickCallDepth = 32;
constexpr unsigned kGimmickCallDepthLine = 120;
constexpr unsigned kGimmickActionSlotLine = 140;
// At most this many distinct objects are taken per touch scan.
constexpr int kMaxTouchObjects = 128;

class clsGimmick : public clsMapGimmick {
 public:
  clsGimmick();
  ~clsGimmick() override;

  // clsObjectBase and clsObject operations.
  void setup() override;
  void update() override;
  void preStep() override;
  void postStep() override;
  void onTouchBegin(b2Fixture* own, b2Fixture* other, b2Contact* contact, int otherLayer) override;
  void onTouchEnd(b2Fixture* own, b2Fixture* other, b2Contact* contact, int layer) override;
  void onParticleTouchBegin(b2Fixture* own, int zero, clsObjectBase* particleOwner) override;
  void onParticleTouchEnd(b2Fixture* own, int zero, clsObjectBase* particleOwner) override;
  bool onLightHit(int object, int value) override;
  bool onShadowHit(int object, int value) override;
  bool onCharacterCall(clsCharacter* character) override;
  bool canCallByShadow() const override;
  bool canCallByLight() const override;
  bool canCallByCharacter(clsCharacter* character) const override;
  void setColor(int colour, int propagate, bool show) override;
  void setViewColor(int colour, int propagate) override;
  void setWaterCount(int n) override;
  void addWaterCount(int n) override;
  void fadeColor(int r, int g, int b, int a, int frames, int curve, bool propagate, int channel) override;
  void setEnable(bool on) override;
  float getMass() const override;

  // clsMapGimmick operations the map calls.
  void pruneTouchList() override;
  void rejoin() override;
  void drawBehind() override;
  void draw() override;
  void collectLinkedGimmicks(std::vector<clsMapGimmick*>& out) override;
  bool hasActionType(int type) const override;

  // Initialisation from the record; the factory calls it once, before setup.
  virtual void init(clsMap* map, const stcMapGimmick* record);
  // The triggers' per-frame work and the actions' queues; nothing while the colour is 0.
  void updateGimmick() override;
  // Which objects touch the body this step; reports beginnings, continuations and ends.
  virtual void updateTouches();
  // Call operations: true when any trigger fired.
  virtual bool onGimmickCall(clsObjectBase* caller);
  virtual bool onDemoCall();
  // Runs (or queues) every action that accepts the object as an event; true when any ran or was
  // queued.
  virtual bool runEventActions(clsObjectBase* object, int value);
  virtual void onTouching(b2Fixture* own, b2Fixture* other, b2Contact* contact);
  virtual void onParticleTouching(b2Fixture* own, b2Fixture* other, clsObjectBase* object);
  virtual void onTouchBeginGimmick(b2Fixture* own, b2Fixture* other, b2Contact* contact, int layer);
  // The record's body mode; 1 lets the giant lift the gimmick.
  int getLiftType() const override;
  // The hit-area key of one of the gimmick's own fixtures (animated kinds); 0 for the others.
  int getFixtureHitKind(const b2Fixture* fixture) const override;
  // The animation the Anime and Switch triggers watch; false without one.
  virtual bool getAnimeState(stcGimmickAnimeState& out) const;

  // -4 the giant, -2 this gimmick, -1 the girl, any other id the map's gimmick of that local id in
  // this stage; null when none.
  clsObject* findGimmick(int id) const;
  // A gimmick other than this one stands in under key (it is disabled); null or this gimmick
  // brings back the one stored under key.
  void setSubstitute(int key, clsGimmick* gimmick);
  clsMapGimmick* getSubstitute(int key) override;
  // The key counts as filled by this gimmick itself (a shelf slot full from the start): a gimmick
  // stored there comes back first.
  void fillSubstituteWithSelf(int key);
  // Depth helpers of the drawn kinds: layer 3 is the physics layer, the others are drawn with
  // depth (scaled, and shifted with the camera).
  clsVector3 getLayerOffset(const clsVector3& position) const;
  clsVector3 getLayerScale(const clsVector3& scale) const;

  // Walking creatures: true, standing exactly at x, once within 5 pixels of x; otherwise one
  // walkStep toward it.
  bool walkToX(int x, int speed);
  // A push of speed pixels per second along the ground, away from the side of dx's sign (dx is
  // own x minus the goal's); none on ground steeper than 60 degrees or without ground.
  void walkStep(int dx, int speed);

  // The action of a slot; null after a report when no action has it.
  clsGimmickAction* getActionBySlot(int slotNo) const;
  // Builds the slot's action afresh in place of the old one (in the list and in every trigger).
  void rebuildAction(int slotNo);
  // An action of this gimmick has a run queued: the next update walks every action.
  void noteQueuedRun() { plainRunsQueued_ = true; }

  const stcMapGimmick* record() const { return record_; }
  const std::vector<std::shared_ptr<clsGimmickInvoker>>& invokers() const { return invokers_; }
  const std::vector<std::shared_ptr<clsGimmickAction>>& actions() const { return actions_; }
  const std::vector<clsObjectRef<clsObject>>& touching() const { return touching_; }
  clsObject* parent() const { return parent_; }
  bool startEnabled() const { return startEnabled_; }
  int linkGroup() const { return linkGroup_; }

  // gimmickState, bookState, deadly and missReason live in the map gimmick, where the characters
  // read them.
  // updateGimmick does nothing while this is false.
  bool updateEnabled = true;

 protected:
  // Water above this many turns a colourless gimmick's colour.
  virtual int waterColourThreshold() const { return 20; }
  void buildTriggersAndActions();
  void attachToParent();
  void applyFollow();
  void playMaterialSounds();
  // Every other gimmick of the map in this gimmick's link group.
  template <class F>
  void forEachLinked(F&& f) const;

  bool wasOnGround_ = true;
  b2Vec2 lastVelocity_{0.0f, 0.0f};
  stcFrameCounter airTime_;
  std::vector<std::shared_ptr<clsGimmickAction>> actions_;
  std::vector<std::shared_ptr<clsGimmickInvoker>> invokers_;
  // The per-frame passes each action and trigger takes part in, by list index: a frame visits
  // only the objects that have work in a pass.
  std::vector<std::uint8_t> actionPasses_;
  std::vector<std::uint8_t> invokerPasses_;
  // Set when a run is queued for an action; cleared by the update once no plain action (one of
  // the base class) holds a queued run.
  bool plainRunsQueued_ = false;
  // Actions replaced while a run may still use them; freed at the next update.
  std::vector<std::shared_ptr<clsGimmickAction>> retiredActions_;
  clsObjectRef<clsObject> parent_;
  int linkGroup_ = 0;
  std::vector<clsObjectRef<clsObject>> touching_;
  std::vector<clsObjectRef<clsObject>> touchingPrev_;
  // Dropped by pruneTouchList; they count as touching in the previous step, so the next scan
  // reports their end.
  std::vector<clsObjectRef<clsObject>> pruned_;
  bool startEnabled_ = false;
  std::map<int, clsObjectRef<clsGimmick>> substitutes_;
};

// The gimmick's parallax shift for a layer: layer 3 none; otherwise, with k = (layer - 3) * 0.05,
// the position moves by (2u - 1) * width * k / 2 where u is the camera's place across the bounds
// (0 to 1), and the same in y. A bound of no extent counts the camera as in the middle.
clsVector3 gimmickLayerOffset(const clsVector3& position, int layer, const stcIntRect& bounds,
                              const clsVector3& camera);

// The owner's flag test: flag 151 reads as set while 445 is clear; a number outside the save
// image is reported and reads as clear.
bool gimmickFlagIsSet(int flag);

}  // namespace Tavrin
