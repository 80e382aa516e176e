// Key interpolation and the composed transforms and colours of layers: positions, colours,
// rotations and hit areas at chosen frames, as the players publish them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "source/Mirrow/MirrowMath.h"
#include "tests/source/Mirrow/MirrowFixture.h"

namespace {

using namespace mirrowtest;
using Dovk::Mirrow::AnmTag;
using Dovk::Mirrow::makeTag;
using Dovk::Mirrow::SMirrowVertex;

// Tags made here are the keys by which the tests look up what a player publishes. Apart from those
// on single maths helpers, each test builds a bank in memory, writes it to bytes, loads it, binds
// a player and runs frame(). Settings on the player have to be in place before the frame() whose
// results are read.
AnmTag tag(const char* text) { return makeTag(text, std::strlen(text)); }

TEST(AnmLerp, ProgressOfEveryCurve) {
  struct Case {
    std::uint32_t type, parameter;
    float frame, expected;
  };
  // The keys stand at frames 10 and 20, so frame 15 is half-way. Types 3 and 4 fit a power of 1 +
  // parameter / 10: type 4 at 20 gives 0.5 cubed, 12.5, and type 3 at 10 gives 1 - 0.5 squared,
  // 75. Types 5 and 6 at parameter 1 fit powers of two, sqrt(2) - 1 being 41.4214 percent and 2 -
  // sqrt(2) 58.5786. At parameter 0 both must come out linear.
  const Case cases[] = {
      {0, 0, 15, 0},   {1, 0, 15, 0},  {2, 0, 15, 50},     {2, 0, 12.5f, 25},    {3, 10, 15, 75},
      {4, 10, 15, 25}, {3, 0, 15, 50}, {4, 20, 15, 12.5f}, {5, 1, 15, 58.5786f}, {6, 1, 15, 41.4214f},
      {6, 0, 15, 50},  {5, 0, 15, 50}, {2, 0, 10, 0},      {2, 0, 20, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " p " << c.parameter << " frame " << c.frame);
    EXPECT_NEAR(Dovk::Mirrow::lerpPercent(c.type, c.parameter, c.frame, 10, 20), c.expected, 1e-3);
  }
}

// Channels are worked out one by one. The last argument of multiplyColour picks the divisor, 255
// or 128: 0x40 x 255 / 128 is 127.5, cut to 0x7F and not rounded up.
TEST(AnmColour, MultiplyAndBlendTruncateAndClamp) {
  using Dovk::Mirrow::blendColour;
  using Dovk::Mirrow::multiplyColour;
  EXPECT_EQ(multiplyColour(0xFF8040FFu, 0xFFFFFFFFu, false), 0xFF8040FFu);
  EXPECT_EQ(multiplyColour(0xFF8040FFu, 0x80808080u, false), 0x80402080u);
  EXPECT_EQ(multiplyColour(0xFF8040FFu, 0x80808080u, true), 0xFF8040FFu) << "128 leaves a value at double range";
  EXPECT_EQ(multiplyColour(0x40404040u, 0xFFFFFFFFu, true), 0x7F7F7F7Fu);
  EXPECT_EQ(multiplyColour(0xC0C0C0C0u, 0xFFFFFFFFu, true), 0xFFFFFFFFu) << "clamped";
  // Half of 255 is 127.5, cut to 0x7F, yet alpha stays 0xFF: the two weighted parts are added
  // before the cut, as cutting each part first would give 254.
  EXPECT_EQ(blendColour(0xFF0000FFu, 0xFFFF0000u, 50, 50), 0xFF7F007Fu);
  // C++ leaves converting a NaN or an out-of-range float to an integer undefined, so these helpers
  // must settle such input before they cast, and the tests pin the chosen results.
  EXPECT_EQ(Dovk::Mirrow::toInt(std::nanf("")), 0);
  EXPECT_EQ(Dovk::Mirrow::toInt(1e20f), 2147483647);
  EXPECT_EQ(Dovk::Mirrow::toFrame(-3.0f), 0u);
}

TEST(AnmTagMap, FindsEveryTagEnteredInAnyOrderAndForgetsThemOnClear) {
  Dovk::Mirrow::CAnmTagMap<int> map;
  struct Case {
    const char* tag;
    int value;
  };
  // Tags whose 64-bit keys come in no order: the second word is the high half.
  const Case cases[] = {{"zeta", 1}, {"alpha", 2}, {"hand", 3}, {"body", 4}, {"alpha", 5}, {"a", 6}};
  // The second round fills the same map again after clear(), so entries left over from the first
  // would show up in the size or the lookups.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (const Case& c : cases) map[tag(c.tag)] = c.value;
    EXPECT_EQ(map.size(), 5u) << "alpha entered twice keeps one entry";
    for (const Case& c : cases) {
      SCOPED_TRACE(c.tag);
      const auto found = map.find(tag(c.tag));
      ASSERT_NE(found, map.end());
      EXPECT_EQ(found->first, tag(c.tag));
      EXPECT_EQ(found->second, std::strcmp(c.tag, "alpha") == 0 ? 5 : c.value);
    }
    EXPECT_EQ(map.count(tag("leg")), 0u);
    EXPECT_EQ(map.find(tag("leg")), map.end());
    // Starting from 0, the strict comparison shows that a walk gives the keys in rising order,
    // without repeats and with no key equal to 0.
    AnmTag previous = 0;
    for (const auto& [key, value] : map) {
      EXPECT_LT(previous, key);
      previous = key;
    }
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.count(tag("body")), 0u);
  }
}

struct LayerCalc : MirrowFixture {
  // One tagged layer "body" with the given keys, in a sequence that runs to frame 100.
  CGraAnmPlayerRef playerOf(const std::vector<tools::MrwKey>& keys, std::vector<tools::MrwPart> extra = {}) {
    tools::MrwBank bank;
    tools::MrwPart part;
    part.tag = "body";
    part.keys = keys;
    std::vector<tools::MrwPart> parts = {part};
    for (auto& p : extra) parts.push_back(p);
    bank.add(oneSequenceSet("calc", parts, {{0, 0}, {100, 8}}));
    // EXPECT is used because ASSERT returns without a value, which this function can't do. The
    // increment comes first, so each call loads a new bank and the player binds to that one.
    EXPECT_TRUE(load(++bankId, tools::writeMrw(bank)));
    return player(bankId, "calc", 1);
  }
  std::int32_t bankId = 0;
};

TEST_F(LayerCalc, PositionColourAndHitBoxBetweenKeys) {
  tools::MrwKey a = quadKey(10, 0, 0, 20, 10);
  a.pivotX = 10;
  a.pivotY = 5;
  a.lerp = 2;
  a.hitType = 1;
  a.hitBit = 3;
  a.colourAll(0xFF0000FFu);
  tools::MrwKey b = a;
  b.frame = 20;
  b.x = 100;
  b.y = 50;
  b.colourAll(0xFFFF0000u);
  CGraAnmPlayerRef p = playerOf({a, b});
  // The offset tells two coordinate systems apart: published layer positions include the player's
  // position, while hit areas are relative to it.
  p->posX_ = 200;
  p->posY_ = 100;
  p->posZ_ = 7;

  struct Case {
    float frame;
    float x, y;
    std::uint32_t colour;
  };
  // At frame 15 the linear curve puts the key position at (50, 25), which the player's offset
  // makes (250, 125). Frame 60 is past the last key but inside the sequence, so that key's values
  // hold.
  const Case cases[] = {
      {5, 0, 0, 0},  // before the first key: no layer
      {10, 200, 100, 0xFF0000FFu},
      {15, 250, 125, 0xFF7F007Fu},
      {20, 300, 150, 0xFFFF0000u},
      {60, 300, 150, 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    p->setFrameF(c.frame);
    p->stateBits_ = 0x10;  // paused: the frame stays where it is set
    frame();
    if (c.colour == 0) {
      EXPECT_EQ(p->layerPositions_.count(tag("body")), 0u);
      EXPECT_EQ(p->hitAreas(), nullptr);
      continue;
    }
    ASSERT_EQ(p->layerPositions_.count(tag("body")), 1u);
    EXPECT_FLOAT_EQ(p->layerPositions_[tag("body")].x, c.x);
    EXPECT_FLOAT_EQ(p->layerPositions_[tag("body")].y, c.y);
    EXPECT_FLOAT_EQ(p->layerPositions_[tag("body")].z, 7.0f);
    EXPECT_EQ(p->layerColoursOut_[tag("body")], c.colour);
    const Dovk::Mirrow::CGraAnmHitArea* hit = p->hitAreas();
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->next, nullptr);
    EXPECT_EQ(hit->bit, 3);
    // The box starts at the pivot's offset from the layer: at frame 15, 250 - 200 - 10 is 40 and
    // 125 - 100 - 5 is 20.
    EXPECT_FLOAT_EQ(hit->x(), c.x - 200 - 10);
    EXPECT_FLOAT_EQ(hit->y(), c.y - 100 - 5);
    EXPECT_FLOAT_EQ(hit->width(), 20);
    EXPECT_FLOAT_EQ(hit->height(), 10);
    EXPECT_EQ(p->hitMask(), 1u << 3);
  }
}

TEST_F(LayerCalc, ChildFollowsRotatedScaledParentAndRootScaleAndRotation) {
  tools::MrwKey parentKey = quadKey(0, 30, 40, 4, 4);
  parentKey.rotation = 9000;  // hundredths of a degree
  parentKey.flags = Dovk::Mirrow::KEY_FLAG_ROT_CENTI;
  parentKey.scaleX = 200;
  parentKey.scaleY = 200;
  tools::MrwPart child;
  child.tag = "hand";
  child.keys.push_back(quadKey(0, 10, 0, 4, 4));
  tools::MrwBank bank;
  tools::MrwPart body;
  body.tag = "body";
  body.child = 1;
  body.keys = {parentKey};
  bank.add(oneSequenceSet("calc", {body, child}, {{0, 0}, {100, 8}}));
  ASSERT_TRUE(load(1, tools::writeMrw(bank)));
  CGraAnmPlayerRef p = player(1, "calc", 1);
  p->posX_ = 100;
  p->posY_ = 100;
  frame();
  // (10, 0) scaled by 2 and turned 90 degrees is (0, 20) from the parent at (130, 140).
  EXPECT_NEAR(p->layerPositions_[tag("hand")].x, 130.0f, 1e-3);
  EXPECT_NEAR(p->layerPositions_[tag("hand")].y, 160.0f, 1e-3);
  // The key holds hundredths of a degree but the published rotation is in radians, so 9000 comes
  // out as pi / 2.
  EXPECT_NEAR(p->layerRotations_[tag("body")], 1.5707963f, 1e-5);

  p->scaleX_ = 0.5f;
  p->scaleY_ = 0.5f;
  p->worldMode_ = 1;
  p->posZ_ = 3;
  frame();
  // The root scale halves every offset; world mode turns y over.
  EXPECT_NEAR(p->layerPositions_[tag("body")].x, 115.0f, 1e-3);
  // The body's offset (30, 40) halves to (15, 20); x is added, 100 + 15, and in world mode y is
  // taken away, 100 - 20.
  EXPECT_NEAR(p->layerPositions_[tag("body")].y, 80.0f, 1e-3);
}

TEST_F(LayerCalc, ColoursComposeDownTheTree) {
  struct Case {
    const char* name;
    std::uint32_t parent;
    std::uint32_t child;
    std::uint8_t noInherit;
    std::uint8_t childBright;  // key bright flag
    std::uint8_t brightDefault;
    std::uint32_t expected;
  };
  // In the last row the divisor is 255: 0x33 x 128 / 255 is 25.6, cut to 0x19, and 0x66 and 0x99
  // become 0x33 and 0x4C. When the key's flag and the player's default are both set, the divisor
  // is 128 and half grey changes nothing.
  const Case cases[] = {
      {"multiplied by the parent", 0xFF0000FFu, 0xFFFFFFFFu, 0, 0, 0, 0xFF0000FFu},
      {"no-inherit keeps its own", 0xFF0000FFu, 0xFF00FF00u, 1, 0, 0, 0xFF00FF00u},
      {"bright under half grey is unchanged", 0x80808080u, 0xFF336699u, 0, 1, 1, 0xFF336699u},
      {"bright needs the player's default", 0x80808080u, 0xFF336699u, 0, 1, 0, 0x8019334Cu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools::MrwKey parentKey = quadKey(0, 0, 0, 4, 4);
    parentKey.colourAll(c.parent);
    tools::MrwPart child;
    child.tag = "hand";
    child.keys.push_back(quadKey(0, 0, 0, 4, 4));
    child.keys.back().colourAll(c.child);
    child.keys.back().noInherit = c.noInherit;
    child.keys.back().flags = c.childBright != 0 ? Dovk::Mirrow::KEY_FLAG_BRIGHT : 0;
    tools::MrwBank bank;
    tools::MrwPart body;
    body.tag = "body";
    body.child = 1;
    body.keys = {parentKey};
    bank.add(oneSequenceSet("calc", {body, child}, {{0, 0}, {100, 8}}));
    ASSERT_TRUE(load(++bankId, tools::writeMrw(bank)));
    CGraAnmPlayerRef p = player(bankId, "calc", 1);
    p->brightDefault_ = c.brightDefault;
    frame();
    EXPECT_EQ(p->layerColoursOut_[tag("hand")], c.expected);
  }
}

TEST_F(LayerCalc, FlipExchangesTextureCoordinatesOnly) {
  tools::MrwKey plain = quadKey(0, 0, 0, 64, 32);
  // The rectangle starts at texel 16 and is 64 wide, so u runs from 16 / 256 to 80 / 256; the bank
  // has no texture, and 256 stands in for its size.
  plain.rect[0] = 16;
  tools::MrwKey flipped = plain;
  flipped.flags = Dovk::Mirrow::KEY_FLAG_FLIP_H;
  std::vector<SMirrowVertex> seen[2];
  int index = 0;
  for (const tools::MrwKey& key : {plain, flipped}) {
    CGraAnmPlayerRef p = playerOf({key});
    frame();
    ASSERT_EQ(p->requestCount(), 1);
    const auto* v = static_cast<const SMirrowVertex*>(p->request(0)->vertices);
    // The vertices are copied because p ends with each pass, and the request's memory can't be
    // relied on once the player is released.
    seen[index++].assign(v, v + 4);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(seen[0][i].x, seen[1][i].x);
    EXPECT_FLOAT_EQ(seen[0][i].y, seen[1][i].y);
    EXPECT_FLOAT_EQ(seen[0][i].v, seen[1][i].v);
  }
  EXPECT_FLOAT_EQ(seen[0][0].u, 16.0f / 256);
  EXPECT_FLOAT_EQ(seen[0][1].u, 80.0f / 256);
  EXPECT_FLOAT_EQ(seen[1][0].u, 80.0f / 256);
  EXPECT_FLOAT_EQ(seen[1][1].u, 16.0f / 256);
}

// Doubling the layer's scale takes the width from 10 to 20 but leaves the place at (12, -4), since
// a layer's own scale doesn't move it.
TEST_F(LayerCalc, CircleHitAreaScalesItsRadius) {
  for (float scale : {100.0f, 200.0f}) {
    SCOPED_TRACE(scale);
    tools::MrwKey key = quadKey(0, 12, -4, 10, 10);
    key.hitType = 2;
    key.hitBit = 20;
    key.scaleX = scale;
    key.scaleY = scale;
    CGraAnmPlayerRef p = playerOf({key});
    frame();
    const Dovk::Mirrow::CGraAnmHitArea* hit = p->hitAreas();
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->type, 2);
    EXPECT_FLOAT_EQ(hit->x(), 12.0f);
    EXPECT_FLOAT_EQ(hit->y(), -4.0f);
    EXPECT_FLOAT_EQ(hit->width(), 10.0f * scale / 100);
    EXPECT_EQ(p->hitMask(), 0u) << "bit 20 is listed but not in the 16-bit mask";
  }
}

// Sequence 1 shows "body" at (0, 0); sequence 2 shows it at (100, 40) turned a quarter and "hand"
// at (10, 10). A blend leads "body" from where it stood over the blend's frames of the player's
// timeline; "hand", which the old pose lacks, shows at once.
TEST_F(LayerCalc, ABlendLeadsEachTaggedLayerFromItsShownPoseToTheNewSequence) {
  // Both body parts carry the same tag, which is what links the new sequence's layer to the pose
  // shown under the old one.
  tools::MrwPart before;
  before.tag = "body";
  before.keys = {quadKey(0, 0, 0, 20, 10)};
  tools::MrwPart after = before;
  after.keys = {quadKey(0, 100, 40, 20, 10)};
  after.keys[0].rotation = 9000;  // hundredths of a degree
  after.keys[0].flags = Dovk::Mirrow::KEY_FLAG_ROT_CENTI;
  after.sibling = 2;
  tools::MrwPart hand;
  hand.tag = "hand";
  hand.keys = {quadKey(0, 10, 10, 4, 4)};
  tools::MrwSet set = oneSequenceSet("blend", {before, after, hand}, {{0, 0}, {100, 8}});
  // The copy keeps the timeline and changes only the id and the root part: its walk starts at part
  // 1, whose sibling is the hand, part 2.
  tools::MrwSequence second = set.sequences.front();
  second.id = 2;
  second.rootPart = 1;
  set.sequences.push_back(second);
  tools::MrwBank bank;
  bank.add(set);
  ASSERT_TRUE(load(++bankId, tools::writeMrw(bank)));

  struct Case {
    const char* name;
    float blendFrames;
    float speed;
    int calcs;  // after the change
    float x, y, degrees;
  };
  // The first calculation after the change stands at blend frame 0. Half of 20 frames is therefore
  // reached by the 11th at speed 1, and by the 21st at speed 0.5, where 20 steps of 0.5 make 10.
  // The 21st at speed 1 stands at frame 20 and shows the new pose in full.
  const Case cases[] = {
      {"no blend: at once", 0.0f, 1.0f, 1, 100.0f, 40.0f, 90.0f},
      {"the first frame of a blend shows the old pose", 20.0f, 1.0f, 1, 0.0f, 0.0f, 0.0f},
      {"half-way", 20.0f, 1.0f, 11, 50.0f, 20.0f, 45.0f},
      {"half-way at half speed", 20.0f, 0.5f, 21, 50.0f, 20.0f, 45.0f},
      {"over", 20.0f, 1.0f, 21, 100.0f, 40.0f, 90.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGraAnmPlayerRef p = player(bankId, "blend", 1);
    ASSERT_TRUE(p);
    p->speed_ = c.speed;
    // A frame has to run before the change, because the blend starts from the pose last shown; the
    // assertions below make sure that this is the body at x 0.
    frame();
    ASSERT_EQ(p->layerPositions_.count(tag("body")), 1u);
    ASSERT_FLOAT_EQ(p->layerPositions_[tag("body")].x, 0.0f);
    p->setAnime(2);
    p->blendFromShownPose(c.blendFrames);
    for (int i = 0; i < c.calcs; ++i) frame();
    EXPECT_NEAR(p->layerPositions_[tag("body")].x, c.x, 1e-3f);
    EXPECT_NEAR(p->layerPositions_[tag("body")].y, c.y, 1e-3f);
    EXPECT_NEAR(p->layerRotations_[tag("body")], c.degrees * 0.017453292f, 1e-4f);
    EXPECT_NEAR(p->layerPositions_[tag("hand")].x, 10.0f, 1e-3f);
    EXPECT_NEAR(p->layerPositions_[tag("hand")].y, 10.0f, 1e-3f);
    // The length reads 0 once the blend is over: 21 x 1 exceeds 20 in the last row, while 21 x 0.5
    // is 10.5 and the 20 is still reported.
    EXPECT_EQ(p->blendFrames(), c.calcs * c.speed > c.blendFrames ? 0.0f : c.blendFrames);
  }
}

TEST_F(LayerCalc, NoHitAreasStillPublishesLayerResults) {
  tools::MrwKey key = quadKey(0, 5, 5, 10, 10);
  key.hitType = 1;
  CGraAnmPlayerRef p = playerOf({key});
  p->noHitAreas_ = 1;
  frame();
  EXPECT_EQ(p->hitAreas(), nullptr);
  EXPECT_EQ(p->layerPositions_.count(tag("body")), 1u);
}

TEST_F(LayerCalc, HitAreaNodesStayWithThePlayerWhileItsAreasLastAndGoBackWhenNotNeeded) {
  using Dovk::Mirrow::CGraAnmHitArea;
  tools::MrwPart body;
  body.tag = "body";
  body.sibling = 1;
  tools::MrwKey from = quadKey(0, 0, 0, 20, 10);
  from.lerp = 2;
  from.hitType = 1;
  from.hitBit = 1;
  tools::MrwKey to = from;
  to.frame = 10;
  to.x = 100;
  body.keys = {from, to};
  tools::MrwPart hand;
  hand.tag = "hand";
  hand.keys = {quadKey(0, 5, 5, 4, 4)};
  hand.keys[0].hitType = 2;
  hand.keys[0].hitBit = 20;
  tools::MrwBank bank;
  bank.add(oneSequenceSet("calc", {body, hand}, {{0, 0}, {100, 8}}));
  ASSERT_TRUE(load(++bankId, tools::writeMrw(bank)));
  CGraAnmPlayerRef p = player(bankId, "calc", 1);
  ASSERT_TRUE(p);
  // Pops are counted from here because the counter is shared by all players. freeCount is compared
  // as it stands, so no other player may be holding nodes.
  const std::uint64_t popsBefore = CGraAnmHitArea::popCount();

  struct Case {
    float frame;
    bool noHitAreas;
    std::uint32_t freeNodes;
    std::uint64_t pops;  // taken from the pool since the player started
    float bodyX;
  };
  // The pool has 2048 nodes, of which the box and the circle take two. Moving between frames
  // refills those two, so pops stays at 2. Switching hit areas off hands both back, and the last
  // row has to take two again, which makes 4.
  const Case cases[] = {
      {0, false, 2046, 2, 0}, {5, false, 2046, 2, 50}, {10, false, 2046, 2, 100},
      {10, true, 2048, 2, 0}, {5, false, 2046, 4, 50},
  };
  const CGraAnmHitArea* firstNodes[2] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " no hit areas " << c.noHitAreas);
    p->setFrameF(c.frame);
    p->stateBits_ = 0x10;  // paused
    p->noHitAreas_ = c.noHitAreas ? 1 : 0;
    frame();
    EXPECT_EQ(CGraAnmHitArea::freeCount(), c.freeNodes);
    EXPECT_EQ(CGraAnmHitArea::popCount() - popsBefore, c.pops);
    if (c.noHitAreas) {
      EXPECT_EQ(p->hitAreas(), nullptr);
      EXPECT_EQ(p->hitMask(), 0u);
      continue;
    }
    // The list runs from the last request to the first: the body's box, then the hand's circle.
    const CGraAnmHitArea* box = p->hitAreas();
    ASSERT_NE(box, nullptr);
    const CGraAnmHitArea* circle = box->next;
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->next, nullptr);
    EXPECT_EQ(circle->prev, box);
    EXPECT_EQ(circle->type, 2);
    EXPECT_EQ(circle->bit, 20);
    EXPECT_EQ(box->type, 1);
    EXPECT_EQ(box->bit, 1);
    EXPECT_FLOAT_EQ(box->x(), c.bodyX);
    EXPECT_FLOAT_EQ(box->width(), 20.0f);
    EXPECT_EQ(p->hitMask(), 1u << 1) << "bit 20 is on the list but not in the mask";
    // The first row fixes which two nodes the player holds, for comparison while pops is still 2.
    // After the row without areas the pool may hand out others, so identity is no longer checked.
    if (firstNodes[0] == nullptr) {
      firstNodes[0] = box;
      firstNodes[1] = circle;
    } else if (c.pops == 2) {
      // The same two nodes are filled again (in either role).
      EXPECT_TRUE((box == firstNodes[0] && circle == firstNodes[1]) ||
                  (box == firstNodes[1] && circle == firstNodes[0]));
    }
  }
  p.reset();
  EXPECT_EQ(CGraAnmHitArea::freeCount(), 2048u) << "a released player gives its nodes back";
}

TEST_F(LayerCalc, MeshCellsBecomeFourTrianglesWithVertexColours) {
  tools::MrwBank bank;
  tools::MrwPart part;
  part.tag = "body";
  tools::MrwKey key = quadKey(0, 0, 0, 20, 10);
  key.mesh = 0;
  part.keys = {key};
  tools::MrwSet set = oneSequenceSet("calc", {part}, {{0, 0}, {100, 8}});
  tools::MrwMesh mesh;
  mesh.columns = 2;
  mesh.rows = 1;
  // A mesh of 2 x 1 cells has 3 x 2 grid points followed by one centre for each cell, hence 8
  // vertices with the centres at indexes 6 and 7.
  mesh.vertices.resize(8);
  mesh.vertices[6].y = 3;  // centre of the first cell moves down by 3
  mesh.vertices[0].red = 0;
  set.meshes.push_back(mesh);
  bank.add(set);
  ASSERT_TRUE(load(1, tools::writeMrw(bank)));
  CGraAnmPlayerRef p = player(1, "calc", 1);
  frame();
  ASSERT_EQ(p->requestCount(), 1);
  const auto* rq = p->request(0);
  ASSERT_EQ(rq->vertexCount, 24u);
  const auto* v = static_cast<const SMirrowVertex*>(rq->vertices);
  // First cell: (top-left, top-right, centre)...
  EXPECT_FLOAT_EQ(v[0].x, 0.0f);
  EXPECT_FLOAT_EQ(v[1].x, 10.0f);
  EXPECT_FLOAT_EQ(v[2].x, 5.0f);
  // The quad is 20 x 10, so the first cell's centre lies at (5, 5), and the vertex offset of 3
  // brings y to 8.
  EXPECT_FLOAT_EQ(v[2].y, 8.0f);
  EXPECT_EQ(v[0].colour, 0xFFFFFF00u) << "grid point 0 has no red";
  EXPECT_FLOAT_EQ(v[12].x, 10.0f) << "second cell starts at its own top-left";
}

}  // namespace
