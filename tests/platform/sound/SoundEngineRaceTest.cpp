// The audio thread decodes and mixes the voices while the main thread loads banks, starts their
// voices and unloads the banks under them: a voice ends with its bank, and the bank's data goes
// only once nothing decodes it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/sound/SoundEngine.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/SoundBankWriter.h"

namespace platform::sound {
namespace {

TEST(SoundEngineRace, BanksUnloadWhileTheAudioThreadDecodesTheirVoices) {
  SoundEngine engine;
  PlatformSettings platformSettings;
  platformSettings.openDevice = false;
  ASSERT_TRUE(engine.initMemory({}) && engine.createStreamManager({}) && engine.init({}, platformSettings) &&
              engine.initMusic({}) && engine.registerGameObject(0, 1));
  tools::BankContent bank;
  bank.name = "Race.bnk";
  bank.media = {tools::encodePcmOgg(tools::musicLikeSamples(6000, 2, 44100, 1), 2, 44100, 0.4f),
                tools::encodePcmOgg(tools::musicLikeSamples(3000, 1, 22050, 2), 1, 22050, 0.4f)};
  bank.cues.push_back({"Music", CueKind::Event, {tools::playAction(0, 1.0f, kActionMusic | kActionLoop)}});
  bank.cues.push_back({"Effect", CueKind::Event, {tools::playAction(1)}});
  const std::vector<std::uint8_t> bytes = tools::encodeSoundBank(bank);

  std::atomic<bool> done{false};
  std::atomic<int> pulls{0};
  std::thread audio([&] {
    std::vector<std::int16_t> buffer(512 * 2);
    while (!done) {
      engine.mix(buffer.data(), 512);
      ++pulls;
      // A device pulls a buffer at a time, then waits for the next: the mutex is free in between.
      std::this_thread::yield();
    }
  });
  std::vector<std::weak_ptr<std::vector<std::uint8_t>>> unloaded;
  // Asserts wait for the join: a failure must not leave the audio thread running.
  for (int round = 0; round < 20; ++round) {
    auto data = std::make_shared<std::vector<std::uint8_t>>(bytes);
    unloaded.push_back(data);
    const std::uint8_t* at = data->data();
    EXPECT_EQ(engine.loadBank(std::move(data), at, bytes.size()), BankResult::Loaded);
    EXPECT_NE(engine.postEvent("Music", 0), 0u);
    for (int effect = 0; effect < 3; ++effect) engine.postEvent("Effect", 0);
    // Some of each voice decoded before the bank goes.
    const int seen = pulls;
    EXPECT_TRUE(testsupport::waitUntil([&] { return pulls >= seen + 2; }));
    engine.renderAudio();
    EXPECT_TRUE(engine.unloadBank("Race.bnk"));
    EXPECT_EQ(engine.voiceCount(), 0u);
    EXPECT_TRUE(unloaded.back().expired());
  }
  done = true;
  audio.join();
  engine.term();
}

}  // namespace
}  // namespace platform::sound
