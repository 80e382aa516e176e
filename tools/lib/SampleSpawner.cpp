// Stage 103 of the sample tree: object spawners, books and a memory scene.
//
// Entry 0 (the girl in front, the giant waiting at x 700 out of her way): a bookshelf at x 120 whose
// slots 0 and 1 wait for the two books that lie on the floor at x 420 and 480 (slots 2 to 4 are the
// shelf's own); she calls a book to take it and a slot of the shelf to put it in (a slot that holds a
// book gives it to her in exchange); with both in place the shelf sets flag kSampleShelfFlag, which
// earns the library's achievement and shows a text over the shelf that says so.
// Entry 1 (the giant alone, at x 1100; the girl waits by the shelf): a pile at x 1000 from which he
// lifts a fresh crate each time, up to three; a source at x 1500 drops a crate every 60 frames
// (three at most), each removed 150 frames after it appeared, onto a ledge that keeps them above his
// way to the lamp (stacked on the floor they would bar it). A lamp post at x 1850, solid, starts
// event kSampleMemoryEvent when a character touches it: it calls the memory scene of stage 109 (a
// map of its own with a crate source, drawn from animation file 190909, which the memory scenes'
// bank holds), whose own opening event plays it for a while and ends it. Event kSampleReplayEvent
// is the same scene behind the stage curtain, played until it is skipped.
//
// The part also gives the shared screen animations what every stage now shows: the curtain's
// motions 1002 (200 frames) and 1003, the characters' call icon (1800, 1900) and throw guide (1500,
// 1600) with their endings, and the call markers (1100 the one chosen, 1110 the others).
#include <algorithm>
#include <cstring>
#include <string>

#include "tools/lib/GimmickRecordWriter.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleFont.h"
#include "tools/lib/SampleSpawner.h"

namespace tools {

namespace {

constexpr int kSpawnerStage = kSampleSpawnerStage;
constexpr int kSpawnerMemoryStage = kSampleMemoryStage;
constexpr int kSpawnerMemoryAnimeFile = 190909;
constexpr std::int32_t kSpawnerGimmickKind = 6;

constexpr int kSpawnerCrateSet = kSpawnerStage * 100 + 1;
constexpr int kSpawnerShelfSet = kSpawnerStage * 100 + 2;
constexpr int kSpawnerLampSet = kSpawnerStage * 100 + 3;
constexpr int kSpawnerMemoryCrateSet = kSpawnerMemoryStage * 100 + 1;

// Motions of the crate set: the pile, the source's hopper, the crate itself.
constexpr int kSpawnerPileMotion = 1000;
constexpr int kSpawnerHopperMotion = 1020;
constexpr int kSpawnerLedgeMotion = 1030;
// The ledge under the source: its top 260 pixels above the floor, clear of the giant's head.
constexpr int kSpawnerLedgeLocalId = 22;
constexpr int kSpawnerLedgeY = kSampleFloorTop + 240;
constexpr int kSpawnerCrateMotion = 1010;
// Motions of the shelf set: the shelf and the two books (their item slots are 1 and 2).
constexpr int kSpawnerShelfMotion = 1000;
constexpr int kSpawnerFirstBookMotion = 1001;
// The shelf shows the book in its slot n through its keyed parameter kSpawnerShelfFirstKey - n (the
// game numbers the keys of a shelf with two slots to fill -4 and -5), as motion
// kSpawnerShelvedKeyBase + the book's motion modulo 100.
constexpr int kSpawnerShelfFirstKey = -4;
constexpr int kSpawnerShelvedKeyBase = 1100;
// The shelf's own books, in slots 2 to 4.
constexpr std::uint32_t kSpawnerShelfOwnBook = 0xff5080a0u;

constexpr int kSpawnerWorkingZone = 5;
constexpr int kSpawnerOverlapBox = 1;
constexpr int kSpawnerSolidBox = 0;
constexpr std::int32_t kSpawnerDynamicBody = 1;

constexpr std::int32_t kSpawnerCallCharacter = 7;
constexpr std::int32_t kSpawnerTouchStart = 1;
constexpr std::int32_t kSpawnerTimer = 11;
constexpr std::int32_t kSpawnerPlayerAction = 2;
constexpr std::int32_t kSpawnerDemo = 9;
constexpr std::int32_t kSpawnerDestroyGimmick = 15;
constexpr std::int32_t kSpawnerBookshelf = 93;
constexpr std::int32_t kSpawnerBookAction = 700;
constexpr std::int32_t kSpawnerSetUp = 0;
constexpr std::int32_t kSpawnerFlagChanged = 13;
constexpr std::int32_t kSpawnerSetAvailable = 48;
constexpr std::int32_t kSpawnerText = 101;

constexpr std::uint32_t kSpawnerClear = 0x00000000u;
constexpr std::uint32_t kSpawnerEnd = 8;

// The sound-table rows that lifting, throwing and the books post.
constexpr int kSpawnerSounds[] = {21, 22, 23, 24, 25, 26, 33, 34, 47, 56, 68, 69, 137, 138, 139, 140, 165};

// Appends motions to a quad set, each a single quad of width x height pixels centred on the
// object's place, whose timeline ends at lastFrame (or loops when lastSegment is 0).
void spawnerAppendQuadMotions(MrwSet& set, const std::vector<SampleMotion>& motions, float width, float height,
                              std::uint32_t lastFrame) {
  const MrwSet quads = sampleQuadSet(0, motions, width, height);
  for (std::size_t i = 0; i < quads.sequences.size(); ++i) {
    MrwSequence sequence = quads.sequences[i];
    sequence.rootPart = static_cast<std::uint16_t>(set.parts.size());
    sequence.segments.back().frame = lastFrame;
    set.parts.push_back(quads.parts[i]);
    set.sequences.push_back(sequence);
  }
  // The players look sequences up by id in a sorted table.
  std::stable_sort(set.sequences.begin(), set.sequences.end(),
                   [](const MrwSequence& a, const MrwSequence& b) { return a.id < b.id; });
}

MrwSet* spawnerFindSet(SampleContent& content, int file, int dataId) {
  std::vector<MrwSet>& sets = content.banks[file];
  const std::string name = sampleSetName(dataId);
  const auto found = std::find_if(sets.begin(), sets.end(), [&](const MrwSet& set) { return set.name == name; });
  return found != sets.end() ? &*found : nullptr;
}

// Appends motions to a set, each one quad of width x height pixels standing `lift` pixels above the
// object's place (nothing drawn for a clear colour), ending at lastFrame.
void spawnerAppendStandingMotions(MrwSet& set, const std::vector<SampleMotion>& motions, int width, int height,
                                  int lift, std::uint32_t lastFrame) {
  for (const SampleMotion& motion : motions) {
    MrwPart part;
    part.tag = "body";
    MrwKey key = sampleStandingQuad(width, height, lift, motion.colour);
    if ((motion.colour >> 24) == 0) key.resource = -1;
    part.keys.push_back(key);
    MrwSequence sequence =
        sampleEndingSequence(motion.motion, static_cast<std::uint16_t>(set.parts.size()), static_cast<int>(lastFrame));
    sequence.segments.back().type = motion.lastSegment;
    set.parts.push_back(part);
    set.sequences.push_back(sequence);
  }
  std::stable_sort(set.sequences.begin(), set.sequences.end(),
                   [](const MrwSequence& a, const MrwSequence& b) { return a.id < b.id; });
}

// Appends a motion that draws a frame of width x height pixels, `edge` thick, around the object's
// place raised by `rise` pixels, and goes on.
void spawnerAppendFrameMotion(MrwSet& set, int motion, int width, int height, int edge, std::uint32_t colour,
                              int rise = 0) {
  struct stcFrameBar {
    int width;
    int height;
    int lift;  // the bar's bottom above the place
    int x;     // its middle right of the place
  };
  const stcFrameBar bars[] = {{width, edge, rise + height / 2 - edge, 0},
                              {width, edge, rise - height / 2, 0},
                              {edge, height, rise - height / 2, -(width - edge) / 2},
                              {edge, height, rise - height / 2, (width - edge) / 2}};
  const auto root = static_cast<std::uint16_t>(set.parts.size());
  for (const stcFrameBar& bar : bars) {
    MrwPart part;
    part.tag = "frame";
    MrwKey key = sampleStandingQuad(bar.width, bar.height, bar.lift, colour);
    key.x += static_cast<float>(bar.x);
    part.keys.push_back(key);
    if (set.parts.size() > root) set.parts.back().sibling = static_cast<std::int16_t>(set.parts.size());
    set.parts.push_back(part);
  }
  MrwSequence sequence = sampleEndingSequence(motion, root, 30);
  sequence.segments.back().type = 0;
  set.sequences.push_back(sequence);
  sampleSortSequences(set);
}

// The curtain on the screen overlay's set; the call icon above the character's head, the throw
// guide above the giant's and the call markers on the marker's set.
void spawnerAddScreenMotions(SampleContent& content) {
  if (MrwSet* overlay = spawnerFindSet(content, 10000, 10000)) {
    spawnerAppendQuadMotions(*overlay, {{1002, 0xc0000000u, kSpawnerEnd}}, 960, 544, 200);
    spawnerAppendQuadMotions(*overlay, {{1003, kSpawnerClear, kSpawnerEnd}}, 960, 544, 60);
  }
  if (MrwSet* marks = spawnerFindSet(content, 10000, 10400)) {
    spawnerAppendStandingMotions(*marks, {{1800, 0xffff00ffu, 0}, {1900, 0xffff00ffu, 0}}, 24, 24, kSampleCallIconLift,
                                 30);
    spawnerAppendStandingMotions(*marks, {{1500, 0xff00ff00u, 0}, {1600, 0xff0000ffu, 0}}, 24, 24,
                                 kSampleThrowGuideLift, 30);
    spawnerAppendStandingMotions(*marks,
                                 {{1810, kSpawnerClear, kSpawnerEnd},
                                  {1910, kSpawnerClear, kSpawnerEnd},
                                  {1980, kSpawnerClear, kSpawnerEnd},
                                  {1510, kSpawnerClear, kSpawnerEnd},
                                  {1610, kSpawnerClear, kSpawnerEnd}},
                                 24, 24, 0, 12);
    // The call markers: the one L calls now (1100), every other (1110).
    spawnerAppendFrameMotion(*marks, 1100, kSampleCallMarkerWidth, kSampleCallMarkerHeight, 4,
                             kSampleChosenCallMarkerColour);
    spawnerAppendFrameMotion(*marks, 1110, kSampleCallMarkerWidth, kSampleCallMarkerHeight, 2, kSampleCallMarkerColour);
    // The target markers: the selected target (1000), every other (1010).
    spawnerAppendStandingMotions(*marks, {{1000, kSampleTargetMarkerColour, 0}}, kSampleTargetMarkerSize,
                                 kSampleTargetMarkerSize, kSampleTargetMarkerLift, 30);
    spawnerAppendFrameMotion(*marks, 1010, kSampleTargetMarkerSize, kSampleTargetMarkerSize, kSampleTargetMarkerEdge,
                             kSampleOtherTargetColour, kSampleTargetMarkerLift + kSampleTargetMarkerSize / 2);
  }
}

// An animated gimmick with every trigger and action slot empty.
stcMapGimmick spawnerAnimatedGimmick(int id, int stage, int x, int y, int setId, int motion, int halfWidth,
                                     int halfHeight) {
  stcMapGimmick record = sampleAnimatedGimmick(id, stage, x, y, setId, motion, halfWidth, halfHeight);
  for (int i = 0; i < stcMapGimmick::INVOKER_MAX; ++i) record.invokers[i] = invokerSlot(ARG_NULL_VALUE);
  for (int i = 0; i < stcMapGimmick::ACTION_MAX; ++i) record.actions[i] = actionSlot(ARG_NULL_VALUE, {});
  return record;
}

// A set of standing boxes, one sequence per motion: {motion, width, height, colour, hit bit, and
// how far above the object's place the box stands (below it when negative)}.
struct stcSpawnerBoxMotion {
  int motion;
  int width;
  int height;
  std::uint32_t colour;
  std::uint8_t hitBit;
  int lift = 0;
};
MrwSet spawnerBoxSet(int dataId, const std::vector<stcSpawnerBoxMotion>& motions) {
  MrwSet set;
  set.name = sampleSetName(dataId);
  for (const stcSpawnerBoxMotion& m : motions) {
    const std::uint16_t root =
        sampleAddMovingBox(set, "body", m.width, m.height, m.lift, m.lift, 0, m.colour, m.hitBit);
    set.sequences.push_back(sampleEndingSequence(m.motion, root, 30));
  }
  return set;
}

MrwSet spawnerCrateSet(int dataId) {
  return spawnerBoxSet(dataId, {{kSpawnerPileMotion, 120, 60, 0xff2050a0u, 0},
                                {kSpawnerCrateMotion, 40, 40, 0xff3080c0u, 0},
                                {kSpawnerHopperMotion, 80, 20, 0xff606060u, kSpawnerOverlapBox},
                                {kSpawnerLedgeMotion, 160, 20, 0xff505050u, 0}});
}

// A spawner (kind 6) of crates: state 0 a pile, 1 a source dropping one every interval frames.
stcMapGimmick spawnerRecord(int stage, int localId, int x, int y, int setId, int motion, int state, int interval) {
  stcMapGimmick record = spawnerAnimatedGimmick(stage * 10000 + localId, stage, x, y, setId, motion, 60, 30);
  record.kind = kSpawnerGimmickKind;
  record.color = 2;
  record.categoryBits = 1;
  record.maskBits = 0xffff;
  record.mass = 100;
  record.friction = 60;
  record.argType = 4;
  for (int i = 0; i < stcMapGimmick::ARG_MAX; ++i) record.args[i] = ARG_NULL_VALUE;
  record.args[2] = kSpawnerCrateMotion;
  record.args[3] = interval;
  record.args[4] = state;
  // A source stands aside: its crates fall through it.
  record.bodyType = state == 1 ? 2 : 0;
  return record;
}

// The source's crates remove themselves after their life.
void spawnerRemoveAfterLife(stcMapGimmick& record) {
  record.invokers[0] = invokerSlot(kSpawnerTimer);
  record.invokers[0].args[0] = kSampleCrateLife;
  record.actions[0] = actionSlot(kSpawnerDestroyGimmick, {0});
  record.actions[0].args[0] = -2;
}

// The shelf's place stands kSampleShelfRaise above the floor, its body reaching down to the floor:
// the call markers, measured from the place, then stand above the girl's head with the slots they
// mark, where she never hides them.
stcMapGimmick spawnerShelf() {
  stcMapGimmick record =
      spawnerAnimatedGimmick(kSpawnerStage * 10000 + kSampleShelfLocalId, kSpawnerStage, kSampleShelfX,
                             kSampleFloorTop + kSampleShelfRaise, kSpawnerShelfSet, kSpawnerShelfMotion, 80, 120);
  record.color = 2;
  record.invokers[0] = invokerSlot(kSpawnerCallCharacter);
  record.actions[0] = actionSlot(kSpawnerBookshelf, {0});
  record.actions[0].args[0] = kSampleFirstBookLocalId;
  record.actions[0].args[1] = kSampleFirstBookLocalId + 1;
  record.actions[0].args[5] = kSampleShelfFlag;
  for (int slot = 2; slot < 5; ++slot) record.actions[0].args[6 + slot] = 1;
  return record;
}

// A book lies on the floor with a body of its own: put down away from the shelf (in her hands, 100
// pixels above her feet) it falls back onto the floor. It meets only the floor and the walls, so
// that the characters walk past it and nobody pushes it away.
stcMapGimmick spawnerBook(int n) {
  stcMapGimmick record =
      spawnerAnimatedGimmick(kSpawnerStage * 10000 + kSampleFirstBookLocalId + n, kSpawnerStage, 420 + 60 * n,
                             kSampleFloorTop, kSpawnerShelfSet, kSpawnerFirstBookMotion + n, 15, 20);
  record.color = 2;
  record.bodyType = kSpawnerDynamicBody;
  record.mass = 20;
  record.categoryBits = kSampleLooseItemBit;
  record.maskBits = kSampleLooseItemBit;
  record.invokers[0] = invokerSlot(kSpawnerCallCharacter);
  record.actions[0] = actionSlot(kSpawnerPlayerAction, {0});
  record.actions[0].args[0] = kSpawnerBookAction;
  return record;
}

// ownIndex: the set's resource index in the stage's bank, where its slots find the shelved books.
MrwSet spawnerShelfSet(std::int32_t ownIndex) {
  // The shelf's working zone is where the girl stands to call its slots.
  MrwSet set = spawnerBoxSet(
      kSpawnerShelfSet,
      {{kSpawnerShelfMotion, 160, 240, kSampleShelfColour, kSpawnerWorkingZone, -kSampleShelfRaise},
       {kSpawnerFirstBookMotion, kSampleBookWidth, kSampleBookHeight, kSampleBookColours[0], kSpawnerSolidBox},
       {kSpawnerFirstBookMotion + 1, kSampleBookWidth, kSampleBookHeight, kSampleBookColours[1], kSpawnerSolidBox}});
  // The shelf's row of five slots, drawn over it: the girl's slots 0 and 1 dark while empty (a shade
  // of the book each waits for), with the book the game names in the slot's keyed parameter over
  // them; slots 2 to 4 hold the shelf's own books.
  std::uint16_t last = static_cast<std::uint16_t>(set.sequences.front().rootPart + 1);
  const auto append = [&set, &last](MrwKey key) {
    MrwPart slot;
    slot.tag = "slot";
    slot.keys.push_back(key);
    set.parts[last].sibling = static_cast<std::int16_t>(set.parts.size());
    last = static_cast<std::uint16_t>(set.parts.size());
    set.parts.push_back(slot);
  };
  // The slots' heights above the shelf's place.
  constexpr int kSlotLift = kSampleShelfSlotLift - kSampleShelfRaise;
  for (int slot = 0; slot < 5; ++slot) {
    const bool own = slot >= kSampleShelfGirlSlots;
    MrwKey picture = sampleStandingQuad(own ? kSampleShelfOwnBookWidth : kSampleBookWidth - 2, kSampleBookHeight,
                                        kSlotLift, own ? kSpawnerShelfOwnBook : kSampleShelfSlotColours[slot]);
    picture.x += static_cast<float>(sampleShelfSlotX(slot));
    picture.priority = 1;
    append(picture);
    if (own) continue;
    MrwKey book;
    book.nested(ownIndex, static_cast<std::int16_t>(kSpawnerShelfFirstKey - slot), 0, true, false);
    book.x = static_cast<float>(sampleShelfSlotX(slot));
    book.y = -static_cast<float>(kSlotLift);
    book.priority = 2;
    append(book);
  }
  // The shelved books (slot key 1100 + the book's motion modulo 100), their pictures without
  // their hit boxes; 0 (a slot emptied again) draws nothing.
  for (int n = 0; n < 2; ++n) {
    MrwPart picture;
    picture.tag = "book";
    picture.keys.push_back(sampleStandingQuad(kSampleBookWidth, kSampleBookHeight, 0, kSampleBookColours[n]));
    set.sequences.push_back(sampleEndingSequence(kSpawnerShelvedKeyBase + (kSpawnerFirstBookMotion + n) % 100,
                                                 static_cast<std::uint16_t>(set.parts.size()), 30));
    set.parts.push_back(picture);
  }
  MrwPart empty;
  empty.keys.emplace_back();
  set.sequences.push_back(sampleEndingSequence(0, static_cast<std::uint16_t>(set.parts.size()), 30));
  set.parts.push_back(empty);
  sampleSortSequences(set);
  return set;
}

// The line that tells the library cleared: a text high above the floor near the shelf, loaded at the stage's set-up and
// faded in (its state set to 1) once the shelf's flag is set; it stays (the trigger wants state 0).
stcMapGimmick spawnerLibraryText() {
  stcMapGimmick record =
      gimmickRecord(kSpawnerStage, kSampleLibraryTextLocalId, 0, kSampleLibraryTextX, kSampleLibraryTextY);
  record.invokers[0] = invokerSlot(kSpawnerSetUp);
  record.actions[0] = actionSlot(kSpawnerText, {0});
  record.actions[0].args[0] = kSampleLibraryText;
  record.invokers[1] = invokerSlot(kSpawnerFlagChanged);
  record.invokers[1].requiredFlags[0] = kSampleShelfFlag;
  record.invokers[1].requiredState = 0;
  record.actions[1] = actionSlot(kSpawnerSetAvailable, {1});
  record.actions[1].stateAfterRun = 1;
  return record;
}

// The lamp post: solid, so that a character walking into it stops there (the floor ends 70 pixels
// further on) and its touch is reported (only solid boxes and the touch kinds 2, 4 and 5 report
// touches, and only towards what their collision bits meet).
stcMapGimmick spawnerLamp() {
  stcMapGimmick record = spawnerAnimatedGimmick(kSpawnerStage * 10000 + kSampleLampLocalId, kSpawnerStage, 1850,
                                                kSampleFloorTop, kSpawnerLampSet, 1000, 20, 60);
  record.color = 2;
  record.categoryBits = kSampleSolidCategory;
  record.maskBits = kSampleCharactersMask;
  record.invokers[0] = invokerSlot(kSpawnerTouchStart);
  record.invokers[0].args[0] = 1;  // characters only
  record.actions[0] = actionSlot(kSpawnerDemo, {0});
  record.actions[0].args[0] = kSampleMemoryEvent;
  return record;
}

// Where the characters stand. At entry 0 the giant (shown, and waiting once switching is allowed)
// stands behind the girl, clear of her way to the books and the shelf, which she would push him
// along towards the floor's end. Entry 1 puts the giant in front: the girl's record starts disabled
// and she stands drawn where she waits, by the shelf, clear of his place and of his way to the lamp.
void spawnerPlaceCharacters(std::vector<stcMapGimmick>& records) {
  constexpr int kEntry0Giant = (kSpawnerStage * 5000 + 0) * 2 + 3;
  constexpr int kEntry1Girl = (kSpawnerStage * 5000 + 1) * 2 + 2;
  constexpr int kEntry1Giant = (kSpawnerStage * 5000 + 1) * 2 + 3;
  for (stcMapGimmick& record : records) {
    if (record.id == kEntry0Giant) {
      record.posX = -700;
    } else if (record.id == kEntry1Girl) {
      record.posX = -300;
      record.startEnabled = 0;
    } else if (record.id == kEntry1Giant) {
      record.posX = -1100;
      record.startEnabled = 1;
    }
  }
}

void spawnerAddStage103(SampleContent& content) {
  content.maps.push_back(sampleStageRecord(kSpawnerStage, 1100));
  addSampleString(content, kSampleLibraryText, "LIBRARY CLEARED", kSampleTextFont);
  std::vector<stcMapGimmick> records = sampleStageRecords(kSpawnerStage, 2);
  sampleAddEndWalls(records, kSpawnerStage);
  sampleDrawBoxesBehind(records, kSpawnerStage);
  spawnerPlaceCharacters(records);
  // The books lie on the floor and stop at the walls.
  for (stcMapGimmick& record : records) {
    const int localId = record.id - kSpawnerStage * 10000;
    if (localId == kSampleFloorLocalId || localId == kSampleLeftWallLocalId || localId == kSampleRightWallLocalId) {
      record.categoryBits |= kSampleLooseItemBit;
    }
  }
  records.push_back(spawnerRecord(kSpawnerStage, kSamplePileLocalId, 1000, kSampleFloorTop, kSpawnerCrateSet,
                                  kSpawnerPileMotion, 0, 30));
  stcMapGimmick source = spawnerRecord(kSpawnerStage, kSampleSourceLocalId, 1500, 700, kSpawnerCrateSet,
                                       kSpawnerHopperMotion, 1, kSampleSourceInterval);
  spawnerRemoveAfterLife(source);
  records.push_back(source);
  stcMapGimmick ledge = spawnerAnimatedGimmick(kSpawnerStage * 10000 + kSpawnerLedgeLocalId, kSpawnerStage, 1500,
                                               kSpawnerLedgeY, kSpawnerCrateSet, kSpawnerLedgeMotion, 80, 10);
  ledge.categoryBits = 1;
  ledge.maskBits = 0xffff & ~0x200;
  ledge.friction = 60;
  records.push_back(ledge);
  records.push_back(spawnerShelf());
  records.push_back(spawnerBook(0));
  records.push_back(spawnerBook(1));
  records.push_back(spawnerLibraryText());
  records.push_back(spawnerLamp());
  content.stages[kSpawnerStage] = records;
  std::vector<MrwSet> sets = sampleStageSets(kSpawnerStage);
  sets.push_back(spawnerCrateSet(kSpawnerCrateSet));
  sets.push_back(spawnerShelfSet(static_cast<std::int32_t>(sets.size())));
  sets.push_back(spawnerBoxSet(kSpawnerLampSet, {{1000, 40, 120, 0xff40e0e0u, 0}}));
  content.banks[kSpawnerStage] = sets;
}

// The memory stage: its own background and floor, and a crate source, all in the memory scenes'
// animation file.
void spawnerAddStage109(SampleContent& content) {
  Tavrin::stcMapData map = sampleStageRecord(kSpawnerMemoryStage, 0);
  map.animeFile = kSpawnerMemoryAnimeFile;
  content.maps.push_back(map);
  std::vector<stcMapGimmick> records = sampleStageRecords(kSpawnerMemoryStage, 0);
  // The source hangs inside the scene's first view (world 0 to 960 across, 0 to 544 up): its crates
  // are seen falling onto the floor.
  stcMapGimmick source = spawnerRecord(kSpawnerMemoryStage, kSampleSourceLocalId, 400, 480, kSpawnerMemoryCrateSet,
                                       kSpawnerHopperMotion, 1, 20);
  spawnerRemoveAfterLife(source);
  records.push_back(source);
  content.stages[kSpawnerMemoryStage] = records;
  std::vector<MrwSet> sets = sampleStageSets(kSpawnerMemoryStage);
  sets.front() = sampleQuadSet(kSpawnerMemoryStage, {{0, kSampleMemoryBackground, 0}}, 1920, 1088);
  sets.push_back(spawnerCrateSet(kSpawnerMemoryCrateSet));
  content.banks[kSpawnerMemoryAnimeFile] = sets;
}

void spawnerAddEvents(SampleContent& content) {
  const std::string wait =
      "function Wait(units)\n"
      "  for i = 1, units * WAIT_RATE do\n"
      "    Yield()\n"
      "  end\n"
      "end\n";
  // The lamp's event only calls the scene: the memory stage's own opening event plays in it.
  const SampleScript memory{"script/Stage103Memory.lua",
                            "-- The lamp calls the memory of stage 109; its own event plays it.\n"
                            "function Main()\n"
                            "  CallStage(109)\n"
                            "end\n"};
  const SampleScript opening{"script/Stage109Opening.lua",
                             "-- The memory of stage 109: its crates fall for a while, then play goes on.\n" + wait +
                                 "\nfunction Main()\n"
                                 "  SetObject(4, 21)\n"
                                 "  Wait(" +
                                 std::to_string(kSampleMemorySceneFrames / 2) +
                                 ")\n"
                                 "  FinalizeStage()\n"
                                 "end\n"};
  // A replay drives the scene itself: no other event starts while it runs.
  const SampleScript replay{"script/Stage103Replay.lua",
                            "-- The same memory behind the curtain, until the player skips it.\n"
                            "function Main()\n"
                            "  CurtainSetVisible(true)\n"
                            "  CurtainSeq(1002)\n"
                            "  CallStage(109)\n"
                            "  while not CallStageLoadEnd() do\n"
                            "    Yield()\n"
                            "  end\n"
                            "  while true do\n"
                            "    Yield()\n"
                            "  end\n"
                            "end\n"};
  struct stcSpawnerEvent {
    int id;
    int stage;  // whose opening event it is; 0 none
    SampleScript script;
  };
  const stcSpawnerEvent events[] = {{kSampleMemoryEvent, 0, memory},
                                    {kSampleMemoryOpeningEvent, kSpawnerMemoryStage, opening},
                                    {kSampleReplayEvent, 0, replay}};
  for (const stcSpawnerEvent& event : events) {
    Tavrin::stcDemoData record{};
    record.id = event.id;
    record.stageId = event.stage;
    copySampleText(record.scriptName, event.script.name);
    content.demos.push_back(record);
    content.scripts.push_back(event.script);
  }
}

void spawnerAddSounds(SampleContent& content) {
  for (const int id : kSpawnerSounds) {
    const bool present = std::any_of(content.sounds.begin(), content.sounds.end(),
                                     [id](const Tavrin::stcSeString& row) { return row.id == id; });
    if (present) continue;
    const std::string event = "SE_Sample_" + std::to_string(id);
    addSampleSoundRow(content, id, event);
    // An event that plays nothing, so that posting it finds it.
    BankContent& common = content.soundBanks["Common.bnk"];
    common.name = "Common.bnk";
    common.cues.push_back({event, platform::sound::CueKind::Event, {}});
  }
}

}  // namespace

void addSampleSpawner(SampleContent& content) {
  spawnerAddScreenMotions(content);
  spawnerAddStage103(content);
  spawnerAddStage109(content);
  spawnerAddEvents(content);
  spawnerAddSounds(content);
}

}  // namespace tools
