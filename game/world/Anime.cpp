/*
 * Keeps each animation object as a list of entries, each with a counted player, and ties all
 * objects together through one registry. Setup records entries and asks for files; attaching finds
 * the players by set name and lists the object as live until release. Setters write into the
 * players directly, while animate_ and drawRequest_ are requests that the registry's passes turn
 * into speed and drawing and then clear. Files enter their banks through a queue item, which lets
 * a bank's other file stay while its use count is above 0.
 */
#include "game/world/Anime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/framework/LoadManager.h"
#include "game/world/AnimeHitArea.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "source/Mirrow/MirrowMath.h"

namespace Tavrin {

using Dovk::Mirrow::AnmTag;
using Dovk::Mirrow::CGraAnmMgr;
using Dovk::Mirrow::CGraAnmPlayer;
using Dovk::Mirrow::CGraAnmSet;
using Dovk::Mirrow::SAnmKey;
using Dovk::Mirrow::SAnmPart;
using Dovk::Mirrow::SAnmSeq;

namespace {

constexpr std::uint32_t kNeutralTint = 0xFF808080u;
constexpr int kSharedBankFirstFile = 190901;
constexpr int kSharedBankLastFile = 190999;
constexpr int kSharedBank = 3;
constexpr int kAnimeLoadQueue = 1;

CGraAnmMgr* animationManager() { return CGraAnmMgr::s_singleton; }

// The live camera's view position, when there is a camera.
bool cameraViewPosition(float& x, float& y) {
  if (g_mapCamera == nullptr) return false;
  const clsVector3 view = g_mapCamera->getViewPosition();
  x = view.x;
  y = view.y;
  return true;
}

}  // namespace

// Widened to 64 bits first, since the magnitude of the lowest int does not fit in 32. The cast
// then keeps the low 16 bits: -1200 gives 1200, but 70000 would give 4464, so magnitudes must stay
// within 65535.
std::uint16_t motionSequenceId(int motion) {
  return static_cast<std::uint16_t>(std::llabs(static_cast<long long>(motion)));
}

AnmTag animeTag(const char* text) { return Dovk::Mirrow::makeTag(text, text != nullptr ? std::strlen(text) : 0); }

// ---- life ----

clsAnime::clsAnime() : timeChannel_(&g_timeChannels[TIME_CHANNEL_GAME]) {
  colorFade_.counter.channel = nullptr;
  colorFade_.counter.useChannel = true;
}

clsAnime::~clsAnime() {
  if (!released_) release();
}

// Appends entries without binding a player. Each data id makes its own request, so three ids of an
// unused file raise its count to 3 with one load queued, and release lowers it once per entry. An
// owner that wants screen coordinates sets coordinateMode_ after this call.
void clsAnime::setup(int bank, int file, const int* dataIds, int count, int motion, int, int, int) {
  current_ = 0;
  motion_ = motion;
  unusedA_ = unusedB_ = -1;
  coordinateMode_ = kAnimeCoordWorld;
  released_ = false;
  // Replaced before the loop so that the request and the entry carry the same bank; bindEntry
  // later looks the set up in the entry's bank.
  if (file >= kSharedBankFirstFile && file <= kSharedBankLastFile) bank = kSharedBank;
  for (int i = 0; i < count && dataIds != nullptr; ++i) {
    requestAnimeFile(bank, file, dataIds[i]);
    stcAnimePlayerEntry entry;
    entry.dataId = dataIds[i];
    entry.bank = bank;
    entry.file = file;
    entry.countsUse = true;
    entries_.push_back(std::move(entry));
  }
}

namespace {

// The name of a data id's animation set: "%06d", at most 8 characters.
struct stcAnimeSetName {
  explicit stcAnimeSetName(int dataId) {
    std::snprintf(text, sizeof text, "%06d", dataId);
    // Cuts longer numbers to 8 characters: 1234 becomes "001234", 1234567890 becomes "12345678".
    text[8] = '\0';
  }
  char text[16];
};

void bindEntry(stcAnimePlayerEntry& entry, bool noCulling) {
  CGraAnmMgr* manager = animationManager();
  if (manager == nullptr) return;
  const stcAnimeSetName name(entry.dataId);
  Dovk::Mirrow::CGraAnmPlayerRef player;
  manager->getPlayer(player, entry.bank, name.text);
  entry.player = player;
  if (!player) return;
  player->playing_ = 0;
  player->noHitAreas_ = 1;
  player->ySort_ = 1;
  if (!noCulling) player->requestCallback_ = animeCullRequest;
}

}  // namespace

void clsAnime::attachPlayers(bool noCulling) {
  for (stcAnimePlayerEntry& entry : entries_) bindEntry(entry, noCulling);
  // Comes after the binding because attachCommon starts motion_ on the current player, which must
  // exist by then.
  attachCommon();
  forEachPlayer([](CGraAnmPlayer& player) {
    player.brightDefault_ = 1;
    player.colour_ = kNeutralTint;
  });
}

bool animeSetLoaded(int bank, int dataId) {
  const CGraAnmMgr* manager = animationManager();
  const Dovk::Mirrow::CGraAnmDatBank* loaded = manager != nullptr ? manager->bank(bank) : nullptr;
  return loaded != nullptr && loaded->findSet(stcAnimeSetName(dataId).text) != nullptr;
}

// Binds with culling and, unlike setup and attachPlayers, leaves coordinateMode_ and the player's
// colour as they are. The uncounted entry makes release skip the file's count.
void clsAnime::attachSingle(int bank, int file, int dataId, int motion) {
  current_ = 0;
  motion_ = motion;
  unusedA_ = unusedB_ = -1;
  released_ = false;
  stcAnimePlayerEntry entry;
  entry.dataId = dataId;
  entry.bank = bank;
  entry.file = file;
  entry.countsUse = false;
  bindEntry(entry, false);
  entries_.push_back(std::move(entry));
  attachCommon();
}

void clsAnime::attachCommon() {
  visible_ = true;
  speed_ = 1.0f;
  animate_ = false;
  drawRequest_ = false;
  std::vector<clsAnime*>& live = constructAnimeRegistry().live;
  // Attached twice, an object is still listed (and so advanced) once.
  if (std::find(live.begin(), live.end(), this) == live.end()) live.push_back(this);
  // Named with its class so that no override runs: clsAnimeActor's version, which collects sound
  // keys, is not called from here.
  clsAnime::setMotion(motion_);
  frameInterval_ = 1;
  intervalCount_ = 0;
  attached_ = true;
  released_ = false;
}

void clsAnime::release() {
  if (released_) return;
  stcAnimeRegistry& registry = constructAnimeRegistry();
  const auto found = std::find(registry.live.begin(), registry.live.end(), this);
  if (found != registry.live.end()) registry.live.erase(found);
  for (const stcAnimePlayerEntry& entry : entries_) {
    // An entry attached on its own never counted a use of its file: it must not take away one
    // that another object holds.
    if (!entry.countsUse) continue;
    const auto use = registry.fileUses.find(entry.file);
    if (use != registry.fileUses.end() && use->second.useCount > 0) --use->second.useCount;
  }
  released_ = true;
  attached_ = false;
  entries_.clear();
  timeChannel_ = nullptr;
}

// ---- per frame ----

void clsAnime::update(bool animate) {
  if (colorFade_.counter.running && colorFade_.update()) {
    if (layerFade_) {
      setLayerColor(fadeLayerTag_, colorFade_.current);
    } else {
      setColor(colorFade_.current);
    }
  }
  // Lasts for one animeRegistryAdvance, which clears it: an owner that skips update for a frame
  // holds its players still for that frame.
  animate_ = animate;
}

// ---- motion, frame, segments ----

CGraAnmPlayer* clsAnime::currentPlayer() const {
  if (current_ < 0 || static_cast<std::size_t>(current_) >= entries_.size()) return nullptr;
  return entries_[static_cast<std::size_t>(current_)].player.get();
}

const CGraAnmSet* clsAnime::currentSet() const {
  const CGraAnmPlayer* player = currentPlayer();
  return player != nullptr ? player->set_ : nullptr;
}

// Only the current player gets the motion, so after a change of current_ the new player must be
// given its own. Without entries nothing is stored; if just the player is lacking, the motion is
// still recorded. The frame is read before setAnime and handed back after it.
void clsAnime::setMotion(int motion) {
  if (entries_.empty()) return;
  CGraAnmPlayer* player = currentPlayer();
  const float frame = player != nullptr && motion == motion_ ? player->frame_ : 0.0f;
  motion_ = motion;
  if (player == nullptr) return;
  player->setAnime(motionSequenceId(motion));
  player->setFrame(Dovk::Mirrow::toFrame(frame));
}

void clsAnime::blendFromShownPose(int frames) {
  if (CGraAnmPlayer* player = currentPlayer()) player->blendFromShownPose(static_cast<float>(frames));
}

float clsAnime::getFrame() const {
  const CGraAnmPlayer* player = currentPlayer();
  return player != nullptr ? player->frame_ : 0.0f;
}

void clsAnime::setFrameValue(float frame) {
  if (CGraAnmPlayer* player = currentPlayer()) player->setFrameF(frame);
}

stcAnimeSegment clsAnime::getCurrentSegment() const {
  const CGraAnmPlayer* player = currentPlayer();
  const CGraAnmSet* set = currentSet();
  if (player == nullptr || set == nullptr) return {};
  const SAnmSeq* seq = set->findAnime(motionSequenceId(motion_));
  if (seq == nullptr) return {};
  // The bank checked every sequence's segments against its table when it was built.
  const Dovk::Mirrow::SAnmSegment* segments = set->segments() + seq->firstSeg;
  const float frame = player->frame_;
  for (int i = 0; i < seq->segCount; ++i) {
    const auto segmentFrame = static_cast<float>(segments[i].frame);
    if (segmentFrame == frame || (segments[i].type == Dovk::Mirrow::SEG_TYPE_END && frame > segmentFrame)) {
      return {static_cast<int>(segments[i].type), i};
    }
  }
  return {0, seq->segCount};
}

clsVector3 clsAnime::getPosition() const {
  const CGraAnmPlayer* player = currentPlayer();
  if (player == nullptr) return clsVector3{0.0f, 0.0f, 0.0f, 1.0f};
  return clsVector3{player->posX_, player->posY_, player->posZ_, 1.0f};
}

// ---- transform and colour ----

void clsAnime::markTransformChanged(CGraAnmPlayer& player) const {
  // Clears bits 1 to 3, sets bit 0 and keeps the upper four: 0x2E becomes 0x21.
  player.stateBits_ = static_cast<std::uint8_t>((player.stateBits_ & ~0x0Eu) | 0x01u);
}

// The view is added once, at the call, so a world object must be placed again when the camera
// moves. World x 100 with a view x of -40 is stored as 60; z is not shifted.
void clsAnime::setPosition(const clsVector3& position) {
  float x = position.x;
  float y = position.y;
  float viewX = 0.0f;
  float viewY = 0.0f;
  if (coordinateMode_ == kAnimeCoordWorld && cameraViewPosition(viewX, viewY)) {
    x += viewX;
    y += viewY;
  }
  forEachPlayer([&](CGraAnmPlayer& player) {
    player.posX_ = x;
    player.posY_ = y;
    player.posZ_ = position.z;
    markTransformChanged(player);
  });
}

void clsAnime::setScale(float sx, float sy) {
  forEachPlayer([&](CGraAnmPlayer& player) {
    player.scaleX_ = sx;
    player.scaleY_ = sy;
    markTransformChanged(player);
  });
}

void clsAnime::setRotation(float radians) {
  forEachPlayer([&](CGraAnmPlayer& player) {
    player.rotation_ = radians;
    markTransformChanged(player);
  });
}

void clsAnime::setColor(std::uint32_t color) {
  forEachPlayer([&](CGraAnmPlayer& player) { player.colour_ = color; });
}

// Starts from the current player's tint, or 0 without one. colorFade_ is shared, so a new fade
// replaces one under way, be it of the object or of a layer. With 0 frames the running flag is
// cleared too, or the next update would paint over the colour just set.
void clsAnime::fadeColor(float curve, std::uint32_t target, int frames, stcTimeScaleNode* channel) {
  if (frames == 0) {
    setColor(target);
    colorFade_.counter.running = false;
    return;
  }
  const CGraAnmPlayer* player = currentPlayer();
  colorFade_.play(player != nullptr ? player->colour_ : 0u, target, curve, frames,
                  channel != nullptr ? channel : timeChannel_);
  colorFade_.counter.useChannel = useChannel_;
  layerFade_ = false;
}

void clsAnime::setLayerGroup(AnmTag tag, std::uint32_t key0, std::uint32_t key1) {
  for (stcAnimePlayerEntry& entry : entries_) {
    if (!entry.player) return;
    entry.player->layerGroups_[tag] = Dovk::Mirrow::SAnmGroupKey{key0, key1};
    entry.player->applyLayerGroups(1);
  }
}

void clsAnime::setLayerGroup(const char* tag, const char* group) {
  // The group name is packed like a tag and split, low 32 bits first: 0x1122334455667788 gives
  // key0 0x55667788 and key1 0x11223344.
  const AnmTag key = animeTag(group);
  setLayerGroup(animeTag(tag), static_cast<std::uint32_t>(key & 0xFFFFFFFFu), static_cast<std::uint32_t>(key >> 32));
}

void clsAnime::setLayerGroupIfLoaded(AnmTag tag, std::uint32_t key0, std::uint32_t key1) {
  if (attached_) setLayerGroup(tag, key0, key1);
}

void clsAnime::setLayerVisible(AnmTag tag, bool visible) {
  forEachPlayer([&](CGraAnmPlayer& player) { player.layerHidden_[tag] = visible ? 0 : 1; });
}

// Asks only the first entry that has a player. A colour set through setLayerColor wins over
// layerColoursOut_, and a tag in neither gives 0.
std::uint32_t clsAnime::getLayerColor(AnmTag tag) const {
  for (const stcAnimePlayerEntry& entry : entries_) {
    if (!entry.player) continue;
    const auto set = entry.player->layerColour_.find(tag);
    if (set != entry.player->layerColour_.end()) return set->second.colour;
    const auto shown = entry.player->layerColoursOut_.find(tag);
    return shown != entry.player->layerColoursOut_.end() ? shown->second : 0u;
  }
  return 0u;
}

void clsAnime::setLayerColor(AnmTag tag, std::uint32_t color) {
  forEachPlayer([&](CGraAnmPlayer& player) { player.layerColour_[tag] = Dovk::Mirrow::SAnmLayerColour{color, 1}; });
}

void clsAnime::fadeLayerColor(AnmTag tag, std::uint32_t target, int frames, float curve, stcTimeScaleNode* channel) {
  if (frames == 0) {
    setLayerColor(tag, target);
    colorFade_.counter.running = false;
    return;
  }
  // The layer's colour replaces start and current only after fadeColor, because fadeColor starts
  // from the object's tint and resets layerFade_. Set earlier, these fields would be lost and the
  // layer would jump to the object's tint.
  const std::uint32_t from = getLayerColor(tag);
  fadeColor(curve, target, frames, channel);
  colorFade_.start = from;
  colorFade_.current = from;
  layerFade_ = true;
  fadeLayerTag_ = tag;
}

void clsAnime::setLayerScale(AnmTag tag, float sx, float sy) {
  forEachPlayer([&](CGraAnmPlayer& player) { player.layerScale_[tag] = Dovk::Mirrow::SAnmScale{sx, sy}; });
}

Dovk::Mirrow::SAnmVec3 clsAnime::getPlayerLayerValue(AnmTag tag) const {
  const CGraAnmPlayer* player = currentPlayer();
  if (player == nullptr) return {0.0f, 0.0f, 0.0f};
  const auto found = player->layerPositions_.find(tag);
  return found != player->layerPositions_.end() ? found->second : Dovk::Mirrow::SAnmVec3{0.0f, 0.0f, 0.0f};
}

void clsAnime::setPlayerKeyParam(std::uint16_t key, std::uint16_t value) {
  if (CGraAnmPlayer* player = currentPlayer()) player->idRemap_[key] = value;
}

// ---- culling ----

int animeCullRequest(CGraAnmPlayer*, Dovk::Mirrow::SMirrowVertex* vertices, std::int32_t count) {
  float viewX = 0.0f;
  float viewY = 0.0f;
  if (!cameraViewPosition(viewX, viewY)) return 0;
  if (vertices == nullptr || count <= 0) return 0;
  const stcIntRect rect = g_mapCamera->getViewRect();
  const std::int32_t view[4] = {rect.x1, rect.y1, rect.x2, rect.y2};
  float minX = vertices[0].x + viewX;
  float maxX = minX;
  float minY = vertices[0].y + viewY;
  float maxY = minY;
  for (std::int32_t i = 1; i < count; ++i) {
    minX = std::min(minX, vertices[i].x + viewX);
    maxX = std::max(maxX, vertices[i].x + viewX);
    minY = std::min(minY, vertices[i].y + viewY);
    maxY = std::max(maxY, vertices[i].y + viewY);
  }
  const std::int32_t left = Dovk::Mirrow::toInt(minX);
  const std::int32_t right = Dovk::Mirrow::toInt(maxX);
  const std::int32_t top = Dovk::Mirrow::toInt(minY);
  const std::int32_t bottom = Dovk::Mirrow::toInt(maxY);
  // Touching edges count as overlap. With a view from x 0 to 1280, shifted points from -30 to -1
  // are dropped, while points from -30 to 0 are kept if they also overlap in y.
  const bool overlaps = left <= view[2] && right >= view[0] && top <= view[3] && bottom >= view[1];
  return overlaps ? 0 : 1;
}

// ---- registry ----

stcAnimeRegistry& constructAnimeRegistry() {
  static stcAnimeRegistry registry;
  return registry;
}

// Uses are counted by file number. A file at count 0 is queued even if its bank still holds it;
// the load item then finds it there and returns without loading. Another file in the bank is
// thrown out at once when unused, otherwise the item waits for it.
void requestAnimeFile(int bank, int file, int dataId) {
  stcAnimeRegistry& registry = constructAnimeRegistry();
  stcAnimeFileUse& use = registry.fileUses[file];
  if (use.useCount > 0) {
    ++use.useCount;
    return;
  }
  const auto held = registry.bankContents.find(bank);
  if (held != registry.bankContents.end() && held->second != file) {
    const auto heldUse = registry.fileUses.find(held->second);
    const bool inUse = heldUse != registry.fileUses.end() && heldUse->second.useCount > 0;
    // A file still in use stays; the load item waits for its users to let it go.
    if (!inUse) {
      if (CGraAnmMgr* manager = animationManager()) manager->unload(bank);
      forgetAnimeHitAreaSets();
      registry.bankContents.erase(held);
    }
  }
  use.bank = bank;
  getLoadManager().enqueue(kAnimeLoadQueue, std::make_unique<clsLoadQueueAnime>(bank, file, dataId));
  use.useCount = 1;
}

void unloadAnimeBank(int bank) {
  if (CGraAnmMgr* manager = animationManager()) manager->unload(bank);
  forgetAnimeHitAreaSets();
  constructAnimeRegistry().bankContents.erase(bank);
}

// With an interval of 3 and a speed of 1, two passes give the players 0 and the third gives 3, so
// the motion keeps its pace in coarser steps. Passes are counted only while the object animates.
void animeRegistryAdvance() {
  for (clsAnime* anime : constructAnimeRegistry().live) {
    float speed = 0.0f;
    if (anime->animate_) {
      const int interval = std::max(anime->frameInterval_, 1);
      ++anime->intervalCount_;
      if (anime->intervalCount_ >= interval) {
        speed = static_cast<float>(interval) * anime->speed_;
        if (anime->useChannel_) {
          const float product = calcTimeScale(anime->timeChannel_);
          // The channel's product divides the speed, so 2 halves it; 0 or less stops the player
          // and avoids the division.
          speed = product > 0.0f ? speed / product : 0.0f;
        }
        anime->intervalCount_ %= interval;
      }
    }
    anime->forEachPlayer([speed](CGraAnmPlayer& player) { player.speed_ = speed; });
    anime->animate_ = false;
  }
}

// Leaves animate_ and intervalCount_ alone, so a pending request is still there for the next
// animeRegistryAdvance.
void animeRegistryFreeze() {
  for (clsAnime* anime : constructAnimeRegistry().live) {
    anime->forEachPlayer([](CGraAnmPlayer& player) { player.speed_ = 0.0f; });
  }
}

void animeRegistryMarkDrawn() {
  for (clsAnime* anime : constructAnimeRegistry().live) {
    const bool shown = anime->drawRequest_ && anime->visible_;
    for (std::size_t i = 0; i < anime->entries_.size(); ++i) {
      if (CGraAnmPlayer* player = anime->entries_[i].player.get()) {
        player->playing_ = shown && static_cast<int>(i) == anime->current_ ? 1 : 0;
      }
    }
    // Has to be set again before the next pass, as clsAnimeActor's applyTransform does, or the
    // object is no longer drawn.
    anime->drawRequest_ = false;
  }
}

// Leaves bankContents and the banks as they are. An object released afterwards finds neither its
// place in the list nor its file's count, and skips both.
void animeRegistryClear() {
  stcAnimeRegistry& registry = constructAnimeRegistry();
  registry.live.clear();
  registry.fileUses.clear();
}

// ---- load item ----

void clsLoadQueueAnime::start() {
  CGraAnmMgr* manager = animationManager();
  if (manager == nullptr) {
    failed_ = true;
    return;
  }
  wasLoaded_ = manager->isLoaded(bank_);
  const auto& contents = constructAnimeRegistry().bankContents;
  const auto held = contents.find(bank_);
  if (wasLoaded_ && held != contents.end() && held->second == file_) return;
  waiting_ = !tryLoad();
}

// True means that the waiting is over, not that the file is there: a failed load also returns
// true, with failed_ set. The bank's record is written only after a successful load.
bool clsLoadQueueAnime::tryLoad() {
  CGraAnmMgr* manager = animationManager();
  stcAnimeRegistry& registry = constructAnimeRegistry();
  const auto held = registry.bankContents.find(bank_);
  if (manager->isLoaded(bank_) && held != registry.bankContents.end() && held->second != file_) {
    const auto use = registry.fileUses.find(held->second);
    if (use != registry.fileUses.end() && use->second.useCount > 0) {
      // waiting_ is still false on the try made by start, so the report appears once and the
      // retries from isComplete stay silent.
      if (!waiting_) {
        Dovk::Core::debugPrintf("animation file %d waits: bank %d still holds file %d in use\n", file_, bank_,
                                held->second);
      }
      return false;
    }
  }
  if (manager->isLoaded(bank_)) manager->unload(bank_);
  forgetAnimeHitAreaSets();
  char path[64];
  std::snprintf(path, sizeof path, "data/anime/%d.mrw", file_);
  if (!manager->load(bank_, path, true)) {
    // The objects of this file attach players without a set and show nothing; the game goes on.
    Dovk::Core::debugPrintf("animation file \"%s\" could not be loaded into bank %d\n", path, bank_);
    registry.bankContents.erase(bank_);
    failed_ = true;
    return true;
  }
  registry.bankContents[bank_] = file_;
  return true;
}

// Each poll while waiting tries the load again. Polls 1 to 119 answer false; the 120th gives up
// and counts the item as complete with failed_ set, which lets the queue go on.
bool clsLoadQueueAnime::isComplete() {
  if (waiting_) {
    if (!tryLoad()) {
      if (++waitPolls_ < kAnimeBankWaitPolls) return false;
      const auto held = constructAnimeRegistry().bankContents.find(bank_);
      Dovk::Core::debugPrintf(
          "animation file %d is not loaded: bank %d still holds file %d in use after %d frames; the loads behind it "
          "go on\n",
          file_, bank_, held != constructAnimeRegistry().bankContents.end() ? held->second : -1, waitPolls_);
      failed_ = true;
    }
    waiting_ = false;
  }
  if (failed_) return true;
  CGraAnmMgr* manager = animationManager();
  if (manager == nullptr || !manager->isLoaded(bank_)) return false;
  if (pollState_ == 0) {
    pollState_ = 1;
    return false;
  }
  return true;
}

}  // namespace Tavrin
