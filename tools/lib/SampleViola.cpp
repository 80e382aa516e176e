// The boss Viola's part of the sample tree: stage 108, her arena with the boss, her knives and
// their partners, bats, thorns, markers, the final object and the phase backgrounds; her attack
// tables for the four phases and her event scripts. In phase 1 she places one knife 200 pixels
// from her and launches it at herself in the time slow that follows, so that she lies knocked down
// for the giant to throw at the background (a sensor over the whole arena floor).
#include <string>

#include "tools/lib/GimmickRecordWriter.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/ViolaRows.h"

namespace tools {

namespace {

constexpr int kViolaStage = kSampleViolaStage;
constexpr std::int32_t kViolaAnimatedKind = 1;
constexpr int kViolaBossAction = 100;

int violaSetId(int n) { return kViolaStage * 100 + n; }
// The boss, the knives, the backgrounds and the other props.
const int kViolaBossSet = violaSetId(1);
const int kViolaKnifeSet = violaSetId(2);
const int kViolaBackgroundSet = violaSetId(3);
const int kViolaPropSet = violaSetId(4);

constexpr int kViolaBodyWidth = 80;
constexpr int kViolaBodyHeight = 120;
constexpr int kViolaKnifeSize = 30;
// The knife flies at this height: through the middle of her body.
constexpr int kViolaKnifeY = kSampleFloorTop + kViolaBodyHeight / 2;
constexpr int kViolaKnifeX = kSampleViolaPlace + 200;

// Every sequence she plays (with the last phase's variants, one above), the same body in each.
const int kViolaBossSequences[] = {10,  11,  20,  30,  100,  101,  110,  111,  200,  201, 210,
                                   211, 220, 221, 230, 231,  240,  241,  300,  301,  310, 311,
                                   400, 401, 410, 411, 5000, 5400, 5410, 5500, 5610, 5700};

MrwSet violaBossSet() {
  MrwSet set;
  set.name = sampleSetName(kViolaBossSet);
  const std::uint16_t body =
      sampleAddMovingBox(set, "body", kViolaBodyWidth, kViolaBodyHeight, 0, 0, 0, 0xffc040a0u, 0);
  for (const int sequence : kViolaBossSequences) set.sequences.push_back(sampleEndingSequence(sequence, body, 30));
  return set;
}

// A knife: its picture and a damaging area (kind 4, a sensor) of the same size, centred.
MrwSet violaKnifeSet() {
  MrwSet set;
  set.name = sampleSetName(kViolaKnifeSet);
  const std::uint16_t blade = sampleAddMovingBox(set, "blade", kViolaKnifeSize, kViolaKnifeSize, -kViolaKnifeSize / 2,
                                                 -kViolaKnifeSize / 2, 0, 0xffe0e0e0u, 4);
  set.sequences.push_back(sampleEndingSequence(6000, blade, 30));
  return set;
}

// A background: a faint wash with a hit box over the arena floor (a sensor by its body mode).
MrwSet violaBackgroundSet() {
  MrwSet set;
  set.name = sampleSetName(kViolaBackgroundSet);
  const std::uint16_t wash = sampleAddMovingBox(set, "floor", kSampleFloorWidth, 400, 0, 0, 0, 0x20ffffffu, 0);
  set.sequences.push_back(sampleEndingSequence(1000, wash, 30));
  return set;
}

MrwSet violaPropSet() {
  constexpr std::uint32_t kEnd = 8;
  return sampleQuadSet(kViolaPropSet,
                       {{1000, 0xff30a030u, 0},
                        {1010, 0xff208020u, kEnd},
                        {2000, 0xff60c0c0u, 0},
                        {6000, 0xff40e0ffu, 0},
                        {6010, 0xff40e0ffu, 0},
                        {7000, 0xff402020u, 0},
                        {7010, 0xff402020u, 0},
                        {7020, 0xff402020u, 0},
                        {7100, 0xff603030u, 0},
                        {7200, 0xff603030u, kEnd}},
                       40, 40);
}

stcMapGimmick violaProp(int localId, int setId, int motion, int x, int y, bool enabled) {
  stcMapGimmick record = gimmickRecord(kViolaStage, localId, kViolaAnimatedKind, x, y);
  record.animeId = setId;
  record.animeSeq = motion;
  record.animeSpeed = 100;
  record.startEnabled = enabled ? 1 : 0;
  return record;
}

std::vector<stcMapGimmick> violaRecords() {
  std::vector<stcMapGimmick> records;
  // The boss stands at her place, dynamic while coloured, so that she falls when knocked down and
  // the giant can lift her.
  stcMapGimmick boss = violaProp(kSampleViolaBossLocalId, kViolaBossSet, 10, kSampleViolaPlace, kSampleFloorTop, true);
  boss.bodyType = 1;
  boss.mass = 100;
  boss.invokers[0] = invokerSlot(0);
  boss.actions[0] = actionSlot(kViolaBossAction, {0});
  boss.actions[0].args[1] = 500;
  boss.actions[0].args[6] = kSampleViolaPlace;
  records.push_back(boss);
  // The phase backgrounds: sensors over the arena floor.
  for (int slot = 0; slot < 4; ++slot) {
    stcMapGimmick background =
        violaProp(7000 + 10 * slot, kViolaBackgroundSet, 1000, kSampleFloorWidth / 2, kSampleFloorTop, false);
    background.bodyType = 2;
    records.push_back(background);
  }
  for (int i = 0; i < 20; ++i) {
    stcMapGimmick knife = violaProp(5000 + 10 * i, kViolaKnifeSet, 6000, 0, 0, false);
    knife.bodyType = 1;
    records.push_back(knife);
    records.push_back(violaProp(6000 + 10 * i, kViolaPropSet, 2000, 0, 0, false));
    records.push_back(violaProp(4000 + 10 * i, kViolaPropSet, 2000, 0, 0, false));
  }
  // Bat group 0, in a row above the arena.
  for (int r = 0; r < 11; ++r)
    records.push_back(violaProp(3000 + 10 * r, kViolaPropSet, 7100, 300 + 120 * r, 700, false));
  for (int n = 0; n < 5; ++n) records.push_back(violaProp(5500 + 10 * n, kViolaPropSet, 6000, 0, 0, false));
  records.push_back(violaProp(860, kViolaPropSet, 6000, kSampleViolaPlace - 200, 700, false));
  records.push_back(violaProp(920, kViolaPropSet, 1000, kSampleViolaPlace, 600, false));
  return records;
}

void addViolaTables(SampleContent& content) {
  enum { kBats = 0, kThorns = 1, kKnives = 2, kTimeSlow = 3 };
  int id = kViolaStage * 100;
  for (int phase = 1; phase <= 4; ++phase) {
    // Phase 1 only places and launches knives; the later phases call bats and thorns first.
    if (phase == 2 || phase == 3) {
      content.violaPatterns.push_back(violaPatternRow(++id, phase, kBats, 0, 300, {{10, 310}, {20, 0}}));
      content.violaPatterns.push_back(violaPatternRow(++id, phase, kThorns, 1, 400, {{50, 410}, {20, 0}}));
    }
    content.violaPatterns.push_back(violaPatternRow(++id, phase, kKnives, 1, 100, {{20, 110}, {10, 0}}));
    content.violaPatterns.push_back(
        violaPatternRow(++id, phase, kTimeSlow, 0, 200, {{10, 210}, {10, 220}, {30, 230}, {10, 240}, {10, 0}}));
    for (int kind = kBats; kind <= kTimeSlow; ++kind) {
      auto list = zeroedRecord<Tavrin::stcViolaAttackList>();
      list.id = kViolaStage * 100 + 10 * kind + phase;
      list.kind = kind;
      list.phase = phase;
      list.waitTime = 20;
      list.holdTime = 10;
      list.pauseTime = 5;
      content.violaLists.push_back(list);
    }
    content.violaThorns.push_back(Tavrin::stcViolaAttackThorn{phase, 10, 10, 0});
    content.violaBats.push_back(Tavrin::stcViolaAttackBat{phase, 3, {}});
    content.violaKnives.push_back(Tavrin::stcViolaAttackKnife{phase, {}, 5, 0, 1, 0});
    content.violaBackgrounds.push_back(Tavrin::stcViolaChangeBg{phase, {}, phase - 1});
  }
  // Two thorns: one on the floor in front of her, one beside the girl.
  content.violaThornPatterns.push_back(
      Tavrin::stcViolaAttackThornPattern{kViolaStage * 100 + 1, 1, -500, -kSampleFloorTop, 0, 0, 0, {}});
  content.violaThornPatterns.push_back(
      Tavrin::stcViolaAttackThornPattern{kViolaStage * 100 + 2, 1, -120, 0, 0, 10, 1, {}});
  // One knife: it comes down 200 pixels from her, points at her (-90 + 180 degrees: it flies
  // towards -x) and hits the ground when it lands.
  auto knife = zeroedRecord<Tavrin::stcViolaAttackKnifePattern>();
  knife.id = kViolaStage * 100 + 1;
  knife.group = 1;
  knife.x = -kViolaKnifeX;
  knife.y = -(kViolaKnifeY + 200);
  knife.angle = -90;
  knife.x2 = -kViolaKnifeX;
  knife.y2 = -kViolaKnifeY;
  knife.collideGround = 1;
  content.violaKnifePatterns.push_back(knife);
}

SampleScript violaScript(const std::string& name, int units) {
  return {"script/Viola/" + name + ".lua",
          "-- The boss Viola: a short pause.\n"
          "function Main()\n"
          "  for i = 1, " +
              std::to_string(units) +
              " * WAIT_RATE do\n"
              "    Yield()\n"
              "  end\n"
              "end\n"};
}

void addViolaEvents(SampleContent& content) {
  // Her events are started by the boss and the demo controller only: no stage opens with them.
  const struct {
    int id;
    const char* name;
    int units;
  } events[] = {
      {60601, "Defeat", 20}, {60602, "Knife", 10}, {60603, "Win", 20}, {60604, "PhaseChange", 20}, {60605, "Loss", 20}};
  for (const auto& event : events) {
    const SampleScript script = violaScript(event.name, event.units);
    content.scripts.push_back(script);
    auto record = zeroedRecord<Tavrin::stcDemoData>();
    record.id = event.id;
    copySampleText(record.scriptName, script.name);
    content.demos.push_back(record);
  }
  // The sounds she and her knives post.
  const struct {
    int id;
    const char* name;
  } sounds[] = {{89, "Viola_SlowEnd"},    {90, "Viola_Entrance"},     {161, "Viola_KnifeLand"}, {162, "Viola_Down"},
                {165, "Viola_Entrance2"}, {185, "Viola_KnifeLaunch"}, {186, "Viola_KnifeShow"}};
  for (const auto& sound : sounds) addSampleSoundRow(content, sound.id, sound.name);
}

}  // namespace

void addSampleViola(SampleContent& content) {
  content.maps.push_back(sampleStageRecord(kViolaStage, 1100));
  std::vector<stcMapGimmick> records = sampleStageRecords(kViolaStage, 1);
  const std::vector<stcMapGimmick> own = violaRecords();
  records.insert(records.end(), own.begin(), own.end());
  content.stages[kViolaStage] = records;
  std::vector<MrwSet> sets = sampleStageSets(kViolaStage);
  sets.push_back(violaBossSet());
  sets.push_back(violaKnifeSet());
  sets.push_back(violaBackgroundSet());
  sets.push_back(violaPropSet());
  content.banks[kViolaStage] = sets;
  addViolaTables(content);
  addViolaEvents(content);
}

}  // namespace tools
