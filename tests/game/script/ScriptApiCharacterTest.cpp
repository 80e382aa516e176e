// Character control, lifting and water as scripts see them: control and camera focus handed to a
// character, forced states, the colour action's parameters, the giant's release and put-down, the
// lifting questions, and the water system's radius; unbound ids answer nothing.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <memory>

#include "game/character/Action.h"
#include "game/character/PlayerCharacter.h"
#include "game/script/DemoController.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "tests/game/script/ScriptApiTestSupport.h"

namespace {

using namespace Tavrin;
using Answers = std::vector<std::string>;
using scripttest::ScriptApiTest;

// Fixture whose two player characters and plain object are bound to script ids, so a test can set
// their fields directly, run a script call and read the fields back. The destructor undoes what
// outlives a test.
class ScriptApiCharacterTest : public ScriptApiTest {
 protected:
  ScriptApiCharacterTest() {
    map.createLayers(0);
    girl.charaType_ = CHARA_TYPE_GIRL;
    giant.charaType_ = CHARA_TYPE_GIANT;
    // Id 4: a player girl, id 5: a player giant with a body, id 6: a plain object in layer 3.
    giant.clsObject::init(&map);
    // Layer 3 is shared with the body below, which is created in that layer's world. The two must
    // agree, as must the positions: 100 pixels here are the 1.0 metre given to the body.
    giant.setLayer(3, false);
    giant.setPositionValue(clsVector3{100.0f, 0.0f, 0.0f, 1.0f});
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(1.0f, 0.0f);
    b2Body* body = map.getLayerWorld(3)->world().CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(0.2f, 0.2f);
    body->CreateFixture(&shape, 1.0f);
    giant.setBody(body, false);
    plain.init(&map);
    plain.setLayer(3, false);
    objects[4] = &girl;
    objects[5] = &giant;
    objects[6] = &plain;
    // The demo controller is reached through a global accessor and outlasts the fixture, so its
    // return character is kept here and put back in the destructor.
    savedReturn_ = getDemoController().returnCharacter_;
  }
  ~ScriptApiCharacterTest() override {
    // A running script has to stop here, while the objects bound to its ids still exist: the
    // members of this class are destroyed before the base class destructor runs.
    if (script.running_) script.stop();
    getDemoController().returnCharacter_ = savedReturn_;
    // Counterpart of the qualified init in the constructor; both run the clsObject version alone.
    giant.clsObject::release();
  }

  // Declared first and so destroyed last, after the objects that were initialised with its
  // address.
  clsMap map;
  clsPlayerCharacter girl;
  clsPlayerCharacter giant;
  clsObject plain;
  clsCharacter* savedReturn_ = nullptr;
};

TEST_F(ScriptApiCharacterTest, AnUnboundIdAnswersNothingAndOtherObjectsAreNoCharacters) {
  for (const char* expression :
       {"CharIsLifting(9)", "LiftingObjectIsGirl(9)", "CharIsThrowing(9)", "CharIsGirl(9)", "CharIsGiant(9)"}) {
    SCOPED_TRACE(expression);
    EXPECT_TRUE(call(expression).empty());
  }
  // A bound object that is no character answers false to each question, while an unbound id
  // returns no value at all.
  EXPECT_EQ(call("CharIsLifting(6), LiftingObjectIsGirl(6), CharIsThrowing(6), CharIsGirl(6), CharIsGiant(6)"),
            (Answers{"false", "false", "false", "false", "false"}));
  EXPECT_EQ(call("CharIsGirl(4), CharIsGiant(4), CharIsGirl(5), CharIsGiant(5)"),
            (Answers{"true", "false", "false", "true"}));
}

TEST_F(ScriptApiCharacterTest, ControlGoesToTheCharacterAndFocusOnlyWithIt) {
  struct Case {
    const char* expression;
    bool controllable;
    bool focused;
    bool keepsControlAfterTheEvent;
  };
  // The focus flag counts only together with control: false, true gives neither. Numbers pass as
  // true, and missing arguments as false.
  const Case cases[] = {
      {"CharSetControl(1, true, false)", true, false, true},
      {"CharSetControl(1, false, true)", false, false, false},
      {"CharSetControl(1, 1, 1)", true, true, true},
      {"CharSetControl(1)", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // Starting from the opposite value shows that the call itself wrote the flag.
    stage.giant.controllable_ = !c.controllable;
    getDemoController().returnCharacter_ = nullptr;
    stage.log.clear();
    call(c.expression);
    EXPECT_EQ(stage.giant.controllable_, c.controllable);
    EXPECT_EQ(stage.has("giant focus"), c.focused);
    EXPECT_EQ(getDemoController().returnCharacter_ == &stage.giant, c.keepsControlAfterTheEvent);
  }
  getDemoController().returnCharacter_ = nullptr;
  // The second argument holds statements that run before the expression is evaluated. Neither a
  // plain object nor an unbound id may become the return character.
  call("nil", "CharSetControl(6, true, true) CharSetControl(9, true, true)");
  EXPECT_EQ(getDemoController().returnCharacter_, nullptr);
}

TEST_F(ScriptApiCharacterTest, StateNamesSetTheirStateWithItsTimeFromZero) {
  struct Case {
    const char* name;
    int state;
  };
  // Names match by exact case, so 'Walk_Start' falls back to state 0 just as nil does, and the
  // time is reset even then.
  const Case cases[] = {
      {"'walk_start'", 2}, {"'char_change_wait'", 15}, {"'char_change_wait_not_anm_change'", 20},
      {"'none'", 0},       {"'Walk_Start'", 0},        {"nil", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    girl.state_ = 7;
    girl.stateTime_ = 40;
    call(std::string("CharSetState(4, ") + c.name + ")");
    EXPECT_EQ(girl.state_, c.state);
    EXPECT_EQ(girl.stateTime_, 0);
  }
  // The colour is a witness that the call leaves a plain object as it was.
  plain.setColor(3, 0, false);
  call("CharSetState(6, 'walk_start')");
  EXPECT_EQ(plain.getColor(), 3);
}

TEST_F(ScriptApiCharacterTest, TheColourActionStartsOnTheTargetWithItsFirstParameterFromTheFlag) {
  // The replacement builder ignores the requested id and returns a bare clsAction, so the
  // parameters can be read from girl.action_ after the call.
  const ActionBuildOverride saved = setActionBuildOverride([](int) { return std::make_shared<clsAction>(); });
  struct Case {
    const char* expression;
    bool started;
    int firstValue;
  };
  // The flag arrives inverted: false or missing gives a first value of 1, true gives 0.
  const Case cases[] = {
      {"ChangeColorAction(4, 6, false)", true, 1}, {"ChangeColorAction(4, 6)", true, 1},
      {"ChangeColorAction(4, 6, true)", true, 0},  {"ChangeColorAction(4, 9, true)", false, 0},  // unbound target
      {"ChangeColorAction(6, 4, true)", false, 0},                                               // no character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    girl.action_.reset();
    call(c.expression);
    // Being an assertion, this ends the test before a missing action could be dereferenced below.
    ASSERT_EQ(girl.action_ != nullptr, c.started);
    if (!c.started) continue;
    EXPECT_EQ(girl.action_->getId(), ACTION_COLOR);
    EXPECT_EQ(girl.action_->params_.target, &plain);
    EXPECT_EQ(girl.action_->params_.values[0], c.firstValue);
    for (int i = 1; i < kActionValueCount; ++i) EXPECT_EQ(girl.action_->params_.values[i], 0);
  }
  girl.action_.reset();
  setActionBuildOverride(saved);
}

TEST_F(ScriptApiCharacterTest, LiftingQuestionsFollowTheLiftAndThrowStages) {
  struct Case {
    int liftStage;
    int throwStage;
    clsObject* target;
    Answers answers;  // CharIsLifting, LiftingObjectIsGirl, CharIsThrowing
  };
  // Lifting holds for a nonzero lift stage or for throw stages 1 and 2, and throwing for throw
  // stages 2 and 3. Stage 2 is therefore both. At stage 3 the target is still the girl, yet
  // LiftingObjectIsGirl is false because the lift is over.
  const Case cases[] = {
      {0, 0, nullptr, {"false", "false", "false"}}, {1, 0, &plain, {"true", "false", "false"}},
      {0, 1, &girl, {"true", "true", "false"}},     {0, 2, &girl, {"true", "true", "true"}},
      {0, 3, &girl, {"false", "false", "true"}},    {2, 0, &giant, {"true", "false", "false"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.liftStage << "/" << c.throwStage);
    giant.liftStage_ = c.liftStage;
    giant.throwStage_ = c.throwStage;
    giant.targetObject_ = c.target;
    EXPECT_EQ(call("CharIsLifting(5), LiftingObjectIsGirl(5), CharIsThrowing(5)"), c.answers);
  }
  giant.liftStage_ = 0;
  giant.throwStage_ = 0;
  giant.targetObject_ = nullptr;
}

TEST_F(ScriptApiCharacterTest, OnlyTheGiantLiftsAndReleases) {
  // Three refusals: the girl as lifter, the giant lifting himself, and an unbound target.
  call("nil", "CharLift(4, 6) CharLift(5, 5) CharLift(5, 9)");
  EXPECT_EQ(girl.targetObject_, nullptr);
  EXPECT_EQ(girl.liftStage_, 0);
  EXPECT_EQ(giant.liftStage_, 0);

  for (clsPlayerCharacter* c : {&girl, &giant}) {
    c->liftStage_ = 2;
    c->targetObject_ = &plain;
  }
  call("nil", "CharFinalizeLift(4) CharFinalizeLift(5)");
  EXPECT_EQ(girl.liftStage_, 2);
  EXPECT_EQ(girl.targetObject_, &plain);
  EXPECT_EQ(giant.liftStage_, 0);
  EXPECT_EQ(giant.targetObject_, nullptr);
  // The call left the girl's carry in place, so it is cleared by hand.
  girl.liftStage_ = 0;
  girl.targetObject_ = nullptr;
}

TEST_F(ScriptApiCharacterTest, PutSetsACarriedCharacterDownBesideTheGiantAndNeedsACarry) {
  struct Case {
    const char* expression;
    int liftStage;
    bool put;
  };
  const Case cases[] = {
      {"Put(5)", 2, true},
      {"Put(5, 50, 0)", 2, true},  // a character is never moved by the offset
      {"Put(5)", 0, false},        // nothing carried
      {"Put(4)", 2, false},        // the girl carries nothing she could put
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // A start far from the giant makes an unmoved girl easy to tell: a put takes her to (120, 25),
    // which is the giant's (100, 0) plus 20 and 25, with or without the script's offset.
    girl.setPositionValue(clsVector3{0.0f, 500.0f, 0.0f, 1.0f});
    // Both get the same lift stage, but only the giant has a target. In the Put(4) row he still
    // holds the girl, so the call must not act on his carry.
    for (clsPlayerCharacter* carrier : {&giant, &girl}) {
      carrier->liftStage_ = c.liftStage;
      carrier->throwStage_ = 0;
      carrier->targetObject_ = carrier == &giant ? static_cast<clsObject*>(&girl) : nullptr;
    }
    call(c.expression);
    const clsVector3 at = girl.getPosition();
    if (c.put) {
      EXPECT_EQ(at.x, 120.0f);
      EXPECT_EQ(at.y, 25.0f);
      EXPECT_EQ(giant.liftStage_, 0);
    } else {
      EXPECT_EQ(at.x, 0.0f);
      EXPECT_EQ(at.y, 500.0f);
    }
  }
  giant.liftStage_ = 0;
  giant.targetObject_ = nullptr;
}

TEST_F(ScriptApiCharacterTest, WaterMakesTheWorldsSystemAndSetsItsRadiusFromPixels) {
  clsBox2DWorld* world = map.getLayerWorld(3);
  ASSERT_FALSE(world->hasParticleSystem());
  // An unbound id must not create the system as a side effect.
  call("Water(9, 255, 255, 255, 255, 5, 10, 0, 100, 0, 0)");
  EXPECT_FALSE(world->hasParticleSystem());

  struct Case {
    const char* radius;
    float metres;
  };
  // Pixels become metres at 100 to 1, so 20 gives 0.2. Zero, negative and NaN radii are refused
  // and keep the 0.05 of the first row; with 20 placed first they would read 0.2.
  const Case cases[] = {{"5", 0.05f}, {"0", 0.05f}, {"-3", 0.05f}, {"(0/0)", 0.05f}, {"20", 0.2f}};
  for (const Case& c : cases) {  // in order: a refused radius keeps the one before
    SCOPED_TRACE(c.radius);
    call(std::string("Water(6, 255, 255, 255, 255, ") + c.radius + ", 10, 45, 100, 0, 0)");
    ASSERT_TRUE(world->hasParticleSystem());
    EXPECT_FLOAT_EQ(world->getParticleSystem()->getRadius(), c.metres);
    // A plain object emits nothing.
    EXPECT_EQ(world->getParticleSystem()->getLiveParticleCount(), 0);
  }
}

}  // namespace
