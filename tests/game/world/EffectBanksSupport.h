#pragma once
// The effects' banks for a test whose fixture runs no animation component (the characters', the
// gimmicks'): the component on the recording device with the sets of the effects the game plays in
// their banks, as the stage's start-up leaves them, since the effect manager makes only effects
// whose animation is in its bank. A member of the fixture, declared before anything that plays
// effects: at its end the manager's effects give their players back before the component stops.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/world/Anime.h"
#include "game/world/EffectManager.h"
#include "platform/gfx/GfxFault.h"
#include "platform/gfx/RecordingDevice.h"
#include "source/Core/Core.h"
#include "source/Core/system/WinTargetSystem.h"
#include "source/Gra/Gra.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "tests/game/world/AnimeTestSupport.h"

namespace Tavrin::animetest {

class clsEffectBanks {
 public:
  clsEffectBanks() {
    backend_.install();
    Dovk::Core::initialize();
    Dovk::Core::System::CWinTargetSystem::create(nullptr);
    const Dovk::Gra::CGraInitParam graphics = mirrowtest::mirrowParam();
    Dovk::Gra::initialize(&graphics);
    Dovk::Mirrow::CGraAnmInitParam animation;
    animation.playerCount = 64;
    Dovk::Mirrow::initialize(&animation);
    // The markers' set and a plain effect in bank 6; the common effects (splash and growth, the
    // shadow's mark, the boss's) in bank 7. Each motion of 1000 frames, no shorter than a test.
    const std::vector<MrwSegment> run = {{0, 0}, {999, 8}};
    saved_ = constructAnimeRegistry().bankContents;
    load(6, {dataSet(10400, {sequence(1000, run), sequence(1010, run), sequence(1100, run), sequence(1110, run)},
                     quadPart()),
             dataSet(10500, {sequence(1, run)}, quadPart())});
    load(7, {dataSet(209900, {sequence(1000, run)}, quadPart()), dataSet(209901, {sequence(1000, run)}, quadPart()),
             dataSet(209905, {sequence(1000, run)}, quadPart())});
  }
  ~clsEffectBanks() {
    getEffectManager().clear();
    constructAnimeRegistry().bankContents = saved_;
    Dovk::Mirrow::terminate();
    Dovk::Gra::terminate();
    Dovk::Core::System::CWinTargetSystem::release();
    Dovk::Core::terminate();
    platform::gfx::clearFaults();
  }
  clsEffectBanks(const clsEffectBanks&) = delete;
  clsEffectBanks& operator=(const clsEffectBanks&) = delete;

 private:
  // The bank from an image in memory, and the registry told that the bank holds the effect file, so
  // that a request of that file (the stage's common effects) finds it there.
  static void load(int bank, const std::vector<MrwSet>& sets) {
    tools::MrwBank image;
    for (const MrwSet& set : sets) image.add(set);
    const tools::Bytes bytes = tools::writeMrw(image);
    EXPECT_TRUE(
        mirrowtest::CGraAnmMgr::s_singleton->loadImage(bank, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    constructAnimeRegistry().bankContents[bank] = bank == 7 ? 200000 : 10000;
  }

  platform::gfx::RecordingBackend backend_;
  std::map<int, int> saved_;
};

}  // namespace Tavrin::animetest
