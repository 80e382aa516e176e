#include "game/world/EffectManager.h"

#include <algorithm>
#include <cmath>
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
// The kinds of line of play's refusals and of a change addressed to no effect.
constexpr char kNoAnimationRefusal[] = "effect without animation";
constexpr char kAtCapRefusal[] = "effects at the cap";
constexpr char kScriptsAtCapRefusal[] = "script effects at the cap";
constexpr char kMissingEffect[] = "effect missing";

struct stcEffectFile {
  int bank;
  int file;
};

stcEffectFile effectFileOf(int id) { return id / 100000 == 2 ? stcEffectFile{7, 200000} : stcEffectFile{6, 10000}; }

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

void clsMEEffectManager::reportMissing(int handle) {
  const Dovk::Core::SLineKey key{kMissingEffect, handle, 0};
  if (!missing_.isRepeat(key)) missing_.write("effect " + std::to_string(handle) + " not found!", key);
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

bool clsMEEffectManager::hasRoomForEffect(eEffectMaker maker) const {
  if (effects_.size() >= kMostEffects) return false;
  return maker != EFFECT_MAKER_SCRIPT || scriptEffects_ < kMostScriptEffects;
}

int clsMEEffectManager::play(const stcEffectRequest& request, eEffectMaker maker) {
  if (!hasAnimation(request.id)) {
    const Dovk::Core::SLineKey key{kNoAnimationRefusal, request.id, 0};
    if (!refusals_.isRepeat(key)) {
      refusals_.write("effect " + std::to_string(request.id) + " not played: its animation is not in bank " +
                          std::to_string(effectFileOf(request.id).bank),
                      key);
    }
    return -1;
  }
  if (!hasRoomForEffect(maker)) {
    const bool all = effects_.size() >= kMostEffects;
    const Dovk::Core::SLineKey key{all ? kAtCapRefusal : kScriptsAtCapRefusal, 0, 0};
    if (!refusals_.isRepeat(key)) {
      refusals_.write(
          all ? "effect not played: the effect manager keeps at most " + std::to_string(kMostEffects) + " effects"
              : "effect not played: the effect manager keeps at most " + std::to_string(kMostScriptEffects) +
                    " effects of scripts",
          key);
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
  effect.maker = maker;
  if (maker == EFFECT_MAKER_SCRIPT) ++scriptEffects_;
  effects_.push_back(std::move(effect));
  byHandle_[static_cast<std::size_t>(handle)] = std::prev(effects_.end());
  return handle;
}

void clsMEEffectManager::remove(std::list<stcEffect>::iterator it) {
  it->actor->release();
  if (it->maker == EFFECT_MAKER_SCRIPT) --scriptEffects_;
  freeHandles_.push_back(it->handle);
  byHandle_[static_cast<std::size_t>(it->handle)] = effects_.end();
  effects_.erase(it);
}

void clsMEEffectManager::stop(int handle) {
  const auto it = place(handle);
  if (it != effects_.end()) remove(it);
}

void clsMEEffectManager::stop(const stcEffectName& name) {
  if (lives(name)) stop(name.handle);
}

bool clsMEEffectManager::exists(int handle) const { return find(handle) != nullptr; }

bool clsMEEffectManager::lives(const stcEffectName& name) const {
  const stcEffect* effect = find(name.handle);
  return effect != nullptr && effect->serial == name.serial;
}

stcEffectName clsMEEffectManager::nameOf(int handle) const {
  const stcEffect* effect = find(handle);
  return effect != nullptr ? stcEffectName{handle, effect->serial} : stcEffectName{};
}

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
bool clsMEEffectManager::isShadowed(const stcChange<T>& change, const stcEffect& effect, int frames) {
  // Every change steps on the same channel in the same updates, by the same step each update
  // whatever the channel's pace is then. The new one starts at frame 0, no further on than the change
  // queued before it; adding one step to the larger of two floats never gives the smaller sum, nor
  // does the cut at an end frame, so the earlier change stays as far on as the new one. With an end
  // frame no later than the new one's, it reaches its end in no more updates, and each update that
  // applies it applies the new one after it, over it. The frames it has left are not enough to tell:
  // steps of 1 / p add up differently from different frames (and at a pace that changes later), so a
  // change with no more frames left than the new one has can still need one update more, and that
  // update would leave its own value.
  return change.serial == effect.serial && change.handle == effect.handle &&
         change.tween.counter.endFrame <= static_cast<float>(frames);
}

template <class T>
bool clsMEEffectManager::hasRoomFor(const std::vector<stcChange<T>>& changes, int handle, int frames) const {
  const stcEffect* effect = find(handle);
  if (effect == nullptr || frames <= 0 || pendingChangeCount() < kMostChanges) return true;
  const auto shadowed = static_cast<std::size_t>(std::count_if(
      changes.begin(), changes.end(), [&](const stcChange<T>& change) { return isShadowed(change, *effect, frames); }));
  return pendingChangeCount() - shadowed < kMostChanges;
}

bool clsMEEffectManager::hasRoomForRotation(int handle, int frames) const {
  return hasRoomFor(rotations_, handle, frames);
}

bool clsMEEffectManager::hasRoomForScale(int handle, int frames) const { return hasRoomFor(scales_, handle, frames); }

bool clsMEEffectManager::hasRoomForAlphaChange(int handle, int frames) const {
  return hasRoomFor(alphas_, handle, frames);
}

template <class T>
void clsMEEffectManager::queueChange(std::vector<stcChange<T>>& changes, const stcEffect& effect, const T& start,
                                     const T& target, int frames, float curve) {
  std::erase_if(changes, [&](const stcChange<T>& change) { return isShadowed(change, effect, frames); });
  if (pendingChangeCount() >= kMostChanges) return;
  stcChange<T> change;
  change.handle = effect.handle;
  change.serial = effect.serial;
  change.tween.play(start, target, curve, frames, &g_timeChannels[TIME_CHANNEL_GAME]);
  change.gate = platform::threadDebugOutputGateRef();
  changes.push_back(std::move(change));
}

void clsMEEffectManager::rotate(float rotation, int handle, int frames, float curve) {
  stcEffect* effect = findOrReport(handle);
  if (effect == nullptr) return;
  if (frames <= 0) {
    effect->request.rotation = rotation;
    return;
  }
  queueChange(rotations_, *effect, effect->request.rotation, rotation, frames, curve);
}

void clsMEEffectManager::scale(int handle, const clsVector3& scale, int frames, float curve) {
  stcEffect* effect = findOrReport(handle);
  if (effect == nullptr) return;
  if (frames <= 0) {
    effect->request.scale = scale;
    return;
  }
  queueChange(scales_, *effect, effect->request.scale, scale, frames, curve);
}

void clsMEEffectManager::fadeAlpha(float alpha, int handle, int frames, float curve) {
  stcEffect* effect = findOrReport(handle);
  if (effect == nullptr) return;
  if (frames <= 0) {
    effect->request.alpha = alpha;
    return;
  }
  queueChange(alphas_, *effect, effect->request.alpha, alpha, frames, curve);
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
      // Said as whoever asked for the change would have said it.
      const platform::HeldThreadDebugOutputGate gate(change.gate);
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
  scriptEffects_ = 0;
  refusals_.flush();
  missing_.flush();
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

clsMarker::~clsMarker() { stop(); }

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
  clsMEEffectManager& effects = getEffectManager();
  effect_ = effects.nameOf(effects.play(request));
  setVariant(variant_);
}

void clsMarker::stop() {
  getEffectManager().stop(effect_);
  effect_ = {};
}

void clsMarker::setVariant(bool variant) {
  variant_ = variant;
  clsMEEffectManager& effects = getEffectManager();
  if (effects.lives(effect_)) effects.setMotion(effect_.handle, variant ? kMarkerVariantMotion : kMarkerMotion);
}

}  // namespace Tavrin
