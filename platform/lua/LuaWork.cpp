#include "platform/lua/LuaWork.h"

#include <cstring>

// The meter the library charges; the host reads it only through the functions here.
thread_local DovkLuaMeter dovkLuaMeter = {};

namespace platform {

namespace {

// What the meter allows while nobody is told: it never runs out.
constexpr std::int64_t kUnwatched = std::int64_t{1} << 60;

thread_local LuaWorkSink tl_sink;
// The ticks the meter was last given: what it has charged since is the difference to what is left.
thread_local std::int64_t tl_armed = 0;

void arm(std::int64_t allowance) {
  if (allowance < 1) allowance = 1;
  tl_armed = allowance;
  dovkLuaMeter.left = allowance;
}

// Tells the sink the ticks charged since the meter was armed and arms it with its answer.
void tellSink() {
  const std::int64_t ticks = tl_armed - dovkLuaMeter.left;
  arm(tl_sink.charged != nullptr ? tl_sink.charged(tl_sink.context, ticks) : kUnwatched);
}

}  // namespace

LuaWorkSink setLuaWorkSink(LuaWorkSink sink) {
  tellSink();
  const LuaWorkSink before = tl_sink;
  tl_sink = sink;
  arm(sink.charged != nullptr ? sink.charged(sink.context, 0) : kUnwatched);
  return before;
}

void flushLuaWork() { tellSink(); }

void setLuaWorkStopping(bool stopping) { dovkLuaMeter.stopping = stopping ? 1 : 0; }

bool luaWorkStopping() { return dovkLuaMeter.stopping != 0; }

std::uint64_t luaWorkTold(eLuaWork kind) { return dovkLuaMeter.told[static_cast<std::size_t>(kind)]; }

}  // namespace platform

extern "C" void dovkLuaWorkDue(void) { platform::tellSink(); }

// The shortest prefix of 16 x 2^k bytes in which the texts differ: counting byte by byte would cost
// many times the comparison it counts.
extern "C" size_t dovkLuaComparedBytes(const void* a, const void* b, size_t n) {
  std::size_t prefix = 16;
  while (prefix < n && std::memcmp(a, b, prefix) == 0) prefix *= 2;
  return prefix < n ? prefix : n;
}
