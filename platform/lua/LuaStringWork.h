#pragma once
// The work the Lua library does on the bytes of strings inside its own instructions (comparing
// two texts, comparing long keys in a lookup, converting a numeral) is told to whoever runs code in
// it, so that the work can be charged by the bytes it goes through. The library does that work with
// the C library's strcoll, strlen, memcmp, strpbrk and strtod; the build links it with those calls
// renamed to the functions of LuaStringWork.cpp (platform/CMakeLists.txt), which do what the C
// library's do and then tell the sink of the calling thread how many bytes they went through.
#include <cstddef>

namespace platform {

enum class eLuaStringWork {
  kScan,     // bytes compared, measured or searched
  kNumeral,  // bytes of a numeral converted to a number
};

// Receives the bytes one call went through, on the thread that made it, and answers whether the
// work may go on. It runs inside the library's instructions: it must not call into the state that
// runs (except to read where it is or to set its hook) nor raise an error. False says that the code
// running is being stopped and never sees another result: a comparison of two texts then ends at
// once, with an order that means nothing, instead of going through the rest of their pieces (two
// texts of zero bytes are compared piece by piece, a call for each, all in one instruction). Nothing
// else the library does is cut short: its answers build its tables and strings.
struct LuaStringWorkSink {
  bool (*touched)(void* context, std::size_t bytes, eLuaStringWork kind) = nullptr;
  void* context = nullptr;
};

// Makes sink the calling thread's (an empty one: nobody is told) and gives back the one before.
LuaStringWorkSink setLuaStringWorkSink(LuaStringWorkSink sink);

}  // namespace platform
