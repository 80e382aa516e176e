#include "game/world/particle/ParticleManager.h"

#include <algorithm>

#include "game/framework/TextureManager.h"
#include "game/world/particle/ParticleHooks.h"
#include "source/Gra/win/GraTexWin.h"

namespace Tavrin {

clsParticleManager::clsParticleManager() = default;
clsParticleManager::~clsParticleManager() = default;

int clsParticleManager::createEmitter(int capacity) {
  int handle = nextHandle_;
  if (!freeHandles_.empty()) {
    handle = freeHandles_.back();
    freeHandles_.pop_back();
  } else {
    ++nextHandle_;
  }
  emitters_.push_back(stcEntry{std::make_unique<clsParticleEmitter>(capacity, textures_[0].get()), handle});
  return handle;
}

clsParticleEmitter* clsParticleManager::findEmitter(int handle) const {
  for (const stcEntry& entry : emitters_) {
    if (entry.handle == handle) return entry.emitter.get();
  }
  return nullptr;
}

void clsParticleManager::destroyEmitter(int handle) {
  const auto gone = std::remove_if(emitters_.begin(), emitters_.end(),
                                   [handle](const stcEntry& entry) { return entry.handle == handle; });
  if (gone == emitters_.end()) return;
  emitters_.erase(gone, emitters_.end());
  freeHandles_.push_back(handle);
}

clsParticleObjectGenerator* clsParticleManager::createGenerator(clsMap* map, const stcParticleGeneratorDef& def) {
  generators_.push_back(std::make_unique<clsParticleObjectGenerator>(map, def, textures_[0].get()));
  generators_.back()->serial = ++lastGeneratorSerial_;
  return generators_.back().get();
}

clsParticleObjectGenerator* clsParticleManager::findGenerator(std::uint64_t serial) const {
  for (const auto& generator : generators_) {
    if (generator->serial == serial) return generator.get();
  }
  return nullptr;
}

void clsParticleManager::destroyGenerator(std::uint64_t serial) {
  std::erase_if(generators_, [serial](const auto& generator) { return generator->serial == serial; });
}

void clsParticleManager::clear() {
  emitters_.clear();
  generators_.clear();
  freeHandles_.clear();
  nextHandle_ = 0;
}

void clsParticleManager::forgetMap(const clsMap& map) {
  std::erase_if(generators_, [&map](const auto& generator) { return generator->map == &map; });
  for (const stcEntry& entry : emitters_) {
    clsParticleEmitter& emitter = *entry.emitter;
    if (emitter.traceObject == nullptr || emitter.traceObject->getMap() != &map) continue;
    emitter.lastTracePoint = emitter.tracePoint();
    emitter.traceObject = nullptr;
  }
}

void clsParticleManager::update() {
  for (const stcEntry& entry : emitters_) entry.emitter->update();
  for (const auto& generator : generators_) generator->update();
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
  if (texture != nullptr) Dovk::Gra::CGraTexWin::retain(texture);
  return texture;
}

void clsParticleManager::releaseTextures() {
  for (clsTextureRef& texture : textures_) texture.reset();
}

clsParticleManager& getParticleManager() {
  static clsParticleManager& manager = []() -> clsParticleManager& {
    static clsParticleManager built;
    installParticleManagerHooks();
    return built;
  }();
  return manager;
}

}  // namespace Tavrin
