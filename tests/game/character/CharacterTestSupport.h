#pragma once
// Both characters on stage 101 built from a stage file: a map rectangle whose bottom lies at
// y = -2000, a static floor whose top is y = 0, the Chara rows of both types, a few sound-table
// rows, the pad as the only input, and the miss requests and sound events recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/character/CharacterHooks.h"
#include "game/character/PlayerCharacter.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenInfo.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/world/MapCamera.h"
#include "game/world/ObjectSound.h"
#include "source/Input/Pad.h"
#include "tests/game/world/MapTestSupport.h"
#include "tools/lib/DatabaseWriter.h"

namespace Tavrin::chartest {

constexpr int kFloorKind = 9;
// Kind 8: a 40 x 40 static block standing on its place whose every fixture is a damaging area
// (hit kind 4); deadly with args[0] as its miss reason, coloured by the record.
constexpr int kDeadlyKind = 8;

// Kind 7: a static slab args[0] x args[1] centred on its place, turned by the record's angle in
// degrees.
constexpr int kSlopeKind = 7;

// Kind 6: a floor like kind 9 whose action list holds a Spring action (type 89).
constexpr int kSpringKind = 6;

class clsSpringGimmick : public maptest::clsTestGimmick {
 public:
  bool hasActionType(int type) const override { return type == 89; }
};

class clsDeadlyGimmick : public maptest::clsTestGimmick {
 public:
  int getFixtureHitKind(const b2Fixture*) const override { return 4; }
};

// Kind 9: a static floor args[0] wide and args[1] high whose top is at the record's place.
inline clsMapGimmick* buildStageGimmick(const stcMapGimmick* record, clsMap* map, void* memory) {
  if (record->kind == kDeadlyKind) {
    auto* g = maptest::placeTestGimmick<clsDeadlyGimmick>(
        record, map, memory, b2_staticBody,
        [](clsDeadlyGimmick*, b2Body* body) { objecttest::addBox(body, 40.0f, 40.0f, 0.0f, 20.0f); });
    g->deadly = true;
    g->missReason = record->args[0];
    g->setColor(record->color, 0, false);
    return g;
  }
  if (record->kind == kSlopeKind) {
    return maptest::placeTestGimmick<maptest::clsTestGimmick>(
        record, map, memory, b2_staticBody, [record](maptest::clsTestGimmick* g, b2Body* body) {
          g->setAngleValue(static_cast<float>(record->angle) * b2_pi / 180.0f);
          objecttest::addBox(body, static_cast<float>(record->args[0]), static_cast<float>(record->args[1]));
        });
  }
  if (record->kind != kFloorKind && record->kind != kSpringKind) return maptest::buildTestGimmick(record, map, memory);
  const auto floorBox = [record](maptest::clsTestGimmick*, b2Body* body) {
    const float w = static_cast<float>(record->args[0]);
    const float h = static_cast<float>(record->args[1]);
    objecttest::addBox(body, w, h, 0.0f, -h / 2.0f);
  };
  maptest::clsTestGimmick* g = nullptr;
  if (record->kind == kSpringKind) {
    g = maptest::placeTestGimmick<clsSpringGimmick>(record, map, memory, b2_staticBody, floorBox);
  } else {
    g = maptest::placeTestGimmick<maptest::clsTestGimmick>(record, map, memory, b2_staticBody, floorBox);
  }
  g->setColor(record->color, 0, false);
  return g;
}

// The kinds above, and shape gimmicks (kind 2) as the gimmick module builds them from their
// records.
inline clsMapGimmick* buildStageOrShapeGimmick(const stcMapGimmick* record, clsMap* map, void* memory) {
  if (record->kind == MAP_GIMMICK_KIND_SHAPE) return buildMapGimmick(record, map, memory);
  return buildStageGimmick(record, map, memory);
}

struct stcMissRequest {
  clsCharacter* character;
  clsObject* object;
  int reason;
  bool operator==(const stcMissRequest&) const = default;
};

struct stcSoundCall {
  std::uint32_t object;
  std::string what;
  bool operator==(const stcSoundCall&) const = default;
};

class CharacterFixture : public maptest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    g_mapGimmickFactory = buildStageGimmick;
    savedHooks_ = g_characterHooks;
    g_characterHooks = stcCharacterHooks{};
    g_characterHooks.requestMiss = [this](clsCharacter* c, clsObject* o, int reason) {
      misses.push_back({c, o, reason});
    };
    savedSound_ = g_objectSoundHooks;
    g_objectSoundHooks = stcObjectSoundHooks{};
    g_objectSoundHooks.newGameObject = [this] { return ++nextSoundId_; };
    g_objectSoundHooks.releaseGameObject = [](std::uint32_t) {};
    g_objectSoundHooks.postEvent = [this](std::uint32_t id, const char* name) { sounds.push_back({id, name}); };
    g_objectSoundHooks.setSwitch = [this](std::uint32_t id, const char* group, const char* state) {
      sounds.push_back({id, std::string(group) + "=" + state});
    };
    g_objectSoundHooks.setPosition = [](std::uint32_t, float, float, float, const float*, const float*) {};
    savedPad_ = Dovk::Input::g_pads[0];
    Dovk::Input::g_pads[0].m_held = 0;
    Dovk::Input::g_pads[0].m_leftX = 0;
    Dovk::Input::g_pads[0].m_leftY = 0;
    for (int b = 0; b < kGameButtonCount; ++b) g_keyBindings.controller[b].code = static_cast<std::int32_t>(1u << b);
    g_inputEnabled = 1;
    g_activePlayer = 0;

    initCharacterAnimes();
    resetCharacterAnimes();
    for (int type = 0; type < 3; ++type) {
      stcCharaData row{};
      row.id = type;
      row.walkSpeed = 300;
      row.fixedRotation = 1;
      row.bodyType = 2;
      row.density = type == 2 ? 300 : 100;
      row.friction = 60;
      row.categoryBits = type == 2 ? 0x6 : 2;
      row.maskBits = 0xFFFF;
      g_dbTables.charaData.push_back(row);
    }
    stcTextureData texture{};
    texture.id = 30;
    texture.textureNumber = 300;
    std::snprintf(texture.packName, sizeof texture.packName, "characters");
    g_dbTables.textureData.push_back(texture);
    for (int id : {13, 14, 19, 20, 28, 29, 61, 100, 132}) {
      stcSeString se{};
      se.id = id;
      std::snprintf(se.eventName, sizeof se.eventName, "se%d", id);
      g_dbTables.seStrings.push_back(se);
    }
  }

  void TearDown() override {
    girl.release();
    giant.release();
    map.release();
    releaseCharacterAnimes();
    Dovk::Input::g_pads[0] = savedPad_;
    g_objectSoundHooks = savedSound_;
    g_characterHooks = savedHooks_;
    MapFixture::TearDown();
  }

  // The stage file with the map rectangle and a floor 4000 wide whose top is at y = 0, plus extra.
  void buildStage(std::vector<stcMapGimmick> extra = {}, int flowerFlag = 0, int stageId = 101, int floorAnimeId = 0,
                  int floorAnimeSeq = 0) {
    g_dbTables.mapData[0].flowerFlag = flowerFlag;
    g_dbTables.mapData[0].id = stageId;
    stcMapGimmick rect = maptest::makeGimmickRecord(stageId * 10000, stageId);
    rect.points[0] = -5000;
    rect.points[1] = -3000;
    rect.points[6] = 5000;
    rect.points[7] = 2000;
    stcMapGimmick floor = maptest::makeGimmickRecord(stageId * 10000 + 10, stageId);
    floor.kind = kFloorKind;
    floor.args[0] = 4000;
    floor.args[1] = 100;
    floor.animeId = floorAnimeId;
    floor.animeSeq = floorAnimeSeq;
    std::vector<stcMapGimmick> records{rect, floor};
    records.insert(records.end(), extra.begin(), extra.end());
    ASSERT_TRUE(tools::writeStageFile(".", stageId, records, false));
    loadStageGimmicks(stageId, false);
    ASSERT_TRUE(databasetest::runLoads());
    ASSERT_TRUE(map.setupStage(stageId, &girl, &giant, &camera, 0, false));
    map.init();
  }

  // Places the character as the stage start does: init, layer 3, position, set-up.
  void place(clsPlayerCharacter& c, int type, float x, float y, bool controlled) {
    c.init(&map, type);
    c.setLayer(3, false);
    c.setPositionValue(clsVector3{x, y, 0.0f, 1.0f});
    c.setup();
    c.controllable_ = controlled;
    clsPlayerCharacter& other = &c == &girl ? giant : girl;
    if (controlled) other.controllable_ = false;
  }

  // One frame in the stage task's order.
  void frame() {
    updateTimeChannels();
    map.update();
    for (clsPlayerCharacter* c : {&girl, &giant}) {
      if (c->getOwnerMap() != nullptr) c->update();
    }
    for (clsPlayerCharacter* c : {&girl, &giant}) {
      if (c->getOwnerMap() != nullptr) c->preStep();
    }
    map.stepPhysics();
    for (clsPlayerCharacter* c : {&girl, &giant}) {
      if (c->getOwnerMap() != nullptr) c->postStep();
    }
    std::memset(g_buttonPressed, 0, sizeof g_buttonPressed);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void holdStick(int x) { Dovk::Input::g_pads[0].m_leftX = static_cast<std::int16_t>(x); }
  void holdStickY(int y) { Dovk::Input::g_pads[0].m_leftY = static_cast<std::int16_t>(y); }
  void holdButton(int button, bool on) {
    if (on) {
      Dovk::Input::g_pads[0].m_held |= 1u << button;
    } else {
      Dovk::Input::g_pads[0].m_held &= ~(1u << button);
    }
  }
  void press(int button) { g_buttonPressed[button] = 1; }

  // The stage file goes into a folder of this test's own: ctest runs tests side by side.
  frameworktest::ScratchDirectory scratch;
  databasetest::FileModule files;
  clsMapCamera camera;
  clsMap map;
  clsPlayerCharacter girl;
  clsPlayerCharacter giant;
  std::vector<stcMissRequest> misses;
  std::vector<stcSoundCall> sounds;

 private:
  stcCharacterHooks savedHooks_;
  stcObjectSoundHooks savedSound_;
  Dovk::Input::CPad savedPad_;
  std::uint32_t nextSoundId_ = 0;
};

}  // namespace Tavrin::chartest
