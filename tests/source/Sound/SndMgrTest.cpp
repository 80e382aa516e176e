#include "source/Sound/SndMgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "source/Core/Debug/cvPrint.h"
#include "source/File/FileMgr.h"
#include "source/File/FileModule.h"
#include "source/Sound/SndText.h"
#include "source/Sound/win/SndPlayWin.h"
#include "tests/source/File/FileTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/OggWriter.h"

namespace {

using Dovk::Sound::CSndMgr;
using Dovk::Sound::CSndPlayWin;
using Dovk::Sound::CSndRes;

class SndMgrTest : public ::testing::Test {
 protected:
  SndMgrTest() {
    Dovk::File::initialize(nullptr);
    CSndMgr::create(8, 4, 4, &window, false);
  }
  ~SndMgrTest() override {
    Dovk::Sound::terminate();
    Dovk::File::terminate();
  }

  CSndRes* openOgg(const tools::SineTone& tone) {
    const std::vector<std::uint8_t> ogg = tools::encodeSineOgg(tone);
    Dovk::Sound::SSndMemDesc description;
    description.size = static_cast<std::uint32_t>(ogg.size());
    description.data = ogg.data();
    return manager().makeFromMemory(description);
  }
  static CSndMgr& manager() { return *CSndMgr::s_singleton; }
  // Level of the left channel over the next frames, as a share of full scale.
  static double pullLevel(std::size_t frames) {
    std::vector<std::int16_t> buffer(frames * 2);
    manager().device()->mix(buffer.data(), frames);
    double sum = 0.0;
    for (std::size_t i = 0; i < frames; ++i) sum += static_cast<double>(buffer[i * 2]) * buffer[i * 2];
    return std::sqrt(sum / static_cast<double>(frames)) / 32768.0;
  }

  int window = 0;
};

TEST_F(SndMgrTest, CommentTagsGiveLoopPointsInBytesAndChooseStreaming) {
  struct Case {
    std::vector<std::string> comments;
    int channels;
    std::uint32_t loopStart;
    std::uint32_t loopLength;
    std::int32_t kind;
    std::uint32_t bufferSize;
  };
  const Case cases[] = {
      {{"LOOPSTART=44100"}, 2, 176400, 0, CSndRes::KIND_MEMORY, 88200 * 4},
      {{"LOOPSTART=100", "LOOPLENGTH=200"}, 1, 200, 400, CSndRes::KIND_MEMORY, 88200 * 2},
      {{"USING_BGM=1"}, 2, 0, 0, CSndRes::KIND_STREAM, 2 * 176400},
      {{"USING_BGM=1", "LOOPSTART=10", "LOOPLENGTH=20"}, 1, 20, 40, CSndRes::KIND_STREAM, 2 * 88200},
      {{"USING_BGM=0"}, 2, 0, 0, CSndRes::KIND_MEMORY, 88200 * 4},
      {{"STREAMING=1"}, 2, 0, 0, CSndRes::KIND_MEMORY, 88200 * 4},
      {{}, 2, 0, 0, CSndRes::KIND_MEMORY, 88200 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comments.empty() ? "none" : c.comments[0]);
    tools::SineTone tone;
    tone.channels = c.channels;
    tone.frames = 88200;
    tone.comments = c.comments;
    CSndRes* resource = openOgg(tone);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->loopStart(), c.loopStart);
    EXPECT_EQ(resource->loopLength(), c.loopLength);
    EXPECT_EQ(resource->kind(), c.kind);
    EXPECT_EQ(resource->totalSize(), 88200u * 2u * static_cast<std::uint32_t>(c.channels));
    ASSERT_NE(resource->buffer(), nullptr);
    EXPECT_EQ(resource->buffer()->size(), c.bufferSize);
    EXPECT_EQ(resource->format().blockAlign(), 2u * static_cast<std::uint32_t>(c.channels));
    resource->release();
  }
  EXPECT_EQ(manager().resourcesInUse(), 0);
}

TEST_F(SndMgrTest, VolumesBecomeHundredthsOfADecibelTakingTheLouder) {
  tools::SineTone tone;
  CSndRes* resource = openOgg(tone);
  CSndPlayWin* voice = manager().play(resource, CSndMgr::LIST_NORMAL, 255, true);
  ASSERT_NE(voice, nullptr);
  struct Case {
    int first;
    int second;
    std::int32_t buffer;
  };
  const Case cases[] = {{255, 0, 0}, {128, 128, -993}, {0, 0, -10000}, {1, 1, -7989}, {0, 64, -1993}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
    voice->setVolume(c.first, c.second);
    EXPECT_EQ(voice->buffer()->volume(), c.buffer);
    EXPECT_EQ(voice->volume(0), c.first);
    EXPECT_EQ(voice->volume(1), c.second);
  }
  resource->release();
}

TEST_F(SndMgrTest, AFadeToNegativeTargetsStopsTheVoiceAfterItsLastFrame) {
  tools::SineTone tone;
  CSndRes* resource = openOgg(tone);
  CSndPlayWin* voice = manager().play(resource, CSndMgr::LIST_NORMAL, 255, true);
  ASSERT_NE(voice, nullptr);
  voice->fade(-1, -1, 30);
  for (int frame = 1; frame <= 29; ++frame) {
    voice->run();
    ASSERT_EQ(voice->state(), CSndPlayWin::STATE_PLAYING_MEMORY) << "frame " << frame;
  }
  voice->run();
  EXPECT_EQ(voice->state(), CSndPlayWin::STATE_STOPPED);
  EXPECT_EQ(resource->cloneCount(), 0);
  resource->release();
}

TEST_F(SndMgrTest, AFadeMovesTheVolumesLinearlyAndHoldsTheTarget) {
  tools::SineTone tone;
  CSndRes* resource = openOgg(tone);
  CSndPlayWin* voice = manager().play(resource, CSndMgr::LIST_NORMAL, 255, true);
  ASSERT_NE(voice, nullptr);
  voice->setVolume(255, 55);
  voice->fade(0, 255, 10);
  const int expectedFirst[] = {229, 204, 178, 153, 127, 102, 76, 51, 25, 0};
  for (int frame = 0; frame < 10; ++frame) {
    voice->run();
    EXPECT_EQ(voice->volume(0), expectedFirst[frame]) << "frame " << frame + 1;
  }
  EXPECT_EQ(voice->volume(1), 255);
  EXPECT_FALSE(voice->fading());
  EXPECT_EQ(voice->state(), CSndPlayWin::STATE_PLAYING_MEMORY);
  // No frames: at once, or a stop with the stop bit.
  voice->fade(100, 50, 0);
  EXPECT_EQ(voice->volume(0), 100);
  EXPECT_EQ(voice->volume(1), 50);
  voice->fade(CSndPlayWin::kFadeStopBit, 0, 0);
  EXPECT_EQ(voice->state(), CSndPlayWin::STATE_STOPPED);
  resource->release();
}

TEST_F(SndMgrTest, AnOnMemorySoundLoopsBetweenItsLoopPoints) {
  // Sound for half a second, then silence; the loop covers 0.25 s to 0.5 s.
  tools::SineTone tone;
  tone.frames = 44100;
  tone.silentFrom = 22050;
  tone.comments = {"LOOPSTART=11025", "LOOPLENGTH=11025"};
  CSndRes* resource = openOgg(tone);
  ASSERT_NE(resource, nullptr);
  CSndPlayWin* voice = manager().play(resource, CSndMgr::LIST_NORMAL, 255, true);
  ASSERT_NE(voice, nullptr);
  for (int chunk = 0; chunk < 20; ++chunk) {
    EXPECT_GT(pullLevel(4410), 0.2) << "chunk " << chunk;
    EXPECT_LT(voice->buffer()->currentPosition(), 22050u * 4u);
    manager().update();
  }
  // Without looping the sound plays to its end and the voice stops.
  voice->stop();
  CSndPlayWin* once = manager().play(resource, CSndMgr::LIST_SHOT, 255, false);
  ASSERT_NE(once, nullptr);
  EXPECT_GT(pullLevel(11025), 0.2);
  pullLevel(22050);
  EXPECT_EQ(pullLevel(11025), 0.0);
  manager().update();
  EXPECT_EQ(once->state(), CSndPlayWin::STATE_STOPPED);
  EXPECT_TRUE(manager().allIdle());
  resource->release();
}

TEST_F(SndMgrTest, AStreamGoesBackToItsLoopStartAtTheLoopEnd) {
  tools::SineTone tone;
  tone.channels = 1;
  tone.frames = 22050;
  tone.frequency = 300.0;
  tone.comments = {"USING_BGM=1", "LOOPSTART=4410", "LOOPLENGTH=4410"};
  CSndRes* resource = openOgg(tone);
  ASSERT_NE(resource, nullptr);
  ASSERT_EQ(resource->kind(), CSndRes::KIND_STREAM);
  std::vector<std::uint8_t> decoded(4410 * 2 * 5);
  EXPECT_EQ(resource->decodeStream(decoded.data(), static_cast<std::uint32_t>(decoded.size())), decoded.size());
  const auto* samples = reinterpret_cast<const std::int16_t*>(decoded.data());
  // Samples 8820.. repeat 4410.., and again at 13230.
  for (std::size_t i = 0; i < 4410; i += 7) {
    ASSERT_NEAR(samples[8820 + i], samples[4410 + i], 2) << i;
    ASSERT_NEAR(samples[13230 + i], samples[4410 + i], 2) << i;
  }
  resource->release();
}

TEST_F(SndMgrTest, AStreamingVoicePlaysFromItsFeederAndStopsIt) {
  tools::SineTone tone;
  tone.frames = 22050;
  tone.comments = {"USING_BGM=1"};
  CSndRes* resource = openOgg(tone);
  ASSERT_NE(resource, nullptr);
  CSndPlayWin* voice = manager().play(resource, CSndMgr::LIST_NORMAL, 255, true);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->state(), CSndPlayWin::STATE_STREAMING);
  // The two halves were filled before the start: the half-second sound, then the sound again.
  EXPECT_GT(pullLevel(22050), 0.2);
  EXPECT_GT(pullLevel(22050), 0.2);
  manager().pauseStreaming();
  EXPECT_EQ(pullLevel(4410), 0.0);
  manager().resumeStreaming();
  EXPECT_TRUE(voice->buffer()->status().looping);
  manager().stopAll();
  EXPECT_EQ(voice->state(), CSndPlayWin::STATE_STOPPED);
  EXPECT_EQ(pullLevel(4410), 0.0);
  resource->release();
}

TEST_F(SndMgrTest, APausedStreamingVoiceOutlivesUpdatesOnEitherListAndPlaysOnWhenResumed) {
  tools::SineTone tone;
  tone.frames = 22050;
  tone.comments = {"USING_BGM=1"};
  for (std::int32_t list : {CSndMgr::LIST_SHOT, CSndMgr::LIST_NORMAL}) {
    SCOPED_TRACE(list);
    CSndRes* resource = openOgg(tone);
    ASSERT_NE(resource, nullptr);
    CSndPlayWin* voice = manager().play(resource, list, 255, true);
    ASSERT_NE(voice, nullptr);
    EXPECT_GT(pullLevel(4410), 0.2);
    manager().pauseStreaming();
    for (int update = 0; update < 3; ++update) manager().update();
    EXPECT_EQ(voice->state(), CSndPlayWin::STATE_STREAMING);
    EXPECT_EQ(pullLevel(4410), 0.0);
    manager().resumeStreaming();
    EXPECT_GT(pullLevel(4410), 0.2);
    voice->stop();
    resource->release();
  }
}

// Sound for 1.5 s, then silence; the loop covers 0.25 s to 1.5 s, so a stream that honours it
// never reaches the silence. The mixer is pulled a quarter second at a time; each time the cursor
// passes a half of the two-second buffer, the test waits for the feeder to refill that half, as
// the audio thread's pace would leave it time to.
TEST_F(SndMgrTest, TheFeederRefillsAStreamOverItsLoopPoints) {
  tools::SineTone tone;
  tone.frames = 88200;
  tone.silentFrom = 66150;
  tone.comments = {"USING_BGM=1", "LOOPSTART=11025", "LOOPLENGTH=55125"};
  CSndRes* resource = openOgg(tone);
  ASSERT_NE(resource, nullptr);
  CSndPlayWin* voice = manager().play(resource, CSndMgr::LIST_NORMAL, 255, true);
  ASSERT_NE(voice, nullptr);
  std::int32_t fed = 2;
  EXPECT_EQ(voice->feedCount(), fed);
  for (int chunk = 0; chunk < 24; ++chunk) {
    EXPECT_GT(pullLevel(11025), 0.2) << "quarter second " << chunk;
    if ((chunk + 1) % 4 != 0) continue;
    ++fed;
    const auto limit = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
    while (voice->feedCount() < fed && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_EQ(voice->feedCount(), fed) << "second " << (chunk + 1) / 4;
  }
  voice->stop();
  resource->release();
}

TEST_F(SndMgrTest, PoolsGiveNullWhenEmpty) {
  tools::SineTone tone;
  tone.frames = 441;
  std::vector<CSndRes*> resources;
  for (int i = 0; i < 4; ++i) resources.push_back(openOgg(tone));
  for (CSndRes* resource : resources) ASSERT_NE(resource, nullptr);
  EXPECT_EQ(openOgg(tone), nullptr);
  EXPECT_EQ(manager().resourcesInUse(), 4);
  int voices = 0;
  while (manager().play(resources[0], CSndMgr::LIST_SHOT, 255, true) != nullptr) ++voices;
  EXPECT_EQ(voices, 8);
  EXPECT_EQ(manager().listSize(CSndMgr::LIST_SHOT), 8u);
  EXPECT_EQ(manager().takeVoice(CSndMgr::LIST_NORMAL), nullptr);
  manager().stopAll();
  for (CSndRes* resource : resources) resource->release();
  // The voices still hold the first resource.
  EXPECT_EQ(manager().resourcesInUse(), 1);
}

TEST_F(SndMgrTest, VoicesThatHaveStoppedGoBackToThePoolUnlessRetained) {
  // The fixture's pool has 8 voices; each round plays more sounds than that, one after another.
  tools::SineTone tone;
  tone.frames = 441;
  CSndRes* resource = openOgg(tone);
  ASSERT_NE(resource, nullptr);
  CSndPlayWin* kept = nullptr;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + " sound " + std::to_string(i));
      CSndPlayWin* voice = manager().play(resource, i % 2 == 0 ? CSndMgr::LIST_SHOT : CSndMgr::LIST_NORMAL, 255, false);
      ASSERT_NE(voice, nullptr);
      if (kept == nullptr) {
        kept = voice;
        ++kept->refCount;  // the caller keeps this one
      }
      pullLevel(441);  // the sound plays to its end
      for (int update = 0; update < 3; ++update) manager().update();
    }
  }
  EXPECT_EQ(kept->state(), CSndPlayWin::STATE_STOPPED);
  EXPECT_EQ(kept->resource(), resource);
  EXPECT_EQ(manager().listSize(CSndMgr::LIST_SHOT) + manager().listSize(CSndMgr::LIST_NORMAL), 1u);
  --kept->refCount;
  manager().update();
  EXPECT_EQ(manager().listSize(CSndMgr::LIST_SHOT), 0u);
  resource->release();
  EXPECT_EQ(manager().resourcesInUse(), 0);
}

TEST_F(SndMgrTest, TextResourcesAreUpperCased) {
  struct Case {
    const char* text;
    const char* stored;
  };
  const Case cases[] = {{"t120l4cde", "T120L4CDE"}, {"", "T40L1R&R&R"}};
  for (const Case& c : cases) {
    CSndRes* resource = manager().makeFromText(c.text);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->text(), c.stored);
    EXPECT_EQ(resource->format().rate, 22000u);
    resource->release();
  }
}

// Rising edges of the square wave per second over [from, to).
double toneFrequency(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  int edges = 0;
  for (std::size_t i = from + 1; i < to; ++i) edges += samples[i - 1] < 0 && samples[i] > 0 ? 1 : 0;
  return edges * static_cast<double>(Dovk::Sound::kTextSoundRate) / static_cast<double>(to - from);
}

// The last sample that is not silent, plus one.
std::size_t soundingEnd(const std::vector<std::int16_t>& samples) {
  std::size_t end = samples.size();
  while (end > 0 && samples[end - 1] == 0) --end;
  return end;
}

TEST(SndText, TunesRenderTheirNotesLengthsAndTies) {
  struct Case {
    const char* text;
    std::size_t samples;      // 22000 a second
    std::size_t soundingEnd;  // 7/8 of the last note unless it is tied
    double frequency;         // of the first note; 0 for silence
  };
  const Case cases[] = {
      {"T120L4O4A", 11000, 9625, 440.0},
      {"O4A", 11000, 9625, 440.0},       // defaults: tempo 120, quarter notes
      {"T60C8.", 16500, 14438, 261.63},  // a dotted eighth at 60: 0.75 s
      {"T60C8..", 19250, 16844, 261.63},
      {"A+", 11000, 9625, 466.16},
      {"B-", 11000, 9625, 466.16},
      {"<A", 11000, 9625, 220.0},
      {">>A", 11000, 9625, 1760.0},
      {"O2L8E", 5500, 4813, 82.41},
      {"L2R", 22000, 0, 0.0},
      {"T40L1R&R&R", 396000, 0, 0.0},  // the empty text's tune: 18 s of silence
      {"AR&", 22000, 9625, 440.0},
      {"A Z9 ?", 11000, 9625, 440.0},  // what is not a command is skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::int16_t> samples;
    ASSERT_TRUE(Dovk::Sound::renderTextSound(c.text, 1u << 24, samples));
    EXPECT_EQ(samples.size(), c.samples);
    EXPECT_NEAR(static_cast<double>(soundingEnd(samples)), static_cast<double>(c.soundingEnd), 30.0);
    if (c.frequency > 0.0) {
      EXPECT_NEAR(toneFrequency(samples, 0, c.soundingEnd), c.frequency, c.frequency * 0.01 + 3.0);
    }
  }
}

TEST(SndText, ATieJoinsNotesWithoutTheGapAndTheToneGoesOn) {
  std::vector<std::int16_t> tied;
  std::vector<std::int16_t> apart;
  ASSERT_TRUE(Dovk::Sound::renderTextSound("O5C&C", 1u << 24, tied));
  ASSERT_TRUE(Dovk::Sound::renderTextSound("O5CC", 1u << 24, apart));
  ASSERT_EQ(tied.size(), 22000u);
  ASSERT_EQ(apart.size(), 22000u);
  // Apart: the first note's last eighth is silent. Tied: no sample of the first note is.
  EXPECT_TRUE(std::all_of(apart.begin() + 9700, apart.begin() + 10900, [](std::int16_t v) { return v == 0; }));
  EXPECT_TRUE(std::none_of(tied.begin(), tied.begin() + 11000, [](std::int16_t v) { return v == 0; }));
  // The tied tone keeps its phase: the two notes are one wave.
  EXPECT_NEAR(toneFrequency(tied, 0, 19000), 523.25, 6.0);
  EXPECT_NEAR(static_cast<double>(soundingEnd(tied)), 11000.0 + 9625.0, 30.0);
}

TEST(SndText, ATuneLongerThanTheLargestSoundIsRefused) {
  std::vector<std::int16_t> samples;
  // Two whole notes at tempo 120: 4 s, 176000 bytes.
  EXPECT_TRUE(Dovk::Sound::renderTextSound("L1C&C", 176000, samples));
  EXPECT_FALSE(Dovk::Sound::renderTextSound("L1C&C&C", 176000, samples));
  EXPECT_TRUE(samples.empty());
  EXPECT_FALSE(Dovk::Sound::renderTextSound("T1L1CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC", 1u << 20, samples));
}

TEST_F(SndMgrTest, ATextSoundPlaysItsTuneAndEnds) {
  CSndRes* resource = manager().makeFromText("t120l8o4ar");
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->text(), "T120L8O4AR");
  ASSERT_NE(resource->buffer(), nullptr);
  EXPECT_EQ(resource->totalSize(), 11000u * 2u);
  CSndPlayWin* voice = manager().play(resource, CSndMgr::LIST_SHOT, 255, false);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->state(), CSndPlayWin::STATE_PLAYING_MEMORY);
  // The mixer runs at 44100: the eighth note sounds for 0.21875 s (9647 frames), then 0.03125 s
  // of its gap and the eighth rest are silent.
  EXPECT_GT(pullLevel(8820), 0.15);
  pullLevel(2205);
  EXPECT_EQ(pullLevel(11025), 0.0);
  EXPECT_EQ(pullLevel(4410), 0.0);
  manager().update();
  EXPECT_EQ(voice->state(), CSndPlayWin::STATE_STOPPED);
  resource->release();
}

TEST_F(SndMgrTest, ATextTooLongForAnyBufferKeepsItsResourceWithoutSound) {
  // Warnings go to the debug output for this test only.
  const std::uint32_t switches = cv::base::outputSwitches(2);
  cv::base::setOutputSwitches(2, cv::base::kOutputDebug);
  testsupport::DebugCapture capture;
  CSndRes* resource =
      manager().makeFromText("t32l1c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c&c");
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->buffer(), nullptr);
  cv::base::setOutputSwitches(2, switches);
  EXPECT_NE(capture.text().find("Sound text is too long."), std::string::npos) << capture.text();
  EXPECT_EQ(manager().play(resource, CSndMgr::LIST_SHOT, 255, false), nullptr);
  resource->release();
  EXPECT_EQ(manager().resourcesInUse(), 0);
}

// Two feeder threads on one decoder would interleave their reads: a streaming resource plays on
// one voice at a time. Once that voice stops, another may take it.
TEST_F(SndMgrTest, AStreamingResourceIsRefusedASecondVoice) {
  const std::uint32_t switches = cv::base::outputSwitches(2);
  cv::base::setOutputSwitches(2, cv::base::kOutputDebug);
  testsupport::DebugCapture capture;
  tools::SineTone tone;
  tone.frames = 22050;
  tone.comments = {"USING_BGM=1"};
  CSndRes* resource = openOgg(tone);
  ASSERT_NE(resource, nullptr);
  CSndPlayWin* first = manager().play(resource, CSndMgr::LIST_NORMAL, 255, true);
  ASSERT_NE(first, nullptr);
  for (std::int32_t list : {CSndMgr::LIST_NORMAL, CSndMgr::LIST_SHOT}) {
    EXPECT_EQ(manager().play(resource, list, 255, true), nullptr) << list;
  }
  EXPECT_EQ(manager().listSize(CSndMgr::LIST_NORMAL) + manager().listSize(CSndMgr::LIST_SHOT), 1u);
  EXPECT_NE(capture.text().find("A streaming sound plays on one voice at a time."), std::string::npos)
      << capture.text();
  EXPECT_EQ(first->state(), CSndPlayWin::STATE_STREAMING);
  EXPECT_GT(pullLevel(4410), 0.2);

  first->stop();
  CSndPlayWin* next = manager().play(resource, CSndMgr::LIST_SHOT, 255, true);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->state(), CSndPlayWin::STATE_STREAMING);
  EXPECT_GT(pullLevel(4410), 0.2);
  next->stop();
  cv::base::setOutputSwitches(2, switches);
  resource->release();
}

// A machine without a sound device: every buffer is refused. Each resource is still made, without
// a buffer and with a warning, and playing it gives no voice.
class CSndMgrWithoutDevice : public CSndMgr {
 public:
  CSndMgrWithoutDevice() : CSndMgr(2, 4, 2) {}
  bool initDevice(const void*, bool) override { return false; }
};

TEST_F(SndMgrTest, AResourceWhoseBufferCannotBeMadeStaysWithoutOne) {
  const std::uint32_t switches = cv::base::outputSwitches(2);
  cv::base::setOutputSwitches(2, cv::base::kOutputDebug);
  CSndMgrWithoutDevice silent;
  struct Case {
    const char* what;
    std::vector<std::string> comments;
    std::int32_t kind;
  };
  const Case cases[] = {{"decoded whole", {}, CSndRes::KIND_MEMORY},
                        {"streamed", {"USING_BGM=1", "LOOPSTART=10"}, CSndRes::KIND_STREAM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::DebugCapture capture;
    tools::SineTone tone;
    tone.comments = c.comments;
    const std::vector<std::uint8_t> ogg = tools::encodeSineOgg(tone);
    Dovk::Sound::SSndMemDesc description;
    description.size = static_cast<std::uint32_t>(ogg.size());
    description.data = ogg.data();
    CSndRes* resource = silent.makeFromMemory(description);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->kind(), c.kind);
    EXPECT_EQ(resource->buffer(), nullptr);
    EXPECT_EQ(resource->format().channels, 2u);
    EXPECT_EQ(resource->loopStart(), c.comments.empty() ? 0u : 40u);
    EXPECT_NE(capture.text().find("CreateSoundBuffer failed!"), std::string::npos) << capture.text();
    EXPECT_EQ(silent.play(resource, CSndMgr::LIST_SHOT, 255, false), nullptr);
    resource->release();
  }
  std::vector<std::int16_t> pcm(64, 100);
  Dovk::Sound::SSndMemDesc description;
  description.kind = 1;
  description.format.channels = 1;
  description.format.rate = 22050;
  description.format.bits = 16;
  description.size = static_cast<std::uint32_t>(pcm.size() * sizeof(std::int16_t));
  description.data = pcm.data();
  CSndRes* resource = silent.makeFromMemory(description);
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->buffer(), nullptr);
  resource->release();
  EXPECT_EQ(silent.resourcesInUse(), 0);
  cv::base::setOutputSwitches(2, switches);
}

// A stream of more channels than a buffer has is refused with a warning, and the program goes on.
TEST_F(SndMgrTest, AStreamOfMoreThanTwoChannelsIsRefusedWithAWarning) {
  const std::uint32_t switches = cv::base::outputSwitches(2);
  cv::base::setOutputSwitches(2, cv::base::kOutputDebug);
  for (int channels : {3, 6}) {
    SCOPED_TRACE(channels);
    testsupport::DebugCapture capture;
    tools::SineTone tone;
    tone.channels = channels;
    tone.comments = {"USING_BGM=1"};
    ASSERT_FALSE(tools::encodeSineOgg(tone).empty());
    EXPECT_EQ(openOgg(tone), nullptr);
    EXPECT_NE(capture.text().find("a sound of " + std::to_string(channels) +
                                  " channels at 44100 Hz is not played (1 or 2 channels, 192000 Hz at most)"),
              std::string::npos)
        << capture.text();
    EXPECT_EQ(manager().resourcesInUse(), 0);
  }
  cv::base::setOutputSwitches(2, switches);
}

void countCall(void* argument) { ++*static_cast<int*>(argument); }

// A resource released while its file still has a command queued waits for that command: the
// command runs, and the resource goes back to the pool at the first sound update after it.
TEST_F(SndMgrTest, AReleasedResourceWhoseFileIsBusyIsFreedOnceTheFileIsDone) {
  filetest::ScratchFolder folder;
  tools::SineTone tone;
  tone.frames = 4410;
  const std::vector<std::uint8_t> ogg = tools::encodeSineOgg(tone);
  const std::string path = folder.write("tone.ogg", filetest::Bytes(ogg.begin(), ogg.end()));
  Dovk::File::CFileRef file;
  Dovk::File::CFileMgr& files = *Dovk::File::CFileMgr::s_singleton;
  files.open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 1);
  ASSERT_TRUE(file);
  CSndRes* resource = manager().openFile(file);
  ASSERT_NE(resource, nullptr);
  ASSERT_EQ(manager().resourcesInUse(), 1);
  // Ring 1 is only served by the file update: the callback keeps the file busy until then.
  int calls = 0;
  ASSERT_TRUE(files.callbackRegistRq(file, Dovk::File::FILE_RING_SYNC, countCall, &calls, false));
  {
    testsupport::DebugCapture capture;
    resource->release();
    EXPECT_NE(capture.text().find("sndDelayFree\n"), std::string::npos) << capture.text();
  }
  EXPECT_EQ(manager().resourcesInUse(), 1);
  EXPECT_EQ(manager().delayedFreeCount(), 1u);
  manager().update();
  EXPECT_EQ(manager().resourcesInUse(), 1);
  Dovk::File::update();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(file->isBusy());
  manager().update();
  EXPECT_EQ(manager().resourcesInUse(), 0);
  EXPECT_EQ(manager().delayedFreeCount(), 0u);
  EXPECT_EQ(file->state(), Dovk::File::CFile::STATE_OPEN);
  // The pool hands the resource out again.
  CSndRes* again = openOgg(tone);
  ASSERT_NE(again, nullptr);
  again->release();
}

}  // namespace
