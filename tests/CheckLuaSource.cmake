# Lays out the Lua source as the build does (cmake/PatchLua.cmake), then checks that it is refused,
# with a message saying why, when the tarball differs by a byte and when one line of the source that
# a change of the patch stands beside differs.
#
#   cmake -DTARBALL=... -DSHA256=... -DPATCH=... -DPATCH_PROGRAM=... -DWORK=<scratch folder>
#         -DSCRIPT=<PatchLua.cmake> -P CheckLuaSource.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(_common -DPATCH=${PATCH} -DPATCH_PROGRAM=${PATCH_PROGRAM})

# Runs PatchLua.cmake with the given definitions; _status and _out are its exit status and output.
macro(lay_out)
  execute_process(COMMAND ${CMAKE_COMMAND} ${_common} ${ARGN} -P ${SCRIPT}
                  RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  # CMake folds a message's lines by the width of its paths.
  string(REGEX REPLACE "[ \t\r\n]+" " " _out "${_out}")
endmacro()

lay_out(-DTARBALL=${TARBALL} -DSHA256=${SHA256} -DOUTPUT=${WORK}/as-it-is)
if(NOT _status EQUAL 0 OR NOT EXISTS "${WORK}/as-it-is/src/lstate.c")
  message(FATAL_ERROR "the source as it is was not laid out:\n${_out}")
endif()

file(COPY_FILE "${TARBALL}" "${WORK}/changed.tar.gz")
file(APPEND "${WORK}/changed.tar.gz" "x")
lay_out(-DTARBALL=${WORK}/changed.tar.gz -DSHA256=${SHA256} -DOUTPUT=${WORK}/changed-tarball)
if(_status EQUAL 0 OR NOT _out MATCHES "does not match the source the game's patch is made for")
  message(FATAL_ERROR "a changed tarball was not refused:\n${_out}")
endif()

# The pristine source, one line beside the seed's change altered.
file(ARCHIVE_EXTRACT INPUT "${TARBALL}" DESTINATION "${WORK}/pristine")
set(_source "${WORK}/pristine/lua5.2-5.2.4")
file(READ "${_source}/src/lstate.c" _text)
string(REPLACE "  char buff[4 * sizeof(size_t)];" "  char buff[4 * sizeof(size_t) + 1];" _changed "${_text}")
if(_changed STREQUAL _text)
  message(FATAL_ERROR "the line to change is not in lstate.c")
endif()
file(WRITE "${_source}/src/lstate.c" "${_changed}")
lay_out(-DSOURCE=${_source} -DOUTPUT=${WORK}/changed-line)
if(_status EQUAL 0 OR NOT _out MATCHES "does not match the game's patch")
  message(FATAL_ERROR "a changed line was not refused:\n${_out}")
endif()
if(EXISTS "${WORK}/changed-line")
  message(FATAL_ERROR "a refused source was laid out all the same")
endif()

message("Lua source checks: the source as it is laid out, the changed tarball and the changed line refused")
file(REMOVE_RECURSE "${WORK}")
