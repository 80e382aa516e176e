#include "tools/lib/SampleData.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "game/Database.h"
#include "game/framework/SoundManager.h"
#include "tools/lib/CharacterAnimeWriter.h"
#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/GameFontWriter.h"
#include "tools/lib/GimmickRecordWriter.h"
#include "tools/lib/MirrowWriter.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/SampleScripts.h"
#include "tools/lib/SoundBankWriter.h"
#include "tools/lib/TexturePackWriter.h"
#include "tools/lib/TgaWriter.h"

namespace tools {

namespace {

template <class T>
T zeroed() {
  T record;
  std::memset(&record, 0, sizeof record);
  return record;
}

template <std::size_t N>
void copyText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

template <class T>
bool writeTable(const std::string& root, const std::string& name, const std::vector<T>& records) {
  return writeBytesFile(root + "/data/database/" + name, databaseTable(records, false));
}

stcMapData stageRecord(int id, int caption) {
  auto record = zeroed<stcMapData>();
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

stcMapGimmick placed(int id, int stage, int x, int y, int layer) {
  auto record = zeroed<stcMapGimmick>();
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

// The plain objects of a stage (local ids 10 to 12): animated gimmicks that play the motions 10 to 12
// of the stage's box set (data id stage * 100), enabled from the start, in a row standing on the
// floor inside the first view of entry 0 (world x grows to the left of the screen). They have no
// hit areas and collide with nothing.
constexpr std::int32_t kAnimatedGimmickKind = 1;

int boxSetId(int stage) { return stage * 100; }

stcMapGimmick animatedGimmick(int id, int stage, int x, int y, int motion, int halfWidth, int halfHeight) {
  stcMapGimmick record = placed(id, stage, x, y, 3);
  record.kind = kAnimatedGimmickKind;
  record.animeId = boxSetId(stage);
  record.animeSeq = motion;
  record.startEnabled = 1;
  record.points[0] = -halfWidth;
  record.points[1] = -halfHeight;
  record.points[2] = halfWidth;
  record.points[3] = halfHeight;
  return record;
}

// The floor (local id 13, motion 13 of the box set): a solid static slab across the whole map whose
// top is at the entry points' height (y 200), so the characters land where they start and can walk.
constexpr int kFloorMotion = 13;
constexpr int kFloorWidth = 1920;
constexpr int kFloorHeight = 40;
constexpr int kFloorTop = 200;

std::vector<stcMapGimmick> plainObjects(int stage) {
  std::vector<stcMapGimmick> records;
  for (int i = 0; i < 3; ++i) {
    records.push_back(animatedGimmick(stage * 10000 + 10 + i, stage, 560 + 150 * i, 240, 10 + i, 40, 40));
  }
  stcMapGimmick floor = animatedGimmick(stage * 10000 + kFloorMotion, stage, kFloorWidth / 2,
                                        kFloorTop - kFloorHeight / 2, kFloorMotion, kFloorWidth / 2, kFloorHeight / 2);
  floor.friction = 100;
  floor.categoryBits = 1;
  floor.maskBits = 0xffff;
  records.push_back(floor);
  return records;
}

// Stage 101's floor switch and door (see SampleData.h): animated gimmicks of sets of their own
// (data ids stage * 100 + 1 and + 2), coloured so that they animate and count as pressed. The
// switch's one action, started once at set-up, follows its press and drives the door.
constexpr int kSwitchX = 400;
constexpr int kSwitchWidth = 60;
constexpr int kSwitchHeight = 8;
constexpr int kWorkingZone = 5;
constexpr int kDoorX = 470;
constexpr int kDoorWidth = 20;
constexpr int kDoorHeight = 200;
constexpr int kDoorLift = 240;
constexpr int kDoorFrames = 44;
constexpr int kSwitchFrames = 14;
constexpr int kDoorSwitchAction = 103;

int switchSetId(int stage) { return stage * 100 + 1; }
int doorSetId(int stage) { return stage * 100 + 2; }

std::vector<stcMapGimmick> switchAndDoor(int stage) {
  stcMapGimmick button = gimmickRecord(stage, kSampleSwitchLocalId, kAnimatedGimmickKind, kSwitchX, kFloorTop);
  button.animeId = switchSetId(stage);
  button.animeSeq = 1000;
  button.animeSpeed = 100;
  button.invokers[0] = invokerSlot(0);
  button.actions[0] = actionSlot(kDoorSwitchAction, {0});
  button.actions[0].args[0] = kSampleDoorLocalId;
  stcMapGimmick door = gimmickRecord(stage, kSampleDoorLocalId, kAnimatedGimmickKind, kDoorX, kFloorTop);
  door.animeId = doorSetId(stage);
  door.animeSeq = 1000;
  door.animeSpeed = 100;
  return {button, door};
}

// The map rectangle (local id 0) covers 0..1920 x 0..1088; the background (local id 1) plays
// the stage's own animation file; each entry has the girl's and the giant's records; then the plain
// objects.
std::vector<stcMapGimmick> stageRecords(int stage, int entries) {
  std::vector<stcMapGimmick> records;
  stcMapGimmick rect = placed(stage * 10000, stage, 0, 0, 3);
  rect.points[0] = -1920;
  rect.points[1] = -1088;
  records.push_back(rect);
  stcMapGimmick background = placed(stage * 10000 + 1, stage, 0, 0, 0);
  background.animeId = stage;
  background.animeSeq = 0;
  records.push_back(background);
  for (int entry = 0; entry < entries; ++entry) {
    stcMapGimmick girl = placed((stage * 5000 + entry) * 2 + 2, stage, 300 + 400 * entry, 200, 3);
    girl.color = 1;
    girl.startEnabled = 1;
    records.push_back(girl);
    stcMapGimmick giant = placed((stage * 5000 + entry) * 2 + 3, stage, 200 + 400 * entry, 200, 3);
    giant.scaleX = -100;
    records.push_back(giant);
  }
  const std::vector<stcMapGimmick> boxes = plainObjects(stage);
  records.insert(records.end(), boxes.begin(), boxes.end());
  if (stage == kSampleFirstStage) {
    const std::vector<stcMapGimmick> devices = switchAndDoor(stage);
    records.insert(records.end(), devices.begin(), devices.end());
  }
  return records;
}

bool writeDatabase(const std::string& root) {
  std::vector<stcMapData> maps = {stageRecord(kSampleFirstStage, 1100), stageRecord(kSampleSecondStage, 1100)};
  std::vector<stcString> strings;
  const auto addString = [&strings](int id, const std::string& text, int font) {
    auto record = zeroed<stcString>();
    record.id = id;
    copyText(record.text, text);
    record.font = font;
    strings.push_back(record);
  };
  addString(101, "NEW ITEM", 0);
  addString(2003, "00:00:00", 1);
  std::vector<stcFontData> fonts;
  for (int i = 0; i < 3; ++i) {
    auto record = zeroed<stcFontData>();
    record.id = i;
    record.charSpacing = 2;
    record.lineGap = 4;
    fonts.push_back(record);
  }
  auto musicStop = zeroed<stcSeString>();
  musicStop.id = kSeMusicStop;
  copyText(musicStop.eventName, "Stop_BGM");
  std::vector<stcSeString> sounds = {musicStop};
  auto texture = textureRecord(1, 0, 1, "common", "white.tga");
  std::vector<stcTextureData> textures = {texture};

  bool ok = writeTable(root, "Map.dat", maps) && writeTable(root, "Texture.dat", textures) &&
            writeTable(root, "StringList.dat", strings) && writeTable(root, "StringList_En.dat", strings) &&
            writeTable(root, "Font.dat", fonts) && writeTable(root, "StringListSe.dat", sounds);
  // The girl's and the giant's body settings, rows 0 and 2: upright dynamic bodies that stand on the
  // floor.
  std::vector<stcCharaData> charas(4, zeroed<stcCharaData>());
  for (std::size_t i = 0; i < charas.size(); ++i) {
    charas[i].id = static_cast<std::int32_t>(i);
    charas[i].walkSpeed = 240;
    charas[i].fixedRotation = 1;
    charas[i].bodyType = 2;
    charas[i].density = 100;
    charas[i].categoryBits = 1;
    charas[i].maskBits = 0xffff;
  }
  ok = ok && writeTable(root, "Chara.dat", charas);
  // Stage 101 opens with a short event scene.
  ok = ok && writeTable(root, "Demo.dat", std::vector<stcDemoData>{openingEventStage101()});
  for (const SampleScript& script : sampleScripts()) {
    ok = ok && writeBytesFile(root + "/data/" + script.name, Bytes(script.text.begin(), script.text.end()));
  }
  // The remaining tables have no records in this tree.
  ok = ok && writeTable(root, "MapTable.dat", std::vector<stcMapTableData>{}) &&
       writeTable(root, "MapTexture.dat", std::vector<stcMapTexture>{}) &&
       writeTable(root, "CollectionTable.dat", std::vector<stcCollectionTableData>{}) &&
       writeTable(root, "Collection.dat", std::vector<stcCollectionData>{}) &&
       writeTable(root, "CollectionTexture.dat", std::vector<stcCollectionTexture>{}) &&
       writeTable(root, "BlanAttackPattern.dat", std::vector<stcBlanAttackPattern>{}) &&
       writeTable(root, "BlanAttackList.dat", std::vector<stcBlanAttackList>{}) &&
       writeTable(root, "BlanAttackThorn.dat", std::vector<stcBlanAttackThorn>{}) &&
       writeTable(root, "ViolaAttackPattern.dat", std::vector<stcViolaAttackPattern>{}) &&
       writeTable(root, "ViolaAttackList.dat", std::vector<stcViolaAttackList>{}) &&
       writeTable(root, "ViolaAttackThorn.dat", std::vector<stcViolaAttackThorn>{}) &&
       writeTable(root, "ViolaAttackThornPattern.dat", std::vector<stcViolaAttackThornPattern>{}) &&
       writeTable(root, "ViolaAttackBat.dat", std::vector<stcViolaAttackBat>{}) &&
       writeTable(root, "ViolaAttackKnife.dat", std::vector<stcViolaAttackKnife>{}) &&
       writeTable(root, "ViolaAttackKnifePattern.dat", std::vector<stcViolaAttackKnifePattern>{}) &&
       writeTable(root, "ViolaChangeBg.dat", std::vector<stcViolaChangeBg>{}) &&
       writeTable(root, "StringListMap.dat", std::vector<stcMapString>{}) &&
       writeTable(root, "StringListMap_En.dat", std::vector<stcMapString>{}) &&
       writeTable(root, "StringListCollection.dat", std::vector<stcCollectionString>{}) &&
       writeTable(root, "StringListCollection_En.dat", std::vector<stcCollectionString>{}) &&
       writeTable(root, "StringListNote.dat", std::vector<stcNoteString>{}) &&
       writeTable(root, "StringListNote_En.dat", std::vector<stcNoteString>{}) &&
       writeTable(root, "TimeAttack.dat", std::vector<stcTimeAttack>{}) &&
       writeTable(root, "TimeAttackTrophy.dat", std::vector<stcTimeAttackTrophy>{});
  ok = ok && writeStageFile(root, kSampleFirstStage, stageRecords(kSampleFirstStage, 1), false) &&
       writeStageFile(root, kSampleSecondStage, stageRecords(kSampleSecondStage, 2), false);
  return ok;
}

bool writeFonts(const std::string& root) {
  GameFont font;
  font.cellWidth = 16;
  font.cellHeight = 16;
  const std::string characters = "0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ ";
  for (const char c : characters)
    font.glyphs.push_back({std::string(1, c), static_cast<std::uint8_t>(c == ' ' ? 0 : 12)});
  for (int i = 0; i < 3; ++i) {
    if (!writeGameFontFile(root, i, font)) return false;
  }
  return true;
}

bool writeTextures(const std::string& root) {
  TgaImage image;
  image.width = 4;
  image.height = 4;
  image.rows.assign(4 * 4 * 4, 0xff);
  return writeTexturePackFile(root, "common", {{"white.tga", writeTga(image)}});
}

struct stcSampleMotion {
  int motion;
  std::uint32_t colour;  // red lowest
  // The timeline: 8 (end) for a motion that ends at frame 30, 0 for one that goes on.
  std::uint32_t lastSegment;
};

// An animation set as the game's animation objects look it up: named by its data id ("%06d"),
// one sequence per motion, each a single quad of a colour of its own: the bank's white 2 x 2
// texture (resource `white`) scaled to width x height pixels.
MrwSet quadSet(int dataId, const std::vector<stcSampleMotion>& motions, float width, float height, std::int32_t white) {
  MrwSet set;
  char name[16];
  std::snprintf(name, sizeof name, "%06d", dataId);
  set.name = name;
  for (const stcSampleMotion& motion : motions) {
    MrwSequence sequence;
    sequence.id = static_cast<std::uint16_t>(motion.motion);
    sequence.rootPart = static_cast<std::uint16_t>(set.parts.size());
    sequence.segments = {{0, 0, 0, 0}, {30, motion.lastSegment, 0, 0}};
    set.sequences.push_back(sequence);
    MrwPart part;
    part.tag = "body";
    MrwKey key;
    // A clear motion draws nothing at all (a quad of alpha 0 would still cover what lies behind).
    key.resource = (motion.colour >> 24) == 0 ? -1 : white;
    key.rect[2] = 2;
    key.rect[3] = 2;
    // Centred on the object's place.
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

// Adds the floor's motion to a box set: a grey-brown quad drawn over a hit box of the same size
// (a sibling part with no picture), both centred on the floor's place.
void addFloor(MrwSet& set, std::int32_t white) {
  const MrwSet quad = quadSet(0, {{kFloorMotion, 0xff304860u, 0}}, kFloorWidth, kFloorHeight, white);
  MrwSequence sequence = quad.sequences.front();
  sequence.rootPart = static_cast<std::uint16_t>(set.parts.size());
  MrwPart drawn = quad.parts.front();
  drawn.sibling = static_cast<std::int16_t>(set.parts.size() + 1);
  MrwKey hit;
  hit.rect[2] = kFloorWidth;
  hit.rect[3] = kFloorHeight;
  hit.pivotX = kFloorWidth / 2.0f;
  hit.pivotY = kFloorHeight / 2.0f;
  hit.hitType = 1;
  MrwPart solid;
  solid.tag = "floor";
  solid.keys.push_back(hit);
  set.parts.push_back(drawn);
  set.parts.push_back(solid);
  set.sequences.push_back(sequence);
}

// A quad of the bank's white texture, width x height pixels, standing on the object's place
// raised by `lift` pixels.
MrwKey standingQuad(int width, int height, int lift, std::uint32_t colour, std::int32_t white) {
  MrwKey key;
  key.resource = white;
  key.rect[2] = 2;
  key.rect[3] = 2;
  key.x = -static_cast<float>(width) / 2.0f;
  key.y = -static_cast<float>(height + lift);
  key.scaleX = static_cast<float>(width) / 2.0f * 100.0f;
  key.scaleY = static_cast<float>(height) / 2.0f * 100.0f;
  key.colourAll(colour);
  return key;
}

// A hit box width x height pixels standing on the object's place raised by `lift` pixels (hit bit
// 0: solid; any other bit makes it a sensor of that kind).
MrwKey standingHitBox(int width, int height, int lift, std::uint8_t hitBit) {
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

// A picture part and its hit part (siblings) whose keys move from lift `from` at frame 0 to lift
// `to` at frame `frames` (one key when they are equal); the index of the first.
std::uint16_t addMovingBox(MrwSet& set, const char* tag, int width, int height, int from, int to, int frames,
                           std::uint32_t colour, std::uint8_t hitBit, std::int32_t white) {
  MrwPart picture;
  picture.tag = "body";
  MrwPart hit;
  hit.tag = tag;
  picture.keys.push_back(standingQuad(width, height, from, colour, white));
  hit.keys.push_back(standingHitBox(width, height, from, hitBit));
  if (from != to) {
    // Straight from one key to the next.
    picture.keys.back().lerp = 2;
    hit.keys.back().lerp = 2;
    picture.keys.push_back(standingQuad(width, height, to, colour, white));
    hit.keys.push_back(standingHitBox(width, height, to, hitBit));
    picture.keys.back().frame = static_cast<std::uint32_t>(frames);
    hit.keys.back().frame = static_cast<std::uint32_t>(frames);
  }
  const auto first = static_cast<std::uint16_t>(set.parts.size());
  picture.sibling = static_cast<std::int16_t>(first + 1);
  set.parts.push_back(picture);
  set.parts.push_back(hit);
  return first;
}

MrwSequence endingSequence(int id, std::uint16_t rootPart, int lastFrame) {
  MrwSequence sequence;
  sequence.id = static_cast<std::uint16_t>(id);
  sequence.rootPart = rootPart;
  sequence.segments = {{0, 0, 0, 0}, {static_cast<std::uint32_t>(lastFrame), 8, 0, 0}};
  return sequence;
}

// The floor switch: a yellow plate whose working zone is the plate itself, the same in the
// sequences at rest (1000), going down (1010) and coming up (1020); the two moves take 14 frames.
MrwSet switchSet(int stage, std::int32_t white) {
  MrwSet set;
  char name[16];
  std::snprintf(name, sizeof name, "%06d", switchSetId(stage));
  set.name = name;
  const std::uint16_t plate =
      addMovingBox(set, "plate", kSwitchWidth, kSwitchHeight, 0, 0, 0, 0xff20d0f0u, kWorkingZone, white);
  set.sequences = {endingSequence(1000, plate, 30), endingSequence(1010, plate, kSwitchFrames),
                   endingSequence(1020, plate, kSwitchFrames)};
  return set;
}

// The door: a grey slab closed in 1000, sliding up in 1010 and down again in 1020, 44 frames each.
MrwSet doorSet(int stage, std::int32_t white) {
  MrwSet set;
  char name[16];
  std::snprintf(name, sizeof name, "%06d", doorSetId(stage));
  set.name = name;
  constexpr std::uint32_t kGrey = 0xff909090u;
  const std::uint16_t closed = addMovingBox(set, "door", kDoorWidth, kDoorHeight, 0, 0, 0, kGrey, 0, white);
  const std::uint16_t opening =
      addMovingBox(set, "door", kDoorWidth, kDoorHeight, 0, kDoorLift, kDoorFrames, kGrey, 0, white);
  const std::uint16_t closing =
      addMovingBox(set, "door", kDoorWidth, kDoorHeight, kDoorLift, 0, kDoorFrames, kGrey, 0, white);
  set.sequences = {endingSequence(1000, closed, kDoorFrames), endingSequence(1010, opening, kDoorFrames),
                   endingSequence(1020, closing, kDoorFrames)};
  return set;
}

bool writeBank(const std::string& root, int file, const std::vector<MrwSet>& sets) {
  MrwBank bank;
  for (const MrwSet& set : sets) bank.add(set);
  MrwTexture white;
  white.name = "white";
  white.width = white.height = 2;
  white.data.assign(16, 255);
  bank.addTexture(white);
  return writeBytesFile(root + "/data/anime/" + std::to_string(file) + ".mrw", writeMrw(bank));
}

bool writeAnimationBanks(const std::string& root) {
  constexpr std::uint32_t kClear = 0x00000000u;
  constexpr std::uint32_t kEnd = 8;
  // The screen animations of the stage (overlay, second overlay, colour-mode marker, frame, area
  // caption), all clear but the marker, a small white square, and the map's screen mark, a small
  // yellow one.
  const std::vector<MrwSet> screen = {
      quadSet(10000, {{1000, kClear, 0}, {1010, kClear, 0}, {1100, kClear, 0}}, 960, 544, 5),
      quadSet(10400, {{1000, kClear, 0}, {1700, 0xffffffffu, 0}, {1701, 0xff8080ffu, 0}}, 24, 24, 5),
      quadSet(10600, {{1000, kClear, 0}}, 960, 544, 5),
      quadSet(10700, {{0, kClear, 0}, {1100, kClear, 0}, {1200, kClear, 0}}, 960, 544, 5),
      quadSet(162200, {{1000, 0xff00ffffu, 0}}, 32, 32, 5)};
  // The loading overlay runs its three opening motions to their ends, then stays at 1000.
  const std::vector<MrwSet> overlay = {
      quadSet(10200, {{100, 0xff000000u, kEnd}, {200, 0xff000000u, kEnd}, {300, 0xff000000u, kEnd}, {1000, kClear, 0}},
              960, 544, 1)};
  // The loading and saving marks, and the effects every stage keeps loaded.
  const std::vector<MrwSet> marks = {quadSet(209900, {{1000, kClear, 0}}, 32, 32, 3),
                                     quadSet(209901, {{1000, 0xffffffffu, 0}}, 32, 32, 3),
                                     quadSet(209905, {{1000, kClear, 0}}, 32, 32, 3)};
  // The characters' shared animation file: the girl's two entries and the giant's.
  const std::vector<MrwSet> characters = {characterAnimeSet(0, "000100"), characterAnimeSet(0, "000110"),
                                          characterAnimeSet(1, "000200"), characterAnimeSet(1, "000210")};
  if (!writeBank(root, 10000, screen) || !writeBank(root, 20000, overlay) || !writeBank(root, 200000, marks) ||
      !writeBank(root, 100, characters))
    return false;
  for (const int stage : {kSampleFirstStage, kSampleSecondStage}) {
    // The bank's resources are its sets, then its white texture: stage 101 has two sets more
    // (the floor switch and the door).
    const bool devices = stage == kSampleFirstStage;
    const std::int32_t white = devices ? 4 : 2;
    // The background (motion 0): a dark blue sky; the plain objects (motions 10 to 12): an
    // orange, a green and a violet box.
    const MrwSet background = quadSet(stage, {{0, 0xff703010u, 0}}, 1920, 1088, white);
    MrwSet boxes =
        quadSet(boxSetId(stage), {{10, 0xff2080f0u, 0}, {11, 0xff40c040u, 0}, {12, 0xffc040a0u, 0}}, 80, 80, white);
    addFloor(boxes, white);
    std::vector<MrwSet> sets = {background, boxes};
    if (devices) {
      sets.push_back(switchSet(stage, white));
      sets.push_back(doorSet(stage, white));
    }
    if (!writeBank(root, stage, sets)) return false;
  }
  return true;
}

bool writeSoundBanks(const std::string& root) {
  SineTone tone;
  tone.frames = 22050;
  tone.frequency = 220.0;
  tone.amplitude = 0.2;
  const std::vector<std::uint8_t> music = encodeSineOgg(tone);
  for (const std::string& name : clsSoundManager::bankNames()) {
    BankContent bank;
    bank.name = name;
    if (name.rfind("Stage_", 0) == 0 || name == "HotaruBGM.bnk") {
      std::string area = name.substr(6, name.size() - 6 - 4);
      bank.media.push_back(music);
      bank.cues.push_back({"BGM_Stage_" + area, platform::sound::CueKind::Event, {playAction(0, 0.5f)}});
    }
    if (name == "Common.bnk") {
      bank.cues.push_back(
          {"Stop_BGM", platform::sound::CueKind::Event, {stopAction(platform::sound::StopScope::Music, 500)}});
    }
    if (!writeBytesFile(root + "/" + clsSoundManager::kBankFolder + name, encodeSoundBankFile(bank))) return false;
  }
  return true;
}

}  // namespace

bool writeSampleDataTree(const std::string& root, std::string& error) {
  try {
    if (!writeDatabase(root)) {
      error = "the database tables or stage files could not be written";
      return false;
    }
    if (!writeFonts(root) || !writeTextures(root)) {
      error = "the fonts or the texture pack could not be written";
      return false;
    }
    if (!writeAnimationBanks(root)) {
      error = "the animation banks could not be written";
      return false;
    }
    if (!writeSoundBanks(root)) {
      error = "the sound banks could not be written";
      return false;
    }
  } catch (const std::exception& fault) {
    error = fault.what();
    return false;
  }
  return true;
}

}  // namespace tools
