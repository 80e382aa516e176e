#pragma once
// The game's database: every fixed record kind read from "data/database/" at start-up, the two
// stage-gimmick slots filled from "data/stage/", the tables that hold them (g_dbTables) and the
// lookups by id.
//
// Records are packed little-endian images of the file records, copied byte for byte; readers take
// fields at their file offsets, so the layouts below must never change. Every record begins with
// its signed 32-bit id, the key of all lookups.
//
// Main thread only. A pointer returned by a lookup stays valid until its table changes; after
// start-up only the stage slots change, and a map keeps its slot's records alive through
// dbHoldStageGimmicks.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/MapGimmickRecord.h"

namespace Tavrin {

static_assert(std::endian::native == std::endian::little, "database records are read as little-endian images");

#pragma pack(push, 1)

// "Map.dat": one record per stage.
struct stcMapData {
  std::int32_t id;             // stage number
  std::int32_t captionMotion;  // area caption motion
  std::int32_t animeFile;      // the stage's animation file
  std::int32_t reserved12[4];
  std::int32_t stageMask;
  std::int32_t zoomMin;  // camera zoom limits x 100
  std::int32_t zoomMax;
  std::int32_t layerDepths[10];  // depths of map layers 0 to 9
  std::int32_t reserved80;
  std::int32_t collectionId;  // collection item of the stage; 0 or less: none
  std::int32_t reserved88[10];
  std::int32_t flowerFlag;  // save flag that gives the girl her flower here; 0 or less: none
};
static_assert(sizeof(stcMapData) == 132);
static_assert(offsetof(stcMapData, stageMask) == 28);
static_assert(offsetof(stcMapData, layerDepths) == 40);
static_assert(offsetof(stcMapData, collectionId) == 84);
static_assert(offsetof(stcMapData, flowerFlag) == 128);

// "Texture.dat".
struct stcTextureData {
  std::int32_t id;
  std::int32_t residentMode;   // 0: loaded at start-up and reachable by texture number
  std::int32_t textureNumber;  // the number game code asks for
  char packName[128];
  char memberName[128];
  char memberSuffix[32];
};
static_assert(sizeof(stcTextureData) == 300);
static_assert(offsetof(stcTextureData, memberSuffix) == 268);

// "StringList.dat" and "StringList_En.dat"; the map and collection strings share the layout.
struct stcString {
  std::int32_t id;
  char text[256];
  std::int32_t font;  // font number the text is drawn with
};
static_assert(sizeof(stcString) == 264);
// "StringListMap.dat" and "StringListMap_En.dat".
struct stcMapString : stcString {};
static_assert(sizeof(stcMapString) == 264);
// "StringListCollection.dat" and "StringListCollection_En.dat".
struct stcCollectionString : stcString {};
static_assert(sizeof(stcCollectionString) == 264);

// "StringListNote.dat" and "StringListNote_En.dat".
struct stcNoteString {
  std::int32_t id;
  std::int32_t noteId;
  std::int32_t page;  // from 1
  std::int32_t reserved12;
  char text[2048];
  std::int32_t font;
};
static_assert(sizeof(stcNoteString) == 2068);

// "StringListSe.dat": sound number to sound event name.
struct stcSeString {
  std::int32_t id;
  char eventName[256];
};
static_assert(sizeof(stcSeString) == 260);

// "Font.dat": the record at position f of the table belongs to font f.
struct stcFontData {
  std::int32_t id;
  std::int32_t charSpacing;
  std::int32_t lineGap;  // pixels at scale 1
};
static_assert(sizeof(stcFontData) == 12);

// "Chara.dat": the characters' body settings (row 2 x type for the character itself).
struct stcCharaData {
  std::int32_t id;
  std::int32_t reserved4[2];
  std::int32_t walkSpeed;  // pixels per second
  std::int32_t reserved16[2];
  std::uint8_t fixedRotation;
  std::uint8_t reserved25[3];
  std::int32_t bodyType;
  std::int32_t density;  // x 100
  std::int32_t friction;
  std::int32_t restitution;
  std::uint8_t sensor;
  std::uint8_t reserved45[3];
  std::int32_t categoryBits;  // low 16 bits used
  std::int32_t maskBits;
  std::int32_t reserved56[2];
};
static_assert(sizeof(stcCharaData) == 64);
static_assert(offsetof(stcCharaData, sensor) == 44);
static_assert(offsetof(stcCharaData, maskBits) == 52);

// "Demo.dat": event records, in ascending id order (dbLowerBoundDemoData relies on it).
struct stcDemoData {
  std::int32_t id;       // event number
  char scriptName[128];  // run as "data/" + name
  std::int32_t stageId;
  std::int32_t requiredFlags[10];   // all must be set; 0 = unused
  std::int32_t forbiddenFlags[10];  // all must be clear; 0 = unused
  std::int32_t setFlags[10];        // set when the event ends
  std::int32_t clearFlags[10];      // cleared when the event ends
  std::int32_t openingValues[10];   // kind and arguments handed to the demo controller
};
static_assert(sizeof(stcDemoData) == 336);
static_assert(offsetof(stcDemoData, openingValues) == 296);

// "MapTable.dat": the castle map, one row per record.
struct stcMapTableData {
  std::int32_t id;
  std::int32_t cells[32];
};
static_assert(sizeof(stcMapTableData) == 132);

// "CollectionTable.dat": the collection board, one row per record.
struct stcCollectionTableData {
  std::int32_t id;
  std::int32_t cells[32];  // above 0: a collection id
};
static_assert(sizeof(stcCollectionTableData) == 132);

// "MapTexture.dat": a picture on a sheet texture.
struct stcMapTexture {
  std::int32_t id;
  std::int32_t offsetX;
  std::int32_t offsetY;
  std::int32_t srcX;
  std::int32_t srcY;
  std::int32_t width;
  std::int32_t height;
  std::int32_t originX;
  std::int32_t originY;
};
static_assert(sizeof(stcMapTexture) == 36);
// "CollectionTexture.dat".
struct stcCollectionTexture : stcMapTexture {};
static_assert(sizeof(stcCollectionTexture) == 36);

// "Collection.dat": collection item n has the game flag 3000 + n.
struct stcCollectionData {
  std::int32_t id;
  std::int32_t nameId;  // the item's name in the collection string table
  std::int32_t reserved8[34];
  std::int32_t textureId;
  std::int32_t kind;  // 2: a note, which shows the pick-up notice
  std::int32_t param;
};
static_assert(sizeof(stcCollectionData) == 156);
static_assert(offsetof(stcCollectionData, nameId) == 4);
static_assert(offsetof(stcCollectionData, textureId) == 144);
static_assert(offsetof(stcCollectionData, kind) == 148);
static_assert(offsetof(stcCollectionData, param) == 152);

// Boss Blan: attacks per phase, their timing, and the ground thorns of each group.
struct stcBlanAttackPattern {
  std::int32_t id;
  std::int32_t phase;
  std::int32_t reserved08;
  std::int32_t kind;  // eBLAN_ATTACK
  std::int32_t param;
  std::int32_t thornTime;
  std::int32_t motion;
  std::int32_t time1;
  std::int32_t motion1;
  std::int32_t time2;
  std::int32_t motion2;
  std::int32_t time3;
};
static_assert(sizeof(stcBlanAttackPattern) == 48);

struct stcBlanAttackList {
  std::int32_t id;
  std::int32_t kind;
  std::int32_t phase;
  std::int32_t reserved0C;
  std::int32_t waitTime;
  std::int32_t reserved14;
  std::int32_t holdTime;
  std::int32_t pauseTime;
  std::int32_t secondDelay;
  std::int32_t secondMotion;
  std::int32_t secondHoldTime;
  std::int32_t endTime;
  std::int32_t reserved30;
};
static_assert(sizeof(stcBlanAttackList) == 52);

struct stcBlanAttackThorn {
  std::int32_t id;
  std::int32_t group;
  std::int32_t size;
  std::int32_t x;  // stored negated
  std::int32_t yOffset;
  std::int32_t delay;
};
static_assert(sizeof(stcBlanAttackThorn) == 24);

// Boss Viola: attacks, timing, thorns, bats, knives and backgrounds per phase.
struct stcViolaAttackPattern {
  std::int32_t id;
  std::int32_t phase;
  std::int32_t reserved08;
  std::int32_t kind;  // eVIOLA_ATTACK
  std::int32_t param;
  std::int32_t motion;
  std::int32_t time1;
  std::int32_t motion1;
  std::int32_t time2;
  std::int32_t motion2;
  std::int32_t time3;
  std::int32_t motion3;
  std::int32_t time4;
  std::int32_t motion4;
  std::int32_t time5;
  std::int32_t motion5;
  std::int32_t time6;
};
static_assert(sizeof(stcViolaAttackPattern) == 68);

struct stcViolaAttackList : stcBlanAttackList {};
static_assert(sizeof(stcViolaAttackList) == 52);

struct stcViolaAttackThorn {
  std::int32_t id;  // phase
  std::int32_t riseDelay1;
  std::int32_t riseDelay2;
  std::int32_t reserved0C;
};
static_assert(sizeof(stcViolaAttackThorn) == 16);

struct stcViolaAttackThornPattern {
  std::int32_t id;
  std::int32_t group;
  std::int32_t x;  // stored negated
  std::int32_t y;
  std::int32_t angle;  // degrees
  std::int32_t delay;
  std::uint8_t relative;
  std::uint8_t reserved19[3];
};
static_assert(sizeof(stcViolaAttackThornPattern) == 28);

struct stcViolaAttackBat {
  std::int32_t id;  // phase
  std::int32_t count;
  std::int32_t reserved08[3];
};
static_assert(sizeof(stcViolaAttackBat) == 20);

struct stcViolaAttackKnife {
  std::int32_t id;  // phase
  std::int32_t reserved04[4];
  std::int32_t launchTime;
  std::int32_t slowFlag;
  std::int32_t slowFactor;
  std::int32_t reserved20;
};
static_assert(sizeof(stcViolaAttackKnife) == 36);

struct stcViolaAttackKnifePattern {
  std::int32_t id;
  std::int32_t group;
  std::int32_t reserved08;
  std::int32_t x;  // stored negated
  std::int32_t y;
  std::int32_t angle;  // degrees
  std::int32_t delay;
  std::int32_t x2;
  std::int32_t y2;
  std::int32_t reserved24;
  std::int32_t launchDelay;
  std::int32_t collideGround;
};
static_assert(sizeof(stcViolaAttackKnifePattern) == 48);

struct stcViolaChangeBg {
  std::int32_t id;  // phase
  std::int32_t reserved04[2];
  std::int32_t bgSlot;
};
static_assert(sizeof(stcViolaChangeBg) == 16);

// "TimeAttack.dat".
struct stcTimeAttack {
  std::int32_t id;  // 1 and up
  std::int32_t startStage;
  std::int32_t routeStages[5];
  std::int32_t goalType;  // 0 goal stage, 1 goal by a gimmick, 2 quest by a gimmick
  std::int32_t goalStage;
  std::int32_t setFlags[30];    // set when a menu run begins; 0 or less skipped
  std::int32_t clearFlags[30];  // cleared then
};
static_assert(sizeof(stcTimeAttack) == 276);

// "TimeAttackTrophy.dat".
struct stcTimeAttackTrophy {
  std::int32_t id;
  std::int32_t flag;          // set when earned
  std::int32_t timeAttackId;  // less than 1: the sum of all best times
  std::int32_t hours;
  std::int32_t minutes;
  std::int32_t seconds;
  std::int32_t hundredths;
};
static_assert(sizeof(stcTimeAttackTrophy) == 28);

#pragma pack(pop)

// A stage slot's records. A new table replaces the slot's table on every refill; whoever holds
// the old one (a map built from it) keeps its records alive and unchanged until it lets go.
using stcMapGimmickTable = std::vector<stcMapGimmick>;

// Every record table. Static for the whole run; filled by the start task's load items.
// Text kinds have a Japanese table and an English ("_En") one; g_languageId picks between them.
struct stcDbTables {
  std::vector<stcMapData> mapData;
  std::vector<stcTextureData> textureData;
  std::vector<stcString> strings;
  std::vector<stcString> stringsEn;
  std::vector<stcCharaData> charaData;
  std::vector<stcDemoData> demoData;
  std::vector<stcMapTableData> mapTableData;
  std::vector<stcMapTexture> mapTexture;
  std::vector<stcCollectionTableData> collectionTableData;
  std::vector<stcCollectionData> collectionData;
  std::vector<stcCollectionTexture> collectionTexture;
  std::vector<stcBlanAttackPattern> blanAttackPattern;
  std::vector<stcBlanAttackList> blanAttackList;
  std::vector<stcBlanAttackThorn> blanAttackThorn;
  std::vector<stcViolaAttackPattern> violaAttackPattern;
  std::vector<stcViolaAttackList> violaAttackList;
  std::vector<stcViolaAttackThorn> violaAttackThorn;
  std::vector<stcViolaAttackThornPattern> violaAttackThornPattern;
  std::vector<stcViolaAttackBat> violaAttackBat;
  std::vector<stcViolaAttackKnife> violaAttackKnife;
  std::vector<stcViolaAttackKnifePattern> violaAttackKnifePattern;
  std::vector<stcViolaChangeBg> violaChangeBg;
  std::vector<stcMapString> mapStrings;
  std::vector<stcMapString> mapStringsEn;
  std::vector<stcCollectionString> collectionStrings;
  std::vector<stcCollectionString> collectionStringsEn;
  std::vector<stcNoteString> noteStrings;
  std::vector<stcNoteString> noteStringsEn;
  std::vector<stcSeString> seStrings;
  std::vector<stcFontData> fontData;
  std::vector<stcTimeAttack> timeAttack;
  std::vector<stcTimeAttackTrophy> timeAttackTrophy;
  // Slot 0: the stage being played; slot 1: the memory scene on top of it. Never null.
  std::shared_ptr<stcMapGimmickTable> mapGimmicks[2] = {std::make_shared<stcMapGimmickTable>(),
                                                        std::make_shared<stcMapGimmickTable>()};

  // The lookups that found no record (the table's file, the id): each is reported once.
  std::set<std::pair<std::string, int>> reportedMisses;

  // Empties every table (tests, and a second start-up).
  void clear();
};

extern stcDbTables g_dbTables;

// The text table of the language in g_languageId (1 Japanese, otherwise English).
const std::vector<stcString>& dbStringTable();
const std::vector<stcMapString>& dbMapStringTable();
const std::vector<stcCollectionString>& dbCollectionStringTable();
const std::vector<stcNoteString>& dbNoteStringTable();

// Lookups by id: the first record of the table with that id, or, on a miss, the standard
// runtime's assertion report ("0", file Database, line 87) and null.
const stcMapData* dbFindMapData(int id);
const stcTextureData* dbFindTextureData(int id);
const stcString* dbFindString(const std::vector<stcString>& table, int id);
const stcMapString* dbFindString(const std::vector<stcMapString>& table, int id);
const stcCollectionString* dbFindString(const std::vector<stcCollectionString>& table, int id);
const stcNoteString* dbFindNoteString(const std::vector<stcNoteString>& table, int id);
const stcMapTexture* dbFindMapTexture(int id);
const stcCollectionData* dbFindCollectionData(int id);
const stcCollectionTexture* dbFindCollectionTexture(int id);
const stcViolaAttackBat* dbFindViolaAttackBat(int id);
const stcViolaAttackKnife* dbFindViolaAttackKnife(int id);
const stcViolaChangeBg* dbFindViolaChangeBg(int id);
const stcSeString* dbFindSeString(int id);
const stcFontData* dbFindFontData(int id);
const stcTimeAttack* dbFindTimeAttack(int id);
// Slot 0 only; slot 1 has no lookup (its reader walks the table).
const stcMapGimmick* dbFindMapGimmick(int id);

// Binary search (lower bound) of id over [first, last) of the event table: the first record
// whose id is not below id. A hit when the result is not last and its id equals id.
std::vector<stcDemoData>::const_iterator dbLowerBoundDemoData(std::vector<stcDemoData>::const_iterator first,
                                                              std::vector<stcDemoData>::const_iterator last, int id);

// Queues one load item per database file on load queue 1, in the start task's order, and
// installs the framework hooks that read the collection table. Called once at start-up.
void loadDatabase();

// The decimal text of value ("%d").
void intToString(std::string& out, int value);
// "data/stage/<stage / 100>-<stage % 100>.dat".
std::string stageFileName(int stage);
// Empties the stage slot (slot 1 when memoryScene is set, else slot 0) and queues the load of the
// stage's gimmick file into it on load queue 1. The slot gets a new table: a map built from the
// old one keeps it through its hold (dbHoldStageGimmicks) and is not disturbed.
void loadStageGimmicks(int stage, bool memoryScene);
// The slot's current table, held: its records stay valid while the holder lives, whatever later
// loads do to the slot. A map takes this when it is built from the slot and drops it at release.
std::shared_ptr<const stcMapGimmickTable> dbHoldStageGimmicks(int slot);

// Empties every table.
void resetDatabaseState();

}  // namespace Tavrin
