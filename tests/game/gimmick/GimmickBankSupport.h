#pragma once
// The game's own animated gimmicks on animation files that the test writes: the gimmick module's
// factory and the map hooks installed, stage 101's record naming the file, and a map to build the
// stage in; all put back afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "game/Database.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Map.h"
#include "tests/game/world/AnimeTestSupport.h"

namespace Tavrin::gimmicktest {

struct BankGimmickFixture : animetest::AnimeFixture {
  static constexpr int kBankStage = 101;

  explicit BankGimmickFixture(int file) {
    savedHooks_ = g_mapHooks;
    savedFactory_ = g_mapGimmickFactory;
    savedActorFactory_ = g_gimmickActorFactory;
    g_gimmickActorFactory = nullptr;
    g_mapHooks = stcMapHooks{};
    initGimmickFactory();
    stcMapData stage;
    std::memset(&stage, 0, sizeof stage);
    stage.id = kBankStage;
    stage.stageMask = 1;
    stage.animeFile = file;
    g_dbTables.mapData = {stage};
  }
  ~BankGimmickFixture() override {
    map.release();
    g_dbTables.mapData.clear();
    g_dbTables.mapGimmicks[0]->clear();
    g_mapGimmickFactory = savedFactory_;
    g_gimmickActorFactory = savedActorFactory_;
    g_mapHooks = savedHooks_;
  }

  clsMap map;

 private:
  stcMapHooks savedHooks_;
  MapGimmickFactory savedFactory_;
  GimmickActorFactory savedActorFactory_;
};

}  // namespace Tavrin::gimmicktest
