#pragma once
// What the script host and the demo controller do to the running stage: the stage task's own
// operations (its characters, camera, curtain, pause menu, stage sound, retry) and the character
// and camera operations that their own modules add. The stage task lives above this module, so
// it reaches the controller through this interface: whoever owns the stage task installs an
// implementation at start-up with setScriptStage; tests install a recording one.
//
// The base class is the implementation used while nothing is installed: it answers what the
// world below already offers, has no curtain and no memory scene (there is no stage task), and
// reports every other call as a missing hook (reportMissingHook). Main thread only.
namespace Tavrin {

class clsCharacter;
class clsMap;
class clsMapCamera;
class clsTask;
class clsTask_MainGame;
class clsTask_MemoryFlagment;

class clsScriptStage {
 public:
  clsScriptStage() = default;
  clsScriptStage(const clsScriptStage&) = delete;
  clsScriptStage& operator=(const clsScriptStage&) = delete;
  virtual ~clsScriptStage() = default;

  // The stage task's members: the girl (type 0) or the giant (type 1), its map and camera, and
  // the memory scene it runs (null when none).
  virtual clsCharacter* character(clsTask_MainGame* game, int type);
  virtual clsMap* map(clsTask_MainGame* game);
  virtual clsMapCamera* camera(clsTask_MainGame* game);
  virtual clsTask_MemoryFlagment* calledStage(clsTask_MainGame* game);
  // The map of a memory scene.
  virtual clsMap* calledStageMap(clsTask_MemoryFlagment* scene);
  // Asks a memory scene to finish (its run status becomes 3).
  virtual void finishCalledStage(clsTask_MemoryFlagment* scene);

  // Stage task operations.
  virtual void setHudDimmed(clsTask_MainGame* game, bool dimmed);
  // Starts the default action on both characters of the stage.
  virtual void resetPlayerActions(clsTask_MainGame* game);
  virtual void retryStage(clsTask_MainGame* game);
  virtual void setCurtainSequence(clsTask_MainGame* game, int motion);
  virtual bool isCurtainSkippable(clsTask_MainGame* game);
  virtual void hideCurtain(clsTask_MainGame* game);
  virtual void resumeStageSound(clsTask_MainGame* game);
  virtual void setCollectionReplay(clsTask_MainGame* game, bool on);
  virtual void setPauseAllowed(clsTask_MainGame* game, bool allowed);

  // The map's miss flag.
  virtual void setMissFlag(clsMap* map, bool on);

  // Character operations.
  virtual void stopEffects(clsCharacter* character);
  virtual bool wasThrown(clsCharacter* character);
  // The speed of the character's main animation (1 normal).
  virtual void setAnimeSpeed(clsCharacter* character, float speed);

  // Camera operations.
  virtual void clearCameraTargets(clsMapCamera* camera);
  // The camera's follow goes back to its own depth (the zoom override is cleared).
  virtual void clearFollowOverride(clsMapCamera* camera);
  // The camera's hand-back at the end of an event: when the zoom the camera last needed is above
  // the controlled character's list maximum, the other character leaves both target lists; the
  // follow rate drops to 0 and fades back to its value over 60 frames of the game channel.
  virtual void releaseEventCamera(clsMapCamera* camera, clsCharacter* controlled, clsCharacter* other);

  // What the event scripts' interface asks of the stage task beyond the event's own frame.
  virtual void suspendStageSound(clsTask_MainGame* game);
  // Time-attack bookkeeping: a stage reached (not leaving it), and the boss fight won.
  virtual void checkTimeAttackStage(clsTask_MainGame* game, int stage, bool atGoal);
  virtual void clearTimeAttack(clsTask_MainGame* game);
  // The first HUD animation plays motion.
  virtual void setHudMotion(clsTask_MainGame* game, int motion);
  // The stage curtain shown or hidden, and its depth (x and y kept).
  virtual void setCurtainVisible(clsTask_MainGame* game, bool visible);
  virtual void setCurtainDepth(clsTask_MainGame* game, float depth);
  // The stage the stage task plays (the map's stage record; -1 without one).
  virtual int stageId(clsTask_MainGame* game);
  // A new stage task (kind 1) for stage and entry replaces the task waiting to run next.
  virtual void startNextStage(int stage, int entry);
  // A memory scene of stage becomes the stage task's called scene, entered at its next update;
  // null when none could be made.
  virtual clsTask_MemoryFlagment* callStage(clsTask_MainGame* game, int stage);
  // The memory scene's own camera, and its run status (0 until it has loaded and runs).
  virtual clsMapCamera* calledStageCamera(clsTask_MemoryFlagment* scene);
  virtual int calledStageRunStatus(clsTask_MemoryFlagment* scene);
};

// The installed implementation (never null; the base class when nothing is installed).
clsScriptStage& getScriptStage();
// Installs stage (null puts the base class back). The caller keeps it alive while installed.
void setScriptStage(clsScriptStage* stage);

}  // namespace Tavrin
