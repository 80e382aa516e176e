/*
 * Drives the load manager one update() at a time and checks in what order queued work runs and
 * what the loading, saving and overlay indicators are told to do. Recording items and callbacks
 * append to one shared log, so a single comparison covers the order of starts, polls, finishes,
 * deletions and callbacks across queues. The indicators are fakes that count advances and marks
 * and log their calls. Global save data and the screen fade are shared state, so the fixture
 * resets the framework globals before and after each test.
 */
#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>
#include <string>
#include <vector>

#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace Tavrin;

namespace {

using frameworktest::FakeIndicator;
using Log = std::vector<std::string>;

// Logs start, every poll, finish and deletion; completes on the given poll.
class RecordingItem : public clsLoadQueue {
 public:
  RecordingItem(std::string name, Log& log, int kind, int completeOnPoll)
      : name_(std::move(name)), log_(log), kind_(kind), completeOnPoll_(completeOnPoll) {}
  ~RecordingItem() override { log_.push_back(name_ + ".deleted"); }
  void start() override { log_.push_back(name_ + ".start"); }
  // The count goes up before the comparison, so completeOnPoll 1 completes on the first poll and 3
  // gives pending, pending, complete. Further polls would still report complete.
  bool isComplete() override {
    const bool complete = ++polls_ >= completeOnPoll_;
    log_.push_back(name_ + (complete ? ".complete" : ".pending"));
    return complete;
  }
  void finish() override { log_.push_back(name_ + ".finish"); }
  int getKind() const override { return kind_; }

 private:
  std::string name_;
  Log& log_;
  int kind_;
  int completeOnPoll_;
  int polls_ = 0;
};

struct LoadManagerFixture : testing::Test {
  LoadManagerFixture() {
    frameworktest::resetFrameworkGlobals();
    // The manager's constructor makes its indicators through the factory, which lists them here.
    // Clearing first makes entries 0, 1 and 2 the loading, saving and overlay marks of this
    // manager rather than those of an earlier test.
    frameworktest::fakeIndicators().clear();
    manager = std::make_unique<clsLoadManager>(frameworktest::fakeIndicatorFactory);
    loading = frameworktest::fakeIndicators()[0];
    saving = frameworktest::fakeIndicators()[1];
    overlay = frameworktest::fakeIndicators()[2];
  }
  ~LoadManagerFixture() override { frameworktest::resetFrameworkGlobals(); }

  void item(int queue, const std::string& name, int kind, int completeOnPoll) {
    manager->enqueue(queue, std::make_unique<RecordingItem>(name, log, kind, completeOnPoll));
  }
  // The name is captured by value because the callback runs in a later update(), when the caller's
  // string may be gone.
  void callback(int queue, const std::string& name) {
    manager->enqueue(queue, std::make_unique<clsLoadQueueCallBack>([this, name] { log.push_back(name); }));
  }

  // Must stay declared before manager: members are destroyed in reverse order, and items still
  // queued at the end of a test write their deletion into this log.
  Log log;
  std::unique_ptr<clsLoadManager> manager;
  FakeIndicator* loading = nullptr;
  FakeIndicator* saving = nullptr;
  FakeIndicator* overlay = nullptr;
};

// The callback is queued first but in queue 4, so the item in queue 1 goes ahead of it. An
// unfinished item holds back the queues behind it.
TEST_F(LoadManagerFixture, ACallbackBehindADatabaseItemRunsOnlyOnceTheItemHasFinished) {
  callback(4, "callback");
  item(1, "db", kLoadKindDatabase, 3);
  manager->update();
  // Starting an item and polling it for the first time happen in the same update().
  EXPECT_EQ(log, (Log{"db.start", "db.pending"}));
  EXPECT_EQ(manager->currentKind, kLoadKindDatabase);
  manager->update();
  EXPECT_EQ(log.back(), "db.pending");
  manager->update();
  // The third poll completes the item, and that same update() finishes it, deletes it and goes on
  // to the callback.
  EXPECT_EQ(log, (Log{"db.start", "db.pending", "db.pending", "db.complete", "db.finish", "db.deleted", "callback"}));
  // The kind of the last item handled stays set even though the queues are now empty.
  EXPECT_EQ(manager->currentKind, kLoadKindCallBack);
  EXPECT_TRUE(manager->isIdle());
}

// Queue number decides first, then the order of queueing within a queue. One update() keeps going
// as long as items complete, so four of them fit in one frame.
TEST_F(LoadManagerFixture, ItemsOfSeveralQueuesFinishInOneFrameInQueueOrder) {
  callback(4, "four");
  callback(2, "two-a");
  callback(2, "two-b");
  item(0, "zero", kLoadKindFile, 1);
  manager->update();
  EXPECT_EQ(log, (Log{"zero.start", "zero.complete", "zero.finish", "zero.deleted", "two-a", "two-b", "four"}));
  EXPECT_TRUE(manager->isIdle());
}

TEST_F(LoadManagerFixture, AnItemQueuedWhileAnotherRunsWaitsItsTurn) {
  // This enqueues from inside update(), so the manager has to cope with its queues changing while
  // an item runs, and has to look again from the first queue afterwards.
  manager->enqueue(1, std::make_unique<clsLoadQueueCallBack>([this] {
                     log.push_back("first");
                     callback(0, "queued-by-first");
                   }));
  callback(1, "second");
  manager->update();
  // The new item sits in an earlier queue: it runs next, before the rest of queue 1.
  EXPECT_EQ(log, (Log{"first", "queued-by-first", "second"}));
}

TEST_F(LoadManagerFixture, WithNothingQueuedAStepChangesNothingButTheIndicators) {
  manager->update();
  manager->drawOverlay();
  EXPECT_EQ(manager->currentKind, kLoadKindNone);
  EXPECT_EQ(loading->advances + saving->advances + overlay->advances, 0);
  EXPECT_EQ(loading->marks + saving->marks + overlay->marks, 0);
}

TEST_F(LoadManagerFixture, BlockingModeAskedForWhileItemsAreQueuedBeginsAfterThem) {
  manager->requestLoadMode(LOAD_MODE_BACKGROUND);
  EXPECT_EQ(manager->mode, LOAD_MODE_BACKGROUND);
  item(1, "save", kLoadKindSaveSaveData, 2);
  // With nothing queued, the earlier request took effect at once. This one waits for the save,
  // which completes on its second poll, and the mode changes within that same update().
  manager->requestLoadMode(LOAD_MODE_BLOCK);
  EXPECT_EQ(manager->mode, LOAD_MODE_BACKGROUND);
  manager->update();
  EXPECT_EQ(manager->mode, LOAD_MODE_BACKGROUND);
  manager->update();
  EXPECT_EQ(manager->mode, LOAD_MODE_BLOCK);
  EXPECT_TRUE(manager->isIdle());
}

TEST_F(LoadManagerFixture, AnItemForAQueueThatDoesNotExistIsDroppedUnstarted) {
  testsupport::DebugCapture capture;
  item(5, "stray", kLoadKindFile, 1);
  item(-1, "stray2", kLoadKindFile, 1);
  // No update() has run yet, so enqueue() itself deleted both items.
  EXPECT_EQ(log, (Log{"stray.deleted", "stray2.deleted"}));
  EXPECT_TRUE(manager->isIdle());
  EXPECT_NE(capture.text().find("no load queue 5"), std::string::npos);
}

TEST_F(LoadManagerFixture, TheMarkShownFollowsTheItemKindTheModeAndFlag940) {
  FakeIndicator stage("stage");
  struct Case {
    const char* name;
    int kind;
    eLOAD_MODE mode;
    bool flag940;
    int loadingAdvances, loadingMarks, savingAdvances, savingMarks, stageAdvances, stageMarks;
  };
  const Case cases[] = {
      {"database, blocking", kLoadKindDatabase, LOAD_MODE_BLOCK, false, 1, 1, 0, 0, 0, 0},
      {"database, background", kLoadKindDatabase, LOAD_MODE_BACKGROUND, false, 0, 0, 0, 0, 0, 0},
      {"save, background", kLoadKindSaveSaveData, LOAD_MODE_BACKGROUND, false, 0, 0, 1, 1, 0, 0},
      {"save, blocking", kLoadKindSaveSaveData, LOAD_MODE_BLOCK, false, 0, 0, 1, 1, 0, 0},
      // Flag 940: the stage's marks are drawn instead; the manager's marks still advance.
      {"database, flag 940", kLoadKindDatabase, LOAD_MODE_BLOCK, true, 1, 0, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the item left pending by the previous case. It also forgets the stage marks, which
    // is why they are registered again below.
    manager->clear();
    loading->advances = loading->marks = saving->advances = saving->marks = 0;
    stage.advances = stage.marks = 0;
    manager->registerStageMarks(&stage, nullptr, nullptr);
    manager->mode = c.mode;
    g_saveData.flags[940] = c.flag940 ? 1 : 0;
    // With 1000 polls to go, the item is still pending when the marks are drawn after a single
    // update().
    item(1, "pending", c.kind, 1000);
    manager->update();
    manager->drawOverlay();
    EXPECT_EQ(loading->advances, c.loadingAdvances);
    EXPECT_EQ(loading->marks, c.loadingMarks);
    EXPECT_EQ(saving->advances, c.savingAdvances);
    EXPECT_EQ(saving->marks, c.savingMarks);
    EXPECT_EQ(stage.advances, c.stageAdvances);
    EXPECT_EQ(stage.marks, c.stageMarks);
  }
}

TEST_F(LoadManagerFixture, TheOverlayIsTintedWithAlphaFromItsCounter) {
  struct Case {
    // The counter 30 gives the full alpha of 255; 31 would give 263.5, which no longer fits the
    // top byte of the colour.
    int counter;
    std::uint32_t color;
  };
  // 30 x 8.5 = 255; 10 x 8.5 = 85; 1 x 8.5 = 8 (cut).
  const Case cases[] = {{30, 0xff808080u}, {10, 0x55808080u}, {1, 0x08808080u}};
  for (const Case& c : cases) {
    overlay->marks = 0;
    manager->overlayCounter = c.counter;
    manager->drawOverlay();
    EXPECT_EQ(overlay->color, c.color) << c.counter;
    EXPECT_EQ(overlay->marks, 1);
  }
  overlay->marks = 0;
  manager->overlayCounter = 0;
  // At zero the overlay is not drawn at all, rather than drawn with alpha 0.
  manager->drawOverlay();
  EXPECT_EQ(overlay->marks, 0);
}

TEST_F(LoadManagerFixture, InitSetsUpTheIndicatorsAndAttachesThemOnceTheirFilesAreLoaded) {
  item(1, "earlier", kLoadKindAnime, 2);
  // The setup calls are made at once, but attaching waits behind the item already queued, which
  // needs two polls. The overlay counter therefore stays 0 after the first update() and reaches 30
  // in the second.
  manager->init();
  EXPECT_EQ(loading->log, Log{"setup 7 200000 209901 1000"});
  EXPECT_EQ(saving->log, Log{"setup 7 200000 209901 1000"});
  EXPECT_EQ(overlay->log, Log{"setup 5 20000 10200 300"});
  manager->update();
  EXPECT_EQ(manager->overlayCounter, 0);
  manager->update();
  EXPECT_EQ(loading->log, (Log{"setup 7 200000 209901 1000", "attach", "position 928 32 -16"}));
  EXPECT_EQ(saving->log, (Log{"setup 7 200000 209901 1000", "attach", "position 928 32 -16"}));
  EXPECT_EQ(overlay->log, (Log{"setup 5 20000 10200 300", "attach", "position 0 0 -15"}));
  EXPECT_EQ(manager->overlayCounter, 30);
}

TEST_F(LoadManagerFixture, TheOverlayPlaysItsMotionsInOrderAndEndsWithAFadeFromBlack) {
  overlay->motion = 300;
  manager->overlayCounter = 30;
  // The fake keeps reporting the end of a motion, so each of the first three updates moves on by
  // one motion: 300 to 100, 200, then 1000.
  overlay->segmentType = kSegmentTypeEnd;
  manager->update();
  manager->update();
  EXPECT_EQ(overlay->log, (Log{"motion 100", "frame 0", "motion 200", "frame 0"}));
  // The fade has not begun after two motion changes; it comes with the third.
  EXPECT_EQ(g_screenFade.step, -1);
  manager->update();
  EXPECT_EQ(overlay->log,
            (Log{"motion 100", "frame 0", "motion 200", "frame 0", "motion 1000", "frame 0", "position 0 0 -0.42"}));
  // Opaque black at once, then towards transparent black over 60 frames at depth -10.
  EXPECT_EQ(g_screenFade.current, 0xff000000u);
  EXPECT_EQ(g_screenFade.start, 0xff000000u);
  EXPECT_EQ(g_screenFade.target, 0x00000000u);
  EXPECT_EQ(g_screenFade.count, 60);
  EXPECT_FLOAT_EQ(g_screenFade.depth, -10.0f);
  EXPECT_EQ(g_screenFade.priority, 0);
  // The last motion's end changes nothing more.
  manager->update();
  // Two entries from each of the first two changes and three from the last make 7. The overlay
  // still advances in the fourth update().
  EXPECT_EQ(overlay->log.size(), 7u);
  EXPECT_EQ(overlay->advances, 4);
}

TEST_F(LoadManagerFixture, AtAHoldSegmentTheOverlayMovesOneFrameEveryThirtyFrames) {
  overlay->motion = 300;
  overlay->frame = 5.0f;
  manager->overlayCounter = 30;
  overlay->segmentType = kSegmentTypeHold;
  std::vector<int> advancedOn;
  for (int frame = 1; frame <= 90; ++frame) {
    const float before = overlay->frame;
    manager->update();
    // The wait comes before the first move too: frame 5 holds through 29 updates, then moves on
    // updates 30, 60 and 90, ending at 8.
    if (overlay->frame != before) advancedOn.push_back(frame);
  }
  EXPECT_EQ(advancedOn, (std::vector<int>{30, 60, 90}));
  EXPECT_FLOAT_EQ(overlay->frame, 8.0f);
}

TEST_F(LoadManagerFixture, ShowIndicatorRestartsTheOverlay) {
  overlay->motion = 1000;
  overlay->frame = 12.0f;
  manager->showIndicator();
  // Motion 300 is where the sequence begins, so the overlay plays from the start again even after
  // reaching the last motion, 1000.
  EXPECT_EQ(overlay->motion, 300);
  EXPECT_FLOAT_EQ(overlay->frame, 0.0f);
  EXPECT_EQ(manager->overlayCounter, 30);
}

TEST_F(LoadManagerFixture, ClearDeletesQueuedItemsUnfinishedAndReleasesTheIndicators) {
  FakeIndicator stage("stage");
  // One fake stands for all three stage marks, so a draw through any of them would show in its
  // count.
  manager->registerStageMarks(&stage, &stage, &stage);
  item(1, "running", kLoadKindFile, 1000);
  item(3, "waiting", kLoadKindFile, 1);
  manager->update();
  manager->clear();
  // The running item is deleted without finish(), and the waiting one was never started because
  // queue 1 held it back.
  EXPECT_EQ(log, (Log{"running.start", "running.pending", "running.deleted", "waiting.deleted"}));
  EXPECT_TRUE(manager->isIdle());
  // init() was not called here, so the release is the sole entry in each log.
  for (FakeIndicator* fake : {loading, saving, overlay}) EXPECT_EQ(fake->log, Log{"release"}) << fake->name;
  // The stage marks are forgotten: flag 940 now draws nothing.
  g_saveData.flags[940] = 1;
  manager->drawOverlay();
  EXPECT_EQ(stage.marks, 0);
}

}  // namespace
