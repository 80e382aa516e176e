/*
 * Passes call names to one replaceable global observer.
 */
#include "game/framework/MissingHook.h"

namespace Tavrin {

MissingHookObserver g_missingHookObserver;

void reportMissingHook(const char* call) {
  // Calling an empty std::function would throw std::bad_function_call.
  if (g_missingHookObserver) g_missingHookObserver(call);
}

void resetMissingHookObserver() { g_missingHookObserver = nullptr; }

}  // namespace Tavrin
