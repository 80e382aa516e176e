#pragma once
// The engine's everyday trace, assertion reports and module banners.
#include <cstdarg>
#include <cstddef>

namespace Dovk::Core {

// Formats into a 16384-byte buffer (longer texts are cut) and writes it to the debug output.
// Any thread may call it.
void debugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debugPrintfV(const char* format, std::va_list arguments);

// Formats a wide text into a caller's buffer of 128 characters; returns the length, or -1 when
// the text did not fit (the buffer then holds the cut text).
constexpr std::size_t kFormatMessageChars = 128;
int formatMessageW(wchar_t* buffer, const wchar_t* format, ...);
// The same text as UTF-8, for the message boxes of the platform layer.
void wideToUtf8(const wchar_t* text, char* out, std::size_t outSize);

// Module banner: the asterisk frame, the module name, the build lines when withBuildInfo is set,
// and the action ("initialize" or "terminate").
void printLogHeader(const char* moduleName, const char* action, bool withBuildInfo);
void printLogFooter();

// Reports a failed assertion: "%s(%d) %s: assert >\n%s\n... is false.\n". Execution goes on.
void reportAssertion(const char* file, int line, const char* prettyFunction, const char* expression);
// Reports a switch value nobody handles: "%s(%d) :bad route!\n".
void reportBadRoute(const char* file, int line);
// Called after every assertion report; does nothing unless a test installs a hook.
using AssertionHook = void (*)();
void setAssertionHook(AssertionHook hook);

// Turns a compiler signature ("static void Dovk::Core::CTaskMgr::create()") into the qualified
// name ("Dovk::Core::CTaskMgr::create").
const char* qualifiedFunctionName(const char* prettyFunction, char* out, std::size_t outSize);

}  // namespace Dovk::Core

#define DOVK_ASSERT(expression)                                                                             \
  do {                                                                                                      \
    if (!(expression)) ::Dovk::Core::reportAssertion(__FILE__, __LINE__, __PRETTY_FUNCTION__, #expression); \
  } while (0)
// Reports an assertion whose text is given separately from the test.
#define DOVK_ASSERT_TEXT(condition, text)                                                           \
  do {                                                                                              \
    if (!(condition)) ::Dovk::Core::reportAssertion(__FILE__, __LINE__, __PRETTY_FUNCTION__, text); \
  } while (0)
#define DOVK_BAD_ROUTE() ::Dovk::Core::reportBadRoute(__FILE__, __LINE__)
