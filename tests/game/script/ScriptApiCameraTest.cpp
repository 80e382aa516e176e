// Camera, screen, curtain and effects as scripts see them: camera moves from a base, the shake,
// screen fades, the curtain and HUD (held while the player skips), and effects bound to ids.
#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "game/framework/GameState.h"
#include "game/framework/ScreenFade.h"
#include "game/script/DemoController.h"
#include "game/world/EffectManager.h"
#include "game/world/MapCamera.h"
#include "tests/game/script/ScriptApiTestSupport.h"
#include "tests/game/world/AnimeTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Tavrin;
using Answers = std::vector<std::string>;
using scripttest::ScriptApiTest;

class ScriptApiCameraTest : public ScriptApiTest {
 protected:
  ScriptApiCameraTest() {
    object.setPosition(clsVector3{1.0f, 2.0f, 3.0f, 1.0f}, false);
    objects[4] = &object;
    points[5] = clsVector3{-50.0f, 0.0f, 0.0f, 1.0f};
  }
  ~ScriptApiCameraTest() override { getEffectManager().clear(); }
  clsObject object;
};

TEST_F(ScriptApiCameraTest, CameraMovesGoToTheBasePlusTheOffset) {
  struct Case {
    const char* expression;
    clsVector3 expected;
  };
  const Case cases[] = {
      {"CameraMove(-1, 100, 0, 0, 0, 0)", {110.0f, 20.0f, 0.0f, 1.0f}},
      {"CameraMove(4, 1, 1, 1, 0, 0)", {2.0f, 3.0f, 4.0f, 1.0f}},
      {"CameraMove(5, 0, 10, 0, 0, 0)", {-50.0f, 10.0f, 0.0f, 1.0f}},
      {"CameraMove(8, 0, 10, 0, 0, 0)", {0.0f, 10.0f, 0.0f, 1.0f}},  // unknown id: the origin
      {"CameraMoveEx(-1, 0, 50, 0, 0, 0)", {10.0f, 70.0f, 0.0f, 1.0f}},
      {"CameraMoveMidPos(-1, 100, 0, 0, 0, 0, 0)", {10.0f, 20.0f, 0.0f, 1.0f}},
      {"CameraMoveMidPos(-1, 100, 0, 0, 0, 0, 1)", {110.0f, 20.0f, 0.0f, 1.0f}},
      {"CameraMoveMidPos(4, 0, 0, 0, 0, 0, 0.5)", {5.5f, 11.0f, 1.5f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    stage.mapCamera.setPositionValue(clsVector3{10.0f, 20.0f, 0.0f, 1.0f});
    call(c.expression);
    const clsVector3 at = stage.mapCamera.getPosition();
    EXPECT_FLOAT_EQ(at.x, c.expected.x);
    EXPECT_FLOAT_EQ(at.y, c.expected.y);
    EXPECT_FLOAT_EQ(at.z, c.expected.z);
    EXPECT_FALSE(stage.mapCamera.isMoving());
  }
  stage.mapCamera.setPositionValue(clsVector3{10.0f, 20.0f, 0.0f, 1.0f});
  call("CameraMove(-1, 100, 0, 0, 3, 50)");
  EXPECT_TRUE(stage.mapCamera.isMoving());
  EXPECT_EQ(stage.mapCamera.getPosition().x, 10.0f);  // a timed move starts from where it is
}

TEST_F(ScriptApiCameraTest, CameraVibShakesForTwiceItsDurationWithAPeriodOfAtLeastOneFrame) {
  // Period 2 units = 4 frames: the sine is above 0 at frame 1 and below at frame 3.
  call("CameraVib(0, -8, 0, 0, 8, 0, 2, 5)");
  std::vector<float> offsets;
  while (stage.mapCamera.isShaking() && offsets.size() < 40) offsets.push_back(stage.mapCamera.calcShakeOffset().y);
  ASSERT_EQ(offsets.size(), 10u);  // the tenth frame ends it
  EXPECT_FLOAT_EQ(offsets[0], 8.0f);
  EXPECT_FLOAT_EQ(offsets[2], -8.0f);
  EXPECT_EQ(offsets[9], 0.0f);

  call("CameraVib(0, -8, 0, 0, 8, 0, 0, 5)");
  for (int frame = 0; frame < 9; ++frame) EXPECT_EQ(stage.mapCamera.calcShakeOffset().y, 0.0f);
  EXPECT_TRUE(stage.mapCamera.isShaking());
}

TEST_F(ScriptApiCameraTest, FadesPackTheLowBytesRedFirstAndDoubleTheDuration) {
  call("Fade(0, 0, 0, 255, 30)");
  EXPECT_EQ(g_screenFade.target, 0xFF000000u);
  EXPECT_EQ(g_screenFade.count, 60);
  EXPECT_EQ(g_screenFade.depth, -10.0f);
  EXPECT_EQ(g_screenFade.priority, 0);
  call("FadeEx(257, 2, 3, 4, 5, -3.5, 2)");
  EXPECT_EQ(g_screenFade.target, 0x04030201u);
  EXPECT_EQ(g_screenFade.count, 10);
  EXPECT_EQ(g_screenFade.depth, -3.5f);
  EXPECT_EQ(g_screenFade.priority, 2);
  call("Fade(255, 255, 255, 255, 0)");  // below the running priority: ignored
  EXPECT_EQ(g_screenFade.target, 0x04030201u);
}

TEST_F(ScriptApiCameraTest, TheCurtainWaitsWhileThePlayerSkipsTheEvent) {
  const char* const calls = "CurtainSetVisible(true) CurtainSeq(5) CurtainSetZ(-2) SetPostEffectSequence(7) ResumeSE()";
  call("nil", calls);
  EXPECT_EQ(stage.log,
            (std::vector<std::string>{"curtain shown", "curtain 5", "curtain depth -2", "hud 7", "stage sound"}));
  clsDemoController& controller = getDemoController();
  controller.skipping_ = true;
  stage.log.clear();
  call("nil", calls);
  EXPECT_EQ(stage.log, (std::vector<std::string>{"hud 7"}));
  controller.skipping_ = false;
}

// A script on the recording stage with the effect files in their banks, as the stage's start-up
// leaves them (the animation component on the recording device): the manager makes only effects
// whose animation its banks hold.
class ScriptEffectTest : public animetest::AnimeFixture {
 protected:
  // Players for every effect the manager keeps, and a few more.
  ScriptEffectTest() : AnimeFixture(clsMEEffectManager::kMostEffects + 16) {
    writeEffectFiles();
    loader.retainSharedAnime(kEffect);
    loadAll();
    object.setPosition(clsVector3{1.0f, 2.0f, 3.0f, 1.0f}, false);
    // Changes another test left in flight are dropped (with their lines) before this one looks.
    dropEveryEffect();
  }
  ~ScriptEffectTest() override {
    if (script.running_) script.stop();
    // A clear leaves the changes in flight to the next update, which says a line for each: the
    // next test (a stage's first frame) would read them as its own.
    dropEveryEffect();
    resetGameState();
  }
  static void dropEveryEffect() {
    clsMEEffectManager& effects = getEffectManager();
    const testsupport::DebugCapture dropped;
    effects.clear();
    effects.update();
    effects.clear();
  }
  // Runs code as the first step of Main with the object bound to id 4 (the script then waits).
  void run(const std::string& code) {
    if (script.running_) script.stop();
    scripttest::ScriptFiles::write("data/script/effects.lua", "function Main()\n" + code + "\nYield()\nend\n");
    ASSERT_TRUE(script.load("data/script/effects.lua"));
    script.setup(stcDemoRequest{}, scripttest::stageTaskToken());
    script.objectIds_[4] = &object;
    script.start();
    script.update();
  }
  static constexpr int kEffect = 10500;  // in the effect file the fixture writes
  // Holds the effect file loaded for the test (its bank keeps the file after it goes).
  clsMEEffectManager loader;
  scripttest::ApiStage stage;
  clsScript script;
  clsObject object;
};

TEST_F(ScriptEffectTest, EffectsPlayAtTheBasePositionAndChangeThroughTheirIds) {
  testsupport::DebugCapture output;
  clsMEEffectManager& effects = getEffectManager();
  const std::string prelude = "EffectPlay(1, 10500, 3, 4, 10, 0, 0)";
  run(prelude + " EffectRot(1, 90, 0, 0) EffectScale(1, 2, 3, 0, 0) EffectFadeAlpha(1, 0.5, 0, 0)");
  ASSERT_EQ(script.effectIds_.count(1), 1u);
  const stcEffectRequest* request = effects.findRequest(script.effectIds_[1].handle);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->id, 10500);
  EXPECT_EQ(request->motion, 3);
  EXPECT_EQ(request->position.x, 11.0f);
  EXPECT_EQ(request->position.y, 2.0f);
  EXPECT_NEAR(request->rotation, std::numbers::pi / 2.0, 1e-5);
  EXPECT_EQ(request->scale.x, 2.0f);
  EXPECT_EQ(request->scale.y, 3.0f);
  EXPECT_EQ(request->alpha, 0.5f);

  // Timed changes wait in the manager; an unbound id changes nothing and says nothing.
  // (Changes left from earlier calls wait until the manager's next update reports them.)
  effects.clear();
  output.clear();
  const std::size_t waiting = effects.pendingChangeCount();
  run(prelude + " EffectRotAbs(1, 45, 10, 0) EffectScale(1, 2, 2, 10, 0) EffectFadeAlpha(9, 0, 10, 0)");
  EXPECT_EQ(effects.pendingChangeCount() - waiting, 2u);
  EXPECT_EQ(output.text().find("not found"), std::string::npos);

  // A second play on the id leaves the first effect playing, unbound.
  effects.clear();
  run(prelude + " EffectPlay(1, 10500, 4, 5, 0, 0, 0)");
  EXPECT_EQ(effects.effectCount(), 2u);
  EXPECT_EQ(effects.findRequest(script.effectIds_[1].handle)->motion, 4);
}

// An effect a script plays on an object stands on it wherever the view goes: the camera's view is
// added to its place as to the world's own objects.
TEST_F(ScriptEffectTest, EffectPlayedOnAnObjectStaysOnItAsTheViewMoves) {
  animetest::clsFixedCamera camera;
  g_mapCamera = &camera;
  clsMEEffectManager& effects = getEffectManager();
  run("EffectPlay(1, 10500, 1, 4, 0, 0, 0)");
  ASSERT_TRUE(effects.exists(script.effectIds_[1].handle));
  const int handle = script.effectIds_[1].handle;
  struct View {
    float x;
    float y;
  };
  for (const View view : {View{0.0f, 0.0f}, View{300.0f, 0.0f}, View{-120.0f, 75.0f}}) {
    SCOPED_TRACE(testing::Message() << "view at " << view.x << ", " << view.y);
    camera.view = clsVector3{view.x, view.y, -50.0f, 1.0f};
    effects.update();
    const Dovk::Mirrow::CGraAnmPlayer* shown = effects.findActor(handle)->currentPlayer();
    // The world's x and y grow toward the screen's left and top: a point is drawn at view - point.
    EXPECT_FLOAT_EQ(shown->posX_, view.x - object.getPosition().x);
    EXPECT_FLOAT_EQ(shown->posY_, view.y - object.getPosition().y);
  }
}

// An effect whose animation no bank holds is not made: the id stays unbound (an earlier effect on it
// plays on, unbound), and the manager names the effect once, counting its repeats. Each play is
// charged as the effect it would make.
TEST_F(ScriptEffectTest, EffectWithoutAnimationIsNotMadeAndLeavesItsIdUnbound) {
  testsupport::DebugCapture output;
  clsMEEffectManager& effects = getEffectManager();
  run("EffectPlay(1, 10500, 1, 4, 0, 0, 0) for i = 1, 50 do EffectPlay(1, 10501, 1, 4, 0, 0, 0) end "
      "EffectScale(1, 2, 2, 10, 0)");
  EXPECT_EQ(script.effectIds_.count(1), 0u);
  EXPECT_EQ(effects.effectCount(), 1u);
  EXPECT_EQ(effects.pendingChangeCount(), 0u);
  effects.clear();
  EXPECT_EQ(output.text(),
            "effect 10501 not played: its animation is not in bank 6\n"
            "effect 10501 not played: its animation is not in bank 6 (repeated 49 times)\n");
}

// Whoever fills them, the manager's caps hold for a script too: past them it makes nothing and says
// so once with the call and the cap, its repeats counted; what it made stays. A play refused at the
// cap binds its id to nothing: the new binding replaces the earlier one, so the effect the id named
// before is out of its reach.
TEST_F(ScriptEffectTest, ScriptPastTheEffectCapsMakesNothingAndSaysSoOnce) {
  testsupport::DebugCapture output;
  clsMEEffectManager& effects = getEffectManager();
  const std::size_t most = clsMEEffectManager::kMostScriptEffects;
  const std::size_t changes = clsMEEffectManager::kMostChanges;
  // Each later change of an effect ends before the earlier ones: none shadows another.
  run("for i = 1, " + std::to_string(most + 40) + " do EffectPlay(i, 10500, 1, 4, 0, 0, 0) end\n" + "for i = 1, " +
      std::to_string(changes + 60) + " do EffectScale(1 + i % 100, 2, 2, 5000 - i, 0) end\n" +
      "for i = 1, 30 do EffectRot(1, 90, 10, 0) end");
  EXPECT_EQ(effects.effectCount(), most);
  EXPECT_EQ(script.effectIds_.size(), most);
  EXPECT_EQ(effects.pendingChangeCount(), changes);
  script.stop();
  const std::string head = "script data/script/effects.lua: ";
  EXPECT_EQ(output.text(),
            head + "EffectPlay: nothing made, the effect manager keeps at most " + std::to_string(most) +
                " effects of scripts\n" + head + "EffectPlay: nothing made, the effect manager keeps at most " +
                std::to_string(most) + " effects of scripts (repeated 39 times)\n" + head +
                "EffectScale: nothing changed, the effect manager keeps at most " + std::to_string(changes) +
                " changes in flight\n" + head + "EffectScale: nothing changed, the effect manager keeps at most " +
                std::to_string(changes) + " changes in flight (repeated 59 times)\n" + head +
                "EffectRot: nothing changed, the effect manager keeps at most " + std::to_string(changes) +
                " changes in flight\n" + head + "EffectRot: nothing changed, the effect manager keeps at most " +
                std::to_string(changes) + " changes in flight (repeated 29 times)\n");
  EXPECT_EQ(output.text().find("assert"), std::string::npos);

  effects.clear();
  run("for i = 1, " + std::to_string(most) + " do EffectPlay(i, 10500, 1, 4, 0, 0, 0) end\n" +
      "EffectPlay(1, 10500, 1, 4, 0, 0, 0) EffectPlay(1, 10500, 1, 4, 0, 0, 0) EffectScale(1, 7, 7, 0, 0)");
  EXPECT_EQ(script.effectIds_.count(1), 0u);
  for (int handle = 0; handle < static_cast<int>(most); ++handle) {
    EXPECT_EQ(effects.findRequest(handle)->scale.x, 1.0f) << "effect " << handle;
  }
}

// A script's effects at their cap leave the game its own: a call marker (the real class the
// characters use) starts on a manager full of the script's effects.
TEST_F(ScriptEffectTest, AScriptAtItsEffectCapLeavesTheGameItsMarkers) {
  clsMEEffectManager& effects = getEffectManager();
  run("for i = 1, " + std::to_string(clsMEEffectManager::kMostEffects) + " do EffectPlay(i, 10500, 1, 4, 0, 0, 0) end");
  EXPECT_EQ(effects.effectCount(), clsMEEffectManager::kMostScriptEffects);
  clsMarker marker;
  marker.init(&object, 0, 0, clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
  marker.start();
  EXPECT_TRUE(effects.lives(marker.effect_));
  marker.stop();
}

// An id names the effect it was bound to, not its handle: once a one-shot effect ends and a later
// effect takes its handle, changes through the old id reach nothing. The script says once that the
// effect is not found and counts the repeats; the later effect shows as it would without them.
TEST_F(ScriptEffectTest, AnEndedEffectsIdChangesNothingWhenAnotherEffectTakesItsHandle) {
  testsupport::DebugCapture output;
  testing::internal::CaptureStdout();
  clsMEEffectManager& effects = getEffectManager();
  // Motion 2 of the effect ends at its tenth frame; motion 1 plays for a hundred.
  scripttest::ScriptFiles::write("data/script/effects.lua",
                                 "function Main()\n"
                                 "  EffectPlay(1, 10500, 2, 4, 0, 0, 0)\n"
                                 "  for i = 1, 15 do Yield() end\n"
                                 "  EffectPlay(2, 10500, 1, 4, 0, 0, 0)\n"
                                 "  for f = 1, 10 do\n"
                                 "    for i = 1, 1000 do\n"
                                 "      EffectScale(1, 6, 6, 0, 0) EffectRot(1, 90, 0, 0) EffectFadeAlpha(1, 0, 0, 0)\n"
                                 "      EffectScale(1, 6, 6, 10, 0)\n"
                                 "    end\n"
                                 "    Yield()\n"
                                 "  end\n"
                                 "end\n");
  ASSERT_TRUE(script.load("data/script/effects.lua"));
  script.setup(stcDemoRequest{}, scripttest::stageTaskToken());
  script.objectIds_[4] = &object;
  script.start();
  const bool enabled = effects.enabled_;
  effects.enabled_ = true;
  for (int frame = 0; frame < 40 && script.running_; ++frame) {
    script.update();
    effects.update();
    effects.placeEffects();
    animationFrame();
  }
  effects.enabled_ = enabled;
  EXPECT_FALSE(script.running_);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(effects.effectCount(), 1u);
  const stcEffectRequest* later = effects.findRequest(0);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->motion, 1) << "the later effect took the freed handle";
  EXPECT_EQ(later->scale.x, 1.0f);
  EXPECT_EQ(later->rotation, 0.0f);
  EXPECT_EQ(later->alpha, 1.0f);
  EXPECT_EQ(effects.pendingChangeCount(), 0u);
  // 40,000 calls: one line, and its count when the script ends.
  const std::string head = "script data/script/effects.lua: ";
  EXPECT_EQ(output.text(), head + "effect 0 not found!\n" + head + "effect 0 not found! (repeated 39999 times)\n");
  EXPECT_EQ(printed, "");
}

// Runs the script file's Main for at most that many frames, each frame the script, then the effect
// manager and (when animate is set) the animation passes as the stage task runs them; the frames it
// ran. Without the animation passes the effects' animations stand still and never end.
class ScriptEffectFrames : public ScriptEffectTest {
 protected:
  int runFrames(const std::string& main, int most, bool animate = true) {
    scripttest::ScriptFiles::write("data/script/effects.lua", main);
    EXPECT_TRUE(script.load("data/script/effects.lua"));
    script.setup(stcDemoRequest{}, scripttest::stageTaskToken());
    script.objectIds_[4] = &object;
    script.start();
    clsMEEffectManager& effects = getEffectManager();
    const bool enabled = effects.enabled_;
    effects.enabled_ = true;
    int frame = 0;
    for (; frame < most && script.running_; ++frame) {
      script.update();
      effects.update();
      effects.placeEffects();
      if (animate) animationFrame();
    }
    effects.enabled_ = enabled;
    return frame;
  }
};

// An event slows the world to a third and scales six effects to 3 over 2 units (4 frames); six frames
// later (two frames on the slowed channel) it re-aims them to 1 over the unit (2 frames) the first
// change has left. Steps of a third reach the first change's end one update after the re-aim's: that
// update writes 3, so with every change kept as asked the effects end at 3, not at the re-aim's 1.
TEST_F(ScriptEffectFrames, AReAimOnASlowedChannelLeavesWhatEveryChangeKeptWouldShow) {
  clsMEEffectManager& effects = getEffectManager();
  const int frames = runFrames(
      "function Main()\n"
      "  Slow(3)\n"
      "  for i = 1, 6 do EffectPlay(i, 10500, 1, 4, 10 * i, 0, 0) EffectScale(i, 3, 3, 2, 0) end\n"
      "  for f = 1, 6 do Yield() end\n"
      "  for i = 1, 6 do EffectScale(i, 1, 1, 1, 0) end\n"
      "  while true do Yield() end\n"
      "end\n",
      30, false);
  EXPECT_EQ(frames, 30);
  EXPECT_EQ(effects.pendingChangeCount(), 0u);
  for (int id = 1; id <= 6; ++id) {
    const stcEffectRequest* shown = effects.findRequest(script.effectIds_[id].handle);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->scale.x, 3.0f) << "effect " << id;
    EXPECT_EQ(shown->scale.y, 3.0f) << "effect " << id;
  }
}

// Twelve effects whose scale and alpha an event re-aims on every frame (over 30 units, 60 frames)
// for 150 frames: each keeps one change of each in flight, and nothing is refused or said.
TEST_F(ScriptEffectFrames, TwelveEffectsReAimedEveryFrameAreCarriedOutWithoutALine) {
  testsupport::DebugCapture output;
  clsMEEffectManager& effects = getEffectManager();
  const int frames = runFrames(
      "function Main()\n"
      "  for i = 1, 12 do EffectPlay(i, 10500, 1, 4, 10 * i, 0, 0) end\n"
      "  for f = 1, 150 do\n"
      "    for i = 1, 12 do\n"
      "      local s = 1 + 0.05 * ((f + i) % 9)\n"
      "      EffectScale(i, s, s, 30, 0) EffectFadeAlpha(i, 1 / s, 30, 0)\n"
      "    end\n"
      "    Yield()\n"
      "  end\n"
      "end\n",
      160, false);
  EXPECT_EQ(frames, 151);
  EXPECT_EQ(effects.pendingChangeCount(), 24u);
  EXPECT_EQ(output.text(), "") << "no cap line";
}

// Changes in flight whose effects end before them are dropped frames later, each with the manager's
// line: lines the script caused, counted against its log bound even though they come after its
// calls. 150 one-shot effects, each with a long change, in five waves: 750 drops, of which the bound
// lets through what it has room for, the rest held back and counted.
TEST_F(ScriptEffectFrames, LinesOfChangesDroppedLaterPassTheScriptsLogBound) {
  testsupport::DebugCapture output;
  runFrames(
      "function Main()\n"
      "  for wave = 1, 5 do\n"
      "    for i = 1, 150 do EffectPlay(i, 10500, 2, 4, 0, 0, 0) EffectScale(i, 2, 2, 100, 0) end\n"
      "    for f = 1, 15 do Yield() end\n"
      "  end\n"
      "end\n",
      100);
  EXPECT_FALSE(script.running_);
  std::size_t dropped = 0;
  for (const std::string& line : testsupport::splitLines(output.text())) {
    if (line.find("not found!") != std::string::npos) ++dropped;
  }
  // The bound: its burst of lines, a line every other frame, and the lines it owes.
  EXPECT_GT(dropped, 0u);
  EXPECT_LE(dropped, kScriptLogBurstBytes / kScriptLogLineBytes + 100 * kScriptLogBytesPerFrame / kScriptLogLineBytes);
  EXPECT_NE(output.text().find("of log output held back"), std::string::npos) << output.text();
}

}  // namespace
