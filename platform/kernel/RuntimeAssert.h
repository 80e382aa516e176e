#pragma once
// The standard runtime's assertion report, used where the game reports data errors through the
// runtime rather than the engine's own assertion text: "Assertion failed: %s, file %s, line %u\n"
// on the debug output. The report never stops the program; the caller goes on with its fallback.
// Any thread may call it.
namespace platform {

void runtimeAssertionReport(const char* expression, const char* file, unsigned line);

}  // namespace platform
