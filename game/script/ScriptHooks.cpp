#include "game/script/ScriptHooks.h"

#include "game/framework/FrameworkHooks.h"
#include "game/script/DemoController.h"

namespace Tavrin {

void installScriptHooks() {
  // Built here, before any stage, with its request cleared and its script made.
  g_frameworkHooks.demoControllerInit = [] { getDemoController().init(); };
  g_frameworkHooks.demoControllerRelease = [] {
    if (g_demoController != nullptr) g_demoController->deleteScript();
  };
}

}  // namespace Tavrin
