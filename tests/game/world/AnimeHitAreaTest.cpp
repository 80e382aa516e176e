// Bodies from an animation object's hit areas read the bank's own records, and a fixture tells
// the hit kind its part has at the owner's current frame.
#include <gtest/gtest.h>

#include <cstring>

#include "game/MapGimmickRecord.h"
#include "game/world/AnimeHitArea.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/MapGimmick.h"
#include "game/world/physics/PhysicsAdapter.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "tests/game/world/AnimeTestSupport.h"
#include "tests/game/world/ObjectTestSupport.h"

namespace Tavrin {
namespace {

using namespace animetest;

// The fixture loads an animation with a single tagged part, builds physics bodies from its hit
// areas and asks their fixtures for the hit kind. A fixture leads back to its owning object, and
// the objectAnime hook supplies that object's animation, so the answer follows the animation's
// present frame. The tests choose which object has the animation by setting animated before they
// ask.
constexpr int kHitAreaFile = 990031;

MrwKey hitKey(std::uint32_t frame, std::uint8_t type, std::uint8_t bit) {
  MrwKey key;
  key.frame = frame;
  key.hitType = type;
  key.hitBit = bit;
  // A 20 x 20 box with its pivot at 10, 10, the middle.
  key.rect[2] = key.rect[3] = 20;
  key.pivotX = key.pivotY = 10;
  return key;
}

class clsPlainGimmick : public clsMapGimmick {};

struct AnimeHitArea : AnimeFixture {
  AnimeHitArea() {
    // The hooks are global, so they are saved before the constructor replaces one and put back by
    // the destructor.
    savedHooks_ = g_mapHooks;
    // One part "foot": a box with bit 3 from frame 0, no shape from frame 5, bit 7 from frame 8.
    MrwPart foot;
    foot.tag = "foot";
    foot.keys = {hitKey(0, 1, 3), hitKey(5, 0, 0), hitKey(8, 1, 7)};
    writeSets(kHitAreaFile, {dataSet(5, {sequence(1, {{0, 0}, {30, 8}})}, {foot})});
    anime.setup(9, kHitAreaFile, 5, 1);
    loadAll();
    anime.attachPlayers();
    map.createLayers(0);
    g_mapHooks.objectAnime = [this](const clsObjectBase& owner) -> const clsAnime* {
      // Compares addresses, so just the object that animated points at has an animation; while
      // animated is null, no object has one.
      return &owner == animated ? &anime : nullptr;
    };
  }
  ~AnimeHitArea() override { g_mapHooks = savedHooks_; }
  // A body of the animation's hit areas given to object.
  b2Fixture* giveBody(clsObject& object) {
    stcHitAreaSource source;
    EXPECT_TRUE(animeHitAreaSource(anime, source));
    b2BodyDef bodyDef;
    bodyDef.type = b2_dynamicBody;
    b2FixtureDef fixtureDef;
    fixtureDef.density = 1.0f;
    // The body is created in the world of layer 3, and the object is put on that same layer below
    // before it receives the body.
    b2Body* body = map.getLayerWorld(3)->createBodyFromHitArea(source, bodyDef, fixtureDef, 100.0f, 100.0f);
    object.init(&map);
    object.setLayer(3, false);
    object.setBody(body, false);
    return body->GetFixtureList();
  }

  clsAnime anime;
  clsMap map;
  const clsObjectBase* animated = nullptr;
  stcMapHooks savedHooks_;
};

TEST_F(AnimeHitArea, FixturePointsAtTheBanksPartAndTellsItsKindAtTheCurrentFrame) {
  clsCharacter chara;
  animated = &chara;
  b2Fixture* fixture = giveBody(chara);
  ASSERT_NE(fixture, nullptr);
  EXPECT_EQ(getFixtureUserData(fixture), anime.currentSet()->part(0)) << "the bank's own part record";
  // The part record begins with its tag, padded with zeros to eight bytes.
  EXPECT_EQ(std::memcmp(getFixtureUserData(fixture), "foot\0\0\0\0", 8), 0);
  struct Case {
    float frame;
    int kind;
  };
  // The fixture is built once and only the frame changes. From 5 up to 8 the current key has no
  // shape, and the kind stays at 3 from the key before instead of dropping to 0; from 8 on it is
  // 7.
  const Case cases[] = {{0, 3}, {4.5f, 3}, {5, 3}, {7.9f, 3}, {8, 7}, {25, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    anime.setFrameValue(c.frame);
    EXPECT_EQ(getFixtureHitKind(fixture), c.kind);
  }
}

TEST_F(AnimeHitArea, OwnersOtherThanCharactersAndAnimatedGimmicksHaveNoKind) {
  stcMapGimmick record;
  std::memset(&record, 0, sizeof record);
  struct Case {
    const char* name;
    int recordKind;
    bool animatedOwner;
    int expected;
  };
  // Kind 3 is the bit of the key at frame 0. A gimmick whose record has another kind gives 0 even
  // with an animation, while the right kind without an animation gives -1.
  const Case cases[] = {
      {"animated gimmick", 1, true, 3},
      {"gimmick of another kind", 2, true, 0},
      {"animated gimmick without an animation", 1, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clsPlainGimmick gimmick;
    record.kind = c.recordKind;
    gimmick.record_ = &record;
    animated = c.animatedOwner ? &gimmick : nullptr;
    EXPECT_EQ(getFixtureHitKind(giveBody(gimmick)), c.expected);
    // Released before the next round gives a body to a new gimmick.
    gimmick.release();
  }
  objecttest::clsTestObject plain;
  // The hook does offer an animation for this object, so the -1 comes from the type of the owner.
  animated = &plain;
  EXPECT_EQ(getFixtureHitKind(giveBody(plain)), -1);

  clsCharacter chara;
  animated = &chara;
  giveBody(chara);
  // The owner is an animated character, whose part fixture would give 3; this box carries a tag of
  // its own as user data instead of a part record.
  b2Fixture* handMade = objecttest::addBox(chara.getBody(), 10, 10, 0, 0, &objecttest::kHandTag);
  EXPECT_EQ(getFixtureHitKind(handMade), -1) << "a fixture not made from a part";
}

}  // namespace
}  // namespace Tavrin
