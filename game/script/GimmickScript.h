#pragma once
// The event scripts that gimmick actions run themselves (the boss Viola's scenes) on the script
// host: fills the gimmick hook that loads them. Called once at start-up, with the other script
// hooks (main thread).
namespace Tavrin {

void installGimmickScriptHook();

}  // namespace Tavrin
