#include "game/script/ScriptHooks.h"

#include <cstdint>

#include "game/character/CharacterHooks.h"
#include "game/framework/FrameworkHooks.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/script/ColorScript.h"
#include "game/script/DemoController.h"
#include "game/script/DemoRequest.h"
#include "game/script/GimmickScript.h"
#include "game/world/Character.h"

namespace Tavrin {

void installScriptHooks() {
  // Built here, before any stage, with its request cleared and its script made.
  g_frameworkHooks.demoControllerInit = [] { getDemoController().init(); };
  g_frameworkHooks.demoControllerRelease = [] {
    if (g_demoController != nullptr) g_demoController->deleteScript();
  };
  // The characters' misses and their question whether an event runs.
  g_characterHooks.requestMiss = [](clsCharacter* character, clsObject* object, int reason) {
    requestDemo201000(character, object, reason);
  };
  g_characterHooks.demoRunning = [] { return g_demoController != nullptr && g_demoController->isScriptRunning(); };
  // The gimmick actions' misses (a box falling on the girl, a creature catching her).
  g_gimmickHooks.requestMiss = [](clsObject* object, clsObject* other, int selector) {
    requestDemo201000(object, other, selector);
  };
  installColorScriptHook();
  installGimmickScriptHook();
  // The gimmick actions' events, with their gimmick as the first object handed to the event. The
  // controller refuses any event while one runs; every other refusal stands however often the
  // event is asked for.
  g_gimmickHooks.startEvent = [](std::int32_t eventId, const std::int32_t* words, clsObject* subject) {
    clsDemoController& controller = getDemoController();
    if (controller.isScriptRunning()) return GIMMICK_EVENT_BUSY;
    stcDemoRequest request;
    clearDemoRequest(request);
    request.eventId = eventId;
    for (int i = 0; i < 10; ++i) request.values[i] = words[i];
    request.objectA = subject;
    return controller.start(request) ? GIMMICK_EVENT_STARTED : GIMMICK_EVENT_REFUSED;
  };
}

}  // namespace Tavrin
