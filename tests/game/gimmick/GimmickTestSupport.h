#pragma once
// Stages of gimmicks built from stage files written by the tools' writer, with animation actors
// that record what the gimmicks ask of them and hand out hit areas the test chooses.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/SaveData.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickAction.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/GimmickInvoker.h"
#include "game/gimmick/GimmickShape.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "tests/game/framework/DatabaseTestSupport.h"
#include "tests/game/world/MapTestSupport.h"
#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/GimmickRecordWriter.h"

namespace Tavrin::gimmicktest {

constexpr int kStage = 101;

// The report of a boss whose closing event (its defeat, a time attack's result) cannot start.
constexpr const char* kBossEventRefusedReport = "Assertion failed: boss event started, file MapGimmick, line 200";

// A hit-area set whose sequence `motion` is one centred w x h box.
inline stcHitAreaSet boxSet(int motion, int w, int h) {
  stcHitAreaSet set;
  stcHitAreaKey key;
  key.hitType = 1;
  key.pivotX = static_cast<float>(w) / 2.0f;
  key.pivotY = static_cast<float>(h) / 2.0f;
  key.width = static_cast<std::int16_t>(w);
  key.height = static_cast<std::int16_t>(h);
  set.keys.push_back(key);
  stcHitAreaPart part;
  std::memcpy(part.tag, "body", 4);
  part.keyCount = 1;
  set.parts.push_back(part);
  set.sequences.push_back({static_cast<std::uint16_t>(motion), 0});
  return set;
}

class clsFakeActor : public clsGimmickActor {
 public:
  void setup(int bank_, int, int dataId_, int motion_) override {
    bank = bank_;
    dataId = dataId_;
    currentMotion = motion_;
  }
  void attachPlayers() override { loaded = true; }
  void loadSoundKeys() override {}
  void release() override { released = true; }
  bool playersLoaded() const override { return loaded; }
  int motion() const override { return currentMotion; }
  void setMotion(int m) override { currentMotion = m; }
  float frame() const override { return currentFrame; }
  void setFrame(float f) override { currentFrame = f; }
  int currentKeyType() const override { return keyType; }
  bool playerEnded() const override { return keyType == 8; }
  float endKeyFrame() const override { return 0.0f; }
  void setSpeed(float s) override { speed = s; }
  float playbackSpeed() const override { return speed; }
  int currentDataId() const override { return dataId; }
  void setTimeChannel(stcTimeScaleNode*) override {}
  void setScale(float x, float) override { shownScaleX = x; }
  void place(const clsVector3& base, int) override { placed = base; }
  void setRotation(float) override {}
  void setSoundOwner(clsObjectBase*) override {}
  void update(bool animate) override {
    animated.push_back(animate);
    if (animate) currentFrame += 1.0f;
  }
  void applyTransform() override { ++drawn; }
  void setColor(std::uint32_t t) override { tint = t; }
  void fadeColor(int, std::uint32_t, int, stcTimeScaleNode*) override {}
  void fadeLayerColor(const char*, int, std::uint32_t, int, stcTimeScaleNode*) override {}
  void setLayerGroup(const char* layer, const char* group) override { groups[layer] = group; }
  void setPlayerKeyParam(int key, int value) override { keyParams[key] = value; }
  stcIntRect hitAreaBox(float, float) const override { return box; }
  int fixtureHitKind(const b2Fixture*) const override { return hitKind; }
  bool hitAreaSource(stcHitAreaSource& out) const override {
    if (!loaded) return false;
    out.set = &set;
    out.frame = currentFrame;
    out.motion = currentMotion;
    return true;
  }

  stcHitAreaSet set = boxSet(4, 100, 20);
  stcIntRect box{};  // what hitAreaBox reports
  int bank = 0;
  int dataId = 0;
  int currentMotion = 0;
  float currentFrame = 0.0f;
  int keyType = 0;
  int hitKind = 0;  // of every fixture
  bool loaded = false;
  bool released = false;
  float speed = 0.0f;
  float shownScaleX = 0.0f;
  clsVector3 placed{};
  std::vector<bool> animated;
  int drawn = 0;
  std::uint32_t tint = 0;
  std::map<std::string, std::string> groups;
  std::map<int, int> keyParams;
};

// Runs stages of real gimmicks: the factory of the gimmick module, fake actors, the save image
// and the stage slot restored afterwards.
class GimmickFixture : public maptest::MapFixture {
 protected:
  void SetUp() override {
    maptest::MapFixture::SetUp();
    g_mapGimmickFactory = buildMapGimmick;
    savedActorFactory_ = g_gimmickActorFactory;
    g_gimmickActorFactory = [this] {
      auto actor = std::make_unique<clsFakeActor>();
      actors.push_back(actor.get());
      return actor;
    };
    resetSaveData();
    girl.charaType_ = CHARA_TYPE_GIRL;
    giant.charaType_ = CHARA_TYPE_GIANT;
  }
  void TearDown() override {
    // The characters' bodies live in the map's worlds.
    girl.release();
    giant.release();
    map.release();
    g_gimmickActorFactory = savedActorFactory_;
    resetSaveData();
    maptest::MapFixture::TearDown();
  }

  // Writes the stage file, loads it through the load manager and builds the map from it.
  void buildStage(const std::vector<stcMapGimmick>& records, int placementKey = 0) {
    frameworktest::ScratchDirectory scratch;
    databasetest::FileModule files;
    ASSERT_TRUE(tools::writeStageFile(".", kStage, records, false));
    loadStageGimmicks(kStage, false);
    ASSERT_TRUE(databasetest::runLoads());
    ASSERT_TRUE(map.setupStage(kStage, &girl, &giant, nullptr, placementKey, false));
    map.init();
  }
  // The same without a file: the records go straight into the stage slot.
  void buildStageInMemory(const std::vector<stcMapGimmick>& records, int placementKey = 0) {
    *g_dbTables.mapGimmicks[0] = records;
    ASSERT_TRUE(map.setupStage(kStage, &girl, &giant, nullptr, placementKey, false));
    map.init();
  }
  // A character with a 40 x 40 dynamic box at (x, y) in layer 3.
  void placeCharacter(clsCharacter& c, float x, float y) {
    c.init(&map, c.charaType_);
    c.setLayer(3, false);
    c.setPositionValue(clsVector3{x, y, 0.0f, 1.0f});
    b2Body* body = objecttest::makeBody(*map.getLayerWorld(3), b2_dynamicBody, x, y);
    objecttest::addBox(body, 40.0f, 40.0f);
    c.setBody(body, false);
    c.setEnable(true);
  }
  // One frame as the stage task runs it.
  void frame() {
    updateTimeChannels();
    map.update();
    for (clsCharacter* c : {static_cast<clsCharacter*>(&girl), static_cast<clsCharacter*>(&giant)}) {
      if (c->getBody() != nullptr) c->update();
    }
    map.stepPhysics();
    for (clsCharacter* c : {static_cast<clsCharacter*>(&girl), static_cast<clsCharacter*>(&giant)}) {
      if (c->getBody() != nullptr) c->postStep();
    }
  }
  clsGimmick* gimmick(int localId) const {
    return dynamic_cast<clsGimmick*>(map.findGimmick(kStage * 10000 + localId));
  }

  clsMap map;
  maptest::clsTestCharacter girl{CHARA_TYPE_GIRL};
  maptest::clsTestCharacter giant{CHARA_TYPE_GIANT};
  std::vector<clsFakeActor*> actors;

 private:
  GimmickActorFactory savedActorFactory_;
};

// A box shape from (x, y) to (x + w, y + h) in world pixels.
inline stcMapGimmick boxShape(int localId, int x, int y, int w, int h, int bodyType, int mass = 0) {
  stcMapGimmick r = tools::gimmickRecord(kStage, localId, MAP_GIMMICK_KIND_SHAPE, x, y);
  r.shapeType = SHAPE_TYPE_BOX;
  tools::setPoint(r, 1, w, h);
  r.bodyType = bodyType;
  r.mass = mass;
  return r;
}

// An animated switch (kind 1) showing a 100 x 20 box of sequence 4 at (x, y).
inline stcMapGimmick switchRecord(int localId, int x, int y) {
  stcMapGimmick r = tools::gimmickRecord(kStage, localId, MAP_GIMMICK_KIND_ANIME, x, y);
  r.animeId = 161500;
  r.animeSeq = 4;
  return r;
}

}  // namespace Tavrin::gimmicktest
