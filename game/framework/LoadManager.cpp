/*
 * Works through the queued load items and drives the indicators shown meanwhile. Each update takes
 * the front item of the lowest-numbered queue that is not empty, moves it through start, poll and
 * finish, and goes on to the next until one is unfinished or all queues are empty. The kind it
 * handled last stays in currentKind, which update and the later drawOverlay use to choose a mark.
 * Start-up and changes to blocking mode travel through the same queues as callbacks.
 */
#include "game/framework/LoadManager.h"

#include <boost/bind/bind.hpp>

#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

namespace {

// Game flag: the stage task's own indicators replace the two marks.
constexpr int kFlagStageMarks = 940;

// Overlay motions, played in this order: each moves on when it reaches its end segment.
constexpr int kOverlayMotionIntro = 300;
constexpr int kOverlayMotionSecond = 100;
constexpr int kOverlayMotionThird = 200;
constexpr int kOverlayMotionLast = 1000;
constexpr int kHoldFrames = 30;
constexpr int kOverlayFrames = 30;

}  // namespace

// The factory is called once per indicator and its results are used without a null check, so it
// must return a new object each time.
clsLoadManager::clsLoadManager(IndicatorFactory factory)
    : loadingMark_(factory()), savingMark_(factory()), overlay_(factory()) {}

void clsLoadManager::enqueue(int queue, std::unique_ptr<clsLoadQueue> item) {
  if (queue < 0 || queue >= kQueueCount) {
    Dovk::Core::debugPrintf("clsLoadManager: no load queue %d; item of kind %d dropped\n", queue,
                            item ? item->getKind() : 0);
    DOVK_ASSERT(queue >= 0 && queue < kQueueCount);
    return;
  }
  // Null items are kept out because update dereferences the front of a queue unchecked.
  if (!item) return;
  queues_[queue].push_back(std::move(item));
}

bool clsLoadManager::isIdle() const {
  for (const auto& queue : queues_) {
    if (!queue.empty()) return false;
  }
  return true;
}

std::size_t clsLoadManager::queueSize(int queue) const {
  return queue >= 0 && queue < kQueueCount ? queues_[queue].size() : 0;
}

void clsLoadManager::update() {
  currentKind = kLoadKindNone;
  for (;;) {
    std::deque<std::unique_ptr<clsLoadQueue>>* queue = nullptr;
    // The search starts again at queue 0 after every finished item, so an item that a callback on
    // queue 3 adds to queue 0 runs before the rest of queue 3.
    for (auto& candidate : queues_) {
      if (!candidate.empty()) {
        queue = &candidate;
        break;
      }
    }
    if (queue == nullptr) break;
    // An item may queue further items while it runs (at the back of any queue), which leaves the
    // front of this queue in place.
    clsLoadQueue* item = queue->front().get();
    bool finished = false;
    // The three tests follow one another without else, so an item can pass through all steps in
    // one update. A clsLoadQueueCallBack does: its function runs in start, isComplete is true at
    // once, and it is removed in the same pass.
    if (item->step == 0) {
      item->start();
      item->step = 1;
    }
    if (item->step == 1 && item->isComplete()) item->step = 2;
    if (item->step == 2) {
      item->finish();
      item->step = 0;
      finished = true;
    }
    // Read before pop_front, which deletes the item.
    currentKind = item->getKind();
    if (!finished) break;
    DOVK_ASSERT(!queue->empty() && queue->front().get() == item);
    queue->pop_front();
  }

  // The flag decides which marks are drawn, but the saving and loading marks below still advance
  // while it is set.
  if (getFlag(kFlagStageMarks)) {
    for (clsLoadIndicator* mark : stageMarks_) {
      if (mark != nullptr) mark->advance();
    }
  }
  // The saving mark advances even when the save finished in this very step; the loading mark needs
  // an item still waiting.
  if (currentKind == kLoadKindSaveSaveData) {
    savingMark_->advance();
  } else if (currentKind != kLoadKindNone && mode == LOAD_MODE_BLOCK && !isIdle()) {
    loadingMark_->advance();
  }
  if (overlayCounter > 0) stepOverlay();
}

// The segment is read before the overlay advances. Motions run 300, 100, 200, 1000, and the last
// has no case, so it stays.
void clsLoadManager::stepOverlay() {
  const int segment = overlay_->getSegmentType();
  if (segment == kSegmentTypeEnd) {
    switch (overlay_->getMotion()) {
      case kOverlayMotionIntro:
        overlay_->setMotion(kOverlayMotionSecond);
        overlay_->setFrame(0.0f);
        break;
      case kOverlayMotionSecond:
        overlay_->setMotion(kOverlayMotionThird);
        overlay_->setFrame(0.0f);
        break;
      case kOverlayMotionThird:
        overlay_->setMotion(kOverlayMotionLast);
        overlay_->setFrame(0.0f);
        overlay_->setScreenPosition(0.0f, 0.0f, -0.42f);
        // Black at once, then back to clear over 60 frames.
        screenFadeStart(0xff000000u, 0, -10.0f, 0);
        screenFadeStart(0x00000000u, 30, -10.0f, 0);
        break;
      default: break;
    }
  } else if (segment == kSegmentTypeHold) {
    // From 30, the 29th step leaves 1 and the 30th reaches 0, which moves the overlay on one frame
    // and starts the wait again.
    if (--holdCountdown_ <= 0) {
      overlay_->setFrame(overlay_->getFrame() + 1.0f);
      holdCountdown_ = kHoldFrames;
    }
  }
  overlay_->advance();
}

void clsLoadManager::requestLoadMode(eLOAD_MODE newMode) {
  if (newMode == LOAD_MODE_BACKGROUND) {
    mode = newMode;
    return;
  }
  // Queue 4 is searched last, so items added to queues 0 to 3 while this waits still run before
  // the mode changes.
  enqueue(4, std::make_unique<clsLoadQueueCallBack>(boost::bind(&clsLoadManager::setLoadMode, this, newMode)));
}

void clsLoadManager::init() {
  loadingMark_->setup(7, 200000, 209901, kOverlayMotionLast);
  savingMark_->setup(7, 200000, 209901, kOverlayMotionLast);
  overlay_->setup(5, 20000, 10200, kOverlayMotionIntro);
  registerStageMarks(nullptr, nullptr, nullptr);
  // Queued after the setup calls, so the file requests they make are already in the queues.
  // Nothing is attached until a later update reaches the callback.
  enqueue(1, std::make_unique<clsLoadQueueCallBack>(boost::bind(&clsLoadManager::attachIndicators, this)));
}

void clsLoadManager::attachIndicators() {
  loadingMark_->attachPlayers();
  savingMark_->attachPlayers();
  overlay_->attachPlayers();
  loadingMark_->setScreenPosition(928.0f, 32.0f, -16.0f);
  savingMark_->setScreenPosition(928.0f, 32.0f, -16.0f);
  overlay_->setScreenPosition(0.0f, 0.0f, -15.0f);
  // The counter starts at 0, so raising it here, after attachPlayers, lets the overlay be stepped
  // and drawn only once it has its players.
  overlayCounter = kOverlayFrames;
}

// Draws one kind of mark at most: the stage's, else the saving mark in either load mode, else the
// loading mark in blocking mode.
void clsLoadManager::drawOverlay() {
  if (getFlag(kFlagStageMarks)) {
    for (clsLoadIndicator* mark : stageMarks_) {
      if (mark != nullptr) mark->markForDrawing();
    }
  } else if (currentKind == kLoadKindSaveSaveData) {
    savingMark_->markForDrawing();
  } else if (mode == LOAD_MODE_BLOCK && !isIdle()) {
    loadingMark_->markForDrawing();
  }
  if (overlayCounter > 0) {
    // Counter 30 gives 255; the product is cut to its low byte as it always was.
    const auto alpha = static_cast<std::uint8_t>(static_cast<int>(overlayCounter * 8.5));
    // Alpha goes in the highest byte: counter 15 gives 127, so the colour is 0x7f808080. A counter
    // of 31 would give 263, cut to 7.
    overlay_->setColor(static_cast<std::uint32_t>(alpha) << 24 | 0x00808080u);
    overlay_->markForDrawing();
  }
}

void clsLoadManager::showIndicator() {
  overlay_->setMotion(kOverlayMotionIntro);
  // Needed because setMotion keeps the frame when motion 300 is already the current one.
  overlay_->setFrame(0.0f);
  overlayCounter = kOverlayFrames;
}

void clsLoadManager::clear() {
  // Items are destroyed without finish, so their destructors must settle work still running.
  // clsLoadQueueDatabaseFile waits there for its read, so this call can block.
  for (auto& queue : queues_) queue.clear();
  loadingMark_->release();
  savingMark_->release();
  overlay_->release();
  registerStageMarks(nullptr, nullptr, nullptr);
}

// Plain pointers, not owned; update and drawOverlay skip null entries.
void clsLoadManager::registerStageMarks(clsLoadIndicator* first, clsLoadIndicator* second, clsLoadIndicator* third) {
  stageMarks_[0] = first;
  stageMarks_[1] = second;
  stageMarks_[2] = third;
}

// The first call also makes the indicators, so g_frameworkHooks.createLoadIndicator must be set
// before it to have an effect.
clsLoadManager& getLoadManager() {
  static clsLoadManager manager;
  return manager;
}

// The indicator objects are released but kept, so a factory hook changed after the first use is
// not picked up here.
void resetLoadManagerState() {
  clsLoadManager& manager = getLoadManager();
  manager.clear();
  manager.mode = LOAD_MODE_BLOCK;
  manager.currentKind = kLoadKindNone;
  manager.overlayCounter = 0;
}

}  // namespace Tavrin
