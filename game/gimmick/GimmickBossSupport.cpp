#include "game/gimmick/GimmickBossSupport.h"

#include "game/MapGimmickRecord.h"
#include "game/gimmick/GimmickHooks.h"
#include "platform/kernel/RuntimeAssert.h"

namespace Tavrin {

bool bossStartClosingEvent(std::int32_t eventId, const std::int32_t* words, clsObject* subject) {
  const eGIMMICK_EVENT_START answer =
      g_gimmickHooks.startEvent ? g_gimmickHooks.startEvent(eventId, words, subject) : GIMMICK_EVENT_REFUSED;
  if (answer == GIMMICK_EVENT_BUSY) return false;
  if (answer == GIMMICK_EVENT_REFUSED) {
    platform::runtimeAssertionReport("boss event started", kGimmickReportSource, kBossEventRefusedLine);
  }
  return true;
}

}  // namespace Tavrin
