#include "game/stage/Task_MemoryFlagment.h"

#include <algorithm>
#include <boost/bind/bind.hpp>
#include <iterator>

#include "game/Database.h"
#include "game/framework/LoadIndicator.h"
#include "game/script/DemoController.h"
#include "game/world/EffectManager.h"
#include "game/world/particle/ParticleManager.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

namespace {

constexpr int kMemorySceneState = 0;
constexpr int kMemorySceneOverlayBank = 6;
constexpr int kMemorySceneOverlayGroup = 10000;
constexpr int kMemorySceneOverlayDataId = 10000;
constexpr int kMemorySceneOverlayAMotion = 1100;
constexpr int kMemorySceneOverlayBMotion = 1000;
constexpr float kMemorySceneOverlayADepth = -0.2f;
constexpr float kMemorySceneOverlayBDepth = -0.21f;

}  // namespace

clsTask_MemoryFlagment::clsTask_MemoryFlagment(int stage)
    : stageNo(stage), overlayA(createLoadIndicator()), overlayB(createLoadIndicator()) {
  loadStageGimmicks(stage, true);
}

clsTask_MemoryFlagment::~clsTask_MemoryFlagment() {
  if (overlaysHeld_) {
    overlayA->release();
    overlayB->release();
  }
}

void clsTask_MemoryFlagment::setup(int) {
  stcTaskState state;
  state.id = kMemorySceneState;
  state.onUpdate = boost::bind(&clsTask_MemoryFlagment::onUpdate, this);
  state.onDraw2D = boost::bind(&clsTask_MemoryFlagment::onDraw2D, this);
  state.onDraw3D = boost::bind(&clsTask_MemoryFlagment::onDraw3D, this);
  registerStates(&state, 1);

  // The map's set-up puts the memory stage's layer depths in place of the running stage's.
  std::copy(std::begin(g_mapLayerDepths), std::end(g_mapLayerDepths), std::begin(savedLayerDepths_));
  depthsSaved_ = true;
  mapReady_ = map.setupStage(stageNo, nullptr, nullptr, &camera, 0, true);
  const std::shared_ptr<const stcMapGimmickTable> records = dbHoldStageGimmicks(1);
  playable_ = mapReady_ && std::any_of(records->begin(), records->end(),
                                       [this](const stcMapGimmick& record) { return record.stageId == stageNo; });
  camera.reset(&map);
  getDemoController().map_ = &map;

  overlayB->setup(kMemorySceneOverlayBank, kMemorySceneOverlayGroup, kMemorySceneOverlayDataId,
                  kMemorySceneOverlayBMotion);
  overlayA->setup(kMemorySceneOverlayBank, kMemorySceneOverlayGroup, kMemorySceneOverlayDataId,
                  kMemorySceneOverlayAMotion);
  overlaysHeld_ = true;
}

void clsTask_MemoryFlagment::init() {
  overlayA->attachPlayers();
  overlayB->attachPlayers();
  if (mapReady_) map.init();
  for (int list = 0; list < clsMapCamera::kListCount; ++list) {
    camera.zoomMin_[list] = map.zoomMin();
    camera.zoomMax_[list] = map.zoomMax();
  }
  overlayA->setScreenPosition(0.0f, 0.0f, kMemorySceneOverlayADepth);
  overlayB->setScreenPosition(0.0f, 0.0f, kMemorySceneOverlayBDepth);
  camera.setPosition(camera.calcFollowPosition(1.0f), false);
  if (playable_) (void)setupStageDemoTriggers(map.stageRecord()->id);

  // A slowed or stopped stage does not slow the scene.
  for (int channel = 0; channel < TIME_CHANNEL_COUNT; ++channel) {
    savedTimeFactors[channel] = g_timeChannels[channel].factor;
    g_timeChannels[channel].factor = 1.0f;
  }
  factorsSaved_ = true;
  if (!playable_) {
    // Nothing would ever end the scene: it ends at once rather than hold the game.
    Dovk::Core::debugPrintf("memory scene: stage %d has no %s; the scene ends\n", stageNo,
                            mapReady_ ? "stage records (its stage file is missing or damaged)" : "map record");
  }
  runStatus = playable_ ? kRunStatusRunning : kRunStatusFinish;
  pendingStateId = kMemorySceneState;
}

void clsTask_MemoryFlagment::exit() {
  clsTask::exit();
  // Nothing of the stage's managers may keep reaching into the scene's objects or worlds.
  getParticleManager().forgetMap(map);
  map.release();
  camera.release();
  if (overlaysHeld_) {
    overlayA->release();
    overlayB->release();
    overlaysHeld_ = false;
  }
  // A scene that ends before it was set up or started has nothing of the stage's to give back.
  if (factorsSaved_) {
    for (int channel = 0; channel < TIME_CHANNEL_COUNT; ++channel) {
      g_timeChannels[channel].factor = savedTimeFactors[channel];
    }
    factorsSaved_ = false;
  }
  if (depthsSaved_) {
    std::copy(std::begin(savedLayerDepths_), std::end(savedLayerDepths_), std::begin(g_mapLayerDepths));
    depthsSaved_ = false;
  }
}

void clsTask_MemoryFlagment::onUpdate() {
  if (mapReady_) map.update();
  camera.update();
  getDemoController().update();
  // The stage task's own update does not run meanwhile: the effects advance here, once a frame.
  getEffectManager().update();
  getParticleManager().update();
  overlayA->advance();
  overlayB->advance();
  camera.preStep();
  if (mapReady_) map.stepPhysics();
  camera.postStep();
}

void clsTask_MemoryFlagment::onDraw2D() {
  if (mapReady_) map.drawBackground();
  getDemoController().drawPrompt();
  overlayA->markForDrawing();
  overlayB->markForDrawing();
}

void clsTask_MemoryFlagment::onDraw3D() {
  if (mapReady_) map.draw();
  getEffectManager().placeEffects();
  getParticleManager().draw();
}

}  // namespace Tavrin
