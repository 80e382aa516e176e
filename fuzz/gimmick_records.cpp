// Stage gimmick records of any content built into a map and run for a few frames: any kind,
// layer, position, angle, scale, arguments, attachment, trigger and action slots (any types,
// links, flags out of the save image, delays, calls that reach back). Building, set-up, the
// frames, the calls and the release must stay inside the records, the save image and the stack.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/FuzzQuiet.h"
#include "game/Database.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/world/Map.h"
#include "game/world/TimeChannels.h"

using namespace Tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  if (size == 0 || size > 8 * sizeof(stcMapGimmick)) return 0;
  constexpr int kStage = 101;
  g_dbTables.clear();
  stcMapData stage;
  std::memset(&stage, 0, sizeof stage);
  stage.id = kStage;
  stage.stageMask = 1;
  for (int i = 0; i < 10; ++i) stage.layerDepths[i] = i * 100;
  g_dbTables.mapData.push_back(stage);
  // Whole records from the bytes (the last one padded); each one of this stage, a gimmick of a
  // kind that exists, with a local id of its own so that the records can find each other.
  const std::size_t count = (size + sizeof(stcMapGimmick) - 1) / sizeof(stcMapGimmick);
  std::vector<stcMapGimmick> records(count);
  std::memset(records.data(), 0, count * sizeof(stcMapGimmick));
  std::memcpy(records.data(), data, size);
  for (std::size_t i = 0; i < count; ++i) {
    stcMapGimmick& r = records[i];
    r.id = kStage * 10000 + 10 + static_cast<int>(i);
    r.stageId = kStage;
    r.kind = static_cast<int>(static_cast<unsigned>(r.kind) % 9u);
  }
  *g_dbTables.mapGimmicks[0] = records;
  resetSaveData();
  resetTimeChannels();
  g_mapGimmickFactory = buildMapGimmick;
  {
    clsMap map;
    if (map.setupStage(kStage, nullptr, nullptr, nullptr, data[0], false)) {
      map.init();
      for (int frame = 0; frame < 4; ++frame) {
        updateTimeChannels();
        map.update();
        map.stepPhysics();
        for (clsMapGimmick* g : map.gimmicks()) {
          auto* gimmick = dynamic_cast<clsGimmick*>(g);
          if (gimmick == nullptr) continue;
          gimmick->onGimmickCall(nullptr);
          gimmick->onCharacterCall(nullptr);
          gimmick->onDemoCall();
          gimmick->onShadowHit(0, frame);
          gimmick->addWaterCount(frame * 30 - 40);
          gimmick->setColor(frame, 1, true);
        }
      }
    }
    map.release();
  }
  g_mapGimmickFactory = nullptr;
  // The animated gimmicks' file loads were queued and never run: nothing may pile up.
  getLoadManager().clear();
  g_dbTables.clear();
  resetSaveData();
  return 0;
}
