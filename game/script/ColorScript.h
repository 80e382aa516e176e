#pragma once
// The colour exchange's event scene on the script host: fills the characters' hook that starts
// it. Called once at start-up, with the other script hooks (main thread).
namespace Tavrin {

void installColorScriptHook();

}  // namespace Tavrin
