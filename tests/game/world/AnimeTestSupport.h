#pragma once
// The animation component on the recording device, the time channels reset, and animation files
// written where the game reads them ("data/anime/%d.mrw" in a scratch folder made the current one). The registry, the
// load manager's queues, the camera hooks and the sound hooks are left as the test found them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/LoadManager.h"
#include "game/world/Anime.h"
#include "game/world/MapCamera.h"
#include "game/world/ObjectSound.h"
#include "game/world/TimeChannels.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/source/Mirrow/MirrowFixture.h"

namespace Tavrin::animetest {

using mirrowtest::quadKey;
using tools::MrwKey;
using tools::MrwPart;
using tools::MrwSegment;
using tools::MrwSequence;
using tools::MrwSet;

// A sequence of id over the parts' root 0 with the segments.
inline MrwSequence sequence(std::uint16_t id, std::vector<MrwSegment> segments, std::uint16_t root = 0) {
  MrwSequence seq;
  seq.id = id;
  seq.rootPart = root;
  seq.segments = std::move(segments);
  return seq;
}

// A set named by the data id ("%06d") with the sequences over the parts.
inline MrwSet dataSet(int dataId, std::vector<MrwSequence> sequences, std::vector<MrwPart> parts) {
  char name[16];
  std::snprintf(name, sizeof name, "%06d", dataId);
  MrwSet set;
  set.name = name;
  set.sequences = std::move(sequences);
  set.parts = std::move(parts);
  return set;
}

// One untagged part with a 4 x 4 quad key at frame 0.
inline std::vector<MrwPart> quadPart() {
  MrwPart part;
  part.keys.push_back(quadKey(0, 0, 0, 4, 4));
  return {part};
}

// A camera that stays where the test puts its view.
class clsFixedCamera : public clsMapCamera {
 public:
  clsVector3 getViewPosition() const override { return view; }
  stcIntRect getViewRect() const override { return rect; }
  clsVector3 view{0.0f, 0.0f, -50.0f, 1.0f};
  stcIntRect rect{-480, -272, 480, 272};
};

class AnimeFixture : public mirrowtest::MirrowFixture {
 protected:
  explicit AnimeFixture(std::uint32_t players = 64) : MirrowFixture(true, players) {
    for (int i = 0; i < TIME_CHANNEL_COUNT; ++i) savedChannels_[i] = g_timeChannels[i];
    savedTicked_ = g_frameworkHooks.timeChannelATicked;
    savedCamera_ = g_mapCamera;
    g_mapCamera = nullptr;
    resetTimeChannels();
    savedRegistry_ = constructAnimeRegistry();
    constructAnimeRegistry() = stcAnimeRegistry{};
    savedSound_ = g_objectSoundHooks;
    savedSeStrings_ = g_dbTables.seStrings;
  }
  ~AnimeFixture() override {
    // Nothing of a test may stay queued for the next one.
    for (int i = 0; i < 16 && !getLoadManager().isIdle(); ++i) getLoadManager().update();
    EXPECT_TRUE(getLoadManager().isIdle());
    EXPECT_TRUE(constructAnimeRegistry().live.empty()) << "every object released";
    constructAnimeRegistry() = savedRegistry_;
    for (int i = 0; i < TIME_CHANNEL_COUNT; ++i) g_timeChannels[i] = savedChannels_[i];
    g_frameworkHooks.timeChannelATicked = savedTicked_;
    g_mapCamera = savedCamera_;
    g_objectSoundHooks = savedSound_;
    g_dbTables.seStrings = savedSeStrings_;
  }

  // Writes the bank as animation file `file`.
  void writeAnimeFile(int file, const tools::MrwBank& bank) {
    std::filesystem::create_directories("data/anime");
    const std::string path = "data/anime/" + std::to_string(file) + ".mrw";
    const tools::Bytes bytes = tools::writeMrw(bank);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A bank of one set per data id, each with the sequences over one quad part.
  void writeSets(int file, const std::vector<MrwSet>& sets) {
    tools::MrwBank bank;
    for (const MrwSet& set : sets) bank.add(set);
    writeAnimeFile(file, bank);
  }
  // The effect files: bank 6's file 10000 with effect 10500 (motion 1 runs 100 frames, motion 2
  // ten) and the marker effect 10400 (motions 1100 and 1110); bank 7's file 200000 with the
  // loading and saving mark 209901 (motion 1000: 40 frames) and effect 209900.
  void writeEffectFiles() {
    const std::vector<MrwSegment> longRun = {{0, 0}, {99, 8}};
    const std::vector<MrwSegment> shortRun = {{0, 0}, {10, 8}};
    writeSets(10000, {dataSet(10500, {sequence(1, longRun), sequence(2, shortRun)}, quadPart()),
                      dataSet(10400, {sequence(1100, longRun), sequence(1110, longRun)}, quadPart())});
    writeSets(200000, {dataSet(209900, {sequence(1000, shortRun)}, quadPart()),
                       dataSet(209901, {sequence(1000, {{0, 0}, {40, 8}})}, quadPart())});
  }
  // Works the load queues until they are empty; the number of manager steps it took.
  int loadAll() {
    int steps = 0;
    while (!getLoadManager().isIdle() && steps < 64) {
      getLoadManager().update();
      ++steps;
    }
    return steps;
  }
  // One frame of the loop: the time channels, the registry's passes and the animation phases.
  void animationFrame() {
    updateTimeChannels();
    animeRegistryAdvance();
    animeRegistryMarkDrawn();
    frame();
  }

 private:
  stcTimeScaleNode savedChannels_[TIME_CHANNEL_COUNT];
  std::function<bool()> savedTicked_;
  clsMapCamera* savedCamera_ = nullptr;
  stcAnimeRegistry savedRegistry_;
  stcObjectSoundHooks savedSound_;
  std::vector<stcSeString> savedSeStrings_;
  frameworktest::ScratchDirectory scratch_;
};

}  // namespace Tavrin::animetest
