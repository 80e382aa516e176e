// The boss stage of the sample tree (see SampleBlan.h): the boss, its ground and falling thorns and
// the two gimmicks that play the falling attack, the three attack tables, the sounds of the fight
// and of the giant's lifting, and the defeat event.
#include "tools/lib/SampleBlan.h"

#include <string>

#include "tools/lib/BlanTableWriter.h"
#include "tools/lib/GimmickRecordWriter.h"
#include "tools/lib/SampleContent.h"

namespace tools {

namespace {

constexpr std::int32_t kBossAnimatedKind = 1;
constexpr int kBlanActionType = 98;
constexpr int kBossGameOverAction = 37;
constexpr int kBossSetUpTrigger = 0;

// Animation sets of the stage (data ids stage * 100 + n).
constexpr int kBossSet = kSampleBossStage * 100 + 1;
constexpr int kBossThornSet = kSampleBossStage * 100 + 2;
constexpr int kBossFallingSet = kSampleBossStage * 100 + 3;
constexpr int kBossShowSet = kSampleBossStage * 100 + 4;

// The boss stands on its place: 200 x 400 pixels, tall enough that a throw from the giant's place
// meets it between its bounds and where a hit knocks it, and far enough that the throw's path (400
// pixels from the giant) is clear of it. Collision category 8, colliding only with the floor, the
// thorns (category 1) and the characters: the giant's reach (category 0x200) never finds it.
constexpr int kBossWidth = 200;
constexpr int kBossHeight = 400;
constexpr int kBossStartX = 1250;
// A thorn is a 40 pixel block with a damaging area (kind 2: it kills the girl, not the giant)
// a little larger around it; a ground thorn bursts into a spike three times as tall. Landed, it
// collides with the floor, the characters, the boss and the giant's reach. A ground thorn comes up
// 60 pixels above the floor and drops onto it (or onto a thorn still standing there).
constexpr int kBossThornSize = 40;
constexpr int kBossSpikeHeight = 120;
constexpr int kBossThornDamage = 2;
// The hit kind of the overlap box: the landed seed's damaging area before it turns green.
constexpr int kBossThornHarmless = 1;
constexpr int kBossThornPlaceY = kSampleFloorTop + 60;
constexpr std::int32_t kBossThornMask = kSampleCharactersMask | 0x0208;
constexpr int kBossFallingTop = 700;
// The ground thorn's look in the giant's hands (see bossThornSet).
constexpr int kBossCarriedThornMotion = 4000;

MrwSequence bossLoopingSequence(int id, std::uint16_t rootPart) {
  MrwSequence sequence;
  sequence.id = static_cast<std::uint16_t>(id);
  sequence.rootPart = rootPart;
  sequence.segments = {{0, 0, 0, 0}, {30, 0, 0, 0}};
  return sequence;
}

void bossSortSequences(MrwSet& set) { sampleSortSequences(set); }

// A picture of the colour standing on the place, size wide and height tall, with a solid box of
// size x size (unless it is only a damaging area) and a damaging sensor 4 pixels larger around the
// picture; the index of the first part.
std::uint16_t addBossThornParts(MrwSet& set, int size, int height, std::uint32_t colour, bool solid) {
  const auto first = static_cast<std::uint16_t>(set.parts.size());
  MrwPart picture;
  picture.tag = "body";
  picture.keys.push_back(sampleStandingQuad(size, height, 0, colour));
  MrwPart block;
  block.tag = "thorn";
  block.keys.push_back(sampleStandingHitBox(size, size, 0, 0));
  MrwPart damage;
  damage.tag = "damage";
  MrwKey area = sampleStandingHitBox(size + 4, height + 4, -2, kBossThornDamage);
  damage.keys.push_back(area);
  picture.sibling = static_cast<std::int16_t>(first + 1);
  if (solid) {
    block.sibling = static_cast<std::int16_t>(first + 2);
    set.parts.push_back(picture);
    set.parts.push_back(block);
  } else {
    set.parts.push_back(picture);
  }
  set.parts.push_back(damage);
  return first;
}

// The boss: a tall red block in every sequence. Waiting (10) and walking (20) go on; the turn (30)
// ends after 20 frames, the hit (5300) after 40 and the recovery (5400) after 20; the attack
// motions 1000 to 1020 go on.
MrwSet bossSet() {
  MrwSet set;
  set.name = sampleSetName(kBossSet);
  const std::uint16_t calm = sampleAddMovingBox(set, "body", kBossWidth, kBossHeight, 0, 0, 0, 0xff3030c0u, 0);
  const std::uint16_t angry = sampleAddMovingBox(set, "body", kBossWidth, kBossHeight, 0, 0, 0, 0xff2020ffu, 0);
  const std::uint16_t hurt = sampleAddMovingBox(set, "body", kBossWidth, kBossHeight, 0, 0, 0, 0xffc0c0ffu, 0);
  set.sequences = {bossLoopingSequence(10, calm),        bossLoopingSequence(20, calm),
                   sampleEndingSequence(30, calm, 20),   bossLoopingSequence(1000, angry),
                   bossLoopingSequence(1010, angry),     bossLoopingSequence(1020, angry),
                   sampleEndingSequence(5300, hurt, 40), sampleEndingSequence(5400, calm, 20)};
  bossSortSequences(set);
  return set;
}

// A ground thorn before it bursts: the pale seed with its solid block and, once it has landed, the
// tall yellow column behind it that announces it and its damaging area: an overlap box (harmless)
// while the seed is pale, a damaging one from kSampleBossThornArmFrames on, when the seed turns
// green. The index of the first part.
std::uint16_t addBossSeedParts(MrwSet& set, bool landed) {
  const auto first = static_cast<std::uint16_t>(set.parts.size());
  MrwPart seed;
  seed.tag = "body";
  seed.keys.push_back(sampleStandingQuad(kBossThornSize, kBossThornSize, 0, kSampleBossSeedColour));
  MrwPart block;
  block.tag = "thorn";
  block.keys.push_back(sampleStandingHitBox(kBossThornSize, kBossThornSize, 0, 0));
  seed.sibling = static_cast<std::int16_t>(first + 1);
  if (!landed) {
    set.parts.push_back(seed);
    set.parts.push_back(block);
    return first;
  }
  MrwKey green = sampleStandingQuad(kBossThornSize, kBossThornSize, 0, kSampleBossThornColour);
  green.frame = kSampleBossThornArmFrames;
  seed.keys.push_back(green);
  MrwPart damage;
  damage.tag = "damage";
  damage.keys.push_back(sampleStandingHitBox(kBossThornSize + 4, kBossThornSize + 4, -2, kBossThornHarmless));
  MrwKey armed = sampleStandingHitBox(kBossThornSize + 4, kBossThornSize + 4, -2, kBossThornDamage);
  armed.frame = kSampleBossThornArmFrames;
  damage.keys.push_back(armed);
  MrwPart column;
  column.tag = "column";
  column.keys.push_back(
      sampleStandingQuad(kSampleBossWarningWidth, kSampleBossWarningHeight, 0, kSampleBossWarningColour));
  // Behind the seed.
  column.keys.back().priority = -1;
  block.sibling = static_cast<std::int16_t>(first + 2);
  damage.sibling = static_cast<std::int16_t>(first + 3);
  set.parts.push_back(seed);
  set.parts.push_back(block);
  set.parts.push_back(damage);
  set.parts.push_back(column);
  return first;
}

// The ground thorns: rising (3100, 3200, 3300: the pale seed dropping from its place above the
// floor; the sequence ends at once, so that the seed falls and lands as one body), landed (+10:
// the seed in its column, armed after kSampleBossThornArmFrames, when the sequence stands on its
// end), bursting (1500, 3020, 1600: a tall dark green spike) and ending (1510, 3030, 1610, 20
// frames). The thorn itself never plays kBossCarriedThornMotion, the green seed alone: it is the
// look of a thorn in the giant's hands, where his picture shows one look of it whatever its clock,
// and the look he holds up is that of a thorn that hurts the boss (its own picture, shown again
// once it is thrown, turns green in his hands as it would on the floor).
MrwSet bossThornSet() {
  MrwSet set;
  set.name = sampleSetName(kBossThornSet);
  const std::uint16_t rising = addBossSeedParts(set, false);
  const std::uint16_t landed = addBossSeedParts(set, true);
  const std::uint16_t burst = addBossThornParts(set, kBossThornSize, kBossSpikeHeight, 0xff108020u, true);
  const auto carried = static_cast<std::uint16_t>(set.parts.size());
  MrwPart green;
  green.tag = "body";
  green.keys.push_back(sampleStandingQuad(kBossThornSize, kBossThornSize, 0, kSampleBossThornColour));
  set.parts.push_back(green);
  set.sequences.push_back(bossLoopingSequence(kBossCarriedThornMotion, carried));
  for (const int rise : {3100, 3200, 3300}) {
    set.sequences.push_back(sampleEndingSequence(rise, rising, 1));
    set.sequences.push_back(sampleEndingSequence(rise + 10, landed, kSampleBossThornArmFrames));
  }
  for (const int bursting : {1500, 1600, 3020}) {
    set.sequences.push_back(bossLoopingSequence(bursting, burst));
    set.sequences.push_back(sampleEndingSequence(bursting + 10, burst, 20));
  }
  bossSortSequences(set);
  return set;
}

// The falling thorns: only a damaging area, so they fly through everything; hanging (2110),
// flying (2100) and broken on the giant (2101).
MrwSet bossFallingSet() {
  MrwSet set;
  set.name = sampleSetName(kBossFallingSet);
  const std::uint16_t thorn = addBossThornParts(set, kBossThornSize, kBossThornSize, 0xff20a0f0u, false);
  for (const int motion : {2100, 2101, 2110}) set.sequences.push_back(bossLoopingSequence(motion, thorn));
  bossSortSequences(set);
  return set;
}

// The two gimmicks that play the falling attack: a small mark, dark at rest (2010) and bright
// while the thorns wait (2000).
MrwSet bossShowSet() { return sampleQuadSet(kBossShowSet, {{2000, 0xff80ffffu, 0}, {2010, 0xff406060u, 0}}, 60, 60); }

std::vector<stcMapGimmick> bossStageRecords() {
  std::vector<stcMapGimmick> records = sampleStageRecords(kSampleBossStage, 1);
  // The standard boxes are left out; the map reaches 700 pixels below the floor's foot, so that
  // the falling thorns leave the stage below it.
  std::erase_if(records, [](const stcMapGimmick& r) { return r.id % 10000 >= 10 && r.id % 10000 <= 12; });
  for (stcMapGimmick& r : records) {
    const int local = r.id % 10000;
    if (local == 0) r.points[7] = kBossFallingTop;
    if (local == characterStartLocalId(0, 0)) r.posX = -kSampleBossGirlX;
    if (local == characterStartLocalId(0, 1)) {
      // The giant is there from the start, facing the boss.
      r.posX = -kSampleBossGiantX;
      r.scaleX = 100;
      r.startEnabled = 1;
    }
  }

  stcMapGimmick boss =
      gimmickRecord(kSampleBossStage, kSampleBossLocalId, kBossAnimatedKind, kBossStartX, kSampleFloorTop);
  boss.animeId = kBossSet;
  boss.animeSeq = 10;
  boss.animeSpeed = 100;
  boss.bodyType = 1;
  boss.mass = 500;
  boss.friction = 100;
  boss.categoryBits = 0x0008;
  boss.maskBits = kSampleCharactersMask;
  boss.invokers[0] = invokerSlot(kBossSetUpTrigger);
  boss.actions[0] = actionSlot(kBlanActionType, {0});
  boss.actions[0].args[1] = 500;
  boss.actions[0].args[5] = kSampleBossRightBound;
  boss.actions[0].args[6] = kSampleBossLeftBound;
  records.push_back(boss);

  // A thorn is deadly from its set-up on (a touch of its damaging area kills the girl).
  const auto deadly = [](stcMapGimmick& r) {
    r.invokers[0] = invokerSlot(kBossSetUpTrigger);
    r.actions[0] = actionSlot(kBossGameOverAction, {0});
    r.actions[0].args[0] = 0;
  };
  for (int slot = 0; slot < 8; ++slot) {
    stcMapGimmick thorn = gimmickRecord(kSampleBossStage, kSampleBossFirstThornLocalId + 10 * slot, kBossAnimatedKind,
                                        0, kBossThornPlaceY);
    thorn.animeId = kBossThornSet;
    thorn.animeSeq = 3100;
    thorn.animeSpeed = 100;
    thorn.startEnabled = 0;
    thorn.bodyType = 1;
    thorn.mass = 50;
    thorn.friction = 100;
    thorn.maskBits = kBossThornMask;
    deadly(thorn);
    records.push_back(thorn);
  }
  // The group at 450, straight down between the giant and the boss.
  for (int i = 0; i < 5; ++i) {
    stcMapGimmick thorn =
        gimmickRecord(kSampleBossStage, 450 + 10 * i, kBossAnimatedKind, 850 + 40 * i, kBossFallingTop);
    thorn.animeId = kBossFallingSet;
    thorn.animeSeq = 2110;
    thorn.animeSpeed = 100;
    thorn.startEnabled = 0;
    thorn.angle = 270;
    thorn.maskBits = kSampleCharactersMask;
    deadly(thorn);
    records.push_back(thorn);
  }
  for (const int local : {250, 260}) {
    stcMapGimmick show = gimmickRecord(kSampleBossStage, local, kBossAnimatedKind, local == 250 ? 1050 : 1250, 700);
    show.animeId = kBossShowSet;
    show.animeSeq = 2010;
    show.animeSpeed = 100;
    records.push_back(show);
  }
  return records;
}

// Phase 1: ground thorns of group 1, the girl's scare, a walk, ground thorns of group 4; phase 2:
// ground thorns of group 2 and the falling thorns of the group at 450 (selector 1), with a second
// part; phase 3: ground thorns of group 3. Each ground thorn is announced by its column from the
// moment it lands, kSampleBossThornArmFrames before it can catch the girl and 260 frames (the
// patterns' thorn time of 100 units and 30 more) before it bursts. The first thorns rise beside
// the girl's place, where a player still reading the screen sees them come without being caught,
// and in front of the giant; group 4 rises on the way from her place to him, in the fourth
// attack. Her place itself is never reached: there she waits safely. The later groups rise in
// front of the giant (group 2 also a large one further on).
void addBossTables(SampleContent& content) {
  const std::vector<Tavrin::stcBlanAttackPattern> patterns = {
      blanAttackPattern(1, 1, 0, 1, 100, 1000, 10, 1010, 10, 0, 0),
      blanAttackPattern(2, 1, 2, 0, 0, 1000, 10, 0, 0, 0, 0),
      blanAttackPattern(3, 1, 4, 0, 0, 10, 0, 0, 0, 0, 0),
      blanAttackPattern(4, 2, 0, 2, 100, 1000, 10, 1010, 10, 0, 0),
      blanAttackPattern(5, 2, 1, 1, 0, 1000, 30, 1010, 10, 0, 0),
      blanAttackPattern(6, 3, 0, 3, 100, 1000, 10, 1010, 10, 0, 0),
      blanAttackPattern(7, 1, 0, 4, 100, 1000, 10, 1010, 10, 0, 0),
  };
  const std::vector<Tavrin::stcBlanAttackList> lists = {
      blanAttackList(1, 0, 1, 40, 10, 5, 0, 0, 0, 0), blanAttackList(2, 2, 1, 40, 10, 5, 0, 0, 0, 0),
      blanAttackList(3, 0, 2, 40, 10, 5, 0, 0, 0, 0), blanAttackList(4, 1, 2, 40, 10, 5, 5, 1020, 10, 5),
      blanAttackList(5, 0, 3, 40, 10, 5, 0, 0, 0, 0),
  };
  // Rows of a group follow each other, the groups in ascending order (the table is sorted by id).
  const std::vector<Tavrin::stcBlanAttackThorn> thorns = {
      blanAttackThorn(1, 1, 1, -kSampleBossWarningThornX, 0, 60),
      blanAttackThorn(2, 1, 2, -kSampleBossThornX, 0, 90),
      blanAttackThorn(3, 2, 1, -kSampleBossThornX, 0, 45),
      blanAttackThorn(4, 2, 4, -950, 0, 50),
      blanAttackThorn(5, 3, 3, -kSampleBossThornX, 0, 45),
      blanAttackThorn(6, 4, 1, -kSampleBossWayThornX, 0, 60),
      blanAttackThorn(7, 4, 2, -kSampleBossThornX, 0, 90),
  };
  content.blanPatterns.insert(content.blanPatterns.end(), patterns.begin(), patterns.end());
  content.blanLists.insert(content.blanLists.end(), lists.begin(), lists.end());
  content.blanThorns.insert(content.blanThorns.end(), thorns.begin(), thorns.end());
}

// The fight's sounds (the giant's lifting and throwing, which the fight asks for too, are the
// base's rows).
void addBossSounds(SampleContent& content) {
  const struct {
    int id;
    const char* event;
  } rows[] = {{93, "SE_Thorn_Burst"},        {94, "SE_Thorn_Fall_Ready"},   {95, "SE_Cower"},
              {105, "SE_Thorn_Burst_Large"}, {152, "SE_Thorn_Rise"},        {153, "SE_Thorn_Land"},
              {154, "SE_Thorn_Fall_Show"},   {155, "SE_Thorn_Fall_Launch"}, {156, "SE_Thorn_Hit_Giant"},
              {157, "SE_Thorn_Hit_Girl"},    {158, "SE_Blan_Hit"},          {159, "SE_Blan_Defeat"},
              {274, "SE_Colour_Out"},        {276, "SE_Colour_In"}};
  for (const auto& row : rows) addSampleSoundRow(content, row.id, row.event);
}

// The defeat event: the fight's end has faded the screen to black; it comes back, and play goes on
// at the next stage, the boss Viola's.
void addBossEvents(SampleContent& content) {
  const SampleScript defeat{"script/BossDefeat.lua",
                            "-- The boss falls: a pause, the screen comes back and play goes on at the\n"
                            "-- next stage.\n"
                            "function Wait(units)\n"
                            "  for i = 1, units * WAIT_RATE do\n"
                            "    Yield()\n"
                            "  end\n"
                            "end\n"
                            "\n"
                            "function Main()\n"
                            "  Wait(30)\n"
                            "  Fade(0, 0, 0, 0, 30)\n"
                            "  Wait(30)\n"
                            "  NextStage(" +
                                std::to_string(kSampleBossNextStage) +
                                ", 0)\n"
                                "end\n"};
  content.scripts.push_back(defeat);
  // Started by the boss only: a stage number would make it the stage's opening event too.
  auto record = zeroedRecord<Tavrin::stcDemoData>();
  record.id = kSampleBossDefeatEvent;
  copySampleText(record.scriptName, defeat.name);
  content.demos.push_back(record);
}

}  // namespace

void addSampleBlan(SampleContent& content) {
  auto map = sampleStageRecord(kSampleBossStage, 1100);
  // Room to keep the boss and the characters in one view.
  map.zoomMax = 200;
  content.maps.push_back(map);
  content.stages[kSampleBossStage] = bossStageRecords();
  std::vector<MrwSet> sets = sampleStageSets(kSampleBossStage);
  sets.push_back(bossSet());
  sets.push_back(bossThornSet());
  sets.push_back(bossFallingSet());
  sets.push_back(bossShowSet());
  content.banks[kSampleBossStage] = sets;
  content.carriedMotions[kBossThornSet] = kBossCarriedThornMotion;
  addBossTables(content);
  addBossSounds(content);
  addBossEvents(content);
}

}  // namespace tools
