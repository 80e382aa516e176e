// The stores of a ring of streamed buffers, told without a context: which storage a ring asks the
// driver for as what it streams a frame grows and shrinks, and when it writes a store again where
// it is. The device drives a ring the same way (GlDevice.cpp, placeStreamedBuffers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/gfx/gl/GlShareGroup.h"

namespace {

using Ring = platform::gfx::gl::ShareGroup::Ring;

struct RingDriver {
  Ring ring;
  std::uint64_t presents = 0;
  int newStorage = 0;  // calls for new storage

  void take(GLsizeiptr storage) { newStorage += storage != 0 ? 1 : 0; }
  // A draw's bytes placed, as the device places them.
  void place(GLsizeiptr bytes) {
    if (!ring.started || ring.wantsToShrink(presents)) take(ring.moveOn(0, presents));
    if (ring.cursor + bytes > ring.size) take(ring.moveOn(2 * bytes, presents));
    ring.cursor += bytes;
    ring.notePlaced(bytes, presents);
  }
  // Frames of draws of the given size, each frame shown.
  void frames(int count, int draws, GLsizeiptr bytes) {
    for (int frame = 0; frame < count; ++frame) {
      for (int draw = 0; draw < draws; ++draw) place(bytes);
      ++presents;
    }
  }
  GLsizeiptr largestStore() const { return *std::max_element(std::begin(ring.storeSizes), std::end(ring.storeSizes)); }
};

TEST(GlRing, StoresAreSizedByWhatAFrameStreamsAndGiveItBackWhenItStreamsLess) {
  RingDriver driver;
  // An idle stage: four small draws a frame, 3 KB in all.
  driver.frames(2000, 4, 768);
  EXPECT_EQ(driver.largestStore(), Ring::kLeastBytes);
  EXPECT_EQ(driver.newStorage, 3) << "the three stores are made once and written again in place";

  // A busy stage: 3 MB a frame.
  driver.newStorage = 0;
  driver.frames(60, 30, 100 << 10);
  const GLsizeiptr busy = driver.largestStore();
  EXPECT_GE(busy, GLsizeiptr{3} << 20);
  EXPECT_LE(busy, GLsizeiptr{16} << 20);
  const int grown = driver.newStorage;
  driver.frames(60, 30, 100 << 10);
  EXPECT_EQ(driver.newStorage, grown) << "once grown, the stores are written again in place";

  // Back to the idle stage: once the busy frames are out of the ring's memory, its stores are
  // brought down again.
  driver.frames(2 * static_cast<int>(Ring::kUseWindow), 4, 768);
  driver.frames(300, 4, 768);
  EXPECT_LE(driver.largestStore(), 4 * Ring::kLeastBytes);
}

TEST(GlRing, ADrawLargerThanTheRingGetsAStoreOfItsOwnSizeUpToTheMost) {
  struct Case {
    GLsizeiptr draw;
    GLsizeiptr atLeast;
  };
  const Case cases[] = {{Ring::kLeastBytes * 3, Ring::kLeastBytes * 3}, {GLsizeiptr{4} << 20, GLsizeiptr{4} << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    RingDriver driver;
    driver.frames(3, 1, c.draw);
    EXPECT_GE(driver.ring.size, c.atLeast);
    EXPECT_LE(driver.largestStore(), std::max(2 * c.draw, Ring::kMostBytes));
  }
  // Frames that stream more and more never make a store past the most (a draw is at most 4 MiB).
  RingDriver driver;
  driver.frames(200, 64, GLsizeiptr{4} << 20);
  EXPECT_LE(driver.largestStore(), Ring::kMostBytes);
}

}  // namespace
