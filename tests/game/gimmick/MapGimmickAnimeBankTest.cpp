// An animated gimmick on a real animation file: its body is built from the file's hit areas and
// its fixtures tell the hit kind of the current frame.
#include <gtest/gtest.h>

#include <cstring>

#include "game/Database.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/AnimeHitArea.h"
#include "game/world/Map.h"
#include "game/world/physics/PhysicsAdapter.h"
#include "tests/game/gimmick/GimmickBankSupport.h"
#include "tests/game/world/AnimeTestSupport.h"
#include "tools/lib/GimmickRecordWriter.h"

namespace Tavrin {
namespace {

using namespace animetest;

constexpr int kFile = 990077;
constexpr int kAnimeBankStage = 101;

MrwKey hitKey(std::uint32_t frame, std::uint8_t type, std::uint8_t bit) {
  MrwKey key;
  key.frame = frame;
  key.hitType = type;
  key.hitBit = bit;
  key.rect[2] = 40;
  key.rect[3] = 20;
  key.pivotX = 20;
  key.pivotY = 10;
  return key;
}

struct MapGimmickAnimeBank : gimmicktest::BankGimmickFixture {
  MapGimmickAnimeBank() : BankGimmickFixture(kFile) {
    // Sequence 4 of data id 5: a 40 x 20 box "plate" of hit bit 0 until frame 5, bit 5 from then.
    MrwPart plate;
    plate.tag = "plate";
    plate.keys = {hitKey(0, 1, 0), hitKey(5, 1, 5)};
    writeSets(kFile, {dataSet(5, {sequence(4, {{0, 0}, {30, 8}})}, {plate})});
    stcMapGimmick record = tools::gimmickRecord(kAnimeBankStage, 10, 1, 0, 0);
    record.animeId = 5;
    record.animeSeq = 4;
    *g_dbTables.mapGimmicks[0] = {record};
  }
};

TEST_F(MapGimmickAnimeBank, TheBodyComesFromTheFilesHitAreasAndTellsTheirKind) {
  ASSERT_TRUE(map.setupStage(kAnimeBankStage, nullptr, nullptr, nullptr, 0, false));
  loadAll();
  map.init();
  auto* g = dynamic_cast<clsMapGimmick_Anime*>(map.findGimmick(kAnimeBankStage * 10000 + 10));
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->anime(), nullptr);
  EXPECT_EQ(g_mapHooks.objectAnime(*g), g->anime());
  b2Body* body = g->getBody();
  ASSERT_NE(body, nullptr);
  b2Fixture* fixture = body->GetFixtureList();
  ASSERT_NE(fixture, nullptr);
  EXPECT_EQ(fixture->GetNext(), nullptr);
  EXPECT_EQ(std::memcmp(getFixtureUserData(fixture), "plate\0\0\0", 8), 0);
  const b2AABB box = fixture->GetAABB(0);
  EXPECT_NEAR(box.upperBound.x - box.lowerBound.x, 0.4f, 0.03f);
  EXPECT_EQ(g->getFixtureHitKind(fixture), 0);
  EXPECT_EQ(getFixtureHitKind(fixture), 0);
  g->setAnimeFrame(6.0f);
  EXPECT_EQ(g->getFixtureHitKind(fixture), 5);
  stcGimmickAnimeState state;
  ASSERT_TRUE(g->getAnimeState(state));
  EXPECT_EQ(state.motion, 4);
  EXPECT_FLOAT_EQ(state.frame, 6.0f);
}

}  // namespace
}  // namespace Tavrin
