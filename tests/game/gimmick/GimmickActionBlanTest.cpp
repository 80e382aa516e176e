// The boss Blan on synthetic tables: a stage of real gimmicks (the boss, a floor and the thorns at
// their fixed ids) with actors that give every sequence a box, the boss tables written by the
// test, and the clocks driven frame by frame as the stage task drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/gimmick/GimmickActionBlan.h"
#include "game/world/TimeChannels.h"
#include "tests/game/character/CharacterTestSupport.h"
#include "tests/game/gimmick/GimmickStageActionSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/BlanTableWriter.h"

namespace Tavrin::gimmicktest {
namespace {

constexpr int kBossId = 100;
constexpr int kFloorId = 20;
constexpr int kBossAnime = 7;
constexpr int kFloorAnime = 8;
constexpr int kThornAnime = 9;
constexpr int kThornRecordY = 300;
// Stage zoom of the map fixture's stage record (percent).
constexpr float kStageZoomMin = 0.5f;
constexpr float kStageZoomMax = 1.5f;

// Every sequence the fight plays, each a box of the actor's size.
const std::vector<int> kAllSequences = {4,    10,   20,   30,   100,  110,  120,  200,  5300,
                                        5400, 1500, 1510, 1600, 1610, 2000, 2010, 2100, 2101,
                                        2110, 3020, 3030, 3100, 3110, 3200, 3210, 3300, 3310};

stcHitAreaSet boxForAllSequences(int w, int h) {
  stcHitAreaSet set = boxSet(kAllSequences.front(), w, h);
  set.sequences.clear();
  for (const int motion : kAllSequences) set.sequences.push_back({static_cast<std::uint16_t>(motion), 0});
  return set;
}

// The fake actor with a body of its animation's size: the floor a wide slab, the boss a 100 pixel
// block, a thorn a 40 pixel block whose fixtures are damaging areas (kind 2).
class clsSizedActor : public clsFakeActor {
 public:
  void setup(int bank_, int group, int dataId_, int motion_) override {
    clsFakeActor::setup(bank_, group, dataId_, motion_);
    if (dataId_ == kFloorAnime) set = boxForAllSequences(4000, 40);
    if (dataId_ == kBossAnime) set = boxForAllSequences(100, 100);
    if (dataId_ == kThornAnime) {
      set = boxForAllSequences(40, 40);
      hitKind = 2;
    }
  }
};

struct stcEventCall {
  std::int32_t eventId;
  std::vector<std::int32_t> words;
  clsObject* subject;
};

class BlanFixture : public ActionStageFixture {
 protected:
  void SetUp() override {
    ActionStageFixture::SetUp();
    g_gimmickActorFactory = [this] {
      auto actor = std::make_unique<clsSizedActor>();
      actors.push_back(actor.get());
      return actor;
    };
    for (int id : {93, 94, 105, 152, 153, 154, 155, 156, 157, 158, 159, 274, 276}) {
      stcSeString se{};
      se.id = id;
      std::snprintf(se.eventName, sizeof se.eventName, "se%d", id);
      g_dbTables.seStrings.push_back(se);
    }
    g_gimmickHooks.startEvent = [this](std::int32_t id, const std::int32_t* words, clsObject* subject) {
      events.push_back({id, std::vector<std::int32_t>(words, words + 10), subject});
      return busyAnswers-- > 0 ? GIMMICK_EVENT_BUSY : answer;
    };
    g_gimmickHooks.clearTimeAttack = [this] { ++timeAttackClears; };
  }

 public:
  // Records of the fight's stage, also used by the scare tests.
  // The boss at (x, 50) standing on the floor (top at y 0), with the action's arguments; its
  // one action starts at set-up.
  static stcMapGimmick bossRecord(int x, std::vector<std::pair<int, int>> args = {{7, 0}}) {
    stcMapGimmick r = tools::gimmickRecord(kStage, kBossId, MAP_GIMMICK_KIND_ANIME, x, 50);
    r.animeId = kBossAnime;
    r.animeSeq = 10;
    r.bodyType = 1;
    r.mass = 100;
    r.invokers[0] = tools::invokerSlot(INVOKER_NONE);
    r.actions[0] = tools::actionSlot(98, {0});
    for (const auto& [index, value] : args) r.actions[0].args[index] = value;
    return r;
  }
  static stcMapGimmick floorRecord() {
    stcMapGimmick r = tools::gimmickRecord(kStage, kFloorId, MAP_GIMMICK_KIND_ANIME, 0, -20);
    r.animeId = kFloorAnime;
    r.animeSeq = 4;
    r.friction = 100;
    return r;
  }
  // A thorn gimmick waiting hidden at (x, 300) until the boss lends it out.
  static stcMapGimmick thornRecord(int localId, int x = 0, int y = kThornRecordY, bool enabled = false) {
    stcMapGimmick r = tools::gimmickRecord(kStage, localId, MAP_GIMMICK_KIND_ANIME, x, y);
    r.animeId = kThornAnime;
    r.animeSeq = 3100;
    r.startEnabled = enabled ? 1 : 0;
    r.mass = 50;
    r.maskBits = 0x0201;
    return r;
  }

 protected:
  static std::vector<stcMapGimmick> groundThorns() {
    std::vector<stcMapGimmick> records;
    for (int slot = 0; slot < kBlanGroundThornSlots; ++slot) records.push_back(thornRecord(3000 + 10 * slot));
    return records;
  }

  // The two falling-thorn groups (pointing straight down, falling through everything) and the two
  // gimmicks that play the attack.
  static std::vector<stcMapGimmick> fallingThorns() {
    std::vector<stcMapGimmick> records;
    for (const int base : {kBlanFallingGroupA, kBlanFallingGroupB}) {
      for (int i = 0; i < 10; ++i) {
        stcMapGimmick r = thornRecord(base + 10 * i, -500 + 40 * i, 400);
        r.angle = 270;
        r.maskBits = 0;
        records.push_back(r);
      }
    }
    for (const int id : {kBlanFallingShowA, kBlanFallingShowB}) records.push_back(thornRecord(id));
    return records;
  }

  // The map reaches 1000 pixels below the floor, so what falls leaves the stage there.
  static stcMapGimmick mapRect() {
    stcMapGimmick r = tools::gimmickRecord(kStage, kMapRectLocalId, 0);
    r.points[0] = -2500;
    r.points[1] = -1000;
    r.points[6] = 2500;
    r.points[7] = 1000;
    return r;
  }
  void buildFight(std::vector<stcMapGimmick> records) {
    records.insert(records.begin(), mapRect());
    records.push_back(floorRecord());
    build(records);
  }
  clsGimmickAction_Blan& blan() const { return actionAs<clsGimmickAction_Blan>(kBossId); }
  clsMapGimmick_Anime& boss() const { return *anime(kBossId); }
  int bossState() const { return boss().gimmickState; }
  int soundsNamed(const std::string& name) const {
    return static_cast<int>(
        std::count_if(sounds.begin(), sounds.end(), [&](const stcSoundCall& call) { return call.what == name; }));
  }
  // The attack clock on frame 0 with its crossed flag, as the first frame of part 1 sees it.
  void atAttackStart(int patternIndex) {
    blan().patternIndex = patternIndex;
    blan().attackCounter.frame = 0.0f;
    blan().attackCounter.previousFrame = 0.0f;
    blan().attackCounter.crossed = true;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

  std::vector<stcEventCall> events;
  // The demo controller answers busy this many times, then this.
  int busyAnswers = 0;
  eGIMMICK_EVENT_START answer = GIMMICK_EVENT_STARTED;
  int timeAttackClears = 0;
};

stcBlanAttackPattern pattern(int id, int phase, int kind, int param = 0) {
  return tools::blanAttackPattern(id, phase, kind, param, 0, 100, 0, 0, 0, 0, 0);
}

// ---- patterns ----

TEST_F(BlanFixture, PatternsOfAPhasePlayInTableOrderPassingOverTheScareOfACowerer) {
  struct Case {
    const char* name;
    std::vector<int> phaseOneKinds;  // row ids 1, 2, ... in table order
    bool girlCowers;
    bool giantCowers;
    std::vector<int> chosenIds;
  };
  const Case cases[] = {
      {"nobody cowers", {0, 2, 3, 1}, false, false, {1, 2, 3, 4, 1, 2}},
      {"the girl cowers", {0, 2, 3, 1}, true, false, {1, 3, 4, 1, 3, 4}},
      {"both cower", {0, 2, 3, 1}, true, true, {1, 4, 1, 4, 1, 4}},
      {"one row repeats", {4}, false, false, {1, 1, 1}},
      {"the only other row is a skipped scare", {0, 3}, false, true, {1, 1, 1}},
      {"every row is a skipped scare", {2}, true, false, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_dbTables.blanAttackPattern.clear();
    // Rows of the other phases lie between them and never count.
    g_dbTables.blanAttackPattern.push_back(pattern(90, 2, 0));
    for (std::size_t i = 0; i < c.phaseOneKinds.size(); ++i) {
      g_dbTables.blanAttackPattern.push_back(pattern(static_cast<int>(i) + 1, 1, c.phaseOneKinds[i]));
      g_dbTables.blanAttackPattern.push_back(pattern(91 + static_cast<int>(i), 3, 2));
    }
    buildFight({bossRecord(0)});
    actingGirl.state_ = c.girlCowers ? 27 : 6;
    giant.state_ = c.giantCowers ? 27 : 6;
    blan().buildPatternList(1);
    std::vector<int> chosen;
    for (std::size_t i = 0; i < c.chosenIds.size(); ++i) {
      ASSERT_TRUE(blan().chooseNextPattern());
      chosen.push_back(blan().currentPattern()->id);
      EXPECT_EQ(blan().attackKind, blan().currentPattern()->kind);
    }
    EXPECT_EQ(chosen, c.chosenIds);
    map.release();
  }
}

TEST_F(BlanFixture, ThePhaseOfAnAttackTakesItsTimingRowAndKeepsThePreviousWithoutOne) {
  g_dbTables.blanAttackList = {tools::blanAttackList(1, 0, 1, 11, 1, 1, 1, 0, 0, 0),
                               tools::blanAttackList(2, 1, 2, 22, 2, 2, 2, 0, 0, 0),
                               tools::blanAttackList(3, 1, 2, 33, 3, 3, 3, 0, 0, 0)};
  buildFight({bossRecord(0)});
  // Set-up takes the first row but not its wait.
  EXPECT_EQ(blan().attackParams.id, 1);
  EXPECT_EQ(blan().waitTime, 30);
  blan().findAttackList(1, 2);
  EXPECT_EQ(blan().attackParams.id, 2);
  EXPECT_EQ(blan().waitTime, 22);
  blan().findAttackList(3, 2);
  EXPECT_EQ(blan().attackParams.id, 2);
  EXPECT_EQ(blan().waitTime, 22);
}

// ---- the timeline ----

TEST_F(BlanFixture, AnAttackPlaysItsMarksHoldsPausesPlaysItsSecondPartAndWaitsForTheNext) {
  // Part 1: start motion 100, motion 110 at 2 units, ended at 2 + 3 units (no motion there).
  g_dbTables.blanAttackPattern = {tools::blanAttackPattern(1, 1, 0, 99, 0, 100, 2, 110, 3, 0, 5)};
  // Wait 5, hold 4, pause 3, second part 200 after 2 units, held 5, end 1.
  g_dbTables.blanAttackList = {tools::blanAttackList(1, 0, 1, 5, 4, 3, 2, 200, 5, 1)};
  buildFight({bossRecord(0)});
  blan().waitTime = 2;
  std::vector<std::pair<int, int>> sequences;
  std::vector<std::pair<int, int>> states;
  int lastSequence = boss().sequence;
  int lastState = bossState();
  for (int u = 1; u <= 66; ++u) {
    frame();
    if (boss().sequence != lastSequence) sequences.emplace_back(u, lastSequence = boss().sequence);
    if (bossState() != lastState) states.emplace_back(u, lastState = bossState());
  }
  EXPECT_EQ(sequences,
            (std::vector<std::pair<int, int>>{{6, 100}, {11, 110}, {26, 10}, {38, 200}, {50, 10}, {66, 100}}));
  EXPECT_EQ(states, (std::vector<std::pair<int, int>>{{5, 3}, {54, 0}, {65, 3}}));
}

TEST_F(BlanFixture, UnderASlowedClockAnAttackStillDoesTheWorkOfItsFirstFrame) {
  g_dbTables.blanAttackThorn = {tools::blanAttackThorn(1, 0, 1, -100, 0, 0)};
  g_dbTables.blanAttackPattern = {pattern(1, 1, 0, 0)};
  std::vector<stcMapGimmick> records = groundThorns();
  records.push_back(bossRecord(0));
  buildFight(records);
  // The attack starts while channel B runs at half pace and the attack clock of the last one
  // stood half-way into a frame: its last step crossed none.
  g_timeChannels[TIME_CHANNEL_B].factor = 2.0f;
  boss().gimmickState = BLAN_STATE_ATTACK;
  blan().patternIndex = 0;
  blan().attackKind = BLAN_ATTACK_GROUND_THORNS;
  blan().attackStep = 0;
  blan().attackCounter.frame = 0.5f;
  blan().attackCounter.previousFrame = 0.5f;
  blan().attackCounter.crossed = false;
  for (int i = 0; i < 4; ++i) blan().update();
  ASSERT_EQ(blan().thorns.size(), 1u);
  EXPECT_EQ(blan().thorns.front().object, anime(3000));
  resetTimeChannels();
}

TEST_F(BlanFixture, EveryWaitOfAnAttackEndsOnceItsFrameIsReachedOrPassed) {
  struct Case {
    const char* name;
    float channelB;                              // the factor of time channel B
    int wait;                                    // every wait of the attack list, in units of 2 frames
    std::vector<std::pair<int, int>> sequences;  // (update, sequence) at every change
    int over;                                    // the update that ends the attack
  };
  const Case cases[] = {
      // Steps of 2.5 frames reach whole frames 2, 5, 7, 10, 12: the waits' frame 6 is passed over.
      {"a quicker channel steps over the frame a wait ends on",
       0.4f,
       3,
       {{1, 100}, {6, 110}, {11, 10}, {19, 200}, {24, 10}},
       29},
      // Damaged table times: each wait is over the moment it begins.
      {"negative times", 1.0f, -1, {{1, 100}, {12, 110}, {15, 10}, {17, 200}, {19, 10}}, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Part 1: start motion 100, motion 110 at 5 units, ended at 6 units.
    g_dbTables.blanAttackPattern = {tools::blanAttackPattern(1, 1, 0, 99, 0, 100, 5, 110, 1, 0, 0)};
    g_dbTables.blanAttackList = {tools::blanAttackList(1, 0, 1, 1000, c.wait, c.wait, c.wait, 200, c.wait, c.wait)};
    buildFight({bossRecord(0)});
    g_timeChannels[TIME_CHANNEL_B].factor = c.channelB;
    boss().gimmickState = BLAN_STATE_ATTACK;
    blan().patternIndex = 0;
    blan().attackKind = BLAN_ATTACK_GROUND_THORNS;
    blan().findAttackList(BLAN_ATTACK_GROUND_THORNS, 1);
    blan().attackStep = 0;
    const stcBossRun run = runBossWhile(
        boss(), 100, [this] { blan().update(); }, [this] { return bossState() == BLAN_STATE_ATTACK; });
    EXPECT_EQ(run.sequences, c.sequences);
    EXPECT_EQ(run.over, c.over);
    resetTimeChannels();
    map.release();
  }
}

TEST_F(BlanFixture, TheBossWalksToTheBoundItFacesTurnsAndChoosesItsNextAttackAtOnce) {
  g_dbTables.blanAttackPattern = {pattern(1, 1, 0, 99)};
  buildFight({bossRecord(0, {{1, 300}, {5, 200}, {6, -200}})});
  // The first phase walks left from the start.
  EXPECT_EQ(bossState(), BLAN_STATE_WALK);
  EXPECT_EQ(boss().sequence, 20);
  EXPECT_EQ(boss().getScale().x, -1.0f);
  int turned = 0;
  for (int u = 1; u <= 200 && bossState() == BLAN_STATE_WALK; ++u) {
    frame();
    turned = u;
  }
  ASSERT_EQ(bossState(), BLAN_STATE_TURN) << "the walk never ended";
  EXPECT_LT(boss().getPosition().x, -200.0f);
  EXPECT_GT(turned, 10);
  EXPECT_EQ(boss().sequence, 30);
  frames(3);
  EXPECT_EQ(bossState(), BLAN_STATE_TURN);
  actorOf(kBossId).keyType = 8;
  frame();
  EXPECT_EQ(bossState(), BLAN_STATE_WAIT);
  EXPECT_EQ(boss().getScale().x, 1.0f);
  EXPECT_EQ(boss().sequence, 10);
  frame();
  EXPECT_EQ(bossState(), BLAN_STATE_ATTACK);
}

TEST_F(BlanFixture, TheFightReachedBeforeShowsTheBossAndTheCameraFollowsIt) {
  for (const bool reached : {false, true}) {
    SCOPED_TRACE(reached ? "flag 1017 set" : "flag 1017 clear");
    setFlag(1017, reached ? 1 : 0);
    stcMapGimmick record = bossRecord(0);
    record.startEnabled = 0;
    buildFight({record});
    EXPECT_EQ(boss().isEnable(), reached);
    for (int list = 0; list < 2; ++list) {
      const auto& targets = camera.targets(list);
      const bool follows =
          std::any_of(targets.begin(), targets.end(), [&](const stcCameraTarget& t) { return t.object == &boss(); });
      EXPECT_EQ(follows, reached) << list;
    }
    map.release();
  }
}

// ---- ground thorns ----

TEST_F(BlanFixture, GroundThornsOfThePatternsGroupTakeTheFreeSlotsInTableOrder) {
  g_dbTables.blanAttackThorn = {
      tools::blanAttackThorn(1, 1, 1, -900, 0, 0),   // a smaller group: passed over
      tools::blanAttackThorn(2, 2, 1, -100, 30, 5),  // slot 0
      tools::blanAttackThorn(3, 2, 0, -150, 0, 0),   // no such size: reported and left out
      tools::blanAttackThorn(4, 2, 5, -300, 0, 0),   // slot 1 is busy: slot 2, large
      tools::blanAttackThorn(5, 2, 7, -350, 0, 0),   // no such size: reported and left out
      tools::blanAttackThorn(6, 2, 6, 200, -10, 1),  // slot 3
      tools::blanAttackThorn(7, 3, 1, -800, 0, 0),   // a larger group ends the reading
      tools::blanAttackThorn(8, 2, 1, -850, 0, 0),
  };
  g_dbTables.blanAttackPattern = {pattern(1, 1, 0, 2)};
  buildFight([] {
    std::vector<stcMapGimmick> records = groundThorns();
    records.push_back(bossRecord(0));
    return records;
  }());
  stcBlanThorn busy;
  busy.object = anime(3010);
  blan().thorns.push_back(busy);
  atAttackStart(0);
  testsupport::DebugCapture capture;
  (void)blan().attackGroundThorns(1);
  const std::string report = "Assertion failed: row.size >= 1 && row.size <= 6, file MapGimmick, line 210\n";
  EXPECT_EQ(capture.text(), report + report);
  struct Placed {
    int localId;
    float x, y, scale;
    int sequence;
    float clock;
  };
  const Placed placed[] = {{3000, 100.0f, 270.0f, 1.0f, 3100, -10.0f},
                           {3020, 300.0f, 300.0f, 1.6f, 3200, 0.0f},
                           {3030, -200.0f, 310.0f, 1.6f, 3300, -2.0f}};
  ASSERT_EQ(blan().thorns.size(), 4u);
  auto entry = std::next(blan().thorns.begin());
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.localId);
    clsMapGimmick_Anime* thorn = anime(p.localId);
    EXPECT_EQ(entry->object, thorn);
    EXPECT_EQ(entry->kind, kBlanThornGround);
    EXPECT_EQ(entry->pattern.id, 1);
    EXPECT_EQ(entry->counter.frame, p.clock);
    EXPECT_EQ(thorn->getPosition().x, p.x);
    EXPECT_EQ(thorn->getPosition().y, p.y);
    EXPECT_EQ(thorn->getScale().x, p.scale);
    EXPECT_EQ(thorn->getScale().y, p.scale);
    EXPECT_EQ(thorn->sequence, p.sequence);
    // Still hidden: it comes up when its delay is over.
    EXPECT_FALSE(thorn->isEnable());
    ++entry;
  }
}

TEST_F(BlanFixture, NoGroundThornIsPlacedWhileEverySlotIsBusyOrMissing) {
  g_dbTables.blanAttackThorn = {tools::blanAttackThorn(1, 0, 1, 0, 0, 0), tools::blanAttackThorn(2, 0, 1, 50, 0, 0)};
  g_dbTables.blanAttackPattern = {pattern(1, 1, 0, 0)};
  // Slots 0 and 2 to 7 stand in the stage; slot 1 does not.
  std::vector<stcMapGimmick> records = groundThorns();
  records.erase(records.begin() + 1);
  records.push_back(bossRecord(0));
  buildFight(records);
  for (int slot : {0, 2, 3, 4, 5, 6}) {
    stcBlanThorn busy;
    busy.object = anime(3000 + 10 * slot);
    blan().thorns.push_back(busy);
  }
  atAttackStart(0);
  (void)blan().attackGroundThorns(1);
  // The missing slot is passed over: only slot 7 was free.
  ASSERT_EQ(blan().thorns.size(), 7u);
  EXPECT_EQ(blan().thorns.back().object, anime(3070));
  EXPECT_EQ(blan().thorns.back().object->getPosition().x, 0.0f);
  atAttackStart(0);
  (void)blan().attackGroundThorns(1);
  EXPECT_EQ(blan().thorns.size(), 7u);
}

// Places the one thorn row of group 0 into slot 0 and lets the fight run until the thorn lands.
class GroundThornFixture : public BlanFixture {
 protected:
  static constexpr int kThornTime = 5;
  void SetUp() override {
    BlanFixture::SetUp();
    g_dbTables.blanAttackThorn = {tools::blanAttackThorn(1, 0, 1, -400, 0, 2)};
    stcBlanAttackPattern ground = pattern(1, 1, 0, 0);
    ground.thornTime = kThornTime;
    g_dbTables.blanAttackPattern = {ground};
    std::vector<stcMapGimmick> records = groundThorns();
    records.push_back(bossRecord(0));
    buildFight(records);
    // No further attack while the test watches this thorn.
    blan().waitTime = 100000;
    atAttackStart(0);
    (void)blan().attackGroundThorns(1);
    ASSERT_EQ(blan().thorns.size(), 1u);
  }
  clsMapGimmick_Anime& thorn() const { return *anime(3000); }
  const stcFrameCounter& clock() const { return blan().thorns.front().counter; }
  // Frames until the thorn shows its landed sequence; -1 when it never does.
  int untilLanded() {
    for (int u = 1; u <= 120; ++u) {
      frame();
      if (thorn().sequence == 3110) return u;
    }
    return -1;
  }
};

TEST_F(GroundThornFixture, AThornComesUpAfterItsDelayLandsAndBurstsAndEndsOnItsTimes) {
  // The delay of 2 units: hidden for 4 frames in its rise sequence, then up and dynamic, colliding
  // with the floor only.
  frames(4);
  EXPECT_FALSE(thorn().isEnable());
  EXPECT_EQ(thorn().sequence, 3100);
  EXPECT_EQ(soundsNamed("se152"), 0);
  frame();
  EXPECT_TRUE(thorn().isEnable());
  EXPECT_TRUE(thorn().isVisible());
  EXPECT_EQ(thorn().sequence, 3100);
  EXPECT_EQ(thorn().bodyKind, 1);
  EXPECT_EQ(thorn().getMaskBits(), 0x0001);
  EXPECT_EQ(soundsNamed("se152"), 1);
  // Its clock waits at 1 until it has landed, then runs.
  const int landed = untilLanded();
  ASSERT_GT(landed, 0) << "the thorn never landed";
  EXPECT_EQ(thorn().getMaskBits(), 0x0301);
  EXPECT_EQ(soundsNamed("se153"), 1);
  EXPECT_EQ(clock().frame, 2.0f);
  // The girl may take its colour until (P + 20) x 2.
  frames(48);
  EXPECT_EQ(thorn().getMaskBits(), 0x0301);
  frame();
  EXPECT_EQ(clock().frame, 51.0f);
  EXPECT_EQ(thorn().getMaskBits(), 0x0201);
  // The burst at (P + 30) x 2: static, no longer liftable, shaking the camera.
  frames(19);
  EXPECT_EQ(thorn().sequence, 3110);
  frame();
  EXPECT_EQ(thorn().sequence, 1500);
  EXPECT_EQ(thorn().bodyKind, 0);
  EXPECT_EQ(thorn().getMaskBits(), 0x0203);
  EXPECT_EQ(soundsNamed("se93"), 1);
  EXPECT_TRUE(camera.isShaking());
  // Its end at (P + 80) x 2, gone when the end sequence stands on its end key.
  frames(99);
  EXPECT_EQ(thorn().sequence, 1500);
  frame();
  EXPECT_EQ(thorn().sequence, 1510);
  frames(5);
  EXPECT_EQ(blan().thorns.size(), 1u);
  actorOf(3000).keyType = 8;
  frame();
  EXPECT_FALSE(thorn().isEnable());
  EXPECT_FALSE(thorn().isVisible());
  EXPECT_TRUE(blan().thorns.empty());
}

TEST_F(GroundThornFixture, AGreyThornFloatsWithItsClockStoppedAndBurstsAtOnceWhenColouredAgain) {
  ASSERT_GT(untilLanded(), 0);
  frames(10);
  const float stoppedAt = clock().frame;
  thorn().setColor(1, 0, true);
  frames(30);
  EXPECT_EQ(clock().frame, stoppedAt);
  EXPECT_EQ(thorn().getGravityScale(), 0.0f);
  EXPECT_EQ(thorn().sequence, 3110);
  thorn().setColor(2, 0, true);
  frame();
  EXPECT_EQ(thorn().sequence, 1500);
  EXPECT_EQ(thorn().getGravityScale(), 1.0f);
  // Bit 0x4 marks the early burst; the end follows 30 units after the burst mark, not 50.
  EXPECT_EQ(thorn().getMaskBits(), 0x0207);
  EXPECT_EQ(clock().frame, 71.0f);
  frames(59);
  EXPECT_EQ(thorn().sequence, 1500);
  frame();
  EXPECT_EQ(thorn().sequence, 1510);
}

// ---- falling thorns ----

TEST_F(BlanFixture, TheFallingThornSelectorPicksTheGroupsAndHowManyOfEach) {
  struct Case {
    int selector;
    int first;    // thorns per group
    bool groupA;  // 450 to 540
    bool groupB;  // 350 to 440
  };
  const Case cases[] = {{0, 5, true, true},   {1, 5, true, false},  {2, 5, false, true}, {3, 10, true, true},
                        {4, 10, true, false}, {5, 10, false, true}, {-1, 5, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    g_dbTables.blanAttackPattern = {tools::blanAttackPattern(1, 1, 1, c.selector, 0, 100, 3, 120, 5, 0, 0)};
    std::vector<stcMapGimmick> records = fallingThorns();
    records.push_back(bossRecord(0));
    buildFight(records);
    // A thorn still busy from an attack before is passed over.
    stcBlanThorn busy;
    busy.object = anime(460);
    blan().thorns.push_back(busy);
    sounds.clear();
    atAttackStart(0);
    (void)blan().attackFallingThorns(1);
    std::set<int> lent;
    for (auto it = std::next(blan().thorns.begin()); it != blan().thorns.end(); ++it) {
      EXPECT_EQ(it->kind, kBlanThornFalling);
      EXPECT_EQ(it->counter.frame, 0.0f);
      lent.insert(it->object->record_->id % 10000);
    }
    std::set<int> expected;
    for (int i = 0; i < c.first; ++i) {
      if (c.groupA && kBlanFallingGroupA + 10 * i != 460) expected.insert(kBlanFallingGroupA + 10 * i);
      if (c.groupB) expected.insert(kBlanFallingGroupB + 10 * i);
    }
    EXPECT_EQ(lent, expected);
    EXPECT_EQ(soundsNamed("se94"), static_cast<int>(expected.size()));
    EXPECT_EQ(anime(kBlanFallingShowA)->sequence, 2000);
    EXPECT_EQ(anime(kBlanFallingShowB)->sequence, 2000);
    map.release();
  }
}

TEST_F(BlanFixture, FallingThornsZoomOutUntilTheirLaunchAndFlyAlongTheirAngleUntilTheyLeaveTheStage) {
  // Launch at 3 units; selector 4: ten thorns of the group at 450.
  stcBlanAttackPattern falling = tools::blanAttackPattern(1, 1, 1, 4, 0, 100, 3, 120, 5, 0, 0);
  g_dbTables.blanAttackPattern = {falling};
  std::vector<stcMapGimmick> records = fallingThorns();
  records.push_back(bossRecord(0));
  buildFight(records);
  blan().waitTime = 100000;
  atAttackStart(0);
  (void)blan().attackFallingThorns(1);
  ASSERT_EQ(blan().thorns.size(), 10u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(camera.zoomMin_[i], kStageZoomMax * 1.2f);
    EXPECT_EQ(camera.zoomMax_[i], kStageZoomMax * 1.2f);
  }
  EXPECT_EQ(map.zoomMax(), kStageZoomMax * 1.2f);
  // The next frame shows them at their places, pointing along their angle.
  frame();
  clsMapGimmick_Anime& first = *anime(kBlanFallingGroupA);
  EXPECT_TRUE(first.isEnable());
  EXPECT_EQ(first.sequence, 2110);
  EXPECT_EQ(first.getPosition().y, 400.0f);
  EXPECT_NEAR(first.getAngle(), 270.0f * 3.14159265f / 180.0f, 1e-5f);
  // The placing and launch sounds come from the first and the tenth only.
  EXPECT_EQ(soundsNamed("se154"), 2);
  // The attack clock reaches the launch (6 frames): the show gimmicks, the shake, the stage zoom.
  blan().attackCounter.frame = 5.0f;
  blan().attackCounter.previousFrame = 5.0f;
  blan().attackCounter.step();
  EXPECT_FALSE(blan().attackFallingThorns(1));
  EXPECT_EQ(boss().sequence, 120);
  EXPECT_EQ(anime(kBlanFallingShowA)->sequence, 2010);
  EXPECT_TRUE(camera.isShaking());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(camera.zoomMin_[i], kStageZoomMin);
    EXPECT_EQ(camera.zoomMax_[i], kStageZoomMax);
  }
  // Each thorn's own clock launches it at 6 frames: straight down at 5 m/s.
  frames(5);
  EXPECT_EQ(first.sequence, 2110);
  frame();
  EXPECT_EQ(first.sequence, 2100);
  EXPECT_EQ(first.bodyKind, 1);
  EXPECT_EQ(soundsNamed("se155"), 2);
  frame();
  ASSERT_NE(first.getBody(), nullptr);
  EXPECT_EQ(first.getBody()->GetType(), b2_dynamicBody);
  EXPECT_LT(first.getLinearVelocity().y, -5.0f);
  EXPECT_NEAR(first.getLinearVelocity().x, 0.0f, 1e-4f);
  int gone = 0;
  for (int u = 1; u <= 120 && !blan().thorns.empty(); ++u) {
    frame();
    gone = u;
  }
  EXPECT_TRUE(blan().thorns.empty()) << "the thorns never left the stage";
  EXPECT_GT(gone, 5);
  EXPECT_FALSE(first.isEnable());
  EXPECT_FALSE(first.isVisible());
  EXPECT_LT(first.getPosition().y, -500.0f);
}

// ---- hits and the defeat ----

TEST_F(BlanFixture, OnlyAColouredGroundThornTouchingTheBossWithADamagingAreaHitsIt) {
  struct Case {
    const char* name;
    int localId;
    int hitKind;
    int colour;
    int x;
    bool hit;
    float knock;
  };
  const Case cases[] = {
      {"the first slot, kind 2", 3000, 2, 2, 60, true, -3.0f},
      {"the last slot from the other side, kind 4", 3070, 4, 2, -60, true, 3.0f},
      {"beyond the slots", 3080, 2, 2, 60, false, 0.0f},
      {"below the slots", 2990, 2, 2, 60, false, 0.0f},
      {"no damaging area", 3000, 1, 2, 60, false, 0.0f},
      {"without colour", 3000, 2, 1, 60, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stcMapGimmick thorn = thornRecord(c.localId, c.x, 50, true);
    thorn.animeSeq = 3110;
    thorn.color = c.colour;
    thorn.maskBits = 0xFFFF;
    buildFight({bossRecord(0), thorn});
    actorOf(c.localId).hitKind = c.hitKind;
    sounds.clear();
    frame();
    EXPECT_EQ(blan().phase, c.hit ? 2 : 1);
    EXPECT_EQ(bossState(), c.hit ? BLAN_STATE_DAMAGE : BLAN_STATE_WAIT);
    EXPECT_EQ(soundsNamed("se158"), c.hit ? 1 : 0);
    EXPECT_EQ(anime(c.localId)->getMaskBits(), c.hit ? 0 : 0xFFFF);
    if (c.hit) {
      EXPECT_EQ(boss().sequence, 5300);
      EXPECT_EQ(boss().getLinearVelocity().x, c.knock);
      EXPECT_EQ(boss().getLinearVelocity().y, 3.0f);
    }
    map.release();
  }
}

TEST_F(BlanFixture, AfterAHitTheBossLandsRecoversAndGoesTheWayOfItsNewPhase) {
  struct Case {
    const char* name;
    int phase;  // after the hit
    int x;
    float scaleX;
    int state;
    int sequence;
    float scaleAfter;
  };
  // Directions of phases 2 and 3: right, then left (the defaults); bounds 200 and -200.
  const Case cases[] = {
      {"phase 2 walks right", 2, 0, -1.0f, BLAN_STATE_WALK, 20, 1.0f},
      {"phase 3 walks left", 3, 0, 1.0f, BLAN_STATE_WALK, 20, -1.0f},
      {"at the right end facing it turns", 2, 250, 1.0f, BLAN_STATE_TURN, 30, 1.0f},
      {"at the right end facing away waits", 2, 250, -1.0f, BLAN_STATE_WAIT, 10, -1.0f},
      {"at the left end facing it turns", 3, -250, -1.0f, BLAN_STATE_TURN, 30, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    buildFight({bossRecord(c.x, {{5, 200}, {6, -200}, {7, 0}})});
    boss().setScale(clsVector3{c.scaleX, 1.0f, 1.0f, 1.0f});
    blan().phase = c.phase;
    boss().gimmickState = BLAN_STATE_DAMAGE;
    boss().setAnimeSeq(5300);
    blan().stateCounter.frame = 0.0f;
    blan().stateCounter.previousFrame = 0.0f;
    // The clock stops at 20 until the boss stands on the floor, and at 80 until the hit animation ends.
    frames(90);
    EXPECT_EQ(blan().stateCounter.frame, 80.0f);
    EXPECT_EQ(boss().sequence, 5300);
    actorOf(kBossId).keyType = 8;
    frame();
    EXPECT_EQ(boss().sequence, 5400);
    EXPECT_EQ(bossState(), BLAN_STATE_DAMAGE);
    actorOf(kBossId).keyType = 0;
    frames(3);
    EXPECT_EQ(blan().stateCounter.frame, 81.0f);
    actorOf(kBossId).keyType = 8;
    frame();
    EXPECT_EQ(bossState(), c.state);
    EXPECT_EQ(boss().sequence, c.sequence);
    EXPECT_EQ(boss().getScale().x, c.scaleAfter);
    map.release();
  }
}

class DefeatFixture : public BlanFixture {
 protected:
  // The third hit: a thorn touching the boss in phase 3, with a falling thorn lent out too.
  // With `betweenFrames`, channel B runs at half pace and the boss's clock stands on a whole
  // frame, so the step of the hit's frame crosses none.
  void hitThirdTime(bool betweenFrames = false) {
    stcMapGimmick thorn = thornRecord(3000, 60, 50, true);
    thorn.animeSeq = 3110;
    thorn.maskBits = 0xFFFF;
    stcMapGimmick lent = thornRecord(450, -600, 400, true);
    lent.maskBits = 0;
    buildFight({bossRecord(0), thorn, lent});
    blan().phase = 3;
    stcBlanThorn entry;
    entry.object = anime(450);
    entry.kind = kBlanThornFalling;
    entry.counter.frame = 50.0f;
    blan().thorns.push_back(entry);
    if (betweenFrames) {
      g_timeChannels[TIME_CHANNEL_B].factor = 2.0f;
      blan().stateCounter.frame = 0.0f;
      blan().stateCounter.previousFrame = 0.0f;
    }
    frame();
    ASSERT_EQ(bossState(), BLAN_STATE_DEFEAT);
  }
  // Frames until the demo hook was asked; -1 when it never was.
  int untilEventAsked(int limit) {
    for (int u = 1; u <= limit; ++u) {
      frame();
      if (!events.empty()) return u;
    }
    return -1;
  }
};

TEST_F(DefeatFixture, TheThirdHitSlowsTimeUntilTheBossHasLandedThenFadesAndStartsTheDefeatEvent) {
  hitThirdTime();
  EXPECT_EQ(blan().phase, 4);
  EXPECT_EQ(boss().sequence, 5300);
  EXPECT_EQ(soundsNamed("se159"), 1);
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_A].factor, 5.0f);
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_B].factor, 5.0f);
  frame();
  EXPECT_EQ(timeAttackClears, 1);
  EXPECT_EQ(getFlag(6007), 1);
  // Slow until the hit animation has ended with the boss on the floor.
  frames(60);
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_B].factor, 5.0f);
  actorOf(kBossId).keyType = 8;
  int normal = 0;
  for (int u = 1; u <= 600 && g_timeChannels[TIME_CHANNEL_B].factor != 1.0f; ++u) {
    frame();
    normal = u;
  }
  ASSERT_EQ(g_timeChannels[TIME_CHANNEL_B].factor, 1.0f) << "the boss never landed";
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_A].factor, 1.0f);
  EXPECT_GT(normal, 1);
  EXPECT_EQ(g_screenFade.step, -1);
  frame();
  EXPECT_EQ(g_screenFade.target, 0xFF000000u);
  EXPECT_EQ(g_screenFade.count, 60);
  // Frame 3 now; the event at frame 60.
  EXPECT_EQ(untilEventAsked(100), 58);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].eventId, kBlanDefeatEvent);
  EXPECT_EQ(events[0].words, std::vector<std::int32_t>(10, 0));
  EXPECT_EQ(events[0].subject, &boss());
  EXPECT_EQ(bossState(), BLAN_STATE_WAIT);
  EXPECT_EQ(boss().sequence, 10);
  EXPECT_FALSE(boss().isEnable());
  EXPECT_TRUE(blan().thorns.empty());
  EXPECT_FALSE(anime(450)->isEnable());
  EXPECT_FALSE(anime(450)->isVisible());
  // The fight is over: nothing more is asked.
  frames(30);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(timeAttackClears, 1);
}

TEST_F(DefeatFixture, AThirdHitBetweenTwoFramesOfTheBossClockStillEndsTheTimeAttackAndMarksTheDefeat) {
  hitThirdTime(true);
  frame();
  EXPECT_EQ(timeAttackClears, 1);
  EXPECT_EQ(getFlag(6007), 1);
  EXPECT_EQ(blan().stateCounter.frame, 1.0f);
}

TEST_F(DefeatFixture, ADefeatEventRefusedWhileAnotherRunsIsAskedAgainEachFrame) {
  busyAnswers = 3;
  hitThirdTime();
  actorOf(kBossId).keyType = 8;
  ASSERT_GT(untilEventAsked(1000), 0);
  for (int i = 1; i <= 3; ++i) {
    frame();
    EXPECT_EQ(static_cast<int>(events.size()), i + 1);
    EXPECT_EQ(bossState(), i < 3 ? BLAN_STATE_DEFEAT : BLAN_STATE_WAIT);
  }
  EXPECT_FALSE(boss().isEnable());
  frames(10);
  EXPECT_EQ(events.size(), 4u);
}

TEST_F(DefeatFixture, AnEventThatCannotStartIsAskedForOnceAndReportedAndTheFightEndsWithoutIt) {
  struct Case {
    const char* name;
    bool timeAttack;
    std::int32_t eventId;
  };
  for (const Case& c :
       {Case{"story", false, kBlanDefeatEvent}, Case{"time attack", true, kBlanTimeAttackResultEvent}}) {
    SCOPED_TRACE(c.name);
    map.release();
    events.clear();
    resetSaveData();
    screenFadeReset();
    resetTimeChannels();
    if (c.timeAttack) setFlag(5001, 1);
    answer = GIMMICK_EVENT_REFUSED;
    hitThirdTime();
    actorOf(kBossId).keyType = 8;
    testsupport::DebugCapture capture;
    ASSERT_GT(untilEventAsked(1000), 0);
    EXPECT_EQ(capture.text(), std::string(kBossEventRefusedReport) + "\n");
    EXPECT_EQ(events[0].eventId, c.eventId);
    EXPECT_EQ(blan().stateCounter.frame, 200.0f);
    // The story goes on as after the event: the boss and its thorns leave.
    EXPECT_EQ(bossState(), c.timeAttack ? BLAN_STATE_DEFEAT : BLAN_STATE_WAIT);
    EXPECT_EQ(boss().isEnable(), c.timeAttack);
    EXPECT_EQ(blan().thorns.empty(), !c.timeAttack);
    frames(30);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(capture.text(), std::string(kBossEventRefusedReport) + "\n");
  }
}

TEST_F(DefeatFixture, ATimeAttackRunEndsWithTheResultEventAndLeavesTheBossAndThornsInPlay) {
  setFlag(5001, 1);
  hitThirdTime();
  EXPECT_TRUE(blan().timeAttackRun);
  actorOf(kBossId).keyType = 8;
  ASSERT_GT(untilEventAsked(1000), 0);
  EXPECT_EQ(timeAttackClears, 1);
  EXPECT_EQ(events[0].eventId, kBlanTimeAttackResultEvent);
  EXPECT_EQ(events[0].words, (std::vector<std::int32_t>{507, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(events[0].subject, nullptr);
  // No fade, and the boss and its thorns stay.
  EXPECT_EQ(g_screenFade.step, -1);
  EXPECT_EQ(bossState(), BLAN_STATE_DEFEAT);
  EXPECT_TRUE(boss().isEnable());
  EXPECT_EQ(blan().thorns.size(), 1u);
  EXPECT_TRUE(anime(450)->isEnable());
  frames(10);
  EXPECT_EQ(events.size(), 1u);
}

// ---- tables with no rows ----

TEST_F(BlanFixture, WithoutTableRowsTheBossOnlyWaitsAndAnAttackStateSetFromOutsideEndsAtOnce) {
  g_dbTables.blanAttackPattern.clear();
  g_dbTables.blanAttackList.clear();
  g_dbTables.blanAttackThorn.clear();
  std::vector<stcMapGimmick> records = groundThorns();
  records.push_back(bossRecord(0));
  buildFight(records);
  EXPECT_EQ(blan().attackParams.id, 0);
  frames(600);
  EXPECT_EQ(bossState(), BLAN_STATE_WAIT);
  EXPECT_EQ(boss().sequence, 10);
  EXPECT_TRUE(blan().thorns.empty());
  EXPECT_EQ(blan().waitCounter.frame, 600.0f);
  // A trigger or a script may set the attack state: with nothing to play it is over at once.
  boss().gimmickState = BLAN_STATE_ATTACK;
  frame();
  EXPECT_EQ(bossState(), BLAN_STATE_WAIT);
}

// ---- the scares, with the game's characters ----

// Stage 101 of the character tests (a floor whose top is y 0) with the boss, a liftable block, a
// hidden thorn that touches the boss once it is shown, and the game's girl and giant.
class BlanScareFixture : public chartest::CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    g_mapGimmickFactory = [](const stcMapGimmick* record, clsMap* m, void* memory) -> clsMapGimmick* {
      if (record->kind == MAP_GIMMICK_KIND_ANIME) return buildMapGimmick(record, m, memory);
      return chartest::buildStageGimmick(record, m, memory);
    };
    savedActorFactory_ = g_gimmickActorFactory;
    g_gimmickActorFactory = [] { return std::make_unique<clsSizedActor>(); };
    for (int id : {21, 24, 95, 158, 165}) {
      stcSeString se{};
      se.id = id;
      std::snprintf(se.eventName, sizeof se.eventName, "se%d", id);
      g_dbTables.seStrings.push_back(se);
    }
    savedHooks_ = g_gimmickHooks;
    g_gimmickHooks = stcGimmickHooks{};
    g_dbTables.blanAttackPattern = {pattern(1, 1, BLAN_ATTACK_SCARE_GIRL), pattern(2, 1, BLAN_ATTACK_SCARE_GIANT)};
    stcMapGimmick block = BlanFixture::thornRecord(30, 150, 0, true);
    block.animeId = 0;
    block.animeSeq = 4;
    block.bodyType = 1;
    stcMapGimmick thorn = BlanFixture::thornRecord(3000, 660, 50, false);
    thorn.animeSeq = 3110;
    thorn.maskBits = 0xFFFF;
    buildStage({BlanFixture::bossRecord(600), block, thorn});
    place(girl, CHARA_TYPE_GIRL, -300.0f, 1.0f, false);
    place(giant, CHARA_TYPE_GIANT, 0.0f, 1.0f, true);
    frames(20);
  }
  void TearDown() override {
    g_gimmickHooks = savedHooks_;
    CharacterFixture::TearDown();
    g_gimmickActorFactory = savedActorFactory_;
  }
  clsGimmickAction_Blan& blan() {
    auto* boss = dynamic_cast<clsGimmick*>(map.findGimmick(kStage * 10000 + kBossId));
    return dynamic_cast<clsGimmickAction_Blan&>(*boss->actions()[0]);
  }
  // The giant lifts the object wherever it lies and carries it.
  void carry(clsObject* object) {
    giant.lift(object);
    for (int i = 0; i < 80 && giant.liftStage_ != 4; ++i) frame();
    ASSERT_EQ(giant.liftStage_, 4);
    ASSERT_EQ(giant.targetObject_, object);
  }
  int soundsOf(int id) const {
    const std::string name = "se" + std::to_string(id);
    return static_cast<int>(std::count_if(sounds.begin(), sounds.end(),
                                          [&](const chartest::stcSoundCall& call) { return call.what == name; }));
  }
  // Part 1 of the scare of pattern row index (0 the girl's, 1 the giant's), at its first frame.
  void scare(int index) {
    blan().buildPatternList(1);
    blan().patternIndex = index;
    blan().attackCounter.frame = 0.0f;
    blan().attackCounter.crossed = true;
    if (index == 0) {
      (void)blan().attackScareGirl(1);
    } else {
      (void)blan().attackScareGiant(1);
    }
  }
  // The hidden thorn is shown: it meets the boss at the next physics step.
  void showThorn() { map.findGimmick(kStage * 10000 + 3000)->setEnable(true); }

 private:
  GimmickActorFactory savedActorFactory_;
  stcGimmickHooks savedHooks_;
};

TEST_F(BlanScareFixture, AScaredGiantPutsHisLoadDownAndCowersUntilTheBossIsHit) {
  clsObject* block = map.findGimmick(kStage * 10000 + 30);
  ASSERT_NE(block, nullptr);
  carry(block);
  scare(1);
  EXPECT_EQ(giant.state_, CHARA_STATE_COWERING);
  EXPECT_EQ(giant.liftStage_, 0);
  EXPECT_EQ(giant.throwStage_, 0);
  EXPECT_FALSE(block->isDisabled());
  EXPECT_TRUE(block->isEnable());
  EXPECT_EQ(soundsOf(95), 1);
  // While he cowers his scare is passed over.
  blan().patternIndex = 0;
  ASSERT_TRUE(blan().chooseNextPattern());
  EXPECT_EQ(blan().attackKind, BLAN_ATTACK_SCARE_GIRL);
  ASSERT_TRUE(blan().chooseNextPattern());
  EXPECT_EQ(blan().attackKind, BLAN_ATTACK_SCARE_GIRL);
  // He cowers until a thorn meets the boss.
  frames(10);
  EXPECT_EQ(giant.state_, CHARA_STATE_COWERING);
  showThorn();
  frame();
  EXPECT_EQ(blan().phase, 2);
  EXPECT_EQ(giant.state_, CHARA_STATE_COWER_END);
}

TEST_F(BlanScareFixture, TheGiantSetsTheGirlDownBeforeSheCowers) {
  carry(&girl);
  EXPECT_TRUE(girl.isDisabled());
  scare(0);
  EXPECT_FALSE(girl.isDisabled());
  EXPECT_EQ(giant.liftStage_, 0);
  EXPECT_EQ(girl.state_, CHARA_STATE_COWERING);
  EXPECT_NE(giant.state_, CHARA_STATE_COWERING);
  showThorn();
  frame();
  EXPECT_EQ(girl.state_, CHARA_STATE_COWER_END);
}

}  // namespace
}  // namespace Tavrin::gimmicktest
