/*
 * Runs one stage: it loads the map, places the girl and the giant, steps and draws the world, and
 * gives the shared managers back at the end. The constructor prepares only the task's own pieces,
 * setup() ties the managers to it, init() places everything and starts the music, and exit()
 * undoes this. In between, the task is in the play state or in the sub-task state, where a called
 * memory scene replaces the world. State changes are requested through pendingStateId. The
 * mapReady_ result of setup() guards the map calls that follow.
 */
#include "game/stage/Task_MainGame.h"

#include <algorithm>
#include <boost/bind/bind.hpp>
#include <cstdlib>
#include <cstring>

#include "game/framework/Cursor.h"
#include "game/framework/GameText.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/SaveDataQueue.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "game/framework/SoundManager.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickActionsFlow.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/script/DemoController.h"
#include "game/script/Script.h"
#include "game/stage/StageSound.h"
#include "game/stage/Task_MemoryFlagment.h"
#include "game/stage/TimeAttack.h"
#include "game/world/Anime.h"
#include "game/world/EffectManager.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/ParticleManager.h"
#include "game/world/particle/Slime.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/GraUtil/GraUtil.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"

namespace Tavrin {

namespace {

// Screen animations: bank 6, group 10000, in screen coordinates.
constexpr int kScreenAnimeBank = 6;
constexpr int kScreenAnimeGroup = 10000;
// The memory scene's animations live in bank 3 and go with the scene.
constexpr int kMemorySceneAnimeBank = 3;
struct stcScreenAnimeRow {
  int dataId;
  int motion;
  float depth;
};
// Rows are indexed by the constants below, so both must keep the same order. The motion of the
// first row is a default that setup() replaces by area.
constexpr stcScreenAnimeRow kScreenAnimeRows[kScreenAnimeCount] = {
    {10000, 1000, -0.4f}, {10000, 1000, -0.41f}, {10400, 1700, -0.22f}, {10600, 1000, -0.5f}, {10700, 0, -0.42f}};
constexpr int kOverlayAnime = 0;
constexpr int kOverlayAnime2 = 1;
constexpr int kMarkerAnime = 2;
constexpr int kFrameAnime = 3;
constexpr int kCaptionAnime = 4;
constexpr int kCurtainDataId = 10000;

constexpr std::uint32_t kTintNeutral = 0xff808080;  // (0x80, 0x80, 0x80, 0xff)
constexpr std::uint32_t kTintDark = 0xff404040;     // (0x40, 0x40, 0x40, 0xff)
constexpr std::uint32_t kSlowTint = 0x40000000;
// The colour-mode marker fades out to the neutral tint at alpha 0.
constexpr std::uint32_t kMarkerFadedOut = 0x00808080;
constexpr int kMarkerFadeFrames = 6;
// The far end of the screen pass (-100 to 100), inside it.
constexpr float kSubTaskBackdropDepth = 99.0f;
constexpr int kSlowTintDuration = 4;  // pairs of frames
constexpr float kSlowTintDepth = -0.8f;

constexpr int kFlagOverlayNoDismiss = 918;
constexpr int kFlagCaptionHidden = 920;
constexpr int kFlagGirlStartsDisabled = 930;
constexpr int kFlagGiantHoldsGirl = 931;
constexpr int kFlagFirstSavePoint = 932;
constexpr int kFlagBlock = 915;
constexpr int kFlagSwitchAllowed = 1000;
constexpr int kFlagSavePointSeen = 1004;
constexpr int kFlagCaption1300 = 1009;
constexpr int kFlagStage507 = 1018;
constexpr int kFlagNoSavePointEvent = 1060;
constexpr int kEventSavePointRestart = 200001;
// A save point restored at a retry shows its lamp lit, well into the motion.
constexpr int kMotionSavePointLit = 2010;
constexpr float kSavePointLitFrame = 80.0f;
// Pairs of a retry count and the flag set when that count is reached.
constexpr int kRetryMilestones[][2] = {{10, 6028}, {30, 6017}, {100, 6004}};
constexpr int kNoticeString = 101;
constexpr int kTimerFontString = 2003;
constexpr int kMotionGiantWaits = 400;
constexpr int kGiantWaitsFrame = 48;
constexpr int kCharaStateEntry = 6;
constexpr int kCharaStateGiantWaits = 15;

// Splits the packed colour into red, green, blue and alpha: 0xff404040 becomes 64, 64, 64 and 255.
void setCharacterTint(clsCharacter& character, std::uint32_t argb) {
  character.fadeColor(static_cast<int>(argb >> 16 & 0xff), static_cast<int>(argb >> 8 & 0xff),
                      static_cast<int>(argb & 0xff), static_cast<int>(argb >> 24), 0, 0, false, 0);
}

// Swaps red and blue and keeps alpha and green, the byte order the box drawing is given:
// 0x40112233 becomes 0x40332211.
std::uint32_t vertexColour(std::uint32_t argb) {
  return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
}

const stcString* languageString(int id) { return dbFindString(dbStringTable(), id); }

}  // namespace

// No controller, or one without a script, counts as not running. True here stops the time attack
// timer and the notice countdown in playUpdate(), and lets playDraw2D() use script_ without
// another test.
bool clsTask_MainGame::eventScriptRunning() {
  const clsDemoController* demo = g_demoController;
  return demo != nullptr && demo->script_ != nullptr && demo->script_->running_;
}

// The unnamed parameters are ignored, including the retry count that retryStage() passes. What a
// retry keeps is decided by isRetry alone.
clsTask_MainGame::clsTask_MainGame(int, int stage, int entryPoint, int, int, bool isRetry, const stcTimeAttack* record)
    : stageId(stage), timeAttackRecord(record), retry(isRetry), entry(entryPoint) {
  for (auto& anime : screenAnimes) anime = createLoadIndicator();
  curtain = createLoadIndicator();
  // Stage 506 turns into 507 once flag 1018 is set, except in a time attack. This must come before
  // the gimmicks are loaded, and everything later sees 507: the battle bank of 506 is then neither
  // loaded in init() nor unloaded in exit().
  if (stageId == 506 && getFlag(kFlagStage507) != 0 && record == nullptr && getFlag(kFlagTimeAttackMenuRun) == 0)
    stageId = 507;
  loadStageGimmicks(stageId, false);
}

clsTask_MainGame::~clsTask_MainGame() = default;

void clsTask_MainGame::setup(int) {
  // From here on there is shared state to give back, and exit() tells by this flag.
  setUp_ = true;
  stcTaskState records[2];
  records[0].id = kMainGameStatePlay;
  records[0].onUpdate = boost::bind(&clsTask_MainGame::playUpdate, this);
  records[0].onDraw2D = boost::bind(&clsTask_MainGame::playDraw2D, this);
  records[0].onDraw3D = boost::bind(&clsTask_MainGame::playDraw3D, this);
  // Only this state has enter and exit handlers: what a scene changes in the shared state is put
  // right in subTaskExit(), not on entering play.
  records[1].id = kMainGameStateSubTask;
  records[1].onEnter = boost::bind(&clsTask_MainGame::subTaskEnter, this);
  records[1].onExit = boost::bind(&clsTask_MainGame::subTaskExit, this);
  records[1].onUpdate = boost::bind(&clsTask_MainGame::subTaskUpdate, this);
  records[1].onDraw2D = boost::bind(&clsTask_MainGame::subTaskDraw2D, this);
  records[1].onDraw3D = boost::bind(&clsTask_MainGame::subTaskDraw3D, this);
  registerStates(records, 2);

  startTimeAttack();

  if (retry) {
    // Only a retry carries the save point over. A fresh start clears it both here and in the save
    // data, so init() has nothing to restore.
    savePoint_ = g_saveData.savePoint;
  } else {
    savePoint_ = 0;
    g_saveData.savePoint = 0;
    g_saveData.girlColorState = 1;
    if (getFlag(kFlagFirstSavePoint) == 0 && getFlag(kFlagSavePointSeen) != 0) setFlag(kFlagFirstSavePoint, 1);
  }

  // Flags 100 to 199 last for one attempt; 200 to 320 survive a retry and are cleared only by a
  // fresh start.
  setFlagRange(100, 199, 0);
  if (!retry) {
    setFlagRange(200, 299, 0);
    setFlagRange(300, 320, 0);
  }
  setFlag(kFlagBlock, 0);

  // When this fails the task still runs, without a map. The stage record may be used only behind
  // mapReady_ or a null test.
  mapReady_ = map.setupStage(stageId, &girl, &giant, &camera, savePoint_, false);
  camera.reset(&map);
  girl.init(&map, CHARA_TYPE_GIRL);
  giant.init(&map, CHARA_TYPE_GIANT);

  clsDemoController& demo = getDemoController();
  // The demo controller and the slime manager are shared beyond this task and now point into it;
  // exit() must detach both before the map goes.
  demo.game_ = this;
  demo.map_ = &map;
  getSlimeManager().map = &map;

  const int area = stageId / 100;
  for (int i = 0; i < kScreenAnimeCount; ++i) {
    // An overlay skipped here has no animation set up, so init(), stepScreenAnime() and the
    // drawing skip it by the same test.
    if (i == kOverlayAnime2 && !hasSecondOverlay()) continue;
    int motion = kScreenAnimeRows[i].motion;
    // The area is the hundreds of the stage number: 606 gives area 6 and motion 1010, 901 gives
    // 1100, 204 gives 1000.
    if (i == kOverlayAnime) motion = area == 6 ? 1010 : area == 9 ? 1100 : 1000;
    screenAnimes[i]->setup(kScreenAnimeBank, kScreenAnimeGroup, kScreenAnimeRows[i].dataId, motion);
  }
  curtain->setup(kScreenAnimeBank, kScreenAnimeGroup, kCurtainDataId, 0);
  curtainMotion = 0;
  curtainVisible = false;
  curtainDepth = kCurtainDepth;
  collectionReplay = 0;
  tint = stcScreenFade{};
  setFlagRange(4000, 4100, 0);

  // Needed from here to the end of init(), which starts and drops it; exit() drops it too if the
  // task ends before that.
  stageSetup = std::make_unique<clsStageSetup>(this);
  stageSetup->reserved();
  screenFadeStart(0x00000000u, 0, -10.0f, 0);

  colourMode = false;
  resetTimeChannels();
}

void clsTask_MainGame::init() {
  for (int i = 0; i < kScreenAnimeCount; ++i) {
    if (i == kOverlayAnime2 && !hasSecondOverlay()) continue;
    screenAnimes[i]->attachPlayers();
    screenAnimes[i]->setScreenPosition(0.0f, 0.0f, kScreenAnimeRows[i].depth);
  }
  curtain->attachPlayers();
  curtain->setScreenPosition(0.0f, 0.0f, curtainDepth);

  // The area caption shows only when it differs from the one shown last.
  captionShown = false;
  if (const stcMapData* record = map.stageRecord()) {
    int motion = record->captionMotion;
    // Until flag 1009 is set, 1300 counts as 1200, also in the comparison: coming from a stage
    // that showed 1200, no caption appears.
    if (motion == 1300 && getFlag(kFlagCaption1300) == 0) motion = 1200;
    const int remembered = g_saveData.areaTitle;
    // kNoAreaTitle suppresses one caption: it is replaced by 0 below, so the next stage with a
    // caption shows it again.
    if (motion != 0 && remembered != kNoAreaTitle && remembered != motion) {
      // With language 1 the caption is the motion one higher, 1300 becoming 1301, while 1200 has
      // no such variant here. The save data keep the number without this step, so a change of
      // language does not count as a new area.
      screenAnimes[kCaptionAnime]->setMotion(g_languageId == 1 && motion != 1200 ? motion + 1 : motion);
      captionShown = true;
    }
    // A stage without a caption stores 0, so going back to the former area shows its caption
    // again.
    g_saveData.areaTitle = remembered == kNoAreaTitle ? 0 : motion;
  }

  camera.setup();
  if (mapReady_) map.init();
  placeCharacters();

  // The stored positions are valid on one map only, so both saved stage numbers must match this
  // one. The restore comes after placeCharacters() because it overrides the positions of the
  // entry.
  if (retry && savePoint_ >= 1 && mapReady_ && map.stageRecord()->id == g_saveData.continueStage &&
      map.stageRecord()->id == g_saveData.savePointStage) {
    restoreSavePoint(savePoint_);
  }
  setCameraZoomBounds();

  // The load manager gets plain pointers to animations this task owns, so exit() has to withdraw
  // them before the task is destroyed.
  getLoadManager().registerStageMarks(screenAnimes[kOverlayAnime].get(),
                                      hasSecondOverlay() ? screenAnimes[kOverlayAnime2].get() : nullptr,
                                      screenAnimes[kFrameAnime].get());

  stageSetup->start();
  trophyTaken = false;
  (void)setupStageDemoTriggers();
  stageSetup.reset();
  runStatus = 1;

  // Does nothing when the bank has the same name, as from stage 204 to 205, both "Stage_2.bnk".
  // For this reason exit() leaves the stage bank alone and unloads only the battle banks.
  changeStageBank(stageBankName(stageId));
  const stcStageMusic music = stageMusicChoice(stageId);
  // The battle music is optional: a failed load is logged and the stage goes on.
  if (!music.battleBank.empty() && !clsSoundManager::getInstance().loadBank(music.battleBank)) {
    Dovk::Core::debugPrintf("battle sound bank \"%s\" not loaded\n", music.battleBank.c_str());
  }
  playStageMusic(music.event);

  // Wipes button states left from before the stage, so that an old press is not taken for one made
  // in it.
  std::memset(g_buttonHeld, 0, sizeof g_buttonHeld);
  std::memset(g_buttonPressed, 0, sizeof g_buttonPressed);
  // The log shows where each stage task began (runs without a window are checked by it).
  Dovk::Core::debugPrintf("stage %d entry %d started%s\n", stageId, entry, retry ? " (retry)" : "");
  drawnReported = false;
}

// Places both characters at the entry and settles whom the player steers. The girl is handled
// first, because whether she is enabled decides if the giant is steered or waits; at most one of
// them ends up controllable.
void clsTask_MainGame::placeCharacters() {
  if (!mapReady_) return;
  const int mapId = map.stageRecord()->id;
  // Each entry owns two neighbouring record numbers: map 204, entry 1 gives 2040004 for the girl
  // and 2040005 for the giant. Entries must stay below 5000, or they run into the numbers of the
  // next map.
  const stcMapGimmick* girlRecord = dbFindMapGimmick((mapId * 5000 + entry) * 2 + 2);
  const stcMapGimmick* giantRecord = dbFindMapGimmick((mapId * 5000 + entry) * 2 + 3);
  // The records are read here only: the characters keep copies of what they need.
  const auto place = [](clsCharacter& character, const stcMapGimmick* record) {
    if (record == nullptr) return;
    const int recordLayer = record->layer;
    // The layer indexes g_mapLayerDepths, so a value outside the table is held to its nearest end.
    const int layer = std::clamp(recordLayer, 0, kMapLayerCount - 1);
    // Records count both axes the other way round: a posX of 300 becomes x = -300.
    character.setPosition(
        clsVector3{-static_cast<float>(record->posX), -static_cast<float>(record->posY), g_mapLayerDepths[layer], 1.0f},
        false);
    character.setLayer(layer, false);
    character.setup();
  };
  place(girl, girlRecord);
  place(giant, giantRecord);

  const int girlColour = girlRecord != nullptr ? girlRecord->color : 0;
  // She starts only with a record that enables her and with flag 930 clear. Otherwise she is
  // switched off and taken from the camera's targets, so that it does not follow someone absent.
  if (girlRecord != nullptr && girlRecord->startEnabled != 0 && getFlag(kFlagGirlStartsDisabled) == 0) {
    girl.setFacing(girlRecord->scaleX < 0);
    girl.state_ = kCharaStateEntry;
    girl.stateTime_ = 0;
    girl.setColor(girlColour, 0, true);
    girl.controllable_ = true;
    girl.active_ = true;
    setCharacterTint(girl, kTintNeutral);
    girl.focusCamera();
  } else {
    girl.setColor(girlColour, 0, true);
    girl.controllable_ = false;
    girl.setEnable(false);
    camera.removeTargetsOf(&girl);
  }
  // Has to follow both branches above, since each sets the colour of the record; a retry brings
  // back the saved one.
  if (retry) girl.setColor(g_saveData.girlColorState, 0, true);

  const int giantColour = giantRecord != nullptr ? giantRecord->color : 0;
  // The save point is part of the test: a retry from one inside stage 204 is not treated as the
  // first room.
  const bool firstRoom = stageId == 204 && entry == 0 && savePoint_ == 0;
  // Flag 1000 brings the giant in even where his record does not enable him, except in area 9.
  // Without a record he is always absent.
  if (giantRecord == nullptr ||
      (giantRecord->startEnabled == 0 && (getFlag(kFlagSwitchAllowed) == 0 || stageId / 100 == 9))) {
    giant.setColor(giantColour, 0, true);
    giant.controllable_ = false;
    giant.setEnable(false);
    camera.removeTargetsOf(&giant);
  } else {
    giant.setFacing(giantRecord->scaleX < 0);
    giant.setColor(giantColour, 0, true);
    if (getFlag(kFlagGiantHoldsGirl) != 0) {
      // The flag serves one start and is cleared even where the first room ignores it. Otherwise
      // the girl is switched off while he carries her, which makes the test below hand control to
      // him.
      setFlag(kFlagGiantHoldsGirl, 0);
      if (!firstRoom) {
        giant.restoreLiftPose(&girl);
        girl.setEnable(false);
        girl.controllable_ = false;
        setCharacterTint(girl, kTintDark);
      }
    }
    if (!girl.isEnable()) {
      giant.state_ = kCharaStateEntry;
      giant.controllable_ = true;
      giant.active_ = true;
      setCharacterTint(giant, kTintNeutral);
      giant.focusCamera();
    } else {
      // The girl is steered, so he waits: his motion is set to frame 48 at once, and the dark tint
      // marks him as the one not in use.
      giant.playMotion(kMotionGiantWaits);
      giant.setMotionFrame(kGiantWaitsFrame);
      giant.state_ = kCharaStateGiantWaits;
      giant.controllable_ = false;
      camera.removeTargetsOf(&giant);
      setCharacterTint(giant, kTintDark);
    }
  }
  // setup() cleared this flag; while it is set, checkPauseOpen() refuses to open the menu.
  if (firstRoom) setFlag(kFlagBlock, 1);

  girl.focusCamera();
  giant.focusCamera();
  jumpCamera();
}

void clsTask_MainGame::setCameraZoomBounds() {
  for (int list = 0; list < clsMapCamera::kListCount; ++list) {
    camera.zoomMin_[list] = map.zoomMin();
    camera.zoomMax_[list] = map.zoomMax();
  }
}

// Call this after positions, camera targets and zoom bounds are set, as the follow position is
// worked out from what the camera knows at that moment.
void clsTask_MainGame::jumpCamera() { camera.setPosition(camera.calcFollowPosition(1.0f), false); }

clsVector3 clsTask_MainGame::girlCentre() const {
  // The centre of the sensor fixtures of her body; without a body, her position.
  const b2Body* body = girl.getBody();
  if (body == nullptr) return girl.getPosition();
  b2Vec2 sum(0.0f, 0.0f);
  int count = 0;
  for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    if (!fixture->IsSensor()) continue;
    sum += fixture->GetAABB(0).GetCenter();
    ++count;
  }
  // Also keeps the division below from dividing by zero. The sum is in physics units, and
  // PTM_RATIO turns the mean into world units: sensor centres at x = 2 and x = 4 give 3 *
  // PTM_RATIO.
  if (count == 0) return girl.getPosition();
  return clsVector3{sum.x / count * PTM_RATIO, sum.y / count * PTM_RATIO, girl.getPosition().z, 1.0f};
}

// Moves both characters to the saved positions, then looks after the lamp and the restart event.
// The positions are restored even when no gimmick carries the number.
void clsTask_MainGame::restoreSavePoint(int savePoint) {
  // The save point's action carries the number it stored; its gimmick greets the restart.
  clsGimmickAction_SavePoint* action = nullptr;
  for (clsMapGimmick* g : map.gimmicks()) {
    const auto* gimmick = dynamic_cast<const clsGimmick*>(g);
    if (gimmick == nullptr) continue;
    for (const auto& a : gimmick->actions()) {
      auto* candidate = dynamic_cast<clsGimmickAction_SavePoint*>(a.get());
      if (candidate != nullptr && candidate->pointIndex == savePoint) {
        action = candidate;
        break;
      }
    }
    if (action != nullptr) break;
  }
  const stcSavePosition& first = g_saveData.restart[0];
  const stcSavePosition& second = g_saveData.restart[1];
  girl.setPosition(clsVector3{first.x, first.y, first.depth, 1.0f}, false);
  giant.setPosition(clsVector3{second.x, second.y, first.depth, 1.0f}, false);
  girl.focusCamera();
  giant.focusCamera();
  // Set before the jump, so that the camera is placed with this map's bounds.
  setCameraZoomBounds();
  jumpCamera();
  if (action == nullptr || action->owner() == nullptr) return;
  clsGimmick* savePointGimmick = action->owner();
  // Flag 1060 holds back only the event; the lamp is lit either way.
  if (getFlag(kFlagNoSavePointEvent) == 0) {
    stcDemoRequest request;
    clearDemoRequest(request);
    request.eventId = kEventSavePointRestart;
    request.objectA = savePointGimmick;
    (void)getDemoController().start(request);
  }
  savePointGimmick->setAnimeSeq(kMotionSavePointLit);
  if (auto* anime = dynamic_cast<clsMapGimmick_Anime*>(savePointGimmick)) anime->setAnimeFrame(kSavePointLitFrame);
}

void clsTask_MainGame::exit() {
  // A task replaced while it waited for its switch was never set up: the event, the managers, the
  // marks and the battle bank belong to the stage still running, and it gives back only its own.
  if (!setUp_) {
    clsTask::exit();
    return;
  }
  // The names must match those stageMusicChoice() gives for these stages, as init() loads the
  // banks by them.
  if (stageId == 506) clsSoundManager::getInstance().unloadBank("BlanBattle.bnk", 30);
  if (stageId == 606) clsSoundManager::getInstance().unloadBank("ViolaBattle.bnk", 30);
  clsTask::exit();
  // The controller leaves while the characters, the map and its gimmicks still exist; they are
  // released only after this.
  if (g_demoController != nullptr) g_demoController->leaveStage(this);
  girl.release();
  giant.release();
  camera.release();
  clsSlimeManager& slimes = getSlimeManager();
  slimes.clear();
  // The map goes with this task: no slime made after the stage may be set up on it.
  if (slimes.map == &map) slimes.map = nullptr;
  map.release();
  pauseMenu.release();
  getParticleManager().clear();
  getEffectManager().clear();
  // The load manager drops the marks before they go.
  getLoadManager().registerStageMarks(nullptr, nullptr, nullptr);
  for (auto& anime : screenAnimes) anime->release();
  curtain->release();
  stageSetup.reset();
}

void clsTask_MainGame::update() {
  // Runs before the state's update, so that it works with this frame's time scales.
  updateTimeChannels();
  clsTask::update();
}

void clsTask_MainGame::playStageMusic(const std::string& event) {
  // The same event plays on without a restart, for example across two stages of one area. A
  // different one is stopped first, and an empty name only stops.
  if (event != soundGetCurrentEvent()) {
    if (!soundGetCurrentEvent().empty()) soundPostEventById(kSeMusicStop);
    if (!event.empty()) soundPostEvent(event);
  }
  // Kept in each case, because resumeStageSound() plays this event again.
  musicEvent = event;
}

void clsTask_MainGame::setHudMotion(int motion) { screenAnimes[kOverlayAnime]->setMotion(motion); }

void clsTask_MainGame::resetPlayerActions() {
  (void)girl.startAction(0, 0, nullptr);
  (void)giant.startAction(0, 0, nullptr);
}

bool clsTask_MainGame::setupStageDemoTriggers() {
  return mapReady_ && Tavrin::setupStageDemoTriggers(map.stageRecord()->id);
}

void clsTask_MainGame::retryStage() {
  ++g_saveData.retryCount;
  for (const auto& milestone : kRetryMilestones) {
    // The test is for equality: the 10th retry sets flag 6028 and the 11th sets nothing.
    if (g_saveData.retryCount == milestone[0]) setFlag(milestone[1], 1);
  }
  // Queued after the count and the flags have changed, so that the saved data contain them.
  getLoadManager().enqueue(1, std::make_unique<clsLoadQueueSaveSaveData>(&g_saveData));
  (new clsTask_MainGame(1, stageId, entry, 0, g_saveData.retryCount, true, nullptr))->requestSwitch();
}

void clsTask_MainGame::setColourMode(bool on) {
  clsLoadIndicator& marker = *screenAnimes[kMarkerAnime];
  if (on) {
    colourMode = true;
    marker.setFrame(0.0f);
    marker.fadeColor(kTintNeutral, 0);
    // The mode slows the game channel; switching it off sets the factor back to 1.
    g_timeChannels[TIME_CHANNEL_GAME].factor = kColourModeSlowness;
    marker.setMotion(girl.getColor() == 1 ? 1700 : 1701);
  } else {
    colourMode = false;
    // Fading to alpha 0 is what hides the marker, as playDraw2D() marks it for drawing in either
    // mode.
    marker.fadeColor(kMarkerFadedOut, kMarkerFadeFrames);
    g_timeChannels[TIME_CHANNEL_GAME].factor = 1.0f;
  }
}

void clsTask_MainGame::suspendStageSound() {
  soundPostEventById(kSeMusicStop);
  map.pauseGimmickSounds();
  for (clsCharacter* character : {&girl, &giant}) {
    if (character->hasSoundObject()) postSoundTableEvent(*character, 274);
  }
  // Comes last, after the sounds were told to stop. Only the hold is given back: unloadStageBank()
  // would also forget the name, and resumeStageSound() would have nothing to load.
  releaseStageBank();
}

void clsTask_MainGame::resumeStageSound() {
  // The bank comes first, since the sounds resumed below may need it.
  loadStageBank(g_stageBank);
  map.resumeGimmickSounds();
  for (clsCharacter* character : {&girl, &giant}) {
    if (character->hasSoundObject()) postSoundTableEvent(*character, 276);
  }
  playStageMusic(musicEvent);
}

void clsTask_MainGame::stepScreenAnime(int index) {
  if (index == kOverlayAnime2 && !hasSecondOverlay()) return;
  screenAnimes[index]->advance();
}

void clsTask_MainGame::setCurtainSequence(int motion) {
  // The sign does not change what is shown: -n plays motion n. It is kept in curtainMotion,
  // though, so isCurtainSkippable() tells the two apart.
  curtain->setMotion(std::abs(motion));
  curtain->setFrame(0.0f);
  curtainMotion = motion;
}

bool clsTask_MainGame::isCurtainSkippable() const {
  return curtainMotion == kCurtainSkippableMotion && curtain->getFrame() >= kCurtainSkippableFrame;
}

void clsTask_MainGame::setCurtainVisible(bool visible) { curtainVisible = visible; }

void clsTask_MainGame::setCurtainDepth(float depth) {
  // Remembered because init() positions the curtain again and must use a depth set before it ran.
  curtainDepth = depth;
  curtain->setScreenPosition(0.0f, 0.0f, depth);
}

void clsTask_MainGame::stepCurtain() { curtain->advance(); }

void clsTask_MainGame::drawCurtain() {
  if (curtainVisible) curtain->markForDrawing();
}

// ---- State 1: play ----

void clsTask_MainGame::playUpdate() {
  clsLoadManager& loads = getLoadManager();
  if (loads.overlayCounter > 0) {
    // Until the overlay reaches motion 1000 the whole stage stands still; playDraw2D() and
    // playDraw3D() wait on the same test.
    if (loads.overlay().getMotion() < 1000) return;
    const bool pressed = inputAnyButtonTriggered() || (g_mouseBits & kMouseLeftReleased) != 0;
    // From 30 upwards the counter waits for a press, which flag 918 blocks. The press takes it
    // from 30 to 29, and from there it runs down to 0 by itself, one each frame, while the stage
    // is already moving.
    if (loads.overlayCounter < 30 || (pressed && getFlag(kFlagOverlayNoDismiss) == 0)) --loads.overlayCounter;
  }
  // Behind the open menu only the screen animations and the curtain move; events, world and timers
  // wait.
  if (pauseMenu.isOpen_) {
    pauseMenu.update();
    for (int i = 0; i < kScreenAnimeCount; ++i) stepScreenAnime(i);
    stepCurtain();
    return;
  }
  stepCurtain();
  getDemoController().update();
  stepScreenAnime(kOverlayAnime);
  stepScreenAnime(kOverlayAnime2);

  // The marker sits over the girl: her offset from the view position, scaled by its distance.
  const clsVector3 view = camera.getViewPosition();
  const clsVector3 centre = girlCentre();
  // At a view distance of 50 world units map one to one to the screen; at 100 an offset of 60
  // becomes 30, so x is 510. The lower limit avoids a division by zero.
  const float scale = std::max(0.001f, -view.z) / 50.0f;
  screenAnimes[kMarkerAnime]->setScreenPosition(480.0f + (view.x - centre.x) / scale,
                                                272.0f + (view.y - centre.y) / scale, -0.22f);
  stepScreenAnime(kMarkerAnime);

  fadeUpdate(tint);
  const bool slowed =
      calcTimeScale(&g_timeChannels[TIME_CHANNEL_A]) > 1.0f || calcTimeScale(&g_timeChannels[TIME_CHANNEL_B]) > 1.0f;
  // Alpha 0 means no tint is up, so the fade to a quarter-strength black starts once and is not
  // restarted while it runs.
  if (slowed && (tint.current >> 24) == 0) {
    fadeStart(tint, kSlowTint, kSlowTintDuration, kSlowTintDepth, 0);
  } else if (!slowed && (tint.current >> 24) != 0 && !(tint.step >= 0 && tint.target == 0)) {
    // Started once: starting again every frame would restart from the colour reached and never
    // finish in the 8 frames.
    fadeStart(tint, 0, kSlowTintDuration, kSlowTintDepth, 0);
  }

  stepScreenAnime(kFrameAnime);
  // The caption waits for the loading overlay to go, so its opening is not lost behind it.
  if (loads.overlayCounter == 0) stepScreenAnime(kCaptionAnime);

  // Frozen stops the world, the timer, the notice and the opening of the menu. Events were updated
  // above and so go on.
  if (frozen) return;

  // Counts one per update and stops at the maximum. Time spent in events is not charged to the
  // player.
  if (!eventScriptRunning() && getFlag(kFlagTimeAttackTimed) != 0 && timeAttackTimer != nullptr &&
      *timeAttackTimer < kTimeAttackTimerMax) {
    ++*timeAttackTimer;
  }

  camera.update();
  // Zoomed out beyond the bounds: the camera lets go of the character the player does not steer.
  if (camera.zoomNeeded_ > camera.zoomMax_[camera.controlledIndex()]) {
    camera.removeTarget(-1, girl.controllable_ ? static_cast<clsObjectBase*>(&giant) : &girl);
  }
  if (mapReady_) map.update();
  girl.update();
  giant.update();
  getSlimeManager().update();
  getEffectManager().update();
  getParticleManager().update();

  // Every preStep comes before the physics step and every postStep after it, so no character or
  // camera reads a half-finished step. New moving objects must keep to this order.
  girl.preStep();
  giant.preStep();
  camera.preStep();
  if (mapReady_) map.stepPhysics();
  girl.postStep();
  giant.postStep();
  camera.postStep();

  // The notice keeps its remaining time during an event and is dropped in the frame its timer
  // reaches 0.
  if (!eventScriptRunning() && noticeId >= 0) {
    if (noticeTimer > 0) --noticeTimer;
    if (noticeTimer <= 0) noticeId = -1;
  }
  checkPauseOpen(true);
}

// Opens the menu on the start button once loading is done, input is enabled and neither
// pauseAllowed_ nor flags 910, 912 and 915 forbid it.
void clsTask_MainGame::checkPauseOpen(bool handOverNotice) {
  if (!getLoadManager().isIdle() || g_inputEnabled.load() == 0 || g_activePlayer != 0) return;
  const auto padMask = static_cast<std::uint32_t>(g_keyBindings.controller[BUTTON_START].code);
  const bool start = (Dovk::Input::g_pads[0].m_pressed & padMask) != 0 ||
                     Dovk::Input::g_keyboard.isTrigger(g_keyBindings.keyboard[BUTTON_START].code);
  if (!start || !pauseMenu.pauseAllowed_) return;
  if (getFlag(910) != 0 || getFlag(912) != 0 || getFlag(kFlagBlock) != 0) return;
  // The notice moves into the menu and ends here, so it is not shown a second time after closing.
  // The sub-task state passes false and leaves it untouched.
  if (handOverNotice && noticeId > 0 && noticeTimer > 0) {
    pauseMenu.noticeItemId_ = noticeId;
    noticeId = -1;
    noticeTimer = 0;
  }
  pauseMenu.open(0);
}

void clsTask_MainGame::playDraw2D() {
  clsLoadManager& loads = getLoadManager();
  if (loads.overlayCounter > 0 && loads.overlay().getMotion() < 1000) return;
  if (mapReady_) map.drawBackground();
  girl.drawWaterGauge();
  giant.drawWaterGauge();
  getDemoController().drawPrompt();

  screenAnimes[kOverlayAnime]->markForDrawing();
  if (hasSecondOverlay()) screenAnimes[kOverlayAnime2]->markForDrawing();
  screenAnimes[kMarkerAnime]->markForDrawing();
  screenAnimes[kFrameAnime]->markForDrawing();
  if (captionShown && !pauseMenu.isOpen_ && getFlag(kFlagCaptionHidden) == 0 && loads.overlayCounter == 0)
    screenAnimes[kCaptionAnime]->markForDrawing();
  drawCurtain();

  if ((tint.current >> 24) != 0) {
    Dovk::Framework::GraUtil::drawBox(0.0f, 0.0f, tint.depth, kLogicalScreenWidth, kLogicalScreenHeight,
                                      vertexColour(tint.current), Dovk::Framework::GraUtil::kBlendAlpha);
  }
  const bool scriptRunning = eventScriptRunning();
  if (pauseMenu.isOpen_) {
    pauseMenu.draw();
  } else if (!scriptRunning && noticeId > 0 && noticeTimer > 0) {
    if (const stcString* text = languageString(kNoticeString)) {
      // The text may fill its array without a closing zero, so its length is bounded by the array.
      textDrawSingle(std::string(text->text, strnlen(text->text, sizeof text->text)), text->font, 930.0f, 514.0f, 0.0f,
                     1.0f, 0xffffffffu, 2);
    }
  }
  // The timer is hidden during events except the one that ends a run, where the final time stays
  // visible.
  if (timeAttackShown && timeAttackTimer != nullptr &&
      (!scriptRunning || g_demoController->script_->args_.eventId == kTimeAttackRunEndEvent)) {
    char shown[16];
    formatTimeAttackTimer(*timeAttackTimer, shown);
    if (const stcString* font = languageString(kTimerFontString)) {
      textDrawSingle(shown, font->font, 480.0f, 30.0f, -1.0f, 1.0f, 0xffffffffu, 1);
    }
  }
}

void clsTask_MainGame::playDraw3D() {
  clsLoadManager& loads = getLoadManager();
  if (loads.overlayCounter > 0 && loads.overlay().getMotion() < 1000) return;
  if (!drawnReported) {
    // The log shows the first frame that draws the stage, once the loading overlay opened on it
    // (the start-up benchmark times the game to the present of that frame).
    drawnReported = true;
    Dovk::Core::debugPrintf("stage %d entry %d drawn\n", stageId, entry);
  }
  if (mapReady_) map.draw();
  giant.draw();
  girl.draw();
  getEffectManager().placeEffects();
  getParticleManager().draw();
  for (clsSlime* slime : getSlimeManager().slimes()) {
    if (!slime->isRemoved()) slime->syncColorFromParticles();
  }
}

// ---- State 2: a sub-task inside the stage ----

void clsTask_MainGame::subTaskEnter() {
  clsLoadManager& loads = getLoadManager();
  loads.setLoadMode(LOAD_MODE_BACKGROUND);
  if (subTask == nullptr) return;
  // The sub-task's set-up reads the records its construction queued, so it waits behind them; its
  // start waits behind the files the set-up asks for. No task switch runs while items are queued,
  // so the sub-task outlives both calls.
  clsTask* task = subTask.get();
  loads.enqueue(2, std::make_unique<clsLoadQueueCallBack>([task] {
                  task->setup(0);
                  getLoadManager().enqueue(2,
                                           std::make_unique<clsLoadQueueCallBack>(boost::bind(&clsTask::start, task)));
                }));
  loads.requestLoadMode(LOAD_MODE_BLOCK);
}

// Creates the scene and asks for the state change; its set-up is queued later by subTaskEnter().
// The returned pointer is owned by subTask and ends with subTaskExit().
clsTask_MemoryFlagment* clsTask_MainGame::callStage(int stage) {
  // One scene at a time: the running one may be in the middle of its own update.
  if (subTask != nullptr) return nullptr;
  auto scene = std::make_unique<clsTask_MemoryFlagment>(stage);
  clsTask_MemoryFlagment* called = scene.get();
  subTask = std::move(scene);
  pendingStateId = kMainGameStateSubTask;
  return called;
}

clsTask_MemoryFlagment* clsTask_MainGame::calledStage() const {
  // Null both without a sub-task and for one of another kind.
  return dynamic_cast<clsTask_MemoryFlagment*>(subTask.get());
}

void clsTask_MainGame::subTaskUpdate() {
  if (pauseMenu.isOpen_) {
    pauseMenu.update();
    return;
  }
  stepScreenAnime(kFrameAnime);
  stepCurtain();
  if (subTask != nullptr && subTask->active) {
    subTask->update();
    // Leaving the state runs subTaskExit(), which destroys the scene, so it is not destroyed
    // inside its own update.
    if (subTask->runStatus == kRunStatusFinish) pendingStateId = kMainGameStatePlay;
  } else {
    // While the scene is not yet active the stage keeps the event running that may be waiting for
    // it.
    getDemoController().update();
  }
  checkPauseOpen(false);
}

void clsTask_MainGame::subTaskDraw2D() {
  // A black backdrop behind everything the sub-task draws: the stage is not drawn meanwhile. The
  // scene's map is drawn in the world pass, whose camera keeps depths 0 to 100, and the frame draws
  // by depth, farthest first, the world pass before this one at equal depths: a backdrop at depth 0
  // would cover the whole map whatever the depths of its layers (a stage's lie at 0 to 90).
  Dovk::Framework::GraUtil::drawBox(0.0f, 0.0f, kSubTaskBackdropDepth, kLogicalScreenWidth, kLogicalScreenHeight, 0);
  screenAnimes[kFrameAnime]->markForDrawing();
  drawCurtain();
  if (subTask != nullptr && subTask->active) {
    subTask->draw2D();
  } else {
    getDemoController().drawPrompt();
  }
  if (pauseMenu.isOpen_) pauseMenu.draw();
}

void clsTask_MainGame::subTaskDraw3D() {
  if (subTask != nullptr && subTask->active) subTask->draw3D();
}

// Takes the scene down and makes the stage current again. Scripts let go first, then the scene
// exits and is destroyed, and only then do camera, map and control return to the stage.
void clsTask_MainGame::subTaskExit() {
  if (clsTask_MemoryFlagment* scene = calledStage()) {
    // Scripts that played in the scene let go of it and of its gimmicks before they go.
    clsScript::leaveCalledStage(scene, scene->map.gimmicks());
  }
  if (subTask != nullptr) {
    subTask->exit();
    subTask.reset();
  }
  if (auto* cameras = Dovk::Framework::GraUtil::CGraOrthoCameraMgr::s_singleton)
    cameras->setNearFar(0, camera.nearZ_, camera.farZ_);
  camera.setPosition(camera.getPosition(), false);
  // The shared camera and the controller's map must point at the stage's own again, as the scene's
  // are gone.
  g_mapCamera = &camera;
  getDemoController().map_ = &map;
  // A girl who is being held cannot be steered, so control and the bright tint go to the giant, as
  // in placeCharacters().
  if (girl.held_) {
    girl.controllable_ = false;
    setCharacterTint(girl, kTintDark);
    giant.controllable_ = true;
    giant.focusCamera();
    setCharacterTint(giant, kTintNeutral);
  }
  int collected = 0;
  for (int flag = 3100; flag <= 3198; ++flag) collected += getFlag(flag) != 0 ? 1 : 0;
  // The counts are matched exactly: with 10 flags set among 3100 to 3198, only 6008 is set here
  // and 6019 is not touched.
  if (collected == 5) setFlag(6019, 1);
  if (collected == 10) setFlag(6008, 1);
  if (collected == 17) setFlag(6003, 1);
  // Left until the scene is destroyed, because its animations come from this bank.
  unloadAnimeBank(kMemorySceneAnimeBank);
}

}  // namespace Tavrin
