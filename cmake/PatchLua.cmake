# Lays out the Lua source the game compiles: Debian's lua5.2 source (its upstream tarball, checked
# against the checksum the patch was made for) unpacked, with the game's patch applied exactly: a
# source that differs from the one the patch was made for, by a byte of the tarball or a line near
# a change, stops here with a message saying so. The result goes to OUTPUT (its src/ holds the
# files), replacing what was there only once the patch has applied.
#
#   cmake -DTARBALL=<orig.tar.gz> -DSHA256=<its checksum> -DPATCH=<file> -DPATCH_PROGRAM=<patch>
#         -DOUTPUT=<folder> -P PatchLua.cmake
#   cmake -DSOURCE=<an unpacked source folder> -DPATCH=... -DPATCH_PROGRAM=... -DOUTPUT=... -P ...
#         (the source as it is, for a check of the patch alone)

foreach(var PATCH PATCH_PROGRAM OUTPUT)
  if(NOT ${var})
    message(FATAL_ERROR "PatchLua.cmake: ${var} not given")
  endif()
endforeach()

set(_work "${OUTPUT}.part")
file(REMOVE_RECURSE "${_work}")
if(SOURCE)
  file(COPY "${SOURCE}/" DESTINATION "${_work}")
else()
  if(NOT EXISTS "${TARBALL}")
    message(FATAL_ERROR "The Lua source ${TARBALL} is missing: scripts/install-deps fetches it "
                        "(scripts/fetch-lua-source).")
  endif()
  file(SHA256 "${TARBALL}" _sum)
  if(NOT _sum STREQUAL SHA256)
    message(FATAL_ERROR "The Lua source ${TARBALL} does not match the source the game's patch is "
                        "made for: its SHA-256 is ${_sum}, not ${SHA256}. Remove it and run "
                        "scripts/fetch-lua-source again, or make the patch anew for this source.")
  endif()
  file(MAKE_DIRECTORY "${_work}")
  file(ARCHIVE_EXTRACT INPUT "${TARBALL}" DESTINATION "${_work}")
  # The tarball holds one folder, lua5.2-5.2.4: its content is the source.
  file(GLOB _top LIST_DIRECTORIES true "${_work}/*")
  list(LENGTH _top _count)
  if(NOT _count EQUAL 1 OR NOT IS_DIRECTORY "${_top}")
    message(FATAL_ERROR "The Lua source ${TARBALL} does not hold one folder")
  endif()
  file(RENAME "${_top}" "${_work}.top")
  file(REMOVE_RECURSE "${_work}")
  file(RENAME "${_work}.top" "${_work}")
endif()

execute_process(COMMAND "${PATCH_PROGRAM}" -p1 --fuzz=0 --batch --forward --no-backup-if-mismatch
                        -r - -i "${PATCH}"
                WORKING_DIRECTORY "${_work}" RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _status EQUAL 0)
  file(REMOVE_RECURSE "${_work}")
  message(FATAL_ERROR "The Lua source does not match the game's patch ${PATCH}: the patch does not "
                      "apply exactly (no fuzz):\n${_out}")
endif()
file(REMOVE_RECURSE "${OUTPUT}")
file(RENAME "${_work}" "${OUTPUT}")
