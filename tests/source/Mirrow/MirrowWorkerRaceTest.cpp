// The three workers share out the active players: with 1024 players every player is computed
// exactly once in each phase, and nothing races (this file also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "tests/source/Mirrow/MirrowFixture.h"

namespace {

using namespace mirrowtest;

// Calls of the request callback per player slot; one layer per player makes it one per calc.
std::atomic<int> g_calls[1024];
std::map<const CGraAnmPlayer*, int>* g_slots = nullptr;

int countCall(CGraAnmPlayer* player, Dovk::Mirrow::SMirrowVertex*, std::int32_t) {
  g_calls[g_slots->at(player)].fetch_add(1);
  return 0;
}

tools::Bytes workBank() {
  tools::MrwBank bank;
  tools::MrwPart body;
  body.tag = "body";
  tools::MrwKey a = quadKey(0, 0, 0, 8, 8);
  a.lerp = 2;
  a.hitType = 1;
  a.hitBit = 1;
  tools::MrwKey b = quadKey(30, 50, 20, 8, 8);
  body.keys = {a, b};
  bank.add(oneSequenceSet("work", {body}, {{0, 0}, {1, 1, 0, 0}, {40, 2, 0, 0}, {41, 8}}));
  return tools::writeMrw(bank);
}

struct WorkerShare : MirrowFixture {
  WorkerShare() : MirrowFixture(true, 1024) {}
  ~WorkerShare() override { g_slots = nullptr; }
};

TEST_F(WorkerShare, EveryActivePlayerIsComputedOncePerPhase) {
  ASSERT_TRUE(load(1, workBank()));
  std::vector<CGraAnmPlayerRef> players(1024);
  std::map<const CGraAnmPlayer*, int> slots;
  for (int i = 0; i < 1024; ++i) {
    players[i] = player(1, "work", 1);
    ASSERT_TRUE(players[i]);
    players[i]->posX_ = static_cast<float>(i);
    players[i]->requestCallback_ = &countCall;
    slots[players[i].get()] = i;
  }
  g_slots = &slots;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (auto& calls : g_calls) calls = 0;
    frame();
    EXPECT_EQ(mgr().activeCount(), 1024u);
    std::uint32_t handled = 0;
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(mgr().handled(k), 341u);
      handled += mgr().handled(k);
    }
    EXPECT_EQ(handled, 1024u) << "calcEnd shared out";
    for (int i = 0; i < 1024; ++i) {
      ASSERT_EQ(g_calls[i].load(), 1) << "player " << i;
      ASSERT_EQ(players[i]->calculated_, 0) << "calcEnd ran for player " << i;
      ASSERT_NE(players[i]->hitAreas(), nullptr);
      ASSERT_FLOAT_EQ(players[i]->layerPositions_[Dovk::Mirrow::makeTag("body", 4)].x,
                      static_cast<float>(i) + 50.0f * round / 30.0f);
    }
  }
  EXPECT_EQ(Dovk::Mirrow::CGraAnmHitArea::freeCount(), 2048u - 1024u);

  // Players released and taken again between frames, a few active: the idle workers find nothing.
  for (int i = 2; i < 1024; ++i) players[i].reset();
  for (auto& calls : g_calls) calls = 0;
  frame();
  EXPECT_EQ(mgr().activeCount(), 2u);
  EXPECT_EQ(mgr().handled(2), 0u);
  EXPECT_EQ(g_calls[0].load() + g_calls[1].load(), 2);
  EXPECT_EQ(Dovk::Mirrow::CGraAnmHitArea::freeCount(), 2048u - 2u) << "released players gave their nodes back";
}

TEST_F(WorkerShare, QuitFlagStopsCalcEndAndDraw) {
  ASSERT_TRUE(load(1, workBank()));
  CGraAnmPlayerRef p = player(1, "work", 1);
  Dovk::Gra::CGraOnceHeap::s_singleton->flip(true);
  mgr().calc();
  g_engineQuitFlag = true;
  mgr().calcEnd();
  EXPECT_EQ(p->calculated_, 1) << "calcEnd did not run";
  EXPECT_EQ(p->hitAreas(), nullptr);
  g_engineQuitFlag = false;
  mgr().calcEnd();
  EXPECT_EQ(p->calculated_, 0);
}

}  // namespace
