/*
 * Holds released blocks in two lists and gives them back to cv::memory::free later: push fills one
 * while update empties the other and swaps their roles. delayFree also works without a manager.
 */
#include "source/File/FileDelayFreeMgr.h"

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Singleton.h"

namespace Dovk::File {

CFileDelayFreeMgr* CFileDelayFreeMgr::s_singleton = nullptr;

void CFileDelayFreeMgr::create() { Core::createSingleton(s_singleton, "CFileDelayFreeMgr", DOVK_HERE); }
void CFileDelayFreeMgr::release() { Core::releaseSingleton(s_singleton, "CFileDelayFreeMgr", DOVK_HERE); }

CFileDelayFreeMgr::CFileDelayFreeMgr() : m_mutex("LW_NO_NAME") {}

CFileDelayFreeMgr::~CFileDelayFreeMgr() {
  for (auto& list : m_lists) {
    for (void* block : list) cv::memory::free(block);
  }
}

void CFileDelayFreeMgr::push(void* block) {
  if (block == nullptr) return;
  Core::CMutexLock lock(&m_mutex);
  m_lists[m_filling].push_back(block);
}

// A block pushed into list 0 survives the first update, which empties list 1, and goes in the
// second.
void CFileDelayFreeMgr::update() {
  std::vector<void*> due;
  {
    Core::CMutexLock lock(&m_mutex);
    const std::int32_t other = 1 - m_filling;
    due.swap(m_lists[other]);
    m_filling = other;
  }
  // Freed after the lock is dropped, so pushing threads do not wait for it.
  for (void* block : due) cv::memory::free(block);
}

std::size_t CFileDelayFreeMgr::pendingCount() {
  Core::CMutexLock lock(&m_mutex);
  return m_lists[0].size() + m_lists[1].size();
}

void delayFree(void* block) {
  if (CFileDelayFreeMgr::s_singleton != nullptr) {
    CFileDelayFreeMgr::s_singleton->push(block);
  } else {
    cv::memory::free(block);
  }
}

}  // namespace Dovk::File
