#pragma once
// The engine's per-frame task list: every registered task runs once per frame, highest priority
// first, from Dovk::Core::update.
#include <cstdint>
#include <vector>

#include "source/Core/Thread.h"

namespace Dovk::Core {

class CTask {
 public:
  explicit CTask(std::uint16_t priority = 0) : m_priority(priority) {}
  // Removes the task from the manager.
  virtual ~CTask();
  virtual void run() = 0;

  std::uint16_t priority() const { return m_priority; }
  void setPriority(std::uint16_t priority) { m_priority = priority; }

 private:
  std::uint16_t m_priority;
};

class CTaskMgr {
 public:
  static constexpr std::int32_t kMaxTasks = 8192;
  static CTaskMgr* s_singleton;
  static void create();
  static void release();

  CTaskMgr();
  ~CTaskMgr();

  // Registers a task; any thread. A full table refuses the task with an assertion report.
  void add(CTask* task);
  // Unregisters a task; a task that is not listed changes nothing.
  void remove(CTask* task);
  // Runs every task once, highest priority first. A task may add or remove tasks (itself too)
  // while it runs; a task removed during the pass is not called later in it.
  void run();

  std::int32_t count() const { return m_count; }
  CTask* at(std::int32_t index) const { return m_tasks[index]; }

 private:
  CTask* m_tasks[kMaxTasks] = {};
  std::int32_t m_count = 0;
  CMutex* m_mutex;
  std::vector<CTask*> m_pass;  // the tasks of the running pass; removals clear their entry
  bool m_running = false;
};

}  // namespace Dovk::Core
