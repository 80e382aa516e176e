// The three workers share out the active players: with 1024 players every player is computed
// exactly once in each phase, and nothing races (this file also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "source/Gra/Renderer/GraRenderer.h"
#include "tests/source/Mirrow/MirrowFixture.h"
#include "tests/support/TestSupport.h"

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

// A phase of few players wakes only the workers whose runs hold enough players to be worth it,
// and every player is still computed once.
TEST_F(WorkerShare, FewPlayersShareFewerRuns) {
  ASSERT_TRUE(load(1, workBank()));
  struct Case {
    int players;
    std::uint32_t handled[3];
  };
  const Case cases[] = {
      {1, {1, 0, 0}}, {16, {16, 0, 0}}, {17, {9, 8, 0}}, {32, {16, 16, 0}}, {33, {11, 11, 11}}, {40, {14, 13, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.players);
    std::vector<CGraAnmPlayerRef> players(static_cast<std::size_t>(c.players));
    std::map<const CGraAnmPlayer*, int> slots;
    for (int i = 0; i < c.players; ++i) {
      players[i] = player(1, "work", 1);
      ASSERT_TRUE(players[i]);
      players[i]->requestCallback_ = &countCall;
      slots[players[i].get()] = i;
    }
    g_slots = &slots;
    for (auto& calls : g_calls) calls = 0;
    std::uint32_t before[3];
    for (int k = 0; k < 3; ++k) before[k] = mgr().wakeups(k);
    Dovk::Gra::CGraOnceHeap::s_singleton->flip(true);
    mgr().runPhase(0, 3);
    mgr().runPhase(1, 3);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(mgr().handled(k), c.handled[k]) << "worker " << k;
      // A worker without a run may wake with the others, but is given no phase.
      EXPECT_EQ(mgr().wakeups(k) - before[k], c.handled[k] != 0 ? 2u : 0u) << "worker " << k;
    }
    for (int i = 0; i < c.players; ++i) ASSERT_EQ(g_calls[i].load(), 1) << "player " << i;
    players.clear();
    g_slots = nullptr;
  }
}

// The game's phases: a phase of fewer players than a wake-up is worth runs on the calling thread
// and wakes no worker (an idle game's workers sleep); from that many on all three share it.
TEST_F(WorkerShare, FewPlayersRunOnTheCallingThreadWithoutWakingWorkers) {
  ASSERT_TRUE(load(1, workBank()));
  struct Case {
    int players;
    std::uint32_t handled[3];
    std::uint32_t wakeups;  // of each worker, over two frames
  };
  const Case cases[] = {
      {1, {1, 0, 0}, 0}, {33, {33, 0, 0}, 0}, {255, {255, 0, 0}, 0}, {256, {86, 85, 85}, 4}, {300, {100, 100, 100}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.players);
    std::vector<CGraAnmPlayerRef> players(static_cast<std::size_t>(c.players));
    std::map<const CGraAnmPlayer*, int> slots;
    for (int i = 0; i < c.players; ++i) {
      players[i] = player(1, "work", 1);
      ASSERT_TRUE(players[i]);
      players[i]->requestCallback_ = &countCall;
      slots[players[i].get()] = i;
    }
    g_slots = &slots;
    std::uint32_t before[3];
    for (int k = 0; k < 3; ++k) before[k] = mgr().wakeups(k);
    for (int round = 0; round < 2; ++round) {
      for (auto& calls : g_calls) calls = 0;
      frame();
      for (int i = 0; i < c.players; ++i) ASSERT_EQ(g_calls[i].load(), 1) << "player " << i;
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(mgr().handled(k), c.handled[k]) << "worker " << k;
      EXPECT_EQ(mgr().wakeups(k) - before[k], c.wakeups) << "worker " << k;
    }
    players.clear();
    g_slots = nullptr;
  }
}

// Players taken or given back between the phases, or between frames, are what the next phase
// computes: a phase never works on the players of an earlier one.
TEST_F(WorkerShare, PlayersTakenOrGivenBackBetweenPhasesAreWhatTheNextPhaseComputes) {
  ASSERT_TRUE(load(1, workBank()));
  std::vector<CGraAnmPlayerRef> players(360);
  std::map<const CGraAnmPlayer*, int> slots;
  const auto take = [&](int first, int last) {
    for (int i = first; i < last; ++i) {
      players[i] = player(1, "work", 1);
      ASSERT_TRUE(players[i]);
      players[i]->requestCallback_ = &countCall;
      slots[players[i].get()] = i;
    }
  };
  const auto handledBy = [&] {
    return std::vector<std::uint32_t>{mgr().handled(0), mgr().handled(1), mgr().handled(2)};
  };
  g_slots = &slots;
  take(0, 300);
  frame();
  EXPECT_EQ(handledBy(), (std::vector<std::uint32_t>{100, 100, 100}));

  Dovk::Gra::CGraOnceHeap::s_singleton->flip(true);
  mgr().calc();
  for (int i = 270; i < 300; ++i) players[i].reset();
  mgr().calcEnd();
  EXPECT_EQ(handledBy(), (std::vector<std::uint32_t>{90, 90, 90})) << "calcEnd after 30 players were given back";

  take(300, 360);
  for (auto& calls : g_calls) calls = 0;
  frame();
  EXPECT_EQ(mgr().activeCount(), 330u);
  EXPECT_EQ(handledBy(), (std::vector<std::uint32_t>{110, 110, 110}));
  for (int i = 0; i < 360; ++i) ASSERT_EQ(g_calls[i].load(), i < 270 || i >= 300 ? 1 : 0) << "player " << i;

  // Fewer than the workers are worth: the calling thread alone, no worker woken.
  std::uint32_t before[3];
  for (int k = 0; k < 3; ++k) before[k] = mgr().wakeups(k);
  for (int i = 0; i < 100; ++i) players[i].reset();
  frame();
  EXPECT_EQ(mgr().activeCount(), 230u);
  EXPECT_EQ(handledBy(), (std::vector<std::uint32_t>{230, 0, 0}));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(mgr().wakeups(k), before[k]) << "worker " << k;
  players.clear();
}

// A worker held up in its run: the player it computes first waits until every player outside
// its claim is done, which only the other workers can do.
struct HeldRun {
  std::mutex mutex;
  std::condition_variable othersDone;
  std::atomic<int> done{0};
  int heldSlot = -1;
  int othersCount = 0;
  std::thread::id threads[1024];
};
HeldRun* g_held = nullptr;

int holdOrCount(CGraAnmPlayer* player, Dovk::Mirrow::SMirrowVertex*, std::int32_t) {
  const int slot = g_slots->at(player);
  g_calls[slot].fetch_add(1);
  g_held->threads[slot] = std::this_thread::get_id();
  if (slot == g_held->heldSlot) {
    // Bounded only so that a broken share fails the test instead of hanging it.
    std::unique_lock<std::mutex> lock(g_held->mutex);
    g_held->othersDone.wait_for(lock, testsupport::kHangBackstop,
                                [] { return g_held->done.load() >= g_held->othersCount; });
  }
  if (g_held->done.fetch_add(1) + 1 == g_held->othersCount) {
    const std::lock_guard<std::mutex> lock(g_held->mutex);
    g_held->othersDone.notify_all();
  }
  return 0;
}

TEST_F(WorkerShare, RunOfAHeldUpWorkerIsFinishedByTheOthers) {
  ASSERT_TRUE(load(1, workBank()));
  std::vector<CGraAnmPlayerRef> players(1024);
  for (auto& p : players) {
    p = player(1, "work", 1);
    ASSERT_TRUE(p);
    p->requestCallback_ = &holdOrCount;
  }
  // Slots in the order the phase shares out the players: runs [0, 342), [342, 683), [683, 1024).
  std::map<const CGraAnmPlayer*, int> slots;
  for (CGraAnmPlayer* p = mgr().activeHead(); p != nullptr; p = mgr().nextActive(p)) {
    const int slot = static_cast<int>(slots.size());
    slots[p] = slot;
  }
  ASSERT_EQ(slots.size(), 1024u);
  HeldRun held;
  held.heldSlot = 683;
  held.othersCount = 1024 - 8;  // all but the held player's claim
  g_held = &held;
  g_slots = &slots;
  for (auto& calls : g_calls) calls = 0;
  frame();
  g_held = nullptr;
  EXPECT_EQ(mgr().handled(2), 341u);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(g_calls[i].load(), 1) << "player " << i;
  const std::thread::id heldThread = held.threads[683];
  EXPECT_NE(heldThread, std::this_thread::get_id()) << "the phase ran on the workers";
  for (int i = 691; i < 1024; ++i) ASSERT_NE(held.threads[i], heldThread) << "player " << i;
}

TEST_F(WorkerShare, MixedPlayersWithNestingTexturesAndOverridesRunFramesAndDraws) {
  // Set "outer" calls "inner" in one layer and shows a texture in another; players differ in
  // speed, overrides and sequence, and come and go between frames while the main thread draws.
  tools::MrwBank bank;
  tools::MrwPart call;
  call.tag = "call";
  call.sibling = 1;
  tools::MrwKey key = quadKey(0, 5, 5, 0, 0);
  key.nested(1, 1, 2, false, false);
  call.keys = {key};
  tools::MrwPart pic;
  pic.tag = "pic";
  pic.keys.push_back(quadKey(0, 0, 0, 2, 2));
  pic.keys.back().resource = 2;
  pic.keys.back().hitType = 2;
  tools::MrwSet outer = oneSequenceSet("outer", {call, pic}, {{0, 0}, {1, 1, 0, 0}, {12, 2, 0, 0}, {13, 8}});
  outer.dependencies = {2};
  bank.add(outer);
  tools::MrwPart leaf;
  leaf.tag = "leaf";
  leaf.keys = {quadKey(0, 0, 0, 3, 3), quadKey(6, 30, 0, 3, 3)};
  leaf.keys[0].lerp = 4;
  leaf.keys[0].lerpParam = 5;
  leaf.keys[0].hitType = 1;
  bank.add(oneSequenceSet("inner", {leaf}, {{0, 0}, {8, 2, 0, 0}}));
  tools::MrwTexture texture;
  texture.name = "pic";
  texture.width = texture.height = 2;
  texture.data.assign(16, 99);
  bank.addTexture(texture);
  ASSERT_TRUE(load(1, tools::writeMrw(bank)));

  Dovk::Gra::Renderer::CGraRenderer renderer;
  std::vector<CGraAnmPlayerRef> players(600);
  for (int round = 0; round < 6; ++round) {
    for (std::size_t i = 0; i < players.size(); ++i) {
      if ((i + static_cast<std::size_t>(round)) % 5 == 0) players[i].reset();
      if (!players[i]) players[i] = player(1, "outer", 1);
      players[i]->speed_ = 0.5f + static_cast<float>(i % 4);
      players[i]->layerHidden_[Dovk::Mirrow::makeTag("leaf", 4)] = static_cast<std::uint8_t>(i % 2);
      players[i]->nestedReleases_[Dovk::Mirrow::makeTag("call", 4)] = 1;
      players[i]->posX_ = static_cast<float>(round);
    }
    frame();
    renderer.reset();
    renderer.beginScene();
    mgr().renderer_ = &renderer;
    mgr().draw(-1);
    renderer.endScene();
    renderer.flushAndRender();
    mgr().updateResources();
  }
  mgr().renderer_ = nullptr;
  std::uint32_t handled = 0;
  for (int k = 0; k < 3; ++k) handled += mgr().handled(k);
  EXPECT_EQ(handled, 600u);
  for (const CGraAnmPlayerRef& p : players) {
    ASSERT_GE(p->requestCount(), 2);
    ASSERT_EQ(p->layerPositions_.count(Dovk::Mirrow::makeTag("leaf", 4)), 1u);
  }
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
