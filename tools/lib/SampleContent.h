#pragma once
// The sample data tree is gathered from parts before it is written: the base part (the screens,
// the characters, stages 101 and 102) and one file per further stage, each adding its database
// rows, stage records, animation sets, scripts and sound cues to one SampleContent. A new part is a
// function of its own file, named in sampleContributions().
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/Database.h"
#include "game/MapGimmickRecord.h"
#include "tools/lib/MirrowWriter.h"
#include "tools/lib/SampleScripts.h"
#include "tools/lib/SoundBankWriter.h"
#include "tools/lib/TexturePackWriter.h"

namespace tools {

using Tavrin::stcMapGimmick;

// Everything the tree holds. The string tables are written in both languages.
struct SampleContent {
  std::vector<Tavrin::stcMapData> maps;
  std::vector<Tavrin::stcTextureData> textures;
  std::vector<Tavrin::stcString> strings;
  std::vector<Tavrin::stcFontData> fonts;
  std::vector<Tavrin::stcSeString> sounds;
  std::vector<Tavrin::stcCharaData> charas;
  std::vector<Tavrin::stcDemoData> demos;
  std::vector<Tavrin::stcMapTableData> mapTable;
  std::vector<Tavrin::stcMapTexture> mapTextures;
  std::vector<Tavrin::stcCollectionTableData> collectionTable;
  std::vector<Tavrin::stcCollectionData> collections;
  std::vector<Tavrin::stcCollectionTexture> collectionTextures;
  std::vector<Tavrin::stcBlanAttackPattern> blanPatterns;
  std::vector<Tavrin::stcBlanAttackList> blanLists;
  std::vector<Tavrin::stcBlanAttackThorn> blanThorns;
  std::vector<Tavrin::stcViolaAttackPattern> violaPatterns;
  std::vector<Tavrin::stcViolaAttackList> violaLists;
  std::vector<Tavrin::stcViolaAttackThorn> violaThorns;
  std::vector<Tavrin::stcViolaAttackThornPattern> violaThornPatterns;
  std::vector<Tavrin::stcViolaAttackBat> violaBats;
  std::vector<Tavrin::stcViolaAttackKnife> violaKnives;
  std::vector<Tavrin::stcViolaAttackKnifePattern> violaKnifePatterns;
  std::vector<Tavrin::stcViolaChangeBg> violaBackgrounds;
  std::vector<Tavrin::stcMapString> mapStrings;
  std::vector<Tavrin::stcCollectionString> collectionStrings;
  std::vector<Tavrin::stcNoteString> noteStrings;
  std::vector<Tavrin::stcTimeAttack> timeAttacks;
  std::vector<Tavrin::stcTimeAttackTrophy> timeAttackTrophies;
  // Stage number -> its gimmick records, written as the stage's file.
  std::map<int, std::vector<stcMapGimmick>> stages;
  // Animation file number -> its sets; every bank also gets the white texture (see kSampleWhite).
  std::map<int, std::vector<MrwSet>> banks;
  // Animation set id -> the motion of that set the giant shows in his hands while he carries a
  // gimmick of it (addSampleCharacterBank); without one, its record's first motion.
  std::map<int, int> carriedMotions;
  // Animation file number -> the group tables of its bank, resources after every set.
  std::map<int, std::vector<MrwGroup>> bankGroups;
  // Animation file number -> textures of its bank after the white one, found by their names, or
  // named in keys by sampleBankTexture(n) (the n-th of them).
  std::map<int, std::vector<MrwTexture>> bankTextures;
  // Members of the texture pack "common".
  std::vector<TexturePackMember> commonTextures;
  // Event scripts under "data/".
  std::vector<SampleScript> scripts;
  // Sound bank file name -> cues and media added to that bank (a cue's media index counts within
  // the bank's own media list).
  std::map<std::string, BankContent> soundBanks;
};

using SampleContribution = void (*)(SampleContent&);

// The parts of the tree, in the order they are gathered.
const std::vector<SampleContribution>& sampleContributions();

// The base part: the screens and marks, the characters, the common tables, stages 101 and 102.
void addSampleBase(SampleContent& content);
// Stage 104: platforms, a pipe, a cart, texture gimmicks and a slime spawner (SamplePlatforms.h).
void addSamplePlatforms(SampleContent& content);
// Stage 108: the boss Viola, her projectiles, tables and events.
void addSampleViola(SampleContent& content);
// The pause menu: its sprites and picture sheets, texts, map and collection tables and sounds.
void addSampleMenu(SampleContent& content);
// Stage 103: object spawners, books and a bookshelf, and the memory scene of stage 109.
void addSampleSpawner(SampleContent& content);
// The boss stage 107 (SampleBlan.h).
void addSampleBlan(SampleContent& content);
// Stage 105: hazards and machines (SampleHazards.h).
void addSampleHazards(SampleContent& content);
// Stage 106: creatures, plants and enemies (SampleCreatures.h).
void addSampleCreatures(SampleContent& content);

// ---- Building blocks shared by the parts ----

template <class T>
T zeroedRecord() {
  T record;
  std::memset(&record, 0, sizeof record);
  return record;
}

template <std::size_t N>
void copySampleText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Adds a text of the given font to the string table.
void addSampleString(SampleContent& content, int id, const std::string& text, int font);
// Adds a row of the sound table naming its event, unless a part gathered earlier has a row of that
// id (rows are shared: the first part that needs one names it).
void addSampleSoundRow(SampleContent& content, int id, const std::string& eventName);

// A stage's map record: its own animation file (the stage number), zoom 1, layer depths within the
// screen pass's range with the background farthest.
Tavrin::stcMapData sampleStageRecord(int id, int caption);

// A record standing at (x, y) on a layer, unscaled, in link group 1, with nothing else set.
stcMapGimmick samplePlaced(int id, int stage, int x, int y, int layer);

// The standard frame of a sample stage: the map rectangle (local id 0, 0..1920 x 0..1088), the
// background (local id 1, the stage's own animation file, motion 0), the entries (the girl and the
// giant, 400 pixels apart), the three boxes (local ids 10 to 12, motions 10 to 12 of the box set)
// and the floor (local id 13, top at y 200). The matching sets come from sampleStageSets.
std::vector<stcMapGimmick> sampleStageRecords(int stage, int entries);

// Makes the three boxes of the stage frame in records solid: their bodies then stop the
// characters and whatever is thrown at them.
void sampleMakeBoxesSolid(std::vector<stcMapGimmick>& records, int stage);

// Draws the three boxes of the stage frame in records behind everything else on the stage's layer
// (a depth a little farther than its own): on a stage where everything passes through them, what
// stands where one of them stands is seen in front of it, where it acts.
void sampleDrawBoxesBehind(std::vector<stcMapGimmick>& records, int stage);

// Adds a wall on each end of the stage frame's floor (local ids kSampleRightWallLocalId, from x 0,
// the right end on the screen, and kSampleLeftWallLocalId up to x 1920, each kSampleWallWidth
// wide): solid slabs of the floor's colour from its bottom up, so that the room's ends are seen and
// a character walking to one stops there instead of falling out of the map.
void sampleAddEndWalls(std::vector<stcMapGimmick>& records, int stage);

// Adds rows 2 to `rows` of the stage frame's three plain boxes to its records: each row is the
// first one moved across and up the map (local ids from 1000 on, three per row).
void addSampleBoxRows(std::vector<stcMapGimmick>& records, int stage, int rows);

// The characters' shared animation file, once every stage is gathered: the girl's and the giant's
// sets, and the pictures of what he carries (the girl, and every gimmick of the stages he can
// lift, drawn by its own set).
void addSampleCharacterBank(SampleContent& content);

// The sets of a standard stage frame: the background (a dark blue sky) and the box set with the floor
// and the end walls.
std::vector<MrwSet> sampleStageSets(int stage);

// The data id of a stage's box set, and of its further sets (stage * 100 + n, n >= 1).
int sampleBoxSetId(int stage);

// The floor of the standard stage frame (local id kSampleFloorLocalId), and the colour it and the
// end walls are drawn in.
constexpr int kSampleFloorTop = 200;
constexpr int kSampleFloorWidth = 1920;
constexpr int kSampleFloorLocalId = 13;
constexpr std::uint32_t kSampleFloorColour = 0xff304860u;
// The end walls (sampleAddEndWalls): motion 14 of the box set.
constexpr int kSampleRightWallLocalId = 16;
constexpr int kSampleLeftWallLocalId = 17;
constexpr int kSampleWallMotion = 14;
constexpr int kSampleWallWidth = 12;
constexpr int kSampleWallHeight = 640;
// The characters' collision bits (their Chara rows). Both carry bit 2, which makes their bodies
// keep the characters' own time (they slow down together when that time is slowed, the rest of the
// world going on at its pace); the girl also has a bit of her own. Neither mask holds bit 2, the
// category of the characters' own ground and free-space rays too, so neither meets the other (the
// two walk and fall through each other, and neither shoves the other along onto a lift or into a
// flytrap) and neither counts as ground under the other. The floors are category 1. What must meet
// both characters names kSampleCharactersMask in its mask (the floors' 0xffff holds it), what must
// meet the girl alone her bit; the giant's reach (0x200) and hers (0x100) are in both masks: he
// lifts her.
constexpr std::int32_t kSampleSolidCategory = 0x0001;
constexpr std::int32_t kSampleCharacterCategory = 0x0002;
constexpr std::int32_t kSampleGiantCategory = kSampleCharacterCategory;
constexpr std::int32_t kSampleGirlCategory = 0x8000 | kSampleCharacterCategory;
constexpr std::int32_t kSampleRayCategory = kSampleCharacterCategory;
constexpr std::int32_t kSampleGirlMask = 0xffff & ~kSampleRayCategory;
constexpr std::int32_t kSampleGiantMask = 0xffff & ~(kSampleRayCategory | kSampleGirlCategory);
// The categories of the characters' reach (their follower bodies): what the girl's colour and the
// giant's lift find.
constexpr std::int32_t kSampleGirlReachCategory = 0x0100;
constexpr std::int32_t kSampleGiantReachCategory = 0x0200;
// Both characters and the floors: the mask of what meets the characters and the floor only.
constexpr std::int32_t kSampleCharactersMask = kSampleSolidCategory | kSampleGiantCategory | kSampleGirlCategory;
// The centre x of the first of the three plain boxes (the others 150 and 300 further), far enough
// beyond stage 101's door (x 470) for the girl to stand clear of it on the far side.
constexpr int kSampleBoxFirstX = 600;

// An animated gimmick (kind 1) playing motion of the set setId, enabled from the start, with a
// body box of 2 * halfWidth x 2 * halfHeight.
stcMapGimmick sampleAnimatedGimmick(int id, int stage, int x, int y, int setId, int motion, int halfWidth,
                                    int halfHeight);

// The resource index that stands for a bank's white 2 x 2 texture in sample animation keys; the
// bank writer puts the real index in (the texture follows every set and group table of its bank).
constexpr std::int32_t kSampleWhite = -1000;
// The resource index that stands for the n-th of a bank's further textures in sample animation
// keys; the bank writer puts the real index in.
constexpr std::int32_t sampleBankTexture(int n) { return kSampleWhite - 1 - n; }

struct SampleMotion {
  int motion;
  std::uint32_t colour;  // red lowest
  // The timeline: 8 (end) for a motion that ends at frame 30, 0 for one that goes on.
  std::uint32_t lastSegment;
};

// An animation set as the game's animation objects look it up: named by its data id ("%06d"), one
// sequence per motion, each a single quad of a colour of its own: the bank's white texture scaled
// to width x height pixels, centred on the object's place. A clear motion draws nothing.
MrwSet sampleQuadSet(int dataId, const std::vector<SampleMotion>& motions, float width, float height);

// The set's name for a data id ("%06d").
std::string sampleSetName(int dataId);

// A quad of the white texture, width x height pixels, standing on the object's place raised by
// `lift` pixels.
MrwKey sampleStandingQuad(int width, int height, int lift, std::uint32_t colour);

// A hit box width x height pixels standing on the object's place raised by `lift` pixels (hit bit
// 0: solid; any other bit makes it a sensor of that kind).
MrwKey sampleStandingHitBox(int width, int height, int lift, std::uint8_t hitBit);

// A picture part and its hit part (siblings) whose keys move from lift `from` at frame 0 to lift
// `to` at frame `frames` (one key when they are equal); the index of the first.
std::uint16_t sampleAddMovingBox(MrwSet& set, const char* tag, int width, int height, int from, int to, int frames,
                                 std::uint32_t colour, std::uint8_t hitBit);

// A sequence of one segment that ends at lastFrame.
MrwSequence sampleEndingSequence(int id, std::uint16_t rootPart, int lastFrame);

// Puts a set's sequences in the order of their ids, as the animation bank looks them up.
void sampleSortSequences(MrwSet& set);

}  // namespace tools
