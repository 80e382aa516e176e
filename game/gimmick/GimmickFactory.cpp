#include "game/gimmick/GimmickFactory.h"

#include <new>

#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickAction.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Map.h"

namespace Tavrin {

namespace {

constexpr int kActionTypeCount = 109;

template <class T>
T* construct(void* memory) {
  return memory != nullptr ? new (memory) T() : new T();
}

}  // namespace

bool isGimmickKindBuilt(int kind) { return kind == MAP_GIMMICK_KIND_BASE || kind == MAP_GIMMICK_KIND_ANIME; }

clsMapGimmick* buildMapGimmick(const stcMapGimmick* record, clsMap* map, void* memory) {
  if (record == nullptr || record->kind < 0 || record->kind > MAP_GIMMICK_KIND_TEXTURE) return nullptr;
  clsGimmick* gimmick = nullptr;
  if (record->kind == MAP_GIMMICK_KIND_ANIME) {
    gimmick = construct<clsMapGimmick_Anime>(memory);
  } else {
    gimmick = construct<clsGimmick>(memory);
  }
  gimmick->init(map, record);
  return gimmick;
}

bool isActionTypeBuilt(int type) { return type == 0; }

std::shared_ptr<clsGimmickAction> createGimmickAction(clsGimmick* owner, int slotNo,
                                                      const stcGimmickActionData& record) {
  if (record.type < 0 || record.type >= kActionTypeCount) return nullptr;
  // Every type has a class; the types whose own effect is not built yet run as the base action
  // (their common effects only).
  auto action = std::make_shared<clsGimmickAction>();
  action->init(slotNo, record, owner);
  return action;
}

void initGimmickFactory() {
  g_mapGimmickFactory = buildMapGimmick;
  // The hook is shared with the characters: gimmicks answer for themselves and pass the rest on.
  g_mapHooks.objectAnime = [previous = g_mapHooks.objectAnime](const clsObjectBase& owner) -> const clsAnime* {
    if (const auto* gimmick = dynamic_cast<const clsMapGimmick_Anime*>(&owner)) return gimmick->anime();
    return previous ? previous(owner) : nullptr;
  };
}

void releaseGimmickFactory() { g_mapGimmickFactory = nullptr; }

}  // namespace Tavrin
