// The player's timeline: frames after each calc through normal, end, hold, loop and loop-exit
// segments at several speeds, pauses and unknown sequences.
#include <gtest/gtest.h>

#include <vector>

#include "source/Core/Debug/DeveMenu.h"
#include "source/Mirrow/GraAnmInfoMenu.h"
#include "tests/source/Mirrow/MirrowFixture.h"

namespace {

using namespace mirrowtest;
using tools::MrwSegment;

// One row of the table below, run against a player of its own. A row fails on its exact frame
// sequence, so a step that is skipped or repeated shows at the calc where it happens. The flags
// are compared once, after the last entry of frames, so the list must run long enough to reach the
// state they describe.
struct Timeline {
  const char* name;
  std::vector<MrwSegment> segments;
  float speed;
  std::uint8_t pauseBits;
  std::vector<float> frames;  // after each calc
  std::uint8_t stopped;       // after the last calc
  std::uint8_t ended;
};

struct PlayerTimeline : MirrowFixture {};

// The first calc already advances, so no list opens with the start frame 0 unless the player is
// paused. Speed 2.5 reaches 10 on the fourth calc and is held there on the fifth. A loop count is
// the number of rounds in all: count 3 from 1 to 3 shows 1, 2, 3 three times with two jumps back,
// while count 0 loops for good. A loop exit with count 1 is used up on first arrival, so the
// player runs on through 2, 3, 4 with neither jump nor hold.
TEST_F(PlayerTimeline, FramesFollowTheSegmentsAtEachSpeed) {
  const std::vector<Timeline> cases = {
      {"fractional speed reaches the end and stays", {{0, 0}, {10, 8}}, 2.5f, 0, {2.5f, 5, 7.5f, 10, 10}, 1, 1},
      {"speed 1 to the end", {{0, 0}, {3, 8}}, 1.0f, 0, {1, 2, 3, 3}, 1, 1},
      {"hold stops the timeline", {{0, 0}, {2, 4}, {5, 8}}, 1.0f, 0, {1, 2, 2, 2}, 1, 0},
      {"counted loop plays three times then goes on",
       {{0, 0}, {1, 1, 0, 0}, {3, 2, 3, 0}, {6, 8}},
       1.0f,
       0,
       {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 6},
       1,
       1},
      {"endless loop never ends", {{0, 0}, {2, 2, 0, 0}, {9, 8}}, 1.0f, 0, {1, 2, 0, 1, 2, 0, 1, 2}, 0, 0},
      {"exhausted loop exit at speed 1 lands one past",
       {{0, 0}, {1, 1, 0, 1}, {2, 16, 1, 1}, {9, 8}},
       1.0f,
       0,
       {1, 2, 3, 4},
       0,
       0},
      {"exhausted loop exit at speed 2", {{0, 0}, {2, 16, 1, 1}, {9, 8}}, 2.0f, 0, {2, 4, 6}, 0, 0},
      {"pause bits stop the advance", {{0, 0}, {9, 8}}, 1.0f, 0x10, {0, 0, 0}, 0, 0},
      {"half speed", {{0, 0}, {2, 8}}, 0.5f, 0, {0.5f, 1, 1.5f, 2, 2}, 1, 1},
  };
  // Each case loads under a new id, since the banks of earlier cases are not unloaded within the
  // test.
  std::int32_t bankId = 0;
  for (const Timeline& c : cases) {
    SCOPED_TRACE(c.name);
    tools::MrwBank bank;
    tools::MrwPart part;
    part.keys.push_back(quadKey(0, 0, 0, 4, 4));
    bank.add(oneSequenceSet("timeline", {part}, c.segments));
    ASSERT_TRUE(load(++bankId, tools::writeMrw(bank)));
    CGraAnmPlayerRef p = player(bankId, "timeline", 1);
    ASSERT_TRUE(p);
    p->speed_ = c.speed;
    // Set after player(), which has already chosen the sequence, and before the first calc, so the
    // pause covers every frame of the case.
    p->stateBits_ = c.pauseBits;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      frame();
      EXPECT_FLOAT_EQ(p->frame_, c.frames[i]) << "after calc " << i + 1;
    }
    // A hold and an end both stop the player, but only the end sets ended_: the hold case expects
    // 1 and 0, the end cases 1 and 1.
    EXPECT_EQ(p->stopped_, c.stopped);
    EXPECT_EQ(p->ended_, c.ended);
    EXPECT_FLOAT_EQ(p->speed_, c.speed) << "the stored speed survives the calc";
  }
}

TEST_F(PlayerTimeline, TimeScaleMultipliesEverySpeed) {
  tools::MrwBank bank;
  tools::MrwPart part;
  part.keys.push_back(quadKey(0, 0, 0, 4, 4));
  bank.add(oneSequenceSet("timeline", {part}, {{0, 0}, {99, 8}}));
  ASSERT_TRUE(load(1, tools::writeMrw(bank)));
  CGraAnmPlayerRef p = player(1, "timeline", 1);
  // Speed and scale multiply to 1.5 x 2 = 3 frames per calc, which makes 6 after two.
  p->speed_ = 1.5f;
  Dovk::Mirrow::g_anmTimeScale = 2.0f;
  frame();
  frame();
  // The scale is a global shared by all players, so it goes back to 1 here; the fixture's
  // constructor sets it to 1 as well.
  Dovk::Mirrow::g_anmTimeScale = 1.0f;
  EXPECT_FLOAT_EQ(p->frame_, 6.0f);
}

TEST_F(PlayerTimeline, UnknownSequenceLeavesNothingToDrawAndPausedPlayerStillBuildsRequests) {
  tools::MrwBank bank;
  tools::MrwPart part;
  part.tag = "body";
  part.keys.push_back(quadKey(0, 5, 6, 4, 4));
  bank.add(oneSequenceSet("timeline", {part}, {{0, 0}, {9, 8}}));
  ASSERT_TRUE(load(1, tools::writeMrw(bank)));

  // The set exists but holds only sequence 1. The reference is still valid, so callers must look
  // at pSeq_ and not at the reference to learn that nothing will play.
  CGraAnmPlayerRef missing = player(1, "timeline", 77);
  EXPECT_EQ(missing->pSeq_, nullptr);
  EXPECT_EQ(missing->animeId_, 0u);
  CGraAnmPlayerRef paused = player(1, "timeline", 1);
  // A different bit from the 0x10 in the table above, with the same effect on the frame. Pausing
  // holds back only the advance: the layer walk still runs, giving one request and the position of
  // "body".
  paused->stateBits_ = 0x80;
  frame();
  EXPECT_EQ(missing->requestCount(), 0);
  EXPECT_TRUE(missing->layerPositions_.empty());
  EXPECT_EQ(paused->requestCount(), 1);
  EXPECT_FLOAT_EQ(paused->frame_, 0.0f);
  ASSERT_EQ(paused->layerPositions_.count(Dovk::Mirrow::makeTag("body", 4)), 1u);
}

TEST_F(PlayerTimeline, ReleasedPlayerIsHandedOutFirstAndComesBackReset) {
  tools::MrwBank bank;
  tools::MrwPart part;
  part.keys.push_back(quadKey(0, 0, 0, 4, 4));
  bank.add(oneSequenceSet("timeline", {part}, {{0, 0}, {9, 8}}));
  ASSERT_TRUE(load(1, tools::writeMrw(bank)));
  CGraAnmPlayerRef first = player(1, "timeline", 1);
  first->posX_ = 40.0f;
  first->colour_ = 0x11223344u;
  // Kept as a bare pointer for comparison only, because a second reference would stop the reset
  // below from returning the player to the pool.
  CGraAnmPlayer* address = first.get();
  first.reset();
  EXPECT_EQ(mgr().activeHead(), nullptr);
  CGraAnmPlayerRef again = player(1, "timeline", 1);
  // The pool has 64 players, so getting the same address back shows that the last one released is
  // reused first, not the next unused one.
  EXPECT_EQ(again.get(), address);
  EXPECT_FLOAT_EQ(again->posX_, 0.0f);
  EXPECT_EQ(again->colour_, 0xFFFFFFFFu);
  EXPECT_EQ(again->referenceCount(), 1);
}

// No bank is loaded here: getPlayer hands out a player even when bank and set are unknown, and
// gives null only when the pool is used up. The vector holds every reference so that no player
// returns to the pool before the extra request.
TEST_F(PlayerTimeline, EmptyPoolGivesNullWithAnAssertion) {
  std::vector<CGraAnmPlayerRef> all;
  for (std::uint32_t i = 0; i < mgr().playerCount(); ++i) {
    all.emplace_back();
    mgr().getPlayer(all.back(), 1, "none");
    ASSERT_TRUE(all.back());
  }
  CGraAnmPlayerRef extra;
  // Drops what the earlier calls logged, so the assertion text found below must come from the
  // failing request.
  capture.clear();
  mgr().getPlayer(extra, 1, "none");
  EXPECT_FALSE(extra);
  EXPECT_NE(capture.text().find("pPlay!=NULL"), std::string::npos);
}

}  // namespace

namespace {

using Dovk::Mirrow::CGraAnmInfoMenu;

struct AnmInfoPage : mirrowtest::MirrowFixture {};

// Checks both views of the page, first the active players and then, after a button press, the
// memory of each bank with a total.
TEST_F(AnmInfoPage, ListsActivePlayersAndBankMemory) {
  tools::MrwBank bank;
  tools::MrwPart part;
  part.keys.push_back(mirrowtest::quadKey(0, 0, 0, 4, 4));
  bank.add(mirrowtest::oneSequenceSet("walker", {part}, {{0, 0}, {9, 8}}));
  const tools::Bytes file = tools::writeMrw(bank);
  ASSERT_TRUE(load(4, file));
  mirrowtest::CGraAnmPlayerRef a = player(4, "walker", 1);
  a->posX_ = 1.5f;
  // "nothing" is not in the bank, so this player has no sequence and is listed with NULL, sequence
  // 0 and frame 0. It comes first in the list although it was created second.
  mirrowtest::CGraAnmPlayerRef b = player(4, "nothing", 1);
  frame();
  CGraAnmInfoMenu* page = nullptr;
  // The menu manager holds pages of several kinds behind a common base, so the type is tested at
  // run time.
  for (auto* candidate : Dovk::Core::Debug::CDeveMenuMgr::s_singleton->pages()) {
    if (auto* info = dynamic_cast<CGraAnmInfoMenu*>(candidate)) page = info;
  }
  ASSERT_NE(page, nullptr) << "registered by initialize";
  auto texts = [page] {
    std::vector<std::string> out;
    for (const auto& item : page->drawItems()) out.emplace_back(item.text != nullptr ? item.text : "");
    return out;
  };
  page->beginFrame();
  page->draw();
  std::vector<std::string> lines = texts();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "GraAnmMgr Info(  2/  2) [help:Memory Infomation]");
  EXPECT_EQ(lines[1], "cur:   1 res:    NULL seq:   0 frame:   0.00 pos:0.00, 0.00, 0.00");
  EXPECT_EQ(lines[2], "cur:   2 res:  walker seq:   1 frame:   1.00 pos:1.50, 0.00, 0.00");

  Dovk::Core::Debug::SDeveInput input;
  // Button 23 switches the page from the player list to the bank memory view; the change shows at
  // the next draw.
  input.buttons[23] = 1;
  page->update(&input);
  page->beginFrame();
  page->draw();
  lines = texts();
  ASSERT_EQ(lines.size(), 3u);
  char size[24];
  // The expected text comes from the file's own size, since a bank that was read whole is counted
  // with all its bytes.
  Dovk::Mirrow::formatAnmSize(size, sizeof size, file.size());
  EXPECT_NE(lines[1].find(std::string("  Bank: 4 MainMemory:") + size), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("[Total] MainMemory:", 0), 0u) << lines[2];
}

TEST(AnmInfoSize, SizesSwitchUnitsAtTheirLimits) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  // Each pair sits on both sides of a limit: bytes up to 10239, then KB from 10240, and MB from
  // 0xA00000, which is 10240 x 1024. One byte below that is 10239.999 KB, which rounds to
  // 10240.00KB and still stays in KB. All results are ten characters wide, with a space after B,
  // so columns line up.
  const Case cases[] = {
      {10239, "   10239B "}, {10240, "   10.00KB"}, {0x9FFFFF, "10240.00KB"}, {0xA00000, "   10.00MB"}};
  for (const Case& c : cases) {
    char out[24];
    Dovk::Mirrow::formatAnmSize(out, sizeof out, c.bytes);
    EXPECT_STREQ(out, c.text);
  }
}

}  // namespace
