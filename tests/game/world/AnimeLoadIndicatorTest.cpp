// The load manager's indicators as animation objects: the saving mark paces every save, the
// overlay plays its chain of motions and brings the screen fade, and the marks stay in screen
// coordinates.
#include <gtest/gtest.h>

#include <vector>

#include "game/framework/SaveData.h"
#include "game/framework/SaveDataQueue.h"
#include "game/framework/ScreenFade.h"
#include "game/world/AnimeHooks.h"
#include "game/world/AnimeLoadIndicator.h"
#include "game/world/EffectManager.h"
#include "tests/game/world/AnimeTestSupport.h"

namespace Tavrin {
namespace {

using namespace animetest;

struct LoadIndicators : AnimeFixture {
  LoadIndicators() {
    savedFade_ = g_screenFade;
    writeEffectFiles();
    // The overlay: motions 300, 100 and 200 end at frame 2, motion 1000 at frame 9.
    writeSets(20000, {dataSet(10200,
                              {sequence(100, {{0, 0}, {2, 8}}), sequence(200, {{0, 0}, {2, 8}}),
                               sequence(300, {{0, 0}, {2, 8}}), sequence(1000, {{0, 0}, {9, 8}})},
                              quadPart())});
    indicators.init();
    loadAll();
    indicators.update();  // the callback that attaches the three
  }
  ~LoadIndicators() override {
    indicators.clear();
    g_screenFade = savedFade_;
  }
  // One frame of the loop as far as the indicators go; the manager's steps until its queues are
  // empty.
  void frameOfLoop() {
    indicators.update();
    indicators.drawOverlay();
    animeRegistryAdvance();
    animeRegistryMarkDrawn();
    frame();
  }
  int framesUntilIdle() {
    for (int frames = 1; frames <= 200; ++frames) {
      frameOfLoop();
      if (indicators.isIdle()) return frames;
    }
    return -1;
  }
  const clsAnime& animeOf(clsLoadIndicator& indicator) {
    return static_cast<clsAnimeLoadIndicator&>(indicator).anime();
  }

  clsLoadManager indicators{createAnimeLoadIndicator};
  stcScreenFade savedFade_;
};

TEST_F(LoadIndicators, MarksAreAttachedInScreenCoordinates) {
  EXPECT_EQ(indicators.overlayCounter, 30);
  const clsAnime& saving = animeOf(indicators.savingMark());
  ASSERT_NE(saving.currentPlayer(), nullptr);
  EXPECT_NE(saving.currentPlayer()->pSeq_, nullptr);
  EXPECT_EQ(saving.coordinateMode_, kAnimeCoordScreen);
  EXPECT_EQ(saving.currentPlayer()->requestCallback_, nullptr) << "never culled";
  const clsVector3 at = saving.getPosition();
  EXPECT_FLOAT_EQ(at.x, 928.0f);
  EXPECT_FLOAT_EQ(at.y, 32.0f);
  EXPECT_FLOAT_EQ(at.z, -16.0f);
}

TEST_F(LoadIndicators, EverySaveWaitsForTheSavingMarksFramesAsTheFirstDoes) {
  indicators.overlayCounter = 0;
  frameworktest::resetFrameworkGlobals();
  std::vector<int> frames;
  for (int save = 0; save < 2; ++save) {
    indicators.enqueue(1, std::make_unique<clsLoadQueueSaveSaveData>(&g_saveData, &indicators.savingMark()));
    frames.push_back(framesUntilIdle());
    EXPECT_GE(indicators.savingMark().getFrame(), 32.0f);
  }
  // Frame 15 is seen by the poll of frame 16, which moves on to the write; frame 32 at frame 33.
  EXPECT_EQ(frames, (std::vector<int>{33, 33}));
  frameworktest::resetFrameworkGlobals();
}

TEST_F(LoadIndicators, OverlayPlaysItsMotionChainAndFadesTheScreenBackIn) {
  std::vector<int> motions;
  std::uint32_t fadeAtLast = 0;
  for (int i = 0; i < 20; ++i) {
    frameOfLoop();
    const int motion = indicators.overlay().getMotion();
    if (motions.empty() || motions.back() != motion) {
      motions.push_back(motion);
      if (motion == 1000) fadeAtLast = g_screenFade.current;
    }
  }
  EXPECT_EQ(motions, (std::vector<int>{300, 100, 200, 1000}));
  EXPECT_EQ(fadeAtLast >> 24, 0xFFu) << "black at once when the last motion starts";
  const clsAnime& overlay = animeOf(indicators.overlay());
  EXPECT_FLOAT_EQ(overlay.getPosition().z, -0.42f);
  EXPECT_EQ(overlay.currentPlayer()->colour_, 0xFF808080u) << "counter 30 gives full alpha";
  EXPECT_EQ(overlay.currentPlayer()->playing_, 1) << "drawn in the pass";
}

TEST_F(LoadIndicators, MarkWithoutAnAnimationStillCountsItsFrames) {
  clsAnimeLoadIndicator mark;
  mark.setup(7, 200000, 999999, 1000);  // no such set in the file
  loadAll();
  mark.attachPlayers();
  mark.advance();
  mark.advance();
  EXPECT_FLOAT_EQ(mark.getFrame(), 2.0f);
  mark.restart();
  EXPECT_FLOAT_EQ(mark.getFrame(), 0.0f);
  mark.release();
}

TEST_F(LoadIndicators, ColourFadeTintsThePlayersAdvanceByAdvanceAndAZeroFadeStopsIt) {
  clsAnimeLoadIndicator marker;
  marker.setup(6, 10000, 10400, 1100);
  loadAll();
  marker.attachPlayers();
  const clsAnime& anime = marker.anime();
  ASSERT_NE(anime.currentPlayer(), nullptr);
  marker.fadeColor(0xff808080u, 0);
  EXPECT_EQ(anime.currentPlayer()->colour_, 0xff808080u) << "at once";
  marker.fadeColor(0x00808080u, 6);
  std::vector<std::uint32_t> alphas;
  for (int frame = 0; frame < 8; ++frame) {
    marker.advance();
    alphas.push_back(anime.currentPlayer()->colour_ >> 24);
  }
  // From 0xff down to 0 in six frames, the colour bytes kept.
  EXPECT_LT(alphas[2], 0xffu);
  EXPECT_GT(alphas[2], 0u);
  EXPECT_EQ(alphas[6], 0u);
  EXPECT_EQ(alphas[7], 0u);
  EXPECT_EQ(anime.currentPlayer()->colour_ & 0xffffffu, 0x808080u);

  // Stopped halfway by a tint at once, the fade does not come back.
  marker.fadeColor(0x00808080u, 6);
  marker.advance();
  marker.advance();
  marker.fadeColor(0xff808080u, 0);
  for (int frame = 0; frame < 6; ++frame) marker.advance();
  EXPECT_EQ(anime.currentPlayer()->colour_, 0xff808080u);
  marker.release();
}

TEST_F(LoadIndicators, InstalledHooksRunTheRegistryAndMakeAnimatedIndicators) {
  const stcFrameworkHooks saved = g_frameworkHooks;
  const bool wasEnabled = getEffectManager().enabled_;
  installAnimeHooks();
  EXPECT_NE(dynamic_cast<clsAnimeLoadIndicator*>(createLoadIndicator().get()), nullptr);
  getEffectManager().enabled_ = false;
  g_frameworkHooks.startAnimeObjects();
  EXPECT_TRUE(getEffectManager().enabled_) << "effects are placed from the start-up on";

  const clsAnime& saving = animeOf(indicators.savingMark());
  indicators.savingMark().advance();
  g_frameworkHooks.animeRegistryAdvance();
  EXPECT_FLOAT_EQ(saving.currentPlayer()->speed_, 1.0f);
  indicators.savingMark().markForDrawing();
  g_frameworkHooks.animeRegistryMarkDrawn();
  EXPECT_EQ(saving.currentPlayer()->playing_, 1);
  indicators.savingMark().advance();
  g_frameworkHooks.animeRegistryFreeze();
  EXPECT_FLOAT_EQ(saving.currentPlayer()->speed_, 0.0f);

  getEffectManager().enabled_ = wasEnabled;
  g_frameworkHooks = saved;
}

}  // namespace
}  // namespace Tavrin
