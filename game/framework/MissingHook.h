#pragma once
// Calls that a layer above fills in through a hook (the framework's, the characters', the
// gimmicks' and the script stage's hook tables) while a lower layer makes them. When a hook is
// empty (a test that builds only the lower layers, or a piece that stays out) the call is reported
// through reportMissingHook instead, so that tests can see which call went unanswered and where in
// the order it fell.
#include <functional>

namespace Tavrin {

using MissingHookObserver = std::function<void(const char* call)>;

// Empty unless a test watches. Set it before gameMain starts and clear it after gameMain has
// returned. It is called on the main thread.
extern MissingHookObserver g_missingHookObserver;

// The report of a call whose hook is empty.
void reportMissingHook(const char* call);

void resetMissingHookObserver();

}  // namespace Tavrin
