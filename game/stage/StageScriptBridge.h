#pragma once
// The stage task's side of the script host and the demo controller: the characters, map and
// camera of the running stage task and its own operations, given to them through clsScriptStage.
// Installed once at start-up by the main function. Main thread only.
namespace Tavrin {

void installStageScriptBridge();

}  // namespace Tavrin
