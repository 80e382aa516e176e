// The chains and ropes of the ceiling and the crane through OpenGL (offscreen driver), read back at
// chosen pixels: a strip of the chain's texture centred on the line from the hanging end to the
// anchor, the texture held only while drawing, and nothing drawn while it is not loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gimmick/GimmickChain.h"
#include "tests/game/gimmick/GimmickReadBackSupport.h"

namespace Tavrin::chainreadbacktest {
namespace {

constexpr int kChainTexture = 1003;

// The chain texture: red, 48 pixels wide (the chain is drawn 24 pixels to each side of its line).
struct ChainReadBack : gimmicktest::QuadReadBack {
  ChainReadBack() : QuadReadBack(kChainTexture, 48) {}
};

TEST_F(ChainReadBack, AChainRunsFromItsHangingEndToItsAnchorCentredOnItsLine) {
  ASSERT_NE(manager().device(), nullptr);
  // World points stand negated on screen: the chain runs from 100 below the middle up to 200
  // above it.
  const clsVector3 end{0.0f, -100.0f, 10.0f, 1.0f};
  const clsVector3 anchor{0.0f, 200.0f, 0.0f, 1.0f};
  int drawn = 0;
  render("chain.png", [&] { drawn = drawChain(kChainTexture, end, anchor, 11.0f, 24.0f); });
  if (HasFatalFailure()) return;
  EXPECT_EQ(drawn, 3);
  struct Probe {
    const char* what;
    std::uint32_t x, y;
    bool chain;
  };
  const Probe probes[] = {
      {"near the hanging end", 160, 120, true},
      {"in the middle piece", 160, 70, true},
      {"in the short piece by the anchor", 160, 27, true},
      {"at its left edge", 153, 70, true},
      {"past the hanging end", 160, 130, false},
      {"past the anchor", 160, 18, false},
      {"beside it", 172, 70, false},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const std::vector<int> got = pixel(p.x, p.y);
    const std::vector<int> want = p.chain ? std::vector<int>{255, 0, 0} : std::vector<int>{128, 128, 128};
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 3) << "channel " << c;
  }
}

TEST_F(ChainReadBack, TheTextureIsGivenBackAfterEachDrawingAndAMissingOneDrawsNothing) {
  ASSERT_NE(manager().device(), nullptr);
  const clsVector3 end{0.0f, -100.0f, 10.0f, 1.0f};
  const clsVector3 anchor{0.0f, 200.0f, 0.0f, 1.0f};
  render("chain1.png", [&] { drawChain(kChainTexture, end, anchor, 11.0f, 24.0f); });
  const std::int32_t afterOne = texture->refCount_;
  render("chain2.png", [&] {
    for (int i = 0; i < 5; ++i) drawChain(kChainTexture, end, anchor, 11.0f, 24.0f);
  });
  EXPECT_EQ(texture->refCount_, afterOne) << "each drawing holds the texture only while it draws";

  // Still loading: the entry has no texture yet.
  getTextureManager().entry(7).texture = nullptr;
  int drawn = -1;
  render("chainMissing.png", [&] { drawn = drawChain(kChainTexture, end, anchor, 11.0f, 24.0f); });
  getTextureManager().entry(7).texture = texture;
  EXPECT_EQ(drawn, 0);
  const std::vector<int> got = pixel(160, 70);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], 128, 3) << "channel " << c;
}

}  // namespace
}  // namespace Tavrin::chainreadbacktest
