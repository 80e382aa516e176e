#pragma once
// The boss stage of the sample tree (stage 107): the boss Blan on the standard floor with its thorn
// gimmicks, its attack tables and its defeat event, which brings play on to the next stage. The girl
// starts at x 200, the giant (facing the boss) at x 700; the boss walks between x 1100 and 1200,
// within the reach of a throw from the giant's place. A ground thorn comes up as a pale seed that
// drops onto the floor; landed, it stands in a tall yellow column and can do nothing for 1.5
// seconds; then the seed turns green (it catches the girl it touches and hurts the boss it is
// thrown at) and the column stays until it bursts. They rise beside the girl's place first, on her
// way to the giant from the fourth attack on, or 100 pixels in front of the giant, where he can
// lift them without stepping (one large one further on); none rises at her place, where she waits
// safely.
#include <cstdint>

#include "tools/lib/SampleViola.h"

namespace tools {

constexpr int kSampleBossStage = 107;
// Local ids of the boss and of the first ground-thorn slot.
constexpr int kSampleBossLocalId = 20;
constexpr int kSampleBossFirstThornLocalId = 3000;
// Where the characters start and where the thorns rise (world x).
constexpr int kSampleBossGirlX = 200;
constexpr int kSampleBossGiantX = 700;
constexpr int kSampleBossThornX = 800;
// The first thorn of the fight rises here, beside the girl's place and clear of her.
constexpr int kSampleBossWarningThornX = 320;
// The thorn of the fourth attack rises here, between the girl's place and the giant's.
constexpr int kSampleBossWayThornX = 450;
// A ground thorn's announcement: the column's size (world pixels) and colour (0xAABBGGRR), shown
// from the moment the thorn lands until it bursts, and the frames the landed seed stays pale and
// harmless before it turns green (0xAABBGGRR too).
constexpr int kSampleBossWarningWidth = 60;
constexpr int kSampleBossWarningHeight = 360;
constexpr std::uint32_t kSampleBossWarningColour = 0xff00e0ffu;
constexpr int kSampleBossThornArmFrames = 90;
constexpr std::uint32_t kSampleBossSeedColour = 0xffc0f0d0u;
constexpr std::uint32_t kSampleBossThornColour = 0xff30c060u;
// The boss's walk bounds.
constexpr int kSampleBossLeftBound = 1100;
constexpr int kSampleBossRightBound = 1200;
// The event of the boss's defeat, and the stage it goes on to.
constexpr int kSampleBossDefeatEvent = 50601;
constexpr int kSampleBossNextStage = kSampleViolaStage;

}  // namespace tools
