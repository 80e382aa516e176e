// A streaming voice's feeder thread refills its buffer while the mixer (here the main thread, as
// the audio thread would) plays it and the main thread pauses, resumes and stops it.
#include <gtest/gtest.h>

#include "source/File/FileModule.h"
#include "source/Sound/SndMgr.h"
#include "source/Sound/win/SndPlayWin.h"
#include "tools/lib/OggWriter.h"

namespace {

using Dovk::Sound::CSndMgr;
using Dovk::Sound::CSndPlayWin;

TEST(SndPlayRace, TheFeederRefillsWhileTheMixerPlaysAndTheMainThreadControlsTheVoice) {
  Dovk::File::initialize(nullptr);
  int window = 0;
  CSndMgr::create(4, 2, 2, &window, false);
  tools::SineTone tone;
  tone.channels = 1;
  tone.rate = 8000;
  tone.frames = 12000;
  tone.comments = {"USING_BGM=1", "LOOPSTART=2000", "LOOPLENGTH=6000"};
  const std::vector<std::uint8_t> ogg = tools::encodeSineOgg(tone);
  Dovk::Sound::SSndMemDesc description;
  description.size = static_cast<std::uint32_t>(ogg.size());
  description.data = ogg.data();
  CSndMgr& manager = *CSndMgr::s_singleton;
  Dovk::Sound::CSndRes* resource = manager.makeFromMemory(description);
  ASSERT_NE(resource, nullptr);
  CSndPlayWin* voice = manager.play(resource, CSndMgr::LIST_NORMAL, 200, true);
  ASSERT_NE(voice, nullptr);
  std::vector<std::int16_t> mixed(2205 * 2);
  for (int round = 0; round < 60; ++round) {
    // 0.05 s of a 44.1 kHz mix passes 0.05 s of the stream's buffer: notifications come often.
    manager.device()->mix(mixed.data(), 2205);
    manager.update();
    if (round % 20 == 10) manager.pauseStreaming();
    if (round % 20 == 12) manager.resumeStreaming();
  }
  EXPECT_EQ(voice->state(), CSndPlayWin::STATE_STREAMING);
  manager.stopAll();
  EXPECT_EQ(voice->state(), CSndPlayWin::STATE_STOPPED);
  resource->release();
  Dovk::Sound::terminate();
  Dovk::File::terminate();
}

}  // namespace
