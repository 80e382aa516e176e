// The texture gimmick on a real animation file and the recording device: the first-key pose is
// flattened into quads of the keys' textures (siblings, children, nested sets, flipped and turned
// keys), the quads land where the animated gimmick's own picture lands (mirrored, scaled both
// ways, turned), bad indices in the file leave parts out instead of being followed, and every
// texture reference goes back at release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickTexture.h"
#include "game/world/Map.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraUtil.h"
#include "source/Mirrow/GraAnmPlayer.h"
#include "tests/game/gimmick/GimmickBankSupport.h"
#include "tests/game/world/AnimeTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/GimmickRecordWriter.h"

namespace Tavrin {
namespace {

using namespace animetest;
using tools::MrwKey;
using tools::MrwPart;

constexpr int kTextureFile = 990078;
constexpr int kTextureStage = 101;
constexpr int kBoard = 7;   // data id of the board set
constexpr int kNested = 8;  // data id of the nested set
constexpr int kMotion = 5;
// Resources of the bank: the two sets, a group table, then the texture.
constexpr std::int32_t kNestedResource = 1;
constexpr std::int32_t kGroupResource = 2;
constexpr std::int32_t kTextureResource = 3;
constexpr float kTexturePi = std::numbers::pi_v<float>;

MrwKey textureKey(std::int16_t x, std::int16_t y, std::int16_t size, float cornerX, float cornerY) {
  MrwKey key;
  key.resource = kTextureResource;
  key.rect[0] = x;
  key.rect[1] = y;
  key.rect[2] = size;
  key.rect[3] = size;
  key.pivotX = cornerX;
  key.pivotY = cornerY;
  return key;
}

// The board (sequence 5): a 16 x 16 texture at 400 % standing on its place, with a badge below it
// (a child: 8 texels of the top-left quarter, half size, turned 45 degrees) and a nested set below
// it (the bottom-right quarter), a hit box beside it and a flipped quarter turned by 90 degrees
// (given in hundredths).
std::vector<MrwSet> boardSets() {
  MrwPart board;
  board.tag = "board";
  board.keys = {textureKey(0, 0, 16, 8.0f, 16.0f)};
  board.keys[0].scaleX = board.keys[0].scaleY = 400.0f;
  board.child = 1;
  board.sibling = 3;
  MrwPart badge;
  badge.tag = "badge";
  badge.keys = {textureKey(0, 0, 8, 4.0f, 4.0f)};
  badge.keys[0].x = 4.0f;
  badge.keys[0].y = -12.0f;
  badge.keys[0].scaleX = badge.keys[0].scaleY = 50.0f;
  badge.keys[0].rotation = 45.0f;
  badge.sibling = 2;
  MrwPart nest;
  nest.tag = "nest";
  MrwKey call;
  call.nested(kNestedResource, 1, 0, false, false);
  call.x = -4.0f;
  call.y = -12.0f;
  nest.keys = {call};
  MrwPart hit;
  hit.tag = "hit";
  MrwKey box;
  box.rect[2] = 64;
  box.rect[3] = 64;
  box.pivotX = 32.0f;
  box.pivotY = 64.0f;
  box.hitType = 1;
  hit.keys = {box};
  hit.sibling = 4;
  MrwPart flipped;
  flipped.tag = "flipped";
  flipped.keys = {textureKey(0, 8, 8, 0.0f, 0.0f)};
  flipped.keys[0].y = -20.0f;
  flipped.keys[0].flags = Dovk::Mirrow::KEY_FLAG_FLIP_H | Dovk::Mirrow::KEY_FLAG_ROT_CENTI;
  flipped.keys[0].rotation = 9000.0f;
  MrwPart square;
  square.tag = "square";
  square.keys = {textureKey(8, 8, 8, 4.0f, 4.0f)};
  square.keys[0].scaleX = square.keys[0].scaleY = 50.0f;
  return {dataSet(kBoard, {sequence(kMotion, {{0, 0}, {60, 0}})}, {board, badge, nest, hit, flipped}),
          dataSet(kNested, {sequence(1, {{0, 0}, {60, 0}})}, {square})};
}

tools::MrwTexture boardTexture() {
  tools::MrwTexture texture;
  texture.name = "board";
  texture.width = texture.height = 16;
  texture.data.assign(16 * 16 * 4, 255);
  return texture;
}

stcMapGimmick boardRecord(int localId, int kind, int x, int y, int motion) {
  stcMapGimmick r = tools::gimmickRecord(kTextureStage, localId, kind, x, y);
  r.animeId = kBoard;
  r.animeSeq = motion;
  r.animeSpeed = 100;
  r.bodyType = 2;
  return r;
}

struct MapGimmickTextureBank : gimmicktest::BankGimmickFixture {
  MapGimmickTextureBank() : BankGimmickFixture(kTextureFile) {}
  // The sets and the board texture as the stage's animation file.
  void writeBoardFile(const std::vector<MrwSet>& sets) {
    tools::MrwBank bank;
    for (const MrwSet& set : sets) bank.add(set);
    tools::MrwGroup group;
    group.name = "group";
    group.entries = {{0, 0, kTextureResource}};
    bank.add(group);
    bank.addTexture(boardTexture());
    writeAnimeFile(kTextureFile, bank);
  }
  // The records built into the map, their animation file loaded, the gimmicks set up.
  void build(const std::vector<stcMapGimmick>& records) {
    *g_dbTables.mapGimmicks[0] = records;
    ASSERT_TRUE(map.setupStage(kTextureStage, nullptr, nullptr, nullptr, 0, false));
    loadAll();
    map.init();
  }
  template <class T>
  T* gimmick(int localId) const {
    return dynamic_cast<T*>(map.findGimmick(kTextureStage * 10000 + localId));
  }
  // The texture of the bank's board resource, made on first use.
  Dovk::Gra::CGraTexWin* boardTextureObject() {
    auto* res = dynamic_cast<Dovk::Mirrow::CMirrowResTex*>(mgr().getResource(2, kTextureResource));
    return res != nullptr ? res->texture() : nullptr;
  }
};

struct ExpectedSprite {
  const char* what;
  float x, y, cornerX, cornerY, scale, angle, width, uMin, vMin, uMax, vMax;
};

void expectSprites(const std::vector<stcTextureSprite>& got, const std::vector<ExpectedSprite>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const ExpectedSprite& w = want[i];
    const stcTextureSprite& s = got[i];
    SCOPED_TRACE(w.what);
    EXPECT_NEAR(s.x, w.x, 1e-4f);
    EXPECT_NEAR(s.y, w.y, 1e-4f);
    EXPECT_FLOAT_EQ(s.cornerX, w.cornerX);
    EXPECT_FLOAT_EQ(s.cornerY, w.cornerY);
    EXPECT_FLOAT_EQ(s.scaleX, w.scale);
    EXPECT_FLOAT_EQ(s.scaleY, w.scale);
    EXPECT_NEAR(s.angle, w.angle, 1e-6f);
    EXPECT_FLOAT_EQ(s.width, w.width);
    EXPECT_FLOAT_EQ(s.height, w.width);
    EXPECT_FLOAT_EQ(s.uMin, w.uMin);
    EXPECT_FLOAT_EQ(s.vMin, w.vMin);
    EXPECT_FLOAT_EQ(s.uMax, w.uMax);
    EXPECT_FLOAT_EQ(s.vMax, w.vMax);
    EXPECT_NE(s.texture, nullptr);
  }
}

TEST_F(MapGimmickTextureBank, TheFirstKeyPoseBecomesOneQuadPerTexturedKeyInTheAnimationsDrawingOrder) {
  writeBoardFile(boardSets());
  struct Case {
    const char* name;
    int motion;
    float mirror;
  };
  for (const Case& c : {Case{"as drawn", kMotion, 1.0f}, Case{"mirrored by the motion", -kMotion, -1.0f}}) {
    SCOPED_TRACE(c.name);
    map.release();
    build({boardRecord(10, MAP_GIMMICK_KIND_TEXTURE, 100, 50, c.motion)});
    auto* board = gimmick<clsMapGimmick_Texture>(10);
    ASSERT_NE(board, nullptr);
    const float m = c.mirror;
    // Places are world-oriented: picture offsets negated, x mirrored with the motion. Each chain
    // is finished from its last part back, every part after its children.
    expectSprites(board->sprites(),
                  {
                      {"flipped quarter: u runs backwards, a quarter turn", 0.0f, 20.0f, 0.0f, 0.0f, 1.0f,
                       kTexturePi / 2, 8.0f, 0.5f, 0.5f, 0.0f, 1.0f},
                      {"nested square: the nest's place at the board's scale", 16.0f * m, 48.0f, 4.0f, 4.0f, 2.0f, 0.0f,
                       8.0f, 0.5f, 0.5f, 1.0f, 1.0f},
                      {"badge", -16.0f * m, 48.0f, 4.0f, 4.0f, 2.0f, kTexturePi / 4, 8.0f, 0.0f, 0.0f, 0.5f, 0.5f},
                      {"board", 0.0f, 0.0f, 8.0f, 16.0f, 4.0f, 0.0f, 16.0f, 0.0f, 0.0f, 1.0f, 1.0f},
                  });
    // It keeps the animated gimmick's body, built from the hit box.
    ASSERT_NE(board->getBody(), nullptr);
    EXPECT_NE(board->getBody()->GetFixtureList(), nullptr);
  }
}

TEST_F(MapGimmickTextureBank, AMotionWithoutAnEntryGivesNoQuadsButTheGimmickKeepsItsPlace) {
  writeBoardFile(boardSets());
  build({boardRecord(10, MAP_GIMMICK_KIND_TEXTURE, 100, 50, 6)});
  auto* board = gimmick<clsMapGimmick_Texture>(10);
  ASSERT_NE(board, nullptr);
  EXPECT_TRUE(board->sprites().empty());
  map.draw();
  EXPECT_EQ(map.spriteRequestCount(), 0u);
  EXPECT_FLOAT_EQ(board->getPosition().x, 100.0f);
}

TEST_F(MapGimmickTextureBank, ResourcesThatAreNoPictureAddNothingAndASetThatNestsItselfEnds) {
  struct Case {
    const char* name;
    void (*change)(std::vector<MrwSet>& sets);
    std::size_t sprites;  // of the four of the whole board
  };
  // The bank's reader has checked every part link and key range; what a valid file can still hold
  // is a nested call of an animation the set lacks, a key of a group table, or a nesting cycle.
  const Case cases[] = {
      {"a nested call of an animation the set lacks", [](std::vector<MrwSet>& s) { s[0].parts[2].keys[0].rect[0] = 3; },
       3},
      {"a key showing a group table", [](std::vector<MrwSet>& s) { s[0].parts[4].keys[0].resource = kGroupResource; },
       3},
      {"the nest calling the board itself",
       [](std::vector<MrwSet>& s) { s[0].parts[2].keys[0].nested(0, kMotion, 0, false, false); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    unloadAnimeBank(2);
    std::vector<MrwSet> sets = boardSets();
    c.change(sets);
    writeBoardFile(sets);
    build({boardRecord(10, MAP_GIMMICK_KIND_TEXTURE, 0, 0, kMotion)});
    auto* board = gimmick<clsMapGimmick_Texture>(10);
    ASSERT_NE(board, nullptr);
    ASSERT_NE(board->anime()->currentPlayer(), nullptr);
    if (c.sprites > 0) {
      EXPECT_EQ(board->sprites().size(), c.sprites);
    } else {
      // Each nesting repeats the board's three quads until the walk is as deep as it goes.
      EXPECT_GT(board->sprites().size(), 3u);
      EXPECT_EQ(board->sprites().size() % 3, 0u);
      EXPECT_LE(board->sprites().size(), 3u * kTexturePoseMaxDepth);
    }
  }
}

TEST_F(MapGimmickTextureBank, EveryTextureReferenceGoesBackWhenTheStageEnds) {
  writeBoardFile(boardSets());
  build({boardRecord(10, MAP_GIMMICK_KIND_TEXTURE, 0, 0, kMotion),
         boardRecord(11, MAP_GIMMICK_KIND_TEXTURE, 0, 0, -kMotion)});
  Dovk::Gra::CGraTexWin* texture = boardTextureObject();
  ASSERT_NE(texture, nullptr);
  // The resource keeps one; each of the eight quads one more.
  EXPECT_EQ(texture->refCount_, 1 + 8);
  map.draw();
  EXPECT_EQ(map.spriteRequestCount(), 8u);
  EXPECT_EQ(texture->refCount_, 1 + 8 + 8) << "each queued quad holds its texture until the next draw";
  Dovk::Gra::CGraTexWin::retain(texture);
  map.release();
  EXPECT_EQ(texture->refCount_, 2) << "the resource's and the test's";
  Dovk::Gra::CGraTexWin::release(texture);
}

// ---- the quads against the animated gimmick's picture ----

struct Quad {
  float x[4], y[4], u[4], v[4];
};

// Whether two quads have the same four corners (in any order), each with the same place and
// texture coordinates.
bool sameQuad(const Quad& a, const Quad& b) {
  for (int i = 0; i < 4; ++i) {
    bool found = false;
    for (int j = 0; j < 4 && !found; ++j) {
      found = std::fabs(a.x[i] - b.x[j]) < 0.01f && std::fabs(a.y[i] - b.y[j]) < 0.01f &&
              std::fabs(a.u[i] - b.u[j]) < 1e-4f && std::fabs(a.v[i] - b.v[j]) < 1e-4f;
    }
    if (!found) return false;
  }
  return true;
}

struct MapGimmickTextureDraw : MapGimmickTextureBank {
  MapGimmickTextureDraw() {
    Dovk::Framework::GraUtil::initialize();
    renderer = std::make_unique<Dovk::Gra::Renderer::CGraRenderer>();
  }
  ~MapGimmickTextureDraw() override {
    Dovk::Framework::GraUtil::g_graUtilRenderer = nullptr;
    renderer.reset();
    Dovk::Framework::GraUtil::terminate();
  }
  // The map's draw pass in one scene; the quads the recording device was given.
  std::vector<Quad> drawMap() {
    Dovk::Gra::Renderer::CGraRenderer& r = *renderer;
    r.reset();
    manager().bindDefaultTargets(&r);
    backend.clearLog();
    r.beginScene();
    Dovk::Framework::GraUtil::g_graUtilRenderer = &r;
    map.draw();
    r.endScene();
    r.flushAndRender();
    std::vector<Quad> quads;
    for (const platform::gfx::RecordedDraw& d : backend.draws()) {
      const bool strip = d.topology == platform::gfx::Topology::TriangleStrip;
      if ((!strip && d.topology != platform::gfx::Topology::TriangleList) ||
          d.stride != sizeof(Dovk::Mirrow::SMirrowVertex) || d.vertexBytes.size() < std::size_t{d.count} * d.stride)
        continue;
      std::vector<Dovk::Mirrow::SMirrowVertex> vertices(d.count);
      for (std::size_t i = 0; i < vertices.size(); ++i) {
        std::memcpy(&vertices[i], d.vertexBytes.data() + i * d.stride, sizeof vertices[i]);
      }
      for (const auto& corners : testsupport::quadsAsStrips(strip, vertices)) {
        Quad q{};
        for (int i = 0; i < 4; ++i) {
          q.x[i] = corners[i].x;
          q.y[i] = corners[i].y;
          q.u[i] = corners[i].u;
          q.v[i] = corners[i].v;
        }
        quads.push_back(q);
      }
    }
    return quads;
  }
  // The textured quads the animation computed for its current frame.
  static std::vector<Quad> animationQuads(const clsMapGimmick_Anime& g) {
    std::vector<Quad> quads;
    Dovk::Mirrow::CGraAnmPlayer* player = g.anime() != nullptr ? g.anime()->currentPlayer() : nullptr;
    if (player == nullptr) return quads;
    for (std::int32_t i = 0; i < player->requestCount(); ++i) {
      const Dovk::Mirrow::SAnmDrawRq* rq = player->request(i);
      if (rq == nullptr || rq->texture == nullptr || rq->vertexCount != 4) continue;
      const auto* v = static_cast<const Dovk::Mirrow::SMirrowVertex*>(rq->vertices);
      Quad q{};
      for (int k = 0; k < 4; ++k) {
        q.x[k] = v[k].x;
        q.y[k] = v[k].y;
        q.u[k] = v[k].u;
        q.v[k] = v[k].v;
      }
      quads.push_back(q);
    }
    return quads;
  }

  std::unique_ptr<Dovk::Gra::Renderer::CGraRenderer> renderer;
};

TEST_F(MapGimmickTextureDraw, TheQuadsLandWhereTheAnimatedGimmicksPictureOfTheSamePoseLands) {
  writeBoardFile(boardSets());
  struct Case {
    const char* name;
    int motion;
    int scaleX, scaleY;  // percent
    int angle;           // degrees
  };
  // Quads stay rectangles: a scale that differs across and upright would skew the turned ones, so
  // the scales keep one size both ways.
  const Case cases[] = {
      {"as drawn", kMotion, 100, 100, 0},
      {"mirrored by the motion", -kMotion, 100, 100, 0},
      {"a negative scale across", kMotion, -100, 100, 0},
      {"a negative scale upright", kMotion, 100, -100, 0},
      {"both negative", kMotion, -150, -150, 0},
      {"scaled and turned", kMotion, 150, 150, 30},
      {"mirrored, flipped upright and turned", -kMotion, 100, -100, -60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    stcMapGimmick texture = boardRecord(10, MAP_GIMMICK_KIND_TEXTURE, 100, 50, c.motion);
    stcMapGimmick anime = boardRecord(11, MAP_GIMMICK_KIND_ANIME, 100, 50, c.motion);
    for (stcMapGimmick* r : {&texture, &anime}) {
      r->scaleX = c.scaleX;
      r->scaleY = c.scaleY;
      r->angle = c.angle;
    }
    build({texture, anime});
    auto* animated = gimmick<clsMapGimmick_Anime>(11);
    ASSERT_NE(animated, nullptr);
    map.update();
    const std::vector<Quad> drawn = drawMap();
    animationFrame();
    const std::vector<Quad> pictured = animationQuads(*animated);
    ASSERT_EQ(drawn.size(), 4u);
    ASSERT_EQ(pictured.size(), 4u);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(std::any_of(pictured.begin(), pictured.end(), [&](const Quad& p) { return sameQuad(drawn[i], p); }))
          << "drawn quad (" << drawn[i].x[0] << ", " << drawn[i].y[0] << ") has no twin in the animation";
    }
  }
}

}  // namespace
}  // namespace Tavrin
