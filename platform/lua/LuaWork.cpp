#include "platform/lua/LuaWork.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

thread_local LuaWorkSink tl_luaWorkSink;
// Integer keys looked up by the calling thread, ever: a length search's lookups are the difference
// across it.
thread_local std::size_t tl_integerLookups = 0;

// Whether the work may go on (see LuaWorkSink).
bool tellLuaWork(std::size_t amount, eLuaWork kind) {
  const LuaWorkSink& sink = tl_luaWorkSink;
  return sink.touched == nullptr || sink.touched(sink.context, amount, kind);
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

LuaWorkSink setLuaWorkSink(LuaWorkSink sink) {
  const LuaWorkSink before = tl_luaWorkSink;
  tl_luaWorkSink = sink;
  return before;
}

}  // namespace platform

// The library's own types, known here only by name.
struct lua_State;
struct Table;
struct TString;
struct lua_TValue;

extern "C" {

// The names the library calls instead of the C library's. The game never sets a collating locale,
// so strcoll compares as strcmp does: up to the first byte that differs or ends a text.
int dovkLuaStrcoll(const char* a, const char* b);
std::size_t dovkLuaStrlen(const char* text);
int dovkLuaMemcmp(const void* a, const void* b, std::size_t n);
char* dovkLuaStrpbrk(const char* text, const char* accept);
double dovkLuaStrtod(const char* text, char** end);
int dovkLuaSprintf(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
double dovkLuaPow(double base, double exponent);
unsigned int dovkLuaSeedHash(const char* text, std::size_t length, unsigned int seed);

// The library's own functions under the names its archive was given for them (their own names
// lead here first).
TString* dovkLuaRealNewString(lua_State* L, const char* text, std::size_t length);
void dovkLuaRealResizeStrings(lua_State* L, int slots);
void dovkLuaRealResizeTable(lua_State* L, Table* table, int arraySlots, int hashSlots);
int dovkLuaRealTableLength(Table* table);
const lua_TValue* dovkLuaRealIntegerKey(Table* table, int key);

TString* luaS_newlstr(lua_State* L, const char* text, std::size_t length);
unsigned int luaS_hash(const char* text, std::size_t length, unsigned int seed);
void luaS_resize(lua_State* L, int slots);
void luaH_resize(lua_State* L, Table* table, int arraySlots, int hashSlots);
int luaH_getn(Table* table);
const lua_TValue* luaH_getint(Table* table, int key);

// The library compares two texts a piece at a time up to the first zero byte, then goes on past it
// while the pieces are equal: an order other than 0 ends the comparison, which is how a stopped
// code's comparison ends at once.
int dovkLuaStrcoll(const char* a, const char* b) {
  const int order = std::strcoll(a, b);
  const std::size_t bytes =
      order == 0 ? std::strlen(a) + 1
                 : platform::comparedBytes([a, b](std::size_t n) { return std::strncmp(a, b, n) != 0; }, SIZE_MAX);
  if (!platform::tellLuaWork(bytes, platform::eLuaWork::kScan) && order == 0) return 1;
  return order;
}

std::size_t dovkLuaStrlen(const char* text) {
  const std::size_t length = std::strlen(text);
  static_cast<void>(platform::tellLuaWork(length + 1, platform::eLuaWork::kScan));
  return length;
}

// Also the comparison of a string being made with each string of the same hash and length that the
// string table holds: strings the hash tells apart only by bytes it skips cost a call each.
int dovkLuaMemcmp(const void* a, const void* b, std::size_t n) {
  const int order = std::memcmp(a, b, n);
  const std::size_t bytes =
      order == 0 ? n : platform::comparedBytes([a, b](std::size_t m) { return std::memcmp(a, b, m) != 0; }, n);
  static_cast<void>(platform::tellLuaWork(bytes, platform::eLuaWork::kScan));
  return order;
}

char* dovkLuaStrpbrk(const char* text, const char* accept) {
  const char* found = std::strpbrk(text, accept);
  static_cast<void>(
      platform::tellLuaWork(found != nullptr ? static_cast<std::size_t>(found - text) + 1 : std::strlen(text) + 1,
                            platform::eLuaWork::kScan));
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
      platform::tellLuaWork(static_cast<std::size_t>(stop - text) + spaces + 1, platform::eLuaWork::kNumeral));
  return value;
}

// The library writes numbers as text (and a pointer, in a message) with sprintf.
int dovkLuaSprintf(char* out, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsprintf(out, format, arguments);
  va_end(arguments);
  static_cast<void>(
      platform::tellLuaWork(written > 0 ? static_cast<std::size_t>(written) : 0, platform::eLuaWork::kNumberText));
  return written;
}

double dovkLuaPow(double base, double exponent) {
  static_cast<void>(platform::tellLuaWork(1, platform::eLuaWork::kPower));
  return std::pow(base, exponent);
}

// The seed of a new state: one for every state, whatever its clock and addresses.
unsigned int dovkLuaSeedHash(const char*, std::size_t, unsigned int) { return platform::kLuaHashSeed; }

// The hash of a long string, made the first time it is a table's key. The library's takes one byte
// in (length / 32 + 1), so keys that differ only in the bytes it skips would share a hash; this one
// is the library's over every byte, as the string table's hash of short strings is here.
unsigned int luaS_hash(const char* text, std::size_t length, unsigned int seed) {
  static_cast<void>(platform::tellLuaWork(length, platform::eLuaWork::kScan));
  unsigned int hash = seed ^ static_cast<unsigned int>(length);
  for (std::size_t i = length; i > 0; --i) {
    hash ^= (hash << 5) + (hash >> 2) + static_cast<unsigned char>(text[i - 1]);
  }
  return hash;
}

TString* luaS_newlstr(lua_State* L, const char* text, std::size_t length) {
  static_cast<void>(platform::tellLuaWork(length, platform::eLuaWork::kString));
  return dovkLuaRealNewString(L, text, length);
}

void luaS_resize(lua_State* L, int slots) {
  static_cast<void>(
      platform::tellLuaWork(slots > 0 ? static_cast<std::size_t>(slots) : 0, platform::eLuaWork::kStringTable));
  dovkLuaRealResizeStrings(L, slots);
}

// The library makes a hash part of the power of two at or above the slots asked for.
void luaH_resize(lua_State* L, Table* table, int arraySlots, int hashSlots) {
  static_cast<void>(platform::tellLuaWork(arraySlots > 0 ? static_cast<std::size_t>(arraySlots) : 0,
                                          platform::eLuaWork::kTableArray));
  static_cast<void>(platform::tellLuaWork(hashSlots > 0 ? std::bit_ceil(static_cast<std::size_t>(hashSlots)) : 0,
                                          platform::eLuaWork::kTableHash));
  dovkLuaRealResizeTable(L, table, arraySlots, hashSlots);
}

// A table's length is found by a search that looks up integer keys: a few when its array part
// holds the border, every key from 1 on when keys past it double up to the largest int.
int luaH_getn(Table* table) {
  const std::size_t before = platform::tl_integerLookups;
  const int length = dovkLuaRealTableLength(table);
  static_cast<void>(platform::tellLuaWork(platform::tl_integerLookups - before, platform::eLuaWork::kLengthLookup));
  return length;
}

const lua_TValue* luaH_getint(Table* table, int key) {
  ++platform::tl_integerLookups;
  return dovkLuaRealIntegerKey(table, key);
}

}  // extern "C"
