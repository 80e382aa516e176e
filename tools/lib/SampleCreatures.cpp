// The creatures' part of the sample tree: stage 106 with a mushroom, a flytrap, a box to throw and a
// walking mutant for the three entries, and a patrolling enemy with its child, a looker, a bud, a
// woodlouse, a web and a spear beside them; the sounds they post and the growth effect's motions.
// The flytrap's catch restarts the stage through the base part's miss event.
#include "tools/lib/SampleCreatures.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tools/lib/GimmickRecordWriter.h"
#include "tools/lib/SampleContent.h"

namespace tools {

namespace {

constexpr int kCreatureStage = kSampleCreatureStage;

int creatureSetId(int n) { return kCreatureStage * 100 + n; }
const int kMushroomSet = creatureSetId(1);
const int kFlytrapSet = creatureSetId(2);
const int kZakoSet = creatureSetId(3);
const int kZakoChildSet = creatureSetId(4);
const int kLookerSet = creatureSetId(5);
const int kBudSet = creatureSetId(6);
const int kSowBugSet = creatureSetId(7);
const int kWebSet = creatureSetId(8);
const int kMutantSet = creatureSetId(9);
const int kSpearSet = creatureSetId(10);
const int kThrowBoxSet = creatureSetId(11);

constexpr int kZakoChildLocalId = 25;
constexpr int kZakoPostLocalId = 31;
constexpr int kZakoX = kSampleZakoX;
constexpr int kZakoReach = kSampleZakoReach;

// Solid hit boxes stand on hit bit 0; bit 5 is a device's working zone.
constexpr std::uint8_t kSolid = 0;
constexpr std::uint8_t kOverlap = 1;
constexpr std::uint8_t kWorkingZone = 5;
constexpr std::int32_t kSensorBody = 2;
constexpr std::int32_t kDynamicBody = 1;

// A sequence that goes on (no end key).
MrwSequence creatureLoopingSequence(int id, std::uint16_t rootPart) {
  MrwSequence sequence;
  sequence.id = static_cast<std::uint16_t>(id);
  sequence.rootPart = rootPart;
  sequence.segments = {{0, 0, 0, 0}, {30, 0, 0, 0}};
  return sequence;
}

struct stcCreatureMotion {
  int id;
  int lastFrame;  // 0: goes on
};

// One box of w x h standing on the place, the same in every motion.
MrwSet creatureBoxSet(int setId, int w, int h, std::uint32_t colour, std::uint8_t hitBit,
                      const std::vector<stcCreatureMotion>& motions) {
  MrwSet set;
  set.name = sampleSetName(setId);
  const std::uint16_t box = sampleAddMovingBox(set, "body", w, h, 0, 0, 0, colour, hitBit);
  // A set's sequences are looked up by id in order.
  std::vector<stcCreatureMotion> sorted = motions;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  for (const stcCreatureMotion& m : sorted) {
    set.sequences.push_back(m.lastFrame > 0 ? sampleEndingSequence(m.id, box, m.lastFrame)
                                            : creatureLoopingSequence(m.id, box));
  }
  return set;
}

// The flytrap: an open mouth (a working zone it catches in, red), darker while closing; shut, a dark
// red strip half as high that stops nothing.
MrwSet flytrapSet() {
  MrwSet set;
  set.name = sampleSetName(kFlytrapSet);
  const int w = kSampleFlytrapWidth;
  const int h = kSampleFlytrapHeight;
  const std::uint16_t open = sampleAddMovingBox(set, "mouth", w, h, 0, 0, 0, kSampleFlytrapColour, kWorkingZone);
  const std::uint16_t closing = sampleAddMovingBox(set, "mouth", w, h, 0, 0, 0, 0xff2020a0u, kWorkingZone);
  const std::uint16_t shut = sampleAddMovingBox(set, "mouth", w, h / 2, 0, 0, 0, kSampleShutFlytrapColour, kOverlap);
  set.sequences = {creatureLoopingSequence(1000, open), sampleEndingSequence(1010, closing, 30),
                   sampleEndingSequence(1020, shut, 30)};
  return set;
}

// The bud rises out of the ground as it opens (40 frames) and stays up at its end.
MrwSet budSet() {
  MrwSet set;
  set.name = sampleSetName(kBudSet);
  const std::uint16_t bud = sampleAddMovingBox(set, "bud", 40, 80, -80, 0, 40, 0xff60e060u, kOverlap);
  set.sequences = {sampleEndingSequence(1000, bud, 40)};
  return set;
}

// The spear thrusts up out of the floor in 10 frames and sinks back in 10.
MrwSet spearSet() {
  MrwSet set;
  set.name = sampleSetName(kSpearSet);
  const std::uint16_t thrust = sampleAddMovingBox(set, "spear", 16, 80, -80, 0, 10, 0xffd0d0d0u, kSolid);
  const std::uint16_t retract = sampleAddMovingBox(set, "spear", 16, 80, 0, -80, 10, 0xffd0d0d0u, kSolid);
  set.sequences = {sampleEndingSequence(1010, thrust, 10), sampleEndingSequence(1020, retract, 10)};
  return set;
}

std::vector<MrwSet> creatureSets() {
  return {
      creatureBoxSet(kMushroomSet, 100, 30, 0xffe04060u, kSolid, {{1000, 0}, {1010, 30}}),
      flytrapSet(),
      creatureBoxSet(kZakoSet, 40, 40, 0xff8060c0u, kSolid, {{100, 0}, {200, 20}, {1000, 30}}),
      creatureBoxSet(kZakoChildSet, 30, 20, 0xffa080e0u, kOverlap, {{110, 0}, {210, 20}, {1010, 30}}),
      creatureBoxSet(kLookerSet, 60, 16, 0xff60f0c0u, kOverlap, {{100, 0}}),
      budSet(),
      creatureBoxSet(
          kSowBugSet, 60, 30, 0xff607080u, kSolid,
          {{2010, 0}, {2020, 50}, {1010, 0}, {1020, 50}, {1100, 0}, {2110, 20}, {1110, 20}, {3000, 20}, {3100, 20}}),
      creatureBoxSet(kWebSet, 120, 120, 0x60ffffffu, kSolid, {{100, 1}}),
      creatureBoxSet(kMutantSet, 50, 170, 0xff50a070u, kSolid, {{1010, 0}, {1020, 30}, {1040, 80}}),
      spearSet(),
      creatureBoxSet(kThrowBoxSet, 50, 50, kSampleThrowBoxColour, kSolid, {{100, 0}}),
  };
}

// An animated gimmick playing motion of its set, enabled from the start; its one action (of type,
// with args) runs when its stage is set up.
stcMapGimmick creatureRecord(int localId, int setId, int motion, int x, int y, int type,
                             std::vector<std::pair<int, int>> args) {
  stcMapGimmick record = gimmickRecord(kCreatureStage, localId, 1, x, y);
  record.animeId = setId;
  record.animeSeq = motion;
  record.animeSpeed = 100;
  record.invokers[0] = invokerSlot(0);
  record.actions[0] = actionSlot(type, {0});
  for (const auto& [index, value] : args) record.actions[0].args[index] = value;
  return record;
}

std::vector<stcMapGimmick> creatureRecords() {
  std::vector<stcMapGimmick> records;
  const int floor = kSampleFloorTop;
  // The mushroom: bounce 500, high bounce 900, the press window 4 units; it answers touches.
  stcMapGimmick mushroom =
      creatureRecord(kSampleMushroomLocalId, kMushroomSet, 1000, kSampleMushroomX, floor, 88,
                     {{0, kSampleMushroomBounce}, {1, kSampleMushroomHighBounce}, {2, kSampleMushroomWindowUnits}});
  mushroom.invokers[0] = invokerSlot(2);
  records.push_back(mushroom);
  // The flytrap catches what falls or walks into its mouth.
  records.push_back(creatureRecord(kSampleFlytrapLocalId, kFlytrapSet, 1000, kSampleFlytrapX, floor, 87, {}));
  // The box to throw: the giant lifts it (body mode 1); thrown, its state becomes 1, which the
  // mutant answers.
  stcMapGimmick box = creatureRecord(kSampleThrowBoxLocalId, kThrowBoxSet, 100, kSampleThrowBoxX, floor, 0, {});
  box.bodyType = kDynamicBody;
  box.mass = 100;
  box.material = 12;
  box.invokers[0] = invokerSlot(22);
  box.actions[0].state = 1;
  records.push_back(box);
  // The mutant: walks at 60 in a patrol 100 wide and sees only 100 around it.
  stcMapGimmick mutant =
      creatureRecord(kSampleMutantLocalId, kMutantSet, 1010, kSampleMutantX, floor, 83, {{1, 60}, {2, 100}, {3, 100}});
  mutant.bodyType = kDynamicBody;
  mutant.mass = 100;
  // Knocked away by what kills it, it slides only a little.
  mutant.friction = 100;
  records.push_back(mutant);
  // The enemy walks between 60 either side of its post (a plain gimmick without a body), starting
  // once its own state first reads 0; its child rides on top of it.
  records.push_back(gimmickRecord(kCreatureStage, kZakoPostLocalId, 0, kZakoX, floor));
  stcMapGimmick zako =
      creatureRecord(kSampleZakoLocalId, kZakoSet, 100, kZakoX, floor, 19, {{1, kZakoReach}, {4, kZakoPostLocalId}});
  zako.bodyType = kDynamicBody;
  zako.mass = 50;
  zako.invokers[0] = invokerSlot(9);
  zako.invokers[0].args[1] = 0;
  records.push_back(zako);
  stcMapGimmick child = gimmickRecord(kCreatureStage, kZakoChildLocalId, 1, kZakoX, floor + 40);
  child.animeId = kZakoChildSet;
  child.animeSeq = 110;
  child.animeSpeed = 100;
  child.bodyType = kSensorBody;
  // Of the material the enemy does not answer: touching it, the child does not end it.
  child.material = 9;
  child.parentId = zako.id;
  child.attachType = 1;
  child.parentAnchorY = 40;
  records.push_back(child);
  // The looker above the flytrap's entry follows the girl, 3 degrees a frame.
  stcMapGimmick looker = creatureRecord(kSampleLookerLocalId, kLookerSet, 100, 760, 450, 29, {{1, -1}, {4, 3}});
  looker.bodyType = kSensorBody;
  looker.rotatable = 1;
  records.push_back(looker);
  // The bud opens once watered above 50.
  stcMapGimmick bud = creatureRecord(kSampleBudLocalId, kBudSet, 1000, 620, floor, 92, {});
  bud.bodyType = kSensorBody;
  records.push_back(bud);
  stcMapGimmick louse =
      creatureRecord(kSampleSowBugLocalId, kSowBugSet, 2010, 1810, floor, 80, {{14, 100}, {15, 60}, {16, 300}});
  louse.bodyType = kDynamicBody;
  louse.mass = 50;
  records.push_back(louse);
  stcMapGimmick web = creatureRecord(kSampleWebLocalId, kWebSet, 100, kZakoX, 420, 81, {{1, 0}});
  web.bodyType = kSensorBody;
  web.invokers[0] = invokerSlot(1);
  records.push_back(web);
  // The spear thrusts every second and stays out half a second.
  records.push_back(creatureRecord(kSampleSpearLocalId, kSpearSet, 100, 1890, floor, 84, {{0, 1}, {1, 60}, {2, 30}}));
  return records;
}

// Moves the entry records of the standard frame: entry 0's girl on the floor beside the mushroom
// (started above it she would bounce on it from the first frame, with the view following her up and
// down), its giant on its other side; entry 2's giant beside the box and its girl behind him.
void placeCreatureEntries(std::vector<stcMapGimmick>& records) {
  const auto place = [&records](int entry, int offset, int x, int y) {
    const int id = (kCreatureStage * 5000 + entry) * 2 + offset;
    for (stcMapGimmick& r : records) {
      if (r.id != id) continue;
      r.posX = -x;
      r.posY = -y;
    }
  };
  place(0, 2, kSampleMushroomGirlX, kSampleFloorTop);
  place(0, 3, kSampleMushroomGiantX, kSampleFloorTop);
  place(kSampleMutantEntry, 2, 950, kSampleFloorTop);
  place(kSampleMutantEntry, 3, 1050, kSampleFloorTop);
}

template <class Row>
bool creatureHasRow(const std::vector<Row>& rows, int id) {
  for (const Row& row : rows) {
    if (row.id == id) return true;
  }
  return false;
}

void addCreatureTables(SampleContent& content) {
  // The sounds the mutant and the bud post, where no other part named them.
  const struct {
    int id;
    const char* name;
  } sounds[] = {{37, "Mutant_Notice"}, {39, "Mutant_Burn"}, {50, "Mutant_Death"}, {133, "Bud_Close"}};
  for (const auto& sound : sounds) {
    if (creatureHasRow(content.sounds, sound.id)) continue;
    auto row = zeroedRecord<Tavrin::stcSeString>();
    row.id = sound.id;
    copySampleText(row.eventName, sound.name);
    content.sounds.push_back(row);
  }
}

// The growth effect also plays the plants' motion 10, which ends after a second (a growth's puff),
// and the lookers' 20, which lasts while they look; clear like its 1000.
void addCreatureEffectMotions(SampleContent& content) {
  constexpr std::uint32_t kEnd = 8;
  const MrwSet growth = sampleQuadSet(209900, {{10, 0, kEnd}, {20, 0, 0}, {1000, 0, 0}}, 32, 32);
  std::vector<MrwSet>& sets = content.banks[200000];
  for (MrwSet& set : sets) {
    if (set.name == growth.name) {
      set = growth;
      return;
    }
  }
  sets.push_back(growth);
}

}  // namespace

void addSampleCreatures(SampleContent& content) {
  content.maps.push_back(sampleStageRecord(kCreatureStage, 1100));
  std::vector<stcMapGimmick> records = sampleStageRecords(kCreatureStage, 3);
  sampleAddEndWalls(records, kCreatureStage);
  sampleDrawBoxesBehind(records, kCreatureStage);
  placeCreatureEntries(records);
  // The floor is an animated gimmick, whose touch is an event to what stands on it: of material 9,
  // the enemy walking on it does not take it for the event that ends it.
  for (stcMapGimmick& r : records) {
    if (r.id == kCreatureStage * 10000 + kSampleFloorLocalId) r.material = 9;
  }
  const std::vector<stcMapGimmick> own = creatureRecords();
  records.insert(records.end(), own.begin(), own.end());
  content.stages[kCreatureStage] = records;
  std::vector<MrwSet> sets = sampleStageSets(kCreatureStage);
  const std::vector<MrwSet> creatures = creatureSets();
  sets.insert(sets.end(), creatures.begin(), creatures.end());
  content.banks[kCreatureStage] = sets;
  addCreatureTables(content);
  addCreatureEffectMotions(content);
}

}  // namespace tools
