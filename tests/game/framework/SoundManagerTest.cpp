#include "game/framework/SoundManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "game/Database.h"
#include "game/framework/SoundBankScramble.h"
#include "source/File/FileMgr.h"
#include "source/File/FileModule.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/OggWholeDecode.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/SoundBankWriter.h"

namespace Tavrin {
namespace {

using platform::sound::CueKind;
using platform::sound::kActionLoop;
using platform::sound::kActionMusic;
using platform::sound::StopScope;

std::vector<std::uint8_t> tone(double amplitude) {
  tools::SineTone toneSettings;
  toneSettings.amplitude = amplitude;
  toneSettings.frames = 2205;
  return tools::encodeSineOgg(toneSettings);
}

// A bank whose every event is named after the bank, so tests can tell which version is loaded.
tools::BankContent bankNamed(const std::string& name, const std::string& eventSuffix = "") {
  tools::BankContent bank;
  bank.name = name;
  bank.media = {tone(0.5)};
  bank.cues.push_back({"Play_" + name + eventSuffix, CueKind::Event, {tools::playAction(0)}});
  return bank;
}

// Common.bnk: the music of the tests, their stop-all events and the music stop of the table.
tools::BankContent commonBank() {
  tools::BankContent bank;
  bank.name = "Common.bnk";
  bank.media = {tone(0.5)};
  const auto music = tools::playAction(0, 1.0f, kActionMusic | kActionLoop, 0, "BGM_Volume");
  bank.cues.push_back({"BGM_Stage_1", CueKind::Event, {music}});
  bank.cues.push_back({"BGM_Stage_2", CueKind::Event, {music}});
  bank.cues.push_back({"Stop_BGM", CueKind::Event, {tools::stopAction(StopScope::Music, 100)}});
  bank.cues.push_back({"Stop_All_Fade", CueKind::Event, {tools::stopAction(StopScope::Everything, 100)}});
  bank.cues.push_back({"StopFadeAllLong", CueKind::Event, {tools::stopAction(StopScope::Everything, 500)}});
  bank.cues.push_back({"Play_Click", CueKind::Event, {tools::playAction(0)}});
  return bank;
}

std::string diskPath(const std::string& bank) {
  return Dovk::File::CFileMgr::s_singleton->makeRoutePath(5,
                                                          (std::string(clsSoundManager::kBankFolder) + bank).c_str());
}

double pullLevel(std::size_t frames) {
  std::vector<std::int16_t> buffer(frames * 2);
  platform::sound::soundEngine().mix(buffer.data(), frames);
  double sum = 0.0;
  for (std::size_t i = 0; i < frames; ++i) sum += static_cast<double>(buffer[i * 2]) * buffer[i * 2];
  return std::sqrt(sum / static_cast<double>(frames)) / 32768.0;
}

class SoundManagerTest : public ::testing::Test {
 protected:
  SoundManagerTest() {
    Dovk::File::initialize(nullptr);
    std::filesystem::create_directories(std::filesystem::path(diskPath("x")).parent_path());
    writeBank(bankNamed("Init.bnk"));
    writeBank(commonBank());
    writeBank(bankNamed("Stage_1.bnk"));
    manager.openAudioDevice = false;
    g_soundCurrentEvent.clear();
  }
  ~SoundManagerTest() override {
    manager.term();
    g_dbTables.seStrings.clear();
    g_soundCurrentEvent.clear();
    Dovk::File::terminate();
  }
  static void writeBank(const tools::BankContent& bank) {
    ASSERT_TRUE(tools::writeSoundBankFile(diskPath(bank.name), bank));
  }
  static bool loaded(const std::string& bank) { return platform::sound::soundEngine().isBankLoaded(bank); }

  frameworktest::ScratchDirectory folder;
  clsSoundManager manager;
};

TEST_F(SoundManagerTest, StartUpLoadsInitAndCommonAndRegistersTheGlobalObject) {
  ASSERT_TRUE(manager.init());
  platform::sound::SoundEngine& engine = platform::sound::soundEngine();
  EXPECT_EQ(engine.loadedBanks(), (std::vector<std::string>{"Init.bnk", "Common.bnk"}));
  EXPECT_TRUE(engine.isRegistered(0));
  EXPECT_EQ(engine.listenerMask(0), 1u);
  EXPECT_EQ(engine.currentLanguage(), "English(US)");
  EXPECT_EQ(manager.io.basePath(), "data/sound/");
  EXPECT_EQ(manager.banks.size(), 28u);
  EXPECT_TRUE(manager.banks.at("Stage_1.bnk"));
  EXPECT_FALSE(manager.banks.at("Stage_2.bnk"));  // no such file here
  EXPECT_FALSE(manager.loadBank("Stage_2.bnk"));

  manager.term();
  EXPECT_FALSE(engine.isInitialized());
  EXPECT_FALSE(engine.isMemoryReady());
  EXPECT_FALSE(engine.isStreamManagerReady());
  EXPECT_TRUE(manager.banks.empty());
}

TEST_F(SoundManagerTest, StartUpStopsAtAMissingOrDamagedCommonBank) {
  std::filesystem::remove(diskPath("Common.bnk"));
  EXPECT_FALSE(manager.init());
  EXPECT_FALSE(platform::sound::soundEngine().isRegistered(0));
  manager.term();
  // Stored without scrambling, the bank cannot be read.
  const auto plain = tools::encodeSoundBank(commonBank());
  std::ofstream(diskPath("Common.bnk"), std::ios::binary)
      .write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
  clsSoundManager second;
  second.openAudioDevice = false;
  EXPECT_FALSE(second.init());
  // A failed load leaves the data in memory.
  EXPECT_NE(second.banks.at("Common.bnk")->buffer(), nullptr);
  second.term();
}

TEST_F(SoundManagerTest, MusicSoundsFollowsItsVolumeAndFadesOutOnStop) {
  ASSERT_TRUE(manager.init());
  soundPostEvent("BGM_Stage_1");
  manager.update();
  const double full = pullLevel(2205);
  EXPECT_GT(full, 0.3);
  platform::sound::soundEngine().setGameParameter("BGM_Volume", 60.0f);
  EXPECT_NEAR(pullLevel(2205) / full, 0.6, 0.03);
  soundPostEvent("Stop_All_Fade");
  EXPECT_GT(pullLevel(2205), 0.01);
  pullLevel(2205);
  EXPECT_EQ(pullLevel(2205), 0.0);
}

TEST_F(SoundManagerTest, ABankUnloadsOnTheUpdateItsFramesRunOut) {
  ASSERT_TRUE(manager.init());
  struct Case {
    int frames;
    int unloadedOnUpdate;
  };
  const Case cases[] = {{30, 30}, {2, 2}, {1, 1}, {0, 1}, {-5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    ASSERT_TRUE(manager.loadBank("Stage_1.bnk"));
    manager.unloadBank("Stage_1.bnk", c.frames);
    for (int update = 1; update < c.unloadedOnUpdate; ++update) {
      manager.update();
      ASSERT_TRUE(loaded("Stage_1.bnk")) << "update " << update;
    }
    manager.update();
    EXPECT_FALSE(loaded("Stage_1.bnk"));
    EXPECT_TRUE(manager.pendingUnloads.empty());
  }
}

TEST_F(SoundManagerTest, ASecondUnloadKeepsTheFirstDelay) {
  ASSERT_TRUE(manager.init());
  ASSERT_TRUE(manager.loadBank("Stage_1.bnk"));
  manager.unloadBank("Stage_1.bnk", 3);
  manager.unloadBank("Stage_1.bnk", 30);
  ASSERT_EQ(manager.pendingUnloads.size(), 1u);
  for (int i = 0; i < 2; ++i) manager.update();
  EXPECT_TRUE(loaded("Stage_1.bnk"));
  manager.update();
  EXPECT_FALSE(loaded("Stage_1.bnk"));
}

TEST_F(SoundManagerTest, LoadingWithinTheDelayCancelsTheUnloadWithoutReadingTheFile) {
  ASSERT_TRUE(manager.init());
  ASSERT_TRUE(manager.loadBank("Stage_1.bnk"));
  manager.unloadBank("Stage_1.bnk", 30);
  for (int i = 0; i < 10; ++i) manager.update();
  // The file is gone: only the bank in memory can serve the load.
  std::filesystem::remove(diskPath("Stage_1.bnk"));
  EXPECT_TRUE(manager.loadBank("Stage_1.bnk"));
  EXPECT_TRUE(manager.pendingUnloads.empty());
  for (int i = 0; i < 40; ++i) manager.update();
  EXPECT_TRUE(loaded("Stage_1.bnk"));
}

TEST_F(SoundManagerTest, AfterATimedUnloadTheNextLoadReadsTheFileAgain) {
  ASSERT_TRUE(manager.init());
  ASSERT_TRUE(manager.loadBank("Stage_1.bnk"));
  manager.unloadBank("Stage_1.bnk", 1);
  manager.update();
  ASSERT_FALSE(loaded("Stage_1.bnk"));
  writeBank(bankNamed("Stage_1.bnk", "_v2"));
  ASSERT_TRUE(manager.loadBank("Stage_1.bnk"));
  EXPECT_NE(platform::sound::soundEngine().postEvent("Play_Stage_1.bnk_v2", 0), 0u);
  EXPECT_EQ(platform::sound::soundEngine().postEvent("Play_Stage_1.bnk", 0), 0u);
}

TEST_F(SoundManagerTest, OnlyListedBanksLoadAndTermUnloadsPendingBanksAtOnce) {
  ASSERT_TRUE(manager.init());
  writeBank(bankNamed("Extra.bnk"));
  EXPECT_FALSE(manager.loadBank("Extra.bnk"));
  EXPECT_FALSE(manager.loadBank("Stage_2.bnk"));  // listed, but missing
  ASSERT_TRUE(manager.loadBank("Stage_1.bnk"));
  manager.unloadBank("Stage_1.bnk", 30);
  manager.term();
  EXPECT_FALSE(loaded("Stage_1.bnk"));
  EXPECT_TRUE(manager.pendingUnloads.empty());
}

// Each load holds the bank and each unload gives one hold back: the bank, and the music playing
// from it, stay as long as any hold is left, whoever gave theirs back. A bank nobody holds is left
// alone, with a line.
TEST_F(SoundManagerTest, ABankStaysLoadedAndPlayingUntilItsLastHoldIsGivenBack) {
  tools::BankContent stage = bankNamed("Stage_1.bnk");
  stage.cues.front().actions = {tools::playAction(0, 1.0f, kActionMusic | kActionLoop)};
  writeBank(stage);
  ASSERT_TRUE(manager.init());
  struct Step {
    char op;  // 'l' load, 'u' unload
    bool loaded;
    bool line;  // the "not held" line
  };
  const Step steps[] = {
      {'l', true, false},   // the stage
      {'l', true, false},   // a script
      {'l', true, false},   // the script again
      {'u', true, false},   // the script's loads given back, one by one
      {'u', true, false},   //
      {'u', false, false},  // the stage's: the last
      {'u', false, true},   // nobody's
      {'l', true, false},   //
  };
  testsupport::DebugCapture lines;
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(index++);
    lines.clear();
    if (step.op == 'l') {
      ASSERT_TRUE(manager.loadBank("Stage_1.bnk"));
      if (index == 1) soundPostEvent("Play_Stage_1.bnk");
    } else {
      manager.unloadBank("Stage_1.bnk", 30);
    }
    for (int update = 0; update < 31; ++update) manager.update();
    EXPECT_EQ(loaded("Stage_1.bnk"), step.loaded);
    EXPECT_EQ(lines.text().find("\"Stage_1.bnk\" is not held") != std::string::npos, step.line) << lines.text();
    // The music plays on until its bank goes.
    if (index <= 5) {
      EXPECT_EQ(platform::sound::soundEngine().musicEvent(), "Play_Stage_1.bnk");
      EXPECT_GT(pullLevel(2205), 0.3);
    }
  }
}

// The engine plays a bank's media from the file's own buffer: the file stays while the engine
// has the bank, also once this layer has let its reference go (its shutdown does that first), and
// goes back to the file manager when the engine unloads the bank.
TEST_F(SoundManagerTest, TheEngineHoldsABanksFileUntilItUnloadsTheBank) {
  tools::BankContent stage = bankNamed("Stage_1.bnk");
  const std::vector<std::uint8_t> music =
      tools::encodePcmOgg(tools::musicLikeSamples(8000, 2, 44100, 5), 2, 44100, 0.4f);
  stage.media = {music};
  stage.cues.front().actions = {tools::playAction(0, 1.0f, kActionLoop)};
  writeBank(stage);
  ASSERT_TRUE(manager.init());
  Dovk::File::CFileMgr& files = *Dovk::File::CFileMgr::s_singleton;
  // A released file object goes back to the pool once its close has run.
  const auto settle = [&files] {
    return testsupport::waitUntil([&files] {
      Dovk::File::update();
      return files.totalCommands() == 0;
    });
  };
  ASSERT_TRUE(settle());
  const std::int32_t freeBefore = files.freeCount();
  ASSERT_TRUE(manager.loadBank("Stage_1.bnk"));
  platform::sound::SoundEngine& engine = platform::sound::soundEngine();
  ASSERT_NE(engine.postEvent("Play_Stage_1.bnk", 0), 0u);
  const std::vector<std::int16_t> whole = tools::decodeWholeStereo(music, 44100);
  std::vector<std::int16_t> played(3000 * 2);
  engine.mix(played.data(), 1000);

  manager.banks.clear();
  ASSERT_TRUE(settle());
  Dovk::File::update();
  EXPECT_EQ(files.freeCount(), freeBefore);
  engine.mix(played.data() + 2000, 2000);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), whole.begin()));

  ASSERT_TRUE(engine.unloadBank("Stage_1.bnk"));
  ASSERT_TRUE(settle());
  Dovk::File::update();
  EXPECT_EQ(files.freeCount(), freeBefore + 1);
}

TEST(SoundIdPool, HandsOutTheLastFreedIdElseTheNextAndNeverZero) {
  clsSoundIdPool pool;
  struct Step {
    char op;           // 't' take, 'g' give
    std::uint32_t id;  // taken id expected, or id given
  };
  const Step steps[] = {{'t', 1}, {'t', 2}, {'t', 3}, {'g', 2}, {'g', 1}, {'t', 1}, {'t', 2},
                        {'t', 4}, {'g', 0}, {'t', 5}, {'g', 3}, {'g', 0}, {'t', 3}, {'t', 6}};
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(index++);
    if (step.op == 'g') {
      pool.give(step.id);
    } else {
      EXPECT_EQ(pool.take(), step.id);
    }
  }
}

TEST_F(SoundManagerTest, GameObjectsAreRegisteredWithTheirIds) {
  ASSERT_TRUE(manager.init());
  const std::uint32_t first = manager.registerGameObject();
  const std::uint32_t second = manager.registerGameObject();
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_TRUE(platform::sound::soundEngine().isRegistered(second));
  platform::sound::soundEngine().unregisterGameObject(first);
  manager.releaseGameObjectId(first);
  EXPECT_EQ(manager.registerGameObject(), first);
  EXPECT_TRUE(platform::sound::soundEngine().isRegistered(first));
}

TEST_F(SoundManagerTest, RememberedMusicFollowsWhatWasPosted) {
  ASSERT_TRUE(manager.init());
  stcSeString stop{};
  stop.id = kSeMusicStop;
  std::strcpy(stop.eventName, "Stop_BGM");
  stcSeString click{};
  click.id = 12;
  std::strcpy(click.eventName, "Play_Click");
  g_dbTables.seStrings = {click, stop};
  struct Step {
    const char* name;  // posted by name, or null: posted by table id
    int id;
    const char* remembered;
  };
  const Step steps[] = {
      {"BGM_Stage_1", 0, "BGM_Stage_1"},     {nullptr, 12, "BGM_Stage_1"},
      {nullptr, 999, "BGM_Stage_1"},         {"Stop_All_Fade", 0, ""},
      {"BGM_Stage_2", 0, "BGM_Stage_2"},     {"StopFadeAllLong", 0, ""},
      {"Unknown_Event", 0, "Unknown_Event"}, {"BGM_Stage_1", 0, "BGM_Stage_1"},
      {nullptr, kSeMusicStop, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name != nullptr ? step.name : std::to_string(step.id));
    if (step.name != nullptr) {
      soundPostEvent(step.name);
    } else {
      soundPostEventById(step.id);
    }
    EXPECT_EQ(soundGetCurrentEvent(), step.remembered);
  }
}

// The stage's music comes back after an event scene: the music stop by table id, then the same
// piece asked for again, which is posted only when it is no longer remembered.
TEST_F(SoundManagerTest, MusicStoppedForAnEventComesBackWhenAskedForAgain) {
  ASSERT_TRUE(manager.init());
  stcSeString stop{};
  stop.id = kSeMusicStop;
  std::strcpy(stop.eventName, "Stop_BGM");
  g_dbTables.seStrings = {stop};
  const auto playStageMusic = [](const std::string& event) {
    if (event == soundGetCurrentEvent()) return;
    if (!soundGetCurrentEvent().empty()) soundPostEventById(kSeMusicStop);
    if (!event.empty()) soundPostEvent(event);
  };
  playStageMusic("BGM_Stage_1");
  EXPECT_EQ(platform::sound::soundEngine().musicEvent(), "BGM_Stage_1");
  soundPostEventById(kSeMusicStop);
  EXPECT_EQ(platform::sound::soundEngine().musicEvent(), "");
  playStageMusic("BGM_Stage_1");
  EXPECT_EQ(platform::sound::soundEngine().musicEvent(), "BGM_Stage_1");
}

TEST(SoundBankScramble, StoredBanksAreScrambledAndComeBackWhole) {
  tools::BankContent bank;
  bank.name = "S.bnk";
  bank.media = {std::vector<std::uint8_t>(600, 0)};
  bank.cues.push_back({"E", CueKind::Event, {tools::playAction(0)}});
  const auto plain = tools::encodeSoundBank(bank);
  auto stored = tools::encodeSoundBankFile(bank);
  ASSERT_EQ(stored.size(), plain.size());
  platform::sound::ParsedBank parsed;
  std::string error;
  EXPECT_FALSE(platform::sound::parseSoundBank(stored.data(), stored.size(), parsed, error));
  // A run of zeros does not show as a run in the file.
  std::size_t same = 0;
  for (std::size_t i = plain.size() - 600; i + 1 < plain.size(); ++i) same += stored[i] == stored[i + 1] ? 1 : 0;
  EXPECT_LT(same, 10u);
  unscrambleSoundBank(stored.data(), stored.size());
  EXPECT_EQ(stored, plain);
  // Every byte value at every key position comes back.
  std::vector<std::uint8_t> all(256 * 256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i / 256);
  auto copy = all;
  scrambleSoundBank(copy.data(), copy.size());
  unscrambleSoundBank(copy.data(), copy.size());
  EXPECT_EQ(copy, all);
}

}  // namespace
}  // namespace Tavrin
