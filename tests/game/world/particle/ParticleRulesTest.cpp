// The game's rules for particles meeting bodies and each other, seen in the physics: a particle
// that may collide rests on the ground (or bounces off the other particle), one that may not
// passes through.
#include <gtest/gtest.h>

#include "game/world/Box2DWorld.h"
#include "game/world/particle/ParticleSystem.h"
#include "tests/game/world/ObjectTestSupport.h"

namespace Tavrin {
namespace {

using objecttest::addBox;
using objecttest::clsTestObject;
using objecttest::makeBody;

// An object whose collision category can be chosen.
class clsCategoryObject : public clsTestObject {
 public:
  // The category goes through a virtual override, so the rule under test reads it from the object
  // and not from the fixture's filter data.
  clsCategoryObject(int kind, std::uint16_t category) : clsTestObject(kind), category_(category) {}
  std::uint16_t getCategoryBits() const override { return category_; }

 private:
  std::uint16_t category_;
};

class ParticleRulesTest : public objecttest::ObjectFixture {
 protected:
  // Asked for anew at each use, because layer(3).clear() drops the system and a reference kept
  // across it would dangle.
  clsParticleSystem& system() { return *layer(3).getParticleSystem(); }
  // A particle with the filter flags in a group of its own owned by owner (none: no group).
  int particle(clsObjectBase* owner, bool grouped, b2Vec2 at, b2Vec2 velocity, float lifetime) {
    clsParticleGroup* group = nullptr;
    if (grouped) {
      stcParticleGroupDef def;
      // The group is made before its particle, so it has to be allowed to stand empty in between.
      def.groupFlags = PARTICLE_GROUP_CAN_BE_EMPTY;
      def.owner = owner;
      group = system().createParticleGroup(def);
    }
    stcParticleDef def;
    // Without these flags the physics would not ask the contact filter about the particle, and the
    // rules would never run.
    def.flags = PARTICLE_FLAG_FIXTURE_CONTACT_FILTER | PARTICLE_FLAG_PARTICLE_CONTACT_FILTER;
    def.position = at;
    def.velocity = velocity;
    def.lifetime = lifetime;
    def.group = group;
    return system().createParticle(def);
  }
  void step(int frames) {
    for (int i = 0; i < frames; ++i) {
      updateTimeChannels();
      map.stepPhysics();
    }
  }
};

// Removal stops only the slime in these rows, and an owner's own body is passed through for
// gimmicks and characters but not for plain objects.
TEST_F(ParticleRulesTest, ParticleMeetsABodyByItsGroupsOwnerAndTheBodysOwner) {
  struct Case {
    const char* what;
    int ownerKind;  // -1: no group owner
    int ownerColour;
    bool ownerDisabled;
    bool ownerRemoved;
    int groundOwner;  // 0: a plain object, 1: the particle's owner, 2: none, 3: category 0x0040
    bool rests;
  };
  const Case cases[] = {
      {"coloured gimmick on a plain object", OBJECT_KIND_GIMMICK, 2, false, false, 0, true},
      {"group without owner", -1, 0, false, false, 0, true},
      {"colourless gimmick", OBJECT_KIND_GIMMICK, 1, false, false, 0, false},
      {"disabled owner", OBJECT_KIND_OBJECT, 2, true, false, 0, false},
      {"removed slime", OBJECT_KIND_SLIME, 2, false, true, 0, false},
      {"removed gimmick still collides", OBJECT_KIND_GIMMICK, 2, false, true, 0, true},
      {"a gimmick's own body", OBJECT_KIND_GIMMICK, 2, false, false, 1, false},
      {"a character's own body", OBJECT_KIND_CHARACTER, 2, false, false, 1, false},
      {"a plain object's own body", OBJECT_KIND_OBJECT, 2, false, false, 1, true},
      {"a body without owner", OBJECT_KIND_GIMMICK, 2, false, false, 2, true},
      {"a body of category 0x0040", OBJECT_KIND_GIMMICK, 2, false, false, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The owner is built even for the rows without one; there it is simply not handed to the
    // particle below.
    clsCategoryObject owner(c.ownerKind < 0 ? OBJECT_KIND_OBJECT : c.ownerKind, 1);
    owner.init(&map);
    owner.setColor(c.ownerColour, 0, true);
    owner.setEnable(!c.ownerDisabled);
    owner.setRemoved(c.ownerRemoved);
    clsCategoryObject groundObject(OBJECT_KIND_OBJECT, c.groundOwner == 3 ? 0x0040 : 1);
    groundObject.init(&map);
    b2Body* ground = makeBody(layer(3), b2_staticBody, 0.0f, 0.0f);
    // Sizes are in game units, 100 to a metre, so a box 20 high centred on 0 has its top face at y
    // = 0.1.
    addBox(ground, 400.0f, 20.0f);
    // Value 2 matches neither line, which leaves the body without user data.
    if (c.groundOwner == 0 || c.groundOwner == 3) setBodyUserData(ground, &groundObject);
    if (c.groundOwner == 1) setBodyUserData(ground, &owner);
    const int index = particle(c.ownerKind < 0 ? nullptr : &owner, true, b2Vec2(0.0f, 0.5f), b2Vec2(0.0f, 0.0f), 0.0f);
    step(60);
    // The limit of 0.05 lies under the top face at 0.1: a resting particle stays above it, one
    // that passes has fallen far below after a second.
    EXPECT_EQ(system().getPositionBuffer()[index].y > 0.05f, c.rests) << system().getPositionBuffer()[index].y;
    // The body's user data and the group's owner point at locals of this iteration, so the world
    // must drop them before the scope ends.
    layer(3).clear();
  }
}

// Kinds must differ unless both are slimes, and the lifetime must exceed a second, so 0 fails like
// 0.9. A particle without a group escapes both conditions, while a group without owner meets
// nothing.
TEST_F(ParticleRulesTest, ParticlesMeetEachOtherByTheirOwnersKindsAndLifetimes) {
  struct Case {
    const char* what;
    int kindA, kindB;  // -1: no group; -2: a group without owner
    float lifetime;
    bool meet;
  };
  const Case cases[] = {
      {"gimmick and character", OBJECT_KIND_GIMMICK, OBJECT_KIND_CHARACTER, 5.0f, true},
      {"two gimmicks", OBJECT_KIND_GIMMICK, OBJECT_KIND_GIMMICK, 5.0f, false},
      {"two characters", OBJECT_KIND_CHARACTER, OBJECT_KIND_CHARACTER, 5.0f, false},
      {"a second or less to live", OBJECT_KIND_GIMMICK, OBJECT_KIND_CHARACTER, 0.9f, false},
      {"no lifetime at all", OBJECT_KIND_GIMMICK, OBJECT_KIND_CHARACTER, 0.0f, false},
      {"slimes whatever their lifetime", OBJECT_KIND_SLIME, OBJECT_KIND_SLIME, 0.0f, true},
      {"one without a group", -1, OBJECT_KIND_GIMMICK, 0.0f, true},
      {"a group without owner", -2, OBJECT_KIND_GIMMICK, 5.0f, false},
  };
  // The gravity scale is set in every round because the clear at the end takes the system and its
  // settings with it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No gravity here: the two fly at each other along a line.
    system().setGravityScale(0.0f);
    clsTestObject a(c.kindA < 0 ? OBJECT_KIND_OBJECT : c.kindA);
    clsTestObject b(c.kindB < 0 ? OBJECT_KIND_OBJECT : c.kindB);
    a.init(&map);
    b.init(&map);
    // Kind -1 gives no group at all, -2 a group whose owner is null; the filter treats the two
    // differently.
    const int left =
        particle(c.kindA == -2 ? nullptr : &a, c.kindA != -1, b2Vec2(-0.5f, 3.0f), b2Vec2(2.0f, 0.0f), c.lifetime);
    const int right = particle(&b, true, b2Vec2(0.5f, 3.0f), b2Vec2(-2.0f, 0.0f), c.lifetime);
    // They start 1 m apart and close at 4 m/s, so they meet after about 15 frames. Thirty frames
    // are half a second, which leaves even the particle with 0.9 seconds alive to be read.
    step(30);
    const bool passed = system().getPositionBuffer()[left].x > system().getPositionBuffer()[right].x;
    EXPECT_EQ(!passed, c.meet);
    layer(3).clear();
  }
}

}  // namespace
}  // namespace Tavrin
