#pragma once
// The owner of every sprite-particle emitter and every generator of physical particles. Scripts
// hold emitters by handle: a handle freed last is the first given again, else the next number
// from 0. The stage task updates the manager each play frame and draws it in its world pass; the
// frame loop's 2D pass draws the emitters in 2D mode. The manager lives from its first use to the
// end of the program; clear empties it at every stage end and at shutdown. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/world/particle/ParticleEmitter.h"
#include "game/world/particle/ParticleObject.h"

namespace Tavrin {

class clsParticleManager {
 public:
  static constexpr int kTextureCount = 4;
  // The texture numbers of the four particle textures.
  static constexpr int kTextureNumbers[kTextureCount] = {300, 301, 302, 303};

  clsParticleManager();
  clsParticleManager(const clsParticleManager&) = delete;
  clsParticleManager& operator=(const clsParticleManager&) = delete;
  virtual ~clsParticleManager();

  // A new emitter with the default block (texture 0, retained; capacity limited as the emitter
  // limits it); its handle.
  int createEmitter(int capacity);
  // Null for a handle that names no emitter.
  clsParticleEmitter* findEmitter(int handle) const;
  void destroyEmitter(int handle);
  // A new generator of physical particles on the map, numbered (its serial) by the manager with a
  // number no generator had before.
  clsParticleObjectGenerator* createGenerator(clsMap* map, const stcParticleGeneratorDef& def);
  // Null for a serial that names no generator (also one that has gone).
  clsParticleObjectGenerator* findGenerator(std::uint64_t serial) const;
  void destroyGenerator(std::uint64_t serial);
  // Destroys every emitter and generator; handles start again at 0.
  void clear();
  // Before a map goes while the manager lives on (a memory scene's): the generators made on it are
  // destroyed, and emitters tracing one of its objects keep the last trace point instead.
  void forgetMap(const clsMap& map);
  void update();
  // The world pass: emitters not in 2D mode, then the generators.
  void draw() const;
  // The 2D pass: the emitters in 2D mode.
  void draw2D() const;

  // Asks the texture table for the four particle textures (a start-up load).
  void requestTextures();
  // Keeps the four loaded textures, retained.
  void loadTextures();
  // Texture index 0 to 3, retained (the caller releases it); null for any other index or one not
  // loaded.
  [[nodiscard]] Dovk::Gra::CGraTexWin* getTexture(int index) const;
  // Gives the four textures back (shutdown).
  void releaseTextures();

  std::size_t emitterCount() const { return emitters_.size(); }
  const std::vector<std::unique_ptr<clsParticleObjectGenerator>>& generators() const { return generators_; }

 private:
  struct stcEntry {
    std::unique_ptr<clsParticleEmitter> emitter;
    int handle;
  };
  std::vector<stcEntry> emitters_;
  std::vector<std::unique_ptr<clsParticleObjectGenerator>> generators_;
  std::vector<int> freeHandles_;
  int nextHandle_ = 0;
  std::uint64_t lastGeneratorSerial_ = 0;
  clsTextureRef textures_[kTextureCount];
};

// g_particleManager: built on first use.
clsParticleManager& getParticleManager();

}  // namespace Tavrin
