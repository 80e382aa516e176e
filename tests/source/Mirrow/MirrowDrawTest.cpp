// Draw recording of players (recording device): which requests draw, their textures, overrides
// and sort keys; texture residency through bound players; unloading under bound players.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "source/Gra/GraTexMgr.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/Mirrow/GraAnmShader.h"
#include "tests/source/Mirrow/MirrowFixture.h"

namespace {

using namespace mirrowtest;
using Dovk::Gra::CGraTexWin;
using Dovk::Gra::Renderer::CGraRenderCommand;
using Dovk::Gra::Renderer::CGraRenderer;
using Dovk::Mirrow::makeTag;

// Every texture has two rows of four-byte texels, so tex1, 4 wide, holds 32 bytes. The tests load
// such textures in a bank, bind players, compute with frame(), and record() the draws into a
// renderer whose commands they read before flush() runs them. Bound players also hold their set's
// textures, so releasing them is part of what is checked.
tools::MrwTexture texture(const char* name, std::uint16_t width) {
  tools::MrwTexture t;
  t.name = name;
  t.width = width;
  t.height = 2;
  t.data.assign(4u * width * 2, 200);
  return t;
}

// Resource 0 the set "draw": "pic" shows texture "tex1" (4 x 2), "flat" is an untextured quad,
// "none" has no picture (resource -1); resource 1 a group table whose entry (5, 0) names
// "tex2"; resources 2 and 3 the textures, both dependencies of the set.
tools::Bytes drawBank() {
  // Resources are numbered in the order of the add calls: set 0, group 1, tex1 2, tex2 3. The
  // parts, the dependencies and the group entry use these numbers, so the calls can't be reordered
  // alone.
  tools::MrwBank bank;
  std::vector<tools::MrwPart> parts(3);
  parts[0].tag = "pic";
  parts[0].sibling = 1;
  parts[0].keys.push_back(quadKey(0, 10, 0, 4, 2));
  parts[0].keys.back().resource = 2;
  parts[1].tag = "flat";
  parts[1].sibling = 2;
  parts[1].keys.push_back(quadKey(0, 20, 0, 4, 4));
  parts[2].tag = "none";
  parts[2].keys.push_back(quadKey(0, 30, 0, 4, 4));
  parts[2].keys.back().resource = -1;
  tools::MrwSet set = oneSequenceSet("draw", parts, {{0, 0}, {9, 8}});
  // A bound player holds every dependency of its set, so tex2 is held too although no key shows
  // it.
  set.dependencies = {2, 3};
  bank.add(set);
  tools::MrwGroup group;
  group.name = "faces";
  group.entries = {{5, 0, 3}};
  bank.add(group);
  bank.addTexture(texture("tex1", 4));
  bank.addTexture(texture("tex2", 8));
  return tools::writeMrw(bank);
}

struct AnmDraw : MirrowFixture {
  // Starts a fresh scene, lets the manager draw into it and picks the draw commands out of
  // everything recorded. The pointers lead into the renderer's own command list, so they must not
  // be used after the next call resets it.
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
  void flush() {
    if (renderer) renderer->flushAndRender();
  }
  // This body runs before the members and the base fixture are destroyed: pending commands run
  // while the renderer exists, then the manager drops its plain pointer, so the base's teardown
  // can't reach a destroyed renderer.
  ~AnmDraw() override {
    flush();
    mgr().renderer_ = nullptr;
  }
  std::unique_ptr<CGraRenderer> renderer;
};

TEST_F(AnmDraw, TexturedAndUntexturedLayersDrawWithTheirTextures) {
  ASSERT_TRUE(load(1, drawBank()));
  CGraAnmPlayerRef p = player(1, "draw", 1);
  // With y sorting on, the y key is the sort offset plus the player's y, 3 + 4 = 7, while z is
  // passed on as 9.
  p->ySort_ = 1;
  p->sortOffset_ = 3;
  p->posY_ = 4;
  p->posZ_ = 9;
  frame();
  ASSERT_EQ(p->requestCount(), 3);
  auto draws = record();
  ASSERT_EQ(draws.size(), 2u) << "the layer without a picture records nothing";
  // Walk order: none, flat, pic.
  const CGraTexWin* unit0 = draws[1]->parameterBuffer->unit(0).texture;
  ASSERT_NE(unit0, nullptr);
  EXPECT_EQ(unit0->width_, 4);
  EXPECT_STREQ(unit0->name_, "tex1_anmtex");
  EXPECT_EQ(draws[0]->parameterBuffer->unit(0).texture, nullptr) << "the untextured quad";
  EXPECT_FLOAT_EQ(draws[0]->payload.draw.sortKeyY, 7.0f) << "sort offset + position y";
  EXPECT_FLOAT_EQ(draws[0]->payload.draw.sortKeyZ, 9.0f);
  flush();

  // A texture override replaces the layer's texture; alpha 0 records nothing.
  CGraTexWin* other = nullptr;
  std::vector<std::uint32_t> texels(4, 0xFFFFFFFFu);
  Dovk::Gra::CGraTexMgr::s_singleton->createTexture(other, texels.data(), 2, 2, 16, 0x2000001, 0, "other", 0, false, 0,
                                                    0);
  ASSERT_NE(other, nullptr);
  p->setTextureOverride(makeTag("pic", 3), other, nullptr);
  // The test gives up its own reference at once, yet the next draw still uses the texture, so the
  // override has to hold one of its own.
  CGraTexWin::release(other);
  frame();
  draws = record();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1]->parameterBuffer->unit(0).texture, other);
  flush();
  // Alpha is the top byte, so this makes all of the player's layers fully transparent.
  p->colour_ = 0x00FFFFFFu;
  frame();
  EXPECT_TRUE(record().empty());
  EXPECT_EQ(p->layerPositions_.size(), 3u) << "computed all the same";
}

int refuseAll(Dovk::Mirrow::CGraAnmPlayer*, Dovk::Mirrow::SMirrowVertex*, std::int32_t) { return 1; }

TEST_F(AnmDraw, RequestCallbackRefusingARequestKeepsItFromDrawing) {
  ASSERT_TRUE(load(1, drawBank()));
  CGraAnmPlayerRef p = player(1, "draw", 1);
  // The same bank records two draws without a callback, so the empty list below comes from the
  // refusal alone.
  p->requestCallback_ = &refuseAll;
  frame();
  EXPECT_TRUE(record().empty());
}

TEST_F(AnmDraw, BoundPlayersHoldTheSetsTexturesAndGroupsKeepThem) {
  ASSERT_TRUE(load(1, drawBank()));
  auto* bank = mgr().bank(1);
  ASSERT_NE(bank, nullptr);
  auto* tex1 = static_cast<Dovk::Mirrow::CMirrowResTex*>(bank->findTexture(makeTag("tex1", 4)));
  auto* tex2 = static_cast<Dovk::Mirrow::CMirrowResTex*>(bank->findTexture(makeTag("tex2", 4)));
  ASSERT_NE(tex1, nullptr);
  ASSERT_NE(tex2, nullptr);
  {
    CGraAnmPlayerRef p = player(1, "draw", 1);
    EXPECT_EQ(tex1->holdCount(), 1u);
    EXPECT_EQ(tex2->holdCount(), 1u);
    CGraAnmPlayerRef q = player(1, "draw", 1);
    EXPECT_EQ(tex1->holdCount(), 1u) << "one holder shared by both players";
    // The key is the group's name with its length of five; the value (5, 0) picks the entry that
    // leads to tex2. Applying it marks that texture, and not tex1, to be kept.
    p->layerGroups_[makeTag("faces", 5)] = {5, 0};
    p->applyLayerGroups(1);
    EXPECT_TRUE(tex2->keep());
    EXPECT_FALSE(tex1->keep());
    frame();
    record();
    EXPECT_NE(tex1->texture(), nullptr);
  }
  EXPECT_EQ(tex1->holdCount(), 0u);
  EXPECT_EQ(tex1->texture(), nullptr) << "the last unhold releases the texture";
}

TEST_F(AnmDraw, StreamedBankReadsTexturesWhenHeldAndFreesThemAtTheLastRelease) {
  const tools::Bytes file = drawBank();
  ASSERT_TRUE(load(1, file, false));
  auto* bank = mgr().bank(1);
  ASSERT_TRUE(bank->streamed());
  EXPECT_LT(bank->size(), file.size()) << "only the resident head is in memory";
  auto* tex1 = static_cast<Dovk::Mirrow::CMirrowResTex*>(bank->findTexture(makeTag("tex1", 4)));
  ASSERT_NE(tex1, nullptr);
  EXPECT_EQ(tex1->pTexData_, nullptr);
  {
    CGraAnmPlayerRef p = player(1, "draw", 1);
    EXPECT_TRUE(tex1->readPending());
    EXPECT_EQ(tex1->holdCount(), 2u) << "the player's hold and the pending read's";
    frame();
    // By the time the frame is recorded the read has ended and given up its hold, which leaves the
    // player's.
    const auto draws = record();
    ASSERT_EQ(draws.size(), 2u);
    const CGraTexWin* unit0 = draws[1]->parameterBuffer->unit(0).texture;
    ASSERT_NE(unit0, nullptr);
    EXPECT_EQ(unit0->width_, 4);
    EXPECT_FALSE(tex1->readPending());
    EXPECT_EQ(tex1->holdCount(), 1u);
    ASSERT_NE(tex1->pTexData_, nullptr);
    EXPECT_EQ(tex1->header_.width, 4);
    // The commands have to run while p still holds tex1, since the texture they use is released
    // when this scope ends.
    flush();
  }
  EXPECT_EQ(tex1->holdCount(), 0u);
  EXPECT_EQ(tex1->pTexData_, nullptr) << "the data goes with the last unhold";
  EXPECT_EQ(tex1->texture(), nullptr);

  // A resident size beyond the file is refused.
  tools::Bytes damaged = file;
  const std::uint32_t huge = 0x7FFFFFFF;
  // The resident size is the four bytes at offset 24, so only this one field differs from a file
  // that loads.
  std::memcpy(damaged.data() + 24, &huge, 4);
  EXPECT_FALSE(load(2, damaged, false));
  // Unloading with a read still pending waits for it.
  ASSERT_TRUE(load(3, file, false));
  CGraAnmPlayerRef q = player(3, "draw", 1);
  mgr().unload(3);
  EXPECT_EQ(q->set(), nullptr);
}

// The layer walk gives each request its texture's size for the texture coordinates. A streamed
// texture's size comes with its data: the very first frame drawn must already use it (a quad over
// the whole 4 x 2 texture runs from 0 to 1), not a default of 256.
TEST_F(AnmDraw, AStreamedTextureIsDrawnAtItsOwnSizeFromTheFirstFrame) {
  ASSERT_TRUE(load(1, drawBank(), false));
  auto* tex1 = static_cast<Dovk::Mirrow::CMirrowResTex*>(mgr().bank(1)->findTexture(makeTag("tex1", 4)));
  ASSERT_NE(tex1, nullptr);
  CGraAnmPlayerRef p = player(1, "draw", 1);
  // This makes sure that the texture's size hasn't arrived before the first frame; otherwise the
  // loop could pass without testing that case.
  ASSERT_TRUE(tex1->readPending());
  // The first pass draws just as the data comes in, the second with it already in memory, and both
  // must give the same coordinates.
  for (int drawn = 0; drawn < 2; ++drawn) {
    SCOPED_TRACE(drawn);
    frame();
    const auto draws = record();
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_EQ(draws[1]->parameterBuffer->unit(0).texture, tex1->texture());
    const auto* v = static_cast<const Dovk::Mirrow::SMirrowVertex*>(draws[1]->payload.draw.vertices);
    ASSERT_NE(v, nullptr);
    // The corners run top-left, top-right, bottom-left, bottom-right. With a default of 256 the
    // right edge would be 4 / 256, about 0.016, instead of 1.
    const float expected[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(v[i].u, expected[i][0]) << "vertex " << i;
      EXPECT_FLOAT_EQ(v[i].v, expected[i][1]) << "vertex " << i;
    }
    flush();
  }
}

TEST_F(AnmDraw, UnloadingABankUnderABoundPlayerLeavesThePlayerWithoutASet) {
  ASSERT_TRUE(load(1, drawBank()));
  CGraAnmPlayerRef p = player(1, "draw", 1);
  // Running a frame first gives the player requests, so the count of 0 further down shows that a
  // frame without a set clears them.
  frame();
  mgr().unload(1);
  EXPECT_EQ(p->set(), nullptr);
  EXPECT_EQ(p->pSeq_, nullptr);
  frame();
  EXPECT_EQ(p->requestCount(), 0);
  EXPECT_TRUE(record().empty());
}

}  // namespace
