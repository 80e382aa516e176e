#include "platform/lua/LuaStringWork.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

thread_local LuaStringWorkSink tl_luaStringWorkSink;

// Whether the work may go on (see LuaStringWorkSink).
bool tellStringWork(std::size_t bytes, eLuaStringWork kind) {
  const LuaStringWorkSink& sink = tl_luaStringWorkSink;
  return sink.touched == nullptr || sink.touched(sink.context, bytes, kind);
}

// The bytes of two texts that differ somewhere gone through up to the first that differs, within a
// factor of two: the shortest prefix of 16 x 2^n bytes in which differsWithin (a comparison of the
// C library, as fast as the one it counts) finds them differ, never more than most. Counting byte
// by byte would cost many times the comparison it counts.
template <class DiffersWithin>
std::size_t comparedBytes(DiffersWithin differsWithin, std::size_t most) {
  std::size_t prefix = 16;
  while (prefix < most && !differsWithin(prefix)) prefix *= 2;
  return prefix < most ? prefix : most;
}

}  // namespace

LuaStringWorkSink setLuaStringWorkSink(LuaStringWorkSink sink) {
  const LuaStringWorkSink before = tl_luaStringWorkSink;
  tl_luaStringWorkSink = sink;
  return before;
}

}  // namespace platform

// The names the Lua library calls instead of the C library's. The game never sets a collating
// locale, so strcoll compares as strcmp does: up to the first byte that differs or ends a text.
extern "C" {

int dovkLuaStrcoll(const char* a, const char* b);
std::size_t dovkLuaStrlen(const char* text);
int dovkLuaMemcmp(const void* a, const void* b, std::size_t n);
char* dovkLuaStrpbrk(const char* text, const char* accept);
double dovkLuaStrtod(const char* text, char** end);

// The library compares two texts a piece at a time up to the first zero byte, then goes on past it
// while the pieces are equal: an order other than 0 ends the comparison, which is how a stopped
// code's comparison ends at once.
int dovkLuaStrcoll(const char* a, const char* b) {
  const int order = std::strcoll(a, b);
  const std::size_t bytes =
      order == 0 ? std::strlen(a) + 1
                 : platform::comparedBytes([a, b](std::size_t n) { return std::strncmp(a, b, n) != 0; }, SIZE_MAX);
  if (!platform::tellStringWork(bytes, platform::eLuaStringWork::kScan) && order == 0) return 1;
  return order;
}

std::size_t dovkLuaStrlen(const char* text) {
  const std::size_t length = std::strlen(text);
  static_cast<void>(platform::tellStringWork(length + 1, platform::eLuaStringWork::kScan));
  return length;
}

int dovkLuaMemcmp(const void* a, const void* b, std::size_t n) {
  const int order = std::memcmp(a, b, n);
  const std::size_t bytes =
      order == 0 ? n : platform::comparedBytes([a, b](std::size_t m) { return std::memcmp(a, b, m) != 0; }, n);
  static_cast<void>(platform::tellStringWork(bytes, platform::eLuaStringWork::kScan));
  return order;
}

char* dovkLuaStrpbrk(const char* text, const char* accept) {
  const char* found = std::strpbrk(text, accept);
  static_cast<void>(
      platform::tellStringWork(found != nullptr ? static_cast<std::size_t>(found - text) + 1 : std::strlen(text) + 1,
                               platform::eLuaStringWork::kScan));
  return const_cast<char*>(found);
}

// A numeral's conversion goes on past what strtod reads: the library then skips the spaces after it
// one by one (a text is a number only when nothing else follows). Both count.
double dovkLuaStrtod(const char* text, char** end) {
  char* stop = nullptr;
  const double value = std::strtod(text, &stop);
  if (end != nullptr) *end = stop;
  const std::size_t spaces = std::strspn(stop, " \f\n\r\t\v");
  static_cast<void>(
      platform::tellStringWork(static_cast<std::size_t>(stop - text) + spaces + 1, platform::eLuaStringWork::kNumeral));
  return value;
}

}  // extern "C"
