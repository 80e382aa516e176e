/*
 * Runs a map gimmick from its stage record: init reads the start state, setup attaches it to a
 * parent and builds its triggers (invokers) and actions, and the frame passes then drive both.
 * Triggers hold raw pointers to the actions they start, while the gimmick owns both kinds in lists
 * that run parallel to their pass masks. Around a physics step, preStep moves the current touches
 * into the previous list and postStep gathers new ones, so that comparing the two yields begin and
 * end callbacks. Calls between gimmicks go through a depth guard, and a rebuilt action stays alive
 * until a later update.
 */
#include "game/gimmick/Gimmick.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <typeinfo>

#include "game/framework/SaveData.h"
#include "game/gimmick/GimmickAction.h"
#include "game/gimmick/GimmickInvoker.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"
#include "platform/kernel/RuntimeAssert.h"

namespace Tavrin {

namespace {

constexpr int kSoundLandingStone = 30;
constexpr int kSoundLandingWood = 123;
constexpr int kSoundSlideStart = 12;
constexpr int kSoundSlideStop = 165;
constexpr float kSlideSpeed = 0.5f;

// Calls from actions into other gimmicks nest; a chain that reaches back to itself is cut at
// kMaxGimmickCallDepth. Once cut, every call of the same chain is refused until it has unwound,
// so a chain that branches cannot multiply its calls either.
int g_callDepth = 0;
bool g_chainCut = false;

// Held as a named local for the whole of a call, so that nested calls see the raised depth. A
// refused guard counts itself too, which keeps the decrement in the destructor balanced.
class clsCallDepthGuard {
 public:
  clsCallDepthGuard() {
    if (g_callDepth >= kMaxGimmickCallDepth) {
      if (!g_chainCut) {
        platform::runtimeAssertionReport("callDepth < kMaxGimmickCallDepth", kGimmickReportSource,
                                         kGimmickCallDepthLine);
      }
      g_chainCut = true;
    }
    // Fixed at construction: callers further out that were admitted before the cut carry on, but
    // new calls they make are refused until the depth is back at 0.
    allowed_ = !g_chainCut;
    ++g_callDepth;
  }
  ~clsCallDepthGuard() {
    if (--g_callDepth == 0) g_chainCut = false;
  }
  clsCallDepthGuard(const clsCallDepthGuard&) = delete;
  clsCallDepthGuard& operator=(const clsCallDepthGuard&) = delete;
  bool allowed() const { return allowed_; }

 private:
  bool allowed_ = true;
};

template <class T>
bool contains(const std::vector<T*>& list, const void* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}
// Compares the object behind the reference, so an entry whose object is gone matches no live item.
template <class T>
bool contains(const std::vector<clsObjectRef<T>>& list, const T* item) {
  return std::any_of(list.begin(), list.end(), [item](const clsObjectRef<T>& entry) { return entry.get() == item; });
}

// Fixtures of other kinds are passed over by updateTouches and so report no touches.
bool isTouchKind(int kind) { return kind == 0 || kind == 2 || kind == 4 || kind == 5; }

float layerDepth(int layer) { return layer >= 0 && layer < kMapLayerCount ? g_mapLayerDepths[layer] : 0.0f; }

}  // namespace

bool gimmickFlagIsSet(int flag) { return getFlag(flag) != 0; }

// Parallax shift of a position on a layer other than the stepped one. Two layers above it k is
// 0.1; on a map 2000 wide the shift in x runs from -100 with the camera at the left edge, through
// 0 in the middle, to 2000 * 0.1 * 0.5 = 100 at the right edge. Layers below shift the opposite
// way.
clsVector3 gimmickLayerOffset(const clsVector3& position, int layer, const stcIntRect& bounds,
                              const clsVector3& camera) {
  if (layer == kSteppedMapLayer) return position;
  const double k = (static_cast<double>(layer) - kSteppedMapLayer) * 0.05;
  const auto place = [](double c, double lo, double hi) {
    const double extent = hi - lo;
    // A map without extent has no place to be across; the camera counts as in the middle.
    if (extent == 0.0) return 0.5;
    // Bounds given in reverse order still work: both differences change sign, and the ratio stays
    // within 0 to 1.
    return std::clamp((c - lo) / extent, 0.0, 1.0);
  };
  const double width = static_cast<double>(bounds.x2) - bounds.x1;
  const double height = static_cast<double>(bounds.y2) - bounds.y1;
  const double u = place(camera.x, bounds.x1, bounds.x2);
  const double v = place(camera.y, bounds.y1, bounds.y2);
  clsVector3 out = position;
  out.x += static_cast<float>((2.0 * u - 1.0) * std::fabs(width) * k * 0.5);
  out.y += static_cast<float>((2.0 * v - 1.0) * std::fabs(height) * k * 0.5);
  return out;
}

namespace {

// The per-frame passes of the triggers and actions beside their own queue work: update, the
// physics steps and the two draws.
constexpr std::uint8_t kGimmickPassUpdate = 1;
constexpr std::uint8_t kGimmickPassStep = 2;
constexpr std::uint8_t kGimmickPassDraw = 4;
constexpr std::uint8_t kGimmickPassesAll = kGimmickPassUpdate | kGimmickPassStep | kGimmickPassDraw;

// The base classes do nothing in those passes, and many slots are built as them (trigger type 0,
// action types whose own effect is not built). Leaving them out of the walks keeps a frame from
// visiting every such object of every gimmick, whose memory outgrows the caches on a stage of
// many gimmicks. Any derived class takes part in every pass.
std::uint8_t gimmickActionPasses(const clsGimmickAction& action) {
  // typeid of a reference gives the dynamic type, so a derived action counts as taking part even
  // if it overrides none of the passes.
  return typeid(action) == typeid(clsGimmickAction) ? 0 : kGimmickPassesAll;
}
std::uint8_t gimmickInvokerPasses(const clsGimmickInvoker& invoker) {
  return typeid(invoker) == typeid(clsGimmickInvoker) ? 0 : kGimmickPassesAll;
}

}  // namespace

clsGimmick::clsGimmick() = default;

// Triggers go before the actions because their lists hold raw pointers into them.
clsGimmick::~clsGimmick() {
  invokers_.clear();
  actions_.clear();
  invokerPasses_.clear();
  actionPasses_.clear();
  retiredActions_.clear();
  substitutes_.clear();
}

// ---- life cycle ----

void clsGimmick::init(clsMap* map, const stcMapGimmick* record) {
  // The record is kept by pointer, not copied, and is read again by later calls, so it must
  // outlive the gimmick.
  clsObject::init(map);
  record_ = record;
  startEnabled_ = record->startEnabled != 0;
  // Start condition by flags: args 0 to 9 must be set and args 10 to 19 must be clear, or the
  // gimmick starts disabled. With args[2] = 40, flag 40 has to be set; with args[12] = 40, it has
  // to be clear. Unset or non-positive entries ask for nothing, and a match cannot enable a
  // gimmick whose record starts it disabled.
  if (record->argType == 3) {
    for (int i = 0; i < 20; ++i) {
      const int flag = record->args[i];
      if (!isArgSet(flag) || flag <= 0) continue;
      const bool set = gimmickFlagIsSet(flag);
      if (i < 10 ? !set : set) startEnabled_ = false;
    }
  }
  if (record->argType == 6) notGround_ = isArgSet(record->args[0]) && record->args[0] != 0 ? 1 : 0;
  gimmickState = 0;
  bookState = 0;
  stageMask_ = 1;
  linkGroup_ = record->linkGroup;
  // Starting as if on the ground keeps a gimmick that already rests there from sounding a landing
  // in its first frame, while one that starts in the air begins its air time at once.
  wasOnGround_ = true;
  lastVelocity_ = b2Vec2(0.0f, 0.0f);
  updateEnabled = true;
  setLayer(record->layer, false);
  // Stored positions point the other way; negated as floats so that no int overflows.
  setPosition(clsVector3{-static_cast<float>(record->posX), -static_cast<float>(record->posY),
                         layerDepth(record->layer) - static_cast<float>(record->depthOffset), 1.0f},
              false);
  // Both limits at 0 mean no limit, not a gimmick locked at angle 0.
  if (record->angleMin != 0 || record->angleMax != 0) {
    setAngleLimit(true, static_cast<float>(record->angleMin), static_cast<float>(record->angleMax));
  }
  colour_ = record->color;
  touching_.clear();
  touchingPrev_.clear();
  pruned_.clear();
  substitutes_.clear();
  deadly = false;
  removeWhenFallen_ = true;
}

// The triggers and actions come last because building them fires the INVOKER_NONE triggers at
// once, and those runs should find the parent, position and colour in place.
void clsGimmick::setup() {
  setEnable(startEnabled_);
  attachToParent();
  setViewColor(getColor(), 0);
  buildTriggersAndActions();
}

// Type 1 follows the parent, moved by applyFollow after each step; type 2 hangs on a hinge and
// type 3 on a distance joint, both left to the physics. A parent that cannot be found leaves the
// gimmick unattached, as nothing here looks for it again.
void clsGimmick::attachToParent() {
  if (record_ == nullptr) return;
  const int type = record_->attachType;
  if (type < 1 || type > 3) return;
  clsObject* found = findGimmick(record_->parentId);
  if (found == nullptr) return;
  parent_ = found;
  if (type == 1) return;
  const b2Vec2 a(static_cast<float>(record_->anchorX), static_cast<float>(record_->anchorY));
  const b2Vec2 b(static_cast<float>(record_->parentAnchorX), static_cast<float>(record_->parentAnchorY));
  if (type == 2) {
    const clsVector3 p = parent_->getPosition();
    // Moves the gimmick so that its anchor meets the parent's before the hinge is made. With the
    // parent at x 100, its anchor at 20 and the own anchor at 5, the gimmick goes to x 115. The
    // parent's angle is not taken into account here.
    setPosition(clsVector3{p.x + b.x - a.x, p.y + b.y - a.y, position_.z, 1.0f}, false);
    b2RevoluteJointDef def;
    // Both ends must be set; a single one leaves the hinge free to turn.
    if (isArgSet(record_->lowerAngle) && isArgSet(record_->upperAngle)) {
      def.enableLimit = true;
      def.lowerAngle = static_cast<float>(record_->lowerAngle) * kRadiansPerDegree;
      def.upperAngle = static_cast<float>(record_->upperAngle) * kRadiansPerDegree;
    }
    // The speed is stored in hundredths, so 250 becomes 2.5, while the torque is scaled up by 100.
    // As with the limits, one value without the other gives no motor.
    if (isArgSet(record_->motorSpeed) && isArgSet(record_->motorTorque)) {
      def.enableMotor = true;
      def.motorSpeed = static_cast<float>(record_->motorSpeed / 100.0);
      // Integer arithmetic as stored; widened so that large values cannot overflow.
      def.maxMotorTorque = static_cast<float>(static_cast<long long>(record_->motorTorque) * 10000 / 100);
    }
    createRevoluteJoint(parent_, b, def);
  } else {
    b2DistanceJointDef def;
    // Zero stiffness and damping ask for a joint without a spring.
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    createDistanceJoint(parent_, a, b, def);
  }
}

// Works in three rounds: triggers, then actions linked to the triggers they name, then the
// immediate triggers. The pass masks are pushed together with their objects, as the frame walks
// use one index for both lists.
void clsGimmick::buildTriggersAndActions() {
  invokers_.clear();
  actions_.clear();
  invokerPasses_.clear();
  actionPasses_.clear();
  // Actions name triggers by record slot, but invokers_ skips empty slots. With slots 0 and 3 in
  // use, slot 3 sits at invokers_[1], and only this table still finds it under 3. The raw pointers
  // stay good while the list grows, since the objects live on the heap.
  clsGimmickInvoker* bySlot[stcMapGimmick::INVOKER_MAX] = {};
  for (int i = 0; i < stcMapGimmick::INVOKER_MAX; ++i) {
    const stcGimmickInvokerData& data = record_->invokers[i];
    if (!isArgSet(data.type)) continue;
    std::shared_ptr<clsGimmickInvoker> invoker = createGimmickInvoker(this, data);
    if (invoker == nullptr) continue;
    bySlot[i] = invoker.get();
    invokerPasses_.push_back(gimmickInvokerPasses(*invoker));
    invokers_.push_back(std::move(invoker));
  }
  for (int s = 0; s < stcMapGimmick::ACTION_MAX; ++s) {
    const stcGimmickActionData& data = record_->actions[s];
    if (!isArgSet(data.type)) continue;
    std::shared_ptr<clsGimmickAction> action = createGimmickAction(this, s, data);
    if (action == nullptr) continue;
    for (int i = 0; i < 10; ++i) {
      const std::int32_t index = data.invokerIndex[i];
      // A link to an empty slot, or to one whose trigger could not be built, is dropped; the
      // action itself is still kept.
      if (!isArgSet(index) || index < 0 || index >= stcMapGimmick::INVOKER_MAX || bySlot[index] == nullptr) continue;
      bySlot[index]->actions.push_back(action.get());
    }
    actionPasses_.push_back(gimmickActionPasses(*action));
    actions_.push_back(std::move(action));
  }
  // Fired only once the links are complete, otherwise a trigger would miss the actions built after
  // it.
  for (const auto& invoker : invokers_) {
    if (invoker->type() == INVOKER_NONE) invoker->fire(0, this);
  }
}

// ---- per frame ----

void clsGimmick::update() {
  // Triggers and actions run before the base update. They need a colour above 0, whereas the
  // sounds below need one above 1 and a body.
  updateGimmick();
  clsObject::update();
  if (colour_ <= 1 || body_ == nullptr) return;
  playMaterialSounds();
}

// Compares this frame's ground contact and velocity with those of the last call. Materials 14 and
// 7 sound on landing, material 1 on starting and stopping a slide; others are silent but still
// have their state recorded.
void clsGimmick::playMaterialSounds() {
  const bool onGround = isOnGround(-1);
  const b2Vec2 v = body_->GetLinearVelocity();
  const int material = record_ != nullptr ? record_->material : 0;
  if (material == 14 || material == 7) {
    if (onGround) {
      // A landing counts only after at least 5 frames of air time, so that small bounces and brief
      // losses of contact stay silent.
      if (!wasOnGround_ && airTime_.frame >= 5.0f) {
        postSoundTableEvent(*this, material == 14 ? kSoundLandingStone : kSoundLandingWood);
      }
      airTime_.running = false;
    } else {
      if (wasOnGround_) {
        airTime_.start(getTimeChannel(), -1.0f);
      }
      airTime_.step();
    }
  } else if (material == 1) {
    // Going from 0.2 to 0.8 on the ground starts a slide, and so does landing while already faster
    // than 0.5. Leaving the ground at that speed, or slowing from 0.8 to 0.3, stops it.
    if (std::fabs(v.x) > kSlideSpeed) {
      if (onGround && (std::fabs(lastVelocity_.x) <= kSlideSpeed || !wasOnGround_)) {
        postSoundTableEvent(*this, kSoundSlideStart);
      } else if (!onGround && wasOnGround_) {
        postSoundTableEvent(*this, kSoundSlideStop);
      }
    } else if (std::fabs(lastVelocity_.x) > kSlideSpeed) {
      postSoundTableEvent(*this, kSoundSlideStop);
    }
  }
  // Recorded last, because the comparisons above need the values of the previous call.
  wasOnGround_ = onGround;
  lastVelocity_ = v;
}

// A colour of 0 or less, or updateEnabled off, halts triggers and actions alike, including the
// countdown of queued runs. The retired actions are then kept as well.
void clsGimmick::updateGimmick() {
  if (colour_ <= 0 || !updateEnabled) return;
  // The lists keep their size from set-up on, so walking them survives any callback; an action
  // rebuilt meanwhile is replaced in place and the old one kept until the next update.
  retiredActions_.clear();
  for (std::size_t i = 0; i < invokers_.size(); ++i) {
    if ((invokerPasses_[i] & kGimmickPassUpdate) != 0) invokers_[i]->update();
  }
  // A plain action has work only while a run is queued (its update does nothing), and
  // plainRunsQueued_ is set whenever one is: until then the walk leaves the plain ones untouched.
  // The flag is read live, so a run queued for a later action during this walk is taken in it.
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if ((actionPasses_[i] & kGimmickPassUpdate) != 0 || plainRunsQueued_) actions_[i]->tick();
  }
  // Clears the flag, then sets it again if a plain action still has a run waiting, such as one
  // with a delay. This also finds a run queued during the walk for an action already passed.
  // Derived actions are left out, since they are ticked regardless of the flag.
  if (plainRunsQueued_) {
    plainRunsQueued_ = false;
    for (std::size_t i = 0; i < actions_.size() && !plainRunsQueued_; ++i) {
      if ((actionPasses_[i] & kGimmickPassUpdate) == 0 && actions_[i]->queuedCount() != 0) plainRunsQueued_ = true;
    }
  }
}

// Triggers and actions go first and so still see the touches of the last step; after that the
// lists are turned over for updateTouches to fill.
void clsGimmick::preStep() {
  clsMapGimmick::preStep();
  for (std::size_t i = 0; i < invokers_.size(); ++i) {
    if ((invokerPasses_[i] & kGimmickPassStep) != 0) invokers_[i]->preStep();
  }
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if ((actionPasses_[i] & kGimmickPassStep) == 0) continue;
    clsGimmickAction& action = *actions_[i];
    if (action.running && action.enabled) action.preStep();
  }
  touchingPrev_ = touching_;
  // Objects pruned since the last step count as touched before, so that updateTouches can still
  // report the end of their touch.
  touchingPrev_.insert(touchingPrev_.end(), pruned_.begin(), pruned_.end());
  pruned_.clear();
  touching_.clear();
}

void clsGimmick::rejoin() {
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if ((actionPasses_[i] & kGimmickPassStep) == 0) continue;
    clsGimmickAction& action = *actions_[i];
    if (action.running && action.enabled) action.rejoin();
  }
}

// Touch callbacks come before the triggers' own postStep, which can therefore use what they
// recorded. Following the parent comes last, after the actions have had their say.
void clsGimmick::postStep() {
  clsMapGimmick::postStep();
  updateTouches();
  // Only the derived triggers ever take a target; a plain one is left untouched.
  for (std::size_t i = 0; i < invokers_.size(); ++i) {
    if ((invokerPasses_[i] & kGimmickPassStep) == 0) continue;
    clsGimmickInvoker& invoker = *invokers_[i];
    // Dropped before the trigger's postStep, so that it does not work on a removed object.
    if (invoker.target != nullptr && invoker.target->isRemoved()) invoker.target = nullptr;
    invoker.postStep();
  }
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if ((actionPasses_[i] & kGimmickPassStep) == 0) continue;
    clsGimmickAction& action = *actions_[i];
    if (action.running && action.enabled) action.postStep();
  }
  applyFollow();
}

// Carries out attachment type 1. The follower is placed anew from the parent's transform rather
// than moved by a difference, so no error builds up over time.
void clsGimmick::applyFollow() {
  if (record_ == nullptr || record_->attachType != 1 || parent_ == nullptr) return;
  if (parent_->isRemoved()) {
    parent_ = nullptr;
    return;
  }
  // The point, in the parent's own space, where the origin of the follower belongs: parent anchor
  // 20 and own anchor 5 give 15. localToWorld then takes it into the world.
  const clsVector3 local{static_cast<float>(record_->parentAnchorX) - static_cast<float>(record_->anchorX),
                         static_cast<float>(record_->parentAnchorY) - static_cast<float>(record_->anchorY), 0.0f, 1.0f};
  const clsVector3 at = parent_->localToWorld(local);
  setPosition(clsVector3{at.x, at.y, position_.z, 1.0f}, true);
  // In this attachment type a set lowerAngle is no limit: it means that the follower keeps its own
  // angle.
  if (!isArgSet(record_->lowerAngle)) {
    // The follower turns with its parent, offset by upperAngle degrees; the parent's own angle is
    // only read.
    const float offset = isArgSet(record_->upperAngle) ? static_cast<float>(record_->upperAngle) : 0.0f;
    setAngle(parent_->getAngle() + offset * kRadiansPerDegree, true, true);
  }
}

// ---- touches ----

void clsGimmick::updateTouches() {
  if (body_ == nullptr) return;
  b2Body* const body = body_;
  struct stcMet {
    b2Fixture* own;
    b2Fixture* other;
    b2Contact* contact;
    clsObject* object;
    bool particle;
  };
  // Collected first: the callbacks may change bodies, which the contact lists would not survive.
  stcMet met[kMaxTouchObjects];
  int count = 0;
  // One entry per object: an object that meets several fixtures is reported once, with the first
  // pair found.
  const auto seen = [&](const clsObject* o) {
    for (int i = 0; i < count; ++i) {
      if (met[i].object == o) return true;
    }
    return false;
  };
  clsBox2DWorld* world = getWorld();
  clsParticleSystem* particles = world != nullptr ? world->getParticleSystem() : nullptr;
  for (b2Fixture* f = body->GetFixtureList(); f != nullptr && count < kMaxTouchObjects; f = f->GetNext()) {
    // The contact list belongs to the body, so it is walked again for each own fixture and
    // filtered by that fixture below.
    if (!isTouchKind(getFixtureHitKind(f))) continue;
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr && count < kMaxTouchObjects; edge = edge->next) {
      b2Contact* c = edge->contact;
      if (!c->IsTouching()) continue;
      b2Fixture* other = nullptr;
      if (c->GetFixtureA() == f) {
        other = c->GetFixtureB();
      } else if (c->GetFixtureB() == f) {
        other = c->GetFixtureA();
      } else {
        continue;
      }
      auto* object = dynamic_cast<clsObject*>(getBodyObject(other->GetBody()));
      if (object == nullptr) continue;
      // A character touches with its solid fixtures; its sensors do not count.
      if (object->getKind() == OBJECT_KIND_CHARACTER && other->IsSensor()) continue;
      if (seen(object)) continue;
      met[count++] = stcMet{f, other, c, object, false};
    }
    if (particles == nullptr) continue;
    for (const stcParticleBodyContact& pc : particles->getBodyContacts()) {
      if (count >= kMaxTouchObjects) break;
      // Particle contacts name the body and not a fixture, so the first own fixture of a touch
      // kind stands for the whole body.
      if (pc.body != body || !particles->isParticleAlive(pc.index)) continue;
      clsParticleGroup* group = particles->getGroupBuffer()[pc.index];
      auto* object = group != nullptr ? dynamic_cast<clsObject*>(group->getOwner()) : nullptr;
      if (object == nullptr || !object->isEnable() || object->getKind() != OBJECT_KIND_SLIME || seen(object)) continue;
      met[count++] = stcMet{f, nullptr, nullptr, object, true};
    }
  }
  for (int i = 0; i < count; ++i) {
    const stcMet& m = met[i];
    // New means absent from the previous list. The object joins touching_ between the begin and
    // the continued callback, so the latter already finds it there.
    const bool isNew = !contains(touchingPrev_, m.object);
    if (m.particle) {
      if (isNew) onParticleTouchBegin(m.own, 0, m.object);
      touching_.push_back(m.object);
      onParticleTouching(m.own, nullptr, m.object);
    } else {
      if (isNew) onTouchBegin(m.own, m.other, m.contact, m.object->getLayer());
      touching_.push_back(m.object);
      onTouching(m.own, m.other, m.contact);
    }
    // A callback has disabled the gimmick or replaced its body, so the fixtures and contacts still
    // waiting in met may be gone. The rest is dropped and the lists are emptied, which means that
    // no ends are reported for these touches.
    if (!isEnable() || body_ != body) {
      touching_.clear();
      touchingPrev_.clear();
      pruned_.clear();
      return;
    }
  }
  // Walked as a copy, since the callbacks may change touchingPrev_.
  const auto previous = touchingPrev_;
  for (clsObject* object : previous) {
    // An object destroyed since the last step is gone with its touch: there is nobody to report.
    if (object == nullptr || contains(touching_, object)) continue;
    b2Fixture* own = body_ != nullptr ? body_->GetFixtureList() : nullptr;
    // The contact is over, so none is passed, and the first fixture of each body stands in for the
    // pair that touched. Objects without a body take the other path, where own can itself be null
    // if this gimmick has lost its body.
    if ((object->isEnable() || object->isDisabled()) && object->getBody() != nullptr && own != nullptr) {
      onTouchEnd(own, object->getBody()->GetFixtureList(), nullptr, getLayer());
    } else {
      onParticleTouchEnd(own, 0, object);
    }
  }
}

// Takes removed or inactive objects out of the current touches. They are kept in pruned_, from
// where the next preStep hands them on, so that their touch still ends with a callback. Destroyed
// ones are dropped without one.
void clsGimmick::pruneTouchList() {
  std::erase_if(touching_, [this](const clsObjectRef<clsObject>& ref) {
    clsObject* o = ref;
    if (o == nullptr) return true;
    const bool gone = o->isRemoved() || (!o->isEnable() && !o->isDisabled());
    if (gone) pruned_.push_back(o);
    return gone;
  });
}

// Begins and ends reach the triggers only while the map counts this gimmick as active; the
// continued touches further down have no such check.
void clsGimmick::onTouchBegin(b2Fixture* own, b2Fixture* other, b2Contact* contact, int otherLayer) {
  if (map_ == nullptr || !map_->isActiveGimmick(this)) return;
  onTouchBeginGimmick(own, other, contact, otherLayer);
  for (const auto& invoker : invokers_) invoker->onTouchBegin(own, other, contact, otherLayer);
}

void clsGimmick::onTouchEnd(b2Fixture* own, b2Fixture* other, b2Contact* contact, int layer) {
  if (map_ == nullptr || !map_->isActiveGimmick(this)) return;
  for (const auto& invoker : invokers_) invoker->onTouchEnd(own, other, contact, layer);
}

void clsGimmick::onParticleTouchBegin(b2Fixture* own, int, clsObjectBase* particleOwner) {
  if (map_ == nullptr || !map_->isActiveGimmick(this)) return;
  for (const auto& invoker : invokers_) invoker->onParticleTouchBegin(own, nullptr, this, particleOwner);
}

void clsGimmick::onParticleTouchEnd(b2Fixture* own, int, clsObjectBase* particleOwner) {
  if (map_ == nullptr || !map_->isActiveGimmick(this)) return;
  for (const auto& invoker : invokers_) invoker->onParticleTouchEnd(own, nullptr, this, particleOwner);
}

void clsGimmick::onTouching(b2Fixture* own, b2Fixture* other, b2Contact* contact) {
  for (const auto& invoker : invokers_) invoker->onTouching(own, other, contact);
}

void clsGimmick::onParticleTouching(b2Fixture* own, b2Fixture* other, clsObjectBase* object) {
  for (const auto& invoker : invokers_) invoker->onParticleTouching(own, other, this, object);
}

// Contact with a gimmick whose record is of kind 1 runs this gimmick's event actions directly,
// without a trigger in between.
void clsGimmick::onTouchBeginGimmick(b2Fixture*, b2Fixture* other, b2Contact*, int) {
  if (other == nullptr) return;
  auto* gimmick = dynamic_cast<clsGimmick*>(getBodyObject(other->GetBody()));
  if (gimmick != nullptr && gimmick->record_ != nullptr && gimmick->record_->kind == 1) runEventActions(gimmick, 1);
}

// Kind 0 is a touch kind, so with this answer each fixture of the body reports touches.
int clsGimmick::getFixtureHitKind(const b2Fixture*) const { return 0; }
bool clsGimmick::getAnimeState(stcGimmickAnimeState&) const { return false; }
int clsGimmick::getLiftType() const { return record_ != nullptr ? record_->bodyType : 0; }

// ---- calls ----

bool clsGimmick::onLightHit(int, int) {
  bool any = false;
  // The call stands left of the || on purpose: the other way round, the first trigger to answer
  // true would keep the rest from being called. The other call methods below use the same order.
  for (const auto& invoker : invokers_) any = invoker->onLightHit(nullptr, 0) || any;
  return any;
}

bool clsGimmick::onShadowHit(int, int value) {
  bool any = false;
  for (const auto& invoker : invokers_) any = invoker->onShadowHit(nullptr, value) || any;
  return any;
}

bool clsGimmick::onCharacterCall(clsCharacter* character) {
  bool any = false;
  for (const auto& invoker : invokers_) any = invoker->onCharacterCall(character) || any;
  return any;
}

// The way in for calls from other gimmicks. A refused call returns false, just like a call that no
// trigger took.
bool clsGimmick::onGimmickCall(clsObjectBase* caller) {
  const clsCallDepthGuard guard;
  if (!guard.allowed()) return false;
  bool any = false;
  for (const auto& invoker : invokers_) any = invoker->onGimmickCall(caller) || any;
  return any;
}

bool clsGimmick::onDemoCall() {
  bool any = false;
  for (const auto& invoker : invokers_) any = invoker->onDemoCall() || any;
  return any;
}

// Runs the actions that accept the event directly, passing by the triggers. A delayed action is
// queued and counts as done at once; an immediate one counts only if its run says so.
// rebuildAction replaces elements in place, so the loop survives a rebuild made by a run.
bool clsGimmick::runEventActions(clsObjectBase* object, int value) {
  const clsCallDepthGuard guard;
  if (!guard.allowed()) return false;
  bool any = false;
  for (const auto& action : actions_) {
    if (!action->acceptsEvent(object)) continue;
    stcActionRunContext request;
    request.context = object;
    request.trigger = kEventActionTrigger;
    request.value = value;
    if (action->record().delay != 0) {
      request.countdown = actionDelayFrames(action->record().delay);
      action->queue(request);
      any = true;
    } else if (action->run(request)) {
      any = true;
    }
  }
  return any;
}

// Asks whether a call could work now, without firing the trigger; canCallByLight does the same for
// light.
bool clsGimmick::canCallByShadow() const {
  return std::any_of(invokers_.begin(), invokers_.end(), [](const auto& invoker) {
    return invoker->type() == INVOKER_CALL_SHADOW && invoker->checkConditions();
  });
}

bool clsGimmick::canCallByLight() const {
  return std::any_of(invokers_.begin(), invokers_.end(), [](const auto& invoker) {
    return invoker->type() == INVOKER_CALL_LIGHT && invoker->checkConditions();
  });
}

bool clsGimmick::canCallByCharacter(clsCharacter* character) const {
  return std::any_of(invokers_.begin(), invokers_.end(), [character](const auto& invoker) {
    if (invoker->type() != INVOKER_CALL_CHARA) return false;
    // An unset argument accepts characters of whatever type, and a null character skips the type
    // test.
    const std::int32_t wanted = invoker->record.args[0];
    if (isArgSet(wanted) && character != nullptr && character->charaType_ != wanted) return false;
    return invoker->checkConditions();
  });
}

// ---- colour, water, enable ----

template <class F>
void clsGimmick::forEachLinked(F&& f) const {
  // A link group of 0 or less means no group, so unlinked gimmicks do not end up linked to one
  // another.
  if (linkGroup_ <= 0 || map_ == nullptr) return;
  for (clsMapGimmick* g : map_->gimmicks()) {
    auto* other = dynamic_cast<clsGimmick*>(g);
    if (other != nullptr && other != this && other->linkGroup_ == linkGroup_) f(*other);
  }
}

// colour_ decides behaviour and viewColour_ what is shown; without show only the first changes.
void clsGimmick::setColor(int colour, int propagate, bool show) {
  colour_ = colour;
  if (show) setViewColor(colour, 0);
  // Members are called with propagate 0, or two linked gimmicks would call each other without end.
  if (propagate != 0) forEachLinked([&](clsGimmick& g) { g.setColor(colour, 0, show); });
}

void clsGimmick::setViewColor(int colour, int propagate) {
  viewColour_ = colour;
  if (propagate != 0) forEachLinked([&](clsGimmick& g) { g.setViewColor(colour, 0); });
}

// Only passes the fade on to the linked gimmicks; this class has no fade effect of its own.
void clsGimmick::fadeColor(int r, int g, int b, int a, int frames, int curve, bool propagate, int channel) {
  if (propagate) forEachLinked([&](clsGimmick& o) { o.fadeColor(r, g, b, a, frames, curve, false, channel); });
}

// Keeps the count within 0 to 100 and changes the colour at the edges. With a threshold of 50,
// going from 40 to 60 turns colour 1 into 2, while 60 to 70 crosses nothing. The way back needs a
// value below 0: reaching exactly 0 leaves colour 2 as it is.
void clsGimmick::setWaterCount(int n) {
  const int old = waterCount_;
  if (n > 100) n = 100;
  if (n < 0) {
    n = 0;
    if (colour_ == 2) setColor(1, 0, true);
  }
  waterCount_ = n;
  const int threshold = waterColourThreshold();
  if (old <= threshold && threshold < n && colour_ == 1) setColor(2, 0, true);
}

void clsGimmick::addWaterCount(int n) {
  const long long sum = static_cast<long long>(waterCount_) + n;
  // Clamped one step beyond both ends, so that setWaterCount still sees an overdraw: 10 - 30
  // arrives as -1 and resets colour 2, whereas 10 - 10 arrives as 0 and does not. The wide sum
  // cannot overflow.
  setWaterCount(static_cast<int>(std::clamp<long long>(sum, -1, 101)));
}

// Passes the state on to the triggers and actions that exist at the time of the call; in the first
// setup there are none yet.
void clsGimmick::setEnable(bool on) {
  enabled_ = on;
  for (const auto& invoker : invokers_) invoker->setEnable(on);
  for (const auto& action : actions_) action->setEnable(on);
}

float clsGimmick::getMass() const {
  if (body_ != nullptr) return body_->GetMass();
  // Without a body the record answers, in hundredths: 250 gives 2.5.
  return record_ != nullptr ? static_cast<float>(record_->mass) / 100.0f : 0.0f;
}

// ---- drawing ----

void clsGimmick::drawBehind() {
  // Actions are drawn before triggers in both draw passes, and the plain ones are skipped by their
  // mask.
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if ((actionPasses_[i] & kGimmickPassDraw) != 0) actions_[i]->drawBack();
  }
  for (std::size_t i = 0; i < invokers_.size(); ++i) {
    if ((invokerPasses_[i] & kGimmickPassDraw) != 0) invokers_[i]->drawBack();
  }
}

void clsGimmick::draw() {
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if ((actionPasses_[i] & kGimmickPassDraw) != 0) actions_[i]->draw();
  }
  for (std::size_t i = 0; i < invokers_.size(); ++i) {
    if ((invokerPasses_[i] & kGimmickPassDraw) != 0) invokers_[i]->draw();
  }
}

clsVector3 clsGimmick::getLayerScale(const clsVector3& scale) const {
  const int layer = getLayer();
  if (layer == kSteppedMapLayer) return scale;
  // A twentieth per layer away from the stepped one: two layers above scale by 1.1, two below by
  // 0.9.
  const float f = static_cast<float>((static_cast<double>(layer) - kSteppedMapLayer) * 0.05 + 1.0);
  return clsVector3{scale.x * f, scale.y * f, scale.z * f, 1.0f};
}

clsVector3 clsGimmick::getLayerOffset(const clsVector3& position) const {
  const int layer = getLayer();
  if (layer == kSteppedMapLayer || map_ == nullptr || map_->camera() == nullptr) return position;
  return gimmickLayerOffset(position, layer, map_->getMapRect(), map_->camera()->getPosition());
}

// ---- lookups and group operations ----

clsObject* clsGimmick::findGimmick(int id) const {
  if (id == -2) return const_cast<clsGimmick*>(this);
  if (map_ == nullptr) return nullptr;
  if (id == -1) return map_->girl();
  if (id == -4) return map_->giant();
  if (map_->stageRecord() != nullptr) return map_->findLocalGimmick(id);
  // A map without a stage record: the stage this gimmick's own record belongs to.
  return map_->findGimmick(gimmickFullId(id, record_ != nullptr ? record_->stageId : 0));
}

// Walks up to the parent and down to the children, which gathers the whole attached family from
// whichever member it starts at. The out list doubles as the record of visited gimmicks: this one
// is added before the recursion, otherwise parent and child would call each other forever.
void clsGimmick::collectLinkedGimmicks(std::vector<clsMapGimmick*>& out) {
  if (contains(out, this)) return;
  out.push_back(this);
  if (auto* parentGimmick = dynamic_cast<clsMapGimmick*>(parent_.get())) parentGimmick->collectLinkedGimmicks(out);
  if (map_ == nullptr) return;
  for (clsMapGimmick* g : map_->gimmicks()) {
    auto* child = dynamic_cast<clsGimmick*>(g);
    if (child != nullptr && child->parent_ == this) child->collectLinkedGimmicks(out);
  }
}

bool clsGimmick::hasActionType(int type) const {
  return std::any_of(actions_.begin(), actions_.end(), [type](const auto& a) { return a->type() == type; });
}

// Puts another gimmick aside under a key by switching it off. Null, or this gimmick itself, brings
// the one put aside back and leaves the key empty.
void clsGimmick::setSubstitute(int key, clsGimmick* gimmick) {
  if (gimmick != nullptr && gimmick != this) {
    gimmick->setDisable(true);
    gimmick->setEnable(false);
    substitutes_[key] = gimmick;
    return;
  }
  const auto it = substitutes_.find(key);
  if (it != substitutes_.end() && it->second != nullptr) {
    it->second->setDisable(false);
    it->second->setEnable(true);
  }
  substitutes_[key] = nullptr;
}

// A key not used before gets an empty entry from the lookup, so the answer is null.
clsMapGimmick* clsGimmick::getSubstitute(int key) { return substitutes_[key]; }

void clsGimmick::fillSubstituteWithSelf(int key) {
  // Brings back whatever was put aside. The entry is then written directly, because setSubstitute
  // would store null for this gimmick.
  setSubstitute(key, nullptr);
  substitutes_[key] = this;
}

// ---- walking ----

bool clsGimmick::walkToX(int x, int speed) {
  const clsVector3 at = getPosition();
  if (std::fabs(at.x - static_cast<float>(x)) <= 5.0f) {
    setPosition(clsVector3{static_cast<float>(x), at.y, at.z, 1.0f}, false);
    return true;
  }
  // Whole pixels toward zero, kept inside the int range however far the goal lies.
  const double dx = std::trunc(static_cast<double>(at.x) - x);
  walkStep(static_cast<int>(std::clamp(dx, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX))), speed);
  return false;
}

// dx is the position minus the goal, so it is positive when the goal lies at a smaller x. The push
// goes against the direction found: at 120 with the goal at 100, a direction of (1, 0) and speed 3
// give a push of -3 in x.
void clsGimmick::walkStep(int dx, int speed) {
  const float sign = dx > 0 ? 1.0f : (dx < 0 ? -1.0f : 0.0f);
  const b2Vec2 along = getGroundNormal(nullptr, sign, 0.0f, true, nullptr);
  // The absolute angle treats rising and falling ground alike. Directions from 61 to 119 whole
  // degrees are too steep and get no push; exactly 60 still passes.
  const int degrees = static_cast<int>(std::fabs(std::atan2(along.y, along.x)) * 180.0f / std::numbers::pi_v<float>);
  if (degrees > 60 && degrees < 120) return;
  const float s = static_cast<float>(speed);
  addPush(clsVector3{-along.x * s, -along.y * s, 0.0f, 1.0f});
}

// A missing slot is reported as a failed assertion and gives null, so this is meant for slots
// known to be filled.
clsGimmickAction* clsGimmick::getActionBySlot(int slotNo) const {
  for (const auto& action : actions_) {
    if (action->slotNo() == slotNo) return action.get();
  }
  platform::runtimeAssertionReport("0", kGimmickReportSource, kGimmickActionSlotLine);
  return nullptr;
}

// Makes the action of a slot anew from the record, at the same place in the list. A slot without
// an action stays empty, so the list keeps the size that the frame walks rely on.
void clsGimmick::rebuildAction(int slotNo) {
  if (record_ == nullptr || slotNo < 0 || slotNo >= stcMapGimmick::ACTION_MAX) return;
  // Searched here rather than through getActionBySlot, which would report an empty slot.
  const auto old =
      std::find_if(actions_.begin(), actions_.end(), [slotNo](const auto& a) { return a->slotNo() == slotNo; });
  if (old == actions_.end()) return;
  std::shared_ptr<clsGimmickAction> fresh = createGimmickAction(this, slotNo, record_->actions[slotNo]);
  if (fresh == nullptr) return;
  for (const auto& invoker : invokers_) {
    for (clsGimmickAction*& linked : invoker->actions) {
      // The triggers must be turned to the new action before the old one is freed, or their raw
      // pointers would dangle.
      if (linked->slotNo() == slotNo) linked = fresh.get();
    }
  }
  // The old action may be running this very call; it is freed at the next update.
  retiredActions_.push_back(*old);
  // The mask must follow the new object, as the frame walks decide by it whether to visit the
  // action.
  actionPasses_[static_cast<std::size_t>(old - actions_.begin())] = gimmickActionPasses(*fresh);
  *old = std::move(fresh);
}

}  // namespace Tavrin
