#pragma once
// The boss stage of the sample tree (stage 107): the boss Blan on the standard floor with its thorn
// gimmicks, its attack tables and its defeat event. The girl starts at x 200, the giant (facing
// the boss) at x 700; the boss walks between x 1100 and 1200, within the reach of a throw from the
// giant's place. The ground thorns of the tables rise at the girl's place or 100 pixels in front
// of the giant, where he can lift them without stepping (one large one further on).
namespace tools {

constexpr int kSampleBossStage = 107;
// Local ids of the boss and of the first ground-thorn slot.
constexpr int kSampleBossLocalId = 20;
constexpr int kSampleBossFirstThornLocalId = 3000;
// Where the characters start and where the thorns rise (world x).
constexpr int kSampleBossGirlX = 200;
constexpr int kSampleBossGiantX = 700;
constexpr int kSampleBossThornX = 800;
// The boss's walk bounds.
constexpr int kSampleBossLeftBound = 1100;
constexpr int kSampleBossRightBound = 1200;
// The event of the boss's defeat.
constexpr int kSampleBossDefeatEvent = 50601;

}  // namespace tools
