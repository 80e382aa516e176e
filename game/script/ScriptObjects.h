#pragma once
// What the interface makes in the world for one script besides its emitters (which its particle
// ids hold): generators of physical particles, drops of blood and liquid in a world's particle
// system, and joints. Each is held by what reads empty once it has gone (a generator's serial in
// the particle manager; a drop's slot with its particle's serial, in a world held by reference; a
// joint carrying this holder as its owner, in a world held by reference), so whatever ends one
// first (the stage's end, a body destroyed, a drop's lifetime run out) the holder only finds fewer. They all go with
// release (the script's stop) or with the holder. Main thread only, never while a world steps.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "game/world/ObjectRef.h"

class b2Joint;

namespace Tavrin {

class clsBox2DWorld;

class clsScriptObjects {
 public:
  clsScriptObjects() = default;
  // Releases what it still holds.
  ~clsScriptObjects();
  clsScriptObjects(const clsScriptObjects&) = delete;
  clsScriptObjects& operator=(const clsScriptObjects&) = delete;

  // A generator the particle manager made (by its serial), each of its particles of that weight
  // (see clsScript::particleWeight).
  void holdGenerator(std::uint64_t serial, int particleWeight);
  // The particle at index of the world's own particle system, just made, of that weight.
  void holdDrop(clsBox2DWorld& world, int index, int weight);
  // A joint of the world, just made: it carries this holder as its owner from now on.
  void holdJoint(clsBox2DWorld& world, b2Joint* joint);

  // What is still alive: objects (generators with live particles, joints) and the weight of the
  // particles of the generators and drops. What has gone is forgotten (a generator whose particles
  // have all gone is destroyed); the entries looked at are added to searched, for the caller to
  // charge.
  struct stcCount {
    int objects = 0;
    int weight = 0;
  };
  stcCount count(std::size_t& searched);
  // At least what count would give, known without looking: what was made since the last count
  // added to what it found.
  stcCount countAtMost() const { return atMost_; }

  // Destroys every generator, drop and joint still alive and forgets them.
  void release();

 private:
  struct stcWorldHold {
    // Reads null once the world is cleared (its bodies and its own particle system go) or gone.
    clsObjectRef<clsBox2DWorld> world;
    // Slot and serial of each drop, and the weight of one.
    std::vector<std::pair<int, std::uint64_t>> drops;
    int dropWeight = 1;
    bool joints = false;
  };
  // The hold of that world, made on first use; null when the world no longer lives.
  stcWorldHold& holdOf(clsBox2DWorld& world);
  // The world of a hold while its contents live; null, the hold emptied, once they have gone.
  static clsBox2DWorld* liveWorld(stcWorldHold& hold);

  struct stcGeneratorHold {
    std::uint64_t serial;
    int particleWeight;
  };
  std::vector<stcGeneratorHold> generators_;
  std::vector<stcWorldHold> worlds_;
  stcCount atMost_;
};

}  // namespace Tavrin
