/*
 * Keeps the game's record tables in one global, g_dbTables, and answers lookups by id.
 * loadDatabase walks forEachTable and hands one load per table to the load manager, so lookups
 * find those records only once the loads have run. The same walk lets a failed lookup turn a
 * table's address back into its file name for the log. Lookups through findById return a pointer
 * into the table, or null after reporting the miss; dbLowerBoundDemoData searches a range the
 * caller gives and reports nothing. The pointers do not outlive a reset of their table.
 */
#include "game/Database.h"

#include "game/framework/FrameworkHooks.h"
#include "game/framework/LoadManager.h"
#include "game/framework/LoadQueueDatabase.h"
#include "game/framework/Settings.h"
#include "platform/kernel/RuntimeAssert.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

stcDbTables g_dbTables;

// Also empties reportedMisses, so a miss logged before can be logged again, and pointers handed
// out by earlier lookups are no longer valid.
void stcDbTables::clear() { *this = stcDbTables{}; }

namespace {

// Where a lookup miss is reported: the runtime's report names this source and line.
constexpr const char* kMissSource = "Database";
constexpr unsigned kMissLine = 87;

// Calls f(table, file name) for every table the database file folder fills, in their load order.
template <class F>
void forEachTable(stcDbTables& t, F&& f) {
  // loadDatabase and tableName both walk this list, so a table left out is neither queued by
  // loadDatabase nor named by its file in a miss report.
  f(t.mapData, "Map.dat");
  f(t.textureData, "Texture.dat");
  f(t.strings, "StringList.dat");
  f(t.stringsEn, "StringList_En.dat");
  f(t.charaData, "Chara.dat");
  f(t.demoData, "Demo.dat");
  f(t.mapTableData, "MapTable.dat");
  f(t.mapTexture, "MapTexture.dat");
  f(t.collectionTableData, "CollectionTable.dat");
  f(t.collectionData, "Collection.dat");
  f(t.collectionTexture, "CollectionTexture.dat");
  f(t.blanAttackPattern, "BlanAttackPattern.dat");
  f(t.blanAttackList, "BlanAttackList.dat");
  f(t.blanAttackThorn, "BlanAttackThorn.dat");
  f(t.violaAttackPattern, "ViolaAttackPattern.dat");
  f(t.violaAttackList, "ViolaAttackList.dat");
  f(t.violaAttackThorn, "ViolaAttackThorn.dat");
  f(t.violaAttackThornPattern, "ViolaAttackThornPattern.dat");
  f(t.violaAttackBat, "ViolaAttackBat.dat");
  f(t.violaAttackKnife, "ViolaAttackKnife.dat");
  f(t.violaAttackKnifePattern, "ViolaAttackKnifePattern.dat");
  f(t.violaChangeBg, "ViolaChangeBg.dat");
  f(t.mapStrings, "StringListMap.dat");
  f(t.collectionStrings, "StringListCollection.dat");
  f(t.noteStrings, "StringListNote.dat");
  f(t.mapStringsEn, "StringListMap_En.dat");
  f(t.collectionStringsEn, "StringListCollection_En.dat");
  f(t.noteStringsEn, "StringListNote_En.dat");
  f(t.seStrings, "StringListSe.dat");
  f(t.fontData, "Font.dat");
  f(t.timeAttack, "TimeAttack.dat");
  f(t.timeAttackTrophy, "TimeAttackTrophy.dat");
}

// The file a table of g_dbTables comes from; the stage's records are named for what they are.
std::string tableName(const void* table) {
  // This name stays for an address that matches no table in the list, so a miss in mapGimmicks[0]
  // is logged as the stage's records.
  std::string name = table == g_dbTables.mapGimmicks[1].get() ? "the memory scene's records" : "the stage's records";
  forEachTable(g_dbTables, [&](const auto& candidate, const char* file) {
    if (static_cast<const void*>(&candidate) == table) name = file;
  });
  return name;
}

// The runtime's report, and which table lacks which id, once for each table and id: a lookup
// asked for every frame must not fill the log.
void reportMiss(const void* table, int id) {
  std::string name = tableName(table);
  // emplace gives false in second when the pair is already there, and it copies name, which the
  // log line below still needs.
  if (!g_dbTables.reportedMisses.emplace(name, id).second) return;
  platform::runtimeAssertionReport("0", kMissSource, kMissLine);
  Dovk::Core::debugPrintf("Database: %s has no record %d\n", name.c_str(), id);
}

// Walks the table from the front, so records need no order and the first of several with the same
// id wins. The table must come in by reference from g_dbTables: tableName knows it by its address,
// and a copy would be reported as the stage's records.
template <class T>
const T* findById(const std::vector<T>& table, int id) {
  for (const T& record : table) {
    if (record.id == id) return &record;
  }
  reportMiss(&table, id);
  return nullptr;
}

bool japanese() { return g_languageId == 1; }

template <class T>
void queueTable(std::vector<T>& table, const char* name) {
  getLoadManager().enqueue(1, std::make_unique<clsLoadQueueDatabase<T>>(table, std::string("data/database/") + name));
}

}  // namespace

// The language is read at each call, so a reference kept across a change of g_languageId still
// points at the old language's table. Any id but 1 gives English.
const std::vector<stcString>& dbStringTable() { return japanese() ? g_dbTables.strings : g_dbTables.stringsEn; }
const std::vector<stcMapString>& dbMapStringTable() {
  return japanese() ? g_dbTables.mapStrings : g_dbTables.mapStringsEn;
}
const std::vector<stcCollectionString>& dbCollectionStringTable() {
  return japanese() ? g_dbTables.collectionStrings : g_dbTables.collectionStringsEn;
}
const std::vector<stcNoteString>& dbNoteStringTable() {
  return japanese() ? g_dbTables.noteStrings : g_dbTables.noteStringsEn;
}

const stcMapData* dbFindMapData(int id) { return findById(g_dbTables.mapData, id); }
const stcTextureData* dbFindTextureData(int id) { return findById(g_dbTables.textureData, id); }
const stcString* dbFindString(const std::vector<stcString>& table, int id) { return findById(table, id); }
const stcMapString* dbFindString(const std::vector<stcMapString>& table, int id) { return findById(table, id); }
const stcCollectionString* dbFindString(const std::vector<stcCollectionString>& table, int id) {
  return findById(table, id);
}
const stcNoteString* dbFindNoteString(const std::vector<stcNoteString>& table, int id) { return findById(table, id); }
const stcMapTexture* dbFindMapTexture(int id) { return findById(g_dbTables.mapTexture, id); }
const stcCollectionData* dbFindCollectionData(int id) { return findById(g_dbTables.collectionData, id); }

// An unknown id gives -1 and is also reported as a miss by the lookup.
int dbCollectionKind(int id) {
  const stcCollectionData* record = dbFindCollectionData(id);
  return record != nullptr ? record->kind : -1;
}

std::vector<int> dbCollectionIds() {
  std::vector<int> ids;
  ids.reserve(g_dbTables.collectionData.size());
  for (const stcCollectionData& record : g_dbTables.collectionData) ids.push_back(record.id);
  return ids;
}
const stcCollectionTexture* dbFindCollectionTexture(int id) { return findById(g_dbTables.collectionTexture, id); }
const stcViolaAttackBat* dbFindViolaAttackBat(int id) { return findById(g_dbTables.violaAttackBat, id); }
const stcViolaAttackKnife* dbFindViolaAttackKnife(int id) { return findById(g_dbTables.violaAttackKnife, id); }
const stcViolaChangeBg* dbFindViolaChangeBg(int id) { return findById(g_dbTables.violaChangeBg, id); }
const stcSeString* dbFindSeString(int id) { return findById(g_dbTables.seStrings, id); }
const stcFontData* dbFindFontData(int id) { return findById(g_dbTables.fontData, id); }
const stcTimeAttack* dbFindTimeAttack(int id) { return findById(g_dbTables.timeAttack, id); }
const stcMapGimmick* dbFindMapGimmick(int id) { return findById(*g_dbTables.mapGimmicks[0], id); }

// Binary search that needs ids in ascending order and returns the first record whose id is not
// below the one asked for, or last when there is none. With ids 10, 20, 20, 30 and id 20 it tries
// index 2, then 1, then 0, and ends at index 1. The caller must compare the id itself, since
// asking for 25 returns record 30.
std::vector<stcDemoData>::const_iterator dbLowerBoundDemoData(std::vector<stcDemoData>::const_iterator first,
                                                              std::vector<stcDemoData>::const_iterator last, int id) {
  auto count = last - first;
  while (count > 0) {
    const auto half = count / 2;
    const auto middle = first + half;
    if (middle->id < id) {
      first = middle + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return first;
}

void loadDatabase() {
  forEachTable(g_dbTables, [](auto& table, const char* name) { queueTable(table, name); });
}

void resetDatabaseState() { g_dbTables = stcDbTables{}; }

}  // namespace Tavrin
