#pragma once
// Tasks and the task scheduler. The game runs one task at a time (start task, stage task, memory
// scene); a task is a small state machine whose states are records of bound functions. The
// scheduler swaps tasks only while the load manager has nothing queued, so that a new task's
// set-up loads finish before it first runs, and starts the new task through a callback item on
// the last load queue. Main thread only.
#include <boost/function.hpp>
#include <map>

namespace Tavrin {

// Task kinds (clsTask::getKind).
constexpr int kTaskKindGameStart = 1;
constexpr int kTaskKindMainGame = 3;
constexpr int kTaskKindMemoryFlagment = 5;

// clsTask::runStatus of a task run inside another (the memory scene): 0 loading, then running;
// finish asks its owner to end it.
constexpr int kRunStatusLoading = 0;
constexpr int kRunStatusRunning = 1;
constexpr int kRunStatusFinish = 3;

// One state of a task. Every slot is normally bound (a member with an empty body when the state
// needs nothing there); an empty slot is skipped.
struct stcTaskState {
  int id = 0;
  boost::function<void()> onEnter;   // the state becomes current
  boost::function<void()> onExit;    // the state is left, or the task exits
  boost::function<void()> onUpdate;  // once per task update
  boost::function<void()> onDraw2D;  // second draw pass (960 x 544 screen)
  boost::function<void()> onDraw3D;  // first draw pass (camera)
};

class clsTask {
 public:
  clsTask() = default;
  clsTask(const clsTask&) = delete;
  clsTask& operator=(const clsTask&) = delete;
  virtual ~clsTask() = default;

  virtual int getKind() const = 0;
  // Registers the states and queues the task's loads; the scheduler passes 0.
  virtual void setup(int argument) = 0;
  // Runs init, then makes the task active. The scheduler calls it once the set-up loads are done.
  virtual void start();
  // One-time initialisation after the set-up loads.
  virtual void init() = 0;
  // The current state's onExit, then inactive.
  virtual void exit();
  // When active: applies a pending state change (onExit of the old state, onEnter of the new),
  // then the current state's onUpdate.
  virtual void update();
  virtual void draw2D();
  virtual void draw3D();

  // Copies the records into the state map under their ids (an equal id is replaced).
  void registerStates(const stcTaskState* records, int count);
  // Makes this task the next one: a task already waiting there is exited and deleted; the switch
  // becomes pending. This task is owned by the scheduler from now on.
  void requestSwitch();

  std::map<int, stcTaskState> states;
  stcTaskState* current = nullptr;  // points into states; null before the first state change
  int pendingStateId = -1;          // entered at the next update; -1 none
  int runStatus = 0;                // the task's own progress; a memory scene: 1 running, 3 done
  bool active = false;
};

// The running task and the one waiting to replace it; both owned by the scheduler.
extern clsTask* g_currentTask;
extern clsTask* g_nextTask;
// 0 switch pending, 1 waiting for the new task's loads, 2 running.
extern int g_taskSwitchState;

constexpr int kTaskSwitchPending = 0;
constexpr int kTaskSwitchLoading = 1;
constexpr int kTaskSwitchRunning = 2;

// True while the loads let the current task update and draw: they run in the background, or none
// is queued. In blocking mode a queued item holds the task until the queues are empty.
bool loadsLetTaskRun();
// True while the scheduler holds the task for the loads: a switch waits for the queues to empty or
// for the new task's set-up loads, or blocking loads are under way. Asked after the scheduler's
// step of a frame, it tells whether that step left the task's update out for the loads (in the
// frame whose update queues blocking loads or asks for a switch, that the task waits from now on).
bool taskWaitsForLoads();

// Once per frame, after the load manager's step.
void updateTaskScheduler();
// Shutdown: exits and deletes the next task, then the current one.
void shutdownTasks();

// Exits and deletes both tasks and waits for the first switch again.
void resetTaskState();

}  // namespace Tavrin
