#include "game/Database.h"

#include "game/framework/FrameworkHooks.h"
#include "game/framework/LoadManager.h"
#include "game/framework/LoadQueueDatabase.h"
#include "game/framework/Settings.h"
#include "platform/kernel/RuntimeAssert.h"

namespace Tavrin {

stcDbTables g_dbTables;

void stcDbTables::clear() { *this = stcDbTables{}; }

namespace {

// Where a lookup miss is reported: the runtime's report names this source and line.
constexpr const char* kMissSource = "Database";
constexpr unsigned kMissLine = 87;

void reportMiss() { platform::runtimeAssertionReport("0", kMissSource, kMissLine); }

template <class T>
const T* findById(const std::vector<T>& table, int id) {
  for (const T& record : table) {
    if (record.id == id) return &record;
  }
  reportMiss();
  return nullptr;
}

bool japanese() { return g_languageId == 1; }

template <class T>
void queueTable(std::vector<T>& table, const char* name) {
  getLoadManager().enqueue(1, std::make_unique<clsLoadQueueDatabase<T>>(table, std::string("data/database/") + name));
}

}  // namespace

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
  stcDbTables& t = g_dbTables;
  queueTable(t.mapData, "Map.dat");
  queueTable(t.textureData, "Texture.dat");
  queueTable(t.strings, "StringList.dat");
  queueTable(t.stringsEn, "StringList_En.dat");
  queueTable(t.charaData, "Chara.dat");
  queueTable(t.demoData, "Demo.dat");
  queueTable(t.mapTableData, "MapTable.dat");
  queueTable(t.mapTexture, "MapTexture.dat");
  queueTable(t.collectionTableData, "CollectionTable.dat");
  queueTable(t.collectionData, "Collection.dat");
  queueTable(t.collectionTexture, "CollectionTexture.dat");
  queueTable(t.blanAttackPattern, "BlanAttackPattern.dat");
  queueTable(t.blanAttackList, "BlanAttackList.dat");
  queueTable(t.blanAttackThorn, "BlanAttackThorn.dat");
  queueTable(t.violaAttackPattern, "ViolaAttackPattern.dat");
  queueTable(t.violaAttackList, "ViolaAttackList.dat");
  queueTable(t.violaAttackThorn, "ViolaAttackThorn.dat");
  queueTable(t.violaAttackThornPattern, "ViolaAttackThornPattern.dat");
  queueTable(t.violaAttackBat, "ViolaAttackBat.dat");
  queueTable(t.violaAttackKnife, "ViolaAttackKnife.dat");
  queueTable(t.violaAttackKnifePattern, "ViolaAttackKnifePattern.dat");
  queueTable(t.violaChangeBg, "ViolaChangeBg.dat");
  queueTable(t.mapStrings, "StringListMap.dat");
  queueTable(t.collectionStrings, "StringListCollection.dat");
  queueTable(t.noteStrings, "StringListNote.dat");
  queueTable(t.mapStringsEn, "StringListMap_En.dat");
  queueTable(t.collectionStringsEn, "StringListCollection_En.dat");
  queueTable(t.noteStringsEn, "StringListNote_En.dat");
  queueTable(t.seStrings, "StringListSe.dat");
  queueTable(t.fontData, "Font.dat");
  queueTable(t.timeAttack, "TimeAttack.dat");
  queueTable(t.timeAttackTrophy, "TimeAttackTrophy.dat");
}

void resetDatabaseState() { g_dbTables = stcDbTables{}; }

}  // namespace Tavrin
