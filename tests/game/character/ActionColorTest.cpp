// The colour exchange on the girl standing on stage 101 with a colourless block as her partner:
// the charge under Square, the direct swap without a scene, and a scene of the tests' own run
// through the characters' hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/MapGimmickRecord.h"
#include "game/character/ActionColor.h"
#include "game/framework/SaveData.h"
#include "game/world/Map.h"
#include "game/world/particle/ParticleEmitter.h"
#include "game/world/particle/ParticleManager.h"

#include "tests/game/character/ActionTestSupport.h"
#include "tests/game/character/CharacterTestSupport.h"

namespace Tavrin {
namespace {

using actiontest::stcValues;
using chartest::CharacterFixture;

// Checks the colour exchange action in two ways: tests either step an action from createAction by
// hand with update, or give it to the girl with startAction and run whole frames. SetUp leaves the
// girl with colour 2 and her partner with colour 1, so a swap shows as the two values trading
// places. Without a scene the swap completes inside one update. After useScene the hook supplies a
// clsFakeScene instead, which a test steers through running and mainRunning while its calls are
// counted in the fixture's sceneLog.
constexpr int kStage = 101;
// Stage number times 10000 plus a number within the stage, here 1010020.
constexpr int kPartnerId = kStage * 10000 + 20;
constexpr int kSquare = 6;
constexpr int kPartnerKind = 22;

// A bodiless object of the record's colour that lets the girl exchange colour with it.
class clsPartner : public maptest::clsTestGimmick {
 public:
  std::uint16_t getMaskBits() const override { return 0x100; }
};

// Builds the partner for records of kind 22 and passes other kinds on to the shared stage builder,
// so the rest of the stage is built as usual. The object is constructed in the caller's memory
// when some is given, otherwise on the heap.
clsMapGimmick* buildGimmick(const stcMapGimmick* record, clsMap* map, void* memory) {
  if (record->kind != kPartnerKind) return chartest::buildStageGimmick(record, map, memory);
  auto* g = memory != nullptr ? new (memory) clsPartner() : new clsPartner();
  g->init(map);
  g->record_ = record;
  g->stageMask_ = record->linkGroup;
  g->setLayer(record->layer, false);
  // Record positions have the opposite sign to world positions: posX -600 and posY -100 put the
  // partner at x 600, y 100.
  g->setPositionValue(clsVector3{-static_cast<float>(record->posX), -static_cast<float>(record->posY), 0.0f, 1.0f});
  g->setColor(record->color, 0, true);
  return g;
}

// A scene that runs until the test ends it, with the objects and emitters the test gives it.
struct stcSceneLog {
  // The counts live outside the scene and add up over all scenes started in one test, so they can
  // be read whatever has become of the scene itself.
  int updates = 0;
  int stops = 0;
  std::vector<int> forgotten;
};

// Stands in for a real colour scene. It does nothing over time by itself: update only counts, and
// the two running flags change only through stop or when a test writes them.
class clsFakeScene : public clsColorScript {
 public:
  explicit clsFakeScene(stcSceneLog& log) : log_(log) {}
  void update() override { ++log_.updates; }
  void stop() override {
    ++log_.stops;
    running = mainRunning = false;
  }
  bool isRunning() const override { return running; }
  bool isMainRunning() const override { return mainRunning; }
  // An unknown id and a forgotten one both give null, since forgetObject keeps the key and clears
  // its pointer.
  clsObject* findObject(int id) const override {
    const auto found = objects.find(id);
    return found == objects.end() ? nullptr : found->second;
  }
  void forgetObject(int id) override {
    log_.forgotten.push_back(id);
    objects[id] = nullptr;
  }
  std::vector<int> emitterHandles() const override { return handles; }

  bool running = true;
  bool mainRunning = true;
  std::map<int, clsObject*> objects;
  std::vector<int> handles;

 private:
  stcSceneLog& log_;
};

class ActionColorTest : public CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    for (int id : {8, 9, 10, 11, 295, 296}) {
      stcSeString se{};
      se.id = id;
      std::snprintf(se.eventName, sizeof se.eventName, "se%d", id);
      g_dbTables.seStrings.push_back(se);
    }
    // The new entries are appended at the end, so the table is sorted again to keep it ordered by
    // id.
    std::sort(g_dbTables.seStrings.begin(), g_dbTables.seStrings.end(),
              [](const stcSeString& a, const stcSeString& b) { return a.id < b.id; });
    // The hooks are global, so they are copied before the first one is replaced; TearDown puts the
    // copy back.
    savedHooks_ = g_characterHooks;
    g_characterHooks.setHudDimmed = [this](bool dimmed) { huds.push_back(dimmed); };
    // Flag 901 permits the colour action; with it at 0 the action ends on its first update.
    setFlag(901, 1);
    // The factory must be in place before buildStage, which creates the partner from its record.
    g_mapGimmickFactory = buildGimmick;
    stcMapGimmick partner = maptest::makeGimmickRecord(kPartnerId, kStage);
    partner.kind = kPartnerKind;
    partner.posX = -600;
    partner.posY = -100;
    partner.args[0] = 40;
    partner.args[1] = 40;
    partner.color = 1;
    buildStage({partner});
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    frames(20);
    girl.setColor(2, 0, true);
    partner_ = map.findGimmick(kPartnerId);
    ASSERT_NE(partner_, nullptr);
    ASSERT_TRUE(girl.canExchangeColor(partner_));
  }
  void TearDown() override {
    // The manager is shared between tests, so emitters made by a test are destroyed here rather
    // than left behind.
    for (int handle : emitters) getParticleManager().destroyEmitter(handle);
    g_characterHooks = savedHooks_;
    CharacterFixture::TearDown();
  }

  // The scene the hook hands out, remembered with the objects it was started with.
  void useScene() {
    g_characterHooks.startColorScript = [this](clsObject* receiver, clsObject* giver) {
      started.push_back({receiver, giver});
      auto made = std::make_shared<clsFakeScene>(sceneLog);
      made->objects = {{2, receiver}, {3, giver}};
      // The handles are copied when the scene starts, so a test has to fill sceneHandles before
      // the update that starts it.
      made->handles = sceneHandles;
      // Only a plain pointer is kept; the returned shared pointer owns the scene, so this one must
      // not be used after the action has let go of it.
      scene = made.get();
      return made;
    };
  }

  std::vector<std::string> soundsPosted() const {
    std::vector<std::string> out;
    for (const chartest::stcSoundCall& s : sounds) out.push_back(s.what);
    return out;
  }

  clsObject* partner_ = nullptr;
  std::vector<bool> huds;
  std::vector<std::pair<clsObject*, clsObject*>> started;
  stcSceneLog sceneLog;
  clsFakeScene* scene = nullptr;
  std::vector<int> emitters;
  std::vector<int> sceneHandles;

 private:
  stcCharacterHooks savedHooks_;
};

using Strings = std::vector<std::string>;

TEST_F(ActionColorTest, SquareChargesOnItsThirdUpdateAndItsReleaseExchangesWithTheSelectedPartner) {
  struct Case {
    const char* what;
    int held;
    bool partner;
    Strings sounds;
    std::vector<bool> huds;
    bool swapped;
  };
  const Case cases[] = {
      {"a short press exchanges without a charge", 2, true, {"se11"}, {}, true},
      {"a long press charges once", 10, true, {"se295", "se10", "se11"}, {true, false}, true},
      {"no partner after a charge", 10, false, {"se295", "se10"}, {true, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    girl.setColor(2, 0, true);
    partner_->setColor(1, 0, true);
    // The previous case ends with the block set and another state, so both are put back before the
    // next action is created.
    girl.colorActionBlocked_ = false;
    girl.state_ = CHARA_STATE_STANDING;
    sounds.clear();
    huds.clear();
    // With no partner passed in, the action begins at the charge step; a given partner makes it
    // begin at the exchange step.
    std::shared_ptr<clsAction> action = createAction(&girl, ACTION_COLOR, 0, nullptr, nullptr);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->step_, COLOR_STEP_CHARGE);
    holdButton(kSquare, true);
    for (int i = 0; i < c.held; ++i) {
      ASSERT_FALSE(action->update(0)) << i;
    }
    // Two held updates stay below the charge, which comes on the third: that case expects no se295
    // or se10 and no HUD change, while ten updates give them just once.
    if (c.held >= 3) {
      EXPECT_EQ(std::abs(girl.mainAnime()->getMotion()), 40) << "the charge pose";
    }
    holdButton(kSquare, false);
    // The target is set before the releasing update because that update reads it. With null the
    // colours stay 2 and 1, yet the cool-down still starts.
    girl.targetObject_ = c.partner ? partner_ : nullptr;
    EXPECT_TRUE(action->update(0)) << "without a scene the action ends with the release";
    EXPECT_EQ(soundsPosted(), c.sounds);
    EXPECT_EQ(huds, c.huds);
    EXPECT_EQ(girl.getColor(), c.swapped ? 1 : 2);
    EXPECT_EQ(partner_->getColor(), c.swapped ? 2 : 1);
    EXPECT_TRUE(girl.colorActionBlocked_) << "the cool-down starts";
    EXPECT_EQ(girl.state_, CHARA_STATE_WALK_START);
  }
}

TEST_F(ActionColorTest, WithoutColourUseTheActionEndsAtOnceAndBlocksIt) {
  setFlag(901, 0);
  sounds.clear();
  std::shared_ptr<clsAction> action = createAction(&girl, ACTION_COLOR, 0, nullptr, nullptr);
  ASSERT_TRUE(action);
  holdButton(kSquare, true);
  EXPECT_TRUE(action->update(0));
  EXPECT_TRUE(girl.colorActionBlocked_);
  EXPECT_TRUE(sounds.empty());
}

TEST_F(ActionColorTest, AStartedPartnerExchangesAtOnceWithThePoseOnlyWhenAskedAndInFront) {
  struct Case {
    const char* what;
    int noPose;  // values[0]
    int nested;
    int ownerColour;
    bool pose;
  };
  const Case cases[] = {
      {"pose", 0, 0, 2, true},
      {"pose, values unset", ARG_NULL_VALUE, 0, 1, true},
      {"no pose asked", 1, 0, 2, false},
      {"not in front", 0, 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    girl.setColor(c.ownerColour, 0, true);
    // Gives the partner the other of the two colours: 3 - 2 = 1 and 3 - 1 = 2.
    partner_->setColor(3 - c.ownerColour, 0, true);
    girl.state_ = CHARA_STATE_STANDING;
    // A known motion to start from, so that a case without the pose can show that motion 10 was
    // left alone.
    girl.mainAnime()->setMotion(10);
    sounds.clear();
    useScene();
    std::shared_ptr<clsAction> action =
        createAction(&girl, ACTION_COLOR, 0, partner_, stcValues().set(0, c.noPose).data());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->step_, COLOR_STEP_EXCHANGE);
    EXPECT_FALSE(action->update(c.nested));
    EXPECT_EQ(action->step_, COLOR_STEP_SCRIPT);
    EXPECT_EQ(soundsPosted(), (Strings{c.ownerColour == 1 ? "se9" : "se11"}));
    EXPECT_EQ(girl.state_, c.pose ? CHARA_STATE_COLOR_ACTION : CHARA_STATE_STANDING);
    EXPECT_EQ(std::abs(girl.mainAnime()->getMotion()), c.pose ? 50 : 10);
    // The receiver is object A, the giver object B; the giver's colour state goes at once, its
    // look stays for the scene to change.
    ASSERT_FALSE(started.empty());
    // Whoever has colour 2 is the giver, whichever of the two started the action.
    clsObject* giver = c.ownerColour == 2 ? static_cast<clsObject*>(&girl) : partner_;
    clsObject* receiver = c.ownerColour == 2 ? partner_ : static_cast<clsObject*>(&girl);
    EXPECT_EQ(started.back(), std::make_pair(receiver, giver));
    EXPECT_EQ(giver->getColor(), 1);
    EXPECT_EQ(giver->getViewColor(), 2);
    EXPECT_EQ(receiver->getColor(), 1) << "the scene gives the colour";
    // The log is never cleared between cases, so the expected total is the case's index plus one:
    // 1 after the first, 4 after the last.
    EXPECT_EQ(sceneLog.updates, static_cast<int>(&c - cases) + 1) << "the scene runs in the same update";
  }
}

TEST_F(ActionColorTest, TheSceneEndsTheActionEarlyWhenItsMainReturnsAndFinishesItWhenItStops) {
  useScene();
  ASSERT_TRUE(girl.startAction(ACTION_COLOR, 0, partner_, stcValues().set(0, 0).data()));
  // Keeps the action alive and comparable after the girl has dropped it.
  const std::shared_ptr<clsAction> action = girl.action_;
  frame();
  ASSERT_EQ(action->step_, COLOR_STEP_SCRIPT);
  EXPECT_EQ(girl.state_, CHARA_STATE_COLOR_ACTION);
  EXPECT_TRUE(girl.hasPendingAction(ACTION_COLOR));
  // Main returning and the scene stopping are separate events: this one frees the girl for a new
  // exchange, but the action stays in place and goes on updating the scene until running is false
  // as well.
  scene->mainRunning = false;
  frame();
  EXPECT_TRUE(action->hasEnded()) << "its Main returned";
  EXPECT_NE(girl.state_, CHARA_STATE_COLOR_ACTION);
  EXPECT_FALSE(girl.hasPendingAction(ACTION_COLOR)) << "a new exchange may start";
  EXPECT_EQ(girl.action_, action) << "the rest of the scene still runs";
  const int updates = sceneLog.updates;
  frame();
  EXPECT_EQ(sceneLog.updates, updates + 1);
  scene->running = false;
  frame();
  EXPECT_NE(girl.action_, action);
  // The count has not moved, so a scene that is no longer running gets no further update.
  EXPECT_EQ(sceneLog.updates, updates + 1);
  EXPECT_EQ(sceneLog.stops, 1) << "the finished action stops its scene";
}

TEST_F(ActionColorTest, EmittersFollowTheReceiverOrTheGirlCarryingItWhileItIsDisabled) {
  for (int i = 0; i < 2; ++i) emitters.push_back(getParticleManager().createEmitter(4));
  sceneHandles = emitters;
  sceneHandles.push_back(12345);  // an emitter the manager does not know: skipped
  useScene();
  // With colour 2 the girl is the giver, which makes the partner the receiver, object 2, that the
  // emitters trace.
  girl.setColor(2, 0, true);
  std::shared_ptr<clsAction> action = createAction(&girl, ACTION_COLOR, 0, partner_, stcValues().set(0, 1).data());
  ASSERT_TRUE(action);
  EXPECT_FALSE(action->update(0));
  ASSERT_NE(scene, nullptr);
  for (int handle : emitters) EXPECT_EQ(getParticleManager().findEmitter(handle)->traceObject, partner_);

  partner_->setDisable(true);
  // A disabled receiver alone is not the case under test: the girl must also hold it for the
  // emitters to move over to her.
  girl.heldItem_ = partner_;
  EXPECT_FALSE(action->update(0));
  for (int handle : emitters) EXPECT_EQ(getParticleManager().findEmitter(handle)->traceObject, &girl);
  girl.heldItem_ = nullptr;

  partner_->setRemoved(true);
  EXPECT_FALSE(action->update(0));
  // Removing the receiver makes the action tell the scene to forget object 2, so that its lookup
  // gives null instead of the removed object.
  EXPECT_EQ(sceneLog.forgotten, (std::vector<int>{2}));
  EXPECT_EQ(scene->findObject(2), nullptr);
  partner_->setRemoved(false);
  partner_->setDisable(false);
}

TEST_F(ActionColorTest, ARemovedOwnerEndsTheChargeWithoutTouchingAnyone) {
  std::shared_ptr<clsAction> action = createAction(&girl, ACTION_COLOR, 0, nullptr, nullptr);
  ASSERT_TRUE(action);
  // Removed after creation but before the first update, which must then drop the owner and finish.
  // Unlike the other endings, this one leaves the cool-down unset.
  girl.setRemoved(true);
  holdButton(kSquare, true);
  EXPECT_TRUE(action->update(0));
  EXPECT_FALSE(girl.colorActionBlocked_);
  EXPECT_EQ(action->owner_, nullptr);
  girl.setRemoved(false);
}

}  // namespace
}  // namespace Tavrin
