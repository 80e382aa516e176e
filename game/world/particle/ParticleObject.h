#pragma once
// Physical particles: a generator makes a particle system of its own in layer 3's world, one group
// in it that names the owner object (weakly: a spawned child deleted while its generator runs on
// leaves a group without owner), and one particle object per particle. The particles
// fly, grow their speed by the growth per tick, and stick to the first object they touch (other
// than the owner), living at most two more seconds there; the sticking particle follows that
// object until it ends or the object is removed.
//
// Ownership: the manager owns the generators; a generator owns its particle objects and, through
// the world, its particle system, which it reaches through its group. The world may drop the
// system first (the map torn down at stage exit): the group reads null with it, and the generator
// never touches the system again. Main thread only.
#include <memory>
#include <vector>

#include "game/world/Object.h"
#include "game/world/ObjectRef.h"
#include "game/world/particle/ParticleEmitter.h"
#include "game/world/particle/ParticleSystem.h"

namespace Tavrin {

class clsMap;
class clsBox2DWorld;
class clsParticleSystem;
class clsParticleGroup;
class clsParticleObjectGenerator;

// What a generator is made from.
struct stcParticleGeneratorDef {
  clsVector3 point{};          // pixels; z is the drawing depth
  float spreadY = 0.0f;        // degrees
  float spreadZ = 0.0f;        // degrees
  float angleY = 0.0f;         // degrees
  float angleZ = 0.0f;         // degrees
  float sizePercent = 100.0f;  // of the sprite
  float radius = 12.0f;        // particle radius in pixels
  float speed = 0.0f;          // metres per second
  float growth = 0.0f;         // of the speed, per tick
  float gravityScale = 1.0f;
  std::uint32_t colour = 0xFFFFFFFFu;  // red in the lowest byte
  int blend = 2;
  int count = 0;
  int life = 0;  // frames
  clsObjectRef<clsObject> owner;
};

class clsParticleObject : public clsObject {
 public:
  clsParticleObject(clsMap* map, clsParticleObjectGenerator* generator);
  int getKind() const override { return OBJECT_KIND_PARTICLE; }

  // The particle touched object (from the world's contact listener): it sticks there, stops, and
  // lives at most two more seconds.
  void onHit(clsObjectBase* object, clsParticleSystem* system, int index, float normalX, float normalY);

  clsParticleObjectGenerator* generator = nullptr;
  int particleIndex = -1;
  bool stuck = false;
  clsObjectRef<clsObjectBase> stuckTo;
  b2Vec2 stuckPoint{0.0f, 0.0f};   // metres
  b2Vec2 stuckOffset{0.0f, 0.0f};  // metres, from the object's position
  b2Vec2 velocity{0.0f, 0.0f};
  b2Vec2 previousVelocity{0.0f, 0.0f};
  float growth = 0.0f;
  float scaleA = 1.0f;
  float scaleB = 1.0f;
};

class clsParticleObjectGenerator {
 public:
  // Largest number of particles one generator makes; the count comes from scripts.
  static constexpr int kMaxCount = 1024;

  // Makes the system in the map's layer 3 world and count particles (count limited to 0 to
  // kMaxCount; nothing is made without layer 3). texture is retained.
  clsParticleObjectGenerator(clsMap* map, const stcParticleGeneratorDef& def, Dovk::Gra::CGraTexWin* texture);
  clsParticleObjectGenerator(const clsParticleObjectGenerator&) = delete;
  clsParticleObjectGenerator& operator=(const clsParticleObjectGenerator&) = delete;
  virtual ~clsParticleObjectGenerator();

  void update();
  void draw() const;
  // Null once the world has dropped the system (the group goes with it).
  clsParticleSystem* system() const;
  // The size each particle is drawn at (pixels): twice its sprite's side, by the size in percent.
  static float spriteSide(int side, float sizePercent) {
    return static_cast<float>(side) * sizePercent / 100.0f * 2.0f;
  }
  float spriteWidth() const { return spriteSide(param.spriteRect[2], sizePercent); }
  float spriteHeight() const { return spriteSide(param.spriteRect[3], sizePercent); }
  clsParticleGroup* group() const { return group_.get(); }
  // Its particles still alive (0 once the world has dropped the system); it never makes more.
  int liveParticles() const;
  clsObject* owner() const { return owner_; }

  std::vector<std::unique_ptr<clsParticleObject>> objects;
  clsTextureRef texture;
  clsMap* map = nullptr;
  stcParticleParam param;
  float depth = 0.0f;
  float sizePercent = 100.0f;
  stcTimeScaleNode* channel = nullptr;

 private:
  // The one group of the generator's system, which lives as long as the system does.
  clsParticleGroupRef group_;
  clsObjectRef<clsObject> owner_;
};

}  // namespace Tavrin
