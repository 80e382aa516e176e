#pragma once
// The owner of every sprite-particle emitter and every generator of physical particles. Scripts
// hold emitters by handle: a handle freed last is the first given again, else the next number
// from 0. The stage task updates the manager each play frame and draws it in its world pass; the
// frame loop's 2D pass draws the emitters in 2D mode. The manager lives from its first use to the
// end of the program; clear empties it at every stage end and at shutdown. Main thread only.
//
// Whoever made them (the emitters and generators of a script live on here after it stops), the
// manager keeps at most kMostEmitters emitters whose pools take kMostEmitterBytes in all, and
// kMostGenerators generators of kMostGeneratorParticles live particles in all: each costs work on
// every frame it lives. An emitter's slots are memory (and a walk over them at each update and
// drawing); what an emitter costs a frame besides is its live particles, each drawn: the emitters
// hold at most kMostLiveParticles of them in all, a burst throwing as many as there is room for. A
// maker asks first (hasRoomForEmitter, hasRoomForGenerator, roomForParticles): while the manager
// is below its caps an emitter or generator of any size a maker may ask for is made whole, so that
// the most the manager holds is a cap and one more of the largest; at a cap it makes nothing.
//
// The caps count only what can still be seen or used. At the end of each update the manager gives
// back what no longer can: an emitter with no live particle whose handle no holder names (an
// emitter only emits in bursts that a holder of its handle asks for, so nothing can show on it
// again), its handle going back on the free handles as destroyEmitter does; and a generator with
// no particle left (it never makes more). Nothing else is given back before the stage ends.
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "game/world/particle/ParticleEmitter.h"
#include "game/world/particle/ParticleObject.h"

namespace Tavrin {

// What names one emitter across frames: its handle, and the serial that tells it from a later
// emitter given the same handle once it is gone (handles start again at 0 after clear). An empty name
// (handle -1) names nothing.
struct stcEmitterName {
  int handle = -1;
  std::uint64_t serial = 0;
  bool empty() const { return handle < 0; }
  auto operator<=>(const stcEmitterName&) const = default;
};

// Whoever above the world keeps emitter names past the call that made them (a script, under its
// particle ids) holds a holding for as long as it may keep any: while it lives, the manager asks it
// which names it holds whenever an update finds an emitter with no live particle, and never gives
// back an emitter one of them names. A name whose emitter is gone keeps nothing, not even a later
// emitter given its handle. The names callback appends them to its argument; it must not change
// the manager.
class clsEmitterHolding {
 public:
  using Names = std::function<void(std::vector<stcEmitterName>& out)>;
  explicit clsEmitterHolding(Names names);
  ~clsEmitterHolding();
  clsEmitterHolding(const clsEmitterHolding&) = delete;
  clsEmitterHolding& operator=(const clsEmitterHolding&) = delete;

  // Every name some living holding holds now, ascending, repeats kept.
  static std::vector<stcEmitterName> heldNames();

 private:
  Names names_;
};

class clsParticleManager {
 public:
  static constexpr int kTextureCount = 4;
  // The texture numbers of the four particle textures.
  static constexpr int kTextureNumbers[kTextureCount] = {300, 301, 302, 303};

  // The caps, far above what a stage's events keep alive at once (one event's four emitters of
  // 3,000 slots bursting at once take 2.1 MB of pools and hold 12,000 live particles): the
  // emitters' pools are bounded by their bytes (16 MB, about 95,000 slots of 176 bytes), the live
  // particles of the emitters, which are drawn every frame, by their number, and the generators by
  // two of the largest. Most of what they cost is the drawing of their particles, measured with
  // particles of the default size all on the screen on a software renderer (Mesa's llvmpipe;
  // scripts/hostile-scripts, cases four-emitters-3000, emitters-64x4096 and every-cap).
  static constexpr std::size_t kMostEmitters = 256;
  static constexpr std::size_t kMostEmitterBytes = std::size_t{16} << 20;
  static constexpr int kMostLiveParticles = 32768;
  static constexpr std::size_t kMostGenerators = 64;
  static constexpr int kMostGeneratorParticles = 2 * clsParticleObjectGenerator::kMaxCount;

  clsParticleManager();
  clsParticleManager(const clsParticleManager&) = delete;
  clsParticleManager& operator=(const clsParticleManager&) = delete;
  virtual ~clsParticleManager();

  // Whether an emitter may be made now: the manager is below the caps on emitters and on their
  // pools' bytes, leaving out the emitter of handle replaced (one a maker destroys to make the new
  // one; -1 for none).
  bool hasRoomForEmitter(int replaced = -1) const;
  // How many more particles the emitters may throw now (0 at the cap on live particles). It counts
  // them over every pool (emitterSlots slots).
  int roomForParticles() const;
  // A new emitter with the default block (texture 0, retained; capacity limited as the emitter
  // limits it); its handle. -1, with nothing made, when the manager has no room for it.
  int createEmitter(int capacity);
  // Null for a handle that names no emitter.
  clsParticleEmitter* findEmitter(int handle) const;
  // The emitter the name names; null once it is gone, also when a later emitter has its handle.
  clsParticleEmitter* findEmitter(const stcEmitterName& name) const;
  // The name of the emitter under the handle now; empty when none is there.
  stcEmitterName nameOf(int handle) const;
  void destroyEmitter(int handle);
  // Whether a generator may be made now: the generators still holding particles, and their live
  // particles, are below their caps.
  bool hasRoomForGenerator() const;
  // A new generator of physical particles on the map; null, with nothing made, when the manager
  // has no room for it.
  clsParticleObjectGenerator* createGenerator(clsMap* map, const stcParticleGeneratorDef& def);
  // Destroys every emitter and generator; handles start again at 0.
  void clear();
  // Before a map goes while the manager lives on (a memory scene's): the generators made on it are
  // destroyed, and emitters tracing one of its objects keep the last trace point instead.
  void forgetMap(const clsMap& map);
  // Every emitter's update, then every generator's; then what can no longer be seen or used is
  // given back (see the top of this file).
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
  // The slots of every emitter's pool, and their bytes.
  int emitterSlots() const { return emitterSlots_; }
  std::size_t emitterBytes() const { return static_cast<std::size_t>(emitterSlots_) * sizeof(clsParticle); }
  // The live particles of every emitter.
  int emitterParticles() const;
  // The generators that still hold particles, and the live particles of all of them.
  std::size_t liveGenerators() const;
  int generatorParticles() const;
  const std::vector<std::unique_ptr<clsParticleObjectGenerator>>& generators() const { return generators_; }

 private:
  struct stcEntry {
    std::unique_ptr<clsParticleEmitter> emitter;
    int handle;
    std::uint64_t serial;
  };
  // Gives back the emitters and generators that can no longer be seen or used.
  void reclaim();
  std::vector<stcEntry> emitters_;
  std::vector<std::unique_ptr<clsParticleObjectGenerator>> generators_;
  std::vector<int> freeHandles_;
  int nextHandle_ = 0;
  // Never given twice, not even after clear.
  std::uint64_t nextSerial_ = 1;
  int emitterSlots_ = 0;
  clsTextureRef textures_[kTextureCount];
};

// g_particleManager: built on first use.
clsParticleManager& getParticleManager();

}  // namespace Tavrin
