#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/character/CharacterMotions.h"
#include "source/Core/Core.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "tools/lib/CharacterAnimeWriter.h"

namespace Tavrin {
namespace {

using Dovk::Mirrow::CGraAnmDatBank;
using Dovk::Mirrow::CGraAnmSet;

std::string tagOf(const Dovk::Mirrow::SAnmPart& part) { return std::string(part.tag, strnlen(part.tag, 8)); }

// The bank reader stops at the engine's quit flag, which a finished game run leaves set.
class CharacterAnimeSetTest : public ::testing::Test {
 protected:
  void SetUp() override { savedQuit_ = g_engineQuitFlag.exchange(false); }
  void TearDown() override { g_engineQuitFlag = savedQuit_; }

 private:
  bool savedQuit_ = false;
};

TEST_F(CharacterAnimeSetTest, WrittenSetsReadBackWithEveryMotionItsEndAndItsBoxes) {
  tools::MrwBank bank;
  bank.add(tools::characterAnimeSet(0, "girl"));
  bank.add(tools::characterAnimeSet(1, "giant"));
  const tools::Bytes file = tools::writeMrw(bank);
  CGraAnmDatBank read(file.data(), static_cast<std::uint32_t>(file.size()), true);
  ASSERT_TRUE(read.ok()) << read.error();
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    const CGraAnmSet* set = read.findSet(type == 0 ? "girl" : "giant");
    ASSERT_NE(set, nullptr);
    for (const stcCharacterMotionLength& m : characterMotions()) {
      SCOPED_TRACE(m.motion);
      const Dovk::Mirrow::SAnmSeq* seq = set->findAnime(static_cast<std::uint16_t>(m.motion));
      ASSERT_NE(seq, nullptr);
      ASSERT_EQ(seq->segCount, 2);
      const Dovk::Mirrow::SAnmSegment& last = set->segments()[seq->firstSeg + 1];
      if (m.frames == 0) {
        EXPECT_EQ(last.type, 2u);  // a loop's end
      } else {
        EXPECT_EQ(last.type, 8u);
        EXPECT_EQ(last.frame, static_cast<std::uint32_t>(m.frames - 1));
      }
    }
    // The walk's tree: body, foot, then the footstep keys.
    const Dovk::Mirrow::SAnmSeq* walk = set->findAnime(20);
    const Dovk::Mirrow::SAnmPart* body = set->part(walk->rootPart);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(tagOf(*body), "body");
    const Dovk::Mirrow::SAnmKey& bodyKey = set->keys()[body->firstKey];
    EXPECT_EQ(bodyKey.hitType, 1);
    EXPECT_EQ(bodyKey.rect[2], characterShape(type).width);
    EXPECT_EQ(bodyKey.rect[3], characterShape(type).height);
    const Dovk::Mirrow::SAnmPart* foot = set->part(body->sibling);
    ASSERT_NE(foot, nullptr);
    EXPECT_EQ(tagOf(*foot), "foot");
    const Dovk::Mirrow::SAnmPart* se = set->part(foot->sibling);
    ASSERT_NE(se, nullptr);
    EXPECT_EQ(tagOf(*se), "SE");
    ASSERT_EQ(se->keyCount, 2);
    EXPECT_EQ(set->keys()[se->firstKey].switchSel, tools::kCharacterFootstepSound);
    // Standing has no footsteps; the follower's box is a sensor.
    const Dovk::Mirrow::SAnmPart* standFoot = set->part(set->part(set->findAnime(10)->rootPart)->sibling);
    EXPECT_EQ(standFoot->sibling, -1);
    const Dovk::Mirrow::SAnmPart* follow = set->part(set->findAnime(kFollowerMotion)->rootPart);
    EXPECT_EQ(tagOf(*follow), "follow");
    EXPECT_NE(set->keys()[follow->firstKey].hitBit, 0);
  }
}

}  // namespace
}  // namespace Tavrin
