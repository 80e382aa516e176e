#include "game/script/GimmickScript.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/script/DemoController.h"
#include "game/script/DemoRequest.h"
#include "game/script/Script.h"
#include "game/script/ScriptFile.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

class clsGimmickScriptHost final : public clsGimmickScript {
 public:
  explicit clsGimmickScriptHost(std::int32_t eventId) : eventId_(eventId) {}
  // A name that would leave the data folder is refused as the script host refuses it.
  void load(const std::string& name) { loaded_ = isSafeDataName(name) && script_.load("data/" + name); }
  void start(clsObject* objectA, clsObject* objectB, std::int32_t value0) override {
    // A script whose file was refused or did not load never runs.
    if (!loaded_) return;
    stcDemoRequest request;
    clearDemoRequest(request);
    request.eventId = eventId_;
    request.objectA = objectA;
    request.objectB = objectB;
    request.values[0] = value0;
    script_.setup(request, g_demoController != nullptr ? g_demoController->game_ : nullptr);
    script_.start();
    // The scene runs at the pace of the whole game, like the demo controller's events.
    script_.paceChannel_ = &g_timeChannels[TIME_CHANNEL_GAME];
  }
  void update() override {
    if (script_.running_) (void)script_.update();
  }
  void stop() override { script_.stop(); }
  bool isRunning() const override { return script_.running_; }

 private:
  std::int32_t eventId_;
  bool loaded_ = false;
  clsScript script_;
};

std::shared_ptr<clsGimmickScript> loadGimmickEventScript(std::int32_t eventId) {
  const std::vector<stcDemoData>& table = g_dbTables.demoData;
  const auto found = dbLowerBoundDemoData(table.begin(), table.end(), eventId);
  if (found == table.end() || found->id != eventId) return nullptr;
  const std::string name(found->scriptName, strnlen(found->scriptName, sizeof found->scriptName));
  // A script that does not load is still handed out: it never runs, so its waiters move on.
  auto host = std::make_shared<clsGimmickScriptHost>(eventId);
  host->load(name);
  return host;
}

}  // namespace

void installGimmickScriptHook() { g_gimmickHooks.loadEventScript = loadGimmickEventScript; }

}  // namespace Tavrin
