// The boss Viola's part of the sample tree (see SampleViola.h): stage 108, her arena with the boss,
// her knives and their partners, bats, thorns, markers, the final object, the phase backgrounds,
// the lantern and the phase keeper; her attack tables for the four phases and her event scripts.
#include "tools/lib/SampleViola.h"

#include <algorithm>
#include <string>

#include "game/gimmick/GimmickActionViola.h"

#include "tools/lib/CharacterAnimeWriter.h"
#include "tools/lib/GimmickRecordWriter.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/ViolaRows.h"

namespace tools {

namespace {

constexpr int kViolaStage = kSampleViolaStage;
constexpr std::int32_t kViolaAnimatedKind = 1;
constexpr int kViolaBossAction = 100;
constexpr int kViolaSetUpTrigger = 0;
constexpr int kViolaChangeStateTrigger = 9;
constexpr int kViolaBaseAction = 0;
constexpr int kViolaChangeStateAction = 6;
constexpr int kViolaGameOverAction = 37;

int violaSetId(int n) { return kViolaStage * 100 + n; }
// The boss, the knives, the props, the thorns, the final object and the four phase backgrounds.
const int kViolaBossSet = violaSetId(1);
const int kViolaKnifeSet = violaSetId(2);
const int kViolaPropSet = violaSetId(4);
const int kViolaThornSet = violaSetId(5);
const int kViolaFinalSet = violaSetId(6);
int violaBackgroundSetId(int slot) { return violaSetId(10 + slot); }

// Local ids the fight borrows (its own numbering), and the two of this stage's own.
constexpr int kViolaFinalObjectId = 860;
constexpr int kViolaFinalSignId = 920;
constexpr int kViolaBackgroundFirstId = 7000;
constexpr int kViolaPhaseKeeperId = 8000;

// Her states the phase keeper watches and sets.
constexpr int kViolaStateWait = 0;
constexpr int kViolaStatePhaseChange = 5;
constexpr int kViolaStateEntrance = 11;

// Her events, started by the boss (the defeat by the demo controller); none opens the stage.
constexpr int kViolaDefeatEvent = 60601;
constexpr int kViolaKnifeEvent = 60602;
constexpr int kViolaWinEvent = 60603;
constexpr int kViolaPhaseEvent = 60604;
constexpr int kViolaLossEvent = 60605;
// Set by the stage's lantern: the girl may use colour.
constexpr int kViolaColourFlag = 901;
// Set by her defeat: the characters take no input. The defeat event clears it as play goes on.
constexpr int kViolaInputOffFlag = 915;

// Collision categories: the floor is 1, the characters carry their own (see SampleContent.h); she
// is 8. Her knives have a bit of their own, 4, which neither character's category holds and no
// knife's mask holds the characters': coming down they pass through the characters to the floor,
// and lying there they are walked through, never shoved along, until the giant lifts one (his reach
// meets them). Her mask gains their bit as her entrance ends and as a phase change ends, and loses
// it while she is thrown at the background: only then does a knife meet her.
constexpr std::int32_t kViolaBossCategory = 0x0008;
constexpr std::int32_t kViolaKnifeCategory = Tavrin::kViolaMaskFight;

constexpr int kViolaBodyWidth = 80;
constexpr int kViolaBodyHeight = 120;
constexpr int kViolaKnifeSize = 30;
// The knife of phases 1 to 3 flies along the floor at this height, through the middle of her body.
constexpr int kViolaKnifeY = kSampleFloorTop + kViolaBodyHeight / 2;
// The knives of phase 4 stop above the floor before they come down.
constexpr int kViolaLastKnifeY = kSampleFloorTop + 220;
// The final object comes to rest 205 pixels above the floor (it falls 5 pixels a frame from height
// 700 for 60 frames), at the giant's head height: its box hangs from a little above that down to
// near the floor, through the whole height of the girl waiting under it.
constexpr int kViolaFinalWidth = 80;
constexpr int kViolaFinalHeight = 200;
constexpr int kViolaFinalBelow = 175;
// Her bats fly 360 pixels above the floor, over the giant's head and below the top of the view at
// its closest (some 460 pixels above the floor while the characters stand on it).
constexpr int kViolaBatY = kSampleFloorTop + 360;
constexpr int kViolaBatFirstX = -900;
constexpr int kViolaBatSpacing = 90;

constexpr std::uint32_t kViolaEnd = 8;
constexpr std::uint32_t kViolaBodyColour = kSampleViolaBodyColour;
constexpr std::uint32_t kViolaLastPhaseColour = kSampleViolaLastPhaseColour;
// Her bats as they come and go, paler than as they fly.
constexpr std::uint32_t kViolaBatComingColour = 0xffffc8d8u;

// Every sequence she plays, the same body in each; the last phase's variants (one above) in red;
// knocked down and thrown she is drawn lying (her body stays as it stands).
const int kViolaBossSequences[] = {10,  20,  30,  100, 110, 200,  210,  220,  230,
                                   240, 300, 310, 400, 410, 5000, 5400, 5410, 5700};
const int kViolaLastPhaseSequences[] = {11, 101, 111, 201, 211, 221, 231, 241, 301, 311, 401, 411};
const int kViolaLyingSequences[] = {5500, 5610};
// Her body's hit kinds: on her feet an overlap box (a sensor), lying a solid one. She stands with her
// gravity off, held by nothing: a solid body there would be shoved along the floor and off its end
// by the giant walking into her or a knife striking her, and in her last phase nothing brings her
// back. The overlap box still meets the knife that knocks her down and the character whose touch
// starts her walk. Knocked down and thrown she lands on the floor and the giant lifts her.
constexpr std::uint8_t kViolaStandingHitKind = 1;
constexpr std::uint8_t kViolaLyingHitKind = 0;

// Her facing mark: a light square high on the side she faces (her unmirrored picture faces the
// world's growing x, the left of the screen), after the picture and hit box of a body pair.
void violaAddFacingMark(MrwSet& set, std::uint16_t pair, int width, int height) {
  constexpr int kSide = 16;
  constexpr int kInset = 6;
  MrwPart mark;
  mark.tag = "face";
  MrwKey key = sampleStandingQuad(kSide, kSide, height - kSide - std::min(20, (height - kSide) / 2), 0xfff0f0f0u);
  key.x -= static_cast<float>(width / 2 - kInset - kSide / 2);
  key.priority = 1;
  mark.keys.push_back(key);
  set.parts[pair + 1u].sibling = static_cast<std::int16_t>(set.parts.size());
  set.parts.push_back(mark);
}

MrwSet violaBossSet() {
  MrwSet set;
  set.name = sampleSetName(kViolaBossSet);
  const std::uint16_t body = sampleAddMovingBox(set, "body", kViolaBodyWidth, kViolaBodyHeight, 0, 0, 0,
                                                kViolaBodyColour, kViolaStandingHitKind);
  const std::uint16_t angry = sampleAddMovingBox(set, "body", kViolaBodyWidth, kViolaBodyHeight, 0, 0, 0,
                                                 kViolaLastPhaseColour, kViolaStandingHitKind);
  const std::uint16_t lying =
      sampleAddMovingBox(set, "body", kViolaBodyWidth, kViolaBodyHeight, 0, 0, 0, kViolaBodyColour, kViolaLyingHitKind);
  set.parts[lying].keys.front() = sampleStandingQuad(kViolaBodyHeight, kViolaBodyWidth / 2, 0, kViolaBodyColour);
  violaAddFacingMark(set, body, kViolaBodyWidth, kViolaBodyHeight);
  violaAddFacingMark(set, angry, kViolaBodyWidth, kViolaBodyHeight);
  violaAddFacingMark(set, lying, kViolaBodyHeight, kViolaBodyWidth / 2);
  for (const int sequence : kViolaBossSequences) set.sequences.push_back(sampleEndingSequence(sequence, body, 30));
  for (const int sequence : kViolaLastPhaseSequences)
    set.sequences.push_back(sampleEndingSequence(sequence, angry, 30));
  for (const int sequence : kViolaLyingSequences) set.sequences.push_back(sampleEndingSequence(sequence, lying, 30));
  sampleSortSequences(set);
  return set;
}

// A knife: its picture over a solid box (it lands on what its collision bits meet), and a
// damaging area (kind 4, a sensor) a little larger, all centred.
MrwSet violaKnifeSet() {
  MrwSet set;
  set.name = sampleSetName(kViolaKnifeSet);
  const std::uint16_t blade = sampleAddMovingBox(set, "blade", kViolaKnifeSize, kViolaKnifeSize, -kViolaKnifeSize / 2,
                                                 -kViolaKnifeSize / 2, 0, 0xffe0e0e0u, 0);
  MrwPart edge;
  edge.tag = "edge";
  edge.keys.push_back(sampleStandingHitBox(kViolaKnifeSize + 4, kViolaKnifeSize + 4, -kViolaKnifeSize / 2 - 2, 4));
  set.parts[blade + 1u].sibling = static_cast<std::int16_t>(set.parts.size());
  set.parts.push_back(edge);
  set.sequences.push_back(sampleEndingSequence(6000, blade, 30));
  return set;
}

// A phase background: a faint wash of its own tint with a hit box over the arena floor (a sensor
// by its body mode).
MrwSet violaBackgroundSet(int slot) {
  const std::uint32_t tints[4] = {0x20ffffffu, 0x30ff8040u, 0x304080ffu, 0x404040ffu};
  MrwSet set;
  set.name = sampleSetName(violaBackgroundSetId(slot));
  const std::uint16_t wash = sampleAddMovingBox(set, "floor", kSampleFloorWidth, 400, 0, 0, 0, tints[slot], 0);
  set.sequences.push_back(sampleEndingSequence(1000, wash, 30));
  return set;
}

// A marker (6000): a ray from its place along the flight of the knife that left it, as long as the
// homing knife's reach. The knife leaves it where it comes within that reach of the point above her
// it flies at, so the ray, whatever the throw, runs through that point: the five of a fight meet
// above her head.
void violaAddMarkerRay(MrwSet& set) {
  constexpr float kWidth = 6.0f;
  MrwKey ray;
  ray.resource = kSampleWhite;
  ray.rect[2] = 2;
  ray.rect[3] = 2;
  ray.x = -kWidth / 2.0f;
  ray.y = -Tavrin::kViolaMarkerReach;
  ray.scaleX = kWidth / 2.0f * 100.0f;
  ray.scaleY = Tavrin::kViolaMarkerReach / 2.0f * 100.0f;
  ray.colourAll(kSampleViolaMarkerColour);
  MrwPart part;
  part.tag = "body";
  part.keys.push_back(ray);
  MrwSequence sequence;
  sequence.id = 6000;
  sequence.rootPart = static_cast<std::uint16_t>(set.parts.size());
  sequence.segments = {{0, 0, 0, 0}, {30, 0, 0, 0}};
  set.parts.push_back(part);
  set.sequences.push_back(sequence);
}

// The final's sign (1000): a green bar over a dark one of its length. It stands whole while the final
// object comes down, then runs out over the time the girl has to give the object colour.
void violaAddFinalSign(MrwSet& set) {
  constexpr int kWidth = 240;
  constexpr int kHeight = 24;
  // Frames from the sign's showing to the final's clock, and the clock's frames.
  constexpr std::uint32_t kFall = 120;
  constexpr std::uint32_t kTime = 720;
  MrwPart back;
  back.tag = "body";
  back.keys.push_back(sampleStandingQuad(kWidth, kHeight, -kHeight / 2, 0xff184818u));
  MrwPart bar;
  bar.tag = "sign";
  MrwKey whole = sampleStandingQuad(kWidth, kHeight, -kHeight / 2, kSampleViolaSignColour);
  whole.priority = 1;
  bar.keys.push_back(whole);
  whole.frame = kFall;
  whole.lerp = 2;
  bar.keys.push_back(whole);
  MrwKey gone = whole;
  gone.frame = kFall + kTime;
  gone.lerp = 0;
  gone.scaleX = 0.0f;
  bar.keys.push_back(gone);
  const auto first = static_cast<std::uint16_t>(set.parts.size());
  back.sibling = static_cast<std::int16_t>(first + 1);
  set.parts.push_back(back);
  set.parts.push_back(bar);
  set.sequences.push_back(sampleEndingSequence(1000, first, static_cast<int>(kFall + kTime)));
}

// The lantern's picture shows its colour: the game selects it through the layer named after the
// prop set's animation ("%06d" of its data id) by the group of the lantern's colour state, "01"
// grey once its colour is taken, "02" and "03" lit. Its key names the group table, whose resource
// index is known once the stage's sets are gathered (violaBindLantern).
constexpr int kViolaLanternWidth = 30;
constexpr int kViolaLanternHeight = 90;
constexpr std::int16_t kViolaLanternPictureMotion = 1;

MrwSet violaLanternPicture(const char* name, std::uint32_t colour) {
  MrwSet set;
  set.name = name;
  MrwPart picture;
  picture.tag = "body";
  picture.keys.push_back(sampleStandingQuad(kViolaLanternWidth, kViolaLanternHeight, 0, colour));
  set.parts.push_back(picture);
  MrwSequence shown;
  shown.id = kViolaLanternPictureMotion;
  shown.segments = {{0, 1, 0, 0}, {59, 2, 0, 0}};  // loops for ever
  set.sequences.push_back(shown);
  return set;
}

// Adds the lantern's two pictures to the stage's sets, points the lantern's key at their group
// table, which becomes the first of the stage's bank, and gives that table.
MrwGroup violaBindLantern(std::vector<MrwSet>& sets) {
  const auto lit = static_cast<std::int32_t>(sets.size());
  sets.push_back(violaLanternPicture("lantlit", kCarriedColour));
  sets.push_back(violaLanternPicture("lantgrey", kSampleViolaLanternGrey));
  const auto table = static_cast<std::int32_t>(sets.size());
  for (MrwSet& set : sets) {
    if (set.name != sampleSetName(kViolaPropSet)) continue;
    // The lantern's picture part is the one before its hit part.
    for (std::size_t i = 1; i < set.parts.size(); ++i) {
      if (set.parts[i].tag != "lantern") continue;
      MrwKey call;
      call.nested(table, kViolaLanternPictureMotion, 0, true, false);
      set.parts[i - 1].keys = {call};
    }
  }
  MrwGroup group;
  group.name = sampleSetName(kViolaPropSet);
  group.entries = {mrwGroupEntry("01", lit + 1), mrwGroupEntry("02", lit), mrwGroupEntry("03", lit)};
  return group;
}

// Bats (7000 to 7020 flying, 7100 arriving, 7200 leaving), the knives' partners (2000), the markers
// (6000), the final's sign (1000), the lantern (1500: its picture by its colour, over a colour
// target's sensor) and a motion that draws nothing (0) for the phase keeper.
MrwSet violaPropSet() {
  MrwSet set = sampleQuadSet(kViolaPropSet,
                             {{0, 0x00000000u, 0},
                              {2000, 0xff60c0c0u, 0},
                              {7000, kSampleViolaBatColour, 0},
                              {7010, kSampleViolaBatColour, 0},
                              {7020, kSampleViolaBatColour, 0},
                              {7100, kViolaBatComingColour, 0},
                              {7200, kViolaBatComingColour, kViolaEnd}},
                             40, 40);
  // The picture part's key becomes the nested call of the lantern's pictures (violaBindLantern).
  const std::uint16_t lantern =
      sampleAddMovingBox(set, "lantern", kViolaLanternWidth, kViolaLanternHeight, 0, 0, 0, kCarriedColour, 1);
  set.sequences.push_back(sampleEndingSequence(1500, lantern, 30));
  violaAddMarkerRay(set);
  violaAddFinalSign(set);
  sampleSortSequences(set);
  return set;
}

// The thorns: a warning mark on the floor (2000), the spike out (1000) with a damaging area that
// catches the girl (kind 2) and touches the giant, and the spike going back (1010, ending).
MrwSet violaThornSet() {
  MrwSet set;
  set.name = sampleSetName(kViolaThornSet);
  MrwPart mark;
  mark.tag = "body";
  mark.keys.push_back(sampleStandingQuad(60, 8, 0, kSampleViolaThornMarkColour));
  set.parts.push_back(mark);
  const std::uint16_t spike = sampleAddMovingBox(set, "spike", 40, 140, 0, 0, 0, 0xff3030c0u, 2);
  MrwPart going;
  going.tag = "body";
  going.keys.push_back(sampleStandingQuad(40, 60, 0, 0xff3030c0u));
  const auto goingPart = static_cast<std::uint16_t>(set.parts.size());
  set.parts.push_back(going);
  set.sequences = {sampleEndingSequence(1000, spike, 30), sampleEndingSequence(1010, goingPart, 20),
                   sampleEndingSequence(2000, 0, 30)};
  set.sequences.back().segments.back().type = 0;
  return set;
}

// The final object: a tall bar over a colour target's sensor hanging down over the girl waiting
// under it; falling (6000) and waiting (6010).
MrwSet violaFinalSet() {
  MrwSet set;
  set.name = sampleSetName(kViolaFinalSet);
  const std::uint16_t mark = sampleAddMovingBox(set, "final", kViolaFinalWidth, kViolaFinalHeight, -kViolaFinalBelow,
                                                -kViolaFinalBelow, 0, 0xff20e0e0u, 1);
  set.sequences = {sampleEndingSequence(6000, mark, 30), sampleEndingSequence(6010, mark, 30)};
  return set;
}

stcMapGimmick violaProp(int localId, int setId, int motion, int x, int y, bool enabled) {
  stcMapGimmick record = gimmickRecord(kViolaStage, localId, kViolaAnimatedKind, x, y);
  record.animeId = setId;
  record.animeSeq = motion;
  record.animeSpeed = 100;
  record.startEnabled = enabled ? 1 : 0;
  return record;
}

// The boss stands at her place, dynamic while coloured, so that she falls when knocked down and the
// giant can lift her. The action's side objects are left unset: touching her starts her walk.
stcMapGimmick violaBossRecord() {
  stcMapGimmick boss = violaProp(kSampleViolaBossLocalId, kViolaBossSet, 10, kSampleViolaPlace, kSampleFloorTop, true);
  boss.bodyType = 1;
  boss.mass = 100;
  // Knocked down she stops where she falls (a shove would slide her away along the floor), within
  // reach of the giant beside her for as long as she lies.
  boss.friction = 100;
  boss.categoryBits = kViolaBossCategory;
  boss.maskBits = kSampleCharactersMask;
  boss.invokers[0] = invokerSlot(kViolaSetUpTrigger);
  boss.actions[0] = actionSlot(kViolaBossAction, {0});
  boss.actions[0].args[1] = 500;
  boss.actions[0].args[6] = kSampleViolaPlace;
  return boss;
}

// The phase keeper: her phase change ends in state 0 with the next phase's clock at 0; the keeper
// notes that she went into state 5 and, when she is back in 0, sets her to 11, whose first frame
// shows the new phase's background (and hides the last one) and whose end walks her in. The
// phase-change event itself runs inside state 5, which must keep running until it ends.
stcMapGimmick violaPhaseKeeper() {
  stcMapGimmick keeper = violaProp(kViolaPhaseKeeperId, kViolaPropSet, 0, kSampleViolaPlace, kSampleFloorTop, true);
  keeper.invokers[0] = invokerSlot(kViolaChangeStateTrigger);
  keeper.invokers[0].args[0] = kSampleViolaBossLocalId;
  keeper.invokers[0].args[1] = kViolaStatePhaseChange;
  keeper.invokers[1] = invokerSlot(kViolaChangeStateTrigger);
  keeper.invokers[1].args[0] = kSampleViolaBossLocalId;
  keeper.invokers[1].args[1] = kViolaStateWait;
  keeper.invokers[1].requiredState = 1;
  keeper.actions[0] = actionSlot(kViolaBaseAction, {0});
  keeper.actions[0].stateAfterRun = 1;
  keeper.actions[1] = actionSlot(kViolaChangeStateAction, {1});
  keeper.actions[1].args[0] = kSampleViolaBossLocalId;
  keeper.actions[1].args[1] = kViolaStateEntrance;
  keeper.actions[1].args[2] = 0;
  keeper.actions[1].stateAfterRun = 0;
  return keeper;
}

// The lantern: coloured, a colour target for the girl; its set-up gives her the use of colour.
stcMapGimmick violaLantern() {
  stcMapGimmick lantern =
      violaProp(kSampleViolaLanternLocalId, kViolaPropSet, 1500, kSampleViolaLanternX, kSampleFloorTop, true);
  lantern.maskBits = kSampleCharactersMask | 0x0100;
  lantern.invokers[0] = invokerSlot(kViolaSetUpTrigger);
  lantern.actions[0] = actionSlot(kViolaBaseAction, {0});
  lantern.actions[0].setFlagsAfterRun[0] = kViolaColourFlag;
  return lantern;
}

std::vector<stcMapGimmick> violaRecords() {
  std::vector<stcMapGimmick> records;
  records.push_back(violaBossRecord());
  // The phase backgrounds: sensors over the arena floor; the first is shown by her entrance, the
  // others by state 11 as their phases begin.
  for (int slot = 0; slot < 4; ++slot) {
    stcMapGimmick background = violaProp(kViolaBackgroundFirstId + 10 * slot, violaBackgroundSetId(slot), 1000,
                                         kSampleFloorWidth / 2 + kSampleViolaArenaShift, kSampleFloorTop, false);
    background.bodyType = 2;
    records.push_back(background);
  }
  for (int i = 0; i < 20; ++i) {
    // Light beside her (a fiftieth of her mass). Nothing rests on a knife or shoves it, and it
    // comes down square onto the floor: it neither grips nor bounces, and stops where it lands.
    stcMapGimmick knife = violaProp(5000 + 10 * i, kViolaKnifeSet, 6000, 0, 0, false);
    knife.bodyType = 1;
    knife.mass = 2;
    knife.friction = 0;
    knife.restitution = 0;
    knife.categoryBits = kViolaKnifeCategory;
    knife.maskBits = kViolaBossCategory;
    // Drawn in front of the boxes of the frame, which her last knives come down among.
    knife.depthOffset = 1;
    records.push_back(knife);
    records.push_back(violaProp(6000 + 10 * i, kViolaPropSet, 2000, 0, 0, false));
    // A thorn catches the girl from its set-up on (a touch of its damaging area).
    stcMapGimmick thorn = violaProp(4000 + 10 * i, kViolaThornSet, 2000, 0, 0, false);
    thorn.maskBits = kSampleCharactersMask;
    thorn.invokers[0] = invokerSlot(kViolaSetUpTrigger);
    thorn.actions[0] = actionSlot(kViolaGameOverAction, {0});
    thorn.actions[0].args[0] = 0;
    records.push_back(thorn);
  }
  // Bat group 0, in a row high above her half of the arena, from the end of her floor to the
  // middle: where the view stands while the giant fights her beside her place (it shows from the
  // end of the map to some 80 pixels past the middle at its closest) and while the girl waits in
  // the middle.
  for (int r = 0; r < 11; ++r)
    records.push_back(
        violaProp(3000 + 10 * r, kViolaPropSet, 7100, kViolaBatFirstX + kViolaBatSpacing * r, kViolaBatY, false));
  for (int n = 0; n < 5; ++n) records.push_back(violaProp(5500 + 10 * n, kViolaPropSet, 6000, 0, 0, false));
  // The final object falls from height 700 above the girl's waiting place; it starts grey.
  stcMapGimmick finalObject = violaProp(kViolaFinalObjectId, kViolaFinalSet, 6000, kSampleViolaGirlWaitX, 700, false);
  finalObject.color = 1;
  records.push_back(finalObject);
  records.push_back(violaProp(kViolaFinalSignId, kViolaPropSet, 1000, kSampleViolaPlace, 600, false));
  records.push_back(violaLantern());
  records.push_back(violaPhaseKeeper());
  return records;
}

void addViolaTables(SampleContent& content) {
  enum { kBats = 0, kThorns = 1, kKnives = 2, kTimeSlow = 3 };
  // Knife group 1 is the knife of phases 1 to 3, group 2 the knives of phase 4.
  int id = kViolaStage * 100;
  for (int phase = 1; phase <= 4; ++phase) {
    // Phase 1 only places and launches a knife; phases 2 and 3 call bats and thorns first.
    if (phase == 2 || phase == 3) {
      content.violaPatterns.push_back(violaPatternRow(++id, phase, kBats, 0, 300, {{10, 310}, {20, 0}}));
      content.violaPatterns.push_back(violaPatternRow(++id, phase, kThorns, 1, 400, {{50, 410}, {20, 0}}));
    }
    content.violaPatterns.push_back(
        violaPatternRow(++id, phase, kKnives, phase == 4 ? 2 : 1, 100, {{20, 110}, {10, 0}}));
    content.violaPatterns.push_back(
        violaPatternRow(++id, phase, kTimeSlow, 0, 200, {{10, 210}, {10, 220}, {30, 230}, {10, 240}, {10, 0}}));
    for (int kind = kBats; kind <= kTimeSlow; ++kind) {
      auto list = zeroedRecord<Tavrin::stcViolaAttackList>();
      list.id = kViolaStage * 100 + 10 * kind + phase;
      list.kind = kind;
      list.phase = phase;
      // In the last phase the next launch drops the knives still lying,
      // and sends new ones down where they lay: he is given time to fetch and throw all five
      // first, one walk, lift, turn and throw after another (some 46 seconds from their fall).
      list.waitTime = phase == 4 && kind == kTimeSlow ? 1250 : 20;
      list.holdTime = 10;
      list.pauseTime = 5;
      content.violaLists.push_back(list);
    }
    // A warning of 60 time units (two seconds) before a thorn comes out.
    content.violaThorns.push_back(Tavrin::stcViolaAttackThorn{phase, 30, 30, 0});
    content.violaBats.push_back(Tavrin::stcViolaAttackBat{phase, 3, {}});
    content.violaKnives.push_back(Tavrin::stcViolaAttackKnife{phase, {}, 5, 0, 1, 0});
    content.violaBackgrounds.push_back(Tavrin::stcViolaChangeBg{phase, {}, phase - 1});
  }
  // Two thorns, on the floor at the girl's entry and further on.
  for (int n = 0; n < 2; ++n) {
    content.violaThornPatterns.push_back(Tavrin::stcViolaAttackThornPattern{
        kViolaStage * 100 + 1 + n, 1, -kSampleViolaThornX[n], -kSampleFloorTop, 0, 10 * n, 0, {}});
  }
  // Group 1, one knife: it comes down 200 pixels from her, points at her (-90 + 180 degrees: it
  // flies towards -x) and flies along the floor, meeting nothing but her.
  auto knife = zeroedRecord<Tavrin::stcViolaAttackKnifePattern>();
  knife.id = kViolaStage * 100 + 1;
  knife.group = 1;
  knife.x = -(kSampleViolaPlace + 200);
  knife.y = -(kViolaKnifeY + 200);
  knife.angle = -90;
  knife.x2 = knife.x;
  knife.y2 = -kViolaKnifeY;
  content.violaKnifePatterns.push_back(knife);
  // Group 2, five knives: they come down behind the giant pointing down (0 + 180 degrees), meet the
  // ground and stay there, coloured, for him to lift.
  for (int n = 0; n < kSampleViolaLastKnifeCount; ++n) {
    auto last = zeroedRecord<Tavrin::stcViolaAttackKnifePattern>();
    last.id = kViolaStage * 100 + 2 + n;
    last.group = 2;
    last.x = -kSampleViolaLastKnifeX[n];
    last.y = -(kViolaLastKnifeY + 200);
    last.angle = 0;
    last.delay = 5 * n;
    last.x2 = last.x;
    last.y2 = -kViolaLastKnifeY;
    last.collideGround = 1;
    content.violaKnifePatterns.push_back(last);
  }
}

std::string violaWait(int units) {
  return "  for i = 1, " + std::to_string(units) +
         " * WAIT_RATE do\n"
         "    Yield()\n"
         "  end\n";
}

SampleScript violaPauseScript(const std::string& name, int units) {
  return {"script/Viola/" + name + ".lua",
          "-- The boss Viola: a short pause.\nfunction Main()\n" + violaWait(units) + "end\n"};
}

// The phase change: she was caught in the air where the throw began; she is set back on her place,
// upright on the floor, where the next knife meets her.
SampleScript violaPhaseChangeScript() {
  return {"script/Viola/PhaseChange.lua",
          "-- The boss Viola changes phase: back on her place, then a pause.\n"
          "function Main()\n"
          "  local x, y = GetPos(2)\n"
          "  CharSetPos(2, 2, " +
              std::to_string(kSampleViolaPlace) + " - x, " + std::to_string(kSampleFloorTop) +
              " - y, 0)\n"
              "  CharRotAbs(2, 0, 0, 0)\n" +
              violaWait(20) + "end\n"};
}

// The defeat: her fall faded the screen to black and took the characters' input; the screen comes
// back, the input too, and play goes on at the next stage.
SampleScript violaDefeatScript() {
  return {"script/Viola/Defeat.lua",
          "-- The boss Viola is defeated: the screen comes back and play goes on.\n"
          "function Main()\n" +
              violaWait(20) + "  Fade(0, 0, 0, 0, 30)\n" + violaWait(30) + "  SetRangeFlag(" +
              std::to_string(kViolaInputOffFlag) + ", " + std::to_string(kViolaInputOffFlag) +
              ", false)\n  NextStage(" + std::to_string(kSampleViolaNextStage) + ", 0)\nend\n"};
}

void addViolaEvents(SampleContent& content) {
  const struct {
    int id;
    SampleScript script;
  } events[] = {{kViolaDefeatEvent, violaDefeatScript()},
                {kViolaKnifeEvent, violaPauseScript("Knife", 10)},
                {kViolaWinEvent, violaPauseScript("Win", 20)},
                {kViolaPhaseEvent, violaPhaseChangeScript()},
                {kViolaLossEvent, violaPauseScript("Loss", 20)}};
  for (const auto& event : events) {
    content.scripts.push_back(event.script);
    auto record = zeroedRecord<Tavrin::stcDemoData>();
    record.id = event.id;
    copySampleText(record.scriptName, event.script.name);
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
  auto map = sampleStageRecord(kViolaStage, 1100);
  // The camera keeps her in view with the controlled character: room to zoom out as far as the
  // whole arena, wherever on it the girl goes. The closest view is a little wider than the screen:
  // with the giant at the end of the floor beyond her, it still shows the girl waiting in the middle
  // (the view stays inside the map, which ends a giant's width beyond the floor).
  map.zoomMin = 115;
  map.zoomMax = 200;
  content.maps.push_back(map);
  std::vector<stcMapGimmick> records = sampleStageRecords(kViolaStage, 1);
  // The frame centred on x 0 (stored negated), the characters at their entries; the map reaches
  // beyond either end of the floor.
  for (stcMapGimmick& record : records) {
    if (record.id == kViolaStage * 10000) {
      record.points[0] -= kSampleViolaMapBeyondFloor;
      record.points[6] = kSampleViolaMapBeyondFloor;
    }
    record.posX -= kSampleViolaArenaShift;
    if (record.id == (kViolaStage * 5000) * 2 + 2) record.posX = -kSampleViolaGirlEntryX;
    if (record.id == (kViolaStage * 5000) * 2 + 3) record.posX = -kSampleViolaGiantEntryX;
  }
  const std::vector<stcMapGimmick> own = violaRecords();
  records.insert(records.end(), own.begin(), own.end());
  content.stages[kViolaStage] = records;
  std::vector<MrwSet> sets = sampleStageSets(kViolaStage);
  sets.push_back(violaBossSet());
  sets.push_back(violaKnifeSet());
  sets.push_back(violaPropSet());
  sets.push_back(violaThornSet());
  sets.push_back(violaFinalSet());
  for (int slot = 0; slot < 4; ++slot) sets.push_back(violaBackgroundSet(slot));
  content.bankGroups[kViolaStage] = {violaBindLantern(sets)};
  content.banks[kViolaStage] = sets;
  addViolaTables(content);
  addViolaEvents(content);
}

}  // namespace tools
