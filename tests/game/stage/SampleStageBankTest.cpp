// The stage's sound bank on the sample tree: an event that loads the bank the stage plays its music
// from and lets go of it again leaves the bank loaded and the music playing, also once the stage
// has started again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/framework/SoundManager.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/script/DemoController.h"
#include "game/stage/Task_MainGame.h"
#include "platform/input/FakeInput.h"
#include "platform/sound/SoundEngine.h"
#include "tests/game/stage/SampleRunSupport.h"

using namespace Tavrin;

namespace {

using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::setButton;

// What the stage's music sounds like over the last frames of a stretch: the bank and the voices on
// the global game object (where the stage posts its music) as the sound engine has them, and the
// quietest frame's loudness.
struct stcMusicHeard {
  bool bankLoaded = false;
  std::size_t voices = 0;
  double quietest = 0.0;
};

// The opening of stage 101 as the case has it: a few frames in (the stage's music plays by then),
// the calls, then the player takes over.
std::string openingWith(const char* calls) {
  return std::string(
             "function Main()\n"
             "  for i = 1, 10 do Yield() end\n") +
         calls + "\nend\n";
}

TEST(SampleStageBank, AnEventLettingGoOfTheStagesBankLeavesItsMusicPlayingAlsoAfterARetry) {
  struct Case {
    const char* what;
    const char* calls;
  };
  const Case cases[] = {
      {"loads and unloads it",
       "LoadSoundBank('Stage_1.bnk') for i = 1, 10 do Yield() end UnloadSoundBank('Stage_1.bnk')"},
      {"loads it and ends", "LoadSoundBank('Stage_1.bnk') for i = 1, 10 do Yield() end"},
  };
  const sampleruntest::clsAudioDeviceClosed closed;
  // Past the frames a let-go bank waits before it goes.
  constexpr int kSettle = 45;
  constexpr int kHeard = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::input::FakeInput input;
    SampleRun run(SampleRun::kWithEvents);
    {
      std::ofstream opening(run.game.folder() + "/data/script/Stage101Opening.lua", std::ios::trunc);
      opening << openingWith(c.calls);
    }
    initGimmickFactory();
    // Each frame's share of the output, pulled as the audio device would, and its loudness (root
    // mean square).
    std::vector<double> loudness;
    bool missPlayed = false;
    run.game.everyFrame = [&] {
      platform::sound::SoundEngine& engine = platform::sound::soundEngine();
      std::vector<std::int16_t> stereo(static_cast<std::size_t>(engine.sampleRate() / 60) * 2);
      engine.mix(stereo.data(), stereo.size() / 2);
      double sum = 0.0;
      for (const std::int16_t value : stereo) sum += static_cast<double>(value) * value;
      loudness.push_back(std::sqrt(sum / static_cast<double>(stereo.size())));
      if (g_demoController != nullptr && g_demoController->kind_ == DEMO_KIND_MISS) {
        missPlayed = true;
        setButton(input, BUTTON_SELECT, false);
      }
    };
    // Until the opening has run its calls and handed the player control, then on past the wait.
    const auto untilPlayable = [&run] {
      auto waited = std::make_shared<int>(0);
      run.game.step([waited] {
        const clsTask_MainGame* stage = runningStage();
        return (stage != nullptr && stage->girl.controllable_ && !g_demoController->isScriptRunning()) ||
               ++*waited > 400;
      });
      run.game.frames(kSettle + kHeard);
    };
    const auto hear = [&loudness](stcMusicHeard& heard) {
      const platform::sound::SoundEngine& engine = platform::sound::soundEngine();
      heard.bankLoaded = engine.isBankLoaded("Stage_1.bnk");
      heard.voices = engine.voiceCount(0);
      ASSERT_GE(loudness.size(), static_cast<std::size_t>(kHeard));
      heard.quietest = *std::min_element(loudness.end() - kHeard, loudness.end());
    };
    stcMusicHeard before;
    stcMusicHeard after;
    clsTask_MainGame* first = nullptr;
    run.untilStage();
    untilPlayable();
    run.game.check([&] {
      hear(before);
      first = runningStage();
      ASSERT_NE(first, nullptr);
      // The player gives up: the miss event plays and the stage starts again.
      setButton(input, BUTTON_SELECT, true);
    });
    auto waited = std::make_shared<int>(0);
    run.game.step([&first, waited] {
      const clsTask_MainGame* stage = runningStage();
      return (stage != nullptr && stage != first && stage->retry) || ++*waited > 900;
    });
    untilPlayable();
    run.game.check([&] {
      const clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      EXPECT_NE(stage, first) << "the stage never started again";
      EXPECT_TRUE(stage->retry);
      hear(after);
    });
    EXPECT_EQ(run.game.run(), 0);
    EXPECT_EQ(run.game.stepsLeft(), 0u);
    releaseGimmickFactory();
    EXPECT_TRUE(missPlayed);
    int index = 0;
    for (const stcMusicHeard& heard : {before, after}) {
      SCOPED_TRACE(index++ == 0 ? "after the event" : "after the retry");
      EXPECT_TRUE(heard.bankLoaded);
      EXPECT_EQ(heard.voices, 1u);
      EXPECT_GT(heard.quietest, 500.0) << "a frame without music";
    }
  }
}

}  // namespace
