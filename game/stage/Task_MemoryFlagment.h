#pragma once
// The memory scene: another stage's map with its gimmicks, its own camera and two screen overlays,
// played inside the running stage without the characters and driven by event scripts (the memory
// stage's opening event, or the event that called it). The stage task owns it while its
// memory-scene state runs: it calls setup when the state begins, start once the scene's loads are
// done, update and the draw passes while the scene is active, and exit (then deletes it) when the
// scene's run status asks to finish.
//
// The scene's gimmick records load into stage slot 1, so the running stage's records in slot 0
// stay in place. A memory stage that the database does not know, or whose stage file is missing or
// refused (no record of the stage in slot 1), has nothing to play and no event of its own to end
// it: the scene reports that and finishes at its start. While it runs, the three time channels run at normal speed and
// the layer depths are the memory stage's; both are given back at exit. Main thread only.
#include <memory>

#include "game/framework/Task.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

class clsLoadIndicator;

class clsTask_MemoryFlagment : public clsTask {
 public:
  // Queues the memory stage's gimmick records into stage slot 1.
  explicit clsTask_MemoryFlagment(int stage);
  ~clsTask_MemoryFlagment() override;

  int getKind() const override { return kTaskKindMemoryFlagment; }
  // The map built from slot 1 without characters, the camera on it, the demo controller's map,
  // the overlays' files requested.
  void setup(int argument) override;
  // After the loads: the gimmicks set up, the camera placed, the opening event started, the time
  // channels at normal speed; run status 1 (3 for a stage with nothing to play).
  void init() override;
  // Inactive; map, camera and overlays released; time factors and layer depths given back.
  void exit() override;

  int stageNo = 0;
  clsMap map;
  clsMapCamera camera;
  // Screen overlays of bank 6 (data 10000): A motion 1100 at depth -0.2, B motion 1000 at -0.21.
  std::unique_ptr<clsLoadIndicator> overlayA;
  std::unique_ptr<clsLoadIndicator> overlayB;
  // Factors of channels 0, A and B before the scene.
  float savedTimeFactors[TIME_CHANNEL_COUNT] = {1.0f, 1.0f, 1.0f};

 private:
  void onUpdate();
  void onDraw2D();
  void onDraw3D();

  bool mapReady_ = false;
  // The map was built and the stage's records were there.
  bool playable_ = false;
  bool overlaysHeld_ = false;
  bool factorsSaved_ = false;
  bool depthsSaved_ = false;
  float savedLayerDepths_[kMapLayerCount] = {};
};

}  // namespace Tavrin
