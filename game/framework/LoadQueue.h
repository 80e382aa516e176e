#pragma once
// Load-queue items: everything the game loads goes through the load manager as one of these.
// The manager starts an item, polls it once a frame until it is complete, finishes it and deletes
// it; items never overlap. Main thread only (an item may hand work to other threads and poll it).
#include <boost/function.hpp>
#include <utility>

namespace Tavrin {

enum eLOAD_MODE {
  // While any queue holds an item the current task is neither updated nor drawn.
  LOAD_MODE_BLOCK = 0,
  // The queues are worked while the task keeps running.
  LOAD_MODE_BACKGROUND = 1,
};

// Item kinds (clsLoadQueue::getKind). Kind 8 makes the indicator show the saving mark.
constexpr int kLoadKindNone = 0;
constexpr int kLoadKindCallBack = 1;
constexpr int kLoadKindTexture = 3;
constexpr int kLoadKindFile = 4;
constexpr int kLoadKindAnime = 5;
constexpr int kLoadKindDatabase = 7;
constexpr int kLoadKindSaveSaveData = 8;
constexpr int kLoadKindLoadSaveData = 9;

class clsLoadQueue {
 public:
  virtual ~clsLoadQueue() = default;
  virtual void start() {}
  virtual bool isComplete() { return false; }
  virtual void finish() {}
  virtual int getKind() const { return kLoadKindNone; }

  // 0 not started, 1 started, 2 complete; back to 0 once finished. Written by the load manager.
  int step = 0;
};

// Calls a function when the manager reaches it, so it runs exactly when every item queued before
// it has finished.
class clsLoadQueueCallBack : public clsLoadQueue {
 public:
  explicit clsLoadQueueCallBack(boost::function<void()> function) : function_(std::move(function)) {}
  void start() override {
    if (function_) function_();
  }
  bool isComplete() override { return true; }
  int getKind() const override { return kLoadKindCallBack; }

 private:
  boost::function<void()> function_;
};

}  // namespace Tavrin
