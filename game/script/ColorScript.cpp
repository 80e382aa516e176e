#include "game/script/ColorScript.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/character/CharacterHooks.h"
#include "game/script/DemoController.h"
#include "game/script/DemoRequest.h"
#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/script/ScriptFile.h"
#include "game/script/ScriptStage.h"
#include "game/world/TimeChannels.h"
#include "platform/kernel/DebugOutput.h"

namespace Tavrin {

namespace {

constexpr int kColorExchangeEvent = 202000;

class clsColorScriptHost final : public clsColorScript {
 public:
  explicit clsColorScriptHost(std::unique_ptr<clsScript> script) : script_(std::move(script)) {}
  void update() override { (void)script_->update(); }
  void stop() override { script_->stop(); }
  bool isRunning() const override { return script_->running_; }
  bool isMainRunning() const override { return script_->mainFunction_ && script_->mainFunction_->running_; }
  clsObject* findObject(int id) const override { return script_->findObject(id); }
  void forgetObject(int id) override { script_->objectIds_[id] = nullptr; }
  std::vector<int> emitterHandles() const override {
    // Asked on every frame of the scene: an emitter of the scene's that is gone is said through the
    // scene's own log bound, counted while it repeats.
    const platform::ThreadDebugOutputGate gate(script_->logGate());
    std::vector<int> handles;
    for (const auto& [id, name] : script_->particleIds_) {
      if (script_->findParticle(id) != nullptr) handles.push_back(name.handle);
    }
    return handles;
  }

 private:
  std::unique_ptr<clsScript> script_;
};

clsTask_MainGame* runningStage() { return g_demoController != nullptr ? g_demoController->game_ : nullptr; }

std::shared_ptr<clsColorScript> startColorScript(clsObject* receiver, clsObject* giver) {
  const std::vector<stcDemoData>& table = g_dbTables.demoData;
  const auto found = dbLowerBoundDemoData(table.begin(), table.end(), kColorExchangeEvent);
  if (found == table.end() || found->id != kColorExchangeEvent) return nullptr;
  const std::string name(found->scriptName, strnlen(found->scriptName, sizeof found->scriptName));
  auto script = std::make_unique<clsScript>();
  if (!isSafeDataName(name) || !script->load("data/" + name)) return nullptr;
  stcDemoRequest request;
  clearDemoRequest(request);
  request.eventId = kColorExchangeEvent;
  request.objectA = receiver;
  request.objectB = giver;
  script->setup(request, runningStage());
  script->start();
  // The scene runs at the characters' pace.
  script->paceChannel_ = &g_timeChannels[TIME_CHANNEL_A];
  return std::make_shared<clsColorScriptHost>(std::move(script));
}

}  // namespace

void installColorScriptHook() {
  g_characterHooks.startColorScript = startColorScript;
  g_characterHooks.setHudDimmed = [](bool dimmed) {
    if (clsTask_MainGame* stage = runningStage()) getScriptStage().setHudDimmed(stage, dimmed);
  };
}

}  // namespace Tavrin
