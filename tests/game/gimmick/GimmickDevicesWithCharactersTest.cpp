// The devices with the real girl and giant on a stage built from a stage file: the barrel she
// rides, the catapult and the spring that throw her, the crane that carries the giant or what he
// carries, and stages whose devices name partners the file lacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "game/gimmick/GimmickActionsDevice.h"
#include "game/gimmick/GimmickActionsHazard.h"
#include "game/gimmick/GimmickActionsSpring.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/GimmickShape.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "tests/game/character/CharacterTestSupport.h"
#include "tests/game/gimmick/GimmickDeviceTestSupport.h"
#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/GimmickRecordWriter.h"

namespace Tavrin::devicecharactertest {
namespace {

using gimmicktest::boxShape;
using gimmicktest::kStage;
using tools::actionSlot;
using tools::gimmickRecord;
using tools::invokerSlot;

using Args = std::vector<std::pair<int, int>>;
// Local ids of the records that the tests add. buildDevices takes 0 for the map rectangle and 10
// for the floor, so a test's record must use neither.
constexpr int kDevice = 20;
constexpr int kOther = 21;
constexpr int kBox = 22;
constexpr int kAnchor = 23;
constexpr int kSwitch = 24;

// The id the map looks a gimmick up by: local id 20 becomes kStage * 10000 + 20. The water, needle
// and splash records below name partners in this form, the crane's by local id.
int fullId(int localId) { return kStage * 10000 + localId; }

// An animated gimmick (its fake actor shows a 100 x 20 box in `motion`) at (x, y) whose action
// slot 0 (type, args) the trigger slot 0 of `trigger` starts.
stcMapGimmick device(int localId, int x, int y, int type, const Args& args, int trigger = INVOKER_CALL_GIMMICK,
                     int motion = 4) {
  // The base record has body kind 0, so a test whose gimmick has to move sets bodyType itself. A
  // negative type leaves the record without trigger and action, which makes a plain partner such
  // as an anchor, a lever or a wall.
  stcMapGimmick r = gimmicktest::animatedRecord(kStage, localId, x, y);
  r.animeSeq = motion;
  if (type >= 0) {
    r.invokers[0] = invokerSlot(trigger);
    r.actions[0] = actionSlot(type, {0});
    for (const auto& [index, value] : args) r.actions[0].args[index] = value;
  }
  return r;
}

// Puts the real characters on a stage that passes through a written file and the loader, with fake
// actors in place of loaded animations. A test either starts an action directly through runWith,
// which needs no touch and no matching trigger, or goes through the gimmick's own triggers with
// onCharacterCall and onGimmickCall.
class DevicesWithCharactersTest : public chartest::CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    g_mapGimmickFactory = buildMapGimmick;
    // Kept before the replacement below, because the new factory captures this fixture and must
    // not stay installed after it.
    savedActorFactory_ = g_gimmickActorFactory;
    g_gimmickActorFactory = [this] {
      auto actor = std::make_unique<gimmicktest::clsFakeActor>();
      // Added to the fake's own set so that a record can start in motion 1000 and the barrel's
      // later motions 1010, 1020 and 1030 name sequences that exist.
      for (const int motion : {1000, 1010, 1020, 1030, 1100, 1110}) {
        actor->set.sequences.push_back({static_cast<std::uint16_t>(motion), 0});
      }
      // The list only observes: the returned pointer hands the actor to the caller, so an entry is
      // valid no longer than that owner keeps the actor.
      actors.push_back(actor.get());
      return actor;
    };
    gimmicktest::addSoundRows({21, 24, 34, 48, 82, 126, 127, 128, 146, 165, 274, 276});
  }
  void TearDown() override {
    // The base goes first, so the fake factory is still installed during its teardown.
    CharacterFixture::TearDown();
    g_gimmickActorFactory = savedActorFactory_;
  }
  // The stage file: the map rectangle, a floor 4000 wide whose top is at y = 0, and the records.
  void buildDevices(const std::vector<stcMapGimmick>& records) {
    std::vector<stcMapGimmick> all{gimmicktest::wideMapRect(kStage), boxShape(10, -2000, -100, 4000, 100, 0)};
    all.insert(all.end(), records.begin(), records.end());
    // The order matters: the file must exist before its load is asked for, runLoads carries the
    // load out, and only then can setupStage build from the records. init runs last, on the
    // finished stage.
    ASSERT_TRUE(tools::writeStageFile(".", kStage, all, false));
    loadStageGimmicks(kStage, false);
    ASSERT_TRUE(databasetest::runLoads());
    ASSERT_TRUE(map.setupStage(kStage, &girl, &giant, &camera, 0, false));
    map.init();
  }
  // Gives null for an object that is not a clsGimmick, and anime narrows further in the same way.
  // actorOf and action dereference the result unchecked, so they need a gimmick that was built,
  // the latter with an action in slot 0.
  clsGimmick* gimmick(int localId) const { return dynamic_cast<clsGimmick*>(map.findGimmick(fullId(localId))); }
  clsMapGimmick_Anime* anime(int localId) const { return dynamic_cast<clsMapGimmick_Anime*>(gimmick(localId)); }
  // The static_cast holds because the fixture's factory makes nothing but clsFakeActor.
  gimmicktest::clsFakeActor& actorOf(int localId) const {
    return *static_cast<gimmicktest::clsFakeActor*>(anime(localId)->actor());
  }
  clsGimmickAction& action(int localId) const { return *gimmick(localId)->actions()[0]; }
  // The action sees only the trigger kind and the context object, so a test can play a touch or a
  // call by anyone, whatever trigger the record names.
  bool runWith(int localId, int trigger, clsObjectBase* context) {
    return action(localId).run(stcActionRunContext{context, trigger});
  }

  std::vector<gimmicktest::clsFakeActor*> actors;

 private:
  GimmickActorFactory savedActorFactory_;
};

// ---- the barrel ----

TEST_F(DevicesWithCharactersTest, TheGirlGetsIntoTheBarrelAndOutOnlyOnceItIsAlmostStill) {
  buildDevices({device(kDevice, 300, 10, 86, {}, INVOKER_TOUCH_START, 1000)});
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  place(giant, CHARA_TYPE_GIANT, 600.0f, 1.0f, false);
  frames(5);
  clsGimmick* barrel = gimmick(kDevice);
  // True means only that the action ran: the giant's touch is accepted and has no effect on him.
  // Without a context there is nobody to take in, and the run is refused.
  EXPECT_TRUE(runWith(kDevice, INVOKER_TOUCH_START, &giant));
  EXPECT_EQ(giant.carrier_, nullptr) << "the giant does not get in";
  EXPECT_FALSE(runWith(kDevice, INVOKER_TOUCH_START, nullptr));
  EXPECT_TRUE(runWith(kDevice, INVOKER_TOUCH_START, &girl));
  EXPECT_EQ(girl.carrier_, barrel);
  EXPECT_EQ(girl.state_, CHARA_STATE_RIDING);
  EXPECT_EQ(actorOf(kDevice).currentMotion, 1010);
  EXPECT_EQ(sounds.back().what, "se127");
  // Moving, she stays in it; almost still, a touch lets her out where it stands.
  barrel->getBody()->SetType(b2_dynamicBody);
  // Box2D drops a velocity set on a static body, so the body is made dynamic first. She stays in
  // at 2 and may leave at 0.5, so the limit lies between the two.
  barrel->setLinearVelocity(2.0f, 0.0f);
  EXPECT_TRUE(runWith(kDevice, INVOKER_CALL_CHARA, &girl));
  EXPECT_EQ(girl.carrier_, barrel);
  barrel->setLinearVelocity(0.5f, 0.0f);
  EXPECT_TRUE(runWith(kDevice, INVOKER_CALL_CHARA, &girl));
  EXPECT_EQ(girl.carrier_, nullptr);
  EXPECT_FLOAT_EQ(girl.getPosition().x, barrel->getPosition().x);
  EXPECT_EQ(actorOf(kDevice).currentMotion, 1000);
  EXPECT_EQ(sounds.back().what, "se128");
}

TEST_F(DevicesWithCharactersTest, AThrownBarrelRollsAndBreaksOnTheGimmickItRollsInto) {
  stcMapGimmick barrel = device(kDevice, 0, 10, 86, {}, INVOKER_TOUCH_START, 1000);
  barrel.bodyType = 1;
  barrel.categoryBits = 0x21;
  stcMapGimmick wall = device(kOther, 400, 100, -1, {});
  wall.categoryBits = 0x2;
  wall.points[0] = 0;
  buildDevices({barrel, wall});
  // The wall's actor exists only once the stage is built, so its 20 x 200 box is swapped in now.
  // Setting the sequence afterwards makes the gimmick take up the new set.
  actorOf(kOther).set = gimmicktest::boxSet(4, 20, 200);
  anime(kOther)->setAnimeSeq(4);
  place(girl, CHARA_TYPE_GIRL, -600.0f, 1.0f, true);
  frames(3);
  ASSERT_TRUE(runWith(kDevice, kEventActionTrigger, gimmick(kDevice)));  // running
  clsGimmick* b = gimmick(kDevice);
  b->setThrown(true);
  b->setLinearVelocity(6.0f, 0.0f);
  // The standing state is put in by hand beside the thrown mark and the speed, so that the single
  // update below has to make the change to rolling by itself.
  b->gimmickState = BARREL_STANDING;
  action(kDevice).update();
  EXPECT_EQ(b->gimmickState, BARREL_ROLLING);
  EXPECT_EQ(actorOf(kDevice).currentMotion, 1020);
  EXPECT_EQ(anime(kDevice)->rotatable, 1);
  EXPECT_FALSE(b->getBody()->IsFixedRotation());
  EXPECT_EQ(b->getCategoryBits(), 0x05);
  int brokeAt = -1;
  // The wall stands 400 pixels away. At 100 pixels to the metre and 60 frames a second, 6 m/s is
  // 10 pixels a frame, about 40 frames, so 120 leave ample room and still end a run that never
  // meets it.
  for (int i = 1; i <= 120 && brokeAt < 0; ++i) {
    frame();
    if (b->gimmickState == BARREL_BREAKING) brokeAt = i;
  }
  ASSERT_GT(brokeAt, 0) << "it never met the wall";
  EXPECT_EQ(actorOf(kDevice).currentMotion, 1030);
  // The broken barrel changes its category and drops both 0x300 bits from its mask, so it no
  // longer collides as the rolling one did.
  EXPECT_EQ(b->getCategoryBits(), 0x80);
  EXPECT_EQ(b->getMaskBits() & 0x300, 0);
  EXPECT_EQ(anime(kDevice)->bodyKind, 2);
  EXPECT_FLOAT_EQ(b->getPosition().z, girl.getPosition().z - 5.0f);
  // Shown to its end, the broken barrel is gone.
  actorOf(kDevice).keyType = 8;
  // Key type 8 is how the fake actor reports the end of its motion. One frame is enough for the
  // action to see it and remove the gimmick.
  frame();
  EXPECT_FALSE(b->isEnable());
  EXPECT_TRUE(b->isRemoved());
}

TEST_F(DevicesWithCharactersTest, ACalledBarrelBreaksAndLetsTheGirlOut) {
  buildDevices({device(kDevice, 300, 10, 86, {}, INVOKER_CALL_GIMMICK, 1000)});
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(3);
  ASSERT_TRUE(runWith(kDevice, INVOKER_TOUCH_START, &girl));
  ASSERT_EQ(girl.carrier_, gimmick(kDevice));
  EXPECT_TRUE(runWith(kDevice, INVOKER_CALL_GIMMICK, gimmick(kDevice)));
  EXPECT_EQ(gimmick(kDevice)->gimmickState, BARREL_BREAKING);
  EXPECT_EQ(girl.carrier_, nullptr);
  EXPECT_EQ(actorOf(kDevice).currentMotion, 1030);
  // Already breaking: another call changes nothing.
  actorOf(kDevice).currentMotion = 1031;
  // Motion 1031 was planted as a marker: had the second call started the breaking again, it would
  // have put 1030 back.
  EXPECT_TRUE(runWith(kDevice, INVOKER_CALL_GIMMICK, gimmick(kDevice)));
  EXPECT_EQ(actorOf(kDevice).currentMotion, 1031);
}

// ---- the catapult and the spring throw the girl ----

TEST_F(DevicesWithCharactersTest, TheCatapultThrowsTheGirlAwayFromItsFaceInHerThrownState) {
  stcMapGimmick catapult = device(kDevice, 0, -9, 77, {{1, 60}, {2, 60}, {3, 1}}, INVOKER_CALL_GIMMICK, 1000);
  buildDevices({catapult});
  actorOf(kDevice).hitKind = 5;
  place(girl, CHARA_TYPE_GIRL, 0.0f, 2.0f, true);
  frames(10);
  // The throw is for whoever is on the catapult, so contact has to be there before the action is
  // started.
  ASSERT_TRUE(girl.isTouchingObject(gimmick(kDevice)));
  ASSERT_TRUE(runWith(kDevice, INVOKER_CALL_GIMMICK, &giant));
  // Counts the updates so that a catapult that never reaches its throwing state ends the loop
  // after ten and fails the check below.
  int updates = 0;
  while (gimmick(kDevice)->gimmickState != CATAPULT_THROWING && updates++ < 10) action(kDevice).update();
  ASSERT_EQ(gimmick(kDevice)->gimmickState, CATAPULT_THROWING);
  // Reaching the throwing state and throwing are separate steps: the loop stops at the first, and
  // this update does the second.
  action(kDevice).update();
  EXPECT_EQ(girl.state_, CHARA_STATE_THROWN);
  EXPECT_EQ(girl.stateStep_, 0);
  EXPECT_EQ(girl.mainAnime()->getMotion(), -60);
  EXPECT_TRUE(girl.isThrown());
  // The expected velocity comes from the action's own function, so this checks that the girl
  // receives it and not the formula itself.
  const b2Vec2 v = clsGimmickAction_Catapult::throwVelocity(60, 60.0f, 100);
  EXPECT_FLOAT_EQ(girl.getLinearVelocity().x, v.x);
  EXPECT_FLOAT_EQ(girl.getLinearVelocity().y, v.y);
}

TEST_F(DevicesWithCharactersTest, TheGirlOnASpringFiresItWithAJumpAndLandsOnItHarmlessly) {
  buildDevices({device(kDevice, 0, 10, 89, {{2, 400}}, kEventActionTrigger, 1000)});
  actorOf(kDevice).hitKind = 0;
  place(girl, CHARA_TYPE_GIRL, 0.0f, 60.0f, true);
  // She really drops from only 60. The planted height makes the landing count as a fall from 900,
  // which would hurt her on ordinary ground.
  girl.lastGroundY_ = 900;
  ASSERT_TRUE(runWith(kDevice, kEventActionTrigger, gimmick(kDevice)));
  int pressedAt = -1;
  for (int i = 1; i <= 30 && pressedAt < 0; ++i) {
    frame();
    if (gimmick(kDevice)->gimmickState == SPRING_PRESSED) pressedAt = i;
  }
  ASSERT_GT(pressedAt, 0);
  frames(3);
  EXPECT_TRUE(misses.empty()) << "her fall from 900 ends on the spring without harm";
  frames(20);
  EXPECT_EQ(gimmick(kDevice)->gimmickState, SPRING_PRESSED) << "she alone does not fire it";
  // The key is pressed between frames and takes effect in the next one, where the spring has to
  // claim it before her own jump starts.
  press(7);
  frame();
  EXPECT_EQ(gimmick(kDevice)->gimmickState, SPRING_FIRING);
  EXPECT_NE(girl.state_, CHARA_STATE_JUMP_START) << "the spring takes the jump";
}

// ---- the crane and the giant ----

TEST_F(DevicesWithCharactersTest, TheGiantHangsOnTheCraneAndRidesItUp) {
  stcMapGimmick anchor = device(kAnchor, 0, 900, -1, {});
  stcMapGimmick lever = device(kSwitch, 600, 10, -1, {});
  stcMapGimmick hook = device(kDevice, 186, 400, 97, {{0, kSwitch}, {1, kAnchor}, {2, 20}, {3, 700}, {4, 200}, {5, 1}},
                              INVOKER_CALL_CHARA);
  hook.bodyType = 1;
  // The crane's action reads three triggers: the first takes hold and lets go, the third is the
  // lever. The second is unused here but still needs a slot, so it points at an empty trigger.
  hook.invokers[1] = invokerSlot(INVOKER_NONE);
  hook.invokers[2] = invokerSlot(INVOKER_CALL_GIMMICK);
  hook.actions[0].invokerIndex[1] = 1;
  hook.actions[0].invokerIndex[2] = 2;
  buildDevices({anchor, hook, lever});
  // A cast to a reference throws on the wrong action type, so no null check is needed.
  auto& crane = dynamic_cast<clsGimmickAction_Crane&>(action(kDevice));
  ASSERT_EQ(crane.anchor, gimmick(kAnchor));
  place(giant, CHARA_TYPE_GIANT, 186.0f, 1.0f, true);
  frames(5);
  ASSERT_TRUE(gimmick(kDevice)->onCharacterCall(&giant));
  EXPECT_EQ(crane.held, &giant);
  frames(5);
  const float start = giant.getPosition().y;
  EXPECT_NEAR(start, gimmick(kDevice)->getPosition().y - 200.0f, 1.0f) << "he hangs under the hook";
  // The lever: out first (already near its longest), then in.
  ASSERT_TRUE(gimmick(kDevice)->onGimmickCall(gimmick(kSwitch)));
  frames(40);
  ASSERT_TRUE(gimmick(kDevice)->onGimmickCall(gimmick(kSwitch)));
  frames(90);
  EXPECT_FLOAT_EQ(crane.ropeLength, 200.0f);
  // The hook starts near y = 400. On a rope of 200 below the anchor at 900 it hangs at about 700,
  // some 300 higher, so 250 leaves room for swinging.
  EXPECT_GT(giant.getPosition().y, start + 250.0f) << "carried up";
  EXPECT_EQ(giant.getHolder(), gimmick(kDevice));
  // His call again lets him go.
  ASSERT_TRUE(gimmick(kDevice)->onCharacterCall(&giant));
  EXPECT_EQ(crane.held, nullptr);
  EXPECT_EQ(giant.getHolder(), nullptr);
}

TEST_F(DevicesWithCharactersTest, TheGiantCarryingABoxHangsTheBoxOnTheHookInsteadOfHimself) {
  stcMapGimmick anchor = device(kAnchor, 0, 900, -1, {});
  stcMapGimmick hook = device(kDevice, 186, 400, 97, {{1, kAnchor}, {5, 1}}, INVOKER_CALL_CHARA);
  hook.bodyType = 1;
  hook.invokers[1] = invokerSlot(INVOKER_NONE);
  hook.actions[0].invokerIndex[1] = 1;
  stcMapGimmick box = device(kBox, 400, 10, -1, {});
  box.bodyType = 1;
  box.maskBits = 0x2FF;
  buildDevices({anchor, hook, box});
  place(giant, CHARA_TYPE_GIANT, 300.0f, 1.0f, true);
  frames(5);
  giant.lift(gimmick(kBox));
  // Lifting takes several frames and stage 4 is the carrying one. The bound ends the wait if he
  // never gets there.
  for (int i = 0; i < 120 && giant.liftStage_ != 4; ++i) frame();
  ASSERT_EQ(giant.liftStage_, 4) << "the giant never carried the box";
  auto& crane = dynamic_cast<clsGimmickAction_Crane&>(action(kDevice));
  ASSERT_TRUE(gimmick(kDevice)->onCharacterCall(&giant));
  EXPECT_EQ(crane.held, gimmick(kBox));
  // The box changes hands in one call: the giant's lift is over and the hook is its holder, so the
  // two never both claim it.
  EXPECT_EQ(giant.liftStage_, 0);
  EXPECT_EQ(gimmick(kBox)->getHolder(), gimmick(kDevice));
}

// ---- partners the stage file lacks ----

TEST_F(DevicesWithCharactersTest, DevicesWhosePartnersAreMissingReportThemAndTheStagePlaysOn) {
  // A box that falls on the device gives it its touch.
  const auto withFallingBox = [](std::vector<stcMapGimmick> records) {
    // The list was taken by value, so adding the box leaves the caller's records alone.
    stcMapGimmick box = device(kBox, 0, 120, -1, {});
    box.bodyType = 1;
    records.push_back(box);
    return records;
  };
  struct Case {
    const char* name;
    std::vector<stcMapGimmick> records;
    const char* report;
  };
  // Local id 40 is in none of the lists, which makes it the absent partner. Here the first valve
  // exists, so the report has to come from the second. In the next record both valves exist and a
  // further partner, left unnamed, is the absent one.
  stcMapGimmick waterB = device(kDevice, 0, 10, 43, {{0, fullId(kOther)}, {1, fullId(40)}}, INVOKER_NONE);
  stcMapGimmick waterPartner = device(kDevice, 0, 10, 43, {{0, fullId(kAnchor)}, {1, fullId(kAnchor)}}, INVOKER_NONE);
  const Case cases[] = {
      {"the needles' state gimmick",
       withFallingBox({device(kDevice, 0, 10, 55, {{0, 200}, {1, fullId(40)}}, INVOKER_TOUCH_START)}),
       "gimmick != nullptr"},
      {"valve B of the water", {waterB, device(kOther, 300, 10, -1, {})}, "gimmick != nullptr"},
      {"the water's second gimmick", {waterPartner, device(kAnchor, 300, 10, -1, {})}, "gimmick != nullptr"},
      {"the splash's surface", {device(kDevice, 0, 10, 59, {{0, fullId(40)}}, INVOKER_NONE)}, "gimmick != nullptr"},
      {"the pendulum's set-up", withFallingBox({device(kDevice, 0, 10, 90, {{2, 100}, {3, 100}}, INVOKER_TOUCH_START)}),
       "pivotBody != nullptr"},
      {"the crane's switch", {device(kDevice, 0, 300, 97, {{0, 40}}, INVOKER_NONE)}, "gimmick != nullptr"},
      {"the crane's anchor", {device(kDevice, 0, 300, 97, {{1, 40}}, INVOKER_NONE)}, "gimmick != nullptr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The girl leaves before the map is released, and the actor list is emptied because its
    // entries went with the gimmicks of the previous case.
    girl.release();
    map.release();
    actors.clear();
    // Capturing starts before the build, since a partner may be looked up while the stage is set
    // up. The 60 frames below are for devices that look only when the falling box touches them.
    testsupport::DebugCapture capture;
    buildDevices(c.records);
    place(girl, CHARA_TYPE_GIRL, -500.0f, 1.0f, true);
    frames(60);
    EXPECT_NE(capture.text().find(c.report), std::string::npos);
    EXPECT_NEAR(girl.getPosition().y, 0.0f, 2.0f) << "the stage plays on";
  }
}

}  // namespace
}  // namespace Tavrin::devicecharactertest
