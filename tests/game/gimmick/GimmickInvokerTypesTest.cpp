/*
 * Checks how often the gimmick triggers fire, by giving gimmick 10 an action whose delay outlasts
 * the test, so that the length of its queue is the number of firings. One table drives many
 * trigger types frame by frame, mostly with the owner or gimmick 11 as the watched object. Further
 * tests take the slowed timer, the shadow call's mark, the animation triggers and the touch
 * conditions. The table tests release the map and build a new stage for each case, so no queue
 * carries over.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "game/gimmick/GimmickShape.h"
#include "game/world/EffectManager.h"
#include "game/world/TimeChannels.h"
#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tests/game/world/EffectBanksSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::kStage;
using tools::actionSlot;
using tools::gimmickRecord;
using tools::invokerSlot;

// The banks are a member of the fixture, so they stand before a test's body runs and go before the
// base fixture does.
class GimmickInvokerTypesTest : public gimmicktest::GimmickFixture {
 protected:
  // The shadow call's mark is an effect: its set is in its bank.
  animetest::clsEffectBanks effectBanks;
};

// What a case's drive function may act on. The references stay the same for the whole case and
// only frame moves on. owner and watched are the same object when the case watches its owner.
struct stcStimulus {
  clsGimmick& owner;
  clsGimmick& watched;  // gimmick 11, or the owner for triggers that watch themselves
  clsCharacter& girl;
  clsCharacter& giant;
  // Equals the number of updates already done, so a change made at frame 2 comes after two updates
  // have seen the old state.
  int frame;  // 0 before the first update
};

// One row of the table. drive runs frames + 1 times, so a row that indexes a list by frame has to
// guard the last call. A row with frames = 0 gets one call and no update, which suits triggers
// that answer a call at once.
struct InvokerCase {
  const char* name;
  int type;
  std::vector<std::pair<int, int>> args;  // index, value
  // Written after args, so it replaces an args[0] given in the row.
  bool watchOther;                        // args[0] = 11
  int frames;
  std::function<void(stcStimulus&)> drive;  // before each update (and once more, frame = frames, after)
  // The total over the whole case. It tells triggers that fire once on a change from those that
  // fire again while a condition lasts.
  int fires;
};

std::vector<InvokerCase> cases() {
  const auto call = [](std::function<bool(stcStimulus&)> f) {
    // f is copied into the returned function because the parameter is gone by the time a case
    // runs. Its result is dropped: only the queue decides the case.
    return [f](stcStimulus& s) {
      if (s.frame == 0) f(s);
    };
  };
  const auto states = [](std::vector<int> list, bool ofWatched) {
    // Sets one state per frame and then leaves the last one standing, so the extra call after the
    // final update changes nothing.
    return [list, ofWatched](stcStimulus& s) {
      if (s.frame < static_cast<int>(list.size())) (ofWatched ? s.watched : s.owner).gimmickState = list[s.frame];
    };
  };
  // Some counts traced: the states 3, 3, 4, 3, 3, 3 enter 3 at frames 0 and 3, so two firings. A
  // timer of 3 needs 3 updates and one for the stop, so 10 updates hold two rounds of 4. Angles
  // are given in hundredths: 0.5 lies within 0 to 100 and fires at each of 3 updates, while 1.5 is
  // 150 and does not.
  return {
      {"Call_Light",
       INVOKER_CALL_LIGHT,
       {},
       false,
       0,
       call([](stcStimulus& s) { return s.owner.onLightHit(0, 0); }),
       1},
      {"Call_Shadow of the wanted value",
       INVOKER_CALL_SHADOW,
       {{0, 3}},
       false,
       0,
       call([](stcStimulus& s) { return s.owner.onShadowHit(0, 3); }),
       1},
      {"Call_Shadow of another value",
       INVOKER_CALL_SHADOW,
       {{0, 3}},
       false,
       0,
       call([](stcStimulus& s) { return s.owner.onShadowHit(0, 4); }),
       0},
      {"Call_Gimmick with the wanted colour",
       INVOKER_CALL_GIMMICK,
       {{0, 2}},
       false,
       0,
       call([](stcStimulus& s) { return s.owner.onGimmickCall(&s.watched); }),
       1},
      {"Call_Gimmick with another colour",
       INVOKER_CALL_GIMMICK,
       {{0, 1}},
       false,
       0,
       call([](stcStimulus& s) { return s.owner.onGimmickCall(&s.watched); }),
       0},
      {"Call_Chara by the wanted character",
       INVOKER_CALL_CHARA,
       {{0, 1}},
       false,
       0,
       call([](stcStimulus& s) { return s.owner.onCharacterCall(&s.giant); }),
       1},
      {"Call_Chara by the other character",
       INVOKER_CALL_CHARA,
       {{0, 1}},
       false,
       0,
       call([](stcStimulus& s) { return s.owner.onCharacterCall(&s.girl); }),
       0},
      {"Call_Demo", INVOKER_CALL_DEMO, {}, false, 0, call([](stcStimulus& s) { return s.owner.onDemoCall(); }), 1},
      {"ChangeState becomes 3, stays, leaves and comes back",
       INVOKER_CHANGE_STATE,
       {{1, 3}},
       true,
       6,
       states({3, 3, 4, 3, 3, 3}, true),
       2},
      {"ChangeState never becomes 3", INVOKER_CHANGE_STATE, {{1, 3}}, true, 4, states({1, 2, 4, 5}, true), 0},
      {"ChangeState leaves 3", INVOKER_CHANGE_STATE, {{2, 3}}, false, 4, states({3, 3, 5, 5}, false), 1},
      {"Rotate within the range",
       INVOKER_ROTATE,
       {{1, 0}, {2, 100}},
       false,
       3,
       [](stcStimulus& s) { s.owner.setAngle(0.5f, false, true); },
       3},
      {"Rotate outside the range",
       INVOKER_ROTATE,
       {{1, 0}, {2, 100}},
       false,
       3,
       [](stcStimulus& s) { s.owner.setAngle(1.5f, false, true); },
       0},
      {"Timer of 3 frames", INVOKER_TIMER, {{0, 3}}, false, 10, nullptr, 2},
      {"ChangeFlag while its flag is set",
       INVOKER_CHANGE_FLAG,
       {},
       false,
       6,
       [](stcStimulus& s) {
         // The test makes flag 700 a required flag of this trigger. While it is set, six updates
         // give three firings, not one for each update.
         if (s.frame == 0) setFlag(700, 1);
       },
       3},
      {"ChangeFlag while its flag is clear", INVOKER_CHANGE_FLAG, {}, false, 6, nullptr, 0},
      {"ChangeColor becomes 2",
       INVOKER_CHANGE_COLOR,
       {{1, 2}},
       true,
       4,
       [](stcStimulus& s) {
         // Colour 2 is entered at frame 1 and merely kept at frame 2, so there is one firing.
         const int colours[] = {1, 2, 2, 1};
         // Without the bound, the extra call with frame = 4 would read past the four colours.
         if (s.frame < 4) s.watched.setColor(colours[s.frame], 0, false);
       },
       1},
      {"Destroy when the watched object is disabled",
       INVOKER_DESTROY,
       {},
       true,
       4,
       [](stcStimulus& s) {
         // Two updates pass first with the object enabled, so the trigger has seen the state that
         // it is to notice the end of.
         if (s.frame == 2) s.watched.setEnable(false);
       },
       1},
      {"Destroy ignores an object marked disabled",
       INVOKER_DESTROY,
       {},
       true,
       4,
       [](stcStimulus& s) {
         // The disabled mark is separate from being enabled, and this trigger looks only at the
         // latter.
         if (s.frame == 2) s.watched.setDisable(true);
       },
       0},
      {"Lift when the watched object is held",
       INVOKER_LIFT,
       {},
       true,
       4,
       [](stcStimulus& s) {
         // The same mark that Destroy ignores is what this trigger takes as the sign of being
         // held.
         if (s.frame == 2) s.watched.setDisable(true);
       },
       1},
      {"Throw when the watched object is thrown",
       INVOKER_THROW,
       {},
       true,
       4,
       [](stcStimulus& s) {
         // The object stays thrown for the rest of the case, so the single firing shows that the
         // change counts and not the state.
         if (s.frame == 2) s.watched.setThrown(true);
       },
       1},
      {"WaterCount rising over 50",
       INVOKER_WATER_COUNT,
       {{0, 50}},
       false,
       3,
       [](stcStimulus& s) {
         // 40 to 55 passes the limit of 50 and fires. 60 is already beyond it and does not fire
         // again.
         const int counts[] = {40, 55, 60};
         s.owner.setColor(2, 0, false);
         if (s.frame < 3) s.owner.setWaterCount(counts[s.frame]);
       },
       1},
      {"WaterCount falling to 10",
       INVOKER_WATER_COUNT,
       {{1, 10}},
       false,
       3,
       [](stcStimulus& s) {
         // 30 to 10 reaches the limit, so equality is enough. 5 is already past it and adds
         // nothing.
         const int counts[] = {30, 10, 5};
         if (s.frame < 3) s.owner.setWaterCount(counts[s.frame]);
       },
       1},
      {"Move by half a pixel while moving",
       INVOKER_MOVE,
       {{1, 5}, {3, -1}, {6, 1}},
       true,
       4,
       [](stcStimulus& s) {
         // The object goes to 0.5, 1.0, 1.5 and 2.0. Each step is exactly the wanted half pixel
         // and fires, so the limit itself counts as moving.
         s.watched.setPosition(clsVector3{0.5f * static_cast<float>(s.frame + 1), 0.0f, 0.0f, 1.0f}, false);
       },
       4},
      {"Move starts and stops once each",
       INVOKER_MOVE,
       {{1, 5}, {5, 1}, {7, 1}},
       true,
       6,
       [](stcStimulus& s) {
         // It stands for two updates, moves to 20 and 30, then stands again: one start and one
         // stop make the two firings.
         if (s.frame >= 2 && s.frame < 4) s.watched.setPosition(clsVector3{10.0f * s.frame, 0, 0, 1}, false);
       },
       2},
      {"ChangeBookState becomes 1",
       INVOKER_CHANGE_BOOK_STATE,
       {{1, 1}},
       true,
       4,
       [](stcStimulus& s) {
         // The state is never taken back, so only the update after the change fires.
         if (s.frame == 1) s.watched.bookState = 1;
       },
       1},
      {"Velocity at rest below 1 m/s", INVOKER_VELOCITY, {{1, 100}}, true, 3, nullptr, 3},
      {"Velocity above 1 m/s at rest", INVOKER_VELOCITY, {{3, 100}}, true, 3, nullptr, 0},
      {"LightTouching never fires",
       INVOKER_LIGHT_TOUCHING,
       {},
       false,
       3,
       call([](stcStimulus& s) { return s.owner.onLightHit(0, 0); }),
       0},
  };
}

TEST_F(GimmickInvokerTypesTest, EachTypeFiresUnderItsConditionsAndNotOtherwise) {
  for (const InvokerCase& c : cases()) {
    SCOPED_TRACE(c.name);
    // Flags live in the save data, so without this the flag 700 set by one case would make the
    // clear-flag case fire.
    resetSaveData();
    map.release();
    stcMapGimmick owner = gimmickRecord(kStage, 10, 0);
    owner.invokers[0] = invokerSlot(c.type);
    for (const auto& [index, value] : c.args) owner.invokers[0].args[index] = value;
    if (c.watchOther) owner.invokers[0].args[0] = 11;
    if (c.type == INVOKER_CHANGE_FLAG) owner.invokers[0].requiredFlags[0] = 700;
    // Every firing queues one request of an action that waits longer than any test.
    owner.actions[0] = actionSlot(0, {0});
    owner.actions[0].delay = 100000;
    buildStageInMemory({owner, gimmickRecord(kStage, 11, 0)});
    clsGimmick* g = gimmick(10);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->invokers().size(), 1u);
    // Triggers that watch themselves get the owner in both places, so a drive function can use
    // watched or owner alike.
    stcStimulus s{*g, c.watchOther ? *gimmick(11) : *g, girl, giant, 0};
    // The count goes one past the last update. This gives rows without updates their single call,
    // and frame() is held back in that last round.
    for (int f = 0; f <= c.frames; ++f) {
      s.frame = f;
      if (c.drive) c.drive(s);
      if (f < c.frames) frame();
    }
    EXPECT_EQ(g->actions()[0]->queuedCount(), static_cast<std::size_t>(c.fires));
  }
}

TEST_F(GimmickInvokerTypesTest, ATimerCountsTheGimmicksTimeChannel) {
  stcMapGimmick owner = gimmickRecord(kStage, 10, 0);
  owner.invokers[0] = invokerSlot(INVOKER_TIMER);
  owner.invokers[0].args[0] = 4;
  owner.actions[0] = actionSlot(0, {0});
  owner.actions[0].delay = 100000;
  buildStageInMemory({owner});
  // A factor of 2 halves the pace, so a larger factor means slower time. The channel is changed
  // after the build and before the first update.
  g_timeChannels[TIME_CHANNEL_B].factor = 2.0f;
  // A round takes nine updates, so two end by the 18th and a third would need 27: twenty updates
  // give two firings.
  for (int i = 0; i < 20; ++i) frame();
  // Four frames at half pace take eight updates, the stop one more.
  EXPECT_EQ(gimmick(10)->actions()[0]->queuedCount(), 2u);
}

// The shadow call's mark is an effect of the screen, not of the world: it stays at the screen's middle
// as the view moves.
TEST_F(GimmickInvokerTypesTest, AShadowCallShowsItsMarkOnTheScreenOnlyWhileTheOwnerHasItsSecondBody) {
  stcMapGimmick owner = gimmickRecord(kStage, 10, 0);
  owner.invokers[0] = invokerSlot(INVOKER_CALL_SHADOW);
  buildStageInMemory({owner});
  clsGimmick* g = gimmick(10);
  auto* shadow = dynamic_cast<clsGimmickInvoker_Call_Shadow*>(g->invokers()[0].get());
  ASSERT_NE(shadow, nullptr);
  // An update without a second body comes first, to show that the trigger alone puts up no mark.
  frame();
  EXPECT_FALSE(shadow->effectShown);
  EXPECT_FALSE(getEffectManager().exists(shadow->effect.handle));
  // The body is made in the map's own world and handed to the gimmick. The trigger notices it only
  // at the next update.
  g->setSubBody(objecttest::makeBody(map.ownWorld(), b2_staticBody));
  frame();
  ASSERT_TRUE(shadow->effectShown);
  // Copied because the handle is needed after the owner is disabled, to ask whether that very
  // effect is gone.
  const int handle = shadow->effect.handle;
  EXPECT_TRUE(getEffectManager().exists(handle));
  frame();
  EXPECT_EQ(shadow->effect.handle, handle);  // one mark, kept
  // The mark stands on the screen, at its middle, wherever the view goes.
  const clsAnimeActor* actor = getEffectManager().findActor(handle);
  ASSERT_TRUE(actor != nullptr && actor->currentPlayer() != nullptr);
  // A reference to the running player, not a copy, so the positions read below are those after
  // each effect update.
  const Dovk::Mirrow::CGraAnmPlayer& mark = *actor->currentPlayer();
  animetest::clsFixedCamera camera;
  // The replacement camera is a local object, so the global pointer must be put back before the
  // test ends. The loop uses checks that do not return early, which keeps that line reachable.
  clsMapCamera* const savedCamera = g_mapCamera;
  g_mapCamera = &camera;
  for (const float viewX : {0.0f, 300.0f, -500.0f}) {
    SCOPED_TRACE(viewX);
    camera.view = clsVector3{viewX, 120.0f, -50.0f, 1.0f};
    getEffectManager().update();
    EXPECT_FLOAT_EQ(mark.posX_, 0.0f);
    EXPECT_FLOAT_EQ(mark.posY_, 0.0f);
  }
  g_mapCamera = savedCamera;
  // Disabling the owner takes the mark away at once: no frame runs before the checks.
  g->setEnable(false);
  EXPECT_FALSE(shadow->effectShown);
  EXPECT_FALSE(getEffectManager().exists(handle));
  // The test made this body, so it ends it here, while the map's world still stands.
  g->destroySubBody();
}

TEST_F(GimmickInvokerTypesTest, AnAnimeTriggerWatchesTheAnimatedGimmicksMotionAndFrame) {
  struct AnimeCase {
    const char* name;
    std::vector<std::pair<int, int>> args;
    int keyType;
    bool fires;
  };
  // Argument 1 is the motion, 4 asks for the end of the motion and 5 is an upper bound on the
  // frame. The bound is strict: the watched gimmick is at its start, which is below 100 but not
  // below 0. Key type 8 makes the fake actor report its end.
  const AnimeCase animeCases[] = {
      {"motion matches", {{1, 4}}, 0, true},
      {"other motion", {{1, 5}}, 0, false},
      {"waits for the end that is not there", {{1, 4}, {4, 1}}, 0, false},
      {"at the end", {{1, 4}, {4, 1}}, 8, true},
      {"frame below 100", {{5, 100}}, 0, true},
      {"frame not below 0", {{5, 0}}, 0, false},
  };
  for (const AnimeCase& c : animeCases) {
    SCOPED_TRACE(c.name);
    map.release();
    // The released gimmicks took their actors along, so the old pointers must go before the new
    // stage adds its own.
    actors.clear();
    stcMapGimmick watched = gimmicktest::switchRecord(11, 0, 0);
    stcMapGimmick owner = gimmickRecord(kStage, 10, 0);
    owner.invokers[0] = invokerSlot(INVOKER_ANIME);
    owner.invokers[0].args[0] = 11;
    for (const auto& [index, value] : c.args) owner.invokers[0].args[index] = value;
    owner.actions[0] = actionSlot(0, {0});
    owner.actions[0].delay = 100000;
    buildStageInMemory({owner, watched});
    // Only the watched gimmick is animated, so actors[0] is surely its actor and not the owner's.
    ASSERT_EQ(actors.size(), 1u);
    // Set before the first update, since the case allows the trigger a single look.
    actors[0]->keyType = c.keyType;
    frame();
    EXPECT_EQ(gimmick(10)->actions()[0]->queuedCount(), c.fires ? 1u : 0u);
  }
}

TEST_F(GimmickInvokerTypesTest, AnAnimeTriggerWatchesACharactersMainAnimation) {
  struct CharacterCase {
    const char* name;
    int motion;
    bool fires;
  };
  const CharacterCase cases[] = {{"the girl plays the motion", 4000, true}, {"another motion", 10, false}};
  for (const CharacterCase& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    stcMapGimmick owner = gimmickRecord(kStage, 10, 0);
    owner.invokers[0] = invokerSlot(INVOKER_ANIME);
    owner.invokers[0].args[0] = -1;  // the girl
    owner.invokers[0].args[1] = 4000;
    owner.actions[0] = actionSlot(0, {0});
    owner.actions[0].delay = 100000;
    buildStageInMemory({owner});
    // The motion starts after the build and before the only frame, so the trigger's first look
    // already finds it.
    girl.playMotion(c.motion);
    frame();
    EXPECT_EQ(gimmick(10)->actions()[0]->queuedCount(), c.fires ? 1u : 0u);
  }
}

// Each case drops one or both characters on a switch and counts the firings of its touch trigger,
// so a condition is judged at the moment of landing.
TEST_F(GimmickInvokerTypesTest, TouchConditionsOnTheCharacters) {
  struct TouchCase {
    const char* name;
    std::vector<std::pair<int, int>> args;
    bool girlOn;
    bool giantOn;
    bool giantEnabled;
    int fires;               // Touch_Start firings
    float girlSpeed = 0.0f;  // metres per second, towards the switch's middle
  };
  // Argument 0 = 1 admits characters. Argument 11 narrows them: 0 is the girl, 2 wants both, 3
  // wants one alone. With both on it under 2, each landing fires, hence two. A disabled giant is
  // not waited for. At 60 frames a second, 1.8 m/s is 0.03 m or 3 pixels a frame.
  const TouchCase touchCases[] = {
      {"girl only, the girl", {{0, 1}, {11, 0}}, true, false, true, 1},
      {"girl only, the giant", {{0, 1}, {11, 0}}, false, true, true, 0},
      {"both, girl alone", {{0, 1}, {11, 2}}, true, false, true, 0},
      {"both, girl alone while the giant is disabled", {{0, 1}, {11, 2}}, true, false, false, 1},
      {"both, both on it (each fires)", {{0, 1}, {11, 2}}, true, true, true, 2},
      {"alone, both on it", {{0, 1}, {11, 3}}, true, true, true, 0},
      {"plain objects only", {{0, 0}}, true, false, true, 0},
      {"landing straight down is no sideways push", {{0, 1}, {12, 16}}, true, false, true, 0},
      {"landing while moving 3 pixels a frame sideways", {{0, 1}, {12, 16}}, true, false, true, 1, 1.8f},
      {"landing too fast for an upper bound of 1 pixel", {{0, 1}, {9, 8}}, true, false, true, 0, 1.8f},
  };
  for (const TouchCase& c : touchCases) {
    SCOPED_TRACE(c.name);
    // The characters leave before the map is released, and are placed again on the new one.
    girl.release();
    giant.release();
    map.release();
    stcMapGimmick floor = gimmicktest::switchRecord(10, 0, 0);
    floor.invokers[0] = invokerSlot(INVOKER_TOUCH_START);
    for (const auto& [index, value] : c.args) floor.invokers[0].args[index] = value;
    floor.actions[0] = actionSlot(0, {0});
    floor.actions[0].delay = 100000;
    buildStageInMemory({floor});
    // Both land together; one that stays off the switch is placed far away.
    placeCharacter(girl, c.girlOn ? -25.0f - c.girlSpeed * 10.0f : 500.0f, 40.0f);
    // Set after placing, which gives her the body. At 1.8 she starts at -25 - 18 = -43, so her
    // drift carries her towards the middle and not off the switch.
    girl.getBody()->SetLinearVelocity(b2Vec2(c.girlSpeed, 0.0f));
    placeCharacter(giant, c.giantOn ? 25.0f : -500.0f, 40.0f);
    // Comes after the placing, so that the disabled giant is on the stage and simply not counted.
    giant.setEnable(c.giantEnabled);
    // Enough frames for a fall from 40 to end on the switch. The queue keeps its requests, so the
    // exact frame of the landing does not matter.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(gimmick(10)->actions()[0]->queuedCount(), static_cast<std::size_t>(c.fires));
  }
}

// A gimmick box falls onto a gimmick slab whose Touch_Start trigger asks things of the toucher
// gimmick and of the slab itself; each firing queues one request of a waiting action.
TEST_F(GimmickInvokerTypesTest, TouchConditionsOnGimmickTouchersAndOnTheOwner) {
  // The defaults describe a solid toucher, an owner that is not thrown and no flags, so a row
  // names only what differs.
  struct TouchCase {
    const char* name;
    std::vector<std::pair<int, int>> args;
    int fires;
    bool sensorToucher = false;
    bool ownerThrown = false;
    std::vector<int> flags = {};
  };
  // The toucher can be named by local or by full id. Of the flags 3100, 3198 and 3199 the last is
  // not counted, so the third flag row reaches two of the three it asks for. An owner-thrown
  // argument of 0 does not demand that the owner be at rest, it asks nothing.
  const TouchCase touchCases[] = {
      {"the toucher's local id", {{TOUCH_ARG_RECORD_ID, 11}}, 1},
      {"the toucher's full id", {{TOUCH_ARG_RECORD_ID, kStage * 10000 + 11}}, 1},
      {"another gimmick's id", {{TOUCH_ARG_RECORD_ID, 12}}, 0},
      {"the toucher's material", {{TOUCH_ARG_MATERIAL, 5}}, 1},
      {"another material", {{TOUCH_ARG_MATERIAL, 6}}, 0},
      {"not the toucher's material", {{TOUCH_ARG_NOT_MATERIAL, 5}}, 0},
      {"not another material", {{TOUCH_ARG_NOT_MATERIAL, 6}}, 1},
      {"two counted flags of two", {{TOUCH_ARG_FLAG_COUNT, 2}}, 1, false, false, {3100, 3198}},
      {"two counted flags of three", {{TOUCH_ARG_FLAG_COUNT, 3}}, 0, false, false, {3100, 3198, 3199}},
      {"the owner's colour", {{TOUCH_ARG_OWNER_COLOUR, 2}}, 1},
      {"another owner colour", {{TOUCH_ARG_OWNER_COLOUR, 1}}, 0},
      {"a thrown owner, not thrown", {{TOUCH_ARG_OWNER_THROWN, 1}}, 0},
      {"a thrown owner, thrown", {{TOUCH_ARG_OWNER_THROWN, 1}}, 1, false, true},
      {"a thrown owner not asked", {{TOUCH_ARG_OWNER_THROWN, 0}}, 1},
      {"a sensor toucher", {}, 1, true},
      {"a sensor toucher, sensors refused", {{TOUCH_ARG_NO_SENSORS, 1}}, 0, true},
      {"a solid toucher, sensors refused", {{TOUCH_ARG_NO_SENSORS, 1}}, 1},
  };
  for (const TouchCase& c : touchCases) {
    SCOPED_TRACE(c.name);
    resetSaveData();
    map.release();
    // Flags are set after the save data is reset, which would wipe them, and before the stage is
    // built.
    for (const int flag : c.flags) setFlag(flag, 1);
    stcMapGimmick slab = gimmickRecord(kStage, 10, MAP_GIMMICK_KIND_SHAPE, -100, 0);
    slab.shapeType = SHAPE_TYPE_BOX;
    tools::setPoint(slab, 1, 200, 20);
    slab.bodyType = 0;
    slab.invokers[0] = invokerSlot(INVOKER_TOUCH_START);
    for (const auto& [index, value] : c.args) slab.invokers[0].args[index] = value;
    slab.actions[0] = actionSlot(0, {0});
    slab.actions[0].delay = 100000;
    stcMapGimmick box = gimmickRecord(kStage, 11, MAP_GIMMICK_KIND_SHAPE, -10, 60);
    box.shapeType = SHAPE_TYPE_BOX;
    tools::setPoint(box, 1, 20, 20);
    // Kind 3 makes the box a sensor and kind 1 a solid body. Both fall, so the two differ only in
    // what the trigger makes of the contact.
    box.bodyType = c.sensorToucher ? 3 : 1;
    box.material = 5;
    // Gimmick 12 really exists, so the row that names it fails on the wrong toucher and not on an
    // unknown id.
    buildStageInMemory({slab, box, gimmickRecord(kStage, 12, 0)});
    ASSERT_NE(gimmick(10)->getBody(), nullptr);
    for (int i = 0; i < 60; ++i) {
      // Set again before each frame, so the owner is in the wanted state at whichever frame the
      // box arrives.
      gimmick(10)->setThrown(c.ownerThrown);
      frame();
    }
    EXPECT_EQ(gimmick(10)->actions()[0]->queuedCount(), static_cast<std::size_t>(c.fires));
  }
}

}  // namespace
}  // namespace Tavrin
