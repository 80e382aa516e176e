/*
 * Remembers the generators, drops and joints made for one script, so that they can be counted and
 * destroyed later without a pointer to any of them being kept. The hold methods store a
 * generator's serial, a drop's slot with its serial, or a mark on the joint itself, and add to
 * atMost_. count looks everything up again, forgets what has gone and replaces atMost_ with what
 * it found; release destroys the rest. Both go through liveWorld before touching a world, which
 * empties the hold once that world's contents have gone.
 */
#include "game/script/ScriptObjects.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "game/world/Box2DWorld.h"
#include "game/world/particle/ParticleManager.h"
#include "game/world/particle/ParticleSystem.h"
#include "game/world/physics/PhysicsAdapter.h"

namespace Tavrin {

clsScriptObjects::~clsScriptObjects() { release(); }

void clsScriptObjects::holdGenerator(std::uint64_t serial, int particleWeight) {
  // A serial the manager does not find is not held. The estimate takes the particles alive now: 30
  // of weight 2 add one object and 60 to the weight.
  const clsParticleObjectGenerator* generator = getParticleManager().findGenerator(serial);
  if (generator == nullptr) return;
  generators_.push_back({serial, particleWeight});
  ++atMost_.objects;
  atMost_.weight += generator->liveParticleCount() * particleWeight;
}

// The reference points into worlds_, so it lasts only until a hold is next added or erased;
// holdDrop and holdJoint use it at once.
clsScriptObjects::stcWorldHold& clsScriptObjects::holdOf(clsBox2DWorld& world) {
  for (stcWorldHold& hold : worlds_) {
    if (liveWorld(hold) == &world) return hold;
  }
  // Holds of contents gone before (a world's before its clear, or a world whose address is now
  // another's) are forgotten first.
  std::erase_if(worlds_, [](stcWorldHold& hold) { return liveWorld(hold) == nullptr; });
  stcWorldHold hold;
  hold.world = &world;
  worlds_.push_back(std::move(hold));
  return worlds_.back();
}

clsBox2DWorld* clsScriptObjects::liveWorld(stcWorldHold& hold) {
  clsBox2DWorld* world = hold.world.get();
  if (world == nullptr) {
    hold.drops.clear();
    hold.joints = false;
  }
  return world;
}

void clsScriptObjects::holdDrop(clsBox2DWorld& world, int index, int weight) {
  stcWorldHold& hold = holdOf(world);
  const std::uint64_t serial = world.hasParticleSystem() ? world.getParticleSystem()->getParticleSerial(index) : 0;
  // Serial 0 counts as no particle. A hold just made for this call then stays empty until the next
  // count erases it.
  if (serial == 0) return;
  hold.drops.emplace_back(index, serial);
  hold.dropWeight = std::max(hold.dropWeight, weight);
  atMost_.weight += weight;
}

void clsScriptObjects::holdJoint(clsBox2DWorld& world, b2Joint* joint) {
  stcWorldHold& hold = holdOf(world);
  // The mark on the joint is the only record of it, so a joint destroyed with its body leaves no
  // stale pointer here. The flag below only says that the world's joint list is worth walking.
  setJointUserData(joint, this);
  hold.joints = true;
  ++atMost_.objects;
}

clsScriptObjects::stcCount clsScriptObjects::count(std::size_t& searched) {
  stcCount count;
  clsParticleManager& manager = getParticleManager();
  std::erase_if(generators_, [&](const stcGeneratorHold& hold) {
    searched += manager.generators().size();
    const clsParticleObjectGenerator* generator = manager.findGenerator(hold.serial);
    if (generator == nullptr) return true;
    const int live = generator->liveParticleCount();
    if (live == 0) {
      // Nothing of it is left to move or draw.
      manager.destroyGenerator(hold.serial);
      return true;
    }
    ++count.objects;
    count.weight += live * hold.particleWeight;
    return false;
  });
  for (stcWorldHold& hold : worlds_) {
    clsBox2DWorld* world = liveWorld(hold);
    if (world == nullptr) continue;
    searched += hold.drops.size();
    const clsParticleSystem* system = world->hasParticleSystem() ? world->getParticleSystem() : nullptr;
    std::erase_if(hold.drops, [system](const std::pair<int, std::uint64_t>& drop) {
      // A slot can be filled again by another particle, so the drop is still ours only while the
      // serial matches too.
      return system == nullptr || system->getParticleSerial(drop.first) != drop.second;
    });
    count.weight += static_cast<int>(hold.drops.size()) * hold.dropWeight;
    if (!hold.joints) continue;
    int joints = 0;
    for (const b2Joint* joint = world->world().GetJointList(); joint != nullptr; joint = joint->GetNext()) {
      // Joints of other owners are charged as well, since the walk visits them.
      ++searched;
      if (getJointUserData(joint) == this) ++joints;
    }
    count.objects += joints;
    // Once none is left, later counts skip the walk until holdJoint sets the flag again.
    hold.joints = joints > 0;
  }
  std::erase_if(worlds_, [](const stcWorldHold& hold) { return hold.drops.empty() && !hold.joints; });
  atMost_ = count;
  return count;
}

void clsScriptObjects::release() {
  // With nothing held the manager is not even asked for, as asking would build it.
  if (!generators_.empty()) {
    clsParticleManager& manager = getParticleManager();
    for (const stcGeneratorHold& hold : generators_) manager.destroyGenerator(hold.serial);
    generators_.clear();
  }
  for (stcWorldHold& hold : worlds_) {
    clsBox2DWorld* world = liveWorld(hold);
    if (world == nullptr) continue;
    if (world->hasParticleSystem()) {
      clsParticleSystem* system = world->getParticleSystem();
      for (const auto& [index, serial] : hold.drops) {
        if (system->getParticleSerial(index) == serial) system->destroyParticle(index, false);
      }
    }
    if (!hold.joints) continue;
    // The joints are gathered first because DestroyJoint frees the joint, and GetNext could not be
    // read from it afterwards.
    std::vector<b2Joint*> joints;
    for (b2Joint* joint = world->world().GetJointList(); joint != nullptr; joint = joint->GetNext()) {
      if (getJointUserData(joint) == this) joints.push_back(joint);
    }
    for (b2Joint* joint : joints) {
      // The address given to the joint is taken back whatever happens to the joint.
      setJointUserData(joint, nullptr);
      // Box2D does not allow a joint to be destroyed while its world is locked; such a joint stays
      // in the world without an owner.
      if (!world->isLocked()) world->world().DestroyJoint(joint);
    }
  }
  // With both lists empty a second release, such as the destructor's after an explicit one, finds
  // nothing to do.
  worlds_.clear();
  atMost_ = stcCount{};
}

}  // namespace Tavrin
