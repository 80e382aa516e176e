#include "tools/lib/SampleContent.h"

#include <algorithm>
#include <cstdio>

namespace tools {

const std::vector<SampleContribution>& sampleContributions() {
  // One line per part; a part adds a stage of its own (numbers 103 and up) and what it needs.
  static const std::vector<SampleContribution> parts = {
      addSampleBase,
      addSamplePlatforms,
      addSampleSpawner,
      addSampleBlan,
      // After the parts that name shared sound rows: it adds only the rows still missing.
      addSampleViola,
      addSampleHazards,
      // Adds the shared rows it needs only where they are missing.
      addSampleCreatures,
      // After every stage: the map has a room for each, and marks the items some of them hold.
      addSampleMenu,
  };
  return parts;
}

void addSampleString(SampleContent& content, int id, const std::string& text, int font) {
  auto record = zeroedRecord<Tavrin::stcString>();
  record.id = id;
  copySampleText(record.text, text);
  record.font = font;
  content.strings.push_back(record);
}

void addSampleSoundRow(SampleContent& content, int id, const std::string& eventName) {
  for (const Tavrin::stcSeString& row : content.sounds) {
    if (row.id == id) return;
  }
  auto row = zeroedRecord<Tavrin::stcSeString>();
  row.id = id;
  copySampleText(row.eventName, eventName);
  content.sounds.push_back(row);
}

Tavrin::stcMapData sampleStageRecord(int id, int caption) {
  auto record = zeroedRecord<Tavrin::stcMapData>();
  record.id = id;
  record.captionMotion = caption;
  record.animeFile = id;
  record.stageMask = 1;
  record.zoomMin = 100;
  record.zoomMax = 100;
  // Depths within the screen pass's range (-100 to 100): the background layer farthest.
  for (int i = 0; i < 10; ++i) record.layerDepths[i] = 90 - 10 * i;
  return record;
}

stcMapGimmick samplePlaced(int id, int stage, int x, int y, int layer) {
  auto record = zeroedRecord<stcMapGimmick>();
  record.id = id;
  record.stageId = stage;
  record.layer = layer;
  // Stored negated: the object stands at (x, y).
  record.posX = -x;
  record.posY = -y;
  record.placementKey = -1;
  record.scaleX = 100;
  record.scaleY = 100;
  record.linkGroup = 1;
  return record;
}

int sampleBoxSetId(int stage) { return stage * 100; }

namespace {

// The animated gimmick kind of the stage records.
constexpr std::int32_t kSampleAnimatedKind = 1;
// The floor: motion 13 of the box set, a solid static slab across the whole map whose top is at the
// entry points' height, so the characters land where they start and can walk.
constexpr int kSampleFloorMotion = 13;
constexpr int kSampleFloorHeight = 40;

}  // namespace

stcMapGimmick sampleAnimatedGimmick(int id, int stage, int x, int y, int setId, int motion, int halfWidth,
                                    int halfHeight) {
  stcMapGimmick record = samplePlaced(id, stage, x, y, 3);
  record.kind = kSampleAnimatedKind;
  record.animeId = setId;
  record.animeSeq = motion;
  record.startEnabled = 1;
  record.points[0] = -halfWidth;
  record.points[1] = -halfHeight;
  record.points[2] = halfWidth;
  record.points[3] = halfHeight;
  return record;
}

namespace {

// Box i (0 to 2) of the plain row, moved by (dx, dy) pixels.
stcMapGimmick sampleBox(int stage, int localId, int i, int dx, int dy) {
  return sampleAnimatedGimmick(stage * 10000 + localId, stage, kSampleBoxFirstX + 150 * i + dx, 240 + dy,
                               sampleBoxSetId(stage), 10 + i, 40, 40);
}

}  // namespace

void addSampleBoxRows(std::vector<stcMapGimmick>& records, int stage, int rows) {
  // Rows in threes across the map (the first in the middle), then upwards; past 27 rows they
  // overlap the earlier ones, which is harmless: the further rows' bodies collide with nothing.
  constexpr int kAcross[3] = {0, 450, -450};
  for (int row = 1; row < rows; ++row) {
    const int dx = kAcross[row % 3];
    const int dy = (row / 3) % 9 * 90;
    for (int i = 0; i < 3; ++i) records.push_back(sampleBox(stage, 1000 + 3 * (row - 1) + i, i, dx, dy));
  }
}

std::vector<stcMapGimmick> sampleStageRecords(int stage, int entries) {
  std::vector<stcMapGimmick> records;
  stcMapGimmick rect = samplePlaced(stage * 10000, stage, 0, 0, 3);
  rect.points[0] = -1920;
  rect.points[1] = -1088;
  records.push_back(rect);
  stcMapGimmick background = samplePlaced(stage * 10000 + 1, stage, 0, 0, 0);
  background.animeId = stage;
  background.animeSeq = 0;
  records.push_back(background);
  for (int entry = 0; entry < entries; ++entry) {
    stcMapGimmick girl = samplePlaced((stage * 5000 + entry) * 2 + 2, stage, 300 + 400 * entry, 200, 3);
    girl.color = 1;
    girl.startEnabled = 1;
    records.push_back(girl);
    stcMapGimmick giant = samplePlaced((stage * 5000 + entry) * 2 + 3, stage, 200 + 400 * entry, 200, 3);
    giant.scaleX = -100;
    records.push_back(giant);
  }
  // The plain objects (local ids 10 to 12): boxes in a row standing on the floor inside the first
  // view of entry 0 (world x grows to the left of the screen), beyond stage 101's door. Their
  // bodies collide with nothing unless a stage makes them solid (sampleMakeBoxesSolid).
  for (int i = 0; i < 3; ++i) records.push_back(sampleBox(stage, 10 + i, i, 0, 0));
  stcMapGimmick floor = sampleAnimatedGimmick(stage * 10000 + kSampleFloorLocalId, stage, kSampleFloorWidth / 2,
                                              kSampleFloorTop - kSampleFloorHeight / 2, sampleBoxSetId(stage),
                                              kSampleFloorMotion, kSampleFloorWidth / 2, kSampleFloorHeight / 2);
  floor.friction = 100;
  floor.categoryBits = 1;
  floor.maskBits = 0xffff;
  records.push_back(floor);
  return records;
}

void sampleAddEndWalls(std::vector<stcMapGimmick>& records, int stage) {
  // Each wall stands on its end of the floor, inside the map (the camera shows nothing beyond it),
  // from the floor's bottom up.
  const int y = kSampleFloorTop - kSampleFloorHeight + kSampleWallHeight / 2;
  const struct {
    int localId;
    int x;
  } walls[] = {{kSampleRightWallLocalId, kSampleWallWidth / 2},
               {kSampleLeftWallLocalId, kSampleFloorWidth - kSampleWallWidth / 2}};
  for (const auto& wall : walls) {
    stcMapGimmick record = sampleAnimatedGimmick(stage * 10000 + wall.localId, stage, wall.x, y, sampleBoxSetId(stage),
                                                 kSampleWallMotion, kSampleWallWidth / 2, kSampleWallHeight / 2);
    record.categoryBits = 1;
    record.maskBits = 0xffff;
    records.push_back(record);
  }
}

void sampleMakeBoxesSolid(std::vector<stcMapGimmick>& records, int stage) {
  for (stcMapGimmick& record : records) {
    const int localId = record.id - stage * 10000;
    if (record.stageId != stage || localId < 10 || localId > 12) continue;
    record.categoryBits = 1;
    record.maskBits = 0xffff;
    record.friction = 100;
  }
}

void sampleDrawBoxesBehind(std::vector<stcMapGimmick>& records, int stage) {
  for (stcMapGimmick& record : records) {
    const int localId = record.id - stage * 10000;
    // Nearer things are drawn over farther ones; a gimmick stands at its layer's depth less its
    // offset.
    if (record.stageId == stage && localId >= 10 && localId <= 12) record.depthOffset = -1;
  }
}

std::string sampleSetName(int dataId) {
  char name[16];
  std::snprintf(name, sizeof name, "%06d", dataId);
  return name;
}

MrwSet sampleQuadSet(int dataId, const std::vector<SampleMotion>& motions, float width, float height) {
  MrwSet set;
  set.name = sampleSetName(dataId);
  for (const SampleMotion& motion : motions) {
    MrwSequence sequence;
    sequence.id = static_cast<std::uint16_t>(motion.motion);
    sequence.rootPart = static_cast<std::uint16_t>(set.parts.size());
    sequence.segments = {{0, 0, 0, 0}, {30, motion.lastSegment, 0, 0}};
    set.sequences.push_back(sequence);
    MrwPart part;
    part.tag = "body";
    MrwKey key;
    // A clear motion draws nothing at all (a quad of alpha 0 would still cover what lies behind).
    key.resource = (motion.colour >> 24) == 0 ? -1 : kSampleWhite;
    key.rect[2] = 2;
    key.rect[3] = 2;
    key.x = -width / 2.0f;
    key.y = -height / 2.0f;
    key.scaleX = width / 2.0f * 100.0f;
    key.scaleY = height / 2.0f * 100.0f;
    key.colourAll(motion.colour);
    part.keys.push_back(key);
    set.parts.push_back(part);
  }
  return set;
}

namespace {

// Gives the drawn part at index drawn a sibling hit box of the given size (a part with no
// picture), centred on the object's place.
void sampleAddCentredHitBox(MrwSet& set, std::size_t drawn, const char* tag, int width, int height) {
  MrwKey hit;
  hit.rect[2] = static_cast<std::int16_t>(width);
  hit.rect[3] = static_cast<std::int16_t>(height);
  hit.pivotX = static_cast<float>(width) / 2.0f;
  hit.pivotY = static_cast<float>(height) / 2.0f;
  hit.hitType = 1;
  MrwPart solid;
  solid.tag = tag;
  solid.keys.push_back(hit);
  set.parts[drawn].sibling = static_cast<std::int16_t>(set.parts.size());
  set.parts.push_back(solid);
}

// Adds a solid slab's motion to a box set: a grey-brown quad drawn over a hit box of the same size,
// both centred on the slab's place.
void addSampleSlab(MrwSet& set, int motion, const char* tag, int width, int height) {
  const MrwSet quad =
      sampleQuadSet(0, {{motion, kSampleFloorColour, 0}}, static_cast<float>(width), static_cast<float>(height));
  MrwSequence sequence = quad.sequences.front();
  sequence.rootPart = static_cast<std::uint16_t>(set.parts.size());
  set.parts.push_back(quad.parts.front());
  sampleAddCentredHitBox(set, sequence.rootPart, tag, width, height);
  set.sequences.push_back(sequence);
}

}  // namespace

std::vector<MrwSet> sampleStageSets(int stage) {
  // The background (motion 0): a dark blue sky; the plain objects (motions 10 to 12): an orange, a
  // green and a violet box; and the floor.
  const MrwSet background = sampleQuadSet(stage, {{0, 0xff703010u, 0}}, 1920, 1088);
  MrwSet boxes =
      sampleQuadSet(sampleBoxSetId(stage), {{10, 0xff2080f0u, 0}, {11, 0xff40c040u, 0}, {12, 0xffc040a0u, 0}}, 80, 80);
  // Each box's quad over a hit box of its size.
  for (std::size_t box = 0; box < 3; ++box) sampleAddCentredHitBox(boxes, box, "box", 80, 80);
  addSampleSlab(boxes, kSampleFloorMotion, "floor", kSampleFloorWidth, kSampleFloorHeight);
  addSampleSlab(boxes, kSampleWallMotion, "wall", kSampleWallWidth, kSampleWallHeight);
  return {background, boxes};
}

MrwKey sampleStandingQuad(int width, int height, int lift, std::uint32_t colour) {
  MrwKey key;
  key.resource = kSampleWhite;
  key.rect[2] = 2;
  key.rect[3] = 2;
  key.x = -static_cast<float>(width) / 2.0f;
  key.y = -static_cast<float>(height + lift);
  key.scaleX = static_cast<float>(width) / 2.0f * 100.0f;
  key.scaleY = static_cast<float>(height) / 2.0f * 100.0f;
  key.colourAll(colour);
  return key;
}

MrwKey sampleStandingHitBox(int width, int height, int lift, std::uint8_t hitBit) {
  MrwKey key;
  key.rect[2] = static_cast<std::int16_t>(width);
  key.rect[3] = static_cast<std::int16_t>(height);
  key.pivotX = static_cast<float>(width) / 2.0f;
  key.pivotY = static_cast<float>(height);
  key.y = -static_cast<float>(lift);
  key.hitType = 1;
  key.hitBit = hitBit;
  return key;
}

std::uint16_t sampleAddMovingBox(MrwSet& set, const char* tag, int width, int height, int from, int to, int frames,
                                 std::uint32_t colour, std::uint8_t hitBit) {
  MrwPart picture;
  picture.tag = "body";
  MrwPart hit;
  hit.tag = tag;
  picture.keys.push_back(sampleStandingQuad(width, height, from, colour));
  hit.keys.push_back(sampleStandingHitBox(width, height, from, hitBit));
  if (from != to) {
    // Straight from one key to the next.
    picture.keys.back().lerp = 2;
    hit.keys.back().lerp = 2;
    picture.keys.push_back(sampleStandingQuad(width, height, to, colour));
    hit.keys.push_back(sampleStandingHitBox(width, height, to, hitBit));
    picture.keys.back().frame = static_cast<std::uint32_t>(frames);
    hit.keys.back().frame = static_cast<std::uint32_t>(frames);
  }
  const auto first = static_cast<std::uint16_t>(set.parts.size());
  picture.sibling = static_cast<std::int16_t>(first + 1);
  set.parts.push_back(picture);
  set.parts.push_back(hit);
  return first;
}

MrwSequence sampleEndingSequence(int id, std::uint16_t rootPart, int lastFrame) {
  MrwSequence sequence;
  sequence.id = static_cast<std::uint16_t>(id);
  sequence.rootPart = rootPart;
  sequence.segments = {{0, 0, 0, 0}, {static_cast<std::uint32_t>(lastFrame), 8, 0, 0}};
  return sequence;
}

void sampleSortSequences(MrwSet& set) {
  std::sort(set.sequences.begin(), set.sequences.end(),
            [](const MrwSequence& a, const MrwSequence& b) { return a.id < b.id; });
}

}  // namespace tools
