// The boss Viola on synthetic tables: her entrance and walks, the attack timeline and its four
// kinds, the projectiles' handlers, the knock-down and the throw to the next phase (with a small
// stand-in script), the markers up to the final, the win and the loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/character/CharacterHooks.h"
#include "game/framework/GameRandom.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/gimmick/GimmickActionViola.h"
#include "game/gimmick/GimmickBossSupport.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/world/EffectManager.h"
#include "game/world/TimeChannels.h"
#include "tests/game/gimmick/GimmickStageActionSupport.h"
#include "tests/game/world/EffectBanksSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/ViolaRows.h"

namespace Tavrin {
namespace {

using gimmicktest::kBossEventRefusedReport;
using gimmicktest::kStage;
using tools::actionSlot;
using tools::gimmickRecord;
using tools::invokerSlot;

// Local ids under which the records are placed and later looked up with gimmick(), anime() and
// actorOf(). kFloor serves twice: it is the ground in the falling tests and the right-hand side
// object in the walk test, where argument 3 names it.
constexpr int kBoss = 10;
constexpr int kSide = 20;
constexpr int kFloor = 30;
constexpr float kPlace = 1000.0f;  // leftBound of the tests

// The hit-area set of a fake actor: one w x h box for every listed motion.
stcHitAreaSet boxForMotions(std::initializer_list<int> motions, int w, int h) {
  // The list must not be empty, since its first motion is dereferenced to build the base set. The
  // loop then appends an entry for every listed motion, the first one included. A motion left out
  // gets no entry here, so the tests list each sequence the actor passes through while its body
  // matters.
  stcHitAreaSet set = gimmicktest::boxSet(*motions.begin(), w, h);
  for (int motion : motions) set.sequences.push_back({static_cast<std::uint16_t>(motion), 0});
  return set;
}

// An event script that runs for a number of frames and records how it was started.
class clsStandInScript : public clsGimmickScript {
 public:
  // The count is the number of update() calls that the script lasts. With 3 it still runs after
  // the first and second call and ends in the third; with 0 or less start() leaves it not running
  // at all.
  explicit clsStandInScript(int frames) : left(frames) {}
  void start(clsObject* a, clsObject* b, std::int32_t value0) override {
    started = true;
    // A script with no frames left does not start running, so its caller sees it ended on the
    // first look instead of stepping it once.
    running = left > 0;
    objectA = a;
    objectB = b;
    value = value0;
  }
  void update() override {
    ++updates;
    // The count goes down before the comparison, so the update that brings it to 0 is also the one
    // that ends the script. The boss notices this on her next update, which is why the tests allow
    // the script's frames plus one.
    if (--left <= 0) running = false;
  }
  void stop() override {
    running = false;
    stopped = true;
  }
  bool isRunning() const override { return running; }

  int left;
  bool started = false;
  bool running = false;
  bool stopped = false;
  int updates = 0;
  clsObject* objectA = nullptr;
  clsObject* objectB = nullptr;
  std::int32_t value = -1;
};

// One start request as the hook received it. The words are copied into a vector because the hook
// gets just a pointer, which need not stay valid after the call.
struct stcEventCall {
  std::int32_t id;
  std::vector<std::int32_t> words;
  clsObject* subject;
};

// Runs the boss on a built stage with the game's outside calls routed into plain members: script
// loads, event starts, misses and sounds are logged, and the answers are set by the test. The
// helpers skip the slow parts (entrance, waiting) so that a test can begin at the state it is
// about and count updates from there.
class ViolaTest : public gimmicktest::ActionStageFixture {
 protected:
  // The boss's aura and strikes are effects: their set is in its bank.
  animetest::clsEffectBanks effectBanks;

  // The base set-up runs first and the character hooks are saved after it, so TearDown puts back
  // the hooks as they stood at this point. The hooks capture this and read the members at call
  // time, so a test may change demoRunning, answer or scriptFrames in mid-fight.
  void SetUp() override {
    ActionStageFixture::SetUp();
    savedCharacterHooks_ = g_characterHooks;
    g_characterHooks.demoRunning = [this] { return demoRunning; };
    g_gimmickHooks.loadEventScript = [this](std::int32_t eventId) -> std::shared_ptr<clsGimmickScript> {
      // Every request is logged before the lookup, so loads also shows those that found nothing.
      // An id without an entry in scriptFrames gives a null script, which is how a test plays an
      // event without a record.
      loads.push_back(eventId);
      const auto found = scriptFrames.find(eventId);
      if (found == scriptFrames.end()) return nullptr;
      auto script = std::make_shared<clsStandInScript>(found->second);
      // The fixture keeps a share of the script, so a test can still read its updates and stopped
      // flag after the boss has let go of hers. A second load of the same id replaces the entry.
      scripts[eventId] = script;
      return script;
    };
    g_gimmickHooks.startEvent = [this](std::int32_t id, const std::int32_t* words, clsObject* subject) {
      // While another event runs the request is counted and answered busy, but not logged in
      // events. A refused request, by contrast, goes through to the log below, so events holds the
      // refusals as well as the starts.
      if (demoRunning) {
        ++busyAnswers;
        return GIMMICK_EVENT_BUSY;
      }
      // Ten words are read from the pointer, so a caller has to pass at least ten.
      events.push_back({id, std::vector<std::int32_t>(words, words + 10), subject});
      return answer;
    };
    g_gimmickHooks.requestMiss = [this](clsObject* object, clsObject* other, int selector) {
      misses.push_back({object, other, selector});
    };
    // A fixed seed makes the boss's random picks the same in every run, for instance the flying
    // motion of a bat between 7000 and 7020.
    gameSeedRandom(7);
    // Sounds are compared by name, so each sound id that the tests look at gets a row whose event
    // name carries the id: id 90 is recorded as "Viola_90".
    for (int id : {89, 90, 161, 162, 165, 185, 186}) {
      stcSeString row{};
      row.id = id;
      std::snprintf(row.eventName, sizeof row.eventName, "Viola_%d", id);
      g_dbTables.seStrings.push_back(row);
    }
  }
  // The effects, the fade and the random generator are global and would leak into the next test.
  // The hooks go back last, after the base has torn the stage down, because the saved copy was
  // taken after the base's set-up.
  void TearDown() override {
    getEffectManager().clear();
    screenFadeReset();
    resetGameRandom();
    ActionStageFixture::TearDown();
    g_characterHooks = savedCharacterHooks_;
  }

  // The arena: the map rectangle from (2000, 2000) to (-2000, -1000).
  static stcMapGimmick arena() {
    // The two points are opposite corners. Her place at x 1000 lies well inside, while a knife at
    // x 2100 is already past the side at 2000, which the test of the knife leaving the arena uses.
    stcMapGimmick r = gimmickRecord(kStage, 0, 0);
    tools::setPoint(r, 0, 2000, 2000);
    tools::setPoint(r, 3, -2000, -1000);
    return r;
  }
  // The boss at (x, y), dynamic while coloured, her place at kPlace, args as given.
  static stcMapGimmick bossRecord(float x = kPlace - 10.0f, float y = 300.0f,
                                  std::vector<std::pair<int, int>> args = {}) {
    // The position is cut to whole pixels here. The default x of 990 puts her ten pixels short of
    // her place, near enough for her to stand after getting up.
    stcMapGimmick r = gimmickRecord(kStage, kBoss, MAP_GIMMICK_KIND_ANIME, static_cast<int>(x), static_cast<int>(y));
    r.animeId = 161500;
    r.animeSeq = 10;
    r.bodyType = 1;
    r.maskBits = 0x1;
    r.invokers[0] = invokerSlot(INVOKER_NONE);
    r.actions[0] = actionSlot(kViolaActionType, {0});
    r.actions[0].args[6] = static_cast<int>(kPlace);
    // The given arguments are written last, so they win over the defaults, including argument 6,
    // which the boss reads as leftBound.
    for (const auto& [index, value] : args) r.actions[0].args[index] = value;
    return r;
  }
  // An animated prop (static unless bodyType says otherwise).
  static stcMapGimmick prop(int localId, int x = 0, int y = 0, bool enabled = true, int bodyType = 0) {
    // A prop starts in sequence 4, so a hit-area set meant for one has to list motion 4, or the
    // prop has no box until its motion changes. startEnabled decides whether the boss finds it
    // free: a disabled thorn or knife can be taken, an enabled knife counts as in play.
    stcMapGimmick r = gimmickRecord(kStage, localId, MAP_GIMMICK_KIND_ANIME, x, y);
    r.animeId = 161500;
    r.animeSeq = 4;
    r.startEnabled = enabled ? 1 : 0;
    r.bodyType = bodyType;
    return r;
  }
  void buildFight(std::vector<stcMapGimmick> records) {
    records.insert(records.begin(), arena());
    build(records);
  }
  clsGimmickAction_Viola& viola() const { return actionAs<clsGimmickAction_Viola>(kBoss); }
  clsMapGimmick_Anime& boss() const { return *anime(kBoss); }
  int state() const { return gimmick(kBoss)->gimmickState; }
  // Past the entrance: waiting in state 0 with the clocks at 0.
  void skipEntrance() {
    // Without introDone the next frame would send her from the waiting state into the entrance, as
    // the first test shows, and the state written here would be lost.
    viola().introDone = true;
    gimmick(kBoss)->gimmickState = VIOLA_STATE_WAIT;
  }
  // The times are in units of 2 frames: a wait of 5 lasts 10 frames, a hold of 3 lasts 6. The id
  // is made from both keys, so kind 2 in phase 4 gives 24, and rows of one table stay distinct for
  // phases below 10.
  static stcViolaAttackList listRow(int kind, int phase, int wait, int hold, int pause) {
    stcViolaAttackList row{};
    row.id = kind * 10 + phase;
    row.kind = kind;
    row.phase = phase;
    row.waitTime = wait;
    row.holdTime = hold;
    row.pauseTime = pause;
    return row;
  }
  // Starts the next attack of the pattern list at once.
  void startAttack() {
    // The clock is put far beyond any wait in these tables, so one update is enough to pick the
    // next pattern. That update stops at attackStep 0; the first motion of the attack comes two
    // updates later. Tests that list a wait of 1000 units keep her from beginning another attack
    // by herself.
    gimmick(kBoss)->gimmickState = VIOLA_STATE_WAIT;
    viola().waitCounter.frame = 100000.0f;
    viola().update();
  }
  int entriesOfKind(int kind) const {
    int n = 0;
    for (const stcViolaEntry& e : viola().entries) n += e.kind == kind ? 1 : 0;
    return n;
  }
  // The result points into the boss's own list, so it should be looked up again after an update,
  // which may add or remove entries. Null means that the object is in no entry, whether it was not
  // taken or has finished.
  const stcViolaEntry* entryOf(int localId) const {
    for (const stcViolaEntry& e : viola().entries) {
      if (e.object == anime(localId)) return &e;
    }
    return nullptr;
  }
  std::vector<std::string> soundsPosted() const {
    std::vector<std::string> names;
    for (const auto& s : sounds) names.push_back(s.what);
    return names;
  }

  struct stcMiss {
    clsObject* object;
    clsObject* other;
    int selector;
  };
  // Another event runs: the demo controller answers busy (and counts it).
  bool demoRunning = false;
  int busyAnswers = 0;
  // Its answer otherwise.
  eGIMMICK_EVENT_START answer = GIMMICK_EVENT_STARTED;
  // Event id to the number of frames its script runs. An id that is not listed has no script, so
  // the loader returns null for it.
  std::map<int, int> scriptFrames;
  std::map<int, std::shared_ptr<clsStandInScript>> scripts;
  std::vector<int> loads;
  std::vector<stcEventCall> events;
  std::vector<stcMiss> misses;

 private:
  stcCharacterHooks savedCharacterHooks_;
};

TEST_F(ViolaTest, TheEntranceShowsTheFirstBackgroundAndSheStandsAfter180Frames) {
  // The background 7000 starts disabled, so finding it enabled and visible after one frame shows
  // that the entrance did it.
  buildFight({bossRecord(), prop(7000, 0, 0, false)});
  // The set-up trigger read the arguments: she stands, weightless.
  EXPECT_EQ(state(), VIOLA_STATE_WAIT);
  EXPECT_EQ(boss().sequence, 10);
  EXPECT_EQ(boss().getGravityScale(), 0.0f);
  EXPECT_EQ(viola().leftBound, kPlace);
  frame();
  EXPECT_EQ(state(), VIOLA_STATE_ENTRANCE);
  EXPECT_EQ(boss().sequence, 5000);
  EXPECT_TRUE(gimmick(7000)->isEnable());
  EXPECT_TRUE(gimmick(7000)->isVisible());
  EXPECT_EQ(anime(7000)->sequence, 1000);
  ASSERT_EQ(camera.targets(0).size(), 1u);
  EXPECT_EQ(camera.targets(0)[0].object, &boss());
  EXPECT_EQ(camera.targets(0)[0].offset.y, 100.0f);
  EXPECT_EQ(soundsPosted(), std::vector<std::string>{"Viola_90"});
  // One frame has run already and this loop adds 178, which makes 179: she is still entering. The
  // next frame is the 180th and ends the entrance.
  for (int i = 1; i < 179; ++i) frame();
  EXPECT_EQ(state(), VIOLA_STATE_ENTRANCE);
  frame();
  EXPECT_EQ(state(), VIOLA_STATE_WAIT);
  EXPECT_EQ(boss().sequence, 10);
  EXPECT_NE(boss().getMaskBits() & 0x4, 0);
  // Nineteen more frames bring the count to 199 with just the first sound posted; the 200th frame
  // adds the second. The sound thus comes 20 frames after she has begun to stand.
  for (int i = 180; i < 199; ++i) frame();
  EXPECT_EQ(soundsPosted().size(), 1u);
  frame();
  EXPECT_EQ(soundsPosted(), (std::vector<std::string>{"Viola_90", "Viola_165"}));
}

TEST_F(ViolaTest, AWalkEndsAtHerPlaceTurningWhenSheOvershootsLeftward) {
  struct Case {
    const char* name;
    float scaleX;
    float x;
    int state;
    int sequence;
  };
  const Case cases[] = {
      {"back into her place from the left", 1.0f, kPlace + 5.0f, VIOLA_STATE_WAIT, 10},
      {"still short of it", 1.0f, kPlace - 5.0f, VIOLA_STATE_WALK, 20},
      {"past it going left", -1.0f, kPlace - 5.0f, VIOLA_STATE_TURN, 30},
      {"not yet past it going left", -1.0f, kPlace + 5.0f, VIOLA_STATE_WALK, 20},
  };
  // The earlier stage is released before each build, so a case does not inherit the state, scale
  // or motion of the one before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    buildFight({bossRecord(c.x)});
    skipEntrance();
    boss().setScale(clsVector3{c.scaleX, 1.0f, 1.0f, 1.0f});
    gimmick(kBoss)->gimmickState = VIOLA_STATE_WALK;
    boss().setAnimeSeq(20);
    // postStep() is called directly, without a physics step, so she is judged at exactly the x of
    // the case. Facing right she has arrived at 1005 and not at 995; facing left 995 is past her
    // place and makes her turn.
    viola().postStep();
    EXPECT_EQ(state(), c.state);
    EXPECT_EQ(boss().sequence, c.sequence);
  }
  // The turn ends with the animation: she faces the other way and stands.
  actorOf(kBoss).keyType = 8;
  // The boss of the last case is still on stage and is reused. With the key type set to 8 her
  // animation counts as ended, so the single update finishes the turn and flips the x scale from
  // -1 to 1.
  gimmick(kBoss)->gimmickState = VIOLA_STATE_TURN;
  boss().setScale(clsVector3{-1.0f, 1.0f, 1.0f, 1.0f});
  viola().update();
  EXPECT_EQ(state(), VIOLA_STATE_WAIT);
  EXPECT_EQ(boss().getScale().x, 1.0f);
}

TEST_F(ViolaTest, TheControlledCharacterAtTheSideObjectOfHerHalfStartsAWalkTowardsHim) {
  // She stands at x <= 0, so the left side object counts; the giant is controlled (no girl chosen).
  buildFight({bossRecord(-500.0f, 300.0f, {{3, kFloor}, {4, kSide}}), prop(kSide, -800, 0), prop(kFloor, 800, 0)});
  skipEntrance();
  // At x 800 he touches kFloor, the right-hand object. She stands at -500, in the left half, so
  // this contact must not start a walk; moving him to kSide at -800 does.
  placeCharacter(giant, 800.0f, 0.0f);
  frame();
  frame();
  EXPECT_EQ(state(), VIOLA_STATE_WAIT) << "touching the other side's object";
  giant.setPositionXY(-800.0f, 0.0f);
  frame();
  frame();
  EXPECT_EQ(state(), VIOLA_STATE_WALK);
  EXPECT_EQ(boss().sequence, 20);
  // Walking, she is pushed in her facing direction every frame.
  const float before = boss().getPosition().x;
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_GT(boss().getPosition().x, before);
}

TEST_F(ViolaTest, PatternsOfThePhaseArePlayedInTableOrderAndWrap) {
  // Rows 1, 3 and 4 belong to phase 1 and give the kinds 0, 1 and 3; row 2 belongs to phase 2 and
  // has to be left out, hence three patterns.
  g_dbTables.violaAttackPattern = {
      tools::violaPatternRow(1, 1, 0, 0, 100, {}), tools::violaPatternRow(2, 2, 1, 0, 200, {}),
      tools::violaPatternRow(3, 1, 1, 0, 300, {}), tools::violaPatternRow(4, 1, 3, 0, 400, {})};
  g_dbTables.violaAttackList = {listRow(0, 1, 5, 0, 0), listRow(1, 1, 7, 0, 0), listRow(1, 2, 9, 0, 0)};
  buildFight({bossRecord()});
  skipEntrance();
  EXPECT_EQ(viola().patterns.size(), 3u);
  // Set-up takes the first timing row but not its wait.
  EXPECT_EQ(viola().waitTime, 30);
  struct Expected {
    int kind;
    int wait;
  };
  // Kind 3 has no timing row, so the wait of 7 from kind 1 stays in force. The wait of 9 belongs
  // to phase 2 and must not show up. The fourth attack wraps round to the first pattern and its
  // wait of 5.
  const Expected order[] = {{0, 5}, {1, 7}, {3, 7}, {0, 5}};
  for (const Expected& e : order) {
    startAttack();
    EXPECT_EQ(state(), VIOLA_STATE_ATTACK);
    EXPECT_EQ(viola().attackKind, e.kind);
    // A kind without a timing row keeps the previous one.
    EXPECT_EQ(viola().waitTime, e.wait);
    EXPECT_EQ(viola().attackStep, 0);
  }
  // She waits (int)(waitTime x 2.0) frames: not one more, not one less.
  gimmick(kBoss)->gimmickState = VIOLA_STATE_WAIT;
  // The last attack left a wait of 5 units, which is 10 frames. Ten updates therefore keep her
  // waiting and the eleventh starts the attack.
  viola().waitCounter.frame = 0.0f;
  for (int i = 0; i < 10; ++i) viola().update();
  EXPECT_EQ(state(), VIOLA_STATE_WAIT);
  viola().update();
  EXPECT_EQ(state(), VIOLA_STATE_ATTACK);
}

TEST_F(ViolaTest, TheBatAttackPlaysItsMarksAndCallsNoMoreBatsThanTheGroupHas) {
  // Marks at 10 (110, the bats) and 20 (0: the part ends); hold 3 units, pause 2.
  g_dbTables.violaAttackPattern = {tools::violaPatternRow(1, 1, VIOLA_ATTACK_BATS, 1, 100, {{5, 110}, {5, 0}})};
  g_dbTables.violaAttackList = {listRow(0, 1, 1000, 3, 2)};
  // The row asks for five bats, more than the three on stage. The calling must stop when the group
  // has no free bat left instead of going on to fill the number.
  g_dbTables.violaAttackBat = {stcViolaAttackBat{1, 5, {}}};
  // Group 1 has only three of its eleven bats.
  buildFight({bossRecord(), prop(3110, 100, 100, false), prop(3150, 200, 100, false), prop(3210, 300, 100, false)});
  skipEntrance();
  startAttack();
  std::vector<std::pair<int, int>> seen;  // (update, sequence) at every change
  // The limit of 40 only keeps a stuck attack from looping for ever; the attack is expected to end
  // well before it.
  for (int i = 1; i <= 40 && state() == VIOLA_STATE_ATTACK; ++i) {
    const int before = boss().sequence;
    viola().update();
    if (boss().sequence != before) seen.emplace_back(i, boss().sequence);
  }
  EXPECT_EQ(state(), VIOLA_STATE_WAIT);
  // Step 0, then the part from attack frame 0 (update 2) to its end at frame 20 (update 22), the
  // hold of 6 frames and the pause of 4.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 100}, {12, 110}, {29, 10}}));
  ASSERT_EQ(entriesOfKind(VIOLA_ENTRY_BAT), 3);
  for (int id : {3110, 3150, 3210}) {
    SCOPED_TRACE(id);
    // Their handler ran at their frame 0: shown at their record place.
    EXPECT_TRUE(gimmick(id)->isEnable());
    EXPECT_TRUE(gimmick(id)->isVisible());
    EXPECT_EQ(anime(id)->sequence, 7100);
  }
  // The place is the one in the record, which shows that calling a bat does not move it to the
  // boss.
  EXPECT_EQ(anime(3150)->getPosition().x, 200.0f);
  // The three still fly: a second attack calls none.
  startAttack();
  for (int i = 0; i < 40 && state() == VIOLA_STATE_ATTACK; ++i) viola().update();
  EXPECT_EQ(entriesOfKind(VIOLA_ENTRY_BAT), 3);
}

TEST_F(ViolaTest, EveryWaitOfAnAttackEndsOnceItsFrameIsReachedOrPassed) {
  struct Case {
    const char* name;
    float channelB;                              // the factor of time channel B
    int wait;                                    // every wait of the attack list, in units of 2 frames
    std::vector<std::pair<int, int>> sequences;  // (update, sequence) at every change
    int over;                                    // the update that ends the attack
  };
  const Case cases[] = {
      // Steps of 2.5 frames reach whole frames 2, 5, 7, 10, 12: the waits' frame 6 is passed over.
      {"a quicker channel steps over the frame a wait ends on", 0.4f, 3, {{2, 100}, {6, 110}, {11, 10}}, 29},
      // Damaged table times: each wait is over the moment it begins.
      {"negative times", 1.0f, -1, {{2, 100}, {12, 110}, {15, 10}}, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Part 1: start motion 100, motion 110 at 5 units, ended at 6 units; no bats to call.
    g_dbTables.violaAttackPattern = {tools::violaPatternRow(1, 1, VIOLA_ATTACK_BATS, 1, 100, {{5, 110}, {1, 0}})};
    // Every wait inside the attack gets the value of the case, while the wait before the attack
    // stays at 1000 units so that no second attack mixes into the run.
    stcViolaAttackList row = listRow(VIOLA_ATTACK_BATS, 1, 1000, c.wait, c.wait);
    row.secondDelay = c.wait;
    row.secondMotion = 200;
    row.secondHoldTime = c.wait;
    row.endTime = c.wait;
    g_dbTables.violaAttackList = {row};
    buildFight({bossRecord()});
    skipEntrance();
    startAttack();
    // A factor divides the pace: 0.4 makes one update worth 2.5 frames. Motion 110 is due at frame
    // 10, reached after four steps, so it shows at update 6. The hold of 6 frames goes 2.5, 5, 7.5
    // and is over at 7.5, although no step lands on 6.
    g_timeChannels[TIME_CHANNEL_B].factor = c.channelB;
    const gimmicktest::stcBossRun run = gimmicktest::runBossWhile(
        boss(), 100, [this] { viola().update(); }, [this] { return state() == VIOLA_STATE_ATTACK; });
    EXPECT_EQ(run.sequences, c.sequences);
    EXPECT_EQ(run.over, c.over);
    // The channels are global, so the factor has to go back before the next case builds its stage
    // and starts its attack at normal pace.
    resetTimeChannels();
    map.release();
  }
}

TEST_F(ViolaTest, ABatThatLosesItsColourTakesItBackAndLeaves) {
  g_dbTables.violaAttackBat = {stcViolaAttackBat{1, 1, {}}};
  buildFight({bossRecord(), prop(3000, 100, 100, false)});
  skipEntrance();
  clsMapGimmick_Anime& bat = *anime(3000);
  stcFrameCounter counter;
  // The counter starts as if it had just reached frame 0, so the first call runs the bat's opening
  // step. updateBat() is called by hand here and the test steps the counter itself; its result
  // says whether the bat is finished.
  counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B], 0.0f);
  EXPECT_FALSE(viola().updateBat(bat, counter));
  EXPECT_EQ(bat.sequence, 7100);
  // A hundred steps bring the counter to frame 100, where the bat goes from its first motion to
  // one of the flying motions and gets the mask 0x100.
  for (int f = 1; f <= 100; ++f) counter.step();
  EXPECT_FALSE(viola().updateBat(bat, counter));
  EXPECT_EQ(bat.getMaskBits(), 0x100);
  EXPECT_GE(bat.sequence, 7000);
  EXPECT_LE(bat.sequence, 7020);
  counter.step();
  // Colour 1 is what a bat has once its colour is gone. The next call gives back colour 2, clears
  // the mask so that the bat stops colliding, and starts the leaving motion; only the end of that
  // motion finishes the bat.
  bat.setColor(1, 0, true);
  EXPECT_FALSE(viola().updateBat(bat, counter));
  EXPECT_EQ(bat.getColor(), 2);
  EXPECT_EQ(bat.sequence, 7200);
  EXPECT_EQ(bat.getMaskBits(), 0);
  actorOf(3000).keyType = 8;
  EXPECT_TRUE(viola().updateBat(bat, counter));
  EXPECT_FALSE(bat.isEnable());
  EXPECT_FALSE(bat.isVisible());
}

TEST_F(ViolaTest, ThornsRiseInFreeSlotsAtTheirPlacesAndGoBackAfterTheirTime) {
  g_dbTables.violaAttackPattern = {tools::violaPatternRow(1, 1, VIOLA_ATTACK_THORNS, 2, 200, {{40, 210}, {5, 0}})};
  g_dbTables.violaAttackList = {listRow(1, 1, 1000, 0, 0)};
  g_dbTables.violaAttackThorn = {stcViolaAttackThorn{1, 5, 5, 0}};
  // The places are stored with the sign turned over. Row 1 stands on the map: -100, -50 becomes
  // (100, 50). Row 3 is relative to the girl at (300, 20): 300 + 200 and 20 + 10 give (500, 30).
  // Row 2 is of group 3 and must not be placed, or it would take the second free slot.
  g_dbTables.violaAttackThornPattern = {
      stcViolaAttackThornPattern{1, 2, -100, -50, 30, 0, 0, {}},
      stcViolaAttackThornPattern{2, 3, -999, -999, 0, 0, 0, {}},  // another group
      stcViolaAttackThornPattern{3, 2, -200, -10, 30, 4, 1, {}},  // beside the girl
  };
  stcMapGimmick mirrored = prop(4020, 0, 0, false);
  mirrored.scaleX = -100;
  // Slot 4000 is missing, 4010 taken by a thorn already standing; 4020 and 4030 are free.
  buildFight({bossRecord(), prop(4010, 0, 0, false), mirrored, prop(4030, 0, 0, false)});
  skipEntrance();
  // The entry alone marks the slot as taken: the prop itself is disabled, like the free ones. A
  // search that looked just at the enabled flag would hand out 4010 a second time.
  viola().entries.push_back(stcViolaEntry{anime(4010), {}, 0, VIOLA_ENTRY_THORN, {}});
  placeCharacter(actingGirl, 300.0f, 20.0f);
  startAttack();
  while (viola().attackCounter.frame < 70.0f) viola().update();
  viola().update();
  const stcViolaEntry* first = entryOf(4020);
  const stcViolaEntry* second = entryOf(4030);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(anime(4020)->getPosition().x, 100.0f);
  EXPECT_EQ(anime(4020)->getPosition().y, 50.0f);
  EXPECT_EQ(anime(4030)->getPosition().x, 500.0f);
  EXPECT_EQ(anime(4030)->getPosition().y, 30.0f);
  // The angle follows the record's facing: a mirrored thorn keeps it, the other turns it over.
  EXPECT_NEAR(anime(4020)->getAngle(), 30.0f * b2_pi / 180.0f, 1e-5f);
  EXPECT_NEAR(anime(4030)->getAngle(), -30.0f * b2_pi / 180.0f, 1e-5f);
  EXPECT_EQ(second->value, 4);
  // The warning, the thorn out at (5 + 5 + own delay) x 2 and back at that + 180.
  EXPECT_EQ(anime(4030)->sequence, 2000);
  // The own delay of this thorn is 4, so it comes out at (5 + 5 + 4) x 2 = 28 frames and goes back
  // at 28 + 180 = 208. The other thorn has no delay and runs on its own clock, so it does not show
  // in this list.
  std::vector<std::pair<int, int>> seen;
  for (int f = 1; f <= 220; ++f) {
    const int before = anime(4030)->sequence;
    viola().update();
    if (anime(4030)->sequence != before) seen.emplace_back(f, anime(4030)->sequence);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{28, 1000}, {208, 1010}}));
  actorOf(4030).keyType = 8;
  viola().update();
  EXPECT_EQ(entryOf(4030), nullptr);
  EXPECT_FALSE(gimmick(4030)->isVisible());
}

TEST_F(ViolaTest, AnOutThornPushesTheGiantAsideAndMakesHimSetTheGirlDown) {
  struct Case {
    const char* name;
    float giantX;
    float push;
    bool carrying;
  };
  const Case cases[] = {
      {"thorn to his left on screen", 90.0f, -3.0f, false},
      {"thorn to his right on screen", 110.0f, 3.0f, false},
      {"carrying the girl", 90.0f, -3.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The characters are released before the map, and both are placed anew below, so the push and
    // the carrying state of one case do not reach the next.
    actingGirl.release();
    giant.release();
    map.release();
    buildFight({bossRecord(), prop(4000, 100, 0)});
    placeCharacter(giant, c.giantX, 0.0f);
    placeCharacter(actingGirl, 600.0f, 0.0f);
    // He counts as carrying when the girl is his target and his lift stage is 4. In the other
    // cases both are cleared, and the girl must then stay where she is at x 600.
    giant.targetObject_ = c.carrying ? &actingGirl : nullptr;
    giant.liftStage_ = c.carrying ? 4 : 0;
    // The thorn's box has to exist for motion 4, which it is built with, and for 1000, the motion
    // it shows when out. The physics step after the motion change makes the contact that
    // updateThorn() reads.
    actorOf(4000).set = boxForMotions({4, 1000}, 100, 20);
    anime(4000)->setAnimeSeq(1000);
    map.stepPhysics();
    stcFrameCounter counter;
    counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B], 50.0f);
    // Clearing the crossed flag puts the clock between two frames, so steps bound to a certain
    // frame do not run and just the contact with the giant acts.
    counter.crossed = false;
    EXPECT_FALSE(viola().updateThorn(*anime(4000), counter, 0));
    EXPECT_NEAR(giant.getLinearVelocity().x, c.push, 1e-5f);
    EXPECT_NEAR(giant.getLinearVelocity().y, 0.5f, 1e-5f);
    if (c.carrying) {
      // She is taken from x 600 to his own x at height 100 and sent upwards at 3, so she comes
      // down where he stood while he is pushed away from the thorn.
      EXPECT_EQ(actingGirl.getPosition().x, c.giantX);
      EXPECT_EQ(actingGirl.getPosition().y, 100.0f);
      EXPECT_NEAR(actingGirl.getLinearVelocity().y, 3.0f, 1e-5f);
    } else {
      EXPECT_EQ(actingGirl.getPosition().x, 600.0f);
    }
  }
}

TEST_F(ViolaTest, TheKnifeAttackWaitsForItsScriptThenPlacesTheKnivesOfItsGroup) {
  g_dbTables.violaAttackPattern = {tools::violaPatternRow(1, 1, VIOLA_ATTACK_KNIVES, 1, 300, {{10, 310}, {5, 0}})};
  g_dbTables.violaAttackList = {listRow(2, 1, 1000, 0, 0)};
  // Reading goes through the rows in order: smaller groups are passed over, group 1 is taken, and
  // the first row of a larger group ends it. Row 5 is of group 1 again but comes after that end,
  // so two knives are placed and not three.
  g_dbTables.violaAttackKnifePattern = {
      stcViolaAttackKnifePattern{1, 0, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0},             // a smaller group
      stcViolaAttackKnifePattern{2, 1, 0, -100, -400, 90, 3, -100, -300, 0, 5, 1},  // placed at 5010
      stcViolaAttackKnifePattern{3, 1, 0, -150, -400, 0, 0, -150, -300, 0, 5, 0},   // at 5020
      stcViolaAttackKnifePattern{4, 2, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0},             // ends the reading
      stcViolaAttackKnifePattern{5, 1, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0},
  };
  scriptFrames[kViolaKnifeEvent] = 3;
  // The mask 0xF0 is given so that a change of single bits can be told from a mask written anew:
  // the upper four bits have to come through the placing.
  stcMapGimmick knife = prop(5010, 0, 0, false, 1);
  knife.maskBits = 0xF0;
  // 5000 stands in play (enabled), so the first knife goes to 5010.
  buildFight({bossRecord(), prop(5000), knife, prop(5020, 0, 0, false, 1), prop(6010, 0, 0, false)});
  skipEntrance();
  startAttack();
  // Step 0 and frame 0 take one update each. The script starts in the second and the attack's
  // clock is held while it runs, so no knife is placed and no mark of the attack passes until it
  // has ended.
  viola().update();  // step 0
  viola().update();  // frame 0: the script starts, the clock is held
  ASSERT_EQ(scripts.count(kViolaKnifeEvent), 1u);
  EXPECT_EQ(scripts[kViolaKnifeEvent]->objectA, &boss());
  // The clock is set back to 1 on each frame the script is stepped, so it never gets past 3.
  for (int i = 0; i < 20 && entriesOfKind(VIOLA_ENTRY_KNIFE) == 0; ++i) {
    viola().update();
    EXPECT_LE(viola().attackCounter.frame, 3.0f);
  }
  EXPECT_EQ(scripts[kViolaKnifeEvent]->updates, 3);
  EXPECT_TRUE(scripts[kViolaKnifeEvent]->stopped);
  EXPECT_EQ(viola().script, nullptr);
  EXPECT_EQ(boss().sequence, 300);
  ASSERT_EQ(entriesOfKind(VIOLA_ENTRY_KNIFE), 2);
  EXPECT_EQ(entryOf(5000), nullptr);
  const stcViolaEntry& placed = *entryOf(5010);
  EXPECT_EQ(placed.row.id, 2);
  // From -3 x 2, stepped once already by the pass of the frame that placed it.
  EXPECT_EQ(placed.counter.frame, -5.0f);
  EXPECT_EQ(anime(5010)->getMaskBits(), 0xF1);
  // Without a delay the second shows at once, which also clears the bits 0x100 and 0x200.
  EXPECT_EQ(anime(5020)->getMaskBits(), 0xFCFE);
  EXPECT_TRUE(gimmick(5020)->isVisible());
  EXPECT_EQ(anime(5010)->getColor(), 2);
  EXPECT_FALSE(gimmick(5010)->isVisible());
  // The row's angle of 90 degrees is turned by 180, which gives 270. The flight goes along the
  // angle plus 90, so the partner below ends up ahead along +x.
  EXPECT_NEAR(anime(5010)->getAngle(), 270.0f * b2_pi / 180.0f, 1e-4f);
  // Its delay over, the knife shows and slides from (100, 400) to (100, 300) in 60 frames, then
  // shows its partner 1000 pixels ahead and turns grey.
  for (int i = 0; i < 6; ++i) viola().update();
  EXPECT_TRUE(gimmick(5010)->isVisible());
  EXPECT_EQ(anime(5010)->sequence, 6000);
  // Thirty of the 60 frames cover half of the 100 pixels: 400 - 50 = 350.
  for (int i = 0; i < 30; ++i) viola().update();
  EXPECT_NEAR(anime(5010)->getPosition().y, 350.0f, 1e-3f);
  for (int i = 0; i < 31; ++i) viola().update();
  EXPECT_NEAR(anime(5010)->getPosition().y, 300.0f, 1e-3f);
  EXPECT_EQ(anime(5010)->getColor(), 1);
  EXPECT_TRUE(gimmick(6010)->isVisible());
  EXPECT_EQ(anime(6010)->sequence, 2000);
  // 270 degrees + 90: ahead along +x.
  EXPECT_NEAR(anime(6010)->getPosition().x, 1100.0f, 1e-2f);
  EXPECT_NEAR(anime(6010)->getPosition().y, 300.0f, 1e-2f);
}

TEST_F(ViolaTest, WithoutItsEventRecordTheKnifeAttackPlacesNoKnifeAndRunsOn) {
  g_dbTables.violaAttackPattern = {tools::violaPatternRow(1, 1, VIOLA_ATTACK_KNIVES, 1, 300, {{10, 310}, {5, 0}})};
  g_dbTables.violaAttackKnifePattern = {stcViolaAttackKnifePattern{2, 1, 0, -100, -400, 90, 3, -100, -300, 0, 5, 1}};
  buildFight({bossRecord(), prop(5000, 0, 0, false, 1)});
  skipEntrance();
  startAttack();
  for (int i = 0; i < 40 && state() == VIOLA_STATE_ATTACK; ++i) viola().update();
  EXPECT_EQ(state(), VIOLA_STATE_WAIT);
  // The event is asked for exactly once. The attack then goes on through its marks to its end, but
  // the placing depends on a script having run, so the matching row for knife 5000 is left unused.
  EXPECT_EQ(loads, std::vector<int>{kViolaKnifeEvent});
  EXPECT_TRUE(viola().entries.empty());
}

TEST_F(ViolaTest, TheTimeSlowSlowsTheCharactersBeforeTheLastPhaseAndLaunchesThePlacedKnives) {
  struct Case {
    int phase;
    float slowed;  // channel A's factor during the slow
  };
  // The same table row is used in both phases, so the difference comes from the phase alone:
  // channel A is slowed to 3 in phase 1 and stays at 1 in phase 4.
  for (const Case& c : {Case{1, 3.0f}, Case{4, 1.0f}}) {
    SCOPED_TRACE(c.phase);
    map.release();
    resetTimeChannels();
    // t1 10, t2 20 (launch), t3 30, t4 40 (zoom back), t5 50 (slow ends), t6 60.
    g_dbTables.violaAttackPattern = {tools::violaPatternRow(
        1, c.phase, VIOLA_ATTACK_TIME_SLOW, 0, 400, {{5, 410}, {5, 420}, {5, 430}, {5, 440}, {5, 450}, {5, 0}})};
    g_dbTables.violaAttackKnife = {stcViolaAttackKnife{c.phase, {}, 10, 1, 3, 0}};
    buildFight({bossRecord(), prop(5000, 0, 0, true, 1)});
    skipEntrance();
    viola().phase = c.phase;
    viola().buildPatternList(c.phase);
    stcViolaAttackKnifePattern row{};
    row.launchDelay = 2;
    viola().entries.push_back(stcViolaEntry{anime(5000), {}, 0, VIOLA_ENTRY_KNIFE, row});
    // The knife's clock is set to 100, past its slide of 60 frames, so it counts as placed and
    // waits for the launch.
    viola().entries.back().counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B], 100.0f);
    // The zoom is read before the attack, so it can be checked that the limit is multiplied by 1.3
    // during the slow and comes back to exactly this value.
    const float zoom = map.zoomMax();
    startAttack();
    viola().update();
    viola().update();
    EXPECT_EQ(g_timeChannels[TIME_CHANNEL_A].factor, c.slowed);
    EXPECT_NEAR(map.zoomMax(), zoom * 1.3f, 1e-5f);
    EXPECT_NEAR(camera.zoomMin_[1], zoom * 1.3f, 1e-5f);
    EXPECT_EQ(map.defaultLook().y, 200.0f);
    // Two updates have brought the attack to frame 0. Twenty more reach frame 20, where the placed
    // knife becomes a flying one; the next twenty reach frame 40 and the zoom goes back while the
    // slow lasts; ten more reach frame 50 and channel A returns to 1.
    for (int i = 0; i < 20; ++i) viola().update();
    ASSERT_NE(entryOf(5000), nullptr);
    EXPECT_EQ(entryOf(5000)->kind, VIOLA_ENTRY_FLYING_KNIFE);
    for (int i = 0; i < 20; ++i) viola().update();
    EXPECT_EQ(map.zoomMax(), zoom);
    EXPECT_EQ(map.defaultLook().y, 0.0f);
    EXPECT_EQ(g_timeChannels[TIME_CHANNEL_A].factor, c.slowed);
    for (int i = 0; i < 10; ++i) viola().update();
    EXPECT_EQ(g_timeChannels[TIME_CHANNEL_A].factor, 1.0f);
  }
}

TEST_F(ViolaTest, ATimeSlowWithNoKnifeInPlayEndsAtOnce) {
  g_dbTables.violaAttackPattern = {tools::violaPatternRow(1, 1, VIOLA_ATTACK_TIME_SLOW, 0, 400, {{5, 410}})};
  g_dbTables.violaAttackKnife = {stcViolaAttackKnife{1, {}, 10, 1, 3, 0}};
  // The single knife is disabled and has no entry, so there is nothing to launch. The attack goes
  // straight to step 2 and must not have touched channel A, since the later marks that would undo
  // a slow are skipped.
  buildFight({bossRecord(), prop(5000, 0, 0, false, 1)});
  skipEntrance();
  startAttack();
  viola().update();
  viola().update();
  EXPECT_EQ(viola().attackStep, 2);
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_A].factor, 1.0f);
}

TEST_F(ViolaTest, AFlyingKnifeFliesAfterItsLaunchTimeAndLandsGreyAndSilentBeforeTheLastPhase) {
  struct Case {
    int phase;
    int colour;
    int mask;
  };
  for (const Case& c : {Case{1, 1, 0x105}, Case{4, 2, 0x305}}) {
    SCOPED_TRACE(c.phase);
    map.release();
    sounds.clear();
    // The launch time of 5 units is 10 frames. The first frame() runs the knife at frame 0 and ten
    // more bring it to frame 10, where the bits 0x300 of its mask 0x301 are cleared and it can hit
    // things again.
    g_dbTables.violaAttackKnife = {stcViolaAttackKnife{c.phase, {}, 5, 0, 0, 0}};
    stcMapGimmick knife = prop(5000, 0, 300, true, 1);
    knife.maskBits = 0x301;
    knife.friction = 100;
    stcMapGimmick floor = prop(kFloor, 0, -50);
    buildFight({bossRecord(), knife, floor, prop(6000, 0, 900)});
    skipEntrance();
    viola().phase = c.phase;
    // The set-up built the list for phase 1. After the phase is changed by hand the list has to be
    // built again for it.
    viola().buildPatternList(c.phase);
    clsMapGimmick_Anime& k = *anime(5000);
    actorOf(5000).set = boxForMotions({4, 6000}, 20, 20);
    k.setAngle(b2_pi, false, true);  // + 90 degrees: it flies straight down
    viola().entries.push_back(stcViolaEntry{&k, {}, 0, VIOLA_ENTRY_FLYING_KNIFE, {}});
    viola().entries.back().counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B], 0.0f);
    frame();
    EXPECT_EQ(k.getGravityScale(), 0.0f);
    for (int i = 0; i < 10; ++i) frame();
    // At its launch time: coloured, hits everything again, partner hidden.
    EXPECT_EQ(k.getMaskBits(), 0x1);
    EXPECT_FALSE(gimmick(6000)->isVisible());
    EXPECT_EQ(k.getColor(), 2);
    frame();
    EXPECT_NEAR(k.getLinearVelocity().y, -10.0f, 0.2f);
    // Gravity is switched on when the knife lands, so the loop runs until then. Sixty frames are
    // the limit; the check after the loop fails if it did not land in that time.
    for (int i = 0; i < 60 && k.getGravityScale() == 0.0f; ++i) frame();
    EXPECT_EQ(k.getGravityScale(), 1.0f);
    EXPECT_EQ(k.getColor(), c.colour);
    EXPECT_EQ(k.getMaskBits(), c.mask);
    const std::vector<std::string> posted = soundsPosted();
    // The sound is expected once in both phases, however long the knife goes on lying there, and
    // the landed knife keeps its entry.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "Viola_161"), 1);
    ASSERT_NE(entryOf(5000), nullptr);
  }
}

// Past its launch time a flying knife is sent along its flight only from a standstill with its
// gravity off: one that moves (coming down to the ground, steered, shoved) or falls keeps going as
// it goes.
TEST_F(ViolaTest, AFlyingKnifeIsLaunchedOnlyFromAStandstillWithItsGravityOff) {
  struct Case {
    const char* name;
    int mask;
    float gravity;
    b2Vec2 velocity;
    b2Vec2 after;
  };
  const Case cases[] = {
      {"at a standstill", 0x8, 0.0f, {0.0f, 0.0f}, {0.0f, -10.0f}},
      {"coming down to the ground, at a standstill", 0x9, 0.0f, {0.0f, 0.0f}, {0.0f, -10.0f}},
      {"coming down to the ground, moving aside", 0x9, 0.0f, {3.0f, 0.0f}, {3.0f, 0.0f}},
      {"coming down to the ground, slowed", 0x9, 0.0f, {0.0f, -1.0f}, {0.0f, -1.0f}},
      {"moving", 0x8, 0.0f, {-2.0f, 1.0f}, {-2.0f, 1.0f}},
      {"falling, at a standstill", 0x9, 1.0f, {0.0f, 0.0f}, {0.0f, 0.0f}},
  };
  g_dbTables.violaAttackKnife = {stcViolaAttackKnife{1, {}, 0, 0, 0, 0}};
  buildFight({bossRecord(), prop(5000, 0, 900, true, 1)});
  skipEntrance();
  viola().buildPatternList(1);
  clsMapGimmick_Anime& k = *anime(5000);
  k.setAngle(b2_pi, false, true);  // + 90 degrees: it flies straight down
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One knife serves all cases, so its mask, gravity and velocity are set anew for each; a
    // launch in one case would otherwise leave it moving for the next.
    k.setMaskBits(static_cast<std::uint16_t>(c.mask));
    k.setGravityScale(c.gravity);
    k.setLinearVelocity(c.velocity.x, c.velocity.y);
    stcFrameCounter counter;
    counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B], 5.0f);
    // The launch time is 0 and the clock stands at 5 with no frame crossed, so the knife is past
    // its launch without the steps of the launch frame itself, which would change the mask that
    // the case has set.
    counter.crossed = false;
    EXPECT_FALSE(viola().updateFlyingKnife(k, counter));
    EXPECT_NEAR(k.getLinearVelocity().x, c.after.x, 1e-4f);
    EXPECT_NEAR(k.getLinearVelocity().y, c.after.y, 1e-4f);
  }
}

TEST_F(ViolaTest, AFlyingKnifeThatLeavesTheArenaOrWasLiftedAwayIsFinished) {
  g_dbTables.violaAttackKnife = {stcViolaAttackKnife{1, {}, 0, 0, 0, 0}};
  buildFight({bossRecord(), prop(5000, 2100, 500, true, 1), prop(5010, 0, 500, false, 1), prop(6010, 0, 0)});
  skipEntrance();
  stcFrameCounter counter;
  // Two ways to finish are covered: knife 5000 is enabled but at x 2100, outside the arena's side
  // at 2000; knife 5010 is inside but disabled. The second also has to take its partner along,
  // whose id is the knife's plus 1000.
  counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B], 3.0f);
  EXPECT_TRUE(viola().updateFlyingKnife(*anime(5000), counter));
  EXPECT_FALSE(gimmick(5000)->isVisible());
  counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B], 0.0f);
  EXPECT_TRUE(viola().updateFlyingKnife(*anime(5010), counter));
  EXPECT_FALSE(gimmick(6010)->isVisible());
}

TEST_F(ViolaTest, InTheLastPhaseAThrownKnifeHomesInAndLeavesMarkersUpToTheFinal) {
  // The boss at (1000, 300): knives aim at (1000, 450).
  std::vector<stcMapGimmick> records = {bossRecord(kPlace, 300.0f), prop(5000, 500, 450, true, 1),
                                        prop(5020, 900, 450, true, 1)};
  for (stcMapGimmick& knife : records) knife.maskBits = 0x1;
  for (int id : {5500, 5520, 5530, 5540}) records.push_back(prop(id, 0, 0, false));
  buildFight(records);
  skipEntrance();
  viola().phase = 4;
  struct Case {
    const char* name;
    int knife;
    float vx;
    bool marker;
    int hitCount;
  };
  const Case cases[] = {
      {"far, flying towards her: steered", 5000, 3.0f, false, 0},
      {"near, flying away", 5020, -3.0f, false, 0},
      {"near, flying towards her", 5020, 3.0f, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clsMapGimmick_Anime& k = *anime(c.knife);
    bossShow(&k);
    // Gravity is switched on first, so that finding it at 0 in the far case shows that the
    // steering took the knife over. That knife also goes from speed 3 to 10.
    k.setGravityScale(1.0f);
    k.setThrown(true);
    k.setLinearVelocity(c.vx, 0.0f);
    stcFrameCounter counter;
    counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B], 5.0f);
    counter.crossed = false;
    EXPECT_EQ(viola().updateFlyingKnife(k, counter), c.marker);
    EXPECT_EQ(viola().hitCount, c.hitCount);
    if (std::string(c.name).rfind("far", 0) == 0) {
      EXPECT_EQ(k.getGravityScale(), 0.0f);
      EXPECT_NEAR(k.getLinearVelocity().x, 10.0f, 1e-4f);
    }
  }
  // The hit puts the marker at the knife's place but does not show it yet. That is done by the
  // marker's own entry at its frame 0, when runEntries() is called.
  EXPECT_TRUE(gimmick(5500)->isEnable() == false);
  EXPECT_EQ(anime(5500)->getPosition().x, 900.0f);
  viola().runEntries();
  EXPECT_TRUE(gimmick(5500)->isVisible());
  EXPECT_EQ(anime(5500)->sequence, 6000);
  EXPECT_EQ(anime(5500)->getColor(), 1);
  // The second marker is missing: that hit still counts. Then three, and a knife after the fifth
  // leaves nothing and counts no further.
  for (int i = 0; i < 5; ++i) {
    clsMapGimmick_Anime& k = *anime(5020);
    bossShow(&k);
    k.setColor(2, 0, true);
    k.setThrown(true);
    k.setPositionXY(900.0f, 450.0f);
    k.setLinearVelocity(3.0f, 0.0f);
    stcFrameCounter counter;
    counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B], 5.0f);
    counter.crossed = false;
    EXPECT_TRUE(viola().updateFlyingKnife(k, counter));
  }
  EXPECT_EQ(viola().hitCount, kViolaFinalMarkers);
  EXPECT_EQ(entriesOfKind(VIOLA_ENTRY_MARKER), 4);
  EXPECT_NE(entryOf(5540), nullptr);
  // The fifth starts the final, which clears every projectile but the markers.
  viola().entries.push_back(stcViolaEntry{anime(5000), {}, 0, VIOLA_ENTRY_FLYING_KNIFE, {}});
  // The full count is acted upon in her own update and not in the knife's. The four markers must
  // outlast the clearing, as they stay on show during the final.
  viola().update();
  EXPECT_EQ(state(), VIOLA_STATE_FINAL_START);
  EXPECT_EQ(entriesOfKind(VIOLA_ENTRY_FLYING_KNIFE), 0);
  EXPECT_EQ(entriesOfKind(VIOLA_ENTRY_MARKER), 4);
}

// A knife that hit her is hidden in its flight, before it could land and stop counting as thrown;
// her next knife attack takes it up again as hers. Launched from its place at her, it flies on
// and leaves no marker: only the giant's throw homes in.
TEST_F(ViolaTest, AKnifeThatHitHerIsHersAgainOnceHerKnifeAttackPlacesItAndLeavesNoMarkerUnthrown) {
  g_dbTables.violaAttackPattern = {tools::violaPatternRow(1, 4, VIOLA_ATTACK_KNIVES, 1, 300, {{10, 310}, {5, 0}})};
  g_dbTables.violaAttackList = {listRow(2, 4, 1000, 0, 0)};
  g_dbTables.violaAttackKnife = {stcViolaAttackKnife{4, {}, 0, 0, 0, 0}};
  // Placed at (900, 450), pointing at her (90 + 180 degrees: it flies towards +x).
  g_dbTables.violaAttackKnifePattern = {stcViolaAttackKnifePattern{2, 1, 0, -900, -450, 90, 0, -900, -450, 0, 5, 0}};
  scriptFrames[kViolaKnifeEvent] = 3;
  // The boss at (1000, 300): knives aim at (1000, 450).
  std::vector<stcMapGimmick> records = {bossRecord(kPlace, 300.0f), prop(5000, 900, 450, true, 1)};
  records[1].maskBits = 0x1;
  records.push_back(prop(5500, 0, 0, false));
  records.push_back(prop(5510, 0, 0, false));
  buildFight(records);
  skipEntrance();
  viola().phase = 4;
  viola().buildPatternList(4);
  clsMapGimmick_Anime& k = *anime(5000);
  // Gives a clock past the launch time of 0 with no frame crossed, so updateFlyingKnife() judges
  // the knife by its motion and thrown flag and does not run the steps of the launch frame.
  const auto pastItsLaunch = [] {
    stcFrameCounter counter;
    counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B], 5.0f);
    counter.crossed = false;
    return counter;
  };
  // The giant's throw hits her.
  k.setColor(2, 0, true);
  k.setThrown(true);
  k.setPositionXY(900.0f, 450.0f);
  k.setLinearVelocity(3.0f, 0.0f);
  stcFrameCounter counter = pastItsLaunch();
  ASSERT_TRUE(viola().updateFlyingKnife(k, counter));
  ASSERT_EQ(viola().hitCount, 1);
  EXPECT_FALSE(k.isEnable());
  // Her knife attack places it again.
  startAttack();
  for (int i = 0; i < 40 && entriesOfKind(VIOLA_ENTRY_KNIFE) == 0; ++i) viola().update();
  ASSERT_NE(entryOf(5000), nullptr);
  // Placing the knife has to clear the thrown flag. If it stayed set, the launch below would be
  // taken for the giant's throw and leave a marker.
  EXPECT_FALSE(k.isThrown());
  // Launched at her from a standstill, it flies on.
  bossShow(&k);
  k.setColor(2, 0, true);
  k.setLinearVelocity(0.0f, 0.0f);
  counter = pastItsLaunch();
  EXPECT_FALSE(viola().updateFlyingKnife(k, counter));
  // The first call finds it at a standstill and launches it at 10 towards her. The second call
  // finds it near her and flying at her, the very case that leaves a marker for a thrown knife, so
  // here the thrown flag alone makes the difference.
  EXPECT_NEAR(k.getLinearVelocity().x, 10.0f, 1e-4f);
  EXPECT_FALSE(viola().updateFlyingKnife(k, counter));
  EXPECT_EQ(viola().hitCount, 1) << "a knife the giant did not throw left a marker";
  EXPECT_TRUE(k.isEnable());
}

TEST_F(ViolaTest, ACouluredKnifeTouchingHerWithADamagingAreaKnocksHerDown) {
  struct Case {
    const char* name;
    int knife;
    int hitKind;
    int colour;
    int phase;
    bool down;
  };
  const Case cases[] = {
      {"knife, damaging area", 5000, 4, 2, 1, true},
      {"other damaging area", 5010, 2, 2, 3, true},
      {"thrown object of the 5700s", 5700, 4, 2, 1, true},
      {"not a damaging area", 5000, 1, 2, 1, false},
      {"grey knife", 5000, 4, 1, 1, false},
      {"not a knife", 5200, 4, 2, 1, false},
      {"last phase", 5000, 4, 2, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    resetTimeChannels();
    buildFight({bossRecord(0.0f, 500.0f), prop(c.knife, 0, 500, true, 1), prop(3000, 0, 0, false), prop(6030, 0, 0)});
    skipEntrance();
    viola().phase = c.phase;
    // Her box is needed for motion 10, in which she is touched, and for 5500, the knock-down
    // motion, so that she keeps a body through the change.
    actorOf(kBoss).set = boxForMotions({10, 5500}, 60, 60);
    actorOf(c.knife).set = boxForMotions({4}, 20, 20);
    actorOf(c.knife).hitKind = c.hitKind;
    anime(c.knife)->setColor(c.colour, 0, true);
    viola().entries.push_back(stcViolaEntry{anime(c.knife), {}, 0, VIOLA_ENTRY_FLYING_KNIFE, {}});
    viola().entries.push_back(stcViolaEntry{anime(3000), {}, 0, VIOLA_ENTRY_BAT, {}});
    viola().entries.back().counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B], 50.0f);
    // The slowed channel stands for a knock-down in the middle of a time slow. The knock-down has
    // to set it back to 1, because the attack that would have done so is broken off.
    g_timeChannels[TIME_CHANNEL_A].factor = 4.0f;
    // Both are weightless, so they stay at the same place and overlap while the two frames run.
    boss().setGravityScale(0.0f);
    anime(c.knife)->setGravityScale(0.0f);
    sounds.clear();
    frame();
    frame();
    EXPECT_EQ(state() == VIOLA_STATE_DOWN, c.down);
    if (!c.down) continue;
    EXPECT_EQ(boss().sequence, 5500);
    // Upright she floats without gravity; knocked down she gets it back so that she can fall to
    // the ground.
    EXPECT_EQ(boss().getGravityScale(), 1.0f);
    EXPECT_NE(boss().getMaskBits() & 0x200, 0);
    // The knife that hit her is gone with every other projectile and partner.
    EXPECT_FALSE(gimmick(c.knife)->isVisible());
    EXPECT_TRUE(viola().entries.empty());
    EXPECT_FALSE(gimmick(6030)->isVisible());
    EXPECT_EQ(g_timeChannels[TIME_CHANNEL_A].factor, 1.0f);
    EXPECT_EQ(soundsPosted(), std::vector<std::string>{"Viola_162"});
  }
}

TEST_F(ViolaTest, KnockedDownSheGetsUpAfter480FramesAndGoesBackToHerPlace) {
  struct Case {
    const char* name;
    float x;
    float scaleX;
    int state;
    int sequence;
    float scaleAfter;
  };
  const Case cases[] = {
      {"just short of her place", kPlace - 10.0f, -1.0f, VIOLA_STATE_WAIT, 10, 1.0f},
      {"far short of it", kPlace - 100.0f, -1.0f, VIOLA_STATE_WALK, 20, 1.0f},
      {"beyond it, facing right", kPlace + 50.0f, 1.0f, VIOLA_STATE_DOWN, 30, 1.0f},
      {"beyond it, facing left", kPlace + 50.0f, -1.0f, VIOLA_STATE_WALK, 20, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    buildFight({bossRecord(c.x, 300.0f)});
    skipEntrance();
    gimmick(kBoss)->gimmickState = VIOLA_STATE_DOWN;
    boss().setScale(clsVector3{c.scaleX, 1.0f, 1.0f, 1.0f});
    // The clock is set to 482 instead of running through her time on the ground. The first update
    // begins the getting up and takes her weight away, the later ones wait for the motion to end,
    // and the one after that decides how she returns.
    viola().stateCounter.frame = 482.0f;
    viola().update();
    EXPECT_EQ(boss().sequence, 5700);
    EXPECT_EQ(boss().getGravityScale(), 0.0f);
    viola().update();
    EXPECT_EQ(boss().sequence, 5700) << "waits for the end of getting up";
    actorOf(kBoss).keyType = 8;
    viola().update();
    // The end of the motion puts her at height 200 from wherever she lay. The choice between
    // standing, walking and turning is made one update later, from her distance to her place and
    // her facing.
    EXPECT_EQ(boss().getPosition().y, 200.0f);
    viola().update();
    EXPECT_EQ(state(), c.state);
    EXPECT_EQ(boss().sequence, c.sequence);
    EXPECT_EQ(boss().getScale().x, c.scaleAfter);
  }
}

// She gets up at her own x, at height 200, wherever she lies: fallen out of the arena, with a wall
// between her and her place, near the map's side or on a map of no width, and walks back from there.
TEST_F(ViolaTest, SheGetsUpAtHerOwnXAtHeight200WhereverSheLies) {
  constexpr int kWall = 40;
  struct Case {
    const char* name;
    float x;
    float y;
    float wallX;  // 0: no wall
    bool zeroWidthMap;
  };
  const Case cases[] = {
      {"beyond her place, her way clear", kPlace + 300.0f, 300.0f, 0.0f, false},
      {"near the map's side, her way clear", 1950.0f, 300.0f, 0.0f, false},
      {"short of her place, a wall beyond her", kPlace - 300.0f, 300.0f, kPlace - 500.0f, false},
      {"thrown over a wall", kPlace + 500.0f, 300.0f, kPlace + 300.0f, false},
      {"thrown over a wall on the other side", kPlace - 500.0f, 300.0f, kPlace - 300.0f, false},
      {"fallen out of the arena", kPlace + 500.0f, -600.0f, 0.0f, false},
      {"fallen out, short of her place", kPlace - 700.0f, -800.0f, 0.0f, false},
      {"fallen out, on a map of no width", kPlace + 500.0f, -600.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    stcMapGimmick bounds = arena();
    // With the second corner at x 2000 as well, the map's left and right side are the same. A
    // getting-up place worked out from the map's width would fail here.
    if (c.zeroWidthMap) tools::setPoint(bounds, 3, 2000, -1000);
    std::vector<stcMapGimmick> records = {bounds, bossRecord(c.x, c.y)};
    if (c.wallX != 0.0f) records.push_back(prop(kWall, static_cast<int>(c.wallX), 300));
    build(records);
    if (c.wallX != 0.0f) {
      // The wall's box is set after the stage was built, so its body has to be rebuilt to take it.
      // The same goes for the boss below.
      actorOf(kWall).set = gimmicktest::boxSet(4, 40, 600);
      anime(kWall)->rebuildBody();
    }
    actorOf(kBoss).set = boxForMotions({10, 20, 30, 5500, 5700}, 40, 120);
    anime(kBoss)->rebuildBody();
    ASSERT_NE(boss().getBody(), nullptr);
    skipEntrance();
    gimmick(kBoss)->gimmickState = VIOLA_STATE_DOWN;
    boss().setGravityScale(1.0f);
    viola().stateCounter.frame = 100.0f;
    if (c.y < -500.0f) {
      // Below -500 the clock goes to her getting up at once.
      viola().update();
      EXPECT_EQ(viola().stateCounter.frame, 482.0f);
    } else {
      viola().stateCounter.frame = 482.0f;
    }
    viola().update();
    EXPECT_EQ(boss().sequence, 5700);
    EXPECT_EQ(boss().getGravityScale(), 0.0f);
    actorOf(kBoss).keyType = 8;
    viola().update();
    // The x is compared exactly: getting up must change the height alone, without pulling her to
    // her place or into the arena.
    EXPECT_EQ(boss().getPosition().x, c.x);
    EXPECT_EQ(boss().getPosition().y, 200.0f);
    // Away from her place she walks back; only just short of it she stands.
    viola().update();
    // Both states are right, depending on the case: beyond her place and facing right she first
    // turns, which is still the knocked-down state with motion 30, while otherwise she walks at
    // once.
    EXPECT_TRUE(state() == VIOLA_STATE_WALK || state() == VIOLA_STATE_DOWN) << state();
  }
}

TEST_F(ViolaTest, SheLiesUntilSheHasLandedAndAFallOutOfTheArenaGetsHerUpAtOnce) {
  buildFight({bossRecord(0.0f, 300.0f), prop(kFloor, 0, 0), prop(1270, 50, 60), prop(1280, 70, 80)});
  skipEntrance();
  actorOf(kBoss).set = boxForMotions({10, 5500}, 40, 40);
  // The gimmick is moved away from its record place (50, 60) so that its return by the first frame
  // can be seen.
  anime(1270)->setPositionXY(500.0f, 500.0f);
  gimmick(kBoss)->gimmickState = VIOLA_STATE_DOWN;
  boss().setGravityScale(1.0f);
  viola().stateCounter.frame = 0.0f;
  frame();
  // Frame 0 put the gimmicks of 1270 to 1410 back and hid them; the clock waits at 1 in the air.
  EXPECT_EQ(anime(1270)->getPosition().x, 50.0f);
  EXPECT_FALSE(gimmick(1280)->isVisible());
  EXPECT_EQ(viola().stateCounter.frame, 1.0f);
  // In the air her clock is held at 1, so reaching 2 means that she has landed. The upper check at
  // 10 makes sure that the frames of the fall were not counted as time on the ground.
  for (int i = 0; i < 200 && viola().stateCounter.frame < 2.0f; ++i) frame();
  EXPECT_GE(viola().stateCounter.frame, 2.0f) << "she never landed";
  EXPECT_LT(viola().stateCounter.frame, 10.0f);
  // At -600 she is below -500, where landing can no longer be waited for, so the clock jumps to
  // 482 and her getting up follows.
  boss().setPositionXY(0.0f, -600.0f);
  viola().update();
  EXPECT_EQ(viola().stateCounter.frame, 482.0f);
}

TEST_F(ViolaTest, ThrownAtThePhasesBackgroundSheChangesPhaseThroughTheEventScript) {
  g_dbTables.violaAttackPattern = {tools::violaPatternRow(1, 1, 0, 0, 100, {}),
                                   tools::violaPatternRow(2, 2, 1, 0, 200, {}),
                                   tools::violaPatternRow(3, 2, 2, 0, 300, {})};
  g_dbTables.violaChangeBg = {stcViolaChangeBg{1, {}, 1}, stcViolaChangeBg{2, {}, 2}, stcViolaChangeBg{3, {}, 3}};
  struct Case {
    const char* name;
    int phase;
    float giantX;
    int throwStage;
    bool changes;
    int motionBase;
  };
  const Case cases[] = {
      {"phase 1", 1, -100.0f, 2, true, 0},
      {"phase 3 sets the last phase's motions first", 3, -100.0f, 2, true, 1},
      {"he faces away from the middle", 1, 100.0f, 2, false, 0},
      {"he is not throwing", 1, -100.0f, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    giant.release();
    map.release();
    scripts.clear();
    scriptFrames[kViolaPhaseEvent] = 2;
    // The background she is thrown at depends on the phase: 7010 in phase 1 and 7030 in phase 3.
    // It stands at the giant's own x, so he touches it.
    buildFight({bossRecord(0.0f, 400.0f), prop(7000 + 10 * c.phase, static_cast<int>(c.giantX), 0)});
    skipEntrance();
    viola().phase = c.phase;
    placeCharacter(giant, c.giantX, 0.0f);
    giant.throwStage_ = c.throwStage;
    frame();
    gimmick(kBoss)->gimmickState = VIOLA_STATE_DOWN;
    viola().stateCounter.frame = 10.0f;
    boss().setThrown(true);
    viola().update();
    // The thrown motion plays in all four cases. Whether the phase changes is a separate question,
    // answered by the giant's throw stage and by his side of the middle.
    EXPECT_EQ(boss().sequence, 5610);
    if (!c.changes) {
      EXPECT_EQ(state(), VIOLA_STATE_DOWN);
      continue;
    }
    ASSERT_EQ(state(), VIOLA_STATE_PHASE_CHANGE);
    ASSERT_EQ(scripts.count(kViolaPhaseEvent), 1u);
    EXPECT_EQ(scripts[kViolaPhaseEvent]->objectA, &boss());
    // The script gets the offset of her motions: 0 before the last phase and 1 for the change from
    // phase 3 to 4. Afterwards she stands in motion 10 or 11 accordingly.
    EXPECT_EQ(scripts[kViolaPhaseEvent]->value, c.motionBase);
    EXPECT_EQ(boss().getMaskBits() & 0x204, 0);
    // The script runs 2 frames, so two updates step it and she is still changing. The third finds
    // it ended, lets go of it and enters the next phase.
    viola().update();
    viola().update();
    EXPECT_EQ(state(), VIOLA_STATE_PHASE_CHANGE);
    viola().update();
    EXPECT_EQ(state(), VIOLA_STATE_WAIT);
    EXPECT_EQ(viola().phase, c.phase + 1);
    EXPECT_EQ(viola().script, nullptr);
    EXPECT_NE(boss().getMaskBits() & 0x4, 0);
    EXPECT_EQ(boss().sequence, 10 + c.motionBase);
    if (c.phase == 1) {
      // Phase 2 has the pattern rows 2 and 3, so a count of two shows that the list was built
      // again for the new phase.
      EXPECT_EQ(viola().patterns.size(), 2u);
    }
    if (c.phase == 3) {
      EXPECT_GE(viola().auraEffect.handle, 0);
    }
  }
}

TEST_F(ViolaTest, WithoutAPhaseChangeScriptThePhaseChangesAtOnce) {
  // No event record: nothing to wait for.
  buildFight({bossRecord()});
  skipEntrance();
  // With nothing in scriptFrames and no script held, waiting for an end would keep her in this
  // state for ever, so one update has to complete the change.
  gimmick(kBoss)->gimmickState = VIOLA_STATE_PHASE_CHANGE;
  viola().update();
  EXPECT_EQ(state(), VIOLA_STATE_WAIT);
  EXPECT_EQ(viola().phase, 2);
}

TEST_F(ViolaTest, TheFinalObjectColouredInTimeWinsAndTheDefeatEventFollows) {
  struct Case {
    const char* name;
    bool timeAttack;
  };
  for (const Case& c : {Case{"story", false}, Case{"time attack", true}}) {
    SCOPED_TRACE(c.name);
    map.release();
    events.clear();
    scripts.clear();
    resetSaveData();
    screenFadeReset();
    // Flag 5001 selects the time attack. There the defeat sets neither flag 915 nor the black
    // fade, and ends in event 200000 instead of the story's event.
    if (c.timeAttack) setFlag(5001, 1);
    scriptFrames[kViolaWinEvent] = 4;
    stcMapGimmick finalObject = prop(860, 300, 0, false);
    finalObject.color = 1;
    buildFight({bossRecord(), finalObject, prop(920, 0, 0, false)});
    placeCharacter(actingGirl, 100.0f, 0.0f);
    actingGirl.setColor(2, 0, true);
    skipEntrance();
    viola().hitCount = kViolaFinalMarkers;
    viola().update();
    EXPECT_EQ(state(), VIOLA_STATE_FINAL_START);
    EXPECT_EQ(boss().sequence, 5400);
    EXPECT_TRUE(gimmick(860)->isVisible());
    EXPECT_TRUE(gimmick(920)->isVisible());
    EXPECT_EQ(anime(860)->sequence, -6000);
    // The object falls from 700 by 5 pixels a frame, which gives 695 after the first. Together
    // with the 119 updates below this makes 120 frames, at which the final itself begins.
    viola().update();
    EXPECT_EQ(anime(860)->getPosition().y, 695.0f);
    for (int i = 0; i < 119; ++i) viola().update();
    EXPECT_EQ(state(), VIOLA_STATE_FINAL);
    viola().update();
    EXPECT_EQ(boss().sequence, 5410);
    EXPECT_EQ(anime(860)->sequence, -6010);
    // Five hundred frames stay inside the 720 that the final allows, so the object is coloured in
    // time.
    for (int i = 0; i < 500; ++i) viola().update();
    anime(860)->setColor(2, 0, true);
    viola().update();
    EXPECT_EQ(state(), VIOLA_STATE_FINAL_WON);
    ASSERT_EQ(scripts.count(kViolaWinEvent), 1u);
    EXPECT_EQ(scripts[kViolaWinEvent]->objectB, anime(860));
    // Four updates step the script of 4 frames and the fifth finds it ended and goes on to the
    // defeat.
    for (int i = 0; i < 5; ++i) viola().update();
    EXPECT_EQ(state(), VIOLA_STATE_DEFEAT);
    EXPECT_EQ(getFlag(6002), 1);
    viola().update();
    EXPECT_EQ(getFlag(915), c.timeAttack ? 0 : 1);
    EXPECT_EQ(g_screenFade.target, c.timeAttack ? 0u : 0xFF000000u);
    // From frame 340 the defeat event waits for the demo controller to be free.
    demoRunning = true;
    busyAnswers = 0;
    // Of these 100 updates the first 79 come before frame 340 and ask nothing. The remaining 21
    // ask once each and are told busy, which must not count as a start or end the asking.
    for (int i = 0; i < 100; ++i) viola().update();
    EXPECT_TRUE(events.empty());
    // Asked on each frame from 340.
    EXPECT_EQ(busyAnswers, 21);
    demoRunning = false;
    viola().update();
    ASSERT_EQ(events.size(), 1u);
    // The clock jumps to 400 once the event has been taken, past the frames in which it is asked
    // for, so the updates below do not start it again.
    EXPECT_EQ(viola().stateCounter.frame, 400.0f);
    if (c.timeAttack) {
      EXPECT_EQ(events[0].id, 200000);
      EXPECT_EQ(events[0].words, (std::vector<std::int32_t>{603, 3, 0, 1, 0, 0, 0, 0, 0, 0}));
      EXPECT_EQ(events[0].subject, nullptr);
      EXPECT_TRUE(boss().isVisible());
    } else {
      EXPECT_EQ(events[0].id, kViolaDefeatEvent);
      EXPECT_EQ(events[0].subject, &boss());
      EXPECT_FALSE(boss().isVisible());
      EXPECT_FALSE(gimmick(860)->isVisible());
      EXPECT_EQ(actingGirl.getColor(), 1);
    }
    for (int i = 0; i < 10; ++i) viola().update();
    EXPECT_EQ(events.size(), 1u);
  }
}

TEST_F(ViolaTest, ADefeatEventThatCannotStartIsAskedForOnceAndReportedAndTheFightEndsWithoutIt) {
  struct Case {
    const char* name;
    bool timeAttack;
    std::int32_t eventId;
  };
  for (const Case& c : {Case{"story", false, kViolaDefeatEvent}, Case{"time attack", true, 200000}}) {
    SCOPED_TRACE(c.name);
    map.release();
    events.clear();
    resetSaveData();
    if (c.timeAttack) setFlag(5001, 1);
    answer = GIMMICK_EVENT_REFUSED;
    buildFight({bossRecord(), prop(860, 300, 0)});
    placeCharacter(actingGirl, 100.0f, 0.0f);
    actingGirl.setColor(2, 0, true);
    skipEntrance();
    // The defeat is entered directly, so the final object has to be set by hand; otherwise there
    // would be nothing for the story to hide.
    viola().finalObject = anime(860);
    gimmick(kBoss)->gimmickState = VIOLA_STATE_DEFEAT;
    viola().stateCounter.frame = 340.0f;
    // The capture lives for one case, so the text compared holds just that case's output. The
    // second comparison after ten more updates shows that the report is not repeated.
    testsupport::DebugCapture capture;
    viola().update();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, c.eventId);
    EXPECT_EQ(capture.text(), std::string(kBossEventRefusedReport) + "\n");
    EXPECT_EQ(viola().stateCounter.frame, 400.0f);
    // The story goes on as after the event: she and the final object leave, the girl is grey.
    EXPECT_EQ(boss().isVisible(), c.timeAttack);
    EXPECT_EQ(gimmick(860)->isVisible(), c.timeAttack);
    EXPECT_EQ(actingGirl.getColor(), c.timeAttack ? 2 : 1);
    for (int i = 0; i < 10; ++i) viola().update();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(capture.text(), std::string(kBossEventRefusedReport) + "\n");
  }
}

TEST_F(ViolaTest, UnderASlowedClockTheFinalStartsWithItsFallingObject) {
  buildFight({bossRecord(), prop(860, 300, 0, false), prop(920, 0, 0, false)});
  skipEntrance();
  // The fifth marker comes while channel B runs at half pace and her state clock stood half-way
  // into a frame: its last step crossed none.
  g_timeChannels[TIME_CHANNEL_B].factor = 2.0f;
  viola().stateCounter.frame = 0.5f;
  viola().stateCounter.previousFrame = 0.5f;
  viola().stateCounter.crossed = false;
  viola().hitCount = kViolaFinalMarkers;
  viola().update();
  viola().update();
  EXPECT_EQ(state(), VIOLA_STATE_FINAL_START);
  EXPECT_EQ(boss().sequence, 5400);
  EXPECT_EQ(viola().finalObject, anime(860));
  EXPECT_TRUE(gimmick(860)->isVisible());
  EXPECT_TRUE(gimmick(920)->isVisible());
  // It falls at half pace, 5 pixels a whole frame from 700, and the final follows at frame 120.
  EXPECT_EQ(anime(860)->getPosition().y, 695.0f);
  // Two updates have run, so this makes 239 without the final beginning, and the next is the
  // 240th. At full pace, in the winning test, it takes 121.
  for (int i = 0; i < 237; ++i) viola().update();
  EXPECT_EQ(state(), VIOLA_STATE_FINAL_START);
  viola().update();
  EXPECT_EQ(state(), VIOLA_STATE_FINAL);
  resetTimeChannels();
}

TEST_F(ViolaTest, TheFinalObjectStillGreyAfter720FramesLosesAndTheMissFollowsTheLossScript) {
  scriptFrames[kViolaLossEvent] = 2;
  buildFight({bossRecord(), prop(860, 300, 0, false)});
  skipEntrance();
  anime(860)->setColor(1, 0, true);
  gimmick(kBoss)->gimmickState = VIOLA_STATE_FINAL;
  viola().finalObject = anime(860);
  viola().stateCounter.frame = 0.0f;
  // The clock runs through 720 frames with the object still grey and she stays in the final. The
  // 721st update is the one that loses.
  for (int i = 0; i < 720; ++i) viola().update();
  EXPECT_EQ(state(), VIOLA_STATE_FINAL);
  viola().update();
  EXPECT_EQ(state(), VIOLA_STATE_FINAL_LOST);
  ASSERT_EQ(scripts.count(kViolaLossEvent), 1u);
  // The loss script runs 2 frames: two updates step it without a miss, and the third finds it
  // ended and requests the miss on the acting girl. Ten further updates must not request another.
  viola().update();
  viola().update();
  EXPECT_TRUE(misses.empty());
  viola().update();
  ASSERT_EQ(misses.size(), 1u);
  EXPECT_EQ(misses[0].object, &actingGirl);
  EXPECT_EQ(misses[0].other, nullptr);
  EXPECT_EQ(misses[0].selector, 14);
  for (int i = 0; i < 10; ++i) viola().update();
  EXPECT_EQ(misses.size(), 1u);
}

TEST_F(ViolaTest, TablesWithNoRowsRun600FramesWithTheWholeCastOnStage) {
  std::vector<stcMapGimmick> cast = {bossRecord(0.0f, 300.0f), prop(kFloor, 0, 0), prop(860, 0, 0, false),
                                     prop(7000, 0, 0, false)};
  // Eleven bats, twenty thorns and twenty knives are all free to be taken, so an attack started
  // without table rows would show up as an entry.
  for (int i = 0; i < 11; ++i) cast.push_back(prop(3000 + 10 * i, 0, 500, false));
  for (int i = 0; i < 20; ++i) {
    cast.push_back(prop(4000 + 10 * i, 0, 0, false));
    cast.push_back(prop(5000 + 10 * i, 0, 400, false, 1));
  }
  buildFight(cast);
  placeCharacter(giant, -300.0f, 20.0f);
  for (int i = 0; i < 600; ++i) frame();
  EXPECT_EQ(state(), VIOLA_STATE_WAIT);
  EXPECT_TRUE(viola().patterns.empty());
  EXPECT_TRUE(viola().entries.empty());
  // Every state once, with nothing to read.
  for (int s = 0; s <= VIOLA_STATE_ENTRANCE; ++s) {
    SCOPED_TRACE(s);
    gimmick(kBoss)->gimmickState = s;
    viola().stateCounter.frame = 0.0f;
    for (int i = 0; i < 30; ++i) frame();
  }
}

}  // namespace
}  // namespace Tavrin
