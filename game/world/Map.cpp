/*
 * Builds a stage from its record and runs it: physics layers, background, screen mark, gimmicks
 * and the handover of control between two characters. setupStage creates the layers and gimmicks,
 * init sets them up once they all exist, and release takes everything down again. update handles
 * input, a running switch, the gimmicks and then queued rebuilds, while stepPhysics puts the
 * gimmicks' hooks around one world step. The map owns the gimmicks in its list, and the step and
 * draw hooks skip those that are disabled or outside the stage mask.
 */
#include "game/world/Map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "game/framework/Cursor.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Task.h"
#include "game/world/AnimeHitArea.h"
#include "game/world/Character.h"
#include "game/world/MapCamera.h"
#include "game/world/MapGimmick.h"
#include "game/world/TimeChannels.h"
#include "source/Core/WholeNumber.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"
#include "source/Mirrow/GraAnmDatBank.h"

namespace Tavrin {

// setupStage fills this from the stage record; mapFindNearestLayer searches it and the background
// takes entry 0 as its depth.
float g_mapLayerDepths[kMapLayerCount] = {};

const char* const g_areaNames[21] = {"地下牢",   "城内", "中庭",   "図書館", "時計塔", "深層への道", "謁見の間",
                                     "封印の間", "下層", "最上階", "0",      "1",      "2",          "3",
                                     "4",        "5",    "6",      "7",      "8",      "9",          "-"};

// Hooks are tested before use. An empty one counts as no running script, colour mode off, or no
// animation object.
stcMapHooks g_mapHooks;
MapGimmickFactory g_mapGimmickFactory;

namespace {

// Set by lockInput and cleared when the countdown ends or a built stage is released; while set,
// switchInput starts no switch.
constexpr int kFlagBlock = 915;
constexpr int kFlagSwitchLocked = 910;
// This flag and the next two bind requestCharacterSwitch only; setControlledCharacter ignores
// them.
constexpr int kFlagSwitchAllowed = 1000;
constexpr int kFlagSwitchForbidden = 930;
constexpr int kFlagNoSwitchWhileLifting = 919;
// Used once: the first handover in stage 103 with this flag set changes the gimmick's sequence and
// clears the flag.
constexpr int kFlagStage103Event = 100;
constexpr int kStage103Gimmick = 1030430;
constexpr int kStage103Sequence = 1011;
constexpr int kSwitchButtonA = BUTTON_L;
constexpr int kSwitchButtonB = BUTTON_R;
constexpr int kFlagScreenMark = 101;

constexpr int kBackgroundBank = 2;
constexpr float kBackgroundScale = 1.0625f;
constexpr float kBackgroundX = 480.0f;
constexpr float kBackgroundY = 272.0f;
constexpr int kScreenMarkBank = 6;
constexpr int kScreenMarkFile = 10000;
constexpr int kScreenMarkDataId = 162200;
constexpr int kScreenMarkMotion = 1000;
constexpr float kScreenMarkX = 860.0f;
constexpr float kScreenMarkY = 100.0f;
constexpr int kCameraAreaSequence = 2;

}  // namespace

// The namespace is needed: the bare name would find this member first, not the free function.
int clsMapGimmick::getFixtureHitKind(const b2Fixture* fixture) const { return Tavrin::getFixtureHitKind(fixture); }

clsMapGimmick* createMapGimmick(const stcMapGimmick* record, clsMap* map, void* memory) {
  if (record == nullptr) return nullptr;
  if (!g_mapGimmickFactory) return nullptr;
  return g_mapGimmickFactory(record, map, memory);
}

// Distances are cut to whole units and the lower index wins a tie. With depths 0 and 1 and z =
// 0.6, both distances become 0, so the result is layer 0.
int mapFindNearestLayer(float z) {
  int best = 0;
  long long bestDistance = 0;
  for (int i = 0; i < kMapLayerCount; ++i) {
    const double d = std::trunc(std::fabs(static_cast<double>(g_mapLayerDepths[i]) - z));
    // Keeps the cast within the integer's range. A z that is not a number makes every distance the
    // maximum, which leaves layer 0 as the answer.
    const long long distance = std::isfinite(d) && d < 9.0e18 ? static_cast<long long>(d) : INT64_MAX;
    if (i == 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// ---- clsMapBase ----

clsMapBase::~clsMapBase() = default;

void clsMapBase::init() {
  // The background lies in screen coordinates, always in view: it is never culled.
  background_.attachPlayers(true);
  background_.loadSoundKeys();
  background_.setScale(kBackgroundScale, kBackgroundScale);
  background_.coordinateMode_ = kAnimeCoordScreen;
  // Reads the depth table, so setupStage must have filled it before init.
  background_.setBasePosition(kBackgroundX, kBackgroundY, g_mapLayerDepths[0]);
}

void clsMapBase::release() {
  background_.release();
  if (layers_ == nullptr) return;
  for (int i = 0; i < layerCount_; ++i) {
    layers_[i].actor.release();
    layers_[i].world.clear();
  }
  // layerCount_ keeps its old value, which is why the other methods test layers_ before they loop.
  layers_.reset();
}

void clsMapBase::update() {
  if (layers_ == nullptr) return;
  for (int i = 0; i < layerCount_; ++i) {
    if (layers_[i].update) layers_[i].actor.update(true);
  }
}

void clsMapBase::prePhysics() {}

// Only the world of layer kSteppedMapLayer advances. The two hooks run even when there are no
// layers yet.
void clsMapBase::stepPhysics() {
  prePhysics();
  if (clsBox2DWorld* world = getLayerWorld(kSteppedMapLayer)) world->step();
  postPhysics();
}

void clsMapBase::postPhysics() {}
void clsMapBase::drawBackground() {}

void clsMapBase::draw() {
  if (layers_ == nullptr) return;
  for (int i = 0; i < layerCount_; ++i) {
    if (layers_[i].draw) layers_[i].actor.applyTransform();
  }
  // A second loop, so that every layer's actor is handled before the first particle is drawn.
  for (int i = 0; i < layerCount_; ++i) layers_[i].world.drawParticles();
}

void clsMapBase::createLayers(int stageAnimationFile) {
  // Kept because setupStage needs the file number again when it meets the background's record.
  stageAnimeFile_ = stageAnimationFile;
  // Constructed, not first zero-filled: each layer's physics world carries the library's 100 KiB
  // stack allocator, which needs no clearing, and a stage set-up should not touch a megabyte.
  layers_ = std::make_unique_for_overwrite<stcMapLayer[]>(kMapLayerCount);
  layerCount_ = kMapLayerCount;
  for (int i = 0; i < kMapLayerCount; ++i) layers_[i].world.init(-9.8f, i);
}

clsBox2DWorld* clsMapBase::getLayerWorld(int index) {
  if (layers_ == nullptr || index < 0 || index >= layerCount_) return nullptr;
  return &layers_[index].world;
}

// Finds the layer by comparing world addresses; a null body, or one from a world outside the
// layers, gives null.
clsBox2DWorld* clsMapBase::layerWorldOf(const b2Body* body) {
  for (int index = 0; body != nullptr && layers_ != nullptr && index < layerCount_; ++index) {
    if (&layers_[index].world.world() == body->GetWorld()) return &layers_[index].world;
  }
  return nullptr;
}

// ---- clsMap ----

clsMap::clsMap() { rectA_ = rectExtent_ = vec3Identity(); }

clsMap::~clsMap() {
  // The gimmicks belong to release; a map torn down without it still frees them.
  if (!released_) release();
}

// Returns false with nothing changed when the stage has no record. Otherwise it copies the record,
// makes the layers and walks the gimmick table once; init has to follow before the gimmicks are
// set up.
bool clsMap::setupStage(int stageId, clsCharacter* girl, clsCharacter* giant, clsMapCamera* camera, int savePoint,
                        bool useSecondTable) {
  const stcMapData* record = dbFindMapData(stageId);
  if (record == nullptr) return false;
  stageCopy_ = *record;
  // Points at the map's own copy, so later reads do not depend on the table the record came from.
  stage_ = &stageCopy_;
  createLayers(stage_->animeFile);

  // Must be set before the table is walked, since setMapRect passes the limits on to the camera.
  camera_ = camera;
  girl_ = girl;
  giant_ = giant;
  // Nobody yet. update writes 0 for the girl or 1 for the giant, and keeps the last value while
  // neither is controllable.
  controlledType_ = -1;
  stageMask_ = stage_->stageMask;
  for (int i = 0; i < kMapLayerCount; ++i) g_mapLayerDepths[i] = static_cast<float>(stage_->layerDepths[i]);
  // The record holds percent: 150 becomes 1.5.
  zoomMin_ = static_cast<float>(stage_->zoomMin) / 100.0f;
  zoomMax_ = static_cast<float>(stage_->zoomMax) / 100.0f;
  lookX_ = lookY_ = 0.0f;

  // Held until release, because gimmicks are built from pointers into this table and
  // respawnGimmick looks records up in it again.
  gimmickTable_ = dbHoldStageGimmicks(useSecondTable ? 1 : 0);
  for (const stcMapGimmick& g : *gimmickTable_) {
    if (g.stageId != stage_->id) continue;
    // The last four digits choose the role: 1030430 gives 430, a gimmick; 1030000 gives 0, the map
    // rectangle; 1030001 gives 1, the background. 2 to 9 are passed over.
    const int local = g.id % 10000;
    if (local > 9) {
      // A key of -1 places the gimmick whatever the save point; any other key must equal the save
      // point given.
      if (g.placementKey != -1 && g.placementKey != savePoint) continue;
      // Until the gimmick module fills the factory no kind is known and the map has no gimmicks.
      if (clsMapGimmick* gimmick = createMapGimmick(&g, this, nullptr)) gimmicks_.push_back(gimmick);
    } else if (local == 0) {
      setMapRect(g);
    } else if (local == 1) {
      background_.setup(kBackgroundBank, stageAnimeFile_, g.animeId, g.animeSeq);
    }
  }
  screenMark_.setup(kScreenMarkBank, kScreenMarkFile, kScreenMarkDataId, kScreenMarkMotion);
  spriteRequests_.clear();

  released_ = false;
  stageBuilt_ = true;
  // A switch still running from an earlier stage must not carry on with the new characters.
  switchCounter_ = stcFrameCounter{};
  switchToggle_ = false;
  blockCountdown_ = 0;
  missFlag_ = 0;
  return true;
}

// Puts the record's zoom range back into the map and into every camera list; without a camera only
// the map's values change.
void clsMap::restoreStageZoom() {
  if (stage_ == nullptr) return;
  zoomMin_ = static_cast<float>(stage_->zoomMin) / 100.0f;
  zoomMax_ = static_cast<float>(stage_->zoomMax) / 100.0f;
  if (camera_ == nullptr) return;
  for (int i = 0; i < clsMapCamera::kListCount; ++i) {
    camera_->zoomMin_[i] = zoomMin_;
    camera_->zoomMax_[i] = zoomMax_;
  }
}

void clsMap::setMapRect(const stcMapGimmick& record) {
  // Record coordinates point the other way.
  const float px = static_cast<float>(record.posX);
  const float py = static_cast<float>(record.posY);
  // Points 0 and 1 give corner A, points 6 and 7 corner B. With posX 100, points[0] -300 and
  // points[6] 300, A.x is 200 and B.x is -400, an extent of 600.
  const clsVector3 a{-px - static_cast<float>(record.points[0]), -py - static_cast<float>(record.points[1]), 0.0f,
                     1.0f};
  const clsVector3 b{-px - static_cast<float>(record.points[6]), -py - static_cast<float>(record.points[7]), 0.0f,
                     1.0f};
  rectA_ = a;
  // Stored as A minus B, so B is found again as A minus the extent; getMapRect and init both rely
  // on this.
  rectExtent_ = vec3Sub(a, b);
  rectExtent_.w = 1.0f;
  if (camera_ != nullptr) {
    camera_->limitMax_ = a;
    camera_->limitMin_ = b;
  }
}

stcIntRect clsMap::getMapRect() const {
  // The corners are sums of the record's position and points: far out, they are held to the int range.
  return stcIntRect{Dovk::Core::wholeInt32(rectA_.x), Dovk::Core::wholeInt32(rectA_.y),
                    Dovk::Core::wholeInt32(rectA_.x - rectExtent_.x), Dovk::Core::wholeInt32(rectA_.y - rectExtent_.y)};
}

void clsMap::init() {
  clsMapBase::init();
  if (camera_ != nullptr) {
    // The corners go to the camera as setMapRect gives them: A the upper, B the lower limit.
    clsVector3 b = vec3Sub(rectA_, rectExtent_);
    b.w = 1.0f;
    camera_->limitMax_ = rectA_;
    camera_->limitMin_ = b;
  }
  // The whole list exists by now, so a gimmick's setup can find any other by id.
  for (clsMapGimmick* g : gimmicks_) g->setup();
  // A mark in screen coordinates would be culled against the camera's view of the world: it is
  // attached without culling, as the background is.
  screenMark_.attachPlayers(true);
  screenMark_.coordinateMode_ = kAnimeCoordScreen;
  screenMark_.setBasePosition(kScreenMarkX, kScreenMarkY, 0.0f);
  screenMark_.setLayerGroup("162200", "01");
}

void clsMap::release() {
  if (released_) return;
  // The block belongs to the stage played on the map: one never set up (a stage task replaced
  // before its switch) leaves the running stage's alone.
  if (stageBuilt_) setFlag(kFlagBlock, 0);
  stageBuilt_ = false;
  screenMark_.release();
  // Queued sprites hold references to their textures, so they are dropped here rather than when
  // the map is destroyed.
  spriteRequests_.clear();
  respawns_.clear();
  // Gimmicks go before the layers and the record table, so their own release can still reach both.
  for (clsMapGimmick* g : gimmicks_) {
    g->release();
    delete g;
  }
  gimmicks_.clear();
  clsMapBase::release();
  gimmickTable_.reset();
  released_ = true;
}

// One shared bit is enough: a gimmick mask of 6 is active under a stage mask of 2, but a mask of 4
// is not under 3.
bool clsMap::isActiveGimmick(const clsMapGimmick* gimmick) const {
  return gimmick->isEnable() && (gimmick->stageMask_ & stageMask_) != 0;
}

void clsMap::update() {
  clsMapBase::update();
  // Counted before switchInput, so a lock that ends in this update no longer holds back a press in
  // it.
  if (blockCountdown_ > 0) {
    --blockCountdown_;
    if (blockCountdown_ == 0) setFlag(kFlagBlock, 0);
  }
  switchInput();
  // Comes after the input, so a switch started by this update's press hands control over in the
  // same update.
  if (switchCounter_.running) updateCharacterSwitch();
  updateGimmicks();
  // Runs after the gimmick pass because a rebuild destroys an object and may shorten the list,
  // which must not happen while the list is being walked.
  runRespawns();
  if (screenMarkFade_.update()) {
    // The fade drives either the one layer named by the tag or the whole mark.
    if (screenMarkLayerColor_) {
      screenMark_.setLayerColor(screenMarkLayerTag_, screenMarkFade_.current);
    } else {
      screenMark_.setColor(screenMarkFade_.current);
    }
  }
  screenMark_.animate_ = true;
  if (girl_ != nullptr && girl_->controllable_) {
    controlledType_ = 0;
  } else if (giant_ != nullptr && giant_->controllable_) {
    controlledType_ = 1;
  }
}

void clsMap::prePhysics() {
  // Touch lists are pruned for inactive gimmicks too. Then every active preStep finishes before
  // the first rejoin, so no rejoin sees a gimmick that has yet to prepare.
  for (clsMapGimmick* g : gimmicks_) g->pruneTouchList();
  for (clsMapGimmick* g : gimmicks_) {
    if (isActiveGimmick(g)) g->preStep();
  }
  for (clsMapGimmick* g : gimmicks_) {
    if (isActiveGimmick(g)) g->rejoin();
  }
}

void clsMap::postPhysics() {
  for (clsMapGimmick* g : gimmicks_) {
    if (isActiveGimmick(g)) g->postStep();
  }
}

void clsMap::drawBackground() {
  background_.applyTransform();
  for (clsMapGimmick* g : gimmicks_) {
    if (isActiveGimmick(g)) g->drawBehind();
  }
  const bool scriptRunning = g_mapHooks.eventScriptRunning && g_mapHooks.eventScriptRunning();
  if (getFlag(kFlagScreenMark) != 0 && !scriptRunning) screenMark_.drawRequest_ = true;
}

// Gimmicks may queue sprites from their draw. Clearing comes first, so anything queued outside
// this call is dropped undrawn, and this call's requests stay until the next draw or release.
void clsMap::draw() {
  spriteRequests_.clear();
  for (clsMapGimmick* g : gimmicks_) {
    if (isActiveGimmick(g)) g->draw();
  }
  // Last queued, first drawn: A, B, C are drawn as C, B, A.
  for (auto it = spriteRequests_.rbegin(); it != spriteRequests_.rend(); ++it) (*it)->draw();
  if (layers_ == nullptr) return;
  for (int i = 0; i < layerCount_; ++i) layers_[i].world.drawParticles();
}

// Takes ownership; a null request is ignored.
void clsMap::queueSprite(std::unique_ptr<clsMapSpriteRequest> request) {
  if (request) spriteRequests_.push_back(std::move(request));
}

clsMapSpriteRequest::clsMapSpriteRequest(Dovk::Gra::CGraTexWin* texture, const stcSpriteVector& position, float angle,
                                         float width, float height, float u0, float v0, float u1, float v1,
                                         float pivotX, float pivotY)
    : texture_(texture),
      position_(position),
      angle_(angle),
      width_(width),
      height_(height),
      u0_(u0),
      v0_(v0),
      u1_(u1),
      v1_(v1),
      pivotX_(pivotX),
      pivotY_(pivotY) {
  // The request's own reference keeps the texture alive until the queue is cleared, even if the
  // gimmick that queued it lets go earlier. The destructor gives it back.
  Dovk::Gra::CGraTexWin::retain(texture_);
}

clsMapSpriteRequest::~clsMapSpriteRequest() { Dovk::Gra::CGraTexWin::release(texture_); }

void clsMapSpriteRequest::draw() const {
  drawRotatedQuad(position_, angle_, width_, texture_, height_, u0_, v0_, u1_, v1_, pivotX_, pivotY_);
}

// Fallen gimmicks are disabled in a first pass, so the second pass already destroys their bodies
// in the same update.
void clsMap::updateGimmicks() {
  const float lowerEdge = lowerBound();
  for (clsMapGimmick* g : gimmicks_) {
    if (!isActiveGimmick(g) || g->isRemoved()) continue;
    if (g->getPosition().y < lowerEdge && g->removeWhenFallen_) {
      g->setEnable(false);
      g->setRemoved(true);
    }
  }
  for (clsMapGimmick* g : gimmicks_) {
    if (isActiveGimmick(g)) {
      // Forbidding sleep also wakes the body, so a gimmick that becomes active again moves at
      // once.
      if (b2Body* body = g->getBody()) body->SetSleepingAllowed(false);
      g->update();
    } else if (g->isEnable()) {
      // The library's setter wakes nothing when sleep is allowed again.
      if (b2Body* body = g->getBody()) body->SetSleepingAllowed(true);
    } else {
      // Reached on each update for as long as the gimmick stays disabled, so destroyBody also gets
      // called when the body is already gone.
      g->destroyBody();
    }
  }
}

// Returns the first match in list order; gimmicks without a record are never found.
clsMapGimmick* clsMap::findGimmick(int id) const {
  for (clsMapGimmick* g : gimmicks_) {
    if (g->record_ != nullptr && g->record_->id == id) return g;
  }
  return nullptr;
}

clsMapGimmick* clsMap::findLocalGimmick(int id) const {
  return stage_ != nullptr ? findGimmick(gimmickFullId(id, stage_->id)) : nullptr;
}

// The caller's array needs room for every child, as the count is not limited here; the size of the
// gimmick list is enough.
int clsMap::collectChildGimmicks(clsMapGimmick** out, const clsMapGimmick* parent) const {
  if (parent == nullptr || parent->record_ == nullptr) return 0;
  int count = 0;
  for (clsMapGimmick* g : gimmicks_) {
    if (g->record_ != nullptr && g->record_->parentId == parent->record_->id) out[count++] = g;
  }
  return count;
}

// Only queues the rebuild, which makes it usable from a gimmick's own update. False means the id
// is unknown or already waiting.
bool clsMap::requestRespawn(int id, std::function<void(clsMapGimmick&)> then) {
  if (findGimmick(id) == nullptr || isRespawnRequested(id)) return false;
  respawns_.push_back(stcRespawnRequest{id, std::move(then)});
  return true;
}

bool clsMap::isRespawnRequested(int id) const {
  return std::any_of(respawns_.begin(), respawns_.end(), [id](const stcRespawnRequest& r) { return r.id == id; });
}

void clsMap::runRespawns() {
  std::vector<stcRespawnRequest> asked;
  // Emptying the queue first lets a rebuild or a callback ask for further respawns: those join the
  // new queue and wait for the next update.
  asked.swap(respawns_);
  for (stcRespawnRequest& request : asked) {
    clsMapGimmick* rebuilt = respawnGimmick(request.id);
    if (rebuilt != nullptr && request.then) request.then(*rebuilt);
  }
}

const stcMapGimmick* clsMap::stageGimmickRecord(const clsMapGimmick& gimmick) const {
  if (gimmickTable_ == nullptr || stage_ == nullptr || gimmick.record_ == nullptr) return nullptr;
  // The address is tried first, since another record of the stage may carry the same id. The
  // search by id serves gimmicks that hold a copy.
  for (const stcMapGimmick& r : *gimmickTable_) {
    if (&r == gimmick.record_) return &r;
  }
  const std::int32_t id = gimmick.record_->id;
  for (const stcMapGimmick& r : *gimmickTable_) {
    if (r.stageId == stage_->id && r.id == id) return &r;
  }
  return nullptr;
}

// Rebuilds the gimmick in its old memory: release, destructor, then the factory on the same block.
// Any pointer kept to the old object's contents is dead afterwards, and null means that nothing
// was rebuilt.
clsMapGimmick* clsMap::respawnGimmick(int id) {
  clsMapGimmick* g = findGimmick(id);
  if (g == nullptr) return nullptr;
  // The stage's own record: a gimmick may keep a copy of its record inside itself (a spawner does),
  // which goes with it.
  const stcMapGimmick* record = stageGimmickRecord(*g);
  if (record == nullptr) return nullptr;
  // The rebuilt gimmick's loads run while the stage plays on; blocking comes back after them.
  getLoadManager().requestLoadMode(LOAD_MODE_BACKGROUND);
  g->setRemoved(true);
  g->release();
  // Only the destructor runs, not delete, because the factory gets this block to build in.
  g->~clsMapGimmick();
  clsMapGimmick* rebuilt = createMapGimmick(record, this, g);
  if (rebuilt == nullptr) {
    // Nothing was built in the old memory: it leaves the list instead of being used destroyed.
    std::erase(gimmicks_, g);
    ::operator delete(static_cast<void*>(g));
    getLoadManager().requestLoadMode(LOAD_MODE_BLOCK);
    return nullptr;
  }
  // Replacing the entry where it stands keeps the gimmick's place in the update and draw order.
  for (clsMapGimmick*& entry : gimmicks_) {
    if (entry == g) entry = rebuilt;
  }
  rebuilt->setup();
  // Both ways out after the switch to background loading must restore blocking, and here only once
  // setup has made its loads.
  getLoadManager().requestLoadMode(LOAD_MODE_BLOCK);
  return rebuilt;
}

void clsMap::lockInput(int frames) {
  // Without a count the flag would stay set, since update clears it only when a countdown reaches
  // 0.
  if (frames <= 0) return;
  setFlag(kFlagBlock, 1);
  // A longer lock already running is kept.
  blockCountdown_ = std::max(blockCountdown_, frames);
}

void clsMap::lookAtDefault(int frames, int listIndex) {
  if (camera_ != nullptr) camera_->setLook(listIndex, clsVector3{lookX_, lookY_, 0.0f, 1.0f}, frames);
}

void clsMap::applyCameraArea(clsMapGimmick* gimmick) {
  if (gimmick == nullptr || camera_ == nullptr || !g_mapHooks.objectAnime) return;
  // A gimmick without an animation object has no sequence 2 and so no camera area.
  if (const clsAnime* anime = g_mapHooks.objectAnime(*gimmick)) applyCameraArea(*anime);
}

// Takes the first part tagged "camera" in the sequence and reads its first key only. If the set,
// sequence, part or key is missing, the camera keeps its limits.
void clsMap::applyCameraArea(const clsAnime& anime) {
  const Dovk::Mirrow::CGraAnmSet* set = anime.currentSet();
  if (camera_ == nullptr || set == nullptr) return;
  const Dovk::Mirrow::SAnmSeq* seq = set->findAnime(kCameraAreaSequence);
  if (seq == nullptr) return;
  static constexpr char kCameraTag[8] = {'c', 'a', 'm', 'e', 'r', 'a', 0, 0};
  // The parts of the sequence follow its root part in table order.
  for (std::uint32_t i = 0; i < seq->rqLayers; ++i) {
    const Dovk::Mirrow::SAnmPart* part = set->part(static_cast<std::int32_t>(seq->rootPart + i));
    if (part == nullptr) return;
    // All 8 bytes count, including the two zeros, so a longer tag such as "camera2" does not
    // match.
    if (std::memcmp(part->tag, kCameraTag, sizeof kCameraTag) != 0) continue;
    if (part->keyCount == 0 || part->firstKey >= set->keyCapacity()) return;
    const Dovk::Mirrow::SAnmKey& k = set->keys()[part->firstKey];
    const clsVector3 a{-k.posX, -k.posY, 0.0f, 1.0f};
    // The size is scaled by percent and runs down from A. With posX -400, rect[2] 800 and scaleX
    // 100, A.x is 400 and B.x is -400.
    const clsVector3 b{-k.posX - static_cast<float>(k.rect[2]) * k.scaleX / 100.0f,
                       -k.posY - static_cast<float>(k.rect[3]) * k.scaleY / 100.0f, 0.0f, 1.0f};
    camera_->limitMax_ = a;
    camera_->limitMin_ = b;
    return;
  }
}

void clsMap::pauseGimmickSounds() {
  for (clsMapGimmick* g : gimmicks_) {
    if (g->getColor() > 1 && g->hasSoundObject()) postSoundTableEvent(*g, 274);
  }
}

void clsMap::resumeGimmickSounds() {
  for (clsMapGimmick* g : gimmicks_) {
    if (g->getColor() > 1 && g->hasSoundObject()) postSoundTableEvent(*g, 276);
  }
}

void clsMap::removeFromCameraTargets(const clsObjectBase* object) {
  if (camera_ != nullptr) camera_->removeTarget(-1, object);
}

// ---- Character switching ----

void clsMap::switchInput() {
  if (g_inputEnabled.load() == 0 || g_activePlayer != 0) return;
  // The device of the menu button (9) chooses the button icons.
  if ((Dovk::Input::g_pads[0].m_pressed &
       static_cast<std::uint32_t>(inputGetBinding(kInputDeviceController, BUTTON_TRIANGLE))) != 0) {
    g_lastInputDevice = kInputDeviceController;
    cursorShow(false);
  } else if (Dovk::Input::g_keyboard.isOn(inputGetBinding(kInputDeviceKeyboard, BUTTON_TRIANGLE))) {
    g_lastInputDevice = kInputDeviceKeyboard;
  }
  // The device choice above comes before these tests, so the icons follow the player even while
  // switching is locked.
  const bool pressed = g_buttonPressed[kSwitchButtonA] != 0 || g_buttonPressed[kSwitchButtonB] != 0;
  if (!pressed || !g_timeChannels[TIME_CHANNEL_A].tick) return;
  if (getFlag(kFlagSwitchLocked) != 0 || getFlag(kFlagBlock) != 0) return;
  if (g_mapHooks.eventScriptRunning && g_mapHooks.eventScriptRunning()) return;
  if (g_mapHooks.colourModeOn && g_mapHooks.colourModeOn()) return;
  requestCharacterSwitch();
}

// No target means that the other character takes over, decided only when the handover happens.
void clsMap::requestCharacterSwitch() { startSwitch(nullptr, true); }
void clsMap::setControlledCharacter(clsCharacter* character) { startSwitch(character, false); }

// Starts the counter or refuses; updateCharacterSwitch does the handover. Both callers are refused
// while the giant lifts the girl or her carrier.
void clsMap::startSwitch(clsCharacter* target, bool request) {
  if (request) {
    if (getFlag(kFlagSwitchAllowed) == 0 || getFlag(kFlagSwitchForbidden) != 0) return;
    if (getFlag(kFlagNoSwitchWhileLifting) != 0 && giant_ != nullptr && giant_->liftStage_ != 0) return;
  }
  if (giant_ != nullptr && girl_ != nullptr) {
    const clsObject* held = giant_->targetObject_;
    if (giant_->liftStage_ != 0 && held != nullptr && (held == girl_ || held == girl_->carrier_)) return;
    // While the girl is being thrown, a first call sets the toggle and starts a waiting switch. A
    // second call clears it and returns, and the waiting switch then ends itself.
    if (giant_->throwStage_ != 0 && held == girl_) {
      const bool wasSet = switchToggle_;
      switchToggle_ = !switchToggle_;
      // Refused: with the toggle cleared, the switch waiting for the throw gives up.
      if (wasSet) return;
    }
  }
  switchTarget_ = target;
  // The counter starts at frame 0 already marked as crossed, so the next updateCharacterSwitch
  // acts at once. A call during a running switch begins again from 0.
  switchCounter_.startCrossed(&g_timeChannels[TIME_CHANNEL_A]);
}

namespace {

void giveUpControl(clsCharacter& c, clsMap& map) {
  map.removeFromCameraTargets(&c);
  c.controllable_ = false;
  c.active_ = false;
  // In the air or in the middle of an action the character keeps its motion and state; only
  // control and the camera are taken away.
  if (c.isOnGentleGround(nullptr, nullptr) && c.isFreeState()) {
    const bool lifting = c.charaType_ == CHARA_TYPE_GIANT && (c.liftStage_ != 0 || c.isLifting());
    // Motion numbers carry the facing in their sign: 400 with a facing of -1 plays -400.
    c.playMotion((lifting ? 1040 : 400) * c.getFacing());
    c.state_ = 15;
    c.stateTime_ = 0;
  }
}

// Counterpart of giveUpControl. A character that is not free keeps its state, except that 20
// becomes 2.
void takeControl(clsCharacter& c) {
  c.controllable_ = true;
  c.focusCamera();
  c.active_ = true;
  if (c.isFreeState()) {
    const bool lifting = c.charaType_ == CHARA_TYPE_GIANT && (c.liftStage_ != 0 || c.isLifting());
    c.playMotion((lifting ? 1050 : 410) * c.getFacing());
    c.state_ = 16;
    c.stateTime_ = 0;
  } else if (c.state_ == 20) {
    c.state_ = 2;
    c.stateTime_ = 0;
  }
}

}  // namespace

void clsMap::updateCharacterSwitch() {
  if (girl_ == nullptr || giant_ == nullptr) {
    switchCounter_.running = false;
    return;
  }
  // True from the start until the first step. Both tests are needed: on a stopped channel the
  // frame stays 0, and only the cleared crossed mark prevents a second handover.
  if (switchCounter_.crossed && switchCounter_.frame == 0.0f) {
    if ((giant_->throwStage_ == 1 || giant_->throwStage_ == 2) && giant_->targetObject_ == girl_) {
      // Returning without a step leaves frame 0 marked as crossed, so the next update comes back
      // here and checks the throw again.
      if (switchToggle_) return;  // waits for the throw; the counter does not step
      switchCounter_.running = false;
      return;
    }
    if (switchToggle_) {
      switchToggle_ = false;
      // The throw stages are over. The waiting switch goes on only while the girl still counts as
      // thrown, otherwise it is dropped.
      if (!girl_->isThrown()) {
        switchCounter_.running = false;
        return;
      }
    }
    clsCharacter* taker = nullptr;
    if (switchTarget_ != nullptr) {
      taker = switchTarget_->charaType_ == CHARA_TYPE_GIRL ? girl_ : giant_;
    } else {
      // When neither is controllable, the girl takes over.
      taker = !girl_->controllable_ ? girl_ : giant_;
    }
    clsCharacter* giver = taker == girl_ ? giant_ : girl_;
    // The giver leaves the camera targets before the taker focuses the camera.
    giveUpControl(*giver, *this);
    takeControl(*taker);
    postSoundTableEvent(*taker, taker == girl_ ? 20 : 19);
    if (stage_ != nullptr && stage_->id == 103 && getFlag(kFlagStage103Event) != 0) {
      if (clsMapGimmick* g = findGimmick(kStage103Gimmick)) g->setAnimeSeq(kStage103Sequence);
      setFlag(kFlagStage103Event, 0);
    }
  }

  // Read after the handover, so this is already the new character in control.
  clsCharacter* now = giant_->controllable_ ? giant_ : girl_;
  clsCharacter* other = now == giant_ ? girl_ : giant_;
  // Two pulses on the taker, brighter at 0 and 24 and back to 128 at 12 and 36, while the other
  // goes dark. Frames follow the channel: at a product of 3 the 36 frames take about 108 updates.
  if (switchCounter_.crossedFrame(0)) {
    now->fadeColor(176, 176, 176, 255, 12, 0, false, 0);
    other->fadeColor(64, 64, 64, 255, 0, 0, false, 0);
  } else if (switchCounter_.crossedFrame(12)) {
    now->fadeColor(128, 128, 128, 255, 12, 0, false, 0);
  } else if (switchCounter_.crossedFrame(24)) {
    now->fadeColor(176, 176, 176, 255, 12, 0, false, 0);
  } else if (switchCounter_.crossedFrame(36)) {
    now->fadeColor(128, 128, 128, 255, 12, 0, false, 0);
    // startCrossed gives the counter no end, so it is stopped here; the step below then does
    // nothing.
    switchCounter_.running = false;
  }
  switchCounter_.step();
}

// ---- clsStageSetup ----

void clsStageSetup::start() {
  screenFadeStart(0xFF000000u, 0, -10.0f, 0);
  screenFadeStart(0x00000000u, 30, -10.0f, 0);
  // The state change is left to the owner as a pending request; without an owner only the fades
  // start.
  if (owner_ != nullptr) owner_->pendingStateId = 1;
}

}  // namespace Tavrin
