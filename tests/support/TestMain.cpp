// The main function of every test binary: headless video and audio unless the caller chose.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/SanitizerDefaults.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
