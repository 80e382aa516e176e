#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/framework/FramePacer.h"
#include "tests/support/TestSupport.h"

using namespace Tavrin;

namespace {

constexpr std::uint64_t kTicksPerMillisecond = 10000;

// The vertical blank the pacer waits for comes 17 ms after the frame's start.
testsupport::FakeCounter* g_counter = nullptr;
std::uint64_t g_frameStart = 0;
int g_waits = 0;
void waitForVBlank() {
  ++g_waits;
  g_counter->set(g_frameStart + 17 * kTicksPerMillisecond);
}

struct Frame {
  int workMs;   // time from the frame start to the end of its drawing
  bool waits;   // the pacer waited for the vertical blank
  bool skip;    // the next frame skips drawing
  float carry;  // lateness carried into the next frame
};

// Runs the frames one after the other on the fake clock and checks each one.
void runFrames(const std::string& what, const std::vector<Frame>& frames) {
  testsupport::FakeCounter counter(1000 * kTicksPerMillisecond);
  g_counter = &counter;
  // The game's own clock, which reads the replaced counter.
  clsFramePacer pacer(gameClockMilliseconds, waitForVBlank);
  pacer.reset();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& frame = frames[i];
    g_frameStart = counter.now();
    g_waits = 0;
    pacer.beginFrame();
    counter.advance(static_cast<std::uint64_t>(frame.workMs) * kTicksPerMillisecond);
    pacer.endFrame();
    SCOPED_TRACE(what + ", frame " + std::to_string(i + 1));
    EXPECT_EQ(g_waits, frame.waits ? 1 : 0);
    EXPECT_EQ(pacer.skipDraw(), frame.skip);
    EXPECT_NEAR(pacer.carry(), frame.carry, 1e-4);
  }
  g_counter = nullptr;
}

TEST(FramePacer, FiveLateFramesSkipFourDrawsAndTheFifthForgetsTheLateness) {
  runFrames("40 ms frames", {
                                {40, false, true, 23.333334f},
                                {40, false, true, 46.666668f},
                                {40, false, true, 70.0f},
                                {40, false, true, 93.33333f},
                                {40, false, false, 0.0f},
                                // Early again: waits for the vertical blank 17 ms after its start.
                                {5, true, false, 0.333334f},
                            });
}

TEST(FramePacer, LatenessIsCarriedOverAndEarlyFramesWaitOnlyWhenTimeIsLeft) {
  runFrames("late, then early", {
                                    {30, false, false, 13.333334f},
                                    // 10 ms, but 13.3 ms behind: no time left, no wait.
                                    {10, false, false, 6.666668f},
                                    // Time left: waits; the 17 ms frame adds to the lateness.
                                    {5, true, false, 7.000002f},
                                    {16, false, false, 6.333336f},  // behind again: no wait
                                });
}

TEST(FramePacer, TheSkipRunEndsWhenTheLatenessFallsBackToAFrame) {
  runFrames("skip runs", {
                             {40, false, true, 23.333334f},
                             {5, false, false, 11.666668f},  // caught up: draws, the run is over
                             {40, false, true, 35.0f},       // a new run of up to four
                             {40, false, true, 58.333336f},
                             {5, false, true, 46.66667f},  // early but still behind: skips
                             {40, false, true, 70.0f},
                             {16, false, false, 0.0f},  // the fifth late frame in a row resets
                         });
}

}  // namespace
