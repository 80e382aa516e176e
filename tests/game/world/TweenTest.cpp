/*
 * Exercises the frame counter, the power curve that turns a frame into a share of the way, and the
 * float, integer, vector and colour tweens that combine the two. With an end frame above zero, a
 * tween's first update yields the start value, so n whole frames at normal pace take n + 1
 * successful updates before one returns false. Pace comes from the global time channels, whose
 * factors the tests set directly. The fixture resets those channels before each test and restores
 * them afterwards, so no factor leaks into the next one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/world/FrameCounter.h"
#include "game/world/TimeChannels.h"
#include "game/world/Transition.h"
#include "tests/game/world/WorldTestSupport.h"

namespace Tavrin {
namespace {

using TweenFixture = TimeChannelFixture;

TEST_F(TweenFixture, PlainCounterRunsToItsEndFrameAndStops) {
  stcFrameCounter counter;
  counter.endFrame = 3.0f;
  counter.running = true;
  std::vector<float> frames;
  std::vector<bool> crossedTwo;
  for (int i = 0; i < 6; ++i) {
    counter.step();
    frames.push_back(counter.frame);
    crossedTwo.push_back(counter.crossedFrame(2));
  }
  // Crossing is an event, not a state: frame 2 counts only on the step that arrives there. From
  // the third step on the counter is held at 3, and stepping it once stopped returns false.
  EXPECT_EQ(frames, (std::vector<float>{1, 2, 3, 3, 3, 3}));
  EXPECT_EQ(crossedTwo, (std::vector<bool>{false, true, false, false, false, false}));
  EXPECT_FALSE(counter.running);
  EXPECT_FALSE(counter.step());
}

TEST_F(TweenFixture, ACounterStartedCrossedHoldsItsStartFrameAtOnceAndRunsWithoutEnd) {
  g_timeChannels[TIME_CHANNEL_B].factor = 2.0f;
  stcFrameCounter counter;
  // The end frame, the switched-off channel and the stale previous frame are deliberately wrong
  // for the new run, so the checks below show that startCrossed replaces what an earlier run left
  // behind.
  counter.endFrame = 5.0f;
  counter.useChannel = false;
  counter.previousFrame = 9.0f;
  counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B], 4.0f);
  EXPECT_TRUE(counter.running);
  EXPECT_TRUE(counter.useChannel);
  EXPECT_EQ(counter.previousFrame, 0.0f);
  EXPECT_TRUE(counter.crossedFrame(4)) << "a check of its start frame holds before any step";
  for (int i = 0; i < 40; ++i) counter.step();
  // The channel product of 2 gives steps of 1 / 2, so 40 steps add 20 to the start frame 4.
  EXPECT_FLOAT_EQ(counter.frame, 24.0f) << "half a frame a step on the channel, past the old end";
  EXPECT_TRUE(counter.running);
}

TEST_F(TweenFixture, CounterOnAChannelAdvancesByTheInverseOfItsProduct) {
  struct Case {
    float gameFactor, factorB;
    float expectedAfterEight;
    int crossings;
  };
  // The step is 1 / (game factor x factor B): 1 x 4 and 2 x 2 both give 0.25, so eight steps reach
  // frame 2 and pass two whole frames. A factor of 0 at either level stops the counter instead of
  // dividing by zero.
  const Case cases[] = {{1.0f, 4.0f, 2.0f, 2}, {2.0f, 2.0f, 2.0f, 2}, {1.0f, 0.0f, 0.0f, 0}, {0.0f, 4.0f, 0.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factorB);
    g_timeChannels[TIME_CHANNEL_GAME].factor = c.gameFactor;
    g_timeChannels[TIME_CHANNEL_B].factor = c.factorB;
    stcFrameCounter counter;
    counter.channel = &g_timeChannels[TIME_CHANNEL_B];
    // A negative end frame means no end, so only the channel decides how far the eight steps get.
    counter.endFrame = -1.0f;
    counter.running = true;
    int crossings = 0;
    // A step returns true only when it reaches a new whole frame; with steps of 0.25 that is the
    // fourth and the eighth.
    for (int i = 0; i < 8; ++i) crossings += counter.step() ? 1 : 0;
    EXPECT_FLOAT_EQ(counter.frame, c.expectedAfterEight);
    EXPECT_EQ(crossings, c.crossings);
  }
  // Without use of its channel a counter counts plain frames.
  stcFrameCounter counter;
  counter.channel = &g_timeChannels[TIME_CHANNEL_B];
  counter.useChannel = false;
  counter.endFrame = -1.0f;
  counter.running = true;
  counter.step();
  EXPECT_FLOAT_EQ(counter.frame, 1.0f);
}

TEST_F(TweenFixture, ShareFollowsThePowerCurve) {
  EXPECT_FLOAT_EQ(transitionShare(5.0f, 10.0f, 0.0f), 0.5f);
  // The base of the powers is 1 + curve. Curve 1 gives base 2 and 31 / 1023, about 0.03 at half
  // time, a slow start; curve -0.5 gives base 0.5 and about 0.97, a fast one. Curve 0 would divide
  // 0 by 0 in this formula and has to come out linear.
  EXPECT_NEAR(transitionShare(5.0f, 10.0f, 1.0f), (1.0 - 32.0) / (1.0 - 1024.0), 1e-6);
  EXPECT_NEAR(transitionShare(5.0f, 10.0f, -0.5f), (1.0 - std::pow(0.5, 5)) / (1.0 - std::pow(0.5, 10)), 1e-6);
  // An end frame of zero counts as already reached, while a negative one never leaves the start
  // value.
  EXPECT_EQ(transitionShare(3.0f, 0.0f, 1.0f), 1.0f);
  EXPECT_EQ(transitionShare(3.0f, -1.0f, 1.0f), 0.0f);
}

TEST_F(TweenFixture, LongPowerCurveStaysFinite) {
  // 2^600 overflows a float (and 9^400 a double); the share must still run from 0 to 1.
  const struct { float curve, end; } cases[] = {{1.0f, 600.0f}, {8.0f, 400.0f}, {-0.9f, 5000.0f}, {-3.0f, 200.5f}};
  // The bases here are 2, 9, 0.1 and -2. Only curves above -1 have to rise steadily; for the last
  // one the loop asks just for finite values.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.curve);
    float previous = -1.0f;
    for (float f = 0.0f; f <= c.end; f += c.end / 50.0f) {
      const float share = transitionShare(f, c.end, c.curve);
      ASSERT_TRUE(std::isfinite(share)) << "frame " << f;
      if (c.curve > -1.0f) {
        EXPECT_GE(share, previous);
        previous = share;
      }
    }
    if (c.curve > -1.0f) {
      // The loop adds up rounded fiftieths and may miss the exact end frame, so both ends are
      // checked on their own.
      EXPECT_NEAR(transitionShare(0.0f, c.end, c.curve), 0.0f, 1e-6f);
      EXPECT_NEAR(transitionShare(c.end, c.end, c.curve), 1.0f, 1e-5f);
    }
  }
}

TEST_F(TweenFixture, TweenWritesItsValueUntilTheEndFrameAndThenStops) {
  clsTransition<float> tween;
  float out = -1.0f;
  tween.output = &out;
  tween.start = 10.0f;
  tween.end = 20.0f;
  tween.counter.endFrame = 4.0f;
  tween.counter.running = true;
  std::vector<float> written;
  while (tween.update()) written.push_back(out);
  // Each of the four frames adds 10 / 4 = 2.5. The update that writes 20 still returns true, and
  // only the one after it reports the stop.
  EXPECT_EQ(written, (std::vector<float>{10.0f, 12.5f, 15.0f, 17.5f, 20.0f}));
  EXPECT_FALSE(tween.update());
}

TEST_F(TweenFixture, TweenWithEndFrameZeroSetsTheEndValueAtOnce) {
  clsTransition<clsVector3> tween;
  EXPECT_EQ(tween.current.w, 1.0f);
  tween.start = clsVector3{1.0f, 2.0f, 3.0f, 1.0f};
  // The end's w of 9 is there to show that the tween moves x, y and z only and leaves w at 1.
  tween.end = clsVector3{5.0f, 6.0f, 7.0f, 9.0f};
  tween.counter.running = true;
  EXPECT_TRUE(tween.update());
  EXPECT_EQ(tween.current.x, 5.0f);
  EXPECT_EQ(tween.current.z, 7.0f);
  EXPECT_EQ(tween.current.w, 1.0f);
  EXPECT_FALSE(tween.update());
}

TEST_F(TweenFixture, IntegerAndColourTweensCutTowardZero) {
  clsTransition<unsigned int> number;
  number.start = 0;
  number.end = 3;
  number.counter.endFrame = 2.0f;
  number.counter.running = true;
  // The first update writes the value of frame 0 and the second that of frame 1, half of the way
  // to 3.
  number.update();
  number.update();
  EXPECT_EQ(number.current, 1u);  // 1.5 cut

  clsTransitionColor colour;
  colour.start = 0x00FF0010u;
  colour.end = 0xFF000011u;
  colour.counter.endFrame = 2.0f;
  colour.counter.running = true;
  colour.update();
  colour.update();
  // Each byte alone: 0x10->0x11 gives 0x10 (16.5 cut), 0x00->0x00, 0xFF->0x00 gives 0x7F, 0x00->0xFF 0x7F.
  EXPECT_EQ(colour.current, 0x7F7F0010u);
}

// Steps of 1 / 3, 1 / 5 or 1 / 12 do not add up to the end frame exactly. The last update must
// write the end value itself, nothing beyond it may ever be written, and the counter stops on the
// end frame.
TEST_F(TweenFixture, TweensOnSlowedChannelsEndExactlyOnTheirEndValue) {
  struct Case {
    const char* what;
    float gameFactor, factorB;
    int frames;
    float curve;
  };
  const Case cases[] = {
      {"channel B at 3", 1.0f, 3.0f, 10, 0.0f},       {"channel B at 5", 1.0f, 5.0f, 10, 0.0f},
      {"colour mode (12)", 12.0f, 1.0f, 10, 0.0f},    {"colour mode with a curve", 12.0f, 1.0f, 7, 0.5f},
      {"3 with an easing out", 1.0f, 3.0f, 9, -0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_timeChannels[TIME_CHANNEL_GAME].factor = c.gameFactor;
    g_timeChannels[TIME_CHANNEL_B].factor = c.factorB;
    clsTransition<float> number;
    float out = -1.0f;
    number.output = &out;
    number.play(0.0f, 100.0f, c.curve, c.frames, &g_timeChannels[TIME_CHANNEL_B]);
    clsTransitionColor colour;
    colour.play(0x00FF00FFu, 0xFF00FF00u, c.curve, c.frames, &g_timeChannels[TIME_CHANNEL_B]);
    const float product = c.gameFactor * c.factorB;
    // Ten frames at a product of 3 take 30 steps, plus the update that writes the start value: 31.
    const int expectedUpdates = static_cast<int>(std::lround(static_cast<float>(c.frames) * product)) + 1;
    int updates = 0;
    // Keeps the largest value written, since a value that overshot 100 and was then corrected
    // would not show in the final output.
    float highest = 0.0f;
    std::uint32_t lastColour = 0;
    while (number.update()) {
      // The colour tween has the same length, curve and channel, so it must last for exactly as
      // many updates as the number.
      ASSERT_TRUE(colour.update());
      ++updates;
      highest = std::max(highest, out);
      // Each byte moves alone and monotonically: red and blue fall from 255, green and alpha rise.
      const std::uint32_t red = colour.current & 0xFFu, green = colour.current >> 8 & 0xFFu;
      // The first update has no earlier colour to compare with; against the initial 0 the red
      // check would fail.
      if (updates > 1) {
        EXPECT_LE(red, lastColour & 0xFFu);
        EXPECT_GE(green, lastColour >> 8 & 0xFFu);
      }
      lastColour = colour.current;
      // Ends the loop if a tween never stops; one update more than expected is allowed for
      // rounding.
      ASSERT_LE(updates, expectedUpdates + 1);
    }
    EXPECT_FALSE(colour.update());
    EXPECT_EQ(out, 100.0f);
    EXPECT_EQ(highest, 100.0f);
    EXPECT_EQ(lastColour, 0xFF00FF00u);
    EXPECT_EQ(number.counter.frame, static_cast<float>(c.frames));
    // One update a 1 / product step from frame 0 to the end, give or take the one that rounding
    // may add before the end.
    EXPECT_GE(updates, expectedUpdates);
  }
}

// Below -1 the power curve has a base of 0 or less, whose powers change sign from frame to frame
// (and have no value between whole frames). Such curves reach the end at once and stay there.
TEST_F(TweenFixture, CurvesOfMinusOneAndBelowStayInsideTheTween) {
  struct Case {
    float curve;
    float factorB;
  };
  // These give bases of 0, -1, -2 and a huge negative number. The product of 3 adds fractional
  // frames, where a negative base has no real power.
  const Case cases[] = {{-1.0f, 1.0f}, {-2.0f, 1.0f}, {-3.0f, 1.0f}, {-3.0f, 3.0f}, {-1e30f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "curve " << c.curve << " product " << c.factorB);
    g_timeChannels[TIME_CHANNEL_B].factor = c.factorB;
    clsTransitionColor colour;
    colour.play(0x000000FFu, 0x0000FF00u, c.curve, 9, &g_timeChannels[TIME_CHANNEL_B]);
    std::vector<std::uint32_t> written;
    while (colour.update()) written.push_back(colour.current);
    // Guards front() against an empty list and makes sure that at least one value after the start
    // is checked.
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written.front(), 0x000000FFu);
    for (std::size_t i = 1; i < written.size(); ++i) EXPECT_EQ(written[i], 0x0000FF00u) << "update " << i;
  }
}

TEST_F(TweenFixture, TweenOnAStoppedChannelHoldsItsValue) {
  g_timeChannels[TIME_CHANNEL_A].factor = 0.0f;
  clsTransition<float> tween;
  tween.counter.channel = &g_timeChannels[TIME_CHANNEL_A];
  tween.start = 0.0f;
  tween.end = 8.0f;
  tween.counter.endFrame = 8.0f;
  tween.counter.running = true;
  // A fixed count is needed because a tween on a stopped channel keeps returning true, so looping
  // until it ends would never finish.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(tween.update());
  EXPECT_EQ(tween.current, 0.0f);
  EXPECT_EQ(tween.counter.frame, 0.0f);
}

}  // namespace
}  // namespace Tavrin
