#pragma once
// Creatures, plants and enemies on stage 101 built from a stage file: the game's gimmick factory
// for their records, both player characters on a floor whose top is at y = 0, animation actors
// whose sequences the test sizes and times, the miss requests and the started player actions
// recorded, the effect manager emptied afterwards.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "game/character/PlayerCharacter.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/world/EffectManager.h"
#include "tests/game/character/CharacterTestSupport.h"
#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tools/lib/GimmickRecordWriter.h"

namespace Tavrin::creaturetest {

// The stage of the gimmick tests.
using gimmicktest::kStage;

// An actor that plays like the game's: a new motion starts at frame 0, the frame advances by the
// playback speed while the gimmick animates and stops on the end key of a sequence of a given
// length (sequences without a length go on). Every motion shows one box of the hit kind asked.
class clsTimedActor : public gimmicktest::clsFakeActor {
 public:
  void setMotion(int m) override {
    if (m != currentMotion) currentFrame = 0.0f;
    currentMotion = m;
  }
  void update(bool animate) override {
    animated.push_back(animate);
    if (!animate) return;
    currentFrame += speed;
    const float end = endKeyFrame();
    if (end > 0.0f && currentFrame > end) currentFrame = end;
  }
  int currentKeyType() const override {
    const float end = endKeyFrame();
    return end > 0.0f && currentFrame >= end ? 8 : 0;
  }
  bool playerEnded() const override { return currentKeyType() == 8; }
  float endKeyFrame() const override {
    const auto found = lengths.find(currentMotion < 0 ? -currentMotion : currentMotion);
    return found != lengths.end() ? static_cast<float>(found->second) : 0.0f;
  }
  bool hitAreaSource(stcHitAreaSource& out) const override {
    if (!loaded) return false;
    out.set = &set;
    out.frame = currentFrame;
    // Every motion shows the one box (mirrored motions included).
    out.motion = set.sequences.front().id;
    return true;
  }

  // Sequence lengths by motion (absolute).
  std::map<int, int> lengths;
};

// A hit-area set of one w x h box standing on the object's place (bottom at its y).
inline stcHitAreaSet standingBox(int w, int h) {
  stcHitAreaSet set = gimmicktest::boxSet(1, w, h);
  set.keys.front().pivotY = static_cast<float>(h);
  return set;
}

struct stcStartedAction {
  clsCharacter* character;
  int id;
  clsObject* target;
  std::int32_t value0;
};

struct stcMissCall {
  clsObject* object;
  clsObject* other;
  int selector;
};

class CreatureFixture : public chartest::CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    g_mapGimmickFactory = [](const stcMapGimmick* record, clsMap* m, void* memory) -> clsMapGimmick* {
      if (record->kind == chartest::kFloorKind) return chartest::buildStageGimmick(record, m, memory);
      return buildMapGimmick(record, m, memory);
    };
    savedActorFactory_ = g_gimmickActorFactory;
    g_gimmickActorFactory = [this] {
      auto actor = std::make_unique<clsTimedActor>();
      actor->speed = 1.0f;
      actors.push_back(actor.get());
      return actor;
    };
    savedHooks_ = g_gimmickHooks;
    g_gimmickHooks = stcGimmickHooks{};
    g_gimmickHooks.requestMiss = [this](clsObject* object, clsObject* other, int selector) {
      gimmickMisses.push_back({object, other, selector});
    };
    g_gimmickHooks.startPlayerAction = [this](clsCharacter* c, int id, int arg, clsObject* target,
                                              const std::int32_t* values) {
      started.push_back({c, id, target, values != nullptr ? values[0] : 0});
      auto* player = dynamic_cast<clsPlayerCharacter*>(c);
      return player != nullptr && player->startAction(id, arg, target, values);
    };
    resetSaveData();
  }
  void TearDown() override {
    // The characters and the map go first: the gimmicks' actions still answer as they are freed.
    CharacterFixture::TearDown();
    camera.release();
    getEffectManager().clear();
    g_gimmickHooks = savedHooks_;
    g_gimmickActorFactory = savedActorFactory_;
    resetSaveData();
  }

  // An animated gimmick of local id `localId` standing at (x, y) whose action slot 0 is of `type`
  // with the given args, started by trigger slot 0 of type `trigger`.
  static stcMapGimmick creature(int localId, int type, std::vector<std::pair<int, int>> args, int x, int y,
                                int sequence = 100, int trigger = 0) {
    stcMapGimmick r = tools::gimmickRecord(kStage, localId, 1, x, y);
    r.animeId = 161500;
    r.animeSeq = sequence;
    r.animeSpeed = 100;
    r.invokers[0] = tools::invokerSlot(trigger);
    r.actions[0] = tools::actionSlot(type, {0});
    for (const auto& [index, value] : args) r.actions[0].args[index] = value;
    return r;
  }
  // A plain animated prop (no trigger, no action).
  static stcMapGimmick prop(int localId, int x, int y, int sequence = 100) {
    stcMapGimmick r = tools::gimmickRecord(kStage, localId, 1, x, y);
    r.animeId = 161500;
    r.animeSeq = sequence;
    r.animeSpeed = 100;
    return r;
  }

  // Builds the stage with the floor and the records; every animated gimmick's actor shows a box
  // of boxWidth x boxHeight standing on its place.
  void build(const std::vector<stcMapGimmick>& records, int boxWidth = 60, int boxHeight = 60) {
    boxW_ = boxWidth;
    boxH_ = boxHeight;
    camera.reset(&map);
    g_gimmickActorFactory = [this] {
      auto actor = std::make_unique<clsTimedActor>();
      actor->speed = 1.0f;
      actor->set = standingBox(boxW_, boxH_);
      actor->box = stcIntRect{boxW_ / 2, boxH_, -boxW_ / 2, 0};
      actors.push_back(actor.get());
      return actor;
    };
    buildStage(records);
  }

  // Frees the stage for the next case of a table: the characters first, their bodies live in its
  // worlds.
  void clearStage() {
    girl.release();
    giant.release();
    map.release();
    actors.clear();
    started.clear();
    gimmickMisses.clear();
    getEffectManager().clear();
    resetSaveData();
  }

  clsGimmick* gimmick(int localId) const {
    return dynamic_cast<clsGimmick*>(map.findGimmick(kStage * 10000 + localId));
  }
  clsMapGimmick_Anime* anime(int localId) const { return dynamic_cast<clsMapGimmick_Anime*>(gimmick(localId)); }
  clsTimedActor& actorOf(int localId) const { return *static_cast<clsTimedActor*>(anime(localId)->actor()); }
  template <class T>
  T& actionOf(int localId, int index = 0) const {
    return dynamic_cast<T&>(*gimmick(localId)->actions()[static_cast<std::size_t>(index)]);
  }
  bool run(int localId, int trigger, clsObjectBase* context, int index = 0) {
    return gimmick(localId)->actions()[static_cast<std::size_t>(index)]->run(stcActionRunContext{context, trigger});
  }
  // The actor of a gimmick shows motion at frame.
  void show(int localId, int motion, float frame) {
    actorOf(localId).currentMotion = motion;
    actorOf(localId).currentFrame = frame;
  }

  std::vector<clsTimedActor*> actors;
  std::vector<stcStartedAction> started;
  std::vector<stcMissCall> gimmickMisses;

 private:
  GimmickActorFactory savedActorFactory_;
  stcGimmickHooks savedHooks_;
  int boxW_ = 60;
  int boxH_ = 60;
};

}  // namespace Tavrin::creaturetest
