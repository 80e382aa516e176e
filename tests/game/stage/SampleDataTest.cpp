// The sample data tree's animation banks load in the animation component, with a set for every
// data id the start and the stage ask for and a sequence for every motion they play.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "game/character/CharacterMotions.h"
#include "game/framework/SoundManager.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/source/Mirrow/MirrowFixture.h"
#include "tools/lib/CharacterAnimeWriter.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleData.h"

namespace {

tools::Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return tools::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SampleData : public mirrowtest::MirrowFixture {};

TEST_F(SampleData, AnimationBanksHoldTheSetsAndMotionsThatAreAskedFor) {
  frameworktest::ScratchDirectory scratch;
  std::string error;
  ASSERT_TRUE(tools::writeSampleDataTree(scratch.path(), error)) << error;
  SampleData& fixture = *this;
  struct Case {
    int file;
    const char* set;
    std::vector<std::uint16_t> motions;
  };
  const Case cases[] = {
      {10000, "010000", {1000, 1010, 1100}},
      {10000, "010400", {1000, 1100, 1110, 1700, 1701}},
      {10000, "010600", {1000}},
      {10000, "010700", {0, 1100, 1200}},
      {20000, "010200", {100, 200, 300, 1000}},
      {200000, "209901", {1000}},
      {200000, "209900", {1000}},
      {200000, "209905", {1000, 1500, 1600, 1700, 1800}},
      {10000, "162200", {1000}},
      {101, "000101", {0}},
      {101, "010100", {10, 11, 12, 13}},
      {101, "010101", {1000, 1010, 1020}},
      {101, "010102", {1000, 1010, 1020}},
      {102, "000102", {0}},
      {104, "000104", {0}},
      {104, "010401", {1000}},
      {104, "010402", {1000}},
      {104, "010403", {100, 200, 300}},
      {104, "010404", {110, 210, 310}},
      {104, "010405", {1000}},
      {104, "010406", {1}},
      {107, "000107", {0}},
      {107, "010700", {13}},
      {107, "010701", {10, 20, 30, 1000, 1010, 1020, 5300, 5400}},
      {107, "010702", {1500, 1510, 1600, 1610, 3020, 3030, 3100, 3110, 3200, 3210, 3300, 3310}},
      {107, "010703", {2100, 2101, 2110}},
      {107, "010704", {2000, 2010}},
      // The creatures' stage: the growth effect's motions of the plants and lookers, and the sets of
      // the stage's creatures with every motion their actions play.
      {200000, "209900", {10, 20}},
      {106, "010601", {1000, 1010}},
      {106, "010602", {1000, 1010, 1020}},
      {106, "010603", {100, 200, 1000}},
      {106, "010604", {110, 210, 1010}},
      {106, "010607", {2010, 2020, 1010, 1020, 1100, 2110, 1110, 3000, 3100}},
      {106, "010609", {1010, 1020, 1040}},
      {106, "010610", {1010, 1020}},
  };
  int bank = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    const tools::Bytes bytes = readFile(scratch.path() + "/data/anime/" + std::to_string(c.file) + ".mrw");
    ASSERT_TRUE(fixture.load(bank, bytes));
    const Dovk::Mirrow::CGraAnmSet* set = fixture.mgr().bank(bank)->findSet(c.set);
    ASSERT_NE(set, nullptr);
    for (const std::uint16_t motion : c.motions) EXPECT_NE(set->findAnime(motion), nullptr) << motion;
    // Each sequence declares the layers it makes, so a player takes per-frame arrays of that size.
    for (std::uint32_t s = 0; s < set->sequenceCount(); ++s)
      EXPECT_EQ(set->sequences()[s].rqLayers, set->measuredLayers(s)) << set->sequences()[s].id;
    ++bank;
  }
}

// An effect played once ends with its motion (the effect manager then lets it go); one its player
// stops (a boss's aura, a looker's watch, a marker) goes on until then. An effect of the first kind
// that never ended would stay, unseen, until the stage ends, and pile up with every play.
TEST_F(SampleData, EffectsPlayedOnceEndAndEffectsStoppedByTheirPlayersGoOn) {
  frameworktest::ScratchDirectory scratch;
  std::string error;
  ASSERT_TRUE(tools::writeSampleDataTree(scratch.path(), error)) << error;
  struct Case {
    const char* set;
    std::uint16_t motion;
    bool ends;
  };
  const Case cases[] = {
      {"209900", 10, true},     // a plant's growth
      {"209900", 20, false},    // a looker's watch
      {"209905", 1500, true},   // the boss's knives
      {"209905", 1600, true},   // her launch
      {"209905", 1700, false},  // her slowdown, stopped with it
      {"209905", 1800, false},  // her aura, stopped at the phase's end
  };
  ASSERT_TRUE(load(1, readFile(scratch.path() + "/data/anime/200000.mrw")));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " motion " + std::to_string(c.motion));
    const Dovk::Mirrow::CGraAnmSet* set = mgr().bank(1)->findSet(c.set);
    ASSERT_NE(set, nullptr);
    const Dovk::Mirrow::SAnmSeq* sequence = set->findAnime(c.motion);
    ASSERT_NE(sequence, nullptr);
    ASSERT_GT(sequence->segCount, 0);
    const Dovk::Mirrow::SAnmSegment& last = set->segments()[sequence->firstSeg + sequence->segCount - 1];
    EXPECT_EQ(last.type == Dovk::Mirrow::SEG_TYPE_END, c.ends);
  }
}

}  // namespace

// Every sound-table row of the tree has an id of its own (with two, the game finds whichever comes
// first): the stop entry stops the object it is posted on, the footsteps and the door have rows of
// their own, the giant's lifting, the girl taking a book, the shelf taking it and the menu's rows
// are heard.
TEST(SampleDataSounds, EachRowHasItsOwnIdAndTheRowsOfPlayHaveTheirEffects) {
  tools::SampleContent content;
  for (const tools::SampleContribution add : tools::sampleContributions()) add(content);
  std::map<int, std::string> rows;
  for (const Tavrin::stcSeString& row : content.sounds) {
    const std::string event(row.eventName, strnlen(row.eventName, sizeof row.eventName));
    EXPECT_TRUE(rows.emplace(row.id, event).second) << "row " << row.id << " twice";
  }
  std::map<std::string, const tools::BankCueContent*> cues;
  for (const auto& [name, bank] : content.soundBanks) {
    for (const tools::BankCueContent& cue : bank.cues) cues[cue.name] = &cue;
  }
  struct Case {
    int id;
    std::string event;
    platform::sound::ActionType action;
  };
  const Case cases[] = {
      {Tavrin::kSeMusicStop, tools::kSampleStopEvent, platform::sound::ActionType::Stop},
      {tools::kCharacterFootstepSound, "SE_Footstep", platform::sound::ActionType::Play},
      {21, "SE_Lift_Heavy", platform::sound::ActionType::Play},
      {34, "SE_Release", platform::sound::ActionType::Play},
      {tools::kSampleDoorSound, "SE_Door", platform::sound::ActionType::Play},
      {108, "Menu_Open", platform::sound::ActionType::Play},
      {109, "Menu_Close", platform::sound::ActionType::Play},
      {110, "Menu_Cursor", platform::sound::ActionType::Play},
      {69, "SE_Book_Take", platform::sound::ActionType::Play},
      {138, "SE_Shelf_Place_Book", platform::sound::ActionType::Play},
      {68, "SE_Shelf_Placed", platform::sound::ActionType::Play},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.id));
    ASSERT_EQ(rows.count(c.id), 1u);
    EXPECT_EQ(rows[c.id], c.event);
    ASSERT_EQ(cues.count(c.event), 1u);
    ASSERT_EQ(cues[c.event]->actions.size(), 1u);
    EXPECT_EQ(cues[c.event]->actions.front().type, c.action);
  }
  // Posted on a character, a lifted object or the menu, the stop entry must leave the music alone.
  EXPECT_EQ(cues[tools::kSampleStopEvent]->actions.front().scope, platform::sound::StopScope::Object);
  EXPECT_TRUE(cues[tools::kSampleStopEvent]->actions.front().target.empty());
}

// At every entry of every sample stage the girl and the giant start with their pictures apart: the
// one not in play stands drawn where it waits, and one drawn over the other reads as a fault.
TEST(SampleDataLayout, EveryEntryPutsTheGirlAndTheGiantApart) {
  tools::SampleContent content;
  for (const tools::SampleContribution add : tools::sampleContributions()) add(content);
  const Tavrin::stcCharacterShape girlShape = Tavrin::characterShape(0);
  const Tavrin::stcCharacterShape giantShape = Tavrin::characterShape(1);
  int entries = 0;
  for (const auto& stageRecords : content.stages) {
    const int stage = stageRecords.first;
    const std::vector<Tavrin::stcMapGimmick>& records = stageRecords.second;
    const auto find = [&records](int id) -> const Tavrin::stcMapGimmick* {
      for (const Tavrin::stcMapGimmick& r : records)
        if (r.id == id) return &r;
      return nullptr;
    };
    for (int entry = 0; entry < 4; ++entry) {
      const Tavrin::stcMapGimmick* girl = find((stage * 5000 + entry) * 2 + 2);
      const Tavrin::stcMapGimmick* giant = find((stage * 5000 + entry) * 2 + 3);
      if (girl == nullptr || giant == nullptr) continue;
      SCOPED_TRACE("stage " + std::to_string(stage) + " entry " + std::to_string(entry));
      ++entries;
      // Stored negated; each picture stands on its place, centred on its x.
      const int girlX = -girl->posX;
      const int girlY = -girl->posY;
      const int giantX = -giant->posX;
      const int giantY = -giant->posY;
      const bool besideEachOther = std::abs(girlX - giantX) < (girlShape.width + giantShape.width) / 2;
      const bool atOneHeight = girlY < giantY + giantShape.height && giantY < girlY + girlShape.height;
      EXPECT_FALSE(besideEachOther && atOneHeight) << "girl at x " << girlX << ", giant at x " << giantX;
    }
  }
  EXPECT_GE(entries, 10);
}
