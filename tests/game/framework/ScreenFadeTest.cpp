/*
 * Checks the colour fade: the per-channel blend, the step-by-step run to a target colour, and the
 * priority rule that decides whether a new fade may replace the current one. A start call sets up
 * a record and each update call then moves it one step, so the tests count updates to know which
 * colour to expect. Most of them work on the global g_screenFade, while the last passes its own
 * record to the general functions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/framework/ScreenFade.h"

using namespace Tavrin;

namespace {

// g_screenFade outlives a single test, so it is reset on both sides; otherwise a leftover colour
// or priority would change the next start.
struct ScreenFadeFixture : testing::Test {
  ScreenFadeFixture() { screenFadeReset(); }
  ~ScreenFadeFixture() override { screenFadeReset(); }
  static int alpha() { return static_cast<int>(g_screenFade.current >> 24); }
};

TEST(LerpArgb, EachChannelIsCutTowardZeroAndKeptToItsByte) {
  struct Case {
    std::uint32_t a, b;
    double t;
    std::uint32_t expected;
  };
  // In the fourth row alpha is 63.75 -> 0x3f, red 255 - 63.75 = 191.25 -> 0xbf, green 0x3f and
  // blue 128 - 32 = 96 -> 0x60.
  const Case cases[] = {
      {0x00000000u, 0xff000000u, 0.5, 0x7f000000u},  // 127.5 -> 127
      {0xff000000u, 0x00000000u, 0.5, 0x7f000000u},  // 255 - 127.5 = 127.5 -> 127
      {0x10203040u, 0x10203040u, 0.3, 0x10203040u},
      {0x00ff0080u, 0xff00ff00u, 0.25, 0x3fbf3f60u},  // each channel on its own
      {0x00000000u, 0x000000ffu, 1.0, 0x000000ffu},
      {0x000000ffu, 0x00000000u, 0.999, 0x00000000u},  // 0.255 -> 0
  };
  for (const Case& c : cases) EXPECT_EQ(lerpArgb(c.a, c.b, c.t), c.expected) << std::hex << c.expected;
}

TEST_F(ScreenFadeFixture, ThirtyPairsOfFramesReachOpaqueBlackAfterSixtyFrames) {
  screenFadeStart(0xff000000u, 30, -10.0f, 0);
  std::vector<int> alphas;
  for (int frame = 1; frame <= 60; ++frame) {
    screenFadeUpdate();
    alphas.push_back(alpha());
  }
  EXPECT_EQ(alphas[0], 4);     // 255 / 60 = 4.25
  EXPECT_EQ(alphas[1], 8);     // 8.5
  EXPECT_EQ(alphas[29], 127);  // halfway
  EXPECT_EQ(alphas[58], 250);  // 250.75
  EXPECT_EQ(alphas[59], 255);
  for (std::size_t i = 1; i < alphas.size(); ++i) EXPECT_GE(alphas[i], alphas[i - 1]);
  EXPECT_EQ(g_screenFade.current, 0xff000000u);
  // A step of -1 marks an idle record.
  EXPECT_EQ(g_screenFade.step, -1);
  EXPECT_EQ(g_screenFade.priority, 0);
  // A finished fade keeps its colour.
  screenFadeUpdate();
  EXPECT_EQ(g_screenFade.current, 0xff000000u);
}

TEST_F(ScreenFadeFixture, ALowerPriorityIsIgnoredWhileAFadeRunsAndAnEqualOrHigherOneReplacesIt) {
  struct Case {
    std::uint16_t priority;
    bool accepted;
  };
  const Case cases[] = {{3, false}, {0, false}, {5, true}, {6, true}};
  for (const Case& c : cases) {
    // Without this reset, the fade accepted in one case would carry over into the next.
    screenFadeReset();
    screenFadeStart(0xff000000u, 10, 1.0f, 5);
    screenFadeUpdate();
    screenFadeStart(0x80ffffffu, 20, 2.0f, c.priority);
    EXPECT_EQ(g_screenFade.target == 0x80ffffffu, c.accepted) << c.priority;
    // The count is twice the duration passed in, so 40 belongs to the new fade and 20 to the one
    // already running.
    EXPECT_EQ(g_screenFade.count, c.accepted ? 40 : 20);
  }
}

TEST_F(ScreenFadeFixture, AnImmediateFadeLeavesTheRecordIdleButKeepsItsPriority) {
  screenFadeStart(0xff000000u, 0, -10.0f, 5);
  EXPECT_EQ(g_screenFade.current, 0xff000000u);
  EXPECT_EQ(g_screenFade.start, 0xff000000u);
  EXPECT_EQ(g_screenFade.step, -1);
  EXPECT_EQ(g_screenFade.count, -1);
  EXPECT_EQ(g_screenFade.priority, 5);
  screenFadeUpdate();
  EXPECT_EQ(g_screenFade.priority, 5);
  // Priority 4 is refused although nothing is running, because the 5 left by the immediate fade
  // still counts; an equal 5 then gets through and starts at step 0.
  screenFadeStart(0x00000000u, 10, -10.0f, 4);
  EXPECT_EQ(g_screenFade.current, 0xff000000u);
  EXPECT_EQ(g_screenFade.step, -1);
  screenFadeStart(0x00000000u, 10, -10.0f, 5);
  EXPECT_EQ(g_screenFade.step, 0);
}

TEST_F(ScreenFadeFixture, AFadeStartsFromTheColourOnScreenAndEndingAtAlphaZeroHidesTheBox) {
  screenFadeStart(0xff000000u, 2, 0.0f, 0);
  screenFadeUpdate();
  screenFadeUpdate();  // 2 of 4 steps: alpha 127
  const std::uint32_t midway = g_screenFade.current;
  EXPECT_EQ(midway, 0x7f000000u);
  screenFadeStart(0x00000000u, 1, 0.0f, 0);
  EXPECT_EQ(g_screenFade.start, midway);
  screenFadeUpdate();
  EXPECT_EQ(g_screenFade.current, 0x3f000000u);  // 127 - 63.5 = 63.5 -> 63
  screenFadeUpdate();
  EXPECT_EQ(alpha(), 0);
}

TEST_F(ScreenFadeFixture, TheStageTintFollowsTheSameRules) {
  // A fresh record starts from colour 0, so the first of its two steps gives 127 in both alpha and
  // blue.
  stcScreenFade tint;
  fadeStart(tint, 0xff0000ffu, 1, 3.0f, 2);
  fadeUpdate(tint);
  EXPECT_EQ(tint.current, 0x7f00007fu);
  fadeUpdate(tint);
  EXPECT_EQ(tint.current, 0xff0000ffu);
  EXPECT_EQ(g_screenFade.current, 0u);  // the screen fade is untouched
}

}  // namespace
