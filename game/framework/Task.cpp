#include "game/framework/Task.h"

#include <boost/bind/bind.hpp>
#include <memory>

#include "game/framework/LoadManager.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

clsTask* g_currentTask = nullptr;
clsTask* g_nextTask = nullptr;
int g_taskSwitchState = kTaskSwitchPending;

namespace {

void call(const boost::function<void()>& function) {
  if (function) function();
}

void exitAndDelete(clsTask* task) {
  if (task == nullptr) return;
  task->exit();
  delete task;
}

}  // namespace

bool loadsLetTaskRun() {
  const clsLoadManager& manager = getLoadManager();
  return manager.mode == LOAD_MODE_BACKGROUND || manager.isIdle();
}

bool taskWaitsForLoads() { return g_taskSwitchState != kTaskSwitchRunning || !loadsLetTaskRun(); }

void clsTask::start() {
  init();
  active = true;
}

void clsTask::exit() {
  if (current != nullptr) call(current->onExit);
  active = false;
}

void clsTask::update() {
  if (!active) return;
  if (pendingStateId != -1) {
    const auto found = states.find(pendingStateId);
    if (found == states.end()) {
      // Asking for a state that was never registered is a fault of the caller; the task stays in
      // its current state rather than calling functions that do not exist.
      Dovk::Core::debugPrintf("clsTask: state %d of task kind %d is not registered\n", pendingStateId, getKind());
      DOVK_ASSERT_TEXT(false, "registered state");
    } else {
      if (current != nullptr) call(current->onExit);
      current = &found->second;
      call(current->onEnter);
    }
    pendingStateId = -1;
  }
  if (current != nullptr) call(current->onUpdate);
}

void clsTask::draw2D() {
  if (active && current != nullptr) call(current->onDraw2D);
}

void clsTask::draw3D() {
  if (active && current != nullptr) call(current->onDraw3D);
}

void clsTask::registerStates(const stcTaskState* records, int count) {
  if (records == nullptr) return;
  for (int i = 0; i < count; ++i) {
    // A registered id may already be current: replace the record's functions in place so that
    // the current pointer stays valid.
    states[records[i].id] = records[i];
  }
}

void clsTask::requestSwitch() {
  if (g_nextTask != this) exitAndDelete(g_nextTask);
  g_nextTask = this;
  g_taskSwitchState = kTaskSwitchPending;
}

void updateTaskScheduler() {
  clsLoadManager& manager = getLoadManager();
  if (g_taskSwitchState == kTaskSwitchPending) {
    if (!manager.isIdle() || g_nextTask == nullptr) return;
    clsTask* old = g_currentTask;
    g_currentTask = g_nextTask;
    g_nextTask = nullptr;
    clsTask* task = g_currentTask;
    if (old != task) exitAndDelete(old);
    task->setup(0);
    manager.enqueue(4, std::make_unique<clsLoadQueueCallBack>(boost::bind(&clsTask::start, task)));
    // A task that queued nothing starts in this very frame.
    manager.update();
    g_taskSwitchState = kTaskSwitchLoading;
  }
  if (g_taskSwitchState == kTaskSwitchLoading) {
    if (!loadsLetTaskRun()) return;
    g_taskSwitchState = kTaskSwitchRunning;
  }
  if (!taskWaitsForLoads() && g_currentTask != nullptr) g_currentTask->update();
}

void shutdownTasks() {
  clsTask* next = g_nextTask;
  g_nextTask = nullptr;
  exitAndDelete(next);
  clsTask* current = g_currentTask;
  g_currentTask = nullptr;
  exitAndDelete(current);
}

void resetTaskState() {
  shutdownTasks();
  g_taskSwitchState = kTaskSwitchPending;
}

}  // namespace Tavrin
