/*
 * Drives the sound engine with banks built in memory and judges the result by pulling the mixer
 * and measuring the level. Tests on the shared fixture open no audio device, so sound time moves
 * only when a test pulls frames, and no clock affects the levels. Other tests bring the layers up
 * by hand, to leave one out or to let the device pull. The last two go below the engine, to the
 * bank parser and the Ogg stream.
 */
#include "platform/sound/SoundEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "tools/lib/OggWriter.h"
#include "tools/lib/SoundBankWriter.h"

namespace {

using namespace platform::sound;

// Encodes a sine as an Ogg stream. At 44100 frames a second the defaults last 100 ms with a period
// of 100 frames, so a pull of 2205 frames spans about 22 periods and its level comes close to
// amplitude / sqrt(2).
std::vector<std::uint8_t> tone(double amplitude, std::uint32_t frames = 4410, double frequency = 441.0) {
  tools::SineTone toneSettings;
  toneSettings.amplitude = amplitude;
  toneSettings.frames = frames;
  toneSettings.frequency = frequency;
  return tools::encodeSineOgg(toneSettings);
}

// The sound a bank's events make in these tests: music at 0.5 that follows "BGM_Volume", a stop
// that fades the music out over 100 ms, a footstep chosen by switch and a jingle chosen by state.
tools::BankContent testBank(const std::string& name = "Test.bnk") {
  tools::BankContent bank;
  bank.name = name;
  // Actions name their media by index in this list: 0 is the 0.5 tone, 1 the 0.2 tone and 2 the
  // 0.6 tone. The different amplitudes let a test tell from the level alone which one sounds.
  bank.media = {tone(0.5), tone(0.2), tone(0.6)};
  bank.cues.push_back(
      {"Play_Music", CueKind::Event, {tools::playAction(0, 1.0f, kActionMusic | kActionLoop, 0, "BGM_Volume")}});
  // The 50 is the fade in milliseconds, 2205 frames at 44100, after which the music it replaces
  // must be silent.
  bank.cues.push_back({"Play_Music_B", CueKind::Event, {tools::playAction(1, 1.0f, kActionMusic | kActionLoop, 50)}});
  bank.cues.push_back({"Stop_Music", CueKind::Event, {tools::stopAction(StopScope::Music, 100)}});
  bank.cues.push_back({"Stop_All", CueKind::Event, {tools::stopAction(StopScope::Everything, 0)}});
  tools::BankActionContent glass = tools::playAction(1);
  glass.condition = ConditionKind::Switch;
  glass.group = "Footstep";
  glass.value = "Glass";
  // "Default" is a switch value like the others, not a fallback: with the switch at "Metal"
  // neither footstep action plays.
  tools::BankActionContent plain = tools::playAction(2);
  plain.condition = ConditionKind::Switch;
  plain.group = "Footstep";
  plain.value = "Default";
  bank.cues.push_back({"Play_Footstep", CueKind::Event, {glass, plain}});
  tools::BankActionContent night = tools::playAction(2);
  night.condition = ConditionKind::State;
  night.group = "Time";
  night.value = "Night";
  bank.cues.push_back({"Play_Jingle", CueKind::Event, {night}});
  // A cue of the Trigger kind is started through postTrigger, which refuses the Event cues.
  bank.cues.push_back({"Sting", CueKind::Trigger, {tools::playAction(1)}});
  bank.cues.push_back({"Play_Once", CueKind::Event, {tools::playAction(1)}});
  return bank;
}

// Root mean square of the left channel over the next frames, as a share of full scale.
double pullLevel(SoundEngine& engine, std::size_t frames) {
  // The mixer writes interleaved stereo, so frame i has its left sample at i * 2. Each call also
  // moves the voices on by that many frames, which is why some tests call it and drop the result.
  // The frame count must not be 0, as the sum is divided by it.
  std::vector<std::int16_t> buffer(frames * 2);
  engine.mix(buffer.data(), frames);
  double sum = 0.0;
  for (std::size_t i = 0; i < frames; ++i) sum += static_cast<double>(buffer[i * 2]) * buffer[i * 2];
  return std::sqrt(sum / static_cast<double>(frames)) / 32768.0;
}

// Holds an engine with all its layers up and game object 0 registered, but no bank loaded. Each
// test gets a new one, so no voice, switch or parameter carries over.
class SoundEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.initMemory({}));
    ASSERT_TRUE(engine.createStreamManager({}));
    ASSERT_TRUE(engine.createStreamDevice({}));
    PlatformSettings platformSettings;
    // Without a device no other thread calls mix, so the test alone decides how many frames have
    // passed.
    platformSettings.openDevice = false;
    ASSERT_TRUE(engine.init({}, platformSettings));
    ASSERT_TRUE(engine.initMusic({}));
    ASSERT_TRUE(engine.registerGameObject(0, 1));
  }
  void load(const tools::BankContent& toneSettings) {
    // The encoded bytes go away when this function returns, while the voices decode later: what
    // they play must not depend on this buffer.
    const auto bytes = tools::encodeSoundBank(toneSettings);
    ASSERT_EQ(engine.loadBank(bytes.data(), bytes.size()), BankResult::Loaded);
  }

  SoundEngine engine;
};

TEST_F(SoundEngineTest, MusicFollowsVolumeParameterAndFadesToSilenceOnStop) {
  load(testBank());
  EXPECT_NE(engine.postEvent("Play_Music", 0), 0u);
  const double full = pullLevel(engine, 2205);
  // A 0.5 sine has a level of 0.5 / sqrt(2).
  EXPECT_NEAR(full, 0.354, 0.03);

  engine.setGameParameter("BGM_Volume", 40.0f);
  // The parameter runs to 100 for full volume, so 40 gives 0.4 of the level measured before it was
  // set.
  EXPECT_NEAR(pullLevel(engine, 2205) / full, 0.4, 0.03);
  // An object's own value wins over the global one.
  engine.setGameParameter("BGM_Volume", 100.0f, 0);
  // The global value is still 40 here, so a ratio of 1.0 can only come from the value of object 0.
  EXPECT_NEAR(pullLevel(engine, 2205) / full, 1.0, 0.03);

  EXPECT_NE(engine.postEvent("Stop_Music", 0), 0u);
  // The music event is cleared as soon as the stop is posted, although its voice goes on through
  // the fade.
  EXPECT_EQ(engine.musicEvent(), "");
  // The 100 ms fade: still sounding during it, silent afterwards.
  EXPECT_GT(pullLevel(engine, 2205), 0.05);
  // The fade lasts 4410 frames: the pull above took the first 2205 and this one takes the rest, so
  // the next must be exactly 0.
  pullLevel(engine, 2205);
  EXPECT_EQ(pullLevel(engine, 2205), 0.0);
  engine.renderAudio();
  EXPECT_EQ(engine.voiceCount(), 0u);
}

TEST_F(SoundEngineTest, NewMusicReplacesTheOldWithAFade) {
  load(testBank());
  engine.postEvent("Play_Music", 0);
  pullLevel(engine, 1000);
  engine.postEvent("Play_Music_B", 0);
  EXPECT_EQ(engine.musicEvent(), "Play_Music_B");
  // The old piece still counts while it fades out beside the new one.
  EXPECT_EQ(engine.voiceCount(), 2u);
  // 50 ms later only the new piece (amplitude 0.2) sounds.
  pullLevel(engine, 2205);
  engine.renderAudio();
  EXPECT_EQ(engine.voiceCount(), 1u);
  EXPECT_NEAR(pullLevel(engine, 2205), 0.141, 0.02);
}

TEST_F(SoundEngineTest, SwitchesAndStatesChooseTheActions) {
  load(testBank());
  // The switch is set on object 7 and not on object 0, so the check at the end can tell whether it
  // leaked from one to the other.
  ASSERT_TRUE(engine.registerGameObject(7, 1));
  struct Case {
    const char* event;
    const char* switchValue;
    const char* stateValue;
    double level;
  };
  // The expected levels are amplitude / sqrt(2): 0.2 gives 0.141 and 0.6 gives 0.424. Where no
  // action's condition holds, the level is 0.
  const Case cases[] = {
      {"Play_Footstep", "Glass", "", 0.141}, {"Play_Footstep", "Default", "", 0.424},
      {"Play_Footstep", "Metal", "", 0.0},   {"Play_Jingle", "", "Night", 0.424},
      {"Play_Jingle", "", "Day", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.event) + " " + c.switchValue + c.stateValue);
    // A case pulls only 2205 of a tone's 4410 frames, so without this stop the rest would add to
    // the next case's level. The event is posted on object 0 but its scope is everything, so it
    // reaches the voices of object 7 too.
    engine.postEvent("Stop_All", 0);
    engine.renderAudio();
    engine.setSwitch("Footstep", c.switchValue, 7);
    engine.setState("Time", c.stateValue);
    engine.postEvent(c.event, 7);
    EXPECT_NEAR(pullLevel(engine, 2205), c.level, 0.02);
  }
  // A switch belongs to its object.
  EXPECT_EQ(engine.switchValue("Footstep", 0), "");
}

TEST_F(SoundEngineTest, UnknownNamesAndUnregisteredObjectsAreIgnored) {
  load(testBank());
  EXPECT_EQ(engine.postEvent("No_Such_Event", 0), 0u);
  // The event is in the bank, so the 0 comes from object 99, which was never registered.
  EXPECT_EQ(engine.postEvent("Play_Once", 99), 0u);
  EXPECT_FALSE(engine.postTrigger("Sting", 99));
  EXPECT_FALSE(engine.postTrigger("Play_Once", 0));  // an event is not a trigger
  engine.setSwitch("Footstep", "Glass", 99);
  engine.setPosition(99, Transform{});
  engine.setGameParameter("BGM_Volume", 10.0f, 99);
  EXPECT_FALSE(engine.isRegistered(99));
  EXPECT_EQ(engine.voiceCount(), 0u);
  // The parameter reads 100 because the value for the unknown object was dropped rather than
  // stored as the global one.
  EXPECT_EQ(engine.gameParameter("BGM_Volume"), 100.0f);

  EXPECT_TRUE(engine.postTrigger("Sting", 0));
  EXPECT_EQ(engine.voiceCount(0), 1u);
}

TEST_F(SoundEngineTest, UnregisteringAnObjectStopsItsVoices) {
  load(testBank());
  ASSERT_TRUE(engine.registerGameObject(3, 1));
  // The same event runs on two objects, so the counts below show that voices end by object and not
  // by event.
  engine.postEvent("Play_Once", 3);
  engine.postEvent("Play_Once", 0);
  EXPECT_TRUE(engine.unregisterGameObject(3));
  EXPECT_EQ(engine.voiceCount(3), 0u);
  EXPECT_EQ(engine.voiceCount(0), 1u);
  EXPECT_FALSE(engine.unregisterGameObject(3));
}

TEST_F(SoundEngineTest, BankLoadsTwiceUnloadsByNameAndStopsItsVoices) {
  const auto bytes = tools::encodeSoundBank(testBank("Stage_1.bnk"));
  EXPECT_EQ(engine.loadBank(bytes.data(), bytes.size()), BankResult::Loaded);
  // A repeated load counts as a success but adds no second entry to the list of banks.
  EXPECT_EQ(engine.loadBank(bytes.data(), bytes.size()), BankResult::AlreadyLoaded);
  EXPECT_TRUE(succeeded(BankResult::AlreadyLoaded));
  EXPECT_EQ(engine.loadedBanks(), std::vector<std::string>{"Stage_1.bnk"});
  engine.postEvent("Play_Music", 0);
  // One unload takes the bank away, however often it was loaded.
  EXPECT_TRUE(engine.unloadBank("Stage_1.bnk"));
  EXPECT_FALSE(engine.isBankLoaded("Stage_1.bnk"));
  // The music loops and would not end by itself: the unload removes its voice at once, with no
  // renderAudio in between.
  EXPECT_EQ(engine.voiceCount(), 0u);
  EXPECT_EQ(engine.postEvent("Play_Music", 0), 0u);
  EXPECT_FALSE(engine.unloadBank("Stage_1.bnk"));

  EXPECT_EQ(engine.loadBank(bytes.data(), bytes.size()), BankResult::Loaded);
  engine.clearBanks();
  EXPECT_TRUE(engine.loadedBanks().empty());
}

TEST_F(SoundEngineTest, DamagedBankIsRefusedAndLeavesTheEngineAsItWas) {
  auto bytes = tools::encodeSoundBank(testBank());
  // The first Ogg stream's capture pattern, spoilt.
  ParsedBank parsed;
  std::string error;
  ASSERT_TRUE(parseSoundBank(bytes.data(), bytes.size(), parsed, error));
  // A media offset counts from the start of the media block, so both are added to find the byte.
  // Flipping all its bits changes it whatever it held.
  bytes[parsed.mediaBlockOffset + parsed.media[0].offset] ^= 0xFF;
  EXPECT_EQ(engine.loadBank(bytes.data(), bytes.size()), BankResult::Damaged);
  EXPECT_TRUE(engine.loadedBanks().empty());
}

TEST_F(SoundEngineTest, SuspendSilencesAndWakeUpGoesOnWhereItStopped) {
  load(testBank());
  engine.postEvent("Play_Once", 0);
  const double before = pullLevel(engine, 1000);
  EXPECT_GT(before, 0.1);
  engine.suspend(false);
  EXPECT_TRUE(engine.isSuspended());
  EXPECT_EQ(pullLevel(engine, 4410), 0.0);
  engine.wakeUpFromSuspend();
  // 4410 frames of a one-shot of 4410: it would be over had the suspended pull moved it on.
  EXPECT_GT(pullLevel(engine, 1000), 0.1);

  // With true the voice does not outlast the suspend. The two audible pulls used 2000 of its 4410
  // frames, so 2410 were left, fewer than the 4410 pulled while suspended, and nothing sounds
  // after the wake-up.
  engine.suspend(true);
  EXPECT_EQ(pullLevel(engine, 4410), 0.0);
  engine.wakeUpFromSuspend();
  EXPECT_EQ(pullLevel(engine, 1000), 0.0);
}

TEST_F(SoundEngineTest, PositionsListenersAndMasksAreKept) {
  ASSERT_TRUE(engine.registerGameObject(5, 1));
  Transform placed;
  placed.position = {-12.0f, -34.0f, 0.0f};
  placed.front = {0.0f, 0.0f, -1.0f};
  engine.setPosition(5, placed);
  Transform read;
  ASSERT_TRUE(engine.position(5, read));
  EXPECT_EQ(read.position.y, -34.0f);
  EXPECT_EQ(read.front.z, -1.0f);
  // Object 0 is registered but was never placed, so it has no position to give.
  EXPECT_FALSE(engine.position(0, read));
  Transform listener;
  listener.position = {-100.0f, -50.0f, 15.0f};
  engine.setListenerPosition(0, listener);
  EXPECT_EQ(engine.listenerPosition(0).position.z, 15.0f);
  // The mask is the second argument of registerGameObject.
  EXPECT_EQ(engine.listenerMask(5), 1u);
}

// Each call is tried before the layer it needs is there and again afterwards, so the order of the
// lines is the test. Memory comes first, then the stream manager, then init, and only then music
// and banks.
TEST(SoundEngineLayers, EachLayerNeedsTheOneBelow) {
  SoundEngine engine;
  PlatformSettings platformSettings;
  platformSettings.openDevice = false;
  EXPECT_FALSE(engine.createStreamManager({}));
  EXPECT_FALSE(engine.init({}, platformSettings));
  ASSERT_TRUE(engine.initMemory({}));
  EXPECT_FALSE(engine.initMemory({}));
  ASSERT_TRUE(engine.createStreamManager({}));
  DeviceSettings deferred;
  deferred.scheduler = StreamScheduler::Deferred;
  // The refused scheduler leaves the manager usable: the next call creates a device with the
  // default settings.
  EXPECT_FALSE(engine.createStreamDevice(deferred));
  EXPECT_TRUE(engine.createStreamDevice({}));
  EXPECT_FALSE(engine.initMusic({}));
  const auto bytes = tools::encodeSoundBank(testBank());
  EXPECT_EQ(engine.loadBank(bytes.data(), bytes.size()), BankResult::NotInitialized);
  ASSERT_TRUE(engine.init({}, platformSettings));
  EXPECT_TRUE(engine.initMusic({}));
  engine.term();
  EXPECT_FALSE(engine.isInitialized());
  EXPECT_FALSE(engine.isMusicReady());
}

// A bank with music cues loads without the music engine, but an action flagged as music then
// starts no voice, while a plain one still does.
TEST(SoundEngineLayers, MusicNeedsTheMusicEngine) {
  SoundEngine engine;
  PlatformSettings platformSettings;
  platformSettings.openDevice = false;
  ASSERT_TRUE(engine.initMemory({}) && engine.createStreamManager({}) && engine.init({}, platformSettings));
  ASSERT_TRUE(engine.registerGameObject(0, 1));
  const auto bytes = tools::encodeSoundBank(testBank());
  ASSERT_EQ(engine.loadBank(bytes.data(), bytes.size()), BankResult::Loaded);
  engine.postEvent("Play_Music", 0);
  EXPECT_EQ(engine.voiceCount(), 0u);
  engine.postEvent("Play_Once", 0);
  EXPECT_EQ(engine.voiceCount(), 1u);
}

// The SDL device (the dummy driver in tests) pulls the mixer on its own thread.
TEST(SoundEngineDevice, OpensTheAudioDeviceAndClosesItOnTerm) {
  SoundEngine engine;
  // The default platform settings leave openDevice as it is, so here init opens the device.
  ASSERT_TRUE(engine.initMemory({}) && engine.createStreamManager({}) && engine.init({}, {}));
  ASSERT_TRUE(engine.registerGameObject(0, 1));
  engine.suspend(false);
  engine.wakeUpFromSuspend();
  engine.term();
  EXPECT_FALSE(engine.isInitialized());
}

// One way to spoil a valid bank; value is not used when cut is set.
struct DamageCase {
  const char* name;
  std::size_t offset;  // byte to change, or size to cut to when cut is set
  std::uint8_t value;
  bool cut;
};

TEST(SoundBankReader, DamagedRecordsAreRefusedWithAReason) {
  tools::BankContent toneSettings;
  toneSettings.name = "B";
  // These four bytes are no Ogg stream, and the parser still accepts them: it checks the records,
  // while loadBank also refuses a spoilt stream.
  toneSettings.media = {{1, 2, 3, 4}};
  toneSettings.cues.push_back({"E", CueKind::Event, {tools::playAction(0)}});
  const auto good = tools::encodeSoundBank(toneSettings);
  ParsedBank parsed;
  std::string error;
  ASSERT_TRUE(parseSoundBank(good.data(), good.size(), parsed, error)) << error;
  ASSERT_EQ(parsed.name, "B");
  ASSERT_EQ(parsed.cues.size(), 1u);
  EXPECT_EQ(parsed.cues[0].actions[0].media, 0u);
  // The media block comes last, so its four bytes end exactly at the end of the bank.
  EXPECT_EQ(parsed.mediaBlockOffset + 4, good.size());

  // The cue records follow the header and the action records follow the cues. With one cue, the
  // only action starts one cue record later.
  const std::size_t cue = sizeof(SoundBankHeader);
  const std::size_t action = cue + sizeof(SoundBankCue);
  // Numbers are little-endian, so a change to the last byte of a field is the largest. At byte 15
  // the cue count 1 becomes 0xFF000001, and at action + 15 the volume 1.0, 0x3F800000, becomes
  // 0x7F800000, which is infinity.
  const DamageCase cases[] = {
      {"short header", 20, 0, true},
      {"cut media", good.size() - 1, 0, true},
      {"bad magic", 0, 'X', false},
      {"version", 4, 2, false},
      {"name offset", 8, 0x7F, false},
      {"cue count", 12, 2, false},
      {"huge cue count", 15, 0xFF, false},
      {"action count", 16, 0, false},
      {"media count", 20, 0, false},
      {"string bytes", 24, 0xFF, false},
      {"cue name", cue, 0xF0, false},
      {"cue actions", cue + 4, 1, false},
      {"cue kind", cue + 12, 9, false},
      {"action type", action, 7, false},
      {"condition", action + 2, 3, false},
      {"scope", action + 3, 3, false},
      {"media index", action + 4, 1, false},
      {"volume", action + 15, 0x7F, false},
      {"parameter text", action + 16, 0x40, false},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so exactly one thing is wrong with it.
    std::vector<std::uint8_t> bytes = good;
    if (c.cut) {
      bytes.resize(c.offset);
    } else {
      bytes[c.offset] = c.value;
    }
    EXPECT_FALSE(parseSoundBank(bytes.data(), bytes.size(), parsed, error));
    EXPECT_FALSE(error.empty());
    // The first case finds parsed still holding the good bank's cue, so a refused parse has to
    // clear it.
    EXPECT_TRUE(parsed.cues.empty());
  }
}

TEST(OggStream, GeneratedToneProbesToItsFormatAndLengthAndPlaysStereo) {
  tools::SineTone toneSettings;
  toneSettings.channels = 1;
  toneSettings.rate = 22050;
  toneSettings.frames = 2205;
  const auto ogg = tools::encodeSineOgg(toneSettings);
  OggFormat format;
  std::string error;
  ASSERT_TRUE(probeOgg(ogg.data(), ogg.size(), format, error)) << error;
  EXPECT_EQ(format.channels, 1);
  EXPECT_EQ(format.rate, 22050);
  EXPECT_EQ(format.frames, 2205u);
  // 2205 frames at 22050 last 100 ms, which is 4410 frames at 44100.
  EXPECT_EQ(outputFrames(format, 44100), 4410u);
  OggStream stream;
  ASSERT_TRUE(stream.open(ogg.data(), ogg.size(), format, 44100, error)) << error;
  EXPECT_EQ(stream.frames(), 4410u);
  std::size_t played = 0;
  // peek shows the decoded frames that are ready and advance uses them up. The check for more than
  // 0 keeps the loop from running forever on an empty block.
  while (played < stream.frames()) {
    std::size_t available = 0;
    ASSERT_NE(stream.peek(available, error), nullptr) << error;
    ASSERT_GT(available, 0u);
    stream.advance(available);
    played += available;
  }
  EXPECT_EQ(played, 4410u);
  // Starts at 1 so that the 0 below must have been written by peek at the end of the stream.
  std::size_t available = 1;
  EXPECT_EQ(stream.peek(available, error), nullptr);
  EXPECT_EQ(available, 0u);
  // Cut short, a stream is refused or is shorter.
  EXPECT_FALSE(probeOgg(ogg.data(), ogg.size() / 2 - 17, format, error) && format.frames == 2205u);
}

}  // namespace
