#pragma once
// A water drop: one particle of its layer's particle system (layer 3) with a small object of its
// own as the particle's user data, so that the world's listeners can count the water a gimmick
// receives and make the drop stick where it lands. The sprayer (a character or an animated
// gimmick) makes drops with spray() and draws each with draw().
//
// Lifetime: the drop's object lives exactly as long as its particle. The world's destruction
// listener deletes it when the particle is destroyed with the destruction call (its lifetime ran
// out); clearing the world deletes the objects of the drops still alive. Nobody else deletes a
// drop. Main thread only.
#include <box2d/box2d.h>

#include <functional>

#include "game/world/Object.h"
#include "game/world/ObjectRef.h"
#include "game/world/particle/ParticleSystem.h"

namespace Tavrin {

class clsWater : public clsObject {
 public:
  // A drop once it has hit something lives at most this long (seconds).
  static constexpr float kStuckLifetime = 2.0f;

  explicit clsWater(clsMap* map);

  // A new drop of the map's layer: its object, then its particle in the layer's particle system
  // (made on demand) from def with the object as user data. Null, with nothing made, when the
  // map has no such layer or the system has no memory for the particle.
  static clsWater* spray(clsMap* map, int layer, const stcParticleDef& def);

  int getKind() const override { return OBJECT_KIND_WATER; }
  void release() override {}
  // A drop stuck to an object that has been removed goes with it: its particle is destroyed, and
  // with it (by the world's destruction listener) this object.
  void update() override;

  // From the world's contact listener: the drop is spent, stops, sticks to object at the particle's
  // place and lives at most two more seconds.
  void onHit(clsObjectBase* object, clsParticleSystem* system, int index, float normalX, float normalY);
  // The drop as a soft round sprite (texture 300) that swells during its second-to-last second and
  // fades out during its last.
  void draw(int index);

  // The layer's particle system, or null without map or layer.
  clsParticleSystem* particleSystem() const;

  int particleIndex = -1;
  bool spent = false;
  clsObjectRef<clsObjectBase> stuckTo;
  b2Vec2 hitPoint{0.0f, 0.0f};     // metres
  b2Vec2 stickOffset{0.0f, 0.0f};  // metres
  b2Vec2 hitNormal{0.0f, 0.0f};
};

// The group of the drops an object sprays (an animated gimmick, a player character): an empty group
// in the world of the object's layer, which belongs to the particle system. The object makes one
// when it is set up and forgets it when it is released or makes a new one: the drops still in the
// forgotten group fly on to the end of their lifetime (their owner no longer draws or updates them),
// and the group goes with the last of them, or at once when it has none, since nobody can add to
// it any more. The group names its object by a weak reference, which reads null once the object is
// released; the sprayer draws and updates its drops through it. The group reads null here once it
// is gone (its world has dropped its particle system at a clear, or gone).
class clsSprayGroup {
 public:
  clsSprayGroup() = default;
  clsSprayGroup(const clsSprayGroup&) = delete;
  clsSprayGroup& operator=(const clsSprayGroup&) = delete;

  // A new group; the old one is forgotten. No group when the owner has no layer.
  void make(clsObjectBase& owner);
  clsParticleGroup* get() const { return group_.get(); }
  // The group stays in the particle system while it has drops, and goes with the last one.
  void forget();

 private:
  clsParticleGroupRef group_;
};

// Calls step(drop, particle index) for each live drop of the group. A step may destroy particles of
// the group: the indices are taken first and each one is checked again before its step.
void forEachWaterDrop(const clsParticleGroup* group, const std::function<void(clsWater&, int)>& step);

// The half size (pixels) and alpha factor of a drop of radius r pixels with c seconds of life left.
float waterDropHalfSize(float r, float c);

}  // namespace Tavrin
