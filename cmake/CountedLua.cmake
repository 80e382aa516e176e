# Makes the Lua archive the game links from Debian's static liblua5.2.a, so that the library tells
# platform/lua/LuaWork.cpp the work its instructions do (see platform/lua/LuaWork.h):
#  - in every member, its calls of the C library's strcoll, strlen, memcmp, strpbrk, strtod, sprintf
#    and pow go to the dovkLua... functions of its own;
#  - in lstate.o, the hash that seeds a new state's strings goes to dovkLuaSeedHash (one fixed seed);
#  - in lstring.o and ltable.o, the functions that make strings, resize the string table and tables,
#    find a table's length and look up an integer key are made weak, so that those of LuaWork.cpp
#    take their place for every caller, the library's own calls from inside the member too; each
#    keeps its code under a second name (dovkLuaReal...) that LuaWork.cpp calls.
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

file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${AR}" rcs "${OUTPUT}" ${_members} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "CountedLua.cmake: cannot write ${OUTPUT}")
endif()
