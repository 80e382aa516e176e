#pragma once
// Frees file buffers one frame late. Blocks pushed during a frame land in the list being filled;
// each File update frees the other list and then makes it the one being filled, so a block is
// freed at the second update after its push, when no command of the earlier frame can still use
// it. Pushes come from the threads that execute file commands, the step from the main thread;
// the lists are guarded by their own mutex (taken last, nothing else is taken under it).
#include <cstdint>
#include <vector>

#include "source/Core/Thread.h"

namespace Dovk::File {

class CFileDelayFreeMgr {
 public:
  static CFileDelayFreeMgr* s_singleton;
  static void create();
  static void release();

  CFileDelayFreeMgr();
  // Frees whatever is still listed.
  ~CFileDelayFreeMgr();

  // Hands a block of cv::memory::alloc over; null is ignored. Any thread.
  void push(void* block);
  // The per-frame step. Main thread.
  void update();

  std::size_t pendingCount();

 private:
  std::vector<void*> m_lists[2];
  std::int32_t m_filling = 0;
  Core::CMutex m_mutex;
};

// Pushes to the delayed free when it exists, frees at once otherwise.
void delayFree(void* block);

}  // namespace Dovk::File
