// The animation actor: its glides of offset and scale, its placement, the sound keys of its
// "SE" parts on the sound owner, and the box of an animation's shapes at the current frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/world/AnimeActor.h"
#include "game/world/ObjectBase.h"
#include "tests/game/world/AnimeTestSupport.h"

namespace Tavrin {
namespace {

using namespace animetest;

// These tests write small animation files, attach an actor to them and compare its state with
// numbers worked out by hand. The data must be written before attach, which sets up and loads that
// same file and data id and ties the actor to the fixture's sound owner; play then drives whole
// frames. Posted events reach the fixture's log through the global sound hooks, and take empties
// that log between checks. The last test writes a different set under the same ids to measure
// boxes.
constexpr int kActorBank = 9;
constexpr int kActorFile = 990011;
constexpr int kActorDataId = 321;
constexpr int kStepSound = 700;
constexpr int kSwingSound = 701;

// The sound id travels in the key's switchSel field; the fields not set here keep their MrwKey
// defaults.
MrwKey soundKey(std::uint32_t frame, std::int16_t soundId) {
  MrwKey key;
  key.frame = frame;
  key.switchSel = soundId;
  return key;
}

stcSeString seString(int id, const char* name) {
  // Zeroing the entry and copying at most one byte less than the array holds keeps the name
  // terminated, however long it is.
  stcSeString entry{};
  entry.id = id;
  std::strncpy(entry.eventName, name, sizeof entry.eventName - 1);
  return entry;
}

class clsSoundOwner : public clsObjectBase {};

struct AnimeActor : AnimeFixture {
  AnimeActor() {
    g_dbTables.seStrings = {seString(kStepSound, "Play_step"), seString(kSwingSound, "Play_swing")};
    g_objectSoundHooks.newGameObject = [] { return 7u; };
    g_objectSoundHooks.releaseGameObject = [](std::uint32_t) {};
    g_objectSoundHooks.setPosition = [](std::uint32_t, float, float, float, const float*, const float*) {};
    // Only the event name is logged, so the tests check which sounds are posted and in what order,
    // not on which game object.
    g_objectSoundHooks.postEvent = [this](std::uint32_t, const char* name) { posted.emplace_back(name); };
  }
  // Sequence 1 loops frames 0 to 40 for ever; a quad part whose child is tagged "SE" with keys at
  // frames 0 (step), 5 (swing) and 8 (stop all).
  void writeLoopingFile() {
    MrwPart body = quadPart()[0];
    // An index into the part list given to dataSet below, where sound comes second; reordering
    // that list would break the link.
    body.child = 1;
    MrwPart sound;
    sound.tag = "SE";
    // Id -1 has no entry in seStrings and comes out as the event StopAll.
    sound.keys = {soundKey(0, kStepSound), soundKey(5, kSwingSound), soundKey(8, -1)};
    writeSets(kActorFile,
              {dataSet(kActorDataId, {sequence(1, {{0, 1, 0, 0}, {40, 2, 0, 0}, {41, 8}})}, {body, sound})});
  }
  void attach(clsAnimeActor& actor) {
    actor.setup(kActorBank, kActorFile, kActorDataId, 1);
    loadAll();
    actor.attachPlayers();
    actor.setMotion(1);
    actor.soundOwner_ = &owner;
  }
  // The owner's frame: update, placement, then the loop's animation passes.
  void play(clsAnimeActor& actor, int frames) {
    // update checks the sound keys before animationFrame moves the frame on, so a fresh actor's
    // first pass checks frame 0 and its second frame 1.
    for (int i = 0; i < frames; ++i) {
      actor.update(true);
      actor.applyTransform();
      animationFrame();
    }
  }
  // Hands over the log and leaves it empty, so an expectation sees just the events since the
  // previous take.
  std::vector<std::string> take() { return std::exchange(posted, {}); }

  // The log outlives the owner, whose release posts its own stop event.
  std::vector<std::string> posted;
  clsSoundOwner owner;
};

TEST_F(AnimeActor, LoopingKeyOnFrameZeroFiresOnceAtEachWrap) {
  writeLoopingFile();
  clsAnimeActor actor;
  attach(actor);
  ASSERT_EQ(actor.soundKeys().size(), 3u);
  EXPECT_EQ(actor.soundKeys()[2].eventName, "StopAll");

  play(actor, 1);
  EXPECT_EQ(take(), (std::vector<std::string>{"Play_step"}));
  play(actor, 40);  // frames 1 to 40
  EXPECT_EQ(take(), (std::vector<std::string>{"Play_swing", "StopAll"}));
  // The pass that checked frame 40 has already moved on to 0, so key 0 is due but has not fired
  // yet.
  EXPECT_FLOAT_EQ(actor.getFrame(), 0.0f) << "wrapped";
  play(actor, 1);  // the check at the wrapped frame 0
  EXPECT_EQ(take(), (std::vector<std::string>{"Play_step"}));
  play(actor, 41);
  EXPECT_EQ(take(), (std::vector<std::string>{"Play_swing", "StopAll", "Play_step"}));
}

// Both ends of the range count: 0 to 3 fires key 0, and 3 to 5 fires key 5. Key 5 then stays
// silent for 5 to 7 because it has just fired, and a check that leaves it outside, such as 6 to 7,
// makes it ready again.
TEST_F(AnimeActor, KeysFireInTheCheckedRangeByDirectionAndOnlyOncePerVisit) {
  writeLoopingFile();
  struct Step {
    float last, current;
    std::vector<std::string> fired;
  };
  struct Case {
    const char* name;
    float speed;
    bool owned;
    std::vector<Step> steps;
  };
  // With forward speed, 40 to 5 is a jump back and fires key 5 but not key 0. Going backward from
  // 9 to 4, the events still come in key order, 5 before 8. With speed 0 or no owner, 0 to 9 fires
  // nothing although it spans the three keys.
  const Case cases[] = {
      {"forward", 1.0f, true, {{0, 3, {"Play_step"}}, {3, 6, {"Play_swing"}}, {6, 9, {"StopAll"}}}},
      {"boundary key fires once", 1.0f, true, {{3, 5, {"Play_swing"}}, {5, 7, {}}, {7, 7, {}}}},
      {"fires again after a check outside", 1.0f, true, {{4, 5, {"Play_swing"}}, {6, 7, {}}, {4, 5, {"Play_swing"}}}},
      {"jump back fires only the landing frame", 1.0f, true, {{38, 40, {}}, {40, 5, {"Play_swing"}}}},
      {"backward", -1.0f, true, {{9, 4, {"Play_swing", "StopAll"}}, {4, 0, {"Play_step"}}}},
      {"standing still", 0.0f, true, {{0, 9, {}}}},
      {"no sound owner", 1.0f, false, {{0, 9, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new actor for each case keeps the memory of fired keys from carrying over.
    clsAnimeActor actor;
    attach(actor);
    actor.speed_ = c.speed;
    if (!c.owned) actor.soundOwner_ = nullptr;
    for (const Step& step : c.steps) {
      // The current frame is passed first and the last one second, the reverse of their order in
      // Step.
      actor.fireSoundKeys(step.current, step.last);
      EXPECT_EQ(take(), step.fired) << step.last << " to " << step.current;
    }
  }
}

TEST_F(AnimeActor, FrameJumpDoesNotFireTheKeysItPasses) {
  writeLoopingFile();
  clsAnimeActor actor;
  attach(actor);
  play(actor, 2);
  take();
  // Frames 0 and 1 have been checked. A range running on from there to 7 would take in key 5, so
  // the check has to start afresh at the frame jumped to.
  actor.setFrame(7);
  play(actor, 1);
  EXPECT_EQ(take(), (std::vector<std::string>{})) << "key 5 was jumped over";
  play(actor, 1);
  EXPECT_EQ(take(), (std::vector<std::string>{"StopAll"}));
}

TEST_F(AnimeActor, OffsetAndScaleGlideInTheirStepsAndPlacementMirrors) {
  writeLoopingFile();
  clsAnimeActor actor;
  attach(actor);
  actor.setMotion(-1);
  actor.setScale(1.0f, 1.0f);
  actor.setBasePosition(100.0f, 50.0f, 0.0f);
  actor.shiftTo(10.0f, 20.0f, 4, 0.0f);
  actor.scaleTo(2.0f, 3.0f, 2, 0.0f);
  struct Expected {
    float offsetX, offsetY, scaleX, scaleY;
  };
  // The first update still shows the starting values. The offset then moves by 10 / 4 = 2.5 and 20
  // / 4 = 5 a frame, the scale by 0.5 and 1 for two frames, and both hold their targets
  // afterwards. Only the x scale changes sign.
  const Expected frames[] = {{0, 0, -1, 1},     {2.5f, 5, -1.5f, 2}, {5, 10, -2, 3},
                             {7.5f, 15, -2, 3}, {10, 20, -2, 3},     {10, 20, -2, 3}};
  for (const Expected& e : frames) {
    actor.update(true);
    actor.applyTransform();
    EXPECT_FLOAT_EQ(actor.offset_.x, e.offsetX);
    EXPECT_FLOAT_EQ(actor.offset_.y, e.offsetY);
    EXPECT_FLOAT_EQ(actor.currentPlayer()->scaleX_, e.scaleX) << "a negative motion mirrors";
    EXPECT_FLOAT_EQ(actor.currentPlayer()->scaleY_, e.scaleY);
    EXPECT_FLOAT_EQ(actor.getPosition().x, 100.0f + e.offsetX);
    EXPECT_FLOAT_EQ(actor.getPosition().y, 50.0f + e.offsetY);
    EXPECT_TRUE(actor.drawRequest_);
  }
  // A glide of zero frames takes effect inside the call, without an update, and leaves no counter
  // running.
  actor.shiftTo(-3.0f, 4.0f, 0, 0.0f);
  EXPECT_FLOAT_EQ(actor.offset_.x, -3.0f);
  EXPECT_FALSE(actor.offsetTween_.counter.running);
}

TEST_F(AnimeActor, BoxOfTheCurrentFrameFollowsMirrorScaleAngleAndKeyInterpolation) {
  // Part 0: a 20 x 10 hit box whose origin lies 30 px right of the animation's; part 1: a
  // circle of width 400, whose square has the half-side width x scale x 0.5 / 100 = 2; part 2: a 2 x 2 box gliding from
  // x 0 (frame 0) to 100 (frame 10).
  MrwPart box;
  box.keys.resize(1);
  // The key's x counts against the screen direction: -30 puts the origin at +30, and the box spans
  // x 10 to 30 and y -10 to 0.
  box.keys[0].x = -30;
  box.keys[0].hitType = 1;
  box.keys[0].rect[2] = 20;
  box.keys[0].rect[3] = 10;
  MrwPart circle;
  circle.keys.resize(1);
  circle.keys[0].hitType = 2;
  circle.keys[0].rect[2] = 400;
  MrwPart glide;
  glide.keys.resize(2);
  glide.keys[0].hitType = 1;
  glide.keys[0].lerp = 2;
  glide.keys[0].rect[2] = glide.keys[0].rect[3] = 2;
  glide.keys[1] = glide.keys[0];
  glide.keys[1].frame = 10;
  glide.keys[1].x = -100;
  writeSets(kActorFile, {dataSet(kActorDataId,
                                 {sequence(1, {{0, 0}, {20, 8}}, 0), sequence(2, {{0, 0}, {20, 8}}, 1),
                                  sequence(3, {{0, 0}, {20, 8}}, 2)},
                                 {box, circle, glide})});
  struct Case {
    const char* name;
    int motion, mode;
    float scaleX, scaleY, angle, frame;
    // In the order greatest x, greatest y, least x, least y. The origin is included as well, so a
    // box spanning x 10 to 30 gives 30 and 0.
    int box[4];
  };
  // A quarter turn takes (x, y) to (-y, x), so x 10 to 30, y -10 to 0 becomes x 0 to 10, y 10 to
  // 30. Frame 4.7 counts as 4, which puts the glide at 40 rather than 47.
  const Case cases[] = {
      {"right of the origin", 1, 1, 1, 1, 0, 0, {30, 0, 0, -10}},
      {"mirrored motion with mirrored scale", -1, 1, -1, 1, 0, 0, {30, 0, 0, -10}},
      {"mirrored motion", -1, 1, 1, 1, 0, 0, {0, 0, -30, -10}},
      {"flipped vertically", 1, 1, 1, -1, 0, 0, {30, 10, 0, 0}},
      {"doubled", 1, 1, 2, 2, 0, 0, {60, 0, 0, -20}},
      {"turned a quarter", 1, 1, 1, 1, 90, 0, {10, 30, 0, 0}},
      {"images only: no hit shapes", 1, 0, 1, 1, 0, 0, {0, 0, 0, 0}},
      {"circle", 2, 1, 1, 1, 0, 0, {2, 2, -2, -2}},
      {"between keys at the truncated frame", 3, 1, 1, 1, 0, 4.7f, {40, 0, 0, -2}},
      {"no such animation", 9, 1, 1, 1, 0, 0, {0, 0, 0, 0}},
  };
  clsAnimeActor actor;
  attach(actor);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    actor.setMotion(c.motion);
    actor.setFrameValue(c.frame);
    // Filled with ones so that the all-zero results prove the call writes the box even when it
    // finds no shape.
    int box4[4] = {1, 1, 1, 1};
    actor.getHitAreaBox(box4, c.mode, c.scaleX, c.scaleY, c.angle);
    EXPECT_EQ(std::vector<int>(box4, box4 + 4), std::vector<int>(c.box, c.box + 4));
  }
}

}  // namespace
}  // namespace Tavrin
