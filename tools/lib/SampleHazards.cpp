// The hazards and machines part of the sample tree: stage 105, a row of devices along its floor
// (world x grows to the left of the screen). At entry 0 the girl stands on a spring; a water level
// with its two valves lies between entries 0 and 1; at entry 1 a lever loads a catapult that throws
// its box over entry 2 onto a bed of needles; at entry 2 the giant stands under a crane hook whose
// lever stands by the girl; at entry 3 a flame burns and goes out in turn. Every device stands on
// sets of its own (data ids 10501 to 10510) with the motions its action plays.
#include "tools/lib/SampleHazards.h"

#include <initializer_list>
#include <string>

#include "tools/lib/GimmickRecordWriter.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/TexturePackWriter.h"
#include "tools/lib/TgaWriter.h"

namespace tools {

namespace {

constexpr int kHazardStage = kSampleHazardStage;
constexpr std::int32_t kHazardAnimatedKind = 1;

int hazardSet(int n) { return kHazardStage * 100 + n; }
int hazardId(int localId) { return kHazardStage * 10000 + localId; }

// Action and trigger types the stage uses.
constexpr int kHazardActionBase = 0;
constexpr int kHazardActionFlame = 22;
constexpr int kHazardActionWater = 43;
constexpr int kHazardActionNeedle = 55;
constexpr int kHazardActionGameOver = 37;
constexpr int kHazardActionCatapult = 77;
constexpr int kHazardActionSpring = 89;
constexpr int kHazardActionCrane = 97;
constexpr int kHazardTriggerSetUp = 0;
constexpr int kHazardTriggerTouchStart = 1;
constexpr int kHazardTriggerCallGimmick = 6;
constexpr int kHazardTriggerCallChara = 7;

// Where things stand (the floor's top is kSampleFloorTop).
constexpr int kSpringX = 300;  // under the girl of entry 0
constexpr int kWaterX = 500;
constexpr int kValveAX = 430;
constexpr int kValveBX = 570;
constexpr int kLoaderX = 700;  // by the girl of entry 1
constexpr int kCatapultX = 880;
constexpr int kCraneX = 1000;  // over the giant of entry 2
constexpr int kCraneLeverX = 1100;
constexpr int kNeedlesX = 1320;
constexpr int kFlameX = 1650;  // ahead of the girl of entry 3

// The stage's records: the standard frame keeps local ids 0 to 13.
constexpr int kValveALocal = 32;
constexpr int kValveBLocal = 33;
constexpr int kWaterPartnerLocal = 31;
constexpr int kAnchorLocal = 60;
constexpr int kCraneLeverLocal = 62;
constexpr int kNeedleStateLocal = 71;

// ---- sets ----

// Chains the part pairs of sampleAddMovingBox into one sequence's tree.
void hazardChainPairs(MrwSet& set, const std::vector<std::uint16_t>& firsts) {
  for (std::size_t i = 0; i + 1 < firsts.size(); ++i) {
    set.parts[firsts[i] + 1u].sibling = static_cast<std::int16_t>(firsts[i + 1]);
  }
}

void hazardSortSequences(MrwSet& set) { sampleSortSequences(set); }

// A picture with its hit box (hit bit `hitBit`), the same in every sequence; ending sequences end at
// frame `frames`, the others go on.
MrwSet hazardOnePieceSet(int setId, const char* tag, int width, int height, std::uint32_t colour, std::uint8_t hitBit,
                         const std::vector<int>& ending, const std::vector<int>& lasting, int frames = 20) {
  MrwSet set;
  set.name = sampleSetName(setId);
  const std::uint16_t root = sampleAddMovingBox(set, tag, width, height, 0, 0, 0, colour, hitBit);
  for (const int id : ending) set.sequences.push_back(sampleEndingSequence(id, root, frames));
  for (const int id : lasting) {
    MrwSequence sequence = sampleEndingSequence(id, root, 30);
    sequence.segments.back().type = 0;
    set.sequences.push_back(sequence);
  }
  hazardSortSequences(set);
  return set;
}

// The spring: a plate 80 x 10 (solid, hit kind 0) with its working zone 80 x 20 on top (kind 5).
MrwSet springSet() {
  MrwSet set;
  set.name = sampleSetName(hazardSet(1));
  const std::uint16_t plate = sampleAddMovingBox(set, "plate", 80, 10, 0, 0, 0, 0xff3090e0u, 0);
  const std::uint16_t zone = sampleAddMovingBox(set, "zone", 80, 20, 10, 10, 0, 0x00000000u, 5);
  hazardChainPairs(set, {plate, zone});
  set.parts[zone].keys.front().resource = -1;  // the zone is not drawn
  for (const int id : {1000, 1100}) set.sequences.push_back(sampleEndingSequence(id, plate, 30));
  for (const int id : {1101, 1110}) set.sequences.push_back(sampleEndingSequence(id, plate, 10));
  hazardSortSequences(set);
  return set;
}

// The water: a blue column 120 wide standing 400 high on its place (a sensor by its body mode).
MrwSet waterSet() { return hazardOnePieceSet(hazardSet(2), "water", 120, 400, 0x90ff9040u, 0, {1000}, {}); }

// A valve or a lever: a post 20 x 90 (a sensor by its body mode) with the motions the catapult and
// the crane play on their levers.
MrwSet leverSet() {
  return hazardOnePieceSet(hazardSet(3), "lever", 20, 90, 0xff20c0c0u, 0, {1110, 1120, 1210, 1220}, {1000});
}

// The catapult: a base 120 x 30 (solid) with its bucket 60 x 30 on top (hit kind 5).
MrwSet catapultSet() {
  MrwSet set;
  set.name = sampleSetName(hazardSet(4));
  const std::uint16_t base = sampleAddMovingBox(set, "base", 120, 30, 0, 0, 0, kSampleCatapultColour, 0);
  const std::uint16_t bucket = sampleAddMovingBox(set, "bucket", 60, 30, 30, 30, 0, 0xff3070b0u, 5);
  hazardChainPairs(set, {base, bucket});
  set.sequences = {sampleEndingSequence(1000, base, 30), sampleEndingSequence(1010, base, 20),
                   sampleEndingSequence(1020, base, 20)};
  return set;
}

// A wooden box 40 x 40, solid.
MrwSet boxSet() { return hazardOnePieceSet(hazardSet(5), "box", 40, 40, 0xff3070a0u, 0, {1000}, {}); }

// The crane's anchor: a beam 420 x 40 high over its place, across the point its rope hangs from
// (186, 146 from the place).
MrwSet anchorSet() {
  MrwSet set;
  set.name = sampleSetName(hazardSet(6));
  const std::uint16_t beam = sampleAddMovingBox(set, "beam", 420, 40, 126, 126, 0, 0xff404040u, 0);
  set.sequences = {sampleEndingSequence(1000, beam, 30), sampleEndingSequence(1010, beam, 30)};
  set.sequences.back().segments.back().type = 0;
  return set;
}

// The hook: 60 x 80 hanging below its place, where its rope holds it.
MrwSet hookSet() {
  MrwSet set;
  set.name = sampleSetName(hazardSet(7));
  const std::uint16_t hook = sampleAddMovingBox(set, "hook", 60, 80, -80, -80, 0, 0xff606060u, 0);
  set.sequences = {sampleEndingSequence(1000, hook, 30)};
  return set;
}

// The needles: a grey strip 200 x 16, solid.
MrwSet needleSet() { return hazardOnePieceSet(hazardSet(8), "needle", 200, 16, 0xffb0b0b0u, 0, {1000}, {}); }

// The flame: 60 x 100, red (apart from the stage frame's orange box), with a damaging area of its
// size (hit kind 4) while it lights or burns, a small dark ember without any area while it is out,
// nothing once destroyed.
MrwSet flameSet() {
  MrwSet set;
  set.name = sampleSetName(hazardSet(9));
  const std::uint16_t lit = sampleAddMovingBox(set, "fire", 60, 100, 0, 0, 0, 0xff1030ffu, 4);
  const std::uint16_t weak = sampleAddMovingBox(set, "fire", 40, 60, 0, 0, 0, 0xff1028c0u, 4);
  MrwPart ember;
  ember.tag = "body";
  ember.keys.push_back(sampleStandingQuad(30, 10, 0, 0xff102040u));
  const auto out = static_cast<std::uint16_t>(set.parts.size());
  set.parts.push_back(ember);
  MrwPart gone;
  gone.tag = "body";
  gone.keys.push_back(MrwKey{});  // no picture
  const auto destroyed = static_cast<std::uint16_t>(set.parts.size());
  set.parts.push_back(gone);
  for (const int id : {110, 130}) set.sequences.push_back(sampleEndingSequence(id, lit, 30));
  for (const int id : {111, 131}) set.sequences.push_back(sampleEndingSequence(id, weak, 30));
  for (const int id : {120, 121}) set.sequences.push_back(sampleEndingSequence(id, out, 30));
  set.sequences.push_back(sampleEndingSequence(1000, destroyed, 30));
  hazardSortSequences(set);
  return set;
}

// ---- records ----

stcMapGimmick hazardAnimated(int localId, int setId, int motion, int x, int y) {
  stcMapGimmick record = gimmickRecord(kHazardStage, localId, kHazardAnimatedKind, x, y);
  record.animeId = setId;
  record.animeSeq = motion;
  record.animeSpeed = 100;
  return record;
}

// A wooden box of 1 kg, dynamic while coloured, that does not slide far.
stcMapGimmick hazardWoodenBox(int localId, int x, int y) {
  stcMapGimmick record = hazardAnimated(localId, hazardSet(5), 1000, x, y);
  record.bodyType = 1;
  record.mass = 100;
  record.friction = 80;
  return record;
}

// Action slot `slot` of `type`, started by the given trigger slots.
stcGimmickActionData& hazardAddAction(stcMapGimmick& record, int slot, int type, std::initializer_list<int> triggers) {
  record.actions[slot] = actionSlot(type, triggers);
  return record.actions[slot];
}

std::vector<stcMapGimmick> springRecords() {
  stcMapGimmick spring = hazardAnimated(50, hazardSet(1), 1000, kSpringX, kSampleFloorTop);
  spring.invokers[0] = invokerSlot(kHazardTriggerSetUp);
  hazardAddAction(spring, 0, kHazardActionSpring, {0}).args[2] = kSampleSpringPower;
  return {spring};
}

std::vector<stcMapGimmick> waterRecords() {
  // The water stands at level 0 while valve A is open (state 1) and valve B shut (state 0); each
  // valve the girl calls turns the other way. Objects that fall into the water float in it.
  stcMapGimmick water = hazardAnimated(30, hazardSet(2), 1000, kWaterX, 0);
  water.bodyType = 2;
  water.invokers[0] = invokerSlot(kHazardTriggerSetUp);
  water.invokers[1] = invokerSlot(kHazardTriggerTouchStart);
  stcGimmickActionData& level = hazardAddAction(water, 0, kHazardActionWater, {0, 1});
  level.args[0] = hazardId(kValveALocal);
  level.args[1] = hazardId(kValveBLocal);
  stcMapGimmick partner = hazardAnimated(kWaterPartnerLocal, hazardSet(2), 1000, kWaterX, 0);
  partner.bodyType = 2;
  stcMapGimmick valveA = hazardAnimated(kValveALocal, hazardSet(3), 1000, kValveAX, kSampleFloorTop);
  valveA.bodyType = 2;
  valveA.invokers[0] = invokerSlot(kHazardTriggerSetUp);
  valveA.invokers[1] = invokerSlot(kHazardTriggerCallChara);
  hazardAddAction(valveA, 0, kHazardActionBase, {0}).state = 1;
  hazardAddAction(valveA, 1, kHazardActionBase, {1}).state = 0;
  stcMapGimmick valveB = hazardAnimated(kValveBLocal, hazardSet(3), 1000, kValveBX, kSampleFloorTop);
  valveB.bodyType = 2;
  valveB.invokers[0] = invokerSlot(kHazardTriggerCallChara);
  hazardAddAction(valveB, 0, kHazardActionBase, {0}).state = 1;
  stcMapGimmick floater = hazardWoodenBox(34, kWaterX, 700);
  return {water, partner, valveA, valveB, floater};
}

std::vector<stcMapGimmick> catapultRecords() {
  // The lever by entry 1 loads the catapult; the catapult, its picture mirrored, throws toward
  // the needles.
  stcMapGimmick catapult = hazardAnimated(kSampleCatapultLocalId, hazardSet(4), 1000, kCatapultX, kSampleFloorTop);
  catapult.scaleX = -100;
  catapult.invokers[0] = invokerSlot(kHazardTriggerCallGimmick);
  stcGimmickActionData& throwIt = hazardAddAction(catapult, 0, kHazardActionCatapult, {0});
  throwIt.args[1] = kSampleCatapultPower;
  throwIt.args[2] = kSampleCatapultAngle;
  stcMapGimmick loader = hazardAnimated(41, hazardSet(3), 1000, kLoaderX, kSampleFloorTop);
  loader.bodyType = 2;
  loader.invokers[0] = invokerSlot(kHazardTriggerCallChara);
  hazardAddAction(loader, 0, kHazardActionBase, {0}).targetIds[0] = hazardId(kSampleCatapultLocalId);
  stcMapGimmick box = hazardWoodenBox(kSampleCatapultBoxLocalId, kCatapultX, kSampleFloorTop + 30);
  return {catapult, loader, box};
}

std::vector<stcMapGimmick> craneRecords() {
  // The anchor comes before the hook: a body built afresh after the hook's would lose the rope.
  stcMapGimmick anchor = hazardAnimated(kAnchorLocal, hazardSet(6), 1000, kCraneX - 186, 780);
  stcMapGimmick hook = hazardAnimated(kSampleCraneHookLocalId, hazardSet(7), 1000, kCraneX, 440);
  hook.bodyType = 1;
  hook.mass = 100;
  hook.invokers[0] = invokerSlot(kHazardTriggerSetUp);
  hook.invokers[1] = invokerSlot(kHazardTriggerCallChara);
  hook.invokers[2] = invokerSlot(kHazardTriggerCallGimmick);
  stcGimmickActionData& crane = hazardAddAction(hook, 0, kHazardActionCrane, {0, 1, 2});
  const int craneArgs[8] = {kCraneLeverLocal, kAnchorLocal, 20, 520, 250, 0, 0, 0};
  for (int i = 0; i < 8; ++i) crane.args[i] = craneArgs[i];
  stcMapGimmick lever = hazardAnimated(kCraneLeverLocal, hazardSet(3), 1000, kCraneLeverX, kSampleFloorTop);
  lever.bodyType = 2;
  lever.invokers[0] = invokerSlot(kHazardTriggerCallChara);
  hazardAddAction(lever, 0, kHazardActionBase, {0}).targetIds[0] = hazardId(kSampleCraneHookLocalId);
  return {anchor, hook, lever};
}

std::vector<stcMapGimmick> needleRecords() {
  // Whatever lands on the needles is pinned there; their state gimmick counts it.
  stcMapGimmick needles = hazardAnimated(70, hazardSet(8), 1000, kNeedlesX, kSampleFloorTop);
  needles.invokers[0] = invokerSlot(kHazardTriggerTouchStart);
  stcGimmickActionData& pin = hazardAddAction(needles, 0, kHazardActionNeedle, {0});
  pin.args[0] = kSampleFloorTop + 100;
  pin.args[1] = hazardId(kNeedleStateLocal);
  stcMapGimmick state = gimmickRecord(kHazardStage, kNeedleStateLocal, 0, kNeedlesX, 600);
  // A box already falls on their end away from the giant of entry 3 (who stands on their other
  // end: they pin only gimmicks).
  stcMapGimmick box = hazardWoodenBox(72, kNeedlesX - 70, 500);
  return {needles, state, box};
}

std::vector<stcMapGimmick> flameRecords() {
  // On 120 frames, out 60, deadly to touch while it burns.
  stcMapGimmick flame = hazardAnimated(kSampleFlameLocalId, hazardSet(9), 130, kFlameX, kSampleFloorTop);
  flame.bodyType = 2;
  flame.categoryBits = 0x40;
  flame.invokers[0] = invokerSlot(kHazardTriggerSetUp);
  stcGimmickActionData& cycle = hazardAddAction(flame, 0, kHazardActionFlame, {0});
  cycle.args[0] = 1;
  cycle.args[1] = kSampleFlameOffFrames;
  cycle.args[2] = kSampleFlameOnFrames;
  hazardAddAction(flame, 1, kHazardActionGameOver, {0}).args[0] = 0;
  return {flame};
}

void addHazardSounds(SampleContent& content) {
  const struct {
    int id;
    const char* name;
  } sounds[] = {{48, "Barrel_Roll"},         {51, "Ceiling_Rise"},     {52, "Ceiling_Land"},   {82, "Crane_Start"},
                {118, "Ceiling_Move"},       {119, "Ceiling_Halt"},    {126, "Barrel_Stop"},   {127, "Barrel_In"},
                {128, "Barrel_Out"},         {146, "Spring_Press"},    {147, "Pendulum_Turn"}, {165, "Crane_Stop"},
                {274, "Gimmick_ColourLost"}, {276, "Gimmick_Coloured"}};
  for (const auto& sound : sounds) addSampleSoundRow(content, sound.id, sound.name);
}

// The crane's rope, one texture per view colour (1004 + colour): a strip 16 wide, brown, black for
// colour 4.
void addRopeTextures(SampleContent& content) {
  for (int colour = 0; colour < 5; ++colour) {
    TgaImage image;
    image.width = 16;
    image.height = 128;
    const std::uint8_t shade = colour == 4 ? 0x00 : 0x60;
    for (int i = 0; i < image.width * image.height; ++i) {
      const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(shade / 2), shade, static_cast<std::uint8_t>(shade * 2),
                                     0xff};
      image.rows.insert(image.rows.end(), pixel, pixel + 4);
    }
    const std::string member = "rope" + std::to_string(colour) + ".tga";
    content.textures.push_back(textureRecord(1004 + colour, 0, 1004 + colour, "common", member));
    content.commonTextures.push_back({member, writeTga(image)});
  }
}

}  // namespace

void addSampleHazards(SampleContent& content) {
  content.maps.push_back(sampleStageRecord(kHazardStage, 1100));
  std::vector<stcMapGimmick> records = sampleStageRecords(kHazardStage, 4);
  sampleAddEndWalls(records, kHazardStage);
  sampleDrawBoxesBehind(records, kHazardStage);
  // The water's levels lie below the floor: the map reaches down to y -1000, so that the water
  // does not count as fallen out of it.
  stcMapGimmick& rect = records.front();
  rect.posY = 1000;
  rect.points[1] = -2088;
  for (const auto& part :
       {springRecords(), waterRecords(), catapultRecords(), craneRecords(), needleRecords(), flameRecords()}) {
    records.insert(records.end(), part.begin(), part.end());
  }
  content.stages[kHazardStage] = records;
  std::vector<MrwSet> sets = sampleStageSets(kHazardStage);
  for (const MrwSet& set : {springSet(), waterSet(), leverSet(), catapultSet(), boxSet(), anchorSet(), hookSet(),
                            needleSet(), flameSet()}) {
    sets.push_back(set);
  }
  content.banks[kHazardStage] = sets;
  addHazardSounds(content);
  addRopeTextures(content);
}

}  // namespace tools
