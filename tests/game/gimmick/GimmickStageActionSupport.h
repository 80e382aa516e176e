#pragma once
// A stage of real gimmicks with a camera, a girl whose current player action the test chooses,
// the gimmick hooks emptied and the objects' sound calls recorded; every global goes back
// afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/gimmick/GimmickHooks.h"
#include "game/world/MapCamera.h"
#include "game/world/ObjectSound.h"
#include "tests/game/gimmick/GimmickTestSupport.h"

namespace Tavrin::gimmicktest {

constexpr int kOwner = 10;
constexpr int kOther = 11;
// Set by the common effects of the test actions, and after a successful run.
constexpr int kEffectFlag = 500;
constexpr int kAfterRunFlag = 501;

// Gives a record action slot 0 of type with the arguments (index, value), started by a trigger of
// `trigger` in slot 0; its common effects set kEffectFlag and a successful run sets kAfterRunFlag.
inline stcMapGimmick withAction(stcMapGimmick r, int type, const std::vector<std::pair<int, int>>& args,
                                int trigger = INVOKER_CALL_GIMMICK) {
  r.invokers[0] = tools::invokerSlot(trigger);
  r.actions[0] = tools::actionSlot(type, {0});
  for (const auto& [index, value] : args) r.actions[0].args[index] = value;
  tools::addFlag(r.actions[0].setFlags, kEffectFlag);
  tools::addFlag(r.actions[0].setFlagsAfterRun, kAfterRunFlag);
  return r;
}

class clsActingCharacter : public maptest::clsTestCharacter {
 public:
  using maptest::clsTestCharacter::clsTestCharacter;
  int currentActionId() const override { return actionId; }
  std::uint32_t getActionFlags() const override { return actionFlags; }
  int actionId = -1;
  std::uint32_t actionFlags = 0xFFFFu;
};

struct stcSoundCall {
  std::uint32_t id;
  std::string what;  // the event, or "group=value" of a switch
  bool operator==(const stcSoundCall&) const = default;
};

class ActionStageFixture : public GimmickFixture {
 protected:
  void SetUp() override {
    GimmickFixture::SetUp();
    savedHooks_ = g_gimmickHooks;
    g_gimmickHooks = stcGimmickHooks{};
    savedSound_ = g_objectSoundHooks;
    g_objectSoundHooks = stcObjectSoundHooks{};
    g_objectSoundHooks.newGameObject = [this] { return ++lastSoundId; };
    g_objectSoundHooks.releaseGameObject = [](std::uint32_t) {};
    g_objectSoundHooks.postEvent = [this](std::uint32_t id, const char* event) { sounds.push_back({id, event}); };
    g_objectSoundHooks.setSwitch = [this](std::uint32_t id, const char* group, const char* value) {
      sounds.push_back({id, std::string(group) + "=" + value});
    };
    actingGirl.charaType_ = CHARA_TYPE_GIRL;
  }
  void TearDown() override {
    // The characters' bodies live in the map's worlds.
    actingGirl.release();
    giant.release();
    map.release();
    camera.release();
    GimmickFixture::TearDown();
    g_objectSoundHooks = savedSound_;
    g_gimmickHooks = savedHooks_;
  }

  // The records in stage slot 0, built into the map with the acting girl, the giant and the camera.
  void build(const std::vector<stcMapGimmick>& records, int stage = kStage) {
    *g_dbTables.mapGimmicks[0] = records;
    camera.reset(&map);
    ASSERT_TRUE(map.setupStage(stage, &actingGirl, &giant, &camera, 0, false));
    map.init();
  }
  // A plain gimmick whose action slot 0 (type, args) runs when another gimmick calls it; its
  // common effects set kEffectFlag and a successful run sets kAfterRunFlag.
  static stcMapGimmick caller(int type, std::vector<std::pair<int, int>> args, int localId = kOwner, int kind = 0) {
    stcMapGimmick r = tools::gimmickRecord(kStage, localId, kind);
    if (kind == MAP_GIMMICK_KIND_ANIME) {
      r.animeId = 161500;
      r.animeSeq = 4;
    }
    r.invokers[0] = tools::invokerSlot(INVOKER_CALL_GIMMICK);
    r.actions[0] = tools::actionSlot(type, {0});
    for (const auto& [index, value] : args) r.actions[0].args[index] = value;
    tools::addFlag(r.actions[0].setFlags, kEffectFlag);
    tools::addFlag(r.actions[0].setFlagsAfterRun, kAfterRunFlag);
    return r;
  }
  clsGimmickAction& action(int localId = kOwner, int index = 0) const { return *gimmick(localId)->actions()[index]; }
  template <class T>
  T& actionAs(int localId = kOwner, int index = 0) const {
    return dynamic_cast<T&>(action(localId, index));
  }
  // One run of the owner's first action as a trigger of number `trigger` with `context` runs it.
  bool runWith(int trigger, clsObjectBase* context, int localId = kOwner) {
    return action(localId).run(stcActionRunContext{context, trigger});
  }
  bool call(int localId = kOwner) { return runWith(INVOKER_CALL_GIMMICK, nullptr, localId); }
  // Which of the two test flags the last runs set: 0 none, 1 the effects, 2 after the run, 3 both.
  static int flagsSet() { return (getFlag(kEffectFlag) != 0 ? 1 : 0) | (getFlag(kAfterRunFlag) != 0 ? 2 : 0); }
  static void clearFlags() {
    setFlag(kEffectFlag, 0);
    setFlag(kAfterRunFlag, 0);
  }
  clsMapGimmick_Anime* anime(int localId) const { return dynamic_cast<clsMapGimmick_Anime*>(gimmick(localId)); }
  clsFakeActor& actorOf(int localId) const { return *static_cast<clsFakeActor*>(anime(localId)->actor()); }

  clsActingCharacter actingGirl{CHARA_TYPE_GIRL};
  clsMapCamera camera;
  std::vector<stcSoundCall> sounds;
  std::uint32_t lastSoundId = 100;

 private:
  stcGimmickHooks savedHooks_;
  stcObjectSoundHooks savedSound_;
};

// What a boss showed while `update` ran it, call by call, until `stillIn` turned false or `limit`
// calls were made: the (call, sequence) of every change of its sequence, and the call after which
// `stillIn` turned false (0 when it never did).
struct stcBossRun {
  std::vector<std::pair<int, int>> sequences;
  int over = 0;
};
template <class Update, class StillIn>
stcBossRun runBossWhile(const clsMapGimmick_Anime& boss, int limit, Update update, StillIn stillIn) {
  stcBossRun run;
  for (int call = 1; call <= limit && run.over == 0; ++call) {
    const int before = boss.sequence;
    update();
    if (boss.sequence != before) run.sequences.emplace_back(call, boss.sequence);
    if (!stillIn()) run.over = call;
  }
  return run;
}

}  // namespace Tavrin::gimmicktest
