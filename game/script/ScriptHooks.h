#pragma once
// Start-up and shutdown of the demo controller, which the main function's table reaches through
// the framework hooks, and the characters' miss requests and event question (character hooks). Called once by the
// program's main before the game starts (main thread).
namespace Tavrin {

void installScriptHooks();

}  // namespace Tavrin
