/*
 * Turns printf-style calls into text on the platform's debug output and builds module banners and
 * failure reports on top of that. Text for the debug output passes through debugPrintfV, which
 * formats on the stack, so no lock or shared buffer is involved. The state that can change is one
 * atomic hook pointer, run after an assertion report. The wide-character helpers stand apart: they
 * fill buffers owned by the caller and write nothing out.
 */
#include "source/Core/Debug/DebugPrint.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "platform/kernel/DebugOutput.h"
#include "source/Core/Core.h"

namespace Dovk::Core {

namespace {
std::atomic<AssertionHook> g_assertionHook{nullptr};
// Sets the banner width of 102 columns. The title line prints 11 characters plus 91 of these
// asterisks, a labelled row is 15 + 85 + 2, and a plain row is 2 + 98 + 2, so a changed width must
// be carried into each format below.
const std::string kStars102(102, '*');
}  // namespace

void debugPrintfV(const char* format, std::va_list arguments) {
  char buffer[16384];
  int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  if (length < 0) return;
  // vsnprintf returns the length the whole text would have had, not what it stored. For a
  // 20000-character text the length becomes 16383, which keeps the view inside the buffer and
  // leaves out the terminator.
  if (length >= static_cast<int>(sizeof buffer)) length = sizeof buffer - 1;
  platform::outputDebugString({buffer, static_cast<std::size_t>(length)});
}

void debugPrintf(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  debugPrintfV(format, arguments);
  va_end(arguments);
}

int formatMessageW(wchar_t* buffer, const wchar_t* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int length = std::vswprintf(buffer, kFormatMessageChars, format, arguments);
  va_end(arguments);
  // vswprintf reports a text that does not fit as a negative result, so the last element is
  // terminated by hand. The caller's buffer must therefore really have kFormatMessageChars
  // elements.
  if (length < 0) buffer[kFormatMessageChars - 1] = L'\0';
  return length;
}

void wideToUtf8(const wchar_t* text, char* out, std::size_t outSize) {
  if (outSize == 0) return;
  std::size_t used = 0;
  for (; *text != L'\0'; ++text) {
    const auto code = static_cast<std::uint32_t>(*text);
    char encoded[4];
    std::size_t count = 0;
    // The value picks a sequence of one to four bytes. For example 0xE9 takes the second branch:
    // 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
    if (code < 0x80) {
      encoded[count++] = static_cast<char>(code);
    } else if (code < 0x800) {
      encoded[count++] = static_cast<char>(0xC0 | (code >> 6));
      encoded[count++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      encoded[count++] = static_cast<char>(0xE0 | (code >> 12));
      encoded[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      encoded[count++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      encoded[count++] = static_cast<char>(0xF0 | (code >> 18));
      encoded[count++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      encoded[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      encoded[count++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    // The extra 1 keeps room for the terminator, and a character goes in whole or not at all. With
    // outSize 4 and two 2-byte characters, the second needs 2 + 2 + 1 = 5, so the result holds
    // just the first.
    if (used + count + 1 > outSize) break;
    std::memcpy(out + used, encoded, count);
    used += count;
  }
  out[used] = '\0';
}

void printLogHeader(const char* moduleName, const char* action, bool withBuildInfo) {
  debugPrintf("** DovkLog %.91s\n", kStars102.c_str());
  debugPrintf("* Module     : %-85s *\n", moduleName);
  if (withBuildInfo) {
    debugPrintf("* Build Date : %-85s *\n", getBuildDate());
    debugPrintf("* Build Time : %-85s *\n", getBuildTime());
    debugPrintf("* Build Name : %-85s *\n", getBuildName());
    debugPrintf("* Build Ver  : %-85s *\n", getBuildVersion());
  }
  debugPrintf("* %-98s *\n", action);
}

void printLogFooter() {
  debugPrintf("* %-98s *\n", "....");
  debugPrintf("%s\n", kStars102.c_str());
}

const char* qualifiedFunctionName(const char* prettyFunction, char* out, std::size_t outSize) {
  // Compilers spell an anonymous namespace "{anonymous}" or "(anonymous namespace)"; the second
  // holds a blank and a parenthesis, which the scans below would take for the end of the return
  // type and the start of the parameters. Names are reported with the first spelling.
  std::string signature = prettyFunction;
  static constexpr std::string_view kParenthesised = "(anonymous namespace)";
  for (std::size_t at = signature.find(kParenthesised); at != std::string::npos;
       at = signature.find(kParenthesised, at)) {
    signature.replace(at, kParenthesised.size(), "{anonymous}");
  }
  // From here the scans point into the local string, which dies on return; that is why the name is
  // copied to out.
  prettyFunction = signature.c_str();
  // The name ends at the parameter list: the first '(' outside template arguments.
  const char* end = prettyFunction;
  int depth = 0;
  for (; *end != '\0'; ++end) {
    if (*end == '<') ++depth;
    if (*end == '>' && depth > 0) --depth;
    if (*end == '(' && depth == 0) break;
  }
  // It starts after the last blank outside template arguments (the return type ends there).
  const char* begin = prettyFunction;
  depth = 0;
  // For "std::map<int, int> A::get(int)" the blank after the comma lies at depth 1 and is passed
  // over, the one after '>' moves begin to "A", and the scan stops at '(', giving "A::get".
  for (const char* p = prettyFunction; p < end; ++p) {
    if (*p == '<') ++depth;
    if (*p == '>' && depth > 0) --depth;
    if (*p == ' ' && depth == 0) begin = p + 1;
  }
  std::size_t length = static_cast<std::size_t>(end - begin);
  // Longer names are cut to fit. outSize must be at least 1, since 0 would make the subtraction
  // wrap.
  if (length >= outSize) length = outSize - 1;
  std::memcpy(out, begin, length);
  out[length] = '\0';
  return out;
}

void reportAssertion(const char* file, int line, const char* prettyFunction, const char* expression) {
  char name[512];
  debugPrintf("%s(%d) %s: assert >\n%s\n... is false.\n", file, line,
              qualifiedFunctionName(prettyFunction, name, sizeof name), expression);
  // The hook is loaded once, so the null test and the call use the same pointer even if another
  // thread replaces it in between.
  if (AssertionHook hook = g_assertionHook.load()) hook();
}

void reportBadRoute(const char* file, int line) { debugPrintf("%s(%d) :bad route!\n", file, line); }

void setAssertionHook(AssertionHook hook) { g_assertionHook = hook; }

}  // namespace Dovk::Core
