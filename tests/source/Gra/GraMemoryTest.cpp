// Graphics memory: the once heap, the delayed free and the texture reference count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "source/Core/Core.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Task.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/base/GraDelayFreeMgr.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "tests/support/TestSupport.h"

namespace {

using Dovk::Gra::CGraDelayFreeMgr;
using Dovk::Gra::CGraOnceHeap;
using Dovk::Gra::CGraTexMgr;
using Dovk::Gra::CGraTexWin;

// Checks how graphics memory and textures outlast the frame that let go of them, through the
// singletons that hold them. The once heap hands out memory by moving a cursor and takes its areas
// in turn at each flip; the delayed free holds a block through two steps; a texture whose count
// falls to 0 waits as a task that CTaskMgr runs once a frame. The tests make the singletons they
// need and release them at the end, and time passes by calls to flip, step or run.
struct OnceHeapTest : testing::Test {
  OnceHeapTest() { CGraOnceHeap::create(1, 1); }
  ~OnceHeapTest() override { CGraOnceHeap::release(); }
  CGraOnceHeap& heap() { return *CGraOnceHeap::s_singleton; }
};

TEST_F(OnceHeapTest, RequestsAreAlignedAndRoundedToTheAlignment) {
  // memalign takes the alignment first and the byte count second.
  auto* first = static_cast<std::uint8_t*>(heap().memalign(16, 1));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 16, 0u);
  EXPECT_EQ(heap().used(), 16u);
  auto* second = static_cast<std::uint8_t*>(heap().memalign(32, 8));
  EXPECT_EQ(second - first, 32);  // 16 rounded up to 32
  // The 8 bytes take up 32, the alignment of their request, so the cursor goes from 32 to 64.
  EXPECT_EQ(heap().used(), 64u);
}

TEST_F(OnceHeapTest, FullAreaFailsForTheRestOfTheFrameUntilTheNextFlip) {
  testsupport::DebugCapture capture;
  const std::uint64_t size = heap().heapSize();
  ASSERT_EQ(size, 1u << 20);
  // Leaves 16 bytes: 1048576 - 16 = 1048560 is a multiple of 16, so no rounding is added.
  ASSERT_NE(heap().memalign(16, static_cast<std::uint32_t>(size - 16)), nullptr);
  EXPECT_NE(heap().memalign(16, 16), nullptr);  // ends exactly at the size
  EXPECT_EQ(heap().memalign(1, 1), nullptr);    // one byte beyond
  EXPECT_EQ(heap().memalign(1, 1), nullptr);    // and everything after it
  EXPECT_NE(capture.text().find("used_<=heapSize_\n... is false."), std::string::npos);
  heap().flip(true);
  EXPECT_NE(heap().memalign(1, 1), nullptr);
  // Refused requests move the cursor too: 1048576 + 1 + 1. So a small request cannot slip in after
  // a refusal, and the area stays full until the flip.
  EXPECT_EQ(heap().maxUsed(), size + 2);
}

// A frame that asks for more than the area, frame after frame, is reported once at its first
// refusal and once more with the count when a frame has room again: two lines, not one a request.
TEST_F(OnceHeapTest, AnAreaFullFrameAfterFrameIsReportedOnceWithItsCount) {
  testsupport::DebugCapture capture;
  const auto size = static_cast<std::uint32_t>(heap().heapSize());
  for (int frame = 0; frame < 4; ++frame) {
    // Takes the whole area, so the 100 requests after it are refused; four such frames make the
    // 400 in the report.
    ASSERT_NE(heap().memalign(16, size), nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(heap().memalign(16, 16), nullptr);
    heap().flip(true);
  }
  // A frame with room ends the run of full ones; the text is read after its flip.
  EXPECT_NE(heap().memalign(16, 16), nullptr);
  heap().flip(true);
  const std::string text = capture.text();
  std::size_t reports = 0;
  // The search goes on one character past each hit, so an occurrence counts once.
  for (std::size_t at = text.find("used_<=heapSize_"); at != std::string::npos;
       at = text.find("used_<=heapSize_", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 1u) << text;
  EXPECT_NE(text.find("CGraOnceHeap: the Iomap area was full in 4 frames, 400 requests refused\n"), std::string::npos)
      << text;
}

TEST_F(OnceHeapTest, SysAreaHasItsOwnCursorAndReport) {
  testsupport::DebugCapture capture;
  ASSERT_NE(heap().memalignSys(32, 100), nullptr);
  // 100 rounded up to a multiple of 32 is 128, and the cursor of the other area stays at 0.
  EXPECT_EQ(heap().usedSys(), 128u);
  EXPECT_EQ(heap().used(), 0u);
  // 128 bytes are taken already, so a request for the whole area cannot fit.
  EXPECT_EQ(heap().memalignSys(16, static_cast<std::uint32_t>(heap().heapSizeSys())), nullptr);
  EXPECT_NE(capture.text().find("usedSys_<=heapSizeSys_"), std::string::npos);
}

// What one frame was given is not handed out again during the two frames after it. The equal
// pointers at the end also show that a flip puts the cursor of the area it takes up back to the
// start.
TEST_F(OnceHeapTest, APointerComesBackOnlyAfterThreeFlips) {
  void* frame0 = heap().memalign(16, 64);
  heap().flip(true);
  void* frame1 = heap().memalign(16, 64);
  heap().flip(true);
  void* frame2 = heap().memalign(16, 64);
  heap().flip(true);
  void* frame3 = heap().memalign(16, 64);
  EXPECT_NE(frame0, frame1);
  EXPECT_NE(frame1, frame2);
  EXPECT_NE(frame0, frame2);
  EXPECT_EQ(frame0, frame3);
}

TEST(GraDelayFree, ABlockSurvivesTwoStepsAndIsFreedByTheThird) {
  CGraDelayFreeMgr::create();
  CGraDelayFreeMgr& manager = *CGraDelayFreeMgr::s_singleton;
  // From add on the block is the manager's to free; the test must not free it as well.
  void* block = cv::memory::alloc(64, 16);
  manager.add(nullptr);  // ignored
  manager.add(block);
  // No step has run since add, so this is the slot that holds the block; three steps lead round to
  // it again.
  const int slot = manager.currentSlot();
  EXPECT_EQ(manager.count(slot), 1);
  manager.step();
  manager.step();
  EXPECT_EQ(manager.count(slot), 1);  // still held, not freed
  manager.step();
  EXPECT_EQ(manager.currentSlot(), slot);
  EXPECT_EQ(manager.count(slot), 0);  // freed (the leak checker sees it was)
  CGraDelayFreeMgr::release();
}

// The last release of a texture puts a task into CTaskMgr, so the task manager is made first and
// released last.
struct TextureCountTest : testing::Test {
  TextureCountTest() {
    Dovk::Core::CTaskMgr::create();
    CGraTexMgr::create();
  }
  ~TextureCountTest() override {
    CGraTexMgr::release();
    Dovk::Core::CTaskMgr::release();
  }
  CGraTexMgr& textures() { return *CGraTexMgr::s_singleton; }
  // One run is one frame of a texture's countdown.
  void frame() { Dovk::Core::CTaskMgr::s_singleton->run(); }
};

// allocTexture gives a texture with a count of 0, so two retains make 2 and the releases answer 1
// and then 0. The countdown starts at 0: nine runs leave the texture in use, the tenth frees it
// and removes the task.
TEST_F(TextureCountTest, LastReleaseFreesTheTextureOnTheTenthFrame) {
  CGraTexWin* texture = textures().allocTexture();
  ASSERT_NE(texture, nullptr);
  CGraTexWin::retain(texture);
  CGraTexWin::retain(texture);
  EXPECT_EQ(CGraTexWin::release(texture), 1);
  EXPECT_EQ(Dovk::Core::CTaskMgr::s_singleton->count(), 0);
  EXPECT_EQ(CGraTexWin::release(texture), 0);
  ASSERT_EQ(Dovk::Core::CTaskMgr::s_singleton->count(), 1);
  EXPECT_EQ(Dovk::Core::CTaskMgr::s_singleton->at(0)->priority(), 0x8000);
  for (int i = 0; i < 9; ++i) frame();
  EXPECT_EQ(textures().inUse(), 1);
  frame();
  EXPECT_EQ(textures().inUse(), 0);
  EXPECT_EQ(Dovk::Core::CTaskMgr::s_singleton->count(), 0);
  // The high water mark does not fall when the texture is freed.
  EXPECT_EQ(textures().highWater(), 1);
}

// Retained after 5 of the 10 frames, the texture must outlive the countdown and the task must go.
// A task left behind would join the one from the later release and free the same texture twice.
TEST_F(TextureCountTest, RetainDuringTheCountdownKeepsTheTextureAndALaterReleaseFreesItOnce) {
  CGraTexWin* texture = textures().allocTexture();
  CGraTexWin* other = textures().allocTexture();
  CGraTexWin::retain(texture);
  EXPECT_EQ(CGraTexWin::release(texture), 0);
  for (int i = 0; i < 5; ++i) frame();
  CGraTexWin::retain(texture);  // taken up again before the tenth frame
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(textures().inUse(), 2);
  EXPECT_EQ(Dovk::Core::CTaskMgr::s_singleton->count(), 0);
  EXPECT_EQ(CGraTexWin::release(texture), 0);
  ASSERT_EQ(Dovk::Core::CTaskMgr::s_singleton->count(), 1);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(textures().inUse(), 1);  // freed once: the other texture is still counted
  // The freed object is the next one handed out.
  EXPECT_EQ(textures().allocTexture(), texture);
  EXPECT_NE(other, texture);
}

// The count does not fall below 0. A release at 0 starts no countdown, or a texture not yet
// retained would vanish ten frames later.
TEST_F(TextureCountTest, ReleaseOfNothingChangesNothing) {
  CGraTexWin* texture = textures().allocTexture();
  EXPECT_EQ(CGraTexWin::release(texture), 0);  // count already 0
  EXPECT_EQ(CGraTexWin::release(nullptr), 0);
  EXPECT_EQ(Dovk::Core::CTaskMgr::s_singleton->count(), 0);
  EXPECT_EQ(textures().inUse(), 1);
}

// With releaseAtOnce_ set the last release frees directly, without a task or the ten frames.
TEST_F(TextureCountTest, ReleaseAtOnceGivesTheObjectBackImmediately) {
  CGraTexWin* texture = textures().allocTexture();
  texture->releaseAtOnce_ = true;
  CGraTexWin::retain(texture);
  EXPECT_EQ(CGraTexWin::release(texture), 0);
  EXPECT_EQ(textures().inUse(), 0);
  EXPECT_EQ(Dovk::Core::CTaskMgr::s_singleton->count(), 0);
}

// The pool makes its objects a chunk at a time as textures are asked for: a stage's dozen textures
// touch one chunk of objects, and every object keeps its place while the pool grows.
TEST_F(TextureCountTest, ThePoolMakesObjectsAsTexturesAreAskedFor) {
  EXPECT_EQ(textures().poolObject(0), nullptr);
  std::vector<CGraTexWin*> taken;
  for (int i = 0; i < 13; ++i) taken.push_back(textures().allocTexture());
  EXPECT_EQ(textures().poolObject(0), taken[0]);
  EXPECT_EQ(textures().poolObject(12), taken[12]);
  EXPECT_EQ(textures().poolObject(CGraTexMgr::kChunkSize), nullptr);
  // Goes on from 13 through kChunkSize, which makes kChunkSize + 1 textures, so the last one is
  // the first object of the second chunk.
  for (int i = 13; i <= CGraTexMgr::kChunkSize; ++i) taken.push_back(textures().allocTexture());
  EXPECT_EQ(textures().poolObject(CGraTexMgr::kChunkSize), taken.back());
  // Growing does not move the first chunk, so texture pointers already handed out stay good.
  EXPECT_EQ(textures().poolObject(0), taken[0]);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_TRUE(textures().inPool(taken[i]));
    EXPECT_EQ(taken[i]->poolIndex_, i);
  }
  CGraTexWin outside;
  EXPECT_FALSE(textures().inPool(&outside));
}

TEST_F(TextureCountTest, ExhaustedPoolAnswersNullUntilATextureIsFreed) {
  testsupport::DebugCapture capture;
  std::vector<CGraTexWin*> taken;
  for (int i = 0; i < CGraTexMgr::kPoolSize; ++i) taken.push_back(textures().allocTexture());
  EXPECT_EQ(textures().allocTexture(), nullptr);
  EXPECT_NE(capture.text().find(":bad route!"), std::string::npos);
  // A release at count 0 does nothing, so the texture is retained first to give the release a
  // count to bring down.
  CGraTexWin::retain(taken[5]);
  CGraTexWin::release(taken[5]);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(textures().allocTexture(), taken[5]);
}

}  // namespace
