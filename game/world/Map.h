#pragma once
// The world of one stage: ten map layers, each with its own physics world (only layer 3's is
// stepped), one further world of the map's own (never stepped: it holds the objects' second
// bodies), the stage background, every gimmick of the stage, the map rectangle, the links to both
// characters and the camera, and the switching of the controlled character.
//
// Ownership: the map owns its layers, worlds and gimmicks; the characters and the camera belong
// to the stage task. The gimmicks' records belong to the stage's gimmick table, which the map
// holds from setupStage to release, so a reload of the stage slot (retry, stage change, memory
// scene) never leaves a gimmick reading refilled records. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "game/Database.h"
#include "game/framework/DrawBuffers.h"
#include "game/world/AnimeActor.h"
#include "game/world/Box2DWorld.h"
#include "game/world/FrameCounter.h"
#include "game/world/Transition.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

class clsAnime;
class clsCharacter;
class clsMapCamera;
class clsMapGimmick;
class clsObjectBase;
class clsTask;

constexpr int kMapLayerCount = 10;
constexpr int kSteppedMapLayer = 3;

struct stcMapLayer {
  // The game sets up no layer actor, so neither flag is ever set.
  clsAnimeActor actor;
  clsBox2DWorld world;
  bool update = false;
  bool draw = false;
};

// Depth of each map layer of the current stage.
extern float g_mapLayerDepths[kMapLayerCount];
// The area names of the in-game menu, then the digits and "-".
extern const char* const g_areaNames[21];

// The layer whose depth is nearest to z (distance truncated to an integer; the lower index wins
// a tie).
int mapFindNearestLayer(float z);

class clsMapBase {
 public:
  clsMapBase() = default;
  clsMapBase(const clsMapBase&) = delete;
  clsMapBase& operator=(const clsMapBase&) = delete;

  virtual ~clsMapBase();          // 0
  virtual void init();            // 1
  virtual void release();         // 2
  virtual void update();          // 3
  virtual void prePhysics();      // 4
  virtual void stepPhysics();     // 5
  virtual void postPhysics();     // 6
  virtual void drawBackground();  // 7
  virtual void draw();            // 8

  // Allocates the ten layers; layer i's world gets gravity (0, -9.8) and index i.
  void createLayers(int stageAnimationFile);
  // Null for an index outside 0 to 9 or before the layers exist.
  clsBox2DWorld* getLayerWorld(int index);
  // The layer's world a body lives in; null for a body of no layer's world (or without layers).
  clsBox2DWorld* layerWorldOf(const b2Body* body);
  int layerCount() const { return layerCount_; }
  bool hasLayers() const { return layers_ != nullptr; }
  clsAnimeActor& backgroundActor() { return background_; }

 protected:
  int stageAnimeFile_ = 0;
  // The stage background, in screen coordinates.
  clsAnimeActor background_;
  std::unique_ptr<stcMapLayer[]> layers_;
  int layerCount_ = kMapLayerCount;
};

// Stage-task facts the switch input needs; empty members read as "no".
struct stcMapHooks {
  std::function<bool()> eventScriptRunning;
  std::function<bool()> colourModeOn;
  // The main animation object of a character or of an animated gimmick (record kind 1); null for
  // any other object. Filled by the character and gimmick modules.
  std::function<const clsAnime*(const clsObjectBase& owner)> objectAnime;
};

// A textured quad a gimmick asks the map to draw in its draw pass; it holds its texture.
class clsMapSpriteRequest {
 public:
  clsMapSpriteRequest(Dovk::Gra::CGraTexWin* texture, const stcSpriteVector& position, float angle, float width,
                      float height, float u0, float v0, float u1, float v1, float pivotX, float pivotY);
  clsMapSpriteRequest(const clsMapSpriteRequest&) = delete;
  clsMapSpriteRequest& operator=(const clsMapSpriteRequest&) = delete;
  ~clsMapSpriteRequest();
  void draw() const;

 private:
  Dovk::Gra::CGraTexWin* texture_;
  stcSpriteVector position_;
  float angle_, width_, height_, u0_, v0_, u1_, v1_, pivotX_, pivotY_;
};
extern stcMapHooks g_mapHooks;

class clsMap : public clsMapBase {
 public:
  clsMap();
  ~clsMap() override;

  void init() override;
  void release() override;
  void update() override;
  void prePhysics() override;
  void postPhysics() override;
  void drawBackground() override;
  void draw() override;

  // Builds the stage's world from its map record and the gimmick records of stage slot 1 (when
  // useSecondTable) or 0. False, with nothing built, when the database has no record of the stage.
  [[nodiscard]] bool setupStage(int stageId, clsCharacter* girl, clsCharacter* giant, clsMapCamera* camera,
                                int savePoint, bool useSecondTable);
  void setMapRect(const stcMapGimmick& record);
  // {A.x, A.y, A.x - extent x, A.y - extent y}.
  stcIntRect getMapRect() const;
  // The map's bottom edge: objects that fall below it are removed.
  float lowerBound() const { return rectA_.y - rectExtent_.y; }
  clsMapGimmick* findGimmick(int id) const;
  // The gimmick of this map's stage that a record or a script names by its local id (a full id of
  // any stage names the same local id here); null when none or without a stage.
  clsMapGimmick* findLocalGimmick(int id) const;
  // Writes the children of parent into out (room for all is the caller's); the count.
  int collectChildGimmicks(clsMapGimmick** out, const clsMapGimmick* parent) const;
  // Rebuilds the gimmick with that full record id afresh from its stage record, in its own
  // storage, at the next safe point of the map's update (right after the gimmicks' updates), and
  // then runs `then` on it (the asker enables and places it there). Until then the old gimmick
  // stays as it is: its own trigger or action, or anything else running now, may be what asks.
  // The rebuilt gimmick keeps its address and its place in the list, so a look-up by id finds it;
  // it is a new object all the same, and references to the old one read null. False, with
  // nothing asked, when the map has no such gimmick or its rebuild is asked for already.
  bool requestRespawn(int id, std::function<void(clsMapGimmick&)> then = {});
  bool isRespawnRequested(int id) const;
  // The safe point: runs the rebuilds asked for so far, in the order asked; those asked for
  // meanwhile (by a rebuilt gimmick's set-up) wait for the next one.
  void runRespawns();
  void lookAtDefault(int frames, int listIndex);
  // The camera limits from the "camera" part of the gimmick's animation sequence 2.
  void applyCameraArea(clsMapGimmick* gimmick);
  void applyCameraArea(const clsAnime& anime);
  // Drawn in this frame's draw pass after the gimmicks' own, last queued first; the request is
  // the map's from now on. Gimmicks call it from their draw slot.
  void queueSprite(std::unique_ptr<clsMapSpriteRequest> request);
  std::size_t spriteRequestCount() const { return spriteRequests_.size(); }
  void pauseGimmickSounds();
  void resumeGimmickSounds();
  void updateGimmicks();
  bool isActiveGimmick(const clsMapGimmick* gimmick) const;

  // Character switching.
  void requestCharacterSwitch();
  void setControlledCharacter(clsCharacter* character);
  void updateCharacterSwitch();

  void removeFromCameraTargets(const clsObjectBase* object);
  clsBox2DWorld& ownWorld() { return ownWorld_; }
  const stcMapData* stageRecord() const { return stage_; }
  const std::vector<clsMapGimmick*>& gimmicks() const { return gimmicks_; }
  int controlledType() const { return controlledType_; }
  clsCharacter* girl() const { return girl_; }
  clsCharacter* giant() const { return giant_; }
  clsCharacter* getGiant() const { return giant_; }
  clsMapCamera* camera() const { return camera_; }
  int stageMask() const { return stageMask_; }
  // The active-group mask: gimmicks whose group bits do not meet it stop updating and drawing.
  void setStageMask(int mask) { stageMask_ = mask; }
  float zoomMin() const { return zoomMin_; }
  float zoomMax() const { return zoomMax_; }
  // The zoom bounds and the default look point (lookAtDefault) that stage objects change.
  void setZoomMin(float zoom) { zoomMin_ = zoom; }
  void setZoomMax(float zoom) { zoomMax_ = zoom; }
  // The stage record's zoom bounds again, for the map and for every list of its camera (a boss
  // fight widens them and gives them back). Nothing without a stage.
  void restoreStageZoom();
  clsVector3 defaultLook() const { return clsVector3{lookX_, lookY_, 0.0f, 1.0f}; }
  void setDefaultLook(float x, float y) {
    lookX_ = x;
    lookY_ = y;
  }
  // Locks the player's input (flag 915) for at least frames more frames; nothing for frames <= 0.
  void lockInput(int frames);
  const stcFrameCounter& switchCounter() const { return switchCounter_; }
  bool switchToggle() const { return switchToggle_; }
  clsAnimeActor& screenMark() { return screenMark_; }
  int blockCountdown_ = 0;
  // Set by the demo controller when a miss event begins, cleared by setupStage: the characters
  // stop after their animation step while it is set.
  std::uint8_t missFlag_ = 0;
  // The screen mark's colour tween: while it runs its value goes to the tagged layer (with the
  // layer flag) or to the whole mark.
  clsTransition<unsigned int> screenMarkFade_;
  bool screenMarkLayerColor_ = false;
  Dovk::Mirrow::AnmTag screenMarkLayerTag_ = 0;

 private:
  // Starts the switch counter unless refused; request marks the player's own press.
  void startSwitch(clsCharacter* target, bool request);
  // The rebuild itself: marked removed, released, destroyed and built again in place from the
  // stage's record, set up.
  clsMapGimmick* respawnGimmick(int id);
  // The record of the stage's table the gimmick was built from (the one its record is, or else the
  // stage's record of its id); null when none.
  const stcMapGimmick* stageGimmickRecord(const clsMapGimmick& gimmick) const;

  struct stcRespawnRequest {
    int id;
    std::function<void(clsMapGimmick&)> then;
  };
  std::vector<stcRespawnRequest> respawns_;
  void switchInput();

  const stcMapData* stage_ = nullptr;
  // The stage's map record, copied: the table may be reloaded while the map lives.
  stcMapData stageCopy_{};
  clsMapCamera* camera_ = nullptr;
  clsCharacter* girl_ = nullptr;
  clsCharacter* giant_ = nullptr;
  clsCharacter* switchTarget_ = nullptr;
  std::vector<clsMapGimmick*> gimmicks_;
  std::shared_ptr<const stcMapGimmickTable> gimmickTable_;
  clsBox2DWorld ownWorld_;
  float zoomMin_ = 0.0f;
  float zoomMax_ = 0.0f;
  float lookX_ = 0.0f;
  float lookY_ = 0.0f;
  bool released_ = false;
  // setupStage built a stage on the map since its last release.
  bool stageBuilt_ = false;
  int stageMask_ = 0;
  int controlledType_ = -1;
  clsVector3 rectA_;
  clsVector3 rectExtent_;
  stcFrameCounter switchCounter_;
  bool switchToggle_ = false;
  clsAnimeActor screenMark_;
  std::vector<std::unique_ptr<clsMapSpriteRequest>> spriteRequests_;
};

// The stage task's start object.
class clsStageSetup {
 public:
  explicit clsStageSetup(clsTask* owner) : owner_(owner) {}
  clsStageSetup(const clsStageSetup&) = delete;
  clsStageSetup& operator=(const clsStageSetup&) = delete;
  virtual ~clsStageSetup() = default;
  virtual void reserved() {}
  // Fades in from opaque black over 60 frames and asks the stage task for its play state.
  virtual void start();

 private:
  clsTask* owner_;
};

}  // namespace Tavrin
