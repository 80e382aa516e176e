#pragma once
// A stage in the database for the map tests, gimmicks of a test kind built by the factory, and
// characters that record what the switch does to them.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/ScreenInfo.h"
#include "game/world/Character.h"
#include "game/world/EffectManager.h"
#include "game/world/Map.h"
#include "game/world/MapGimmick.h"
#include "tests/game/framework/DatabaseTestSupport.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/game/world/ObjectTestSupport.h"

namespace Tavrin::maptest {

inline stcMapGimmick makeGimmickRecord(int id, int stage) {
  stcMapGimmick r;
  std::memset(&r, 0, sizeof r);
  r.id = id;
  r.stageId = stage;
  r.placementKey = -1;
  r.linkGroup = 1;  // the test gimmicks take their stage mask from here
  r.layer = 3;
  r.kind = 3;
  return r;
}

// Counts what the map calls; a dynamic 40 x 40 body with a "foot" fixture at the record's place.
class clsTestGimmick : public clsMapGimmick {
 public:
  void preStep() override {
    ++preSteps;
    clsMapGimmick::preStep();
  }
  void postStep() override {
    ++postSteps;
    clsMapGimmick::postStep();
  }
  void update() override {
    ++updates;
    clsMapGimmick::update();
  }
  void setup() override { ++setups; }
  int preSteps = 0;
  int postSteps = 0;
  int updates = 0;
  int setups = 0;
};

// A test gimmick of type G, built in memory (or on the heap when it is null) at its record's
// place, layer and groups. When the record's layer has a world, the gimmick gets a body of that
// type at its place: addFixtures (G*, b2Body*) fills it before it is set on the gimmick.
template <class G, class AddFixtures>
G* placeTestGimmick(const stcMapGimmick* record, clsMap* map, void* memory, b2BodyType type, AddFixtures addFixtures) {
  auto* g = memory != nullptr ? new (memory) G() : new G();
  g->init(map);
  g->record_ = record;
  g->stageMask_ = record->linkGroup;
  g->setLayer(record->layer, false);
  const float x = -static_cast<float>(record->posX);
  const float y = -static_cast<float>(record->posY);
  g->setPositionValue(clsVector3{x, y, 0.0f, 1.0f});
  if (clsBox2DWorld* world = map->getLayerWorld(record->layer)) {
    b2Body* body = objecttest::makeBody(*world, type, x, y);
    addFixtures(g, body);
    g->setBody(body, false);
  }
  return g;
}

inline clsMapGimmick* buildTestGimmick(const stcMapGimmick* record, clsMap* map, void* memory) {
  if (record->kind < 0 || record->kind > 8) return nullptr;
  clsTestGimmick* g = placeTestGimmick<clsTestGimmick>(
      record, map, memory, b2_dynamicBody,
      [](clsTestGimmick*, b2Body* body) { objecttest::addBox(body, 40.0f, 40.0f, 0.0f, 0.0f, &objecttest::kFootTag); });
  g->removeWhenFallen_ = record->material != 0;
  return g;
}

struct stcFade {
  int r;
  int frames;
  bool operator==(const stcFade&) const = default;
};

class clsTestCharacter : public clsCharacter {
 public:
  explicit clsTestCharacter(int type) { charaType_ = type; }
  void fadeColor(int r, int, int, int, int frames, int, bool, int) override { fades.push_back({r, frames}); }
  void focusCamera() override { ++focuses; }
  // The motion stands for the main animation's, as the player character's animation keeps it.
  void playMotion(int m) override { motion = m; }
  int getAnimeMotion() const override { return motion; }
  std::vector<stcFade> fades;
  int focuses = 0;
  int motion = 0;
};

class MapFixture : public TimeChannelFixture {
 protected:
  void SetUp() override {
    TimeChannelFixture::SetUp();
    frameworktest::resetFrameworkGlobals();
    g_dbTables.clear();
    savedFactory_ = g_mapGimmickFactory;
    g_mapGimmickFactory = buildTestGimmick;
    savedHooks_ = g_mapHooks;
    g_mapHooks = stcMapHooks{};
    std::memset(g_buttonPressed, 0, sizeof g_buttonPressed);
    savedInputEnabled_ = g_inputEnabled.load();
    savedActivePlayer_ = g_activePlayer;
    stcMapData stage;
    std::memset(&stage, 0, sizeof stage);
    stage.id = 101;
    stage.animeFile = 5;
    stage.stageMask = 0x3;
    stage.zoomMin = 50;
    stage.zoomMax = 150;
    for (int i = 0; i < 10; ++i) stage.layerDepths[i] = i * 100;
    g_dbTables.mapData.push_back(stage);
  }
  void TearDown() override {
    // The effects a test played, and the count of a line the effect manager repeated for it, end
    // with the test.
    getEffectManager().clear();
    g_mapGimmickFactory = savedFactory_;
    g_mapHooks = savedHooks_;
    std::memset(g_buttonPressed, 0, sizeof g_buttonPressed);
    g_inputEnabled = savedInputEnabled_;
    g_activePlayer = savedActivePlayer_;
    g_dbTables.clear();
    frameworktest::resetFrameworkGlobals();
    TimeChannelFixture::TearDown();
  }

 private:
  MapGimmickFactory savedFactory_;
  stcMapHooks savedHooks_;
  std::uint8_t savedInputEnabled_ = 0;
  int savedActivePlayer_ = 0;
};

}  // namespace Tavrin::maptest
