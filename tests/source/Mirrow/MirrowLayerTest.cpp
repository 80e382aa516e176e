// The layer walk: draw order, per-layer overrides, group tables and switch lists, nested
// animations with their start offsets, and the draws recorded for them (recording device).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/win/GraShaderWin.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "source/Mirrow/GraAnmShader.h"
#include "tests/source/Mirrow/MirrowFixture.h"

namespace {

using namespace mirrowtest;
using Dovk::Gra::Renderer::CGraRenderCommand;
using Dovk::Gra::Renderer::CGraRenderer;
using Dovk::Mirrow::makeTag;
using Dovk::Mirrow::SAnmDrawRq;
using Dovk::Mirrow::SMirrowVertex;

Dovk::Mirrow::AnmTag layerTag(const char* text) { return makeTag(text, std::strlen(text)); }

tools::MrwPart layer(const char* name, std::int16_t priority, float x, std::int16_t sibling = -1,
                     std::int16_t child = -1) {
  tools::MrwPart part;
  part.tag = name;
  part.sibling = sibling;
  part.child = child;
  part.keys.push_back(quadKey(0, x, 0, 4, 4));
  part.keys.back().priority = priority;
  return part;
}

struct LayerWalk : MirrowFixture {
  // The tags of the player's requests in their order after calcEnd.
  std::vector<std::string> order(const CGraAnmPlayerRef& p) {
    std::vector<std::string> tags;
    for (std::int32_t i = 0; i < p->requestCount(); ++i) {
      char text[9] = {};
      std::memcpy(text, &p->request(i)->tag, 8);
      tags.emplace_back(text);
    }
    return tags;
  }
  // Records the manager's draw phase in one scene; the draw commands in recorded order.
  std::vector<const CGraRenderCommand*> record() {
    if (!renderer) renderer = std::make_unique<CGraRenderer>();
    renderer->reset();
    renderer->beginScene();
    mgr().renderer_ = renderer.get();
    mgr().draw(-1);
    renderer->endScene();
    std::vector<const CGraRenderCommand*> draws;
    for (const CGraRenderCommand& command : renderer->commandList().commands) {
      if (command.cmd_ == Dovk::Gra::Renderer::RENDER_COMMAND_DRAW_PRIMITIVE) draws.push_back(&command);
    }
    return draws;
  }
  ~LayerWalk() override {
    if (renderer) renderer->flushAndRender();
    mgr().renderer_ = nullptr;
  }
  std::unique_ptr<CGraRenderer> renderer;
};

TEST_F(LayerWalk, DrawOrderFollowsTheWalkThenPriority) {
  // a (child c) followed by sibling b: the walk appends b, then c, then a.
  tools::MrwBank bank;
  bank.add(oneSequenceSet("tree", {layer("a", 0, 1, 1, 2), layer("b", 0, 2), layer("c", 0, 3)}, {{0, 0}, {9, 8}}));
  tools::MrwSet ranked =
      oneSequenceSet("ranked", {layer("a", -1, 1, 1, 2), layer("b", 5, 2), layer("c", 0, 3)}, {{0, 0}, {9, 8}});
  bank.add(ranked);
  ASSERT_TRUE(load(1, tools::writeMrw(bank)));
  CGraAnmPlayerRef plain = player(1, "tree", 1);
  CGraAnmPlayerRef byPriority = player(1, "ranked", 1);
  frame();
  EXPECT_EQ(order(plain), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(order(byPriority), (std::vector<std::string>{"a", "c", "b"}));

  // Recorded in that order, with the vertices of each request.
  plain->colour_ = 0;  // alpha 0: computed but not drawn
  const auto draws = record();
  ASSERT_EQ(draws.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(draws[i]->payload.draw.vertices, byPriority->request(i)->vertices);
  EXPECT_EQ(draws[0]->payload.draw.vertexCount, 4);
  EXPECT_EQ(draws[0]->payload.draw.primitive, Dovk::Gra::Renderer::PRIMITIVE_TRIANGLE_STRIP);
  // The quads are colour-only (no texture): the normal shader without the texture, alpha preset.
  EXPECT_EQ(draws[0]->parameterBuffer->shader(), mgr().shaders()->shader(Dovk::Mirrow::MIRROW_SHADER_UNTEXTURED, 1));
}

TEST_F(LayerWalk, OverridesOfHiddenPriorityDepthColourAndScale) {
  // group (keyless, child x, sibling z); x has child y.
  tools::MrwPart group;
  group.tag = "group";
  group.child = 1;
  group.sibling = 3;
  tools::MrwBank bank;
  bank.add(oneSequenceSet("tree", {group, layer("x", 2, 10, -1, 2), layer("y", 1, 20), layer("z", 0, 30)},
                          {{0, 0}, {9, 8}}));
  ASSERT_TRUE(load(1, tools::writeMrw(bank)));
  CGraAnmPlayerRef p = player(1, "tree", 1);
  p->layerHidden_[layerTag("group")] = 1;
  p->layerPriority_[layerTag("group")] = 100;
  p->layerPriority_[layerTag("y")] = -50;
  p->layerDepth_[layerTag("x")] = 4;
  p->layerColour_[layerTag("x")] = {0x80FFFFFFu, 0};
  p->layerColour_[layerTag("z")] = {0xFF00FF00u, 1};
  p->layerScale_[layerTag("x")] = {2.0f, 3.0f};
  p->posZ_ = 1;
  frame();
  ASSERT_EQ(p->requestCount(), 3);
  EXPECT_EQ(order(p), (std::vector<std::string>{"y", "z", "x"}));
  const SAnmDrawRq* y = p->request(0);
  const SAnmDrawRq* z = p->request(1);
  const SAnmDrawRq* x = p->request(2);
  EXPECT_EQ(x->priority, 102) << "the group's offset replaces, not adds";
  EXPECT_EQ(y->priority, -49);
  EXPECT_EQ(x->disabled, 1);
  EXPECT_EQ(y->disabled, 1) << "hidden reaches every descendant";
  EXPECT_EQ(z->disabled, 0) << "but not later siblings";
  EXPECT_FLOAT_EQ(x->depth, 5.0f);
  EXPECT_FLOAT_EQ(y->depth, 5.0f) << "depth offsets pass down";
  EXPECT_FLOAT_EQ(z->depth, 1.0f);
  EXPECT_EQ(p->layerColoursOut_[layerTag("x")], 0x80FFFFFFu);
  EXPECT_EQ(p->layerColoursOut_[layerTag("y")], 0x80FFFFFFu) << "children inherit the multiplied colour";
  EXPECT_EQ(p->layerColoursOut_[layerTag("z")], 0xFF00FF00u);
  const auto* xv = static_cast<const SMirrowVertex*>(x->vertices);
  EXPECT_FLOAT_EQ(xv[3].x - xv[0].x, 8.0f) << "scale override x 2";
  EXPECT_FLOAT_EQ(xv[3].y - xv[0].y, 12.0f) << "scale override y 3";
  EXPECT_FLOAT_EQ(p->layerPositions_[layerTag("y")].x, 10.0f + 2 * 20.0f) << "the child moves in the scaled space";
  // Hidden layers are not recorded.
  EXPECT_EQ(record().size(), 1u);
}

TEST_F(LayerWalk, GroupSelectionsAndSwitchSelectorsPickTheResource) {
  tools::MrwBank bank;
  tools::MrwTexture texture;
  texture.width = texture.height = 2;
  texture.data.assign(16, 255);
  const std::int32_t firstTexture = 3;  // after the set, the group and the switch list
  struct Case {
    const char* name;
    std::int32_t resource;
    std::int16_t selector;
    bool selectGroup;
    std::int32_t expected;  // texture index picked, -1 none
  };
  tools::MrwGroup group;
  group.name = "faces";
  group.entries = {{1, 0, firstTexture + 1}};
  tools::MrwSwitch list;
  list.name = "pick";
  list.entries = {firstTexture + 1, firstTexture + 2};
  const Case cases[] = {
      {"selected group entry", 1, 0, true, firstTexture + 1},
      {"group without selection keeps no texture", 1, 0, false, -1},
      {"switch selector 1", 2, 1, false, firstTexture + 2},
      {"switch selector -1 takes resource 0", 2, -1, false, -1},
      {"switch selector past the end takes resource 0", 2, 7, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools::MrwBank b;
    tools::MrwPart part;
    part.tag = "face";
    part.keys.push_back(quadKey(0, 0, 0, 2, 2));
    part.keys.back().resource = c.resource;
    part.keys.back().switchSel = c.selector;
    b.add(oneSequenceSet("tree", {part}, {{0, 0}, {9, 8}}));
    b.add(group);
    b.add(list);
    for (const char* name : {"t0", "t1", "t2"}) {
      texture.name = name;
      b.addTexture(texture);
    }
    static std::int32_t id = 10;
    ASSERT_TRUE(load(++id, tools::writeMrw(b)));
    CGraAnmPlayerRef p = player(id, "tree", 1);
    if (c.selectGroup) p->layerGroups_[layerTag("faces")] = {1, 0};
    frame();
    ASSERT_EQ(p->requestCount(), 1);
    const SAnmDrawRq* rq = p->request(0);
    if (c.expected < 0) {
      EXPECT_EQ(rq->texture, nullptr);
    } else {
      ASSERT_NE(rq->texture, nullptr);
      EXPECT_EQ(rq->texture->index(), c.expected);
    }
  }
}

struct NestedBank {
  // Resource 0: "outer" sequence 1; its layer "slot" (priority 7) calls resource 1 ("inner")
  // animation 2 from frame 0 with a start offset; siblings "low" (5) and "high" (9).
  // "inner" animation 2: "n1" moves from x 0 at frame 0 to x 100 at frame 10 (priority 3),
  // "n2" stays (priority 1).
  static tools::Bytes write(std::int16_t startOffset, bool keepOrder) {
    tools::MrwBank bank;
    tools::MrwPart slot;
    slot.tag = "slot";
    slot.sibling = 1;
    tools::MrwKey call = quadKey(0, 1000, 0, 0, 0);
    call.nested(1, 2, startOffset, false, keepOrder);
    call.priority = 7;
    slot.keys = {call};
    bank.add(oneSequenceSet("outer", {slot, layer("low", 5, 0, 2), layer("high", 9, 0)}, {{0, 0}, {99, 8}}));
    tools::MrwPart n1 = layer("n1", 3, 0, 1);
    n1.keys[0].lerp = 2;
    n1.keys.push_back(quadKey(10, 100, 0, 4, 4));
    n1.keys.back().priority = 3;
    tools::MrwSet inner = oneSequenceSet("inner", {n1, layer("n2", 1, 0)}, {{0, 0}, {50, 8}});
    inner.sequences[0].id = 2;
    bank.add(inner);
    return tools::writeMrw(bank);
  }
};

TEST_F(LayerWalk, NestedAnimationStartsAtItsOffsetAndRunsWithThePlayer) {
  ASSERT_TRUE(load(1, NestedBank::write(5, false)));
  CGraAnmPlayerRef p = player(1, "outer", 1);
  p->setFrame(3);
  frame();
  // Nested frame 5 + 3 = 8: n1 at 80, inside the slot at 1000.
  EXPECT_FLOAT_EQ(p->layerPositions_[layerTag("n1")].x, 1080.0f);
  frame();
  EXPECT_FLOAT_EQ(p->layerPositions_[layerTag("n1")].x, 1090.0f) << "advanced with the player";
  p->speed_ = 0.5f;
  frame();
  frame();
  EXPECT_FLOAT_EQ(p->layerPositions_[layerTag("n1")].x, 1100.0f);
  // All of the call's layers at the call's priority, in their own order.
  EXPECT_EQ(order(p), (std::vector<std::string>{"low", "n2", "n1", "slot", "high"}));
  EXPECT_EQ(p->request(1)->priority, 7);
  EXPECT_EQ(p->request(2)->priority, 7);
  // The nested frame can be set once from outside.
  p->nestedFrame_[layerTag("slot")] = 0.0f;
  frame();
  EXPECT_FLOAT_EQ(p->layerPositions_[layerTag("n1")].x, 1000.0f);
  EXPECT_TRUE(p->nestedFrame_.empty());
}

TEST_F(LayerWalk, KeepNestedOrderKeepsTheNestedPriorities) {
  ASSERT_TRUE(load(1, NestedBank::write(0, true)));
  CGraAnmPlayerRef p = player(1, "outer", 1);
  frame();
  EXPECT_EQ(order(p), (std::vector<std::string>{"n2", "n1", "low", "slot", "high"}));
}

TEST_F(LayerWalk, NestingCycleEndsWithAnErrorInsteadOfRecursingForever) {
  // A1 calls B1, B1 calls A2, A2 calls B1 again: a cycle the player's own id does not catch.
  tools::MrwBank bank;
  auto caller = [](std::int32_t set, std::int16_t id) {
    tools::MrwPart part;
    part.tag = "call";
    tools::MrwKey key = quadKey(0, 1, 0, 0, 0);
    key.nested(set, id, 0, false, false);
    part.keys = {key};
    return part;
  };
  tools::MrwSet a = oneSequenceSet("A", {caller(1, 1), caller(1, 1)}, {{0, 0}, {9, 8}});
  tools::MrwSequence two = a.sequences[0];
  two.id = 2;
  two.rootPart = 1;
  a.sequences.push_back(two);
  bank.add(a);
  bank.add(oneSequenceSet("B", {caller(0, 2)}, {{0, 0}, {9, 8}}));
  ASSERT_TRUE(load(1, tools::writeMrw(bank)));
  CGraAnmPlayerRef p = player(1, "A", 1);
  capture.clear();
  frame();
  EXPECT_NE(capture.text().find("nested animations too deep"), std::string::npos);
  EXPECT_LE(p->requestCount(), 256);

  // Calling itself with its own id is refused at once.
  tools::MrwBank self;
  self.add(oneSequenceSet("A", {caller(0, 1)}, {{0, 0}, {9, 8}}));
  ASSERT_TRUE(load(2, tools::writeMrw(self)));
  CGraAnmPlayerRef q = player(2, "A", 1);
  capture.clear();
  frame();
  EXPECT_NE(capture.text().find("アニメ呼び出しが再起しています"), std::string::npos);
  EXPECT_EQ(q->requestCount(), 1);
}

TEST_F(LayerWalk, MoreLayersThanTheSequenceAllowsAreCutAtItsSize) {
  tools::MrwBank bank;
  std::vector<tools::MrwPart> parts;
  for (int i = 0; i < 6; ++i) parts.push_back(layer("l", 0, 0, i + 1 < 6 ? static_cast<std::int16_t>(i + 1) : -1));
  tools::MrwSet set = oneSequenceSet("many", parts, {{0, 0}, {9, 8}});
  set.sequences[0].rqLayers = 2;  // three entries: the root node and two layers
  bank.add(set);
  ASSERT_TRUE(load(1, tools::writeMrw(bank)));
  CGraAnmPlayerRef p = player(1, "many", 1);
  capture.clear();
  frame();
  EXPECT_EQ(p->requestCount(), 2);
  EXPECT_NE(capture.text().find("more layers than the sequence allows"), std::string::npos);
}

// "outer" (no count declared) draws "slot", which calls "inner" (three layers, declaring
// innerLayers, 0 for none) through a switch list, and "low".
tools::Bytes callThroughSwitchBank(std::uint32_t innerLayers) {
  tools::MrwBank bank;
  tools::MrwSet inner =
      oneSequenceSet("inner", {layer("n1", 0, 0, 1), layer("n2", 0, 0, 2), layer("n3", 0, 0)}, {{0, 0}, {50, 8}});
  inner.sequences[0].rqLayers = innerLayers;
  inner.sequences[0].declaresLayers = innerLayers != 0;
  bank.add(inner);
  tools::MrwSwitch pick;
  pick.name = "pick";
  pick.entries = {0};
  bank.add(pick);
  tools::MrwPart slot = layer("slot", 0, 0, 1);
  slot.keys[0].nested(1, 1, 0, false, true);
  tools::MrwSet outer = oneSequenceSet("outer", {slot, layer("low", 0, 0)}, {{0, 0}, {99, 8}});
  outer.sequences[0].declaresLayers = false;
  bank.add(outer);
  return tools::writeMrw(bank);
}

TEST_F(LayerWalk, SequenceDeclaringNoLayersDrawsEveryLayerOfWhatItCalls) {
  ASSERT_TRUE(load(1, callThroughSwitchBank(0)));
  ASSERT_EQ(mgr().bank(1)->findSet("outer")->sequences()[0].rqLayers, 0u);
  EXPECT_EQ(mgr().bank(1)->findSet("outer")->measuredLayers(0), 5u);
  CGraAnmPlayerRef p = player(1, "outer", 1);
  capture.clear();
  frame();
  std::vector<std::string> tags = order(p);
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, (std::vector<std::string>{"low", "n1", "n2", "n3", "slot"}));
  EXPECT_EQ(capture.text().find("stopped"), std::string::npos) << capture.text();
}

TEST_F(LayerWalk, CalledSequenceDeclaringFewerLayersThanItDrawsIsCutAtItsCount) {
  ASSERT_TRUE(load(1, callThroughSwitchBank(1)));
  CGraAnmPlayerRef p = player(1, "outer", 1);
  capture.clear();
  frame();
  EXPECT_EQ(p->requestCount(), 4) << "two of the called layers, the slot and low";
  EXPECT_NE(capture.text().find("more layers than the sequence allows"), std::string::npos);
}

TEST_F(LayerWalk, KeyStencilAndPlayerStencilModesSetTheRenderState) {
  struct Case {
    const char* name;
    std::uint8_t keyFunc, keyWrite, keyRef;
    std::uint8_t playerMode, playerRef;
    std::uint32_t function, passOp, reference;
    std::int32_t shaderMode, preset;
  };
  const Case cases[] = {
      {"no stencil", 0, 0, 0, 0, 0, 7, 0, 0, 0, 1},      {"key writes without colour", 0, 2, 3, 0, 0, 7, 2, 3, 2, 5},
      {"key tests equal", 1, 0, 4, 0, 0, 2, 0, 4, 2, 1}, {"key never", 7, 1, 1, 0, 0, 0, 2, 1, 2, 1},
      {"player writes", 0, 0, 0, 1, 9, 7, 2, 9, 2, 1},   {"player not-equal", 0, 0, 0, 4, 6, 5, 0, 6, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools::MrwBank bank;
    tools::MrwPart part = layer("s", 0, 0);
    part.keys[0].stencilFunc = c.keyFunc;
    part.keys[0].stencilWrite = c.keyWrite;
    part.keys[0].stencilRef = c.keyRef;
    bank.add(oneSequenceSet("st", {part}, {{0, 0}, {9, 8}}));
    static std::int32_t id = 30;
    ASSERT_TRUE(load(++id, tools::writeMrw(bank)));
    CGraAnmPlayerRef p = player(id, "st", 1);
    p->stencilMode_ = c.playerMode;
    p->stencilRef_ = c.playerRef;
    frame();
    const auto draws = record();
    ASSERT_EQ(draws.size(), 1u);
    const auto& state = draws[0]->renderState;
    EXPECT_EQ(state.b & 0xF, c.function);
    EXPECT_EQ((state.b >> 12) & 0xF, c.passOp);
    EXPECT_EQ(state.stencilRef(), c.reference);
    // The layer is a colour-only quad: its mode's shader without the texture.
    EXPECT_EQ(draws[0]->parameterBuffer->shader(),
              mgr().shaders()->shader(c.shaderMode + Dovk::Mirrow::MIRROW_SHADER_UNTEXTURED, c.preset));
    EXPECT_EQ(renderer->renderState_.b & 0xF, 7u) << "the stencil test is restored after the draw";
    renderer->flushAndRender();
    p.reset();
  }
}

}  // namespace

namespace {

using namespace mirrowtest;

struct LayerWalkBounds : MirrowFixture {};

TEST_F(LayerWalkBounds, LongAndDeepPartTreesEndWithAnErrorOnTheWorkersStack) {
  // "long": 3000 parts in one sibling chain, every tenth with a picture. "deep": 3000 parts each
  // the child of the one before. Both far beyond any animation, on the worker's default stack.
  tools::MrwBank bank;
  std::vector<tools::MrwPart> chain(3000);
  std::vector<tools::MrwPart> deep(3000);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const auto next = static_cast<std::int16_t>(i + 1 < chain.size() ? i + 1 : -1);
    chain[i].sibling = next;
    deep[i].child = next;
    if (i % 10 == 0) {
      chain[i].keys.push_back(quadKey(0, 0, 0, 2, 2));
      deep[i].keys.push_back(quadKey(0, 0, 0, 2, 2));
      chain[i].tag = deep[i].tag = "x";
    }
  }
  bank.add(oneSequenceSet("long", chain, {{0, 0}, {9, 8}}));
  bank.add(oneSequenceSet("deep", deep, {{0, 0}, {9, 8}}));
  ASSERT_TRUE(load(1, tools::writeMrw(bank)));
  CGraAnmPlayerRef longer = player(1, "long", 1);
  CGraAnmPlayerRef deeper = player(1, "deep", 1);
  capture.clear();
  frame();
  EXPECT_NE(capture.text().find("part tree too deep"), std::string::npos);
  EXPECT_NE(capture.text().find("more layers than the sequence allows"), std::string::npos);
  EXPECT_EQ(longer->requestCount(), 255) << "the root node and 255 layers fill the 256 entries";
  EXPECT_GT(deeper->requestCount(), 0);
  EXPECT_LE(deeper->requestCount(), 256);
}

}  // namespace

namespace {

using namespace mirrowtest;

// "outer" calls "inner" animation 1 in its layer "slot"; "inner" has one layer "n" at x = frame
// (keys at 0 and 10, linear) over the given segments.
struct NestedTimeline : MirrowFixture {
  CGraAnmPlayerRef loadInner(std::vector<tools::MrwSegment> segments) {
    tools::MrwBank bank;
    tools::MrwPart slot;
    slot.tag = "slot";
    tools::MrwKey call = quadKey(0, 0, 0, 0, 0);
    call.nested(1, 1, 0, false, false);
    slot.keys = {call};
    bank.add(oneSequenceSet("outer", {slot}, {{0, 0}, {99, 8}}));
    tools::MrwPart n;
    n.tag = "n";
    n.keys = {quadKey(0, 0, 0, 2, 2), quadKey(10, 10, 0, 2, 2)};
    n.keys[0].lerp = 2;
    bank.add(oneSequenceSet("inner", {n}, std::move(segments)));
    if (!load(1, tools::writeMrw(bank))) return CGraAnmPlayerRef();
    return player(1, "outer", 1);
  }
  // The nested layer's x after each of the next frames.
  std::vector<float> run(Dovk::Mirrow::CGraAnmPlayer& p, int frames) {
    std::vector<float> seen;
    for (int i = 0; i < frames; ++i) {
      frame();
      seen.push_back(p.layerPositions_[makeTag("n", 1)].x);
    }
    return seen;
  }
};

TEST_F(NestedTimeline, LoopEndsHoldOnlyUntilAReleaseLetsTheNestedAnimationPass) {
  // An endless loop end at 3 back to 0, then an end at 6.
  CGraAnmPlayerRef p = loadInner({{0, 0}, {3, 2, 0, 0}, {6, 8}});
  ASSERT_TRUE(p);
  EXPECT_EQ(run(*p.get(), 6), (std::vector<float>{0, 1, 2, 3, 0, 1}));
  p->nestedReleases_[makeTag("slot", 4)] = 1;
  EXPECT_EQ(run(*p.get(), 6), (std::vector<float>{2, 3, 4, 5, 6, 6})) << "one loop end passed, then the end holds";
  EXPECT_TRUE(p->nestedReleases_.empty()) << "the release was used up";
}

// A nested counted loop that is done moves on and starts counting afresh, also when a release lets
// the animation past the exhausted loop exit that held it: the next time round the loop plays its
// count again before the exit holds once more.
TEST_F(NestedTimeline, AnExhaustedLoopExitPassedByAReleaseCountsItsLoopAgain) {
  // Loop 0 from 1 to an exit at 3 (twice), an endless loop 1 back to the start at 5, an end at 9.
  CGraAnmPlayerRef p = loadInner({{0, 0}, {1, 1, 0, 0}, {3, 16, 2, 0}, {5, 2, 0, 1}, {9, 8}});
  ASSERT_TRUE(p);
  EXPECT_EQ(run(*p.get(), 8), (std::vector<float>{0, 1, 2, 3, 1, 2, 3, 3})) << "twice round, then the exit holds";
  p->nestedReleases_[makeTag("slot", 4)] = 1;
  EXPECT_EQ(run(*p.get(), 10), (std::vector<float>{3, 4, 5, 0, 1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(run(*p.get(), 2), (std::vector<float>{3, 3})) << "held again after its two rounds";
}

}  // namespace
