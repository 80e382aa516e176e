/*
 * Holds registered tasks in a fixed table and runs them by falling priority. run sorts the table
 * but works from a copy, m_pass, because remove re-sorts the table by address even in the middle
 * of a pass. Both take the same mutex, which run holds until its last task returns.
 */
#include "source/Core/Task.h"

#include <algorithm>
#include <functional>

#include "source/Core/Singleton.h"

namespace Dovk::Core {

CTaskMgr* CTaskMgr::s_singleton = nullptr;

void CTaskMgr::create() { createSingleton(s_singleton, "CTaskMgr", DOVK_HERE); }
void CTaskMgr::release() { releaseSingleton(s_singleton, "CTaskMgr", DOVK_HERE); }

CTask::~CTask() {
  // A task may outlive the manager; then there is no list to leave.
  if (CTaskMgr::s_singleton != nullptr) CTaskMgr::s_singleton->remove(this);
}

CTaskMgr::CTaskMgr() : m_mutex(new CMutex("TaskMgr")) {}

CTaskMgr::~CTaskMgr() {
  m_mutex->close();
  delete m_mutex;
}

void CTaskMgr::add(CTask* task) {
  CMutexLock lock(m_mutex);
  DOVK_ASSERT(m_count < kMaxTasks);
  if (m_count >= kMaxTasks) return;
  m_tasks[m_count++] = task;
}

void CTaskMgr::remove(CTask* task) {
  CMutexLock lock(m_mutex);
  // Entries are nulled, not erased, so the index in run stays valid.
  if (m_running) std::replace(m_pass.begin(), m_pass.end(), task, static_cast<CTask*>(nullptr));
  // Sorted by address, the task is found by binary search. The places past the count are empty.
  CTask** end = m_tasks + m_count;
  std::sort(m_tasks, end, std::less<CTask*>());
  CTask** found = std::lower_bound(m_tasks, end, task, std::less<CTask*>());
  if (found == end || *found != task) return;
  std::move(found + 1, end, found);
  m_tasks[--m_count] = nullptr;
}

void CTaskMgr::run() {
  CMutexLock lock(m_mutex);
  std::sort(m_tasks, m_tasks + m_count, [](CTask* a, CTask* b) { return a->priority() > b->priority(); });
  // A task added during the pass enters only m_tasks and first runs in the next pass.
  m_pass.assign(m_tasks, m_tasks + m_count);
  m_running = true;
  for (std::size_t i = 0; i < m_pass.size(); ++i) {
    if (CTask* task = m_pass[i]) task->run();
  }
  m_running = false;
  m_pass.clear();
}

}  // namespace Dovk::Core
