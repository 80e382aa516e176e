#pragma once
// The load manager: five queues of load items worked strictly one item at a time, once per frame,
// in queue order 0 to 4; and the loading indicators (loading mark, saving mark, full-screen
// overlay). Main thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "game/framework/LoadIndicator.h"
#include "game/framework/LoadQueue.h"

namespace Tavrin {

class clsLoadManager {
 public:
  static constexpr int kQueueCount = 5;
  using IndicatorFactory = std::unique_ptr<clsLoadIndicator> (*)();

  // The indicators are made by the factory (tests pass fakes).
  explicit clsLoadManager(IndicatorFactory factory = createLoadIndicator);
  clsLoadManager(const clsLoadManager&) = delete;
  clsLoadManager& operator=(const clsLoadManager&) = delete;

  // Appends the item to the end of queue `queue` (0 to 4); the manager owns it from now on and
  // deletes it once it has finished. A queue number out of range is reported and the item deleted
  // unstarted.
  void enqueue(int queue, std::unique_ptr<clsLoadQueue> item);
  // One step of the queues and the indicators; once per frame, and once more by the task
  // scheduler when it starts a task.
  void update();
  // True when all five queues are empty.
  bool isIdle() const;
  std::size_t queueSize(int queue) const;
  // Background mode takes effect at once; blocking mode is queued on queue 4, so it begins only
  // after everything queued so far has finished.
  void requestLoadMode(eLOAD_MODE newMode);
  void setLoadMode(eLOAD_MODE newMode) { mode = newMode; }
  // Sets up the three indicators and queues the callback that attaches them once their animation
  // files are loaded (start-up).
  void init();
  // Second draw pass of every frame, skipped frames too: marks the indicators to be drawn.
  void drawOverlay();
  // Restarts the overlay: motion 300 from frame 0, overlayCounter 30.
  void showIndicator();
  // Shutdown: deletes every queued item unfinished, releases the indicators, forgets the stage
  // marks.
  void clear();
  // The stage task's indicators, used instead of the two marks while game flag 940 is set; the
  // stage task keeps them alive until it registers null.
  void registerStageMarks(clsLoadIndicator* first, clsLoadIndicator* second, clsLoadIndicator* third);

  clsLoadIndicator& loadingMark() { return *loadingMark_; }
  clsLoadIndicator& savingMark() { return *savingMark_; }
  clsLoadIndicator& overlay() { return *overlay_; }

  // Read and written directly by the menu and the scripts.
  eLOAD_MODE mode = LOAD_MODE_BLOCK;
  // Kind of the item handled last in this frame's step; 0 when none.
  int currentKind = kLoadKindNone;
  // The overlay shows while this is above 0, with alpha counter x 8.5.
  int overlayCounter = 0;

 private:
  void attachIndicators();
  void stepOverlay();

  std::deque<std::unique_ptr<clsLoadQueue>> queues_[kQueueCount];
  std::unique_ptr<clsLoadIndicator> loadingMark_;
  std::unique_ptr<clsLoadIndicator> savingMark_;
  std::unique_ptr<clsLoadIndicator> overlay_;
  clsLoadIndicator* stageMarks_[3] = {nullptr, nullptr, nullptr};
  // The overlay waits 30 frames at each frame of a hold segment.
  int holdCountdown_ = 30;
};

// The game's load manager, built on first use.
clsLoadManager& getLoadManager();

// Deletes every queued item and puts the manager back in blocking mode with nothing shown.
void resetLoadManagerState();

}  // namespace Tavrin
