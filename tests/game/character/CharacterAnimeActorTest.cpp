#include <gtest/gtest.h>

#include "game/character/CharacterAnimeActor.h"
#include "game/world/Box2DWorld.h"
#include "tests/game/world/AnimeTestSupport.h"
#include "tools/lib/CharacterAnimeWriter.h"

namespace Tavrin {
namespace {

struct CharacterAnimeActorTest : animetest::AnimeFixture {
  // The girl's two entries in animation file 100, as the characters set them up.
  void attachGirl(clsCharacterAnimeActor& anime) {
    writeSets(100, {tools::characterAnimeSet(0, "000100"), tools::characterAnimeSet(0, "000110")});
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
  for (int i = 0; i < 20 && anime.getCurrentKey() != kAnimeKeyEnd; ++i) {
    anime.update(true);
    anime.applyTransform();
    animationFrame();
  }
  EXPECT_EQ(anime.getCurrentKey(), kAnimeKeyEnd);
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
  box.lowerBound.Set(1e9f, 1e9f);
  box.upperBound.Set(-1e9f, -1e9f);
  for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    ++fixtures;
    box.Combine(f->GetAABB(0));
  }
  EXPECT_EQ(fixtures, 2);  // body and foot
  EXPECT_NEAR((box.upperBound.y - box.lowerBound.y) * 100.0f, 120.0f, 3.0f);
  EXPECT_NEAR((box.upperBound.x - box.lowerBound.x) * 100.0f, 50.0f, 3.0f);
  world.clear();
  anime.releasePlayers();
}

}  // namespace
}  // namespace Tavrin
