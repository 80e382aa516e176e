/*
 * Checks the animation sets that the character writer makes. Two tests write a whole bank to
 * bytes, read it back through CGraAnmDatBank and follow the links from sequence to root part,
 * sibling, child and key. The third stays with the writer's own structures and checks how a
 * gimmick's set is turned into a picture for the giant's hands. Links are indexes into arrays of
 * the same set or bank, so much of the checking is that they still point at the right element
 * after writing or copying.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/character/CharacterMotions.h"
#include "source/Core/Core.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "source/Mirrow/MirrowFormat.h"
#include "tools/lib/CharacterAnimeWriter.h"

namespace Tavrin {
namespace {

using Dovk::Mirrow::CGraAnmDatBank;
using Dovk::Mirrow::CGraAnmSet;

// A tag is a field of eight bytes, and one that fills it has no closing zero, so the length is
// bounded instead of trusting a terminator.
std::string tagOf(const Dovk::Mirrow::SAnmPart& part) { return std::string(part.tag, strnlen(part.tag, 8)); }

// The bank reader stops at the engine's quit flag, which a finished game run leaves set.
class CharacterAnimeSetTest : public ::testing::Test {
 protected:
  // The exchange clears the flag and fetches its old value in one step; TearDown puts that value
  // back, so later tests find the flag as they would have without this one.
  void SetUp() override { savedQuit_ = g_engineQuitFlag.exchange(false); }
  void TearDown() override { g_engineQuitFlag = savedQuit_; }

 private:
  bool savedQuit_ = false;
};

TEST_F(CharacterAnimeSetTest, WrittenSetsReadBackWithEveryMotionItsEndAndItsBoxes) {
  tools::MrwBank bank;
  // Both characters go into one bank and are told apart by name alone, so the checks below also
  // show that one set's indexes do not run into the other's.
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
      // A motion is written as one starting and one closing segment. The count is asserted first
      // because the next line reads the second of them.
      ASSERT_EQ(seq->segCount, 2);
      const Dovk::Mirrow::SAnmSegment& last = set->segments()[seq->firstSeg + 1];
      // A length of 0 means a motion that loops. For the others the closing segment holds the last
      // frame counted from 0, so a motion of 16 frames closes at 15.
      if (m.frames == 0) {
        EXPECT_EQ(last.type, 2u);  // a loop's end
      } else {
        EXPECT_EQ(last.type, 8u);
        EXPECT_EQ(last.frame, static_cast<std::uint32_t>(m.frames - 1));
      }
    }
    // The walk's tree: body, its facing mark, foot, then the footstep keys.
    const Dovk::Mirrow::SAnmSeq* walk = set->findAnime(20);
    // The sequence names its root part, and each further part is reached by the sibling index of
    // the one before, so the order of the tags is checked along with the parts themselves.
    const Dovk::Mirrow::SAnmPart* body = set->part(walk->rootPart);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(tagOf(*body), "body");
    const Dovk::Mirrow::SAnmKey& bodyKey = set->keys()[body->firstKey];
    EXPECT_EQ(bodyKey.hitType, 1);
    // Entries 2 and 3 of the rectangle are the width and height of the box, taken from the same
    // shape table the game uses for this character.
    EXPECT_EQ(bodyKey.rect[2], characterShape(type).width);
    EXPECT_EQ(bodyKey.rect[3], characterShape(type).height);
    const Dovk::Mirrow::SAnmPart* face = set->part(body->sibling);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(tagOf(*face), "face");
    const Dovk::Mirrow::SAnmPart* foot = set->part(face->sibling);
    ASSERT_NE(foot, nullptr);
    EXPECT_EQ(tagOf(*foot), "foot");
    const Dovk::Mirrow::SAnmPart* se = set->part(foot->sibling);
    ASSERT_NE(se, nullptr);
    EXPECT_EQ(tagOf(*se), "SE");
    ASSERT_EQ(se->keyCount, 2);
    EXPECT_EQ(set->keys()[se->firstKey].switchSel, tools::kCharacterFootstepSound);
    // Standing has no footsteps; the follower's box is a sensor.
    const Dovk::Mirrow::SAnmPart* standFace = set->part(set->part(set->findAnime(10)->rootPart)->sibling);
    ASSERT_NE(standFace, nullptr);
    EXPECT_EQ(tagOf(*standFace), "face");
    const Dovk::Mirrow::SAnmPart* standFoot = set->part(standFace->sibling);
    // A sibling of -1 closes the chain: nothing, and so no "SE" part, follows the foot.
    EXPECT_EQ(standFoot->sibling, -1);
    const Dovk::Mirrow::SAnmPart* follow = set->part(set->findAnime(kFollowerMotion)->rootPart);
    EXPECT_EQ(tagOf(*follow), "follow");
    EXPECT_NE(set->keys()[follow->firstKey].hitBit, 0);
  }
}

// The giant's bank as the sample tree writes it: his motions of lifting, carrying and throwing
// hold "baggage" with "lift" inside, whose key names the "lift" group table; the table takes the
// group the game selects for the carried girl to her picture, and the empty group to nothing.
TEST_F(CharacterAnimeSetTest, TheGiantsCarryMotionsSelectTheCarriedGirlsPictureThroughTheLiftGroup) {
  // The bank comes as sets and groups. Both have to be added, since the giant's keys name the
  // group table and the table names the girl's picture.
  const tools::CharacterBank characters = tools::characterBank({{0, "girl"}, {1, "giant"}});
  tools::MrwBank bank;
  for (const tools::MrwSet& set : characters.sets) bank.add(set);
  for (const tools::MrwGroup& group : characters.groups) bank.add(group);
  const tools::Bytes file = tools::writeMrw(bank);
  CGraAnmDatBank read(file.data(), static_cast<std::uint32_t>(file.size()), true);
  ASSERT_TRUE(read.ok()) << read.error();
  const CGraAnmSet* giant = read.findSet("giant");
  ASSERT_NE(giant, nullptr);
  Dovk::Mirrow::CGraAnmRes* table = read.findResource(Dovk::Mirrow::makeTag("lift", 4));
  ASSERT_NE(table, nullptr);
  // Asserted before the cast below, which is unchecked and would treat a set as a group.
  ASSERT_TRUE(table->isGroup());
  const auto* group = static_cast<const Dovk::Mirrow::CGraAnmResGroup*>(table);
  // The table is searched by two number keys and not by text. The writer's own function makes them
  // from the name, so the lookup uses the same keys the table was written with; the resource of 0
  // passed along plays no part.
  const auto entryOf = [group](const char* name) {
    const tools::MrwGroupEntry key = tools::mrwGroupEntry(name, 0);
    return group->find(key.key0, key.key1);
  };
  const Dovk::Mirrow::SAnmGroupEntry* girl = entryOf(tools::kCarriedGirlGroup);
  ASSERT_NE(girl, nullptr);
  Dovk::Mirrow::CGraAnmRes* picture = read.resource(girl->resource);
  ASSERT_NE(picture, nullptr);
  // As with the group, the kind is asserted first because the cast that follows does not check it.
  ASSERT_TRUE(picture->isSet());
  const auto* pictureSet = static_cast<const CGraAnmSet*>(picture);
  // The picture needs a motion for the girl standing in his hands and one for her cowering there.
  for (const int motion : {tools::kCarriedGirlMotion, tools::kCarriedCoweringMotion}) {
    SCOPED_TRACE(motion);
    const Dovk::Mirrow::SAnmSeq* seq = pictureSet->findAnime(static_cast<std::uint16_t>(motion));
    ASSERT_NE(seq, nullptr);
    const Dovk::Mirrow::SAnmKey& quad = pictureSet->keys()[pictureSet->part(seq->rootPart)->firstKey];
    EXPECT_EQ(quad.resource, -2);
    EXPECT_EQ(quad.hitType, 0) << "the picture must build no body";
    EXPECT_EQ(Dovk::Mirrow::keyColour(quad, 0), tools::characterColour(0));
    EXPECT_EQ(quad.rect[3], characterShape(0).height);
  }
  const Dovk::Mirrow::SAnmGroupEntry* empty = entryOf("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->resource, -1);

  struct Case {
    int motion;
    bool load;
    int loadEnds;  // the frame of the "lift" key that names nothing, 0 none
  };
  // Motions 10 and 20, standing and walking with empty hands, must not hold the load. In the
  // throw, motion 1100, the picture goes at frame 48, which is also the frame at which the lift
  // tests see the real object fly, so it is never shown twice.
  const Case cases[] = {{10, false, 0},  {20, false, 0},  {1000, true, 0}, {1010, true, 0},
                        {1020, true, 0}, {1090, true, 0}, {1100, true, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.motion);
    const Dovk::Mirrow::SAnmSeq* seq = giant->findAnime(static_cast<std::uint16_t>(c.motion));
    ASSERT_NE(seq, nullptr);
    const Dovk::Mirrow::SAnmPart* baggage = nullptr;
    // The load hangs somewhere among the root's siblings, so the whole chain is walked until
    // part() gives null for the closing index.
    for (const Dovk::Mirrow::SAnmPart* p = giant->part(seq->rootPart); p != nullptr; p = giant->part(p->sibling)) {
      if (tagOf(*p) == "baggage") baggage = p;
    }
    // Compares presence with expectation both ways, so past the next line baggage is known not to
    // be null.
    ASSERT_EQ(baggage != nullptr, c.load);
    if (!c.load) continue;
    EXPECT_EQ(giant->keys()[baggage->firstKey].posY, -kCarriedCharacterHeight);
    // "lift" is a child of "baggage", so whatever moves, scales or hides the load does the same to
    // the picture inside.
    const Dovk::Mirrow::SAnmPart* lift = giant->part(baggage->child);
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(tagOf(*lift), "lift");
    const Dovk::Mirrow::SAnmKey& key = giant->keys()[lift->firstKey];
    // The key names the group table and not a picture, which leaves the choice to the group
    // selected for the layer while the game runs.
    EXPECT_EQ(key.resource, table->index());
    EXPECT_EQ(key.rect[0], -3) << "the picture plays the motion of the keyed parameter -3";
    ASSERT_EQ(lift->keyCount, c.loadEnds != 0 ? 2u : 1u);
    if (c.loadEnds != 0) {
      // The keys of one part lie next to each other, so the second is found right behind the
      // first.
      const Dovk::Mirrow::SAnmKey& gone = giant->keys()[lift->firstKey + 1];
      EXPECT_EQ(gone.frame, static_cast<std::uint32_t>(c.loadEnds));
      EXPECT_EQ(gone.resource, -1);
    }
  }
}

// A gimmick's picture in the giant's hands draws what its own set draws in the record's motion (or
// its first motion), played as the carried motion, without hit boxes, sounds or resources of the
// gimmick's bank; its group is the animation's number plus 100000.
TEST(CarriedGimmickPicture, KeepsThePictureOfTheMotionAndLeavesOutBodiesSoundsAndForeignResources) {
  // A gimmick's set is built by hand with two motions: 100 starts at part 0, "body", and 200 at
  // part 1, "other", which is followed by "SE". No bank is written or read here, so the fixture
  // with the quit flag is not needed.
  tools::MrwSet own;
  own.name = "010601";
  tools::MrwKey drawn;
  drawn.resource = -1000;  // the bank's white texture, bound when the bank is written
  drawn.hitType = 1;
  drawn.hitBit = 1;
  tools::MrwKey nested;
  // This key refers to another resource by its number in the gimmick's bank. In the giant's bank
  // that number would mean something else, so the copy has to lose it.
  nested.nested(3, 100, 0, false, false);
  tools::MrwKey sound;
  sound.switchSel = 7;
  tools::MrwPart first;
  first.tag = "body";
  first.keys = {drawn};
  tools::MrwPart second;
  second.tag = "other";
  // A sibling is an index into the parts, so this 2 is the "SE" part; it must become 3 once a part
  // is put in front.
  second.sibling = 2;
  second.keys = {nested};
  tools::MrwPart se;
  se.tag = "SE";
  se.keys = {sound};
  own.parts = {first, second, se};
  tools::MrwSequence a;
  a.id = 100;
  a.rootPart = 0;
  tools::MrwSequence b;
  b.id = 200;
  b.rootPart = 1;
  own.sequences = {a, b};
  struct Case {
    int motion;
    std::int16_t child;  // of the lifting part: the motion's root, moved one on
  };
  // 200 starts at part 1 and becomes 2, and -200, the same motion mirrored, must find it too. 100
  // starts at part 0 and becomes 1. 555 is not in the set, so the first motion, 100, is taken.
  for (const Case& c : {Case{200, 2}, Case{-200, 2}, Case{100, 1}, Case{555, 1}}) {
    SCOPED_TRACE(c.motion);
    const tools::CarriedPicture picture = tools::carriedGimmickPicture(own, c.motion, 10601);
    EXPECT_EQ(picture.group, "110601");
    ASSERT_EQ(picture.set.sequences.size(), 1u);
    EXPECT_EQ(picture.set.sequences[0].id, tools::kCarriedGimmickMotion);
    EXPECT_EQ(picture.set.sequences[0].rootPart, 0);
    // The three parts of the set, with the lifting part put before them as the new root.
    ASSERT_EQ(picture.set.parts.size(), 4u);
    // The giant's "baggage" lies at minus the height for a carried character. This offset cancels
    // that and leaves minus the height for a carried object, so both kinds of load can share the
    // same layer.
    EXPECT_EQ(picture.set.parts[0].keys[0].y, kCarriedCharacterHeight - kCarriedObjectHeight);
    EXPECT_EQ(picture.set.parts[0].child, c.child);
    EXPECT_EQ(picture.set.parts[2].sibling, 3);
    const tools::MrwKey& body = picture.set.parts[1].keys[0];
    // The white texture is bound when a bank is written and so does not belong to the gimmick's
    // bank; it may stay, while the numbered resource in the next part is cleared to -1.
    EXPECT_EQ(body.resource, -1000);
    EXPECT_EQ(body.hitType, 0);
    EXPECT_EQ(body.hitBit, 0);
    EXPECT_EQ(picture.set.parts[2].keys[0].resource, -1);
    // The sound part is emptied but not removed. Taking it out would shift the indexes of the
    // parts, which are all expected to move by exactly one.
    EXPECT_EQ(picture.set.parts[3].tag, "");
    EXPECT_EQ(picture.set.parts[3].keys[0].switchSel, 0);
  }
}

}  // namespace
}  // namespace Tavrin
