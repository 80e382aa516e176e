// The blocks of a script's states: small ones as the C library gives them; a large one with room
// up to the next eighth of its power of two, kept when freed and given again for the next block of
// that room, the few last ones only, until they are given back.
#include "game/script/ScriptBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Tavrin::clsScriptBlocks;

TEST(ScriptBlocksTest, ALargeBlockHasRoomUpToTheNextEighthOfItsPowerOfTwo) {
  struct Case {
    std::size_t size, room;
  };
  const Case cases[] = {
      {4096, 4096}, {4097, 4608},       {4608, 4608},
      {8191, 8192}, {1 << 20, 1 << 20}, {(1 << 20) + 1, (1 << 20) + (1 << 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(clsScriptBlocks::roomFor(c.size), c.room);
  }
}

TEST(ScriptBlocksTest, ALargeBlockKeepsItsBytesAsItGrowsAndShrinks) {
  clsScriptBlocks blocks;
  auto* text = static_cast<unsigned char*>(blocks.resize(nullptr, 0, 1000));
  for (int i = 0; i < 1000; ++i) text[i] = static_cast<unsigned char>(i);
  // Small to large, within its room, past it, back to small.
  const std::size_t sizes[] = {5000, 5100, 9000, 2000};
  std::size_t held = 1000;
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    text = static_cast<unsigned char*>(blocks.resize(text, held, size));
    ASSERT_NE(text, nullptr);
    for (std::size_t i = 0; i < 1000 && i < size; ++i) ASSERT_EQ(text[i], static_cast<unsigned char>(i));
    held = size;
  }
  blocks.resize(text, held, 0);
}

TEST(ScriptBlocksTest, AFreedLargeBlockServesTheNextOfItsRoom) {
  clsScriptBlocks blocks;
  void* first = blocks.resize(nullptr, 0, 100000);
  void* grown = blocks.resize(first, 100000, 101000);  // same room: stays
  EXPECT_EQ(grown, first);
  blocks.resize(grown, 101000, 0);
  EXPECT_EQ(blocks.spareCount(), 1u);
  EXPECT_EQ(blocks.spareBytes(), clsScriptBlocks::roomFor(100000));
  void* again = blocks.resize(nullptr, 0, 102000);
  EXPECT_EQ(again, first);
  EXPECT_EQ(blocks.spareCount(), 0u);
  void* other = blocks.resize(nullptr, 0, 200000);  // another room: a new block
  EXPECT_NE(other, first);
  blocks.resize(again, 102000, 0);
  blocks.resize(other, 200000, 0);
  EXPECT_EQ(blocks.spareCount(), 2u);
  blocks.release();
  EXPECT_EQ(blocks.spareCount(), 0u);
  EXPECT_EQ(blocks.spareBytes(), 0u);
}

// Kept blocks are the last ones freed, as many and as large as the store holds: the oldest goes.
TEST(ScriptBlocksTest, TheStoreKeepsTheLastFreedBlocksWithinItsBounds) {
  struct Case {
    const char* what;
    std::size_t size;
    std::size_t count;
  };
  const Case cases[] = {
      {"many small large blocks", 8192, clsScriptBlocks::kMostSpares + 5},
      {"a few very large blocks", 12u << 20, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clsScriptBlocks blocks;
    std::vector<void*> made;
    for (std::size_t i = 0; i < c.count; ++i) made.push_back(blocks.resize(nullptr, 0, c.size));
    for (void* block : made) blocks.resize(block, c.size, 0);
    const std::size_t room = clsScriptBlocks::roomFor(c.size);
    const std::size_t kept = std::min({c.count, clsScriptBlocks::kMostSpares, clsScriptBlocks::kSpareBytes / room});
    EXPECT_EQ(blocks.spareCount(), kept);
    EXPECT_EQ(blocks.spareBytes(), kept * room);
    // The newest kept block is given first.
    EXPECT_EQ(blocks.resize(nullptr, 0, c.size), made.back());
    blocks.resize(made.back(), c.size, 0);
  }
}

// Its owner bounds what is kept beside what the states hold: the oldest kept blocks go first, as
// many as the bound asks for and no more.
TEST(ScriptBlocksTest, KeepingAtMostABoundGivesBackTheOldestBlocksFirst) {
  clsScriptBlocks blocks;
  const std::size_t sizes[] = {100000, 200000, 400000};
  std::vector<void*> made;
  for (const std::size_t size : sizes) made.push_back(blocks.resize(nullptr, 0, size));
  for (std::size_t i = 0; i < made.size(); ++i) blocks.resize(made[i], sizes[i], 0);
  const std::size_t newest = clsScriptBlocks::roomFor(sizes[2]);
  const std::size_t between = clsScriptBlocks::roomFor(sizes[1]);
  blocks.keepAtMost(newest + between);
  EXPECT_EQ(blocks.spareCount(), 2u);
  EXPECT_EQ(blocks.spareBytes(), newest + between);
  blocks.keepAtMost(newest + between - 1);
  EXPECT_EQ(blocks.spareCount(), 1u);
  EXPECT_EQ(blocks.spareBytes(), newest);
  EXPECT_EQ(blocks.resize(nullptr, 0, sizes[2]), made[2]);
  blocks.resize(made[2], sizes[2], 0);
  blocks.keepAtMost(0);
  EXPECT_EQ(blocks.spareCount(), 0u);
  EXPECT_EQ(blocks.spareBytes(), 0u);
}

}  // namespace
