/*
 * Checks the order in which the task scheduler sets up, starts, updates, exits and deletes tasks,
 * and how pending loads hold those steps back. Recording tasks and a gate item append to one
 * shared log, and the tests compare that log line by line. A switch is requested on a task and
 * carried out by later frames, each of which runs the load manager and then the scheduler. The
 * scheduler and the load manager are global, so the fixture resets them before and after each
 * test.
 */
#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>
#include <string>
#include <vector>

#include "game/framework/LoadManager.h"
#include "game/framework/Task.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace Tavrin;

namespace {

using Log = std::vector<std::string>;

// A load item that stays pending until the test lets it complete.
class GateItem : public clsLoadQueue {
 public:
  // Holds references, so the log and the flag must outlive their use by the queue. The test opens
  // the gate by setting its own variable, which isComplete reads afresh on each poll.
  GateItem(Log& log, bool& open) : log_(log), open_(open) {}
  ~GateItem() override { log_.push_back("gate.deleted"); }
  bool isComplete() override { return open_; }
  int getKind() const override { return kLoadKindDatabase; }

 private:
  Log& log_;
  bool& open_;
};

// A task with states 1 and 2 that logs every call as "<name>.<call>".
class RecordingTask : public clsTask {
 public:
  // A non-null setupGate makes setup queue a load that stays pending until that flag is true; null
  // means a task without loads.
  RecordingTask(std::string name, Log& log, bool* setupGate = nullptr)
      : name_(std::move(name)), log_(log), setupGate_(setupGate) {
    stcTaskState records[2];
    for (int i = 0; i < 2; ++i) {
      const std::string id = std::to_string(i + 1);
      records[i].id = i + 1;
      // bind stores its own copy of the text but a plain pointer to the task, so these handlers
      // are valid only while the task lives.
      records[i].onEnter = boost::bind(&RecordingTask::note, this, "enter" + id);
      records[i].onExit = boost::bind(&RecordingTask::note, this, "exit" + id);
      records[i].onUpdate = boost::bind(&RecordingTask::note, this, "update" + id);
      records[i].onDraw2D = boost::bind(&RecordingTask::note, this, "draw2D" + id);
      records[i].onDraw3D = boost::bind(&RecordingTask::note, this, "draw3D" + id);
    }
    registerStates(records, 2);
    // The first update finds state 1 pending and enters it, which puts "enter1" before "update1"
    // in the logs. There is no state to leave yet, so no exit line comes first.
    pendingStateId = 1;
  }
  ~RecordingTask() override { note("deleted"); }
  int getKind() const override { return kTaskKindGameStart; }
  void setup(int argument) override {
    note("setup" + std::to_string(argument));
    if (setupGate_ != nullptr) getLoadManager().enqueue(1, std::make_unique<GateItem>(log_, *setupGate_));
  }
  void init() override { note("init"); }
  void exit() override {
    note("exit");
    // The base class runs the exit handler of the current state, so "A.exit" precedes "A.exit1". A
    // task that never entered a state logs just its own exit.
    clsTask::exit();
  }
  void note(const std::string& what) { log_.push_back(name_ + "." + what); }

 private:
  std::string name_;
  Log& log_;
  bool* setupGate_;
};

struct SchedulerFixture : testing::Test {
  SchedulerFixture() { frameworktest::resetFrameworkGlobals(); }
  ~SchedulerFixture() override { frameworktest::resetFrameworkGlobals(); }
  // The frame loop's order: one load step, then the scheduler.
  static void frame() {
    // Loading goes first so that a load finishing in this frame lets the scheduler go on in the
    // same frame.
    getLoadManager().update();
    updateTaskScheduler();
  }
  // Makes a task current and running, and forgets its log lines.
  void runTask(RecordingTask* task) {
    // One frame is enough for a task without loads: it is set up, started and updated in it.
    task->requestSwitch();
    frame();
    log.clear();
  }
  Log log;
};

TEST_F(SchedulerFixture, ATaskWithoutLoadsIsSetUpStartedAndUpdatedInOneFrame) {
  (new RecordingTask("A", log))->requestSwitch();
  frame();
  EXPECT_EQ(log, (Log{"A.setup0", "A.init", "A.enter1", "A.update1"}));
  EXPECT_EQ(g_taskSwitchState, kTaskSwitchRunning);
  EXPECT_EQ(g_nextTask, nullptr);
}

TEST_F(SchedulerFixture, SetUpLoadsDelayTheStartUntilTheyFinish) {
  bool open = false;
  (new RecordingTask("A", log, &open))->requestSwitch();
  frame();
  frame();
  EXPECT_EQ(log, (Log{"A.setup0"}));
  EXPECT_EQ(g_taskSwitchState, kTaskSwitchLoading);
  open = true;
  frame();
  // The gate finishes, then the start callback queued behind it, then the first update.
  EXPECT_EQ(log, (Log{"A.setup0", "gate.deleted", "A.init", "A.enter1", "A.update1"}));
  EXPECT_EQ(g_taskSwitchState, kTaskSwitchRunning);
}

TEST_F(SchedulerFixture, ASwitchWaitsForTheQueuesAndThenReplacesTheOldTask) {
  for (const eLOAD_MODE mode : {LOAD_MODE_BLOCK, LOAD_MODE_BACKGROUND}) {
    SCOPED_TRACE(mode);
    // Each mode starts from clean globals and an empty log, so nothing from the first pass shows
    // up in the second.
    frameworktest::resetFrameworkGlobals();
    log.clear();
    runTask(new RecordingTask("A", log));
    getLoadManager().mode = mode;
    bool open = false;
    getLoadManager().enqueue(1, std::make_unique<GateItem>(log, open));
    (new RecordingTask("B", log))->requestSwitch();
    frame();
    frame();
    // While a switch is pending the old task stays current but is not updated.
    EXPECT_EQ(log, Log{});
    EXPECT_EQ(g_currentTask->getKind(), kTaskKindGameStart);
    open = true;
    frame();
    // The old task is exited and deleted before the new one is set up, so the two never hold their
    // resources side by side after setup begins.
    EXPECT_EQ(log,
              (Log{"gate.deleted", "A.exit", "A.exit1", "A.deleted", "B.setup0", "B.init", "B.enter1", "B.update1"}));
  }
}

TEST_F(SchedulerFixture, BlockingLoadsStopTheRunningTaskButBackgroundLoadsDoNot) {
  runTask(new RecordingTask("A", log));
  bool open = false;
  getLoadManager().enqueue(1, std::make_unique<GateItem>(log, open));
  frame();
  EXPECT_EQ(log, Log{});
  getLoadManager().mode = LOAD_MODE_BACKGROUND;
  // The gate is still closed; the mode alone changed, and that lets the task update again.
  frame();
  EXPECT_EQ(log, Log{"A.update1"});
}

TEST_F(SchedulerFixture, APendingStateChangeRunsExitEnterAndUpdateInOneUpdate) {
  auto* task = new RecordingTask("A", log);
  runTask(task);
  task->pendingStateId = 2;
  frame();
  EXPECT_EQ(log, (Log{"A.exit1", "A.enter2", "A.update2"}));
  // -1 means that no change is pending. Were the 2 left in place, the next update would change
  // state again.
  EXPECT_EQ(task->pendingStateId, -1);
}

TEST_F(SchedulerFixture, AnInactiveTaskIgnoresUpdateAndDraws) {
  auto* task = new RecordingTask("A", log);
  runTask(task);
  task->draw2D();
  task->draw3D();
  EXPECT_EQ(log, (Log{"A.draw2D1", "A.draw3D1"}));
  log.clear();
  task->exit();
  // After exit the task has no active state, so this update and both draws add nothing to the log.
  task->update();
  task->draw2D();
  task->draw3D();
  EXPECT_EQ(log, (Log{"A.exit", "A.exit1"}));
}

TEST_F(SchedulerFixture, AnUnregisteredStateIsReportedAndTheTaskStaysInItsState) {
  testsupport::DebugCapture capture;
  auto* task = new RecordingTask("A", log);
  runTask(task);
  task->pendingStateId = 7;
  frame();
  // No "exit1" appears: the unknown id is refused before state 1 is left, and state 1 gets its
  // normal update.
  EXPECT_EQ(log, Log{"A.update1"});
  EXPECT_NE(capture.text().find("state 7"), std::string::npos);
  // Looking the id up must not add an empty record to the map.
  EXPECT_EQ(task->states.count(7), 0u);
}

TEST_F(SchedulerFixture, ARequestWhileASwitchIsPendingReplacesTheWaitingTask) {
  runTask(new RecordingTask("A", log));
  (new RecordingTask("B", log))->requestSwitch();
  (new RecordingTask("C", log))->requestSwitch();
  // B is dropped at the second request, before any frame runs. It was never set up and entered no
  // state, so it logs neither a setup nor a state exit.
  EXPECT_EQ(log, (Log{"B.exit", "B.deleted"}));
  frame();
  EXPECT_EQ(log, (Log{"B.exit", "B.deleted", "A.exit", "A.exit1", "A.deleted", "C.setup0", "C.init", "C.enter1",
                      "C.update1"}));
}

TEST_F(SchedulerFixture, ShutdownExitsAndDeletesTheNextTaskThenTheCurrentOne) {
  runTask(new RecordingTask("A", log));
  (new RecordingTask("B", log))->requestSwitch();
  // B is still waiting for its switch here, so both global pointers are set and each task has to
  // be freed once.
  shutdownTasks();
  EXPECT_EQ(log, (Log{"B.exit", "B.deleted", "A.exit", "A.exit1", "A.deleted"}));
  EXPECT_EQ(g_currentTask, nullptr);
  EXPECT_EQ(g_nextTask, nullptr);
}

}  // namespace
