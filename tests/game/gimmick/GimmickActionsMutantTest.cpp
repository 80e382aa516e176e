// The walking mutant's sight box, its turn when the girl blocks its way, its deaths (crushed by a
// falling block, burnt, struck by a thrown object) and its body after death; several records of one
// type sharing one running state; the spear's timed cycle, its single thrust and its start delay.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/gimmick/GimmickActionsMutant.h"
#include "tests/game/gimmick/CreatureTestSupport.h"

namespace Tavrin {
namespace {

using creaturetest::CreatureFixture;
using creaturetest::kStage;

constexpr int kMutantOwner = 20;
constexpr int kMutantThing = 21;
constexpr int kMutantOther = 22;

class MutantTest : public CreatureFixture {
 protected:
  void SetUp() override {
    CreatureFixture::SetUp();
    for (int id : {37, 39, 50}) {
      stcSeString row{};
      row.id = id;
      std::snprintf(row.eventName, sizeof row.eventName, "Mutant_%d", id);
      g_dbTables.seStrings.push_back(row);
    }
  }
  // The mutant: a dynamic 60 x 170 body on the floor at x, started at set-up with args.
  static stcMapGimmick mutantRecord(std::vector<std::pair<int, int>> args, int x = 0) {
    stcMapGimmick r = creature(kMutantOwner, 83, std::move(args), x, 0, 1010);
    r.bodyType = 1;
    return r;
  }
  // The mutant is the first record and the others follow it. The lengths go to the actor that
  // build has created, so they come after it: 30 frames for the turn, motion 1020, and 80 for the
  // death, motion 1040.
  void buildMutant(std::vector<std::pair<int, int>> args, std::vector<stcMapGimmick> more = {}) {
    std::vector<stcMapGimmick> records{mutantRecord(std::move(args))};
    records.insert(records.end(), more.begin(), more.end());
    build(records, 60, 170);
    actorOf(kMutantOwner).lengths = {{1020, 30}, {1040, 80}};
  }
  clsGimmickAction_HumanTypeMutant& mutant(int index = 0) {
    return actionOf<clsGimmickAction_HumanTypeMutant>(kMutantOwner, index);
  }
  int phase() const { return gimmick(kMutantOwner)->gimmickState; }
  bool soundPosted(const char* name) const {
    for (const chartest::stcSoundCall& s : sounds) {
      if (s.what == name) return true;
    }
    return false;
  }
};

TEST_F(MutantTest, ItSeesItsCharacterInsideItsSightBoxAndFollowsWhatItIsTold) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    float girlX;
    bool girlCarried;
    int seen;  // 0 nothing, 1 the girl, 2 the giant, 3 the other gimmick
  };
  // Argument 3 is the reach of the sight box to each side: with 200 the girl is seen at 150 and at
  // -150, but not at 250. Where argument 5 names another object, that object is returned although
  // it stands far outside the box at 1500; the girl at 150 is the one inside it.
  const Case cases[] = {
      {"inside the box", {{3, 200}, {4, 100}}, 150.0f, false, 1},
      {"beyond its half width", {{3, 200}, {4, 100}}, 250.0f, false, 0},
      {"behind it as well", {{3, 200}, {4, 100}}, -150.0f, false, 1},
      {"one size given serves both", {{3, 20}}, 60.0f, false, 0},
      {"no size: 500", {}, 480.0f, false, 1},
      {"another object to follow", {{3, 200}, {5, kMutantOther}}, 150.0f, false, 3},
      {"the giant stands in for the carried girl", {{3, 200}}, 150.0f, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearStage();
    std::vector<std::pair<int, int>> args = c.args;
    // Argument 1 is the walk speed. At 0 the mutant stays at x 0, so girlX is her distance from
    // it.
    args.emplace_back(1, 0);
    buildMutant(args, {prop(kMutantOther, 1500, 0)});
    place(girl, 0, c.girlX, 0.0f, true);
    place(giant, 1, c.girlCarried ? -150.0f : 2000.0f, 0.0f, false);
    frames(2);
    // A disabled girl stands for a carried one. Without this line she would be the one seen at
    // 150, and not the giant at -150.
    if (c.girlCarried) girl.setDisable(true);
    clsObject* expected = nullptr;
    if (c.seen == 1) expected = &girl;
    if (c.seen == 2) expected = &giant;
    if (c.seen == 3) expected = gimmick(kMutantOther);
    EXPECT_EQ(mutant().seenObject(), expected);
  }
}

TEST_F(MutantTest, SeeingItsCharacterOnATenthFrameItFollowsWithASound) {
  buildMutant({{1, 0}, {3, 300}});
  place(girl, 0, -200.0f, 0.0f, true);
  // The name hides the fixture's frames(n) inside this test, hence the single frame() calls. The
  // limit of 30 ends the loop if the mutant does not notice her.
  int frames = 0;
  while (phase() == MUTANT_PATROL && frames < 30) {
    frame();
    ++frames;
  }
  EXPECT_EQ(frames, 10);
  EXPECT_EQ(phase(), MUTANT_FOLLOW);
  EXPECT_EQ(mutant().target, &girl);
  EXPECT_TRUE(soundPosted("Mutant_37"));
  // Toward her, at smaller x.
  for (int i = 0; i < 10 && mutant().facing == 1; ++i) frame();
  EXPECT_EQ(mutant().facing, -1);
  // The sign of a motion number carries the mirroring, so a positive 1020 beside a facing of -1
  // means that the facing has changed while the motion still runs unmirrored.
  EXPECT_EQ(actorOf(kMutantOwner).currentMotion, 1020) << "the turn plays in the old facing";
  // Out of sight it goes back to its patrol from where it stands.
  girl.setPosition(clsVector3{-3000.0f, 0.0f, girl.getPosition().z, 1.0f}, false);
  for (int i = 0; i < 12 && phase() == MUTANT_FOLLOW; ++i) frame();
  EXPECT_EQ(phase(), MUTANT_PATROL);
  EXPECT_FLOAT_EQ(mutant().home.x, gimmick(kMutantOwner)->getPosition().x);
}

TEST_F(MutantTest, ItTurnsWhenTheGirlBlocksItsWayButNotWhenSheFollowsIt) {
  struct Case {
    const char* name;
    float girlX;
    int walkSpeed;
    int stick;  // her walk: negative walks toward growing x
    int facing;
  };
  const Case cases[] = {
      {"it walks into her", 56.0f, 100, 0, -1},
      {"she pushes it from behind", -56.0f, 0, -125, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearStage();
    // The sight sizes are given as 0 instead of being left out, since a missing size counts as 500
    // and she would then be seen and followed from 56 pixels away.
    buildMutant({{1, c.walkSpeed}, {3, 0}, {4, 0}});
    place(girl, 0, c.girlX, 0.0f, true);
    holdStick(c.stick);
    for (int i = 0; i < 20 && !gimmick(kMutantOwner)->isTouchingObject(&girl); ++i) frame();
    ASSERT_TRUE(gimmick(kMutantOwner)->isTouchingObject(&girl));
    frame();
    holdStick(0);
    EXPECT_EQ(mutant().facing, c.facing);
  }
}

TEST_F(MutantTest, ItDiesCrushedBurntOrStruckAndLiesStillWhereItFell) {
  struct Case {
    const char* name;
    int animeId;
    int material;
    int state;
    int x, y;
    float vx, vy;
    int hitKind;  // of the mutant's fixtures; 1: its hit-area box is 200 wide, beyond its body
    bool dies;
    float knock;  // x velocity the mutant gets
    const char* sound;
  };
  // A crusher or a box kills in state 1 with a velocity and is harmless in state 0 at rest, while
  // the burning object kills in state 0 as well. The box at -80 is beyond the body, which reaches
  // 30 pixels to each side, but within the hit area, which reaches 100.
  const Case cases[] = {
      {"a falling crusher", 161700, 0, 1, 0, 200, 0.0f, -3.0f, 0, true, 0.0f, nullptr},
      {"a crusher at rest on it", 161700, 0, 0, 0, 171, 0.0f, 0.0f, 0, false, 0.0f, nullptr},
      {"something burning", 161500, 13, 0, 59, 0, 0.0f, 0.0f, 0, true, 0.0f, "Mutant_39"},
      {"a thrown box touching it", 161500, 12, 1, -62, 40, 4.0f, 0.0f, 0, true, 0.0f, nullptr},
      {"a thrown box in its box", 161500, 12, 1, -80, 40, 4.0f, 0.0f, 1, true, 5.0f, nullptr},
      {"a box lying still", 161500, 12, 0, -62, 0, 0.0f, 0.0f, 0, false, 0.0f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearStage();
    stcMapGimmick thing = prop(kMutantThing, c.x, c.y);
    thing.animeId = c.animeId;
    thing.material = c.material;
    thing.bodyType = 1;
    buildMutant({{1, 0}, {3, 0}, {4, 0}}, {thing});
    actorOf(kMutantOwner).hitKind = c.hitKind;
    if (c.hitKind == 1) actorOf(kMutantOwner).box = stcIntRect{100, 170, -100, 0};
    gimmick(kMutantThing)->gimmickState = c.state;
    gimmick(kMutantThing)->setLinearVelocity(c.vx, c.vy);
    sounds.clear();
    // Stops on the frame in which the mutant dies, so the velocity below is read before it can
    // fade. A case without a death uses up all 20 frames.
    for (int i = 0; i < 20 && phase() != MUTANT_DYING; ++i) frame();
    EXPECT_EQ(phase() == MUTANT_DYING, c.dies);
    if (!c.dies) continue;
    EXPECT_EQ(actorOf(kMutantOwner).currentMotion, 1040);
    // Box2D lets two fixtures collide only if the category of each is in the mask of the other,
    // unless a shared group decides. With the full mask kept, it is the other fixture's mask, with
    // or without 0x80, that settles whether it still meets the dead body.
    EXPECT_EQ(gimmick(kMutantOwner)->getCategoryBits(), 0x80u);
    EXPECT_EQ(gimmick(kMutantOwner)->getMaskBits(), 0xFFFFu) << "its mask is kept";
    EXPECT_TRUE(soundPosted("Mutant_50"));
    if (c.sound != nullptr) {
      EXPECT_TRUE(soundPosted(c.sound));
    }
    if (c.knock != 0.0f) {
      EXPECT_NEAR(gimmick(kMutantOwner)->getLinearVelocity().x, c.knock, 0.5f);
    }
  }
}

TEST_F(MutantTest, ADeadMutantTurnsStaticAtFrame74AndGoesAtTheEndOfItsDeath) {
  buildMutant({{1, 0}});
  mutant().die();
  while (static_cast<int>(anime(kMutantOwner)->getAnimeFrame()) < 74) frame();
  EXPECT_EQ(anime(kMutantOwner)->bodyKind, 1);
  frame();
  EXPECT_EQ(anime(kMutantOwner)->bodyKind, 0);
  ASSERT_NE(gimmick(kMutantOwner)->getBody(), nullptr);
  EXPECT_EQ(gimmick(kMutantOwner)->getBody()->GetType(), b2_staticBody);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_FALSE(gimmick(kMutantOwner)->isEnable());
  EXPECT_TRUE(gimmick(kMutantOwner)->isRemoved());
}

TEST_F(MutantTest, TwoRecordsOnOneMutantFiredInTurnContinueOnePatrol) {
  stcMapGimmick record = mutantRecord({{1, 200}, {2, 300}});
  record.scaleX = -100;
  // Slot 1 has the same action type but no arguments of its own, and a gimmick call starts it
  // through invoker slot 1. The speed of 200 and the width of 300 checked on it below can
  // therefore only come from slot 0.
  record.invokers[1] = tools::invokerSlot(INVOKER_CALL_GIMMICK);
  record.actions[1] = tools::actionSlot(83, {1});
  build({record}, 60, 170);
  // Mirrored by its record: one mirrored motion for both records.
  EXPECT_EQ(actorOf(kMutantOwner).currentMotion, -1010);
  EXPECT_EQ(mutant(0).facing, -1);
  EXPECT_EQ(mutant(1).facing, -1);
  EXPECT_TRUE(mutant(0).running);
  EXPECT_FALSE(mutant(1).running);
  frames(25);
  const clsVector3 home = mutant(0).home;
  const float timer = mutant(0).timer.frame;
  // A run without its object fails and leaves the running record alone.
  EXPECT_FALSE(run(kMutantOwner, INVOKER_CALL_GIMMICK, nullptr, 1));
  EXPECT_TRUE(mutant(0).running);
  ASSERT_TRUE(run(kMutantOwner, INVOKER_CALL_GIMMICK, gimmick(kMutantOwner), 1));
  EXPECT_FALSE(mutant(0).running);
  EXPECT_TRUE(mutant(1).running);
  EXPECT_FLOAT_EQ(mutant(1).home.x, home.x);
  EXPECT_FLOAT_EQ(mutant(1).timer.frame, timer);
  EXPECT_EQ(mutant(1).facing, mutant(0).facing);
  EXPECT_EQ(mutant(1).walkSpeed, 200);
  EXPECT_EQ(mutant(1).patrolWidth, 300);
  // Walked on at one speed: 200 pixels a second.
  const float x = gimmick(kMutantOwner)->getPosition().x;
  frames(10);
  // Ten frames are a sixth of a second, so the distance is 200 / 6 = 33.3 pixels. The direction is
  // left open, because the patrol may be on either of its ways.
  EXPECT_NEAR(std::fabs(gimmick(kMutantOwner)->getPosition().x - x), 200.0f / 6.0f, 2.0f);
}

// ---- the spear ----

class SpearTest : public CreatureFixture {
 protected:
  // The spear at rest (sequence 100) with args, a thrust and a retraction of 5 frames each.
  void buildSpear(std::vector<std::pair<int, int>> args) {
    build({creature(kMutantOwner, 84, std::move(args), 0, 300, 100)});
    actorOf(kMutantOwner).lengths = {{1010, 5}, {1020, 5}};
  }
  // 0 is retracted, 1 thrusting, 2 out and 3 retracting.
  int phase() const { return gimmick(kMutantOwner)->gimmickState; }
  // The phases the spear passes through with their frame counts, over n frames.
  std::vector<std::pair<int, int>> trace(int n) {
    // The list starts with the present phase at a count of 0, and each frame is counted for the
    // phase it ends in. The counts therefore add up to n, and the first entry stays at 0 if the
    // very first frame leaves that phase.
    std::vector<std::pair<int, int>> out{{phase(), 0}};
    for (int i = 0; i < n; ++i) {
      frame();
      if (phase() != out.back().first) {
        out.emplace_back(phase(), 0);
      }
      ++out.back().second;
    }
    return out;
  }
};

TEST_F(SpearTest, AnArmedSpearCyclesThroughItsRetractedThrustOutAndRetractingTimes) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    std::vector<std::pair<int, int>> expected;
  };
  // The first rest is one frame shorter than the later ones, 19 against 20, because the spear was
  // already in phase 0 when counting began, while a later rest also counts the frame that enters
  // it. The counts of each row add up to the 60 frames traced.
  const Case cases[] = {
      {"20 in, 10 out", {{0, 1}, {1, 20}, {2, 10}}, {{0, 19}, {1, 5}, {2, 10}, {3, 5}, {0, 20}, {1, 1}}},
      {"5 in, 30 out", {{0, 1}, {1, 5}, {2, 30}}, {{0, 4}, {1, 5}, {2, 30}, {3, 5}, {0, 5}, {1, 5}, {2, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearStage();
    buildSpear(c.args);
    EXPECT_EQ(phase(), 0);
    EXPECT_EQ(actorOf(kMutantOwner).currentMotion, 1010);
    EXPECT_FLOAT_EQ(anime(kMutantOwner)->getAnimeSpeed(), 0.0f);
    const auto seen = trace(60);
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(SpearTest, AnUnarmedSpearThrustsOnceForEachCall) {
  buildSpear({{0, 0}, {1, 5}, {2, 5}});
  // Argument 0 arms the spear. With 0 the retracted time of 5 frames passes again and again
  // without a thrust.
  EXPECT_EQ(trace(30), (std::vector<std::pair<int, int>>{{0, 30}}));
  ASSERT_TRUE(run(kMutantOwner, INVOKER_CALL_GIMMICK, gimmick(kMutantOwner)));
  // Back at rest it waits for the next call.
  EXPECT_EQ(trace(60), (std::vector<std::pair<int, int>>{{0, 0}, {1, 5}, {2, 5}, {3, 5}, {0, 45}}));
  ASSERT_TRUE(run(kMutantOwner, INVOKER_CALL_GIMMICK, gimmick(kMutantOwner)));
  EXPECT_EQ(trace(5), (std::vector<std::pair<int, int>>{{0, 0}, {1, 5}}));
}

TEST_F(SpearTest, ASpearWithAStartDelayDoesNotThrustBeforeItHasRunOut) {
  // The retracted time is 0, so the 30 frames at rest come from argument 3, the start delay,
  // alone.
  buildSpear({{0, 1}, {1, 0}, {2, 5}, {3, 30}});
  const auto seen = trace(40);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, 0);
  EXPECT_EQ(seen[0].second, 30);
  EXPECT_EQ(seen[1].first, 1);
}

}  // namespace
}  // namespace Tavrin
