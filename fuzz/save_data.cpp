// "savedata/savedata.sav" of any size and content: the reader copies at most the image's size (a
// file of another size is kept aside under a second name, removed here), holds the fields the start
// and the menu compute with to their ranges, and the start (which takes only stages of the map
// table: the continue stage is one when the first byte is odd) and the flag functions stay inside
// the image whatever the bytes say.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/Database.h"
#include "game/framework/SaveData.h"
#include "game/framework/TimeAttackRecords.h"
#include "game/stage/Task_GameStart.h"
#include "game/stage/TimeAttack.h"

using namespace Tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* path = "fuzz_savedata.sav";
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  auto image = std::make_unique<stcSaveData>();
  std::memset(image.get(), 0xA5, sizeof *image);
  const long got = readSaveDataFile(path, *image);
  std::remove("fuzz_savedata.sav.damaged");
  const std::size_t expected = size < kSaveDataSize ? size : kSaveDataSize;
  if (got != static_cast<long>(expected)) std::abort();
  // The flags come as they are; the fields the start and the menu compute with are held.
  const std::size_t flagBytes = expected < sizeof image->flags ? expected : sizeof image->flags;
  if (flagBytes > 0 && std::memcmp(image->flags, data, flagBytes) != 0) std::abort();
  if (!isStageNumber(image->continueStage) || !isEntryNumber(image->continueEntry)) std::abort();
  if (image->timeAttackId < 0 || image->timeAttackId > kTimeAttackIdLast || image->timeAttackTimer < 0) std::abort();
  for (const std::int32_t best : image->bestTimes) {
    if (best < 0) std::abort();
  }
  // What the start does with the place: the stage's flags and the ids of its entry records.
  g_saveData = *image;
  g_dbTables.clear();
  stcMapData known;
  std::memset(&known, 0, sizeof known);
  known.id = kNewGameStage;
  g_dbTables.mapData.push_back(known);
  known.id = image->continueStage;
  if (size > 0 && (data[0] & 1) != 0) g_dbTables.mapData.push_back(known);
  int stage = 0;
  int entry = 0;
  setFlag(1003, 1);
  chooseStartStage(stage, entry);
  if (stage != kNewGameStage && (stage != image->continueStage || entry != image->continueEntry)) std::abort();
  setFlag(2000 + stage, 1);
  (void)stageFlagBlock(stage);
  if ((stage * 5000 + entry) * 2 + 3 < 0) std::abort();
  (void)(stage * 10000 + 9999);
  // What the menu shows of the records.
  for (int id = 0; id <= kTimeAttackIdLast; ++id) (void)formatTimeAttackTime(timeAttackBestTime(id));
  // Numbers taken from the image, as scripts and gimmicks take them, go through the checks.
  setFlag(g_saveData.continueStage, 1);
  getFlag(g_saveData.savePoint > INT_MAX - 300 ? INT_MAX : g_saveData.savePoint + 300);
  const int first = g_saveData.carried0[0];
  const int last = first > INT_MAX - 7 ? INT_MAX : first + (g_saveData.carried0[1] & 7);
  setFlagRange(first, last, 0);
  g_dbTables.clear();
  return 0;
}
