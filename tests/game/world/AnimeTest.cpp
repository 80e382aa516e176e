// Animation objects: their files go through the load queue and the registry's use counts, and the
// registry's passes decide how far and whether each player plays.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/world/Anime.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "tests/game/world/AnimeTestSupport.h"

namespace Tavrin {
namespace {

using namespace animetest;
using Dovk::Mirrow::CGraAnmPlayer;
using Dovk::Mirrow::CGraAnmPlayerRef;

// File numbers from 190901 to 190999 are sent to bank 3 whatever bank is asked for. Both test
// files lie outside that range, so they really land in kBank and compete for it.
constexpr int kBank = 9;
constexpr int kFile = 990001;
constexpr int kOtherFile = 990002;
constexpr int kDataId = 123;

struct AnimeObject : AnimeFixture {
  // Data id 123 with sequences 1 (frames 0 to 9, then the end) and 2 (0 to 4, then the end).
  void writeStandardFile(int file = kFile) {
    // Each pair is a frame and a segment type. Type 8 marks the end, so sequence 1 ends at frame 9
    // and sequence 2 at frame 4, and the tests below count on those frames.
    writeSets(file, {dataSet(kDataId, {sequence(1, {{0, 0}, {9, 8}}), sequence(2, {{0, 0}, {4, 8}})}, quadPart())});
  }
  const Dovk::Mirrow::CGraAnmDatBank* bank(int id) { return mgr().bank(id); }
};

// Follows one object through its whole life: setup counts the use and queues the load, the load
// manager fills the bank, attachPlayers binds a player, and release undoes the count and the
// registry entry.
TEST_F(AnimeObject, FileIsLoadedThroughTheQueueOnePollAfterTheBankIsThere) {
  writeStandardFile();
  clsAnime anime;
  anime.setup(kBank, kFile, kDataId, 1);
  ASSERT_EQ(getLoadManager().queueSize(1), 1u);
  EXPECT_EQ(constructAnimeRegistry().fileUses[kFile].useCount, 1);

  getLoadManager().update();  // starts the load, first poll sees the bank: not yet complete
  EXPECT_NE(bank(kBank), nullptr);
  EXPECT_EQ(getLoadManager().queueSize(1), 1u);
  EXPECT_EQ(getLoadManager().currentKind, kLoadKindAnime);
  // The item leaves the queue on the poll after the one that first found the bank, so the load
  // needs two updates even when the file is read at once. Tests that compare loadAll with 2 rest
  // on this.
  getLoadManager().update();
  EXPECT_TRUE(getLoadManager().isIdle());
  EXPECT_EQ(constructAnimeRegistry().bankContents[kBank], kFile);

  // Players are attached after the load because they look up their set in the bank. Attached to a
  // bank without the file, a player exists but has no set, as the missing file test shows.
  anime.attachPlayers();
  CGraAnmPlayer* player = anime.currentPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_NE(player->set_, nullptr) << "bound to the set named \"000123\"";
  EXPECT_NE(player->pSeq_, nullptr);
  EXPECT_EQ(player->animeId_, 1u);
  // A new player does not play yet. animeRegistryMarkDrawn turns playing_ on when a draw has been
  // requested for that frame.
  EXPECT_EQ(player->playing_, 0);
  EXPECT_EQ(player->noHitAreas_, 1);
  EXPECT_EQ(player->ySort_, 1);
  EXPECT_EQ(player->brightDefault_, 1);
  EXPECT_EQ(player->colour_, 0xFF808080u);
  EXPECT_NE(player->requestCallback_, nullptr);
  EXPECT_EQ(constructAnimeRegistry().live.size(), 1u);
  anime.release();
  EXPECT_TRUE(constructAnimeRegistry().live.empty());
  EXPECT_EQ(constructAnimeRegistry().fileUses[kFile].useCount, 0);
  EXPECT_NE(bank(kBank), nullptr) << "a file stays loaded after its last user";
}

TEST_F(AnimeObject, SecondUserQueuesNothingAndKeepsTheFileAfterTheFirstLeaves) {
  writeStandardFile();
  clsAnime first;
  clsAnime second;
  first.setup(kBank, kFile, kDataId, 1);
  second.setup(kBank, kFile, kDataId, 2);
  // The first setup raised the use count from 0 and queued the item. The second finds the count at
  // 1 and only raises it to 2, so both objects depend on the same queued load.
  EXPECT_EQ(getLoadManager().queueSize(1), 1u);
  EXPECT_EQ(constructAnimeRegistry().fileUses[kFile].useCount, 2);
  loadAll();
  first.attachPlayers();
  second.attachPlayers();
  // The count goes from 2 to 1, not to 0, so the file still counts as in use and the second player
  // must keep its sequence.
  first.release();
  EXPECT_EQ(constructAnimeRegistry().fileUses[kFile].useCount, 1);
  ASSERT_NE(second.currentPlayer(), nullptr);
  EXPECT_NE(second.currentPlayer()->pSeq_, nullptr);
}

// The range has no gap and both ends belong to it: 190901 and 190999 go to bank 3, while their
// neighbours 190900 and 191000 keep the bank that was passed. The object's entry and the
// registry's use record must agree on the bank.
TEST_F(AnimeObject, FilesOfTheSharedRangeAlwaysUseBankThree) {
  struct Case {
    int file;
    int bank;
  };
  const Case cases[] = {{190900, kBank}, {190901, 3}, {190950, 3}, {190999, 3}, {191000, kBank}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    clsAnime anime;
    anime.setup(kBank, c.file, kDataId, 1);
    ASSERT_EQ(anime.entries().size(), 1u);
    EXPECT_EQ(anime.entries()[0].bank, c.bank);
    EXPECT_EQ(constructAnimeRegistry().fileUses[c.file].bank, c.bank);
    anime.release();
    getLoadManager().clear();  // the files do not exist: nothing is loaded
  }
}

TEST_F(AnimeObject, FileTheBankHoldsIsNotLoadedAgain) {
  writeStandardFile();
  {
    // The inner scope ends this object before the next setup. The use count is then back at 0
    // while the bank still holds the file, which is the state this test needs.
    clsAnime anime;
    anime.setup(kBank, kFile, kDataId, 1);
    loadAll();
  }
  // An engine player outside the registry loses its set if the bank is unloaded.
  CGraAnmPlayerRef witness = player(kBank, "000123", 1);
  ASSERT_NE(witness->set_, nullptr);
  clsAnime again;
  again.setup(kBank, kFile, kDataId, 1);
  EXPECT_EQ(getLoadManager().queueSize(1), 1u) << "a use count of 0 queues an item";
  // The queued item takes its usual two polls although there is nothing to read. That the witness
  // still has its set is what tells a skipped load from an unload followed by a new load.
  EXPECT_EQ(loadAll(), 2);
  EXPECT_NE(witness->set_, nullptr) << "the bank was not reloaded";
}

TEST_F(AnimeObject, BankIsNotUnloadedWhileAnObjectStillUsesItsFile) {
  writeStandardFile(kFile);
  writeStandardFile(kOtherFile);
  clsAnime holder;
  holder.setup(kBank, kFile, kDataId, 1);
  loadAll();
  holder.attachPlayers();
  // The witness is bound to the bank but is not counted as a user of the file. It therefore does
  // not hold the bank back, and losing its set shows the moment of the unload.
  CGraAnmPlayerRef witness = player(kBank, "000123", 1);

  clsAnime newcomer;
  capture.clear();
  newcomer.setup(kBank, kOtherFile, kDataId, 1);
  // Five polls stay far below kAnimeBankWaitPolls, so the item must still be waiting here and must
  // not have given up.
  for (int i = 0; i < 5; ++i) getLoadManager().update();
  EXPECT_NE(witness->set_, nullptr) << "not unloaded";
  EXPECT_EQ(getLoadManager().queueSize(1), 1u) << "the item waits";
  ASSERT_NE(holder.currentPlayer()->set_, nullptr) << "the holder keeps its set";
  EXPECT_NE(capture.text().find("waits"), std::string::npos);

  // This drops the count of kFile to 0. The waiting item may now unload the bank and load
  // kOtherFile on its next polls, without a new setup by the newcomer.
  holder.release();
  loadAll();
  EXPECT_EQ(witness->set_, nullptr) << "unloaded once its file had no user";
  EXPECT_NE(std::string(mgr().file(kBank)->name()).find("990002.mrw"), std::string::npos);
  EXPECT_EQ(constructAnimeRegistry().bankContents[kBank], kOtherFile);
}

// A file that is never let go (an object that is never released) must not hold back every load
// queued behind the item for good: the item gives up with a report and the bank keeps its file.
TEST_F(AnimeObject, AWaitForABankThatIsNeverLetGoEndsWithAReportAndTheLoadsBehindItRun) {
  writeStandardFile(kFile);
  writeStandardFile(kOtherFile);
  clsAnime holder;
  holder.setup(kBank, kFile, kDataId, 1);
  loadAll();
  holder.attachPlayers();

  clsAnime newcomer;
  newcomer.setup(kBank, kOtherFile, kDataId, 1);
  int ranBehind = 0;
  // One callback waits behind the item in its own queue and one in queue 2, since a waiting bank
  // holds back both.
  getLoadManager().enqueue(1, std::make_unique<clsLoadQueueCallBack>([&ranBehind] { ++ranBehind; }));
  getLoadManager().enqueue(2, std::make_unique<clsLoadQueueCallBack>([&ranBehind] { ++ranBehind; }));
  capture.clear();
  int frames = 0;
  // The extra 10 frames only bound the loop, so that a wait without end fails the frame count
  // below and does not hang the test. Before frame kAnimeBankWaitPolls neither callback may run.
  // The update that reaches the limit gives up, runs both callbacks and leaves the manager idle,
  // all in the same frame.
  while (!getLoadManager().isIdle() && frames < kAnimeBankWaitPolls + 10) {
    getLoadManager().update();
    ++frames;
    if (frames < kAnimeBankWaitPolls) {
      ASSERT_EQ(ranBehind, 0) << "frame " << frames;
    }
  }
  EXPECT_EQ(frames, kAnimeBankWaitPolls);
  EXPECT_EQ(ranBehind, 2);
  EXPECT_NE(capture.text().find("animation file 990002 is not loaded: bank 9 still holds file 990001 in use after 120 "
                                "frames"),
            std::string::npos)
      << capture.text();
  ASSERT_NE(holder.currentPlayer()->set_, nullptr) << "the holder keeps its set";
  EXPECT_EQ(constructAnimeRegistry().bankContents[kBank], kFile);
}

// A failed load must still take its item off the queue, within the two polls of a successful one.
// The object then has a player without a set, and drawing and asking for a segment must both cope
// with that: the segment type is 0.
TEST_F(AnimeObject, MissingFileIsReportedAndTheObjectShowsNothing) {
  clsAnime anime;
  anime.setup(kBank, 990999, kDataId, 1);
  EXPECT_LE(loadAll(), 2);
  EXPECT_NE(capture.text().find("data/anime/990999.mrw"), std::string::npos);
  anime.attachPlayers();
  ASSERT_NE(anime.currentPlayer(), nullptr);
  EXPECT_EQ(anime.currentPlayer()->set_, nullptr);
  anime.drawRequest_ = true;
  animationFrame();
  EXPECT_EQ(anime.getCurrentSegment().type, 0);
}

TEST_F(AnimeObject, MotionChangeRestartsAndMirrorsWhileTheSameMotionKeepsTheFrame) {
  writeStandardFile();
  clsAnime anime;
  anime.setup(kBank, kFile, kDataId, 1);
  loadAll();
  anime.attachPlayers();
  // Both requests hold for one frame: animeRegistryAdvance clears animate_ and
  // animeRegistryMarkDrawn clears drawRequest_. They are therefore made again before every
  // animationFrame, and three rounds bring the player to frame 3.
  for (int i = 0; i < 3; ++i) {
    anime.update(true);
    anime.drawRequest_ = true;
    animationFrame();
  }
  EXPECT_FLOAT_EQ(anime.getFrame(), 3.0f);
  anime.setMotion(1);
  EXPECT_FLOAT_EQ(anime.getFrame(), 3.0f);
  // The sign is part of the motion, so going from 1 to -1 counts as a change and restarts at frame
  // 0. The player gets the sequence id without the sign, 1, while getMotion still returns -1.
  anime.setMotion(-1);
  EXPECT_FLOAT_EQ(anime.getFrame(), 0.0f);
  EXPECT_EQ(anime.currentPlayer()->animeId_, 1u);
  EXPECT_EQ(anime.getMotion(), -1);
  anime.setMotion(2);
  EXPECT_EQ(anime.currentPlayer()->animeId_, 2u);
}

TEST_F(AnimeObject, EndSegmentIsReportedOnceThePlayerReachesIt) {
  writeStandardFile();
  clsAnime anime;
  anime.setup(kBank, kFile, kDataId, 2);
  loadAll();
  anime.attachPlayers();
  std::vector<int> types;
  // The type is read before the frame advances, so the six reads see frames 0, 1, 2, 3, 4 and 4.
  // The end segment starts at frame 4, and the last read shows that the player stays on it.
  for (int i = 0; i < 6; ++i) {
    types.push_back(anime.getCurrentSegment().type);
    anime.update(true);
    anime.drawRequest_ = true;
    animationFrame();
  }
  EXPECT_EQ(types, (std::vector<int>{0, 0, 0, 0, 8, 8}));
  EXPECT_EQ(anime.getCurrentSegment().index, 1);
  // A segment is found only at the exact frame where it starts. Frame 2 lies between the starts 0
  // and 4, so the index is 2, the number of segments, and the type falls back to 0. Callers must
  // not use such an index to read a segment.
  anime.setFrameValue(2.0f);
  EXPECT_EQ(anime.getCurrentSegment().type, 0);
  EXPECT_EQ(anime.getCurrentSegment().index, 2) << "no segment at frame 2: the count";
}

TEST_F(AnimeObject, AdvancePassFollowsIntervalSpeedAndTimeChannel) {
  writeStandardFile();
  // The field speeds lists what the player's speed must be after each advance pass. With interval
  // 3 the player stands for two passes and then moves 3 frames at once, which keeps the average at
  // 1. Interval 2 at speed 2 gives 2 * 2 = 4 on every second pass. A channel factor of 4 gives 1 /
  // 4 = 0.25, and a factor of 0 gives 0 where a division would fail.
  struct Case {
    const char* name;
    int interval;
    float speed;
    float channelFactor;
    bool useChannel;
    bool animate;
    std::vector<float> speeds;
  };
  const Case cases[] = {
      {"interval 3", 3, 1.0f, 1.0f, true, true, {0, 0, 3, 0, 0, 3}},
      {"interval 2 at double speed", 2, 2.0f, 1.0f, true, true, {0, 4, 0, 4}},
      {"not animated", 1, 1.0f, 1.0f, true, false, {0, 0}},
      {"channel product 0 stands still", 1, 1.0f, 0.0f, true, true, {0, 0}},
      {"slow channel divides", 1, 1.0f, 4.0f, true, true, {0.25f, 0.25f}},
      {"channel ignored", 1, 1.0f, 4.0f, false, true, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case starts the interval count afresh. One carried over would shift
    // the pass on which the player moves.
    clsAnime anime;
    anime.setup(kBank, kFile, kDataId, 1);
    loadAll();
    anime.attachPlayers();
    anime.frameInterval_ = c.interval;
    anime.speed_ = c.speed;
    anime.useChannel_ = c.useChannel;
    g_timeChannels[TIME_CHANNEL_GAME].factor = c.channelFactor;
    for (std::size_t i = 0; i < c.speeds.size(); ++i) {
      // The pass uses up animate_, so update has to come before each advance. An object that is
      // not updated in a frame does not move in it.
      anime.update(c.animate);
      animeRegistryAdvance();
      EXPECT_FLOAT_EQ(anime.currentPlayer()->speed_, c.speeds[i]) << "frame " << i;
      EXPECT_FALSE(anime.animate_);
    }
    g_timeChannels[TIME_CHANNEL_GAME].factor = 1.0f;
  }
}

TEST_F(AnimeObject, FreezeStopsEveryPlayer) {
  writeStandardFile();
  clsAnime anime;
  anime.setup(kBank, kFile, kDataId, 1);
  loadAll();
  anime.attachPlayers();
  anime.update(true);
  // update(true) has asked for movement, and an advance pass would give speed 1 here. The freeze
  // pass run in its place has to leave 0 in spite of the request.
  animeRegistryFreeze();
  EXPECT_FLOAT_EQ(anime.currentPlayer()->speed_, 0.0f);
}

TEST_F(AnimeObject, OnlyThePlacedVisibleCurrentPlayerIsDrawnAndOnlyInThatPass) {
  writeSets(kFile, {dataSet(kDataId, {sequence(1, {{0, 0}, {9, 8}})}, quadPart()),
                    dataSet(kDataId + 1, {sequence(1, {{0, 0}, {9, 8}})}, quadPart())});
  // Both data ids are in the same file, so one load serves two entries. Each entry has its own
  // player, and current_ picks the one that may be drawn.
  const int ids[] = {kDataId, kDataId + 1};
  clsAnime anime;
  anime.setup(kBank, kFile, ids, 2, 1);
  EXPECT_EQ(getLoadManager().queueSize(1), 1u);
  loadAll();
  anime.attachPlayers();
  anime.current_ = 1;
  CGraAnmPlayer* first = anime.entries()[0].player.get();
  CGraAnmPlayer* second = anime.entries()[1].player.get();

  anime.drawRequest_ = true;
  animeRegistryMarkDrawn();
  EXPECT_EQ(first->playing_, 0);
  EXPECT_EQ(second->playing_, 1);
  EXPECT_FALSE(anime.drawRequest_);
  // The first pass used up the draw request, so this second one turns the player off again. An
  // object has to ask in every frame in which it wants to be seen.
  animeRegistryMarkDrawn();
  EXPECT_EQ(second->playing_, 0) << "not placed again: not drawn";

  anime.drawRequest_ = true;
  anime.visible_ = false;
  animeRegistryMarkDrawn();
  EXPECT_EQ(second->playing_, 0);
}

TEST_F(AnimeObject, ColourFadeMovesEachByteAndReachesTheTarget) {
  writeStandardFile();
  clsAnime anime;
  anime.setup(kBank, kFile, kDataId, 1);
  loadAll();
  anime.attachPlayers();
  anime.fadeColor(0.0f, 0x00000000u, 4);
  std::vector<std::uint32_t> seen;
  // The first update still shows the start colour, so a fade of 4 frames reaches its target on the
  // fifth. At a quarter of the way 0xFF is 191.25, cut to 0xBF, and 0x80 is 96, or 0x60. The sixth
  // update checks that the target is held.
  for (int i = 0; i < 6; ++i) {
    anime.update(false);
    seen.push_back(anime.currentPlayer()->colour_);
  }
  // 0xFF808080 toward 0: each byte at 0, 1/4, 2/4, 3/4 and 4/4, truncated.
  const std::vector<std::uint32_t> expected = {0xFF808080u, 0xBF606060u, 0x7F404040u,
                                               0x3F202020u, 0x00000000u, 0x00000000u};
  EXPECT_EQ(seen, expected);

  const auto tag = animeTag("arm");
  anime.setLayerColor(tag, 0x000000FFu);
  // Here the frame count comes before the float argument, the other way round from fadeColor. Two
  // frames need three updates, since the first one leaves the start colour in place.
  anime.fadeLayerColor(tag, 0x000000F7u, 2, 0.0f);
  anime.update(false);
  anime.update(false);
  anime.update(false);
  EXPECT_EQ(anime.getLayerColor(tag), 0x000000F7u);
  EXPECT_EQ(anime.currentPlayer()->layerColour_.at(tag).mode, 1u);
  EXPECT_EQ(anime.currentPlayer()->colour_, 0x00000000u) << "a layer fade leaves the tint";

  // With 0 frames the colour is set inside the call, with no update needed. The counter must not
  // run either, or a later update would go on with the fade.
  anime.fadeColor(0.0f, 0x11223344u, 0);
  EXPECT_EQ(anime.currentPlayer()->colour_, 0x11223344u) << "no frames: at once";
  EXPECT_FALSE(anime.colorFade_.counter.running);
}

TEST_F(AnimeObject, PositionAddsTheCameraOnlyInWorldCoordinates) {
  writeStandardFile();
  clsAnime anime;
  anime.setup(kBank, kFile, kDataId, 1);
  loadAll();
  anime.attachPlayers();
  clsFixedCamera camera;
  camera.view = clsVector3{100.0f, -50.0f, -50.0f, 1.0f};
  g_mapCamera = &camera;
  // Bits 1 to 3 are set beforehand to show that setPosition clears them as well as setting bit 0.
  anime.currentPlayer()->stateBits_ = 0x0E;
  // In world coordinates x becomes -10 + 100 = 90 and y becomes -20 - 50 = -70. The z value stays
  // 3 although the camera has a z of its own.
  anime.setPosition(clsVector3{-10.0f, -20.0f, 3.0f, 1.0f});
  EXPECT_FLOAT_EQ(anime.getPosition().x, 90.0f);
  EXPECT_FLOAT_EQ(anime.getPosition().y, -70.0f);
  EXPECT_FLOAT_EQ(anime.getPosition().z, 3.0f);
  EXPECT_EQ(anime.currentPlayer()->stateBits_, 0x01) << "transform change bits";
  anime.coordinateMode_ = kAnimeCoordScreen;
  anime.setPosition(clsVector3{928.0f, 32.0f, -16.0f, 1.0f});
  EXPECT_FLOAT_EQ(anime.getPosition().x, 928.0f);
  EXPECT_FLOAT_EQ(anime.getPosition().y, 32.0f);
  // The camera is a local that is destroyed before the object and the fixture, so the global
  // pointer must not outlive it.
  g_mapCamera = nullptr;
}

TEST(AnimeCulling, RequestOutsideTheViewIsDroppedAndTouchingEdgesOverlap) {
  // This test has no AnimeFixture to put the global camera back, so it saves and restores the
  // pointer itself.
  clsMapCamera* const saved = g_mapCamera;
  animetest::clsFixedCamera camera;
  camera.view = clsVector3{10.0f, 20.0f, -50.0f, 1.0f};
  struct Case {
    const char* name;
    float x0, y0, x1, y1;
    int expected;
  };
  // Camera view position (10, 20); view rectangle {-480, -272, 480, 272}.
  const Case cases[] = {
      {"inside", 0, 0, 50, 50, 0},
      {"left of the view", -600, 0, -491, 10, 1},
      {"touching the left edge", -600, 0, -490, 10, 0},
      {"truncated bound just short of the edge", -600, 0, -490.9f, 10, 0},
      {"touching the bottom edge", 0, 252, 10, 300, 0},
      {"truncated top just past the bottom edge", 0, 252.9f, 10, 300, 0},
      {"past the bottom", 0, 253, 10, 300, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_mapCamera = &camera;
    // The two vertices are opposite corners of the request's bounds. The camera position is added
    // before comparing: a right edge at -490 becomes -480 and just touches the view, while -491
    // becomes -481 and is dropped. Fractions are cut, so -490.9 counts as -490 and 252.9 as 252,
    // which with 20 added touches the lower edge at 272.
    Dovk::Mirrow::SMirrowVertex vertices[2] = {{c.x0, c.y0, 0, 0, 0, 0}, {c.x1, c.y1, 0, 0, 0, 0}};
    EXPECT_EQ(animeCullRequest(nullptr, vertices, 2), c.expected);
    g_mapCamera = nullptr;
    EXPECT_EQ(animeCullRequest(nullptr, vertices, 2), 0) << "without a camera everything is drawn";
  }
  g_mapCamera = saved;
}

}  // namespace
}  // namespace Tavrin
