#pragma once
// The work the Lua library does inside its own instructions, told to whoever runs code in it, so
// that the work can be charged by what it goes through: bytes of strings compared, measured,
// searched, converted, hashed and copied; strings made; slots of the string table and of tables
// rehashed; lookups of a table's length search; numbers written as text and powers computed. The
// build links the library with its calls of the C library's strcoll, strlen, memcmp, strpbrk,
// strtod, sprintf and pow renamed to the functions of LuaWork.cpp, and with its own functions that
// make strings, resize the string table and tables, find a table's length and look up an integer
// key going through those of LuaWork.cpp first (platform/CMakeLists.txt, cmake/CountedLua.cmake):
// each does what the library's does and tells the sink of the calling thread what it went through.
//
// The library's string hashes are seeded with one fixed seed instead of one made from the clock
// and the addresses of the run: the layout of its string table and of every table, and with it
// the comparisons a lookup makes, are the same in every run and every build. And they go over
// every byte of a string: the library's own take every other byte of a string of 32 to 63 bytes
// (fewer of longer ones), so that numbered lines of text would share a hash by the thousand. The
// hash of a long string (made when it is first a table's key) is told as bytes searched.
#include <cstddef>

namespace platform {

enum class eLuaWork {
  kScan,          // one call that compared, measured, searched or hashed bytes; amount: the bytes
  kNumeral,       // one numeral converted to a number; amount: its bytes, the spaces after it too
  kNumberText,    // one number written as text; amount: the bytes written
  kPower,         // one power computed; amount: 1
  kString,        // one string made (hashed and looked up in the string table when short, copied);
                  // amount: its bytes
  kStringTable,   // the string table rehashed into new slots; amount: the new slots
  kTableArray,    // a table's array part made anew (its entries counted and moved, the new slots
                  // cleared); amount: the new array slots
  kTableHash,     // a table's hash part made anew and its entries inserted into it; amount: the new
                  // hash slots
  kLengthLookup,  // lookups a search for a table's length made; amount: the lookups
};

// Receives the work of one call, on the thread that made it, and answers whether the work may go
// on. It runs inside the library's instructions: it must not call into the state that runs
// (except to read where it is or to set its hook) nor raise an error. False says that the code
// running is being stopped and never sees another result: a comparison of two texts then ends at
// once, with an order that means nothing, instead of going through the rest of their pieces (two
// texts of zero bytes are compared piece by piece, a call for each, all in one instruction).
// Nothing else the library does is cut short: its answers build its tables and strings.
struct LuaWorkSink {
  bool (*touched)(void* context, std::size_t amount, eLuaWork kind) = nullptr;
  void* context = nullptr;
};

// Makes sink the calling thread's (an empty one: nobody is told) and gives back the one before.
LuaWorkSink setLuaWorkSink(LuaWorkSink sink);

// The seed of every state's string hashes.
constexpr unsigned int kLuaHashSeed = 0x7A5E1D03u;

}  // namespace platform
