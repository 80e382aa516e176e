#pragma once
// The stage task: plays one stage from an entry point. It owns the map, the map camera, both
// characters, the pause menu and five screen animations; set-up builds the map from the loaded
// stage records, the start (after every queued load) places the characters at their entry
// records, loads the stage's sound bank and starts its music. Every stage change, retry or return
// from the menu makes a new stage task: nothing of a stage outlives its task, and the map keeps
// the stage records it was built from until it is torn down, so a new task's reload of the stage
// slot never leaves the old map reading refilled records.
//
// States: 1 play, 2 a sub-task (the memory scene) running inside the stage. Main thread only;
// other parts of the game reach the running stage task through g_currentTask (getKind 3).
#include <cstdint>
#include <memory>
#include <string>

#include "game/Database.h"
#include "game/character/PlayerCharacter.h"
#include "game/framework/LoadIndicator.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/Task.h"
#include "game/menu/PauseMenu.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"

namespace Tavrin {

class clsGimmickAction_ClearQuest;
class clsTask_MemoryFlagment;

constexpr int kMainGameStatePlay = 1;
constexpr int kMainGameStateSubTask = 2;
constexpr int kScreenAnimeCount = 5;
// Slowness of time channel 0 while the colour mode is on.
constexpr float kColourModeSlowness = 12.0f;
// In front of the screen animations, behind the skip prompt (-1) and the screen fade (-10).
constexpr float kCurtainDepth = -0.6f;
constexpr int kCurtainSkippableMotion = 1002;
constexpr float kCurtainSkippableFrame = 170.0f;

class clsTask_MainGame : public clsTask {
 public:
  // kind, the fourth argument and the retry count are not kept: the retry count lives in the
  // save image. Queues the stage's gimmick file.
  clsTask_MainGame(int kind, int stageId, int entry, int fourth, int retryCount, bool retry,
                   const stcTimeAttack* timeAttackRecord);
  ~clsTask_MainGame() override;

  int getKind() const override { return kTaskKindMainGame; }
  void setup(int argument) override;
  void init() override;
  void exit() override;
  // The time channels' frame, then the task's update.
  void update() override;

  // Stops the remembered music and posts event unless it is playing already; empty stops only.
  void playStageMusic(const std::string& event);
  void setHudMotion(int motion);
  void resetPlayerActions();
  // Restarts this stage at its save point through a new stage task.
  void retryStage();
  void setColourMode(bool on);
  void suspendStageSound();
  void resumeStageSound();
  // Starts the first entry event of this map; true when one started.
  bool setupStageDemoTriggers();

  // A memory scene of stage becomes the called scene, entered at the next update; null while a
  // scene is called already.
  clsTask_MemoryFlagment* callStage(int stage);
  // The called memory scene; null when none.
  clsTask_MemoryFlagment* calledStage() const;

  // The stage curtain: events show it, play its motions and set its depth. A motion plays from its
  // first frame; the motion asked for (with its sign) is remembered.
  void setCurtainSequence(int motion);
  // A replayed event may be skipped once the curtain plays motion 1002 and has reached frame 170.
  bool isCurtainSkippable() const;
  void setCurtainVisible(bool visible);
  // The curtain keeps its place on the screen and takes this depth.
  void setCurtainDepth(float depth);

  // Time attack (TimeAttack.cpp).
  void startTimeAttack();
  void checkTimeAttackStage(int stage, bool leaving, bool atGoal);
  void clearTimeAttack();
  void clearTimeAttackQuest(clsGimmickAction_ClearQuest* action);
  void restoreTimeAttackFlags(const stcTimeAttack& record);

  // True while the demo controller runs an event script.
  static bool eventScriptRunning();

  int stageId = 0;
  clsMap map;
  clsMapCamera camera;
  clsPlayerCharacter girl;
  clsPlayerCharacter giant;
  // The screen animations of bank 6: 0 the overlay, 1 its second half (area 9), 2 the colour-mode
  // marker, 3 drawn in every state, 4 the area caption.
  std::unique_ptr<clsLoadIndicator> screenAnimes[kScreenAnimeCount];
  // The stage curtain (bank 6, group 10000, data 10000), hidden until an event shows it, and the
  // motion it was last asked to play.
  std::unique_ptr<clsLoadIndicator> curtain;
  int curtainMotion = 0;
  bool curtainVisible = false;
  float curtainDepth = kCurtainDepth;
  // Set while an event replayed from the collection runs.
  std::uint8_t collectionReplay = 0;
  std::string musicEvent;
  // The called memory scene (or a stand-in of the tests), run by state 2.
  std::unique_ptr<clsTask> subTask;
  std::unique_ptr<clsStageSetup> stageSetup;
  clsPauseMenu pauseMenu;
  bool frozen = false;
  const stcTimeAttack* timeAttackRecord = nullptr;
  bool timeAttackShown = false;
  std::int32_t* timeAttackTimer = nullptr;
  bool colourMode = false;
  bool retry = false;
  int entry = 0;
  int noticeId = -1;
  int noticeTimer = 0;
  bool trophyTaken = false;
  stcScreenFade tint;
  // Whether each screen animation is shown this frame (the caption only after the start asks).
  bool captionShown = false;
  // Whether the log has told that the stage drew its first frame since it started.
  bool drawnReported = false;

 private:
  const stcTimeAttack* currentTimeAttack() const;
  bool hasSecondOverlay() const { return stageId / 100 == 9; }
  void placeCharacters();
  void restoreSavePoint(int savePoint);
  // Both target lists take the map's zoom bounds.
  void setCameraZoomBounds();
  // The camera goes to its follow position at once.
  void jumpCamera();
  // The centre of the girl's sensor fixtures in pixels.
  clsVector3 girlCentre() const;
  void stepScreenAnime(int index);
  // The curtain advances in every state and is drawn while shown.
  void stepCurtain();
  void drawCurtain();

  void playUpdate();
  void playDraw2D();
  void playDraw3D();
  void subTaskEnter();
  void subTaskExit();
  void subTaskUpdate();
  void subTaskDraw2D();
  void subTaskDraw3D();
  // Step 17 of the play update: the Start button opens the pause menu.
  void checkPauseOpen(bool handOverNotice);

  // The scheduler made the task current and set it up; a task replaced while waiting never is.
  bool setUp_ = false;
  bool mapReady_ = false;
  int savePoint_ = 0;
};

}  // namespace Tavrin
