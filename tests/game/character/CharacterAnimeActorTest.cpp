/*
 * Two tests drive clsCharacterAnimeActor with animation sets written on the spot. The first plays
 * a motion to its end key and builds a Box2D body from the hit boxes then shown; the second
 * compares a played motion with a blended one by the x of the layer "body". Both keep the same
 * order: write the sets, call setup, load, attach the players, then run update, applyTransform and
 * animationFrame once per frame. The players are released before the actor goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/character/CharacterAnimeActor.h"
#include "game/character/PlayerCharacter.h"
#include "game/world/Box2DWorld.h"
#include "tests/game/world/AnimeTestSupport.h"
#include "tools/lib/CharacterAnimeWriter.h"

namespace Tavrin {
namespace {

struct CharacterAnimeActorTest : animetest::AnimeFixture {
  // The girl's two entries in animation file 100, as the characters set them up.
  void attachGirl(clsCharacterAnimeActor& anime) {
    writeSets(100, {tools::characterAnimeSet(0, "000100"), tools::characterAnimeSet(0, "000110")});
    // The two entries must match the sets written above in number and order: 100 is "000100" and
    // 110 is "000110".
    const int data[2] = {100, 110};
    anime.setup(0, 100, data, 2, 10);
    loadAll();
    anime.attachPlayers();
  }
};

TEST_F(CharacterAnimeActorTest, MotionEndsWithItsEndKeyAndTheBodyComesFromTheBanksBoxes) {
  clsCharacterAnimeActor anime;
  attachGirl(anime);
  ASSERT_TRUE(anime.isLoaded());
  anime.setMotion(-30);  // the turn, mirrored: 16 frames
  EXPECT_EQ(anime.getCurrentKey(), 0);
  // Twenty rounds leave a little room over the 16 frames, so a motion that misses its end key
  // fails below instead of looping for good.
  for (int i = 0; i < 20 && anime.getCurrentKey() != kAnimeKeyEnd; ++i) {
    anime.update(true);
    anime.applyTransform();
    animationFrame();
  }
  EXPECT_EQ(anime.getCurrentKey(), kAnimeKeyEnd);
  // Frames count from 0, so the last of 16 is 15, and the extra rounds must not push it further.
  EXPECT_FLOAT_EQ(anime.getFrame(), 15.0f);

  clsBox2DWorld world;
  world.init(-9.8f, 3);
  b2BodyDef bodyDef;
  bodyDef.type = b2_dynamicBody;
  b2FixtureDef fixtureDef;
  fixtureDef.density = 1.0f;
  b2Body* body = world.createBodyFromHitArea(anime.hitAreaSource(), bodyDef, fixtureDef, 1.0f, 1.0f);
  ASSERT_NE(body, nullptr);
  int fixtures = 0;
  b2AABB box;
  // The box starts inside out, so the first Combine replaces both corners. Starting at zero would
  // draw the world's origin into the size.
  box.lowerBound.Set(1e9f, 1e9f);
  box.upperBound.Set(-1e9f, -1e9f);
  for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    ++fixtures;
    box.Combine(f->GetAABB(0));
  }
  EXPECT_EQ(fixtures, 2);  // body and foot
  // One metre of the world is 100 pixels. The tolerance of 3 pixels covers the thin skin that
  // Box2D counts into a polygon's box.
  EXPECT_NEAR((box.upperBound.y - box.lowerBound.y) * 100.0f, 120.0f, 3.0f);
  EXPECT_NEAR((box.upperBound.x - box.lowerBound.x) * 100.0f, 50.0f, 3.0f);
  world.clear();
  anime.releasePlayers();
}

// Motion 10 shows the layer "body" at x 0 and motion 20 at x 40. A motion the girl plays shows at
// once; one she blends into leads her body over from where it stood, over the blend's frames.
TEST_F(CharacterAnimeActorTest, ABlendedMotionLeadsTheBodyFromItsShownPoseOverItsFrames) {
  tools::MrwPart still;
  still.tag = "body";
  still.keys = {mirrowtest::quadKey(0, 0, 0, 20, 40)};
  tools::MrwPart moved = still;
  moved.keys = {mirrowtest::quadKey(0, 40, 0, 20, 40)};
  // The loop ends at frame 59, well past the 21 steps played below, so no wrap disturbs the
  // measured positions.
  const std::vector<tools::MrwSegment> looping = {{0, 1}, {59, 2}};
  // Both parts carry the tag "body", so the two motions move one and the same layer and its
  // position can be read under one key.
  writeSets(100, {animetest::dataSet(100, {animetest::sequence(10, looping, 0), animetest::sequence(20, looping, 1)},
                                     {still, moved})});
  const Dovk::Mirrow::AnmTag body = Dovk::Mirrow::makeTag("body", std::strlen("body"));
  // Returns frames + 1 positions: entry 0 is the pose before the change of motion, entry n the
  // pose after n further steps.
  const auto playedFor = [&](bool blended, int frames) {
    clsCharacterAnimeActor anime;
    const int data = 100;
    anime.setup(0, 100, &data, 1, 10);
    loadAll();
    anime.attachPlayers();
    clsPlayerCharacter girl;
    girl.charaType_ = CHARA_TYPE_GIRL;
    // The girl only borrows the local actor. The pointer is taken back before the players are
    // released and both objects go out of scope.
    girl.mainAnime_ = &anime;
    const auto step = [&] {
      anime.update(true);
      anime.applyTransform();
      animationFrame();
    };
    // One frame of motion 10 comes first, so that there is a shown pose to lead over from.
    step();
    std::vector<float> xs = {anime.actor().currentPlayer()->layerPositions_[body].x};
    if (blended) {
      girl.blendMotion(20, 20);
    } else {
      girl.playMotion(20);
    }
    for (int i = 0; i < frames; ++i) {
      step();
      xs.push_back(anime.actor().currentPlayer()->layerPositions_[body].x);
    }
    EXPECT_EQ(anime.getMotion(), 20);
    girl.mainAnime_ = nullptr;
    anime.releasePlayers();
    return xs;
  };
  const std::vector<float> played = playedFor(false, 1);
  ASSERT_EQ(played.size(), 2u);
  // Only differences from the first pose are compared, so the test does not depend on where the
  // layer lies in absolute terms.
  const float from = played[0];
  const float to = played[1];
  EXPECT_NEAR(to - from, 40.0f, 1e-3f) << "played: at once";
  const std::vector<float> blended = playedFor(true, 21);
  ASSERT_EQ(blended.size(), 22u);
  // The blend starts counting at 0, so entry n lies (n - 1) / 20 of the way: entry 1 is still at
  // the old place, entry 11 has moved 20 of the 40 pixels and entry 21 all 40.
  EXPECT_NEAR(blended[1], from, 1e-3f) << "the first frame still shows the old pose";
  EXPECT_NEAR(blended[11], (from + to) / 2.0f, 1e-3f) << "half-way after 10 frames";
  EXPECT_NEAR(blended[21], to, 1e-3f) << "there after 20";
}

}  // namespace
}  // namespace Tavrin
