// The base part of the sample tree: the screen animations and marks, the characters, the common
// tables, and stages 101 (with its floor switch and door) and 102.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/framework/SoundManager.h"
#include "game/world/particle/ParticleManager.h"
#include "tools/lib/CharacterAnimeWriter.h"
#include "tools/lib/GimmickRecordWriter.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleFont.h"
#include "tools/lib/TexturePackWriter.h"
#include "tools/lib/TgaWriter.h"

namespace tools {

namespace {

// Stage 101's floor switch and door (see SampleData.h): animated gimmicks of sets of their own
// (data ids stage * 100 + 1 and + 2), coloured so that they animate and count as pressed. The
// switch's one action, started once at set-up, follows its press and drives the door.
constexpr int kBaseSwitchX = 400;
constexpr int kBaseSwitchWidth = 60;
constexpr int kBaseSwitchHeight = 8;
constexpr int kBaseWorkingZone = 5;
constexpr int kBaseDoorX = 470;
constexpr int kBaseDoorWidth = 20;
constexpr int kBaseDoorHeight = 200;
constexpr int kBaseDoorLift = 240;
constexpr int kBaseDoorFrames = 44;
constexpr int kBaseSwitchFrames = 14;
constexpr int kBaseDoorSwitchAction = 103;
constexpr std::int32_t kBaseAnimatedKind = 1;

int baseSwitchSetId(int stage) { return stage * 100 + 1; }
int baseDoorSetId(int stage) { return stage * 100 + 2; }

std::vector<stcMapGimmick> baseSwitchAndDoor(int stage) {
  stcMapGimmick button = gimmickRecord(stage, kSampleSwitchLocalId, kBaseAnimatedKind, kBaseSwitchX, kSampleFloorTop);
  button.animeId = baseSwitchSetId(stage);
  button.animeSeq = 1000;
  button.animeSpeed = 100;
  // Its working zone has a hit kind, which the girl's reach would take for something to exchange
  // colour with (shown as her target; its colour is what makes it work): it is out of her reach,
  // and of the giant's.
  button.maskBits = 0xffff & ~(kSampleGirlReachCategory | kSampleGiantReachCategory);
  button.invokers[0] = invokerSlot(0);
  button.actions[0] = actionSlot(kBaseDoorSwitchAction, {0});
  button.actions[0].args[0] = kSampleDoorLocalId;
  stcMapGimmick door = gimmickRecord(stage, kSampleDoorLocalId, kBaseAnimatedKind, kBaseDoorX, kSampleFloorTop);
  door.animeId = baseDoorSetId(stage);
  door.animeSeq = 1000;
  door.animeSpeed = 100;
  return {button, door};
}

// The floor switch: a yellow plate whose working zone is the plate itself, the same in the
// sequences at rest (1000), going down (1010) and coming up (1020); the two moves take 14 frames.
MrwSet baseSwitchSet(int stage) {
  MrwSet set;
  set.name = sampleSetName(baseSwitchSetId(stage));
  const std::uint16_t plate =
      sampleAddMovingBox(set, "plate", kBaseSwitchWidth, kBaseSwitchHeight, 0, 0, 0, 0xff20d0f0u, kBaseWorkingZone);
  set.sequences = {sampleEndingSequence(1000, plate, 30), sampleEndingSequence(1010, plate, kBaseSwitchFrames),
                   sampleEndingSequence(1020, plate, kBaseSwitchFrames)};
  return set;
}

// Gives the moving box whose first part is at first a sound key at frame 0 (a part tagged "SE"
// beside its picture and hit box), so that the move is heard as it starts.
void baseAddSoundKey(MrwSet& set, std::uint16_t first, int sound) {
  MrwPart key;
  key.tag = "SE";
  key.keys.emplace_back();
  key.keys.back().switchSel = static_cast<std::int16_t>(sound);
  set.parts[first + 1u].sibling = static_cast<std::int16_t>(set.parts.size());
  set.parts.push_back(key);
}

// The door: a grey slab closed in 1000, sliding up in 1010 and down again in 1020, 44 frames each,
// each slide with its sound.
MrwSet baseDoorSet(int stage) {
  MrwSet set;
  set.name = sampleSetName(baseDoorSetId(stage));
  constexpr std::uint32_t kGrey = 0xff909090u;
  const std::uint16_t closed = sampleAddMovingBox(set, "door", kBaseDoorWidth, kBaseDoorHeight, 0, 0, 0, kGrey, 0);
  const std::uint16_t opening =
      sampleAddMovingBox(set, "door", kBaseDoorWidth, kBaseDoorHeight, 0, kBaseDoorLift, kBaseDoorFrames, kGrey, 0);
  baseAddSoundKey(set, opening, kSampleDoorSound);
  const std::uint16_t closing =
      sampleAddMovingBox(set, "door", kBaseDoorWidth, kBaseDoorHeight, kBaseDoorLift, 0, kBaseDoorFrames, kGrey, 0);
  baseAddSoundKey(set, closing, kSampleDoorSound);
  set.sequences = {sampleEndingSequence(1000, closed, kBaseDoorFrames),
                   sampleEndingSequence(1010, opening, kBaseDoorFrames),
                   sampleEndingSequence(1020, closing, kBaseDoorFrames)};
  return set;
}

void addBaseTables(SampleContent& content) {
  for (int i = 0; i < 3; ++i) {
    auto record = zeroedRecord<Tavrin::stcFontData>();
    record.id = i;
    record.charSpacing = sampleFontLayout(i).spacing;
    record.lineGap = 4;
    content.fonts.push_back(record);
  }
  // The stop entry stops what plays on the object it is posted on: the stage posts it on the
  // global object, where the music plays, and the characters, the lifted objects, the machines and
  // the menu on their own objects to cut their effects short, which leaves the music playing.
  addSampleSoundRow(content, Tavrin::kSeMusicStop, kSampleStopEvent);
  content.textures.push_back(textureRecord(1, 0, 1, "common", "white.tga"));
  // The particles' textures (the characters' is the first of them): plain white, loaded with the
  // stage.
  for (const int number : Tavrin::clsParticleManager::kTextureNumbers)
    content.textures.push_back(textureRecord(number, 0, number, "common", "white.tga"));
  TgaImage image;
  image.width = 4;
  image.height = 4;
  image.rows.assign(4 * 4 * 4, 0xff);
  content.commonTextures.push_back({"white.tga", writeTga(image)});
  // The girl's and the giant's body settings: upright dynamic bodies that stand on the floor, with
  // the grip of a foot on it: a character bumped while standing stops where the bump leaves it
  // instead of sliding on. The characters read rows 0 (the girl) and 2 (the giant); a miss's end
  // gives each its collision bits back from rows 0 and 1; row 3 is the giant's too.
  for (int i = 0; i < 4; ++i) {
    auto record = zeroedRecord<Tavrin::stcCharaData>();
    record.id = i;
    record.walkSpeed = 240;
    record.fixedRotation = 1;
    record.bodyType = 2;
    record.density = 100;
    record.friction = 60;
    const bool girl = i == 0;
    record.categoryBits = girl ? kSampleGirlCategory : kSampleGiantCategory;
    record.maskBits = girl ? kSampleGirlMask : kSampleGiantMask;
    content.charas.push_back(record);
  }
  // Stage 101 opens with a short event scene; every colour exchange plays one.
  content.demos.push_back(openingEventStage101());
  content.demos.push_back(colourExchangeEvent());
  // Every stage's misses restart it through the miss events, which show their skip prompt.
  const std::vector<Tavrin::stcDemoData> misses = missEvents();
  content.demos.insert(content.demos.end(), misses.begin(), misses.end());
  addSampleString(content, 100, "SKIP", kSampleTextFont);
  for (const SampleScript& script : sampleScripts()) content.scripts.push_back(script);
}

void addBaseStages(SampleContent& content) {
  for (const int stage : {kSampleFirstStage, kSampleSecondStage}) {
    content.maps.push_back(sampleStageRecord(stage, 1100));
    const bool devices = stage == kSampleFirstStage;
    std::vector<stcMapGimmick> records = sampleStageRecords(stage, devices ? 1 : 2);
    sampleMakeBoxesSolid(records, stage);
    sampleAddEndWalls(records, stage);
    std::vector<MrwSet> sets = sampleStageSets(stage);
    if (devices) {
      const std::vector<stcMapGimmick> switchAndDoor = baseSwitchAndDoor(stage);
      records.insert(records.end(), switchAndDoor.begin(), switchAndDoor.end());
      sets.push_back(baseSwitchSet(stage));
      sets.push_back(baseDoorSet(stage));
    }
    content.stages[stage] = records;
    content.banks[stage] = sets;
  }
}

// Makes a motion of a quad set a flash: it shows for `shown` frames, fades out over `fading` more
// and ends there, drawing nothing.
void baseFlashMotion(MrwSet& set, int motion, std::uint32_t shown, std::uint32_t fading) {
  for (MrwSequence& sequence : set.sequences) {
    if (sequence.id != motion) continue;
    std::vector<MrwKey>& keys = set.parts[sequence.rootPart].keys;
    MrwKey key = keys.front();
    key.lerp = 2;
    keys = {key, key, key};
    keys[1].frame = shown;
    keys[2].frame = shown + fading;
    for (std::uint32_t& corner : keys[2].colour) corner &= 0x00FFFFFFu;
    sequence.segments = {{0, 0, 0, 0}, {shown + fading, 8, 0, 0}};
  }
}

void addBaseAnimations(SampleContent& content) {
  constexpr std::uint32_t kClear = 0x00000000u;
  constexpr std::uint32_t kEnd = 8;
  // The screen animations of the stage (overlay, second overlay, colour-mode marker, frame, area
  // caption), all clear but the marker, a small white square, and the map's screen mark, a small
  // yellow one. The stage shows the marker from its start and starts it again as the colour mode
  // begins: it flashes over the girl for a second and is gone. The characters' markers join the
  // marker's set later (addSampleSpawner).
  MrwSet marks = sampleQuadSet(10400, {{1700, 0xffffffffu, 0}, {1701, 0xff8080ffu, 0}}, 24, 24);
  for (const int motion : {1700, 1701}) baseFlashMotion(marks, motion, 45, 15);
  content.banks[10000] = {sampleQuadSet(10000, {{1000, kClear, 0}, {1010, kClear, 0}, {1100, kClear, 0}}, 960, 544),
                          marks, sampleQuadSet(10600, {{1000, kClear, 0}}, 960, 544),
                          sampleQuadSet(10700, {{0, kClear, 0}, {1100, kClear, 0}, {1200, kClear, 0}}, 960, 544),
                          sampleQuadSet(162200, {{1000, 0xff00ffffu, 0}}, 32, 32)};
  // The loading overlay runs its three opening motions to their ends, then stays at 1000.
  content.banks[20000] = {sampleQuadSet(
      10200, {{100, 0xff000000u, kEnd}, {200, 0xff000000u, kEnd}, {300, 0xff000000u, kEnd}, {1000, kClear, 0}}, 960,
      544)};
  // The loading and saving marks, and the effects every stage keeps loaded. The boss's effects are
  // clear: her strikes' (1500, 1600) end after a second, her slowdown's and aura's (1700, 1800) last
  // until she stops them.
  content.banks[200000] = {
      sampleQuadSet(209900, {{1000, kClear, 0}}, 32, 32), sampleQuadSet(209901, {{1000, 0xffffffffu, 0}}, 32, 32),
      sampleQuadSet(
          209905, {{1000, kClear, 0}, {1500, kClear, kEnd}, {1600, kClear, kEnd}, {1700, kClear, 0}, {1800, kClear, 0}},
          32, 32)};
}

// The effects the characters, the stage's devices and the menu post, each a short tone of its own
// pitch on the effects volume.
struct BaseEffect {
  int id;
  const char* event;
  double frequency;
};
constexpr BaseEffect kBaseEffects[] = {
    {12, "SE_Slide", 300.0},
    {13, "SE_Girl_Jump", 660.0},
    {14, "SE_Girl_Jump_Run", 700.0},
    {19, "SE_Giant_Control", 392.0},
    {20, "SE_Girl_Control", 784.0},
    {28, "SE_Giant_Jump", 330.0},
    {29, "SE_Giant_Jump_Run", 350.0},
    {30, "SE_Land_Stone", 180.0},
    {47, "SE_Lift_Material", 500.0},
    {61, "SE_Spray", 900.0},
    {91, "SE_Switch", 1000.0},
    {100, "SE_Deadly", 150.0},
    {123, "SE_Land_Wood", 240.0},
    {132, "SE_Look", 850.0},
    {kCharacterFootstepSound, "SE_Footstep", 260.0},
    {kSampleDoorSound, "SE_Door", 1800.0},
    {108, "Menu_Open", 1200.0},
    {109, "Menu_Close", 1100.0},
    {110, "Menu_Cursor", 1500.0},
    {111, "Menu_Decide", 1320.0},
    {112, "Menu_Cancel", 990.0},
    {21, "SE_Lift_Heavy", 420.0},
    {22, "SE_Aim_Heavy", 440.0},
    {23, "SE_Throw_Heavy", 460.0},
    {24, "SE_Lift", 520.0},
    {25, "SE_Aim", 540.0},
    {26, "SE_Throw", 560.0},
    {33, "SE_Release_Heavy", 480.0},
    {34, "SE_Release", 580.0},
    // The girl's colour: charging to take or to give it, the exchange, and her voice as she charges.
    {8, "SE_Color_Charge_Take", 620.0},
    {9, "SE_Color_Take", 640.0},
    {10, "SE_Color_Charge_Give", 720.0},
    {11, "SE_Color_Give", 740.0},
    {295, "SE_Girl_Voice_Give", 880.0},
    {296, "SE_Girl_Voice_Take", 830.0},
    // The girl takes a book (or another item) and puts it down; a bookshelf takes a book, has it in
    // place, or takes another item.
    {69, "SE_Book_Take", 1040.0},
    {139, "SE_Item_Take", 1060.0},
    {137, "SE_Book_Drop", 960.0},
    {140, "SE_Item_Drop", 980.0},
    {138, "SE_Shelf_Place_Book", 1240.0},
    {68, "SE_Shelf_Placed", 1400.0},
    {56, "SE_Shelf_Place_Item", 1280.0},
};

void addBaseSounds(SampleContent& content) {
  // The stage music: a low tone looped for as long as the stage plays, on the music volume.
  SineTone tone;
  tone.frames = 22050;
  tone.frequency = 220.0;
  tone.amplitude = 0.2;
  const std::vector<std::uint8_t> music = encodeSineOgg(tone);
  for (const std::string& name : Tavrin::clsSoundManager::bankNames()) {
    BankContent& bank = content.soundBanks[name];
    bank.name = name;
    if (name.rfind("Stage_", 0) == 0 || name == "HotaruBGM.bnk") {
      std::string area = name.substr(6, name.size() - 6 - 4);
      const auto media = static_cast<std::uint32_t>(bank.media.size());
      bank.media.push_back(music);
      bank.cues.push_back({"BGM_Stage_" + area,
                           platform::sound::CueKind::Event,
                           {playAction(media, 0.5f, platform::sound::kActionLoop, 0, "BGM_Volume")}});
    }
    if (name == "Common.bnk") {
      bank.cues.push_back(
          {kSampleStopEvent, platform::sound::CueKind::Event, {stopAction(platform::sound::StopScope::Object, 500)}});
      for (const BaseEffect& effect : kBaseEffects) {
        SineTone blip;
        blip.frames = 6615;  // 0.15 s
        blip.frequency = effect.frequency;
        blip.amplitude = 0.3;
        const auto media = static_cast<std::uint32_t>(bank.media.size());
        bank.media.push_back(encodeSineOgg(blip));
        bank.cues.push_back(
            {effect.event, platform::sound::CueKind::Event, {playAction(media, 1.0f, 0, 0, "SFX_Volume")}});
        addSampleSoundRow(content, effect.id, effect.event);
      }
    }
  }
}

}  // namespace

void addSampleBase(SampleContent& content) {
  addBaseTables(content);
  addBaseStages(content);
  addBaseAnimations(content);
  addBaseSounds(content);
}

namespace {

// The player action that has the girl take an item, and its kind for an item she holds.
constexpr std::int32_t kBasePlayerAction = 2;
constexpr std::int32_t kBaseHoldItemAction = 700;

// The set of an animation (data id) in any bank of the content; null when none has it.
const MrwSet* findSampleSet(const SampleContent& content, int dataId) {
  const std::string name = sampleSetName(dataId);
  for (const auto& [file, sets] : content.banks) {
    const auto own = std::find_if(sets.begin(), sets.end(), [&name](const MrwSet& set) { return set.name == name; });
    if (own != sets.end()) return &*own;
  }
  return nullptr;
}

}  // namespace

void addSampleCharacterBank(SampleContent& content) {
  // The gimmicks the giant can picture in his hands: lift type 1 or kind 6, each animation once.
  std::vector<CarriedPicture> carried;
  std::set<int> pictured;
  for (const auto& [stage, records] : content.stages) {
    for (const stcMapGimmick& record : records) {
      // The record is packed: its fields are read by value.
      const int animeId = record.animeId;
      const auto named = content.carriedMotions.find(animeId);
      const int motion = named != content.carriedMotions.end() ? named->second : record.animeSeq;
      if ((record.bodyType != 1 && record.kind != 6) || !pictured.insert(animeId).second) continue;
      if (const MrwSet* own = findSampleSet(content, animeId))
        carried.push_back(carriedGimmickPicture(*own, motion, animeId));
    }
  }
  // The items the girl can take and hold (a player action of the book kind); the held items' set
  // keeps the first of each motion it shows.
  std::vector<HeldItem> held;
  for (const auto& [stage, records] : content.stages) {
    for (const stcMapGimmick& record : records) {
      const int animeId = record.animeId;
      bool item = false;
      for (int i = 0; i < stcMapGimmick::ACTION_MAX; ++i) {
        const std::int32_t type = record.actions[i].type;
        const std::int32_t kind = record.actions[i].args[0];
        item = item || (type == kBasePlayerAction && kind == kBaseHoldItemAction);
      }
      if (!item) continue;
      if (const MrwSet* own = findSampleSet(content, animeId)) held.push_back({*own, record.animeSeq});
    }
  }
  // The characters' shared animation file: the girl's two entries and the giant's.
  CharacterBank characters = characterBank({{0, "000100"}, {0, "000110"}, {1, "000200"}, {1, "000210"}}, carried, held);
  content.banks[100] = std::move(characters.sets);
  content.bankGroups[100] = std::move(characters.groups);
}

}  // namespace tools
