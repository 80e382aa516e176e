#pragma once
// Shared set-up of the world tests: the time channels and the key map's hook are global, so each
// test starts from a reset and leaves them as it found them.
#include <gtest/gtest.h>

#include <functional>

#include "game/framework/FrameworkHooks.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

class TimeChannelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHook_ = g_frameworkHooks.timeChannelATicked;
    for (int i = 0; i < TIME_CHANNEL_COUNT; ++i) savedChannels_[i] = g_timeChannels[i];
    resetTimeChannels();
  }
  void TearDown() override {
    for (int i = 0; i < TIME_CHANNEL_COUNT; ++i) g_timeChannels[i] = savedChannels_[i];
    g_frameworkHooks.timeChannelATicked = savedHook_;
  }

 private:
  std::function<bool()> savedHook_;
  stcTimeScaleNode savedChannels_[TIME_CHANNEL_COUNT];
};

}  // namespace Tavrin
