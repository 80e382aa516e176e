/*
 * Keeps emitters under reusable integer handles and generators by pointer, and limits how much of
 * both may live. Creation checks for room first; update steps everything, then reclaims what has
 * run dry, asking the living holdings which spent emitters are still named. Handles are recycled
 * but serials are not, so the two together stay unambiguous across frames. emitterSlots_ has to
 * follow each change to emitters_, because the byte cap is computed from it. Textures must be
 * loaded before an emitter or generator is made if it is to get texture 0.
 */
#include "game/world/particle/ParticleManager.h"

#include <algorithm>
#include <utility>

#include "game/framework/TextureManager.h"
#include "game/world/particle/ParticleHooks.h"
#include "source/Gra/win/GraTexWin.h"

namespace Tavrin {

namespace {

// The holdings alive now, in the order they began.
std::vector<const clsEmitterHolding*>& emitterHoldings() {
  // Built on the first call, so a holding with static lifetime can register whatever the
  // initialisation order, and the list outlives it at exit.
  static std::vector<const clsEmitterHolding*> holdings;
  return holdings;
}

}  // namespace

clsEmitterHolding::clsEmitterHolding(Names names) : names_(std::move(names)) { emitterHoldings().push_back(this); }

clsEmitterHolding::~clsEmitterHolding() { std::erase(emitterHoldings(), this); }

std::vector<stcEmitterName> clsEmitterHolding::heldNames() {
  std::vector<stcEmitterName> names;
  // Each holding appends to the same vector; the sort afterwards is what lets reclaim use a binary
  // search.
  for (const clsEmitterHolding* holding : emitterHoldings()) holding->names_(names);
  std::sort(names.begin(), names.end());
  return names;
}

clsParticleManager::clsParticleManager() = default;
clsParticleManager::~clsParticleManager() = default;

bool clsParticleManager::hasRoomForEmitter(int replaced) const {
  std::size_t emitters = emitters_.size();
  std::size_t bytes = emitterBytes();
  // The replaced emitter is counted as already gone: with 256 emitters alive, naming one of them
  // leaves 255 and there is room, while -1 or an unknown handle leaves 256 and there is none.
  if (const clsParticleEmitter* gone = findEmitter(replaced)) {
    --emitters;
    bytes -= static_cast<std::size_t>(gone->param.capacity) * sizeof(clsParticle);
  }
  return emitters < kMostEmitters && bytes < kMostEmitterBytes;
}

int clsParticleManager::emitterParticles() const {
  int particles = 0;
  for (const stcEntry& entry : emitters_) particles += entry.emitter->activeCount();
  return particles;
}

int clsParticleManager::roomForParticles() const { return std::max(kMostLiveParticles - emitterParticles(), 0); }

int clsParticleManager::createEmitter(int capacity) {
  if (!hasRoomForEmitter()) return -1;
  int handle = nextHandle_;
  // The free list is a stack: after handles 2 and then 5 are destroyed, the next emitters get 5,
  // then 2, then nextHandle_.
  if (!freeHandles_.empty()) {
    handle = freeHandles_.back();
    freeHandles_.pop_back();
  } else {
    ++nextHandle_;
  }
  emitters_.push_back(
      stcEntry{std::make_unique<clsParticleEmitter>(capacity, textures_[0].get()), handle, nextSerial_++});
  // Reads the capacity back from the emitter, which may have limited the one asked for; the same
  // figure is subtracted when the emitter goes, so the sum stays exact.
  emitterSlots_ += emitters_.back().emitter->param.capacity;
  return handle;
}

clsParticleEmitter* clsParticleManager::findEmitter(int handle) const {
  for (const stcEntry& entry : emitters_) {
    if (entry.handle == handle) return entry.emitter.get();
  }
  return nullptr;
}

clsParticleEmitter* clsParticleManager::findEmitter(const stcEmitterName& name) const {
  for (const stcEntry& entry : emitters_) {
    // A handle belongs to at most one living emitter, so the first match decides. A different
    // serial there means the named emitter is gone and its handle was given again.
    if (entry.handle == name.handle) return entry.serial == name.serial ? entry.emitter.get() : nullptr;
  }
  return nullptr;
}

stcEmitterName clsParticleManager::nameOf(int handle) const {
  for (const stcEntry& entry : emitters_) {
    if (entry.handle == handle) return stcEmitterName{handle, entry.serial};
  }
  return {};
}

void clsParticleManager::destroyEmitter(int handle) {
  const std::size_t erased = std::erase_if(emitters_, [this, handle](const stcEntry& entry) {
    if (entry.handle != handle) return false;
    // Subtracted inside the predicate, while the entry and its emitter still exist.
    emitterSlots_ -= entry.emitter->param.capacity;
    return true;
  });
  // Only a handle that was really in use is freed. Pushing an unknown or already destroyed one
  // would put it on the list twice and later give two emitters the same handle.
  if (erased > 0) freeHandles_.push_back(handle);
}

std::size_t clsParticleManager::liveGenerators() const {
  // Generators that ran empty since the last reclaim are still in the vector but do not count
  // against the cap.
  return static_cast<std::size_t>(
      std::count_if(generators_.begin(), generators_.end(), [](const auto& g) { return g->liveParticles() > 0; }));
}

int clsParticleManager::generatorParticles() const {
  int particles = 0;
  for (const auto& generator : generators_) particles += generator->liveParticles();
  return particles;
}

bool clsParticleManager::hasRoomForGenerator() const {
  return liveGenerators() < kMostGenerators && generatorParticles() < kMostGeneratorParticles;
}

clsParticleObjectGenerator* clsParticleManager::createGenerator(clsMap* map, const stcParticleGeneratorDef& def) {
  if (!hasRoomForGenerator()) return nullptr;
  // A generator that could make no particles is stored and returned too; the reclaim of the next
  // update removes it.
  generators_.push_back(std::make_unique<clsParticleObjectGenerator>(map, def, textures_[0].get()));
  return generators_.back().get();
}

void clsParticleManager::clear() {
  emitters_.clear();
  generators_.clear();
  // The free list and nextHandle_ must be reset together: a leftover free 3 would be given out
  // once from the list and again by counting up from 0. nextSerial_ is left running, so names kept
  // from before the clear match no later emitter.
  freeHandles_.clear();
  nextHandle_ = 0;
  emitterSlots_ = 0;
}

void clsParticleManager::forgetMap(const clsMap& map) {
  std::erase_if(generators_, [&map](const auto& generator) { return generator->map == &map; });
  for (const stcEntry& entry : emitters_) {
    clsParticleEmitter& emitter = *entry.emitter;
    if (emitter.traceObject == nullptr || emitter.traceObject->getMap() != &map) continue;
    // Taken before traceObject is cleared, so the emitter goes on from where its object last was.
    emitter.lastTracePoint = emitter.tracePoint();
    emitter.traceObject = nullptr;
  }
}

void clsParticleManager::update() {
  for (const stcEntry& entry : emitters_) entry.emitter->update();
  for (const auto& generator : generators_) generator->update();
  reclaim();
}

// Run where nothing is in the middle of using an emitter or a generator: the updates are done, and
// nobody keeps a pointer to either past the call that found it.
void clsParticleManager::reclaim() {
  std::erase_if(generators_, [](const auto& generator) { return generator->liveParticles() == 0; });
  // The holders are asked only once an emitter has no live particle.
  std::vector<stcEmitterName> held;
  // A flag of its own, since an empty list is also a valid answer; testing held.empty() would ask
  // the holders again for each spent emitter.
  bool heldAsked = false;
  for (auto it = emitters_.begin(); it != emitters_.end();) {
    if (it->emitter->activeCount() > 0) {
      ++it;
      continue;
    }
    if (!heldAsked) {
      held = clsEmitterHolding::heldNames();
      heldAsked = true;
    }
    // Compares handle and serial, so a stale name for an earlier emitter under this handle does
    // not keep the present one.
    if (std::binary_search(held.begin(), held.end(), stcEmitterName{it->handle, it->serial})) {
      ++it;
      continue;
    }
    // Capacity and handle are read before the erase destroys the entry. The erase returns the next
    // position, so the loop advances without ++it here.
    emitterSlots_ -= it->emitter->param.capacity;
    freeHandles_.push_back(it->handle);
    it = emitters_.erase(it);
  }
}

void clsParticleManager::draw() const {
  for (const stcEntry& entry : emitters_) {
    if (!entry.emitter->mode2D) entry.emitter->draw();
  }
  for (const auto& generator : generators_) generator->draw();
}

void clsParticleManager::draw2D() const {
  for (const stcEntry& entry : emitters_) {
    if (entry.emitter->mode2D) entry.emitter->draw();
  }
}

void clsParticleManager::requestTextures() {
  for (int number : kTextureNumbers) getTextureManager().requestTexture(textureResolveId(number));
}

void clsParticleManager::loadTextures() {
  for (int i = 0; i < kTextureCount; ++i)
    textures_[i] = clsTextureRef::adopt(getTextureManager().getTexture(kTextureNumbers[i]));
}

Dovk::Gra::CGraTexWin* clsParticleManager::getTexture(int index) const {
  if (index < 0 || index >= kTextureCount) return nullptr;
  Dovk::Gra::CGraTexWin* texture = textures_[index].get();
  // This extra reference is the caller's; the manager's own stays in textures_ until
  // releaseTextures or a new load.
  if (texture != nullptr) Dovk::Gra::CGraTexWin::retain(texture);
  return texture;
}

void clsParticleManager::releaseTextures() {
  for (clsTextureRef& texture : textures_) texture.reset();
}

clsParticleManager& getParticleManager() {
  // The initialiser runs once, so the hooks are installed a single time, after the manager is
  // constructed. They must not be run from inside it, as they call this function again.
  static clsParticleManager& manager = []() -> clsParticleManager& {
    static clsParticleManager built;
    installParticleManagerHooks();
    return built;
  }();
  return manager;
}

}  // namespace Tavrin
