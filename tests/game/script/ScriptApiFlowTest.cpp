// Scene flow, flags and queries as scripts see them: positions of ids, flags, input, loading and
// saving, stage changes, memory scenes, the stage task's bookkeeping and reserved events.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/character/PlayerCharacter.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "game/script/DemoController.h"
#include "game/world/Box2DWorld.h"
#include "game/world/FrameCounter.h"
#include "game/world/Transition.h"
#include "game/world/particle/ParticleEmitter.h"
#include "game/world/particle/ParticleSystem.h"
#include "game/world/physics/TimeScaledStep.h"
#include "tests/game/script/ScriptApiTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Tavrin;
using Answers = std::vector<std::string>;
using scripttest::ScriptApiTest;
using scripttest::ScriptFiles;

class ScriptApiFlowTest : public ScriptApiTest {
 protected:
  ScriptApiFlowTest() {
    object.setPosition(clsVector3{1.0f, 2.0f, 3.0f, 1.0f}, false);
    objects[4] = &object;
    points[5] = clsVector3{4.0f, 6.0f, 103.0f, 1.0f};  // (3, 4, 100) from the object
    points[6] = clsVector3{11.0f, 2.0f, 3.0f, 1.0f};   // straight along +x
    points[7] = clsVector3{1.0f, 12.0f, 3.0f, 1.0f};   // straight along +y
  }
  clsObject object;
};

TEST_F(ScriptApiFlowTest, PositionsAndDistancesAreMeasuredFromTheBoundObject) {
  struct Case {
    const char* expression;
    Answers answers;
  };
  const Case cases[] = {
      {"GetPos(4)", {"1", "2", "3"}},
      {"GetPos(5)", {}},  // a point is no object
      {"GetDistancePos(4, 5)", {"3", "4", "100"}},
      {"GetDistancePos(5, 4)", {}},
      {"GetDistance2D(4, 5)", {"5"}},
      {"GetDistance2D(9, 5)", {"0"}},
      {"GetDistance(9, 5)", {"0"}},
      {"GetAngle2D(4, 6)", {"0"}},
      {"GetAngle2D(9, 7)", {"0"}},
      {"GetDistance2D(4, 99)", {"2.23606801"}},  // an unknown id stands at the origin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(call(c.expression), c.answers);
  }
  EXPECT_NEAR(number("GetDistance(4, 5)"), std::sqrt(3.0 * 3.0 + 4.0 * 4.0 + 100.0 * 100.0), 1e-4);
  EXPECT_NEAR(number("GetAngle2D(4, 7)"), 90.0, 1e-4);
  EXPECT_NEAR(number("GetAngle2D(4, 6)"), 0.0, 1e-6);
}

TEST_F(ScriptApiFlowTest, MovePointsBuildOnObjectsAndOnOtherPointsAndNeverHideAnObject) {
  EXPECT_EQ(call("GetDistancePos(4, 21)", "SetMovePoint(20, 4, 1, 2, 3) SetMovePoint(21, 20, 10, 0, 0)"),
            (Answers{"11", "2", "3"}));
  // A point may be defined relative to itself: the old point is the base.
  EXPECT_EQ(call("GetDistancePos(4, 6)", "SetMovePoint(6, 6, 0, 5, 0)"), (Answers{"10", "5", "0"}));
  // An id bound to an object keeps answering with the object.
  EXPECT_EQ(call("GetDistancePos(4, 4)", "SetMovePoint(4, 5, 0, 0, 0)"), (Answers{"0", "0", "0"}));
  EXPECT_EQ(script.pointIds_.count(4), 1u);
}

TEST_F(ScriptApiFlowTest, FlagsAreSetByRangeAndReadAsTruthValues) {
  EXPECT_EQ(call("GetFlag(601), GetFlag(603)", "SetRangeFlag(600, 602, true)"), (Answers{"true", "false"}));
  EXPECT_EQ(getFlag(600), 1);
  EXPECT_EQ(getFlag(602), 1);
  EXPECT_EQ(call("GetFlag(601)", "SetRangeFlag(601, 601, nil)"), (Answers{"false"}));
  EXPECT_EQ(call("GetFlag(600)", "SetRangeFlag(600, 599, false)"), (Answers{"true"}));  // an empty range
  EXPECT_EQ(call("GetFlag(-4), GetFlag(1e12), GetFlag('x')"), (Answers{"false", "false", "false"}));
  EXPECT_EQ(call("IsCalledCollection()"), (Answers{"false"}));
  setFlag(kFlagCollectionReplay, 1);
  EXPECT_EQ(call("IsCalledCollection()"), (Answers{"true"}));
}

TEST_F(ScriptApiFlowTest, RandomGivesHundredthsFromTheMinimumUpToBelowTheMaximum) {
  std::set<long> seen;
  for (int i = 0; i < 40; ++i) {
    const double value = number("Random(1, 2)");
    ASSERT_GE(value, 1.0);
    ASSERT_LE(value, 1.99 + 1e-5);
    const double hundredths = value * 100.0;
    EXPECT_NEAR(hundredths, std::round(hundredths), 1e-3);
    seen.insert(std::lround(hundredths));
  }
  EXPECT_GT(seen.size(), 10u);
  for (const char* narrow : {"Random(3, 3)", "Random(3, 3.005)", "Random(5, 1)", "Random('a', 'b')"}) {
    SCOPED_TRACE(narrow);
    const double value = number(narrow);
    EXPECT_TRUE(value == 3.0 || value == 5.0 || value == 0.0) << value;
  }
  EXPECT_TRUE(std::isfinite(number("Random(0, 1e30)")));
}

TEST_F(ScriptApiFlowTest, ControllerIsDownWantsANewPressOfTheOwnerOnATickOfChannelA) {
  struct Case {
    const char* what;
    int button;
    bool pressed;
    bool tick;
    int owner;
    std::uint8_t inputEnabled;
    const char* answer;
  };
  const Case cases[] = {
      {"pressed on a tick", 3, true, true, 0, 1, "true"},
      {"not pressed", 3, false, true, 0, 1, "false"},
      {"no tick of channel A", 3, true, false, 0, 1, "false"},
      {"another input owner", 3, true, true, 1, 1, "false"},
      {"input off", 3, true, true, 0, 0, "false"},
      {"no such button", 24, true, true, 0, 1, "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetKeyBindingsState();
    g_buttonPressed[3] = c.pressed ? 1 : 0;
    g_timeChannels[TIME_CHANNEL_A].tick = c.tick;
    g_activePlayer = c.owner;
    g_inputEnabled = c.inputEnabled;
    EXPECT_EQ(call("ControllerIsDown(" + std::to_string(c.button) + ")"), (Answers{c.answer}));
  }
}

TEST_F(ScriptApiFlowTest, SaveWritesTheContinueWordsAndQueuesACopyWaitingInBackgroundMode) {
  clsLoadManager& loads = getLoadManager();
  stage.girl.setColor(2, 0, false);
  EXPECT_EQ(call("IsLoading()"), (Answers{"false"}));
  EXPECT_EQ(call("IsLoading()", "Save(305, 2, 7, true)"), (Answers{"true"}));
  EXPECT_EQ(g_saveData.continueStage, 305);
  EXPECT_EQ(g_saveData.savePointStage, 305);
  EXPECT_EQ(g_saveData.continueEntry, 2);
  EXPECT_EQ(g_saveData.savePoint, 7);
  EXPECT_EQ(g_saveData.girlColorState, 2);
  EXPECT_EQ(loads.queueSize(1), 1u);
  EXPECT_EQ(loads.mode, LOAD_MODE_BACKGROUND);
  EXPECT_EQ(loads.queueSize(4), 1u);  // blocking mode comes back after the save

  resetLoadManagerState();
  call("Save(306, 0, 1, false)");
  EXPECT_EQ(g_saveData.continueStage, 306);
  EXPECT_EQ(loads.queueSize(1), 1u);
  EXPECT_EQ(loads.mode, LOAD_MODE_BLOCK);
  EXPECT_EQ(loads.queueSize(4), 0u);
  resetLoadManagerState();
}

TEST_F(ScriptApiFlowTest, TitleShowsTheIndicatorAndLanguageIsTheSettingsOne) {
  EXPECT_EQ(call("IsTitleEnable()"), (Answers{"false"}));
  EXPECT_EQ(call("IsTitleEnable()", "Title()"), (Answers{"true"}));
  EXPECT_EQ(getLoadManager().overlayCounter, 30);
  setLanguageId(1);
  EXPECT_EQ(call("GetLanguage()"), (Answers{"1"}));
}

TEST_F(ScriptApiFlowTest, NextStageCarriesAnItemWithinItsAreaAndMarksTheStageVisited) {
  clsPlayerCharacter girl;
  clsObject item;
  girl.heldItem_ = &item;
  stage.girlInstead = &girl;
  struct Case {
    const char* what;
    int slot;
    int target;
    bool carried;
    bool giantLiftsGirl;
  };
  const Case cases[] = {
      {"slot 52 to the next stage of the area", 52, 306, true, false},
      {"slot 52 to another area", 52, 401, false, false},
      {"a slot outside 50 to 59", 60, 306, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetSaveDataState();
    girl.heldItemSlot_ = c.slot;
    stage.giant.liftStage_ = c.giantLiftsGirl ? 1 : 0;
    stage.giant.targetObject_ = &girl;
    stage.log.clear();
    call("NextStage(" + std::to_string(c.target) + ", 3)");
    EXPECT_EQ(stage.log, (std::vector<std::string>{"next stage " + std::to_string(c.target) + " entry 3"}));
    EXPECT_EQ(getFlag(2000 + c.target), 1);
    EXPECT_EQ(getFlag(3950 + c.slot), c.carried ? 1 : 0);
    EXPECT_EQ(getFlag(931), c.giantLiftsGirl ? 1 : 0);
  }
  stage.girlInstead = nullptr;
}

TEST_F(ScriptApiFlowTest, NextStageRefusesAStageWhoseVisitedFlagIsOutsideTheSaveImage) {
  struct Case {
    int stage;
    bool taken;
  };
  const Case cases[] = {{2147483647, false}, {98000, false}, {-1, false}, {-2147483647 - 1, false}, {97999, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    resetSaveDataState();
    stage.log.clear();
    testsupport::DebugCapture output;
    call("NextStage(" + std::to_string(c.stage) + ", 0)");
    if (c.taken) {
      EXPECT_EQ(stage.log, (std::vector<std::string>{"next stage " + std::to_string(c.stage) + " entry 0"}));
      EXPECT_EQ(getFlag(2000 + c.stage), 1);
    } else {
      EXPECT_TRUE(stage.log.empty());
      EXPECT_EQ(output.text(),
                "script data/script/api.lua: NextStage: stage " + std::to_string(c.stage) + " is out of range\n");
    }
  }
}

TEST_F(ScriptApiFlowTest, ARangeOfFlagsReachingOutsideTheSaveImageIsClampedToIt) {
  for (const int flag : {0, 5000, kFlagCount - 1}) setFlag(flag, 1);
  testsupport::DebugCapture output;
  call("nil", "SetRangeFlag(-2147483648, 2147483647, false)");
  for (const int flag : {0, 5000, kFlagCount - 1}) EXPECT_EQ(getFlag(flag), 0) << flag;
  EXPECT_EQ(output.text(),
            "script data/script/api.lua: SetRangeFlag: flags -2147483648 to 2147483647 reach outside the save image\n");
  output.clear();
  EXPECT_EQ(call("GetFlag(-4)"), (Answers{"false"}));
  EXPECT_EQ(output.text(), "script data/script/api.lua: GetFlag: flag -4 is outside the save image\n");
}

TEST_F(ScriptApiFlowTest, StageTaskOperationsReachTheStageAndNeedOne) {
  struct Case {
    const char* call;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"StageClear(412, true)", {"time attack stage 412 goal"}},
      {"StageClear(412)", {"time attack stage 412"}},
      {"BossClear()", {"time attack clear"}},
      {"PauseSE()", {"stage sound off"}},
      {"ResumeSE()", {"stage sound"}},
      {"FinalizeStage()", {}},  // no memory scene
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    stage.log.clear();
    call(c.call);
    EXPECT_EQ(stage.log, c.log);
    game = nullptr;  // a script without a stage task touches nothing
    stage.log.clear();
    call(c.call);
    EXPECT_TRUE(stage.log.empty());
    game = scripttest::stageTaskToken();
  }
}

TEST_F(ScriptApiFlowTest, CallStageMovesTheScriptToTheMemorySceneAndItsCamera) {
  EXPECT_EQ(call("CallStageLoadEnd()", "CallStage(920)"), (Answers{"false"}));  // none could be made
  EXPECT_EQ(script.camera_, &stage.mapCamera);
  EXPECT_EQ(script.calledStage_, nullptr);

  int sceneToken = 0;
  auto* scene = reinterpret_cast<clsTask_MemoryFlagment*>(&sceneToken);
  stage.sceneToMake = scene;
  stage.log.clear();
  EXPECT_EQ(call("CallStageLoadEnd()", "CallStage(920)"), (Answers{"false"}));
  EXPECT_EQ(stage.log, (std::vector<std::string>{"call stage 920"}));
  EXPECT_EQ(script.calledStage_, scene);
  EXPECT_EQ(script.camera_, &stage.sceneCamera);
  stage.sceneRunStatus = 1;
  EXPECT_EQ(call("CallStageLoadEnd()", "CallStage(920)"), (Answers{"true"}));
  stage.log.clear();
  call("FinalizeStage()");
  EXPECT_EQ(stage.log, (std::vector<std::string>{"scene finish"}));
}

// The factor is a number argument: a value that is no number is 0, and so is NaN, which stops the
// game channel as a negative zero does. Every factor is set as given, 0 or below (a stop), below 1
// (a tick each frame), however small above 0 (the chain's product runs no faster than the fastest
// pace), far above 1000 and endless (a stop too: its ticks never come). Nothing is refused.
TEST_F(ScriptApiFlowTest, SlowSetsTheGameChannelToEveryFactorAsGiven) {
  struct Case {
    const char* expression;
    float factor;
    const char* refused;  // the refusal's line after "Slow: factor "; null when accepted
  };
  const Case cases[] = {
      {"Slow(2)", 2.0f, nullptr},
      {"Slow(1)", 1.0f, nullptr},
      {"Slow(1000)", 1000.0f, nullptr},
      {"Slow(1001)", 1001.0f, nullptr},
      {"Slow(1e30)", 1e30f, nullptr},
      {"Slow(0.5)", 0.5f, nullptr},
      {"Slow(0.9999999999999999)", 1.0f, nullptr},
      {"Slow('3')", 3.0f, nullptr},
      {"Slow(0)", 0.0f, nullptr},
      {"Slow(-0.0)", 0.0f, nullptr},
      {"Slow(-(1 - 1))", 0.0f, nullptr},
      {"Slow()", 0.0f, nullptr},
      {"Slow(nil)", 0.0f, nullptr},
      {"Slow('fast')", 0.0f, nullptr},
      {"Slow({})", 0.0f, nullptr},
      {"Slow(true)", 0.0f, nullptr},
      {"Slow(0/0)", 0.0f, nullptr},
      {"Slow(-(0/0))", 0.0f, nullptr},
      {"Slow(1e-50)", 0.0f, nullptr},   // rounds to a float zero
      {"Slow(-1e-50)", 0.0f, nullptr},  // and to a negative one
      {"Slow(-1)", -1.0f, nullptr},
      {"Slow(-2)", -2.0f, nullptr},
      {"Slow(-1e-30)", -1e-30f, nullptr},
      {"Slow(-1/0)", -INFINITY, nullptr},
      {"Slow(1/0)", INFINITY, nullptr},
      {"Slow(1e308)", INFINITY, nullptr},
      {"Slow(1e39)", INFINITY, nullptr},
      {"Slow(1e-38)", 1e-38f, nullptr},
      {"Slow(1e-40)", 1e-40f, nullptr},
      {"Slow(2^-149)", 0x1p-149f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    g_timeChannels[TIME_CHANNEL_GAME].factor = 7.0f;
    testsupport::DebugCapture output;
    call(c.expression);
    EXPECT_EQ(g_timeChannels[TIME_CHANNEL_GAME].factor, c.factor);
    EXPECT_EQ(std::signbit(g_timeChannels[TIME_CHANNEL_GAME].factor), c.factor < 0.0f);
    const std::string refusal =
        c.refused == nullptr ? "" : std::string("script data/script/api.lua: Slow: factor ") + c.refused + "\n";
    EXPECT_EQ(output.text(), refusal);
  }
}

bool allFinite(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool allFinite(const clsVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

b2Body* slowPacedBox(clsBox2DWorld& world, float x, std::uint16_t category) {
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.position.Set(x, 10.0f);
  def.linearVelocity.Set(1.0f, 0.0f);
  b2Body* body = world.world().CreateBody(&def);
  b2PolygonShape shape;
  shape.SetAsBox(0.25f, 0.25f);
  b2FixtureDef fixture;
  fixture.shape = &shape;
  fixture.density = 1.0f;
  fixture.filter.categoryBits = category;
  body->CreateFixture(&fixture);
  return body;
}

// Slow reaches every clock of the world through the game channel, as the stage runs them each frame
// (the channels, the physics step with its bodies and particles, the sprite particles, a frame
// counter and a tween): a stop (0 or below, NaN, endless, and an endless factor chained with a stop)
// holds all of them where they are; a slowdown paces them; a factor below 1 hurries them, and a
// chain hurried past what a float's inverse holds runs at the fastest pace. Nothing becomes a
// number a float cannot hold, also for a body resting on the ground, whose contact the library
// solves with the masses and velocities of the hurried class.
TEST_F(ScriptApiFlowTest, SlowPacesEveryClockOfTheWorldAndKeepsItFinite) {
  struct Case {
    const char* expression;
    float factorB;  // channel B's own factor
    int ticksB;     // of channel B in 20 frames
    // The body on the ground stays there. At the fastest pace a tick's weight, hurried so far, is
    // more than the library's contacts hold in the 2 m a step may move a body: it falls through,
    // its numbers finite all the same.
    bool rests = true;
  };
  const Case cases[] = {
      {"Slow(-1)", 1.0f, 0},
      {"Slow(0)", 1.0f, 0},
      {"Slow(-0.0)", 1.0f, 0},
      {"Slow(0/0)", 1.0f, 0},
      {"Slow(1/0)", 1.0f, 0},
      {"Slow(0)", INFINITY, 0},           // endless times 0: a stop
      {"Slow(1e-40)", 1.0f, 20, false},   // a product whose inverse overflows a float: the fastest pace
      {"Slow(1e-38)", 0.01f, 20, false},  // and one less than a float holds
      {"Slow(1e-4)", 1.0f, 20},           // hurried far, within the fastest pace
      {"Slow(0.5)", 1.0f, 20},
      {"Slow(5)", 1.0f, 4},
  };
  constexpr std::uint16_t kClassA = 0x0001 | TIME_CLASS_A_BIT;
  constexpr std::uint16_t kClassB = 0x0001;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expression) + " with channel B's factor " + std::to_string(c.factorB));
    resetTimeChannels();
    g_timeChannels[TIME_CHANNEL_B].factor = c.factorB;
    call(c.expression);
    clsBox2DWorld world;
    world.init(-9.8f, 3);
    b2Body* bodies[2] = {slowPacedBox(world, 0.0f, kClassA), slowPacedBox(world, 5.0f, kClassB)};
    b2BodyDef groundDef;
    groundDef.position.Set(20.0f, 0.0f);
    b2Body* ground = world.world().CreateBody(&groundDef);
    b2PolygonShape groundShape;
    groundShape.SetAsBox(2.0f, 0.5f);
    ground->CreateFixture(&groundShape, 0.0f);
    b2Body* resting = slowPacedBox(world, 20.0f, kClassB);
    resting->SetTransform(b2Vec2(20.0f, 0.74f), 0.0f);
    resting->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    stcParticleSystemDef def;
    def.radius = 0.1f;
    clsParticleSystem* system = world.createParticleSystem(def);
    stcParticleDef drop;
    drop.position.Set(-5.0f, 10.0f);
    drop.velocity.Set(1.0f, 0.0f);
    const int dropIndex = system->createParticle(drop);
    clsParticleEmitter emitter(1, nullptr);
    emitter.param.speedMin = emitter.param.speedMax = 4.0f;
    emitter.param.gravity = clsVector3{0.0f, 2.0f, 0.0f, 1.0f};
    emitter.param.life = 1000;
    emitter.emit(clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
    stcFrameCounter counter;
    counter.start(&g_timeChannels[TIME_CHANNEL_B], -1.0f);
    clsTransition<float> tween;
    tween.play(0.0f, 100.0f, 0.0f, 10, &g_timeChannels[TIME_CHANNEL_A]);
    const b2Vec2 startB = bodies[1]->GetPosition();
    const b2Vec2 startDrop = system->getPositionBuffer()[dropIndex];
    const clsVector3 startSprite = emitter.particles[0].position;
    int ticksB = 0;
    for (int frame = 0; frame < 20; ++frame) {
      updateTimeChannels();
      if (g_timeChannels[TIME_CHANNEL_B].tick) ++ticksB;
      world.step();
      emitter.update();
      counter.step();
      tween.update();
    }
    EXPECT_EQ(ticksB, c.ticksB);
    for (const stcTimeScaleNode& channel : g_timeChannels) EXPECT_TRUE(std::isfinite(channel.accumulator));
    for (const b2Body* body : {bodies[0], bodies[1], resting}) {
      EXPECT_TRUE(allFinite(body->GetPosition()) && allFinite(body->GetLinearVelocity()) &&
                  std::isfinite(body->GetAngle()) && std::isfinite(body->GetAngularVelocity()));
      EXPECT_FLOAT_EQ(body->GetMass(), 0.25f);
    }
    if (c.rests) {
      EXPECT_NEAR(resting->GetPosition().y, 0.75f, 0.05f);
    }
    const b2Vec2 dropAt = system->getPositionBuffer()[dropIndex];
    EXPECT_TRUE(allFinite(dropAt) && allFinite(system->getVelocityBuffer()[dropIndex]));
    const clsParticle& sprite = emitter.particles[0];
    EXPECT_TRUE(allFinite(sprite.position) && allFinite(sprite.velocity) && std::isfinite(sprite.age.frame));
    EXPECT_TRUE(std::isfinite(counter.frame) && std::isfinite(tween.current));
    if (c.ticksB == 0) {
      EXPECT_EQ(bodies[1]->GetPosition(), startB);
      EXPECT_EQ(bodies[1]->GetLinearVelocity(), b2Vec2(1.0f, 0.0f));
      EXPECT_EQ(dropAt, startDrop);
      EXPECT_EQ(sprite.position.x, startSprite.x);
      EXPECT_EQ(counter.frame, 0.0f);
    } else {
      EXPECT_LT(bodies[1]->GetPosition().y, startB.y);
      EXPECT_GT(dropAt.x, startDrop.x);
      EXPECT_GT(sprite.position.x, startSprite.x);
      EXPECT_GE(counter.frame, static_cast<float>(c.ticksB));
    }
  }
  resetTimeChannels();
}

TEST_F(ScriptApiFlowTest, ReserveDemoKeepsTheControllersArgumentsWithTheNewEventAndOnlyOnce) {
  clsDemoController& controller = getDemoController();
  controller.init();
  controller.script_->args_.eventId = 100;
  controller.script_->args_.values[0] = 7;
  call("ReserveDemo(4242)");
  ASSERT_TRUE(controller.hasPending_);
  EXPECT_EQ(controller.pending_.eventId, 4242);
  EXPECT_EQ(controller.pending_.values[0], 7);
  call("ReserveDemo(5)");
  EXPECT_EQ(controller.pending_.eventId, 4242);
  controller.init();
}

// The objects of the controller's arguments belong to its event: once the event has ended they
// may be gone with their stage, and a request reserved then carries none.
TEST_F(ScriptApiFlowTest, ReserveDemoTakesTheControllersObjectsOnlyWhileItsEventRuns) {
  ScriptFiles::write("data/script/event.lua", "function Main() while true do Yield() end end");
  clsDemoController& controller = getDemoController();
  for (const bool eventRuns : {true, false}) {
    SCOPED_TRACE(eventRuns);
    controller.init();
    stcDemoRequest request{};
    request.eventId = 100;
    request.values[2] = 9;
    request.objectA = &object;
    request.objectB = &object;
    ASSERT_TRUE(controller.script_->load("data/script/event.lua"));
    controller.script_->setup(request, nullptr);
    controller.script_->start();
    if (!eventRuns) controller.script_->stop();
    call("ReserveDemo(4242)");
    ASSERT_TRUE(controller.hasPending_);
    EXPECT_EQ(controller.pending_.eventId, 4242);
    EXPECT_EQ(controller.pending_.values[2], 9);
    EXPECT_EQ(controller.pending_.objectA.get(), eventRuns ? &object : nullptr);
    EXPECT_EQ(controller.pending_.objectB.get(), eventRuns ? &object : nullptr);
    if (controller.script_->running_) controller.script_->stop();
  }
  controller.init();
}

}  // namespace
