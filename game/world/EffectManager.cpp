#include "game/world/EffectManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/world/ObjectBase.h"
#include "game/world/TimeChannels.h"
#include "game/world/Transition.h"

namespace Tavrin {

namespace {

constexpr int kSharedMotion = 1000;
constexpr int kMarkerEffect = 10400;
constexpr int kMarkerMotion = 1110;
constexpr int kMarkerVariantMotion = 1100;
constexpr int kReleasedSharedGroup = 209900;
// The kinds of line of play's refusals.
constexpr char kNoAnimationRefusal[] = "effect without animation";
constexpr char kAtCapRefusal[] = "effects at the cap";

struct stcEffectFile {
  int bank;
  int file;
};

stcEffectFile effectFileOf(int id) { return id / 100000 == 2 ? stcEffectFile{7, 200000} : stcEffectFile{6, 10000}; }

void reportMissing(int handle) {
  std::printf("effect %d not found!\n", handle);
  std::fflush(stdout);
}

}  // namespace

stcEffectRequest initEffectRequest(int id, int motion, const clsVector3& position) {
  stcEffectRequest request;
  request.id = id;
  request.motion = motion;
  request.position = position;
  return request;
}

clsMEEffectManager::~clsMEEffectManager() {
  // Players are given back before the animation component stops (clear at shutdown); what is left
  // here holds none.
  clear();
}

std::list<clsMEEffectManager::stcEffect>::iterator clsMEEffectManager::place(int handle) {
  return handle >= 0 && handle < handleCount_ ? byHandle_[static_cast<std::size_t>(handle)] : effects_.end();
}

clsMEEffectManager::stcEffect* clsMEEffectManager::find(int handle) {
  const auto it = place(handle);
  return it != effects_.end() ? &*it : nullptr;
}

const clsMEEffectManager::stcEffect* clsMEEffectManager::find(int handle) const {
  if (handle < 0 || handle >= handleCount_) return nullptr;
  const auto it = byHandle_[static_cast<std::size_t>(handle)];
  return it != effects_.end() ? &*it : nullptr;
}

clsMEEffectManager::stcEffect* clsMEEffectManager::findSerial(int handle, std::uint64_t serial) {
  stcEffect* effect = find(handle);
  return effect != nullptr && effect->serial == serial ? effect : nullptr;
}

clsMEEffectManager::stcEffect* clsMEEffectManager::findOrReport(int handle) {
  stcEffect* effect = find(handle);
  if (effect == nullptr) reportMissing(handle);
  return effect;
}

bool clsMEEffectManager::hasAnimation(int id) {
  const stcEffectFile file = effectFileOf(id);
  return animeSetLoaded(file.bank, id);
}

std::size_t clsMEEffectManager::changeBytes() {
  return std::max(sizeof(stcChange<float>), sizeof(stcChange<clsVector3>));
}

int clsMEEffectManager::play(const stcEffectRequest& request) {
  if (!hasAnimation(request.id)) {
    const Dovk::Core::SLineKey key{kNoAnimationRefusal, request.id, 0};
    if (!refusals_.isRepeat(key)) {
      refusals_.write("effect " + std::to_string(request.id) + " not played: its animation is not in bank " +
                          std::to_string(effectFileOf(request.id).bank),
                      key);
    }
    return -1;
  }
  if (!hasRoomForEffect()) {
    const Dovk::Core::SLineKey key{kAtCapRefusal, 0, 0};
    if (!refusals_.isRepeat(key)) {
      refusals_.write(
          "effect not played: the effect manager keeps at most " + std::to_string(kMostEffects) + " effects", key);
    }
    return -1;
  }
  int handle = 0;
  if (!freeHandles_.empty()) {
    handle = freeHandles_.back();
    freeHandles_.pop_back();
  } else {
    handle = handleCount_++;
    byHandle_.resize(static_cast<std::size_t>(handleCount_), effects_.end());
  }
  stcEffect effect;
  effect.handle = handle;
  effect.serial = nextSerial_++;
  effect.request = request;
  effect.actor = std::make_unique<clsAnimeActor>();
  clsAnimeActor& actor = *effect.actor;
  const stcEffectFile file = effectFileOf(request.id);
  actor.attachSingle(file.bank, file.file, request.id, request.motion);
  actor.setMotion(request.motion);
  actor.setScale(request.scale.x, request.scale.y);
  actor.setFrame(static_cast<unsigned>(std::max(request.startFrame, 0)));
  actor.setColor(request.color);
  actor.coordinateMode_ = request.worldCoordinates ? kAnimeCoordWorld : kAnimeCoordScreen;
  actor.clsAnime::setPosition(actor.position_);
  effect.delay = request.delay;
  effects_.push_back(std::move(effect));
  byHandle_[static_cast<std::size_t>(handle)] = std::prev(effects_.end());
  return handle;
}

void clsMEEffectManager::remove(std::list<stcEffect>::iterator it) {
  it->actor->release();
  freeHandles_.push_back(it->handle);
  byHandle_[static_cast<std::size_t>(it->handle)] = effects_.end();
  effects_.erase(it);
}

void clsMEEffectManager::stop(int handle) {
  const auto it = place(handle);
  if (it != effects_.end()) remove(it);
}

bool clsMEEffectManager::exists(int handle) const { return find(handle) != nullptr; }

std::uint64_t clsMEEffectManager::effectSerial(int handle) const {
  const stcEffect* effect = find(handle);
  return effect != nullptr ? effect->serial : 0;
}

void clsMEEffectManager::setPosition(int handle, const clsVector3& position) {
  if (stcEffect* effect = findOrReport(handle)) effect->request.position = position;
}

void clsMEEffectManager::setMotion(int handle, int motion) {
  if (stcEffect* effect = findOrReport(handle)) {
    effect->request.motion = motion;
    effect->actor->setMotion(motion);
  }
}

void clsMEEffectManager::setAlpha(float alpha, int handle) {
  if (stcEffect* effect = findOrReport(handle)) effect->request.alpha = alpha;
}

template <class T>
clsMEEffectManager::stcChange<T> clsMEEffectManager::makeChange(const stcEffect& effect, const T& start,
                                                                const T& target, int frames, float curve) const {
  stcChange<T> change;
  change.handle = effect.handle;
  change.serial = effect.serial;
  change.tween.play(start, target, curve, frames, &g_timeChannels[TIME_CHANNEL_GAME]);
  return change;
}

void clsMEEffectManager::rotate(float rotation, int handle, int frames, float curve) {
  stcEffect* effect = findOrReport(handle);
  if (effect == nullptr) return;
  if (frames <= 0) {
    effect->request.rotation = rotation;
    return;
  }
  if (hasRoomForChange()) rotations_.push_back(makeChange(*effect, effect->request.rotation, rotation, frames, curve));
}

void clsMEEffectManager::scale(int handle, const clsVector3& scale, int frames, float curve) {
  stcEffect* effect = findOrReport(handle);
  if (effect == nullptr) return;
  if (frames <= 0) {
    effect->request.scale = scale;
    return;
  }
  if (hasRoomForChange()) scales_.push_back(makeChange(*effect, effect->request.scale, scale, frames, curve));
}

void clsMEEffectManager::fadeAlpha(float alpha, int handle, int frames, float curve) {
  stcEffect* effect = findOrReport(handle);
  if (effect == nullptr) return;
  if (frames <= 0) {
    effect->request.alpha = alpha;
    return;
  }
  if (hasRoomForChange()) alphas_.push_back(makeChange(*effect, effect->request.alpha, alpha, frames, curve));
}

template <class T, class Apply>
void clsMEEffectManager::stepChanges(std::vector<stcChange<T>>& changes, Apply apply) {
  // In order; the changes that stay close up behind the ones dropped, in one pass.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    stcChange<T>& change = changes[i];
    // A change belongs to the effect it was made for: a later effect on the same handle is not it.
    stcEffect* effect = findSerial(change.handle, change.serial);
    if (effect == nullptr) {
      reportMissing(change.handle);
      continue;
    }
    if (!change.tween.update()) continue;
    apply(effect->request, change.tween.current);
    if (kept != i) changes[kept] = std::move(change);
    ++kept;
  }
  changes.resize(kept);
}

void clsMEEffectManager::update() {
  stepChanges(rotations_, [](stcEffectRequest& request, float value) { request.rotation = value; });
  stepChanges(scales_, [](stcEffectRequest& request, const clsVector3& value) { request.scale = value; });
  stepChanges(alphas_, [](stcEffectRequest& request, float value) { request.alpha = value; });
  for (auto it = effects_.begin(); it != effects_.end();) {
    auto next = std::next(it);
    if (it->delay >= 1) {
      --it->delay;
    } else {
      it->updated = true;
      if (updateEffect(*it)) remove(it);
    }
    it = next;
  }
}

bool clsMEEffectManager::updateEffect(stcEffect& effect) {
  clsAnimeActor& actor = *effect.actor;
  const stcEffectRequest& request = effect.request;
  actor.update(true);
  float x = request.position.x;
  float y = request.position.y;
  float z = request.position.z;
  if (request.followTarget != nullptr) {
    const clsVector3 centre = request.followTarget->getCenterPos();
    x += centre.x;
    y += centre.y;
    z += request.followTarget->getPosition().z;
  }
  actor.setBasePosition(-x, -y, z);
  actor.setScale(request.scale.x, request.scale.y);
  actor.setRotation(request.rotation);

  float a = request.alpha * 255.0f;
  if (request.fadeReference != nullptr) {
    const clsVector3 d = vec3Sub(request.fadeReference->getPosition(), request.position);
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float share = (distance - request.fadeNear) / (request.fadeFar - request.fadeNear);
    // Equal near and far distances leave no band to fade across: nearer is full, farther none.
    if (std::isnan(share)) {
      a = request.alpha * 255.0f;
    } else {
      a = (1.0f - share) * 255.0f * request.alpha;
    }
  }
  if (!(a > 0.0f)) a = 0.0f;
  if (a > 255.0f) a = 255.0f;
  const auto alphaByte = static_cast<std::uint32_t>(a);
  actor.setColor(alphaByte << 24 | (request.color & 0x00FFFFFFu));

  const bool atEnd = (request.endFrame != -1 && actor.getFrame() >= static_cast<float>(request.endFrame)) ||
                     actor.getCurrentSegment().type == static_cast<int>(Dovk::Mirrow::SEG_TYPE_END);
  return atEnd && request.autoRemove;
}

void clsMEEffectManager::placeEffects() {
  if (!enabled_) return;
  for (stcEffect& effect : effects_) {
    // The update that ends a delay has not placed the effect yet: it shows from its first update.
    if (effect.delay == 0 && effect.updated) effect.actor->applyTransform();
  }
}

void clsMEEffectManager::clear() {
  for (stcEffect& effect : effects_) effect.actor->release();
  effects_.clear();
  byHandle_.clear();
  freeHandles_.clear();
  handleCount_ = 0;
  refusals_.flush();
}

void clsMEEffectManager::retainSharedAnime(int id) {
  const auto found = shared_.find(id);
  if (found != shared_.end()) {
    ++found->second.count;
    return;
  }
  stcShared group;
  group.anime = std::make_unique<clsAnime>();
  const stcEffectFile file = effectFileOf(id);
  group.anime->setup(file.bank, file.file, id, kSharedMotion);
  group.count = 1;
  shared_.emplace(id, std::move(group));
}

void clsMEEffectManager::releaseSharedAnime() {
  const auto found = shared_.find(kReleasedSharedGroup);
  if (found == shared_.end()) return;
  if (--found->second.count <= 0) {
    found->second.anime->release();
    shared_.erase(found);
  }
}

void clsMEEffectManager::loadCommonAnimes() {
  retainSharedAnime(209900);
  retainSharedAnime(209900);
  retainSharedAnime(209901);
  retainSharedAnime(209905);
  retainSharedAnime(kMarkerEffect);
}

const stcEffectRequest* clsMEEffectManager::findRequest(int handle) const {
  const stcEffect* effect = find(handle);
  return effect != nullptr ? &effect->request : nullptr;
}

const clsAnimeActor* clsMEEffectManager::findActor(int handle) const {
  const stcEffect* effect = find(handle);
  return effect != nullptr ? effect->actor.get() : nullptr;
}

clsMEEffectManager& getEffectManager() {
  // The registry is built first so that it outlives the manager at exit.
  constructAnimeRegistry();
  static clsMEEffectManager manager;
  return manager;
}

// ---- marker ----

clsMarker::~clsMarker() {
  if (hasEffect_) getEffectManager().stop(effectHandle_);
}

void clsMarker::init(clsObjectBase* owner, int valueA, int valueB, const clsVector3& position) {
  owner_ = owner;
  valueA_ = valueA;
  valueB_ = valueB;
  position_ = position;
}

void clsMarker::start() {
  stop();
  stcEffectRequest request = initEffectRequest(kMarkerEffect, kMarkerMotion, position_);
  request.followTarget = owner_.get();
  // A marker shows until its keeper stops it: its handle must not pass to another effect meanwhile.
  request.autoRemove = false;
  effectHandle_ = getEffectManager().play(request);
  hasEffect_ = effectHandle_ >= 0;
  setVariant(variant_);
}

void clsMarker::stop() {
  if (hasEffect_) getEffectManager().stop(effectHandle_);
  hasEffect_ = false;
  effectHandle_ = -1;
}

void clsMarker::setVariant(bool variant) {
  variant_ = variant;
  if (hasEffect_) getEffectManager().setMotion(effectHandle_, variant ? kMarkerVariantMotion : kMarkerMotion);
}

}  // namespace Tavrin
