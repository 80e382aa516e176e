# Makes the Lua archive the game links from Debian's static liblua5.2.a, so that the library tells
# platform/lua/LuaWork.cpp the work its instructions do (see platform/lua/LuaWork.h):
#  - in every member, its calls of the C library's strcoll, strlen, memcmp, strpbrk, strtod, sprintf
#    and pow go to the dovkLua... functions of its own;
#  - in lstate.o, the hash that seeds a new state's strings goes to dovkLuaSeedHash (one fixed seed);
#  - in lstring.o and ltable.o, the functions that make strings, resize the string table and tables,
#    find a table's length and look up an integer key are made weak, so that those of LuaWork.cpp
#    take their place for every caller, the library's own calls from inside the member too; each
#    keeps its code under a second name (dovkLuaReal...) that LuaWork.cpp calls; so is the hash of
#    long strings (a table's keys), which LuaWork.cpp computes over every byte;
#  - in lstring.o, the hash of short strings (up to 40 bytes), written out inside the function that
#    makes them, is changed to go over every byte: as built it takes every other byte of a string of
#    32 to 40, so strings that differ only in the bytes it skips (numbered lines of text) share one
#    hash by the thousand, and making each compares it with all of them.
# The members are changed one by one and put back together in their order.
#
#   cmake -DARCHIVE=<liblua5.2.a> -DOUTPUT=<archive made> -DWORK=<scratch folder>
#         -DAR=<ar> -DOBJCOPY=<objcopy> -DOBJDUMP=<objdump> -P CountedLua.cmake

foreach(var ARCHIVE OUTPUT WORK AR OBJCOPY OBJDUMP)
  if(NOT ${var})
    message(FATAL_ERROR "CountedLua.cmake: ${var} not given")
  endif()
endforeach()

set(_everywhere
  --redefine-sym strcoll=dovkLuaStrcoll --redefine-sym strlen=dovkLuaStrlen
  --redefine-sym memcmp=dovkLuaMemcmp --redefine-sym strpbrk=dovkLuaStrpbrk
  --redefine-sym strtod=dovkLuaStrtod --redefine-sym sprintf=dovkLuaSprintf
  --redefine-sym pow=dovkLuaPow)
# member|function|second name
set(_taken_over
  "lstring.o|luaS_newlstr|dovkLuaRealNewString"
  "lstring.o|luaS_resize|dovkLuaRealResizeStrings"
  "lstring.o|luaS_hash|dovkLuaRealHash"
  "ltable.o|luaH_resize|dovkLuaRealResizeTable"
  "ltable.o|luaH_getn|dovkLuaRealTableLength"
  "ltable.o|luaH_getint|dovkLuaRealIntegerKey")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${AR}" t "${ARCHIVE}" OUTPUT_VARIABLE _listing RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "CountedLua.cmake: cannot list ${ARCHIVE}")
endif()
string(REGEX REPLACE "\n$" "" _listing "${_listing}")
string(REPLACE "\n" ";" _members "${_listing}")
execute_process(COMMAND "${AR}" x "${ARCHIVE}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "CountedLua.cmake: cannot extract ${ARCHIVE}")
endif()

foreach(member IN LISTS _members)
  set(_options ${_everywhere})
  if(member STREQUAL "lstate.o")
    list(APPEND _options --redefine-sym luaS_hash=dovkLuaSeedHash)
  endif()
  set(_symbols "")
  foreach(_row IN LISTS _taken_over)
    string(REGEX MATCH "^([^|]+)[|]([^|]+)[|]([^|]+)$" _fields "${_row}")
    if(NOT CMAKE_MATCH_1 STREQUAL member)
      continue()
    endif()
    set(_function "${CMAKE_MATCH_2}")
    set(_second "${CMAKE_MATCH_3}")
    if(_symbols STREQUAL "")
      execute_process(COMMAND "${OBJDUMP}" -t "${member}" WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE _symbols
                      RESULT_VARIABLE _status)
      if(NOT _status EQUAL 0)
        message(FATAL_ERROR "CountedLua.cmake: cannot read the symbols of ${member}")
      endif()
    endif()
    # "0000000000000220 g     F .text	00000000000001d2 .hidden luaS_newlstr"
    if(NOT _symbols MATCHES "(^|\n)([0-9a-fA-F]+) g +F ([^ \t\n]+)[ \t]+[0-9a-fA-F]+ (\\.hidden )?${_function}(\n|$)")
      message(FATAL_ERROR "CountedLua.cmake: ${member} of ${ARCHIVE} defines no function ${_function}")
    endif()
    list(APPEND _options --weaken-symbol=${_function}
         --add-symbol "${_second}=${CMAKE_MATCH_3}:0x${CMAKE_MATCH_2},function,global")
  endforeach()
  execute_process(COMMAND "${OBJCOPY}" ${_options} "${member}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "CountedLua.cmake: objcopy failed on ${member}")
  endif()
endforeach()

# The short-string hash's step is (length >> 5) + 1: "shr $5, %rcx; mov seed, %r12d; add $1, %rcx".
# A shift of 6 makes it 1 for every short string. Another build of the library is left as it is,
# with a warning: its strings still work, only such lines cost more to make.
set(_step "48c1e905458b66504883c101")
file(READ "${WORK}/lstring.o" _object HEX)
string(FIND "${_object}" "${_step}" _first)
string(FIND "${_object}" "${_step}" _last REVERSE)
math(EXPR _odd "${_first} % 2")
if(_first EQUAL -1 OR NOT _first EQUAL _last OR _odd EQUAL 1)
  message(WARNING "CountedLua.cmake: lstring.o of ${ARCHIVE} is not the build whose short-string hash this "
                  "knows; its hash is left taking every other byte of strings of 32 to 40 bytes")
else()
  math(EXPR _offset "${_first} / 2 + 3")
  execute_process(COMMAND sh -c "printf '\\006' | dd of=lstring.o bs=1 seek=${_offset} conv=notrunc status=none"
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE _status)
  file(READ "${WORK}/lstring.o" _object HEX)
  string(FIND "${_object}" "48c1e906458b66504883c101" _patched)
  if(NOT _status EQUAL 0 OR NOT _patched EQUAL _first)
    message(FATAL_ERROR "CountedLua.cmake: cannot change the short-string hash of lstring.o")
  endif()
endif()

file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${AR}" rcs "${OUTPUT}" ${_members} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "CountedLua.cmake: cannot write ${OUTPUT}")
endif()
