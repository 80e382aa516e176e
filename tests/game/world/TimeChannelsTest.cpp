/*
 * Checks how a channel's slow-down factor turns into ticks on single frames. A test writes factors
 * into the global g_timeChannels, and updateTimeChannels then runs one frame: a running channel's
 * accumulator grows by the inverse of the product of the factors along its next chain, and a tick
 * takes 1 from it. calcTimeScale gives that product and is also tested alone, with endless, zero,
 * negative and extreme factors. As the channels are global, loops that run frames for several
 * cases reset them before each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/framework/FrameworkHooks.h"
#include "game/world/TimeChannels.h"
#include "tests/game/world/WorldTestSupport.h"

namespace Tavrin {
namespace {

// Runs the given number of frames and lists those, counted from 1, on which the channel ticked.
// The channel has to be an element of g_timeChannels, since updateTimeChannels advances those;
// accumulators go on from where they stood at the call.
std::vector<int> tickFrames(const stcTimeScaleNode& channel, int frames) {
  std::vector<int> ticks;
  for (int frame = 1; frame <= frames; ++frame) {
    updateTimeChannels();
    if (channel.tick) ticks.push_back(frame);
  }
  return ticks;
}

TEST_F(TimeChannelFixture, ResetChainsBothClassesToTheGameChannel) {
  // Factor, link, accumulator and tick are all spoiled first, so a reset that leaves one of them
  // alone is noticed.
  g_timeChannels[TIME_CHANNEL_B].factor = 7.0f;
  g_timeChannels[TIME_CHANNEL_A].next = nullptr;
  g_timeChannels[TIME_CHANNEL_GAME].accumulator = 0.5f;
  g_timeChannels[TIME_CHANNEL_GAME].tick = true;
  resetTimeChannels();
  for (const stcTimeScaleNode& channel : g_timeChannels) {
    EXPECT_EQ(channel.factor, 1.0f);
    EXPECT_EQ(channel.accumulator, 0.0f);
    EXPECT_FALSE(channel.tick);
  }
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_GAME].next, nullptr);
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_A].next, &g_timeChannels[TIME_CHANNEL_GAME]);
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_B].next, &g_timeChannels[TIME_CHANNEL_GAME]);
}

// Factor 5 adds 0.2 a frame and reaches 1 on the fifth. Factor 0.5 adds 2, but the tick is a flag,
// so a frame still has one tick at most. Zero and negative factors stop the channel.
TEST_F(TimeChannelFixture, ChannelTicksOnTheFramesOfItsFactor) {
  struct Case {
    float factor;
    std::vector<int> ticks;  // within the first 36 frames after the reset
  };
  const Case cases[] = {
      {1.0f, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
              19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36}},
      {5.0f, {5, 10, 15, 20, 25, 30, 35}},
      // Twelve float steps of 1/12 stay just below 1: the first tick comes a frame later, and
      // from then on every twelfth frame.
      {12.0f, {13, 25}},
      {0.5f, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
              19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36}},
      {0.0f, {}},
      {-2.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    // Without the reset, what the last case left in the accumulator would shift the first tick of
    // this one.
    resetTimeChannels();
    g_timeChannels[TIME_CHANNEL_B].factor = c.factor;
    EXPECT_EQ(tickFrames(g_timeChannels[TIME_CHANNEL_B], 36), c.ticks);
    // The other class and the game channel keep the normal pace.
    EXPECT_TRUE(g_timeChannels[TIME_CHANNEL_A].tick);
    EXPECT_TRUE(g_timeChannels[TIME_CHANNEL_GAME].tick);
  }
}

// Over 3600 frames factor 5 should give 3600 / 5 = 720 ticks. Rounding may cost or add one, and
// the gaps are checked too, so that a right total cannot hide ticks that bunch together.
TEST_F(TimeChannelFixture, LongRunsKeepTheirTickRate) {
  const struct {
    float factor;
    int ticks;
  } cases[] = {{5.0f, 720}, {12.0f, 300}, {3.0f, 1200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    resetTimeChannels();
    g_timeChannels[TIME_CHANNEL_A].factor = c.factor;
    const std::vector<int> ticks = tickFrames(g_timeChannels[TIME_CHANNEL_A], 3600);
    EXPECT_NEAR(static_cast<int>(ticks.size()), c.ticks, 1);
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      const int gap = ticks[i] - ticks[i - 1];
      EXPECT_NEAR(gap, c.factor, 1.0f) << "between ticks " << i - 1 << " and " << i;
    }
  }
}

// Each frame adds 1 / 0.5 = 2 and the tick takes 1 away, so the accumulator holds 1, 2, 3 and 4
// after the four frames.
TEST_F(TimeChannelFixture, HalfFactorTicksEveryFrameAndItsAccumulatorGrows) {
  g_timeChannels[TIME_CHANNEL_B].factor = 0.5f;
  for (int frame = 1; frame <= 4; ++frame) {
    updateTimeChannels();
    EXPECT_TRUE(g_timeChannels[TIME_CHANNEL_B].tick);
    EXPECT_FLOAT_EQ(g_timeChannels[TIME_CHANNEL_B].accumulator, static_cast<float>(frame));
  }
}

TEST_F(TimeChannelFixture, ProductsFollowTheChain) {
  g_timeChannels[TIME_CHANNEL_GAME].factor = 2.0f;
  g_timeChannels[TIME_CHANNEL_A].factor = 3.0f;
  EXPECT_FLOAT_EQ(calcTimeScale(&g_timeChannels[TIME_CHANNEL_A]), 6.0f);
  // Channel B has its own factor of 1 and shares only the game channel's 2; an empty chain gives
  // 1, the neutral product.
  EXPECT_FLOAT_EQ(calcTimeScale(&g_timeChannels[TIME_CHANNEL_B]), 2.0f);
  EXPECT_FLOAT_EQ(calcTimeScale(nullptr), 1.0f);
  EXPECT_EQ(tickFrames(g_timeChannels[TIME_CHANNEL_A], 18), (std::vector<int>{6, 12, 18}));

  // A stop anywhere stops the chain, also when a later factor is negative.
  g_timeChannels[TIME_CHANNEL_A].factor = 0.0f;
  g_timeChannels[TIME_CHANNEL_GAME].factor = -1.0f;
  EXPECT_EQ(calcTimeScale(&g_timeChannels[TIME_CHANNEL_A]), 0.0f);
  // Multiplied out, -2 and -1 would give a valid factor of 2. The signs must not cancel: a
  // negative factor is a stop by itself.
  g_timeChannels[TIME_CHANNEL_A].factor = -2.0f;
  EXPECT_EQ(calcTimeScale(&g_timeChannels[TIME_CHANNEL_A]), 0.0f);

  struct Case {
    float factorA;
    float factorGame;
    float product;
  };
  // In floats 1e-30 times 1e-30 would round to 0, which means a stop, the very opposite of a fast
  // channel. Products that small are raised to kFastestTimeScale instead: 2^-40 passes unchanged,
  // 2^-41 does not.
  const Case cases[] = {
      {INFINITY, 2.0f, INFINITY},              // endless: a channel that does not advance
      {INFINITY, 0.0f, 0.0f},                  // endless times a stop is no number: a stop
      {0.0f, INFINITY, 0.0f},                  // a stop first
      {1e30f, 1e30f, INFINITY},                // past a float's range
      {1e-30f, 1e30f, 1.0f},                   // in range, whatever the partial products
      {0.5f, 1e-38f, kFastestTimeScale},       // its inverse past a float's range
      {1e-30f, 1e-30f, kFastestTimeScale},     // not rounded to a stop on the way
      {1.0f / 512.0f, 1.0f, 1.0f / 512.0f},    // faster than the frames, within the fastest
      {1.0f / 2048.0f, 1.0f, 1.0f / 2048.0f},  // and far faster
      {1e-4f, 1.0f, 1e-4f},
      {0x1p-40f, 1.0f, 0x1p-40f},           // the fastest
      {0x1p-41f, 1.0f, kFastestTimeScale},  // faster than the fastest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.factorA << " x " << c.factorGame);
    // Both factors are set anew for each case and no frame is run, so no reset is needed here.
    g_timeChannels[TIME_CHANNEL_A].factor = c.factorA;
    g_timeChannels[TIME_CHANNEL_GAME].factor = c.factorGame;
    EXPECT_EQ(calcTimeScale(&g_timeChannels[TIME_CHANNEL_A]), c.product);
  }
}

TEST_F(TimeChannelFixture, StoppedGameChannelStopsEveryChannelAndKeepsTheAccumulators) {
  g_timeChannels[TIME_CHANNEL_A].factor = 4.0f;
  g_timeChannels[TIME_CHANNEL_B].factor = 3.0f;
  // One frame runs before the stop so that the accumulators hold about 1/4 and 1/3; at zero, a
  // stop that cleared them would look the same as one that keeps them.
  updateTimeChannels();
  const float accumulatorA = g_timeChannels[TIME_CHANNEL_A].accumulator;
  const float accumulatorB = g_timeChannels[TIME_CHANNEL_B].accumulator;
  g_timeChannels[TIME_CHANNEL_GAME].factor = 0.0f;
  for (int frame = 0; frame < 10; ++frame) {
    updateTimeChannels();
    for (const stcTimeScaleNode& channel : g_timeChannels) EXPECT_FALSE(channel.tick);
  }
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_A].accumulator, accumulatorA);
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_B].accumulator, accumulatorB);
}

TEST_F(TimeChannelFixture, FactorThatIsNotANumberStopsTheChannelUntilItIsSetAgain) {
  g_timeChannels[TIME_CHANNEL_B].factor = NAN;
  EXPECT_EQ(calcTimeScale(&g_timeChannels[TIME_CHANNEL_B]), 0.0f);
  updateTimeChannels();
  EXPECT_FALSE(g_timeChannels[TIME_CHANNEL_B].tick);
  // A NaN added to the accumulator would stay there through every later sum, and the channel could
  // not tick again after its factor is mended.
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_B].accumulator, 0.0f);
  g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
  updateTimeChannels();
  EXPECT_TRUE(g_timeChannels[TIME_CHANNEL_B].tick);
}

TEST_F(TimeChannelFixture, KeyMapAsksChannelAForItsTicksAfterTheReset) {
  ASSERT_TRUE(g_frameworkHooks.timeChannelATicked);
  // Factor 2 adds a half each frame, so the hook must answer no after the first frame and yes
  // after the second.
  g_timeChannels[TIME_CHANNEL_A].factor = 2.0f;
  updateTimeChannels();
  EXPECT_FALSE(g_frameworkHooks.timeChannelATicked());
  updateTimeChannels();
  EXPECT_TRUE(g_frameworkHooks.timeChannelATicked());
}

}  // namespace
}  // namespace Tavrin
