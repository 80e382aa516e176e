// Object animation and look as scripts see them: a character through its main animation, an
// animated gimmick through its actor, other objects only where no animation is needed; unbound
// ids answer nothing.
#include <gtest/gtest.h>

#include <string>

#include "game/character/CharacterAnimeActor.h"
#include "game/character/PlayerCharacter.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/TimeChannels.h"
#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tests/game/script/ScriptApiTestSupport.h"

namespace {

using namespace Tavrin;
using Answers = std::vector<std::string>;
using scripttest::ScriptApiTest;

// A plain object that records the tint fades asked of it.
class FadeRecorder : public clsObject {
 public:
  // Writes a whole call into one string, such as "10,20,30,40 over 30 curve 2 linked channel -1",
  // so a test compares all arguments at once; "linked" appears only when propagate is true.
  void fadeColor(int r, int g, int b, int a, int frames, int curve, bool propagate, int channel) override {
    fades.push_back(std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," + std::to_string(a) +
                    " over " + std::to_string(frames) + " curve " + std::to_string(curve) +
                    (propagate ? " linked" : "") + " channel " + std::to_string(channel));
  }
  void fadeLayerColor(const char* layer, int part, int r, int g, int b, int a, int frames, int curve, bool propagate,
                      int channel) override {
    // A layer fade leaves two entries, the layer name and then the line fadeColor adds. The part
    // is added to the curve, so a part other than 0 would show as a changed curve number.
    fades.push_back(std::string(layer) + ":");
    fadeColor(r, g, b, a, frames, curve + part, propagate, channel);
  }
  std::vector<std::string> fades;
};

// Binds one object of each kind to the ids 4 to 8 of the script's object table. The table holds
// plain pointers to the members below, so the fixture keeps ownership and the tests can read the
// objects directly after a script call.
class ScriptApiLookTest : public ScriptApiTest {
 protected:
  ScriptApiLookTest() {
    savedFactory_ = g_gimmickActorFactory;
    // The replaced factory is in force only while the gimmick is constructed. It keeps a raw
    // pointer to the actor before giving ownership away, and it captures this fixture, so it must
    // not stay in the global once the gimmick is made.
    g_gimmickActorFactory = [this] {
      auto actor = std::make_unique<gimmicktest::clsFakeActor>();
      fake = actor.get();
      return actor;
    };
    gimmick = std::make_unique<clsMapGimmick_Anime>();
    g_gimmickActorFactory = savedFactory_;
    // The layer calls on id 4 need attached players; without them they set nothing, as the
    // named-layer test shows by releasing them.
    girlAnime.attachPlayers();
    girl.charaType_ = CHARA_TYPE_GIRL;
    girl.mainAnime_ = &girlAnime;
    giant.charaType_ = CHARA_TYPE_GIANT;
    giant.mainAnime_ = &giantAnime;
    // Id 4: a player girl on a stand-in animation, 5: a player giant on an animation actor, 6: a
    // plain object, 7: a recording object, 8: an animated gimmick on a recording actor.
    objects[4] = &girl;
    objects[5] = &giant;
    objects[6] = &plain;
    objects[7] = &recorder;
    objects[8] = gimmick.get();
  }
  ~ScriptApiLookTest() override {
    // The script must stop here because the objects it can reach are members of this class, and
    // they are destroyed before the base that runs the script.
    if (script.running_) script.stop();
  }

  GimmickActorFactory savedFactory_;
  clsCharacterAnimeStandIn girlAnime{CHARA_TYPE_GIRL};
  clsCharacterAnimeActor giantAnime;
  clsPlayerCharacter girl;
  clsPlayerCharacter giant;
  clsObject plain;
  FadeRecorder recorder;
  // Not owned: this is the actor the factory made for the gimmick, usable only while the gimmick
  // keeps it.
  gimmicktest::clsFakeActor* fake = nullptr;
  std::unique_ptr<clsMapGimmick_Anime> gimmick;
};

TEST_F(ScriptApiLookTest, QuestionsOnUnboundIdsAnswerNothingAndPlainObjectsHaveNoAnimation) {
  // Id 9 is bound to nothing and id 6 to an object without animation; in both cases the answer
  // list is empty, which is different from a list holding "nil" or "false".
  for (const char* expression : {"CharGetAnmSeq(9)", "CharAnmIsStop(9)", "CharGetScale(9)", "CharGetAngle(9)",
                                 "CharGetColor(9)", "CharGetAnmSeq(6)", "CharGetScale(6)"}) {
    SCOPED_TRACE(expression);
    EXPECT_TRUE(call(expression).empty());
  }
  // These two questions do answer for a plain object: with no animation it counts as stopped, and
  // as not mirrored.
  EXPECT_EQ(call("CharAnmIsStop(6), CharGetAngle(6)"), (Answers{"true", "false"}));
}

TEST_F(ScriptApiLookTest, SequencesFramesSpeedAndEntriesReachTheObjectsAnimation) {
  // The second argument runs first as statements, then the first is evaluated for the answers;
  // "nil" stands there when only the effects matter.
  call("nil", "CharAnmSeq(4, 12) CharAnmFrame(4, 7) CharAnmSpeed(8, 0.5) CharAnm(4, 2)");
  EXPECT_EQ(girlAnime.getMotion(), 12);
  EXPECT_EQ(girlAnime.getFrame(), 7.0f);
  EXPECT_EQ(fake->speed, 0.5f);
  EXPECT_EQ(girl.animeEntry_, 2);

  call("nil", "CharAnmSeq(8, 5) CharAnmFrame(8, 3)");
  // The sequence has to arrive in two places, the actor that plays it and the gimmick's own field.
  EXPECT_EQ(fake->currentMotion, 5);
  EXPECT_EQ(gimmick->sequence, 5);
  EXPECT_EQ(fake->currentFrame, 3.0f);

  // The sign of a motion only mirrors it.
  fake->currentMotion = -300;
  girlAnime.setMotion(-12);
  EXPECT_EQ(call("CharGetAnmSeq(8), CharGetAnmSeq(4)"), (Answers{"300", "12"}));
}

TEST_F(ScriptApiLookTest, AnAnimationIsStoppedOnItsEndKeyOnly) {
  struct Case {
    int key;
    const char* answer;
  };
  // Only key type 8 counts as stopped; 4 and 0 must both answer false, so a test for any nonzero
  // key would fail here.
  for (const Case& c : {Case{8, "true"}, Case{4, "false"}, Case{0, "false"}}) {
    SCOPED_TRACE(c.key);
    fake->keyType = c.key;
    EXPECT_EQ(call("CharAnmIsStop(8)"), (Answers{c.answer}));
  }
}

TEST_F(ScriptApiLookTest, ACharacterScalesOverDoubledFramesAndAGimmickKeepsItsDepthScale) {
  call("CharScale(5, 50, 50, 10, 0)");
  int frames = 0;
  // The scale is read through the script before each frame. The limit of 100 turns a scale that
  // never arrives into a failed count instead of an endless loop.
  while (call("CharGetScale(5)") != Answers{"50", "50"} && frames < 100) {
    updateTimeChannels();
    giantAnime.update(false);
    ++frames;
  }
  // Ten units are 20 frames; the actor's first update after the start still shows the start.
  EXPECT_EQ(frames, 21);

  // A depth scale other than 1 is set first, so that a call resetting z to 1 would be noticed.
  gimmick->setScale(clsVector3{1.0f, 1.0f, 3.0f, 1.0f});
  // With duration 0 the scale applies at once: 200 and 50 percent become 2.0 and 0.5 on x and y,
  // and the question turns them back into percent.
  call("CharScale(8, 200, 50, 0, 0)");
  EXPECT_EQ(gimmick->getScale().z, 3.0f);
  EXPECT_EQ(call("CharGetScale(8)"), (Answers{"200", "50"}));
}

TEST_F(ScriptApiLookTest, NamedLayersTakeTheirFirstEightCharactersAndTwoDigitGroups) {
  fake->loaded = true;
  call("nil",
       "CharSetAnmGroup(4, 'bodylayer_long', 3) CharSetLayerVisible(4, 'hair', false) "
       "CharLayerScale(4, 'arm', 50, 200) CharSetAnmGroup(8, 'body', 12)");
  // "bodylayer_long" is cut to "bodylaye", and group 3 is padded to "03"; group 12 below already
  // has two digits and passes unchanged. Layer scales of 50 and 200 percent are stored as 0.5 and
  // 2.0.
  EXPECT_EQ(girlAnime.layerGroups["bodylaye"], "03");
  EXPECT_EQ(girlAnime.layerVisible.at("hair"), false);
  EXPECT_EQ(girlAnime.layerScales["arm"], (std::pair<float, float>{0.5f, 2.0f}));
  EXPECT_EQ(fake->groups["body"], "12");

  // Without players nothing is set.
  girlAnime.releasePlayers();
  fake->loaded = false;
  // The "body" entry of the first half has to go, or the check for an empty map could not tell
  // whether the second call wrote anything.
  fake->groups.clear();
  call("nil", "CharSetAnmGroup(4, 'legs', 1) CharSetAnmGroup(8, 'body', 1)");
  EXPECT_EQ(girlAnime.layerGroups.count("legs"), 0u);
  EXPECT_TRUE(fake->groups.empty());
}

TEST_F(ScriptApiLookTest, FadesDoubleTheirDurationAndRunOnTheScriptsPace) {
  call("nil", "CharFade(7, 10, 20, 30, 40, 15, 2.5, true) CharFadeLayer(7, 'face', 1, 2, 3, 4, 5, 0, false)");
  // Duration 15 becomes 30 frames and 5 becomes 10, and the curve 2.5 loses its fraction. With no
  // pace channel set by the test, the channel passed on is -1.
  EXPECT_EQ(recorder.fades, (std::vector<std::string>{"10,20,30,40 over 30 curve 2 linked channel -1",
                                                      "face:", "1,2,3,4 over 10 curve 0 channel -1"}));
  recorder.fades.clear();
  script.paceChannel_ = &g_timeChannels[TIME_CHANNEL_GAME];
  // runMore continues the run that call began, so the pace channel set just above is in force and
  // its index 0 reaches the fade.
  ASSERT_TRUE(runMore("CharFade(7, 0, 0, 0, 255, 1, 0)"));
  EXPECT_EQ(recorder.fades, (std::vector<std::string>{"0,0,0,255 over 2 curve 0 channel 0"}));
}

TEST_F(ScriptApiLookTest, FacingMirrorsTheMotion) {
  fake->currentMotion = 300;
  // Facing is kept in the sign of the motion: 300 turns into -300 when mirrored and back into 300
  // when not, and the question reads that sign.
  EXPECT_EQ(call("CharGetAngle(8)", "CharAngle(8, 1)"), (Answers{"true"}));
  EXPECT_EQ(fake->currentMotion, -300);
  EXPECT_EQ(call("CharGetAngle(8)", "CharAngle(8, 0)"), (Answers{"false"}));
  EXPECT_EQ(fake->currentMotion, 300);

  girlAnime.setMotion(4);
  EXPECT_EQ(call("CharGetAngle(4)", "CharAngle(4, 1)"), (Answers{"true"}));
  EXPECT_EQ(girlAnime.getMotion(), -4);
}

TEST_F(ScriptApiLookTest, VisibilityClippingAndColourCodesFromZeroToFour) {
  call("nil", "CharSetVisible(6, false) CharSetCliping(8, false)");
  EXPECT_FALSE(plain.isVisible());
  EXPECT_EQ(gimmick->clipping, 0);

  struct Case {
    const char* calls;
    int colour;
    int view;
  };
  // Traced from the top: the first call sets both colours to 3, the second only the object colour
  // to 2, the third only the view colour to 1. The codes 5, -1 and 1000 lie outside 0 to 4 and
  // leave the pair at 2 and 1.
  const Case cases[] = {
      {"CharSetColor(6, 3, true)", 3, 3},  {"CharSetObjectColor(6, 2)", 2, 3},
      {"CharSetViewColor(6, 1)", 2, 1},    {"CharSetColor(6, 5) CharSetColor(6, -1)", 2, 1},
      {"CharSetViewColor(6, 1000)", 2, 1},
  };
  for (const Case& c : cases) {  // in order: each builds on the one before
    SCOPED_TRACE(c.calls);
    EXPECT_EQ(call("CharGetColor(6)", c.calls), (Answers{std::to_string(c.colour)}));
    EXPECT_EQ(plain.getViewColor(), c.view);
  }
}

}  // namespace
