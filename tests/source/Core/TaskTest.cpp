/*
 * Drives the task manager and the delayed-delete manager through whole passes and compares what
 * ran, in which order and how often. The test tasks register themselves in their constructors and
 * unregister when destroyed, so creating or deleting one inside run() changes the table in the
 * middle of a pass. Apart from one that counts its runs, they log to a vector owned by the test,
 * which has to outlive them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "source/Core/Core.h"
#include "source/Core/Memory/DelayDeleteMgr.h"
#include "source/Core/Task.h"

namespace {

using Dovk::Core::CTask;
using Dovk::Core::CTaskMgr;

// The manager exists before a test's tasks and outlives those that are locals of the test body, so
// their destructors can still unregister.
struct TaskMgrFixture : testing::Test {
  TaskMgrFixture() { CTaskMgr::create(); }
  ~TaskMgrFixture() override { CTaskMgr::release(); }
  CTaskMgr& mgr() { return *CTaskMgr::s_singleton; }
};

struct RecordingTask : CTask {
  RecordingTask(std::uint16_t priority, std::vector<int>& record, int taskId)
      : CTask(priority), log(record), id(taskId) {
    CTaskMgr::s_singleton->add(this);
  }
  void run() override { log.push_back(id); }
  std::vector<int>& log;
  int id;
};

TEST_F(TaskMgrFixture, TasksRunByUnsignedPriorityHighestFirst) {
  std::vector<int> log;
  RecordingTask low(5, log, 5);
  // As a signed 16-bit value 0x8000 would be -32768 and come last; unsigned it is 32768 and comes
  // first.
  RecordingTask high(0x8000, log, 0x8000);
  RecordingTask middle(7, log, 7);
  mgr().run();
  EXPECT_EQ(log, (std::vector<int>{0x8000, 7, 5}));
}

TEST_F(TaskMgrFixture, RemovingLeavesAnEmptyTableAndTwiceChangesNothing) {
  std::vector<int> log;
  auto* task = new RecordingTask(1, log, 1);
  EXPECT_EQ(mgr().count(), 1);
  mgr().remove(task);
  EXPECT_EQ(mgr().count(), 0);
  EXPECT_EQ(mgr().at(0), nullptr);
  mgr().remove(task);
  EXPECT_EQ(mgr().count(), 0);
  delete task;  // its destructor removes it a third time: still nothing
  EXPECT_EQ(mgr().count(), 0);
}

struct SelfDeletingTask : CTask {
  explicit SelfDeletingTask(int& runCount) : CTask(3), runs(runCount) { CTaskMgr::s_singleton->add(this); }
  void run() override {
    ++runs;
    // Nothing of the object may be touched after this; the count survives because runs refers to
    // an int outside it.
    delete this;
  }
  int& runs;
};

TEST_F(TaskMgrFixture, TaskThatDeletesItselfIsNotCalledInTheNextFrame) {
  int runs = 0;
  new SelfDeletingTask(runs);
  mgr().run();
  mgr().run();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(mgr().count(), 0);
}

struct KillerTask : CTask {
  KillerTask(CTask** target, std::vector<int>& record) : CTask(100), victim(target), log(record) {
    CTaskMgr::s_singleton->add(this);
  }
  void run() override {
    log.push_back(100);
    delete *victim;
    *victim = nullptr;
  }
  CTask** victim;
  std::vector<int>& log;
};

TEST_F(TaskMgrFixture, TaskDeletedByAnEarlierTaskIsNotCalledLaterInThePass) {
  std::vector<int> log;
  CTask* victim = new RecordingTask(1, log, 1);
  RecordingTask other(0, log, 0);
  KillerTask killer(&victim, log);
  mgr().run();
  // The order by priority would be 100, 1, 0; the first deletes the second before its turn, and
  // the pass still reaches the third.
  EXPECT_EQ(log, (std::vector<int>{100, 0}));
  EXPECT_EQ(mgr().count(), 2);
}

struct AddingTask : CTask {
  AddingTask(std::vector<int>& record) : CTask(10), log(record) { CTaskMgr::s_singleton->add(this); }
  void run() override {
    log.push_back(10);
    // Only the first run adds, and with a higher priority than its own, so the new task sorts
    // ahead of the one running.
    if (!added) added = new RecordingTask(20, log, 20);
  }
  ~AddingTask() override { delete added; }
  std::vector<int>& log;
  RecordingTask* added = nullptr;
};

TEST_F(TaskMgrFixture, TaskAddedDuringAPassRunsFromTheNextPass) {
  std::vector<int> log;
  AddingTask adder(log);
  mgr().run();
  EXPECT_EQ(log, (std::vector<int>{10}));
  mgr().run();
  EXPECT_EQ(log, (std::vector<int>{10, 20, 10}));
}

TEST_F(TaskMgrFixture, FullTableRefusesTheNextTask) {
  std::vector<int> log;
  std::vector<RecordingTask*> tasks;
  for (int i = 0; i < CTaskMgr::kMaxTasks; ++i) tasks.push_back(new RecordingTask(0, log, i));
  RecordingTask extra(0, log, -1);
  EXPECT_EQ(mgr().count(), CTaskMgr::kMaxTasks);
  mgr().run();
  EXPECT_EQ(log.size(), static_cast<std::size_t>(CTaskMgr::kMaxTasks));
  // Without a manager the destructors have nothing to unregister from.
  CTaskMgr::release();
  for (RecordingTask* task : tasks) delete task;
  // The fixture's destructor releases a manager, and extra, destroyed just before that, meets one
  // that does not hold it.
  CTaskMgr::create();
}

struct CountingDelayDelete : Dovk::Core::Memory::CDelayDeleteObject {
  int queries = 0;
  int keepFor = 0;
  // The count goes up before the comparison: with keepFor 3 the calls answer true, true, true,
  // false, and after false the manager asks no more.
  bool update() override { return ++queries <= keepFor; }
};

TEST(DelayDeleteMgr, ObjectAnsweringTrueThreeTimesIsQueriedFourTimes) {
  Dovk::Core::Memory::CDelayDeleteMgr::create();
  auto& mgr = *Dovk::Core::Memory::CDelayDeleteMgr::s_singleton;
  CountingDelayDelete first, second;
  first.keepFor = 3;
  second.keepFor = 0;
  mgr.add(&first);
  mgr.add(&second);
  for (int frame = 0; frame < 6; ++frame) mgr.sweep();
  EXPECT_EQ(first.queries, 4);
  EXPECT_EQ(second.queries, 1);
  EXPECT_EQ(mgr.count(), 0u);
  Dovk::Core::Memory::CDelayDeleteMgr::release();
}

TEST(CoreUpdate, RunsTasksThenTheDelayedDeleteSweep) {
  Dovk::Core::initialize();
  std::vector<int> log;
  RecordingTask task(1, log, 1);
  CountingDelayDelete object;
  Dovk::Core::Memory::CDelayDeleteMgr::s_singleton->add(&object);
  Dovk::Core::update();
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(object.queries, 1);
  Dovk::Core::terminate();
}

}  // namespace
