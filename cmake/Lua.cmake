# The Lua library the game runs its scripts in: Debian's lua5.2 source (5.2.4, fetched by
# scripts/fetch-lua-source), patched (platform/lua/lua5.2.patch) so that it charges the work of its
# instructions to platform/lua/LuaMeter.h's meter and seeds and takes its string hashes as the game
# needs, compiled as a static library of the project with the project's flags (the sanitizers in
# the sanitizer builds). Only the core and the libraries the game opens (the base library and the
# auxiliary functions it needs) are compiled.
set(DOVK_LUA_TARBALL "${PROJECT_SOURCE_DIR}/build/deps/lua5.2/lua5.2_5.2.4.orig.tar.gz"
    CACHE FILEPATH "Debian's lua5.2 source tarball")
set(DOVK_LUA_SHA256 "86fb7e23cbbddfcd92684e5f8017ff41c9112251d1656dbece415a97fad171c0" CACHE INTERNAL "")
set(DOVK_LUA_PATCH "${PROJECT_SOURCE_DIR}/platform/lua/lua5.2.patch" CACHE INTERNAL "")
set(_lua_sha256 "${DOVK_LUA_SHA256}")
set(_lua_patch "${DOVK_LUA_PATCH}")
set(_lua_dir "${PROJECT_BINARY_DIR}/lua5.2")
find_program(DOVK_PATCH_PROGRAM patch REQUIRED)

# Laid out anew when the tarball or the patch changes (the stamp holds both checksums).
file(SHA256 "${_lua_patch}" _patch_sum)
set(_stamp_text "${_lua_sha256} ${_patch_sum}")
set(_stamp "${_lua_dir}.stamp")
set(_stamp_was "")
if(EXISTS "${_stamp}" AND EXISTS "${_lua_dir}/src/lua.h")
  file(READ "${_stamp}" _stamp_was)
endif()
if(NOT _stamp_was STREQUAL _stamp_text OR NOT EXISTS "${DOVK_LUA_TARBALL}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DTARBALL=${DOVK_LUA_TARBALL} -DSHA256=${_lua_sha256}
                          -DPATCH=${_lua_patch} -DPATCH_PROGRAM=${DOVK_PATCH_PROGRAM} -DOUTPUT=${_lua_dir}
                          -P ${PROJECT_SOURCE_DIR}/cmake/PatchLua.cmake
                  RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "The Lua library cannot be laid out (see above)")
  endif()
  file(WRITE "${_stamp}" "${_stamp_text}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_lua_patch}" "${DOVK_LUA_TARBALL}")

set(_lua_files lapi lcode lctype ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser
    lstate lstring ltable ltm lundump lvm lzio lauxlib lbaselib)
list(TRANSFORM _lua_files PREPEND "${_lua_dir}/src/")
list(TRANSFORM _lua_files APPEND ".c")
add_library(dovk_lua52 STATIC ${_lua_files})
# The definitions Debian builds the library with (LUA_COMPAT_ALL, the POSIX calls), and the game's:
# the meter's header, one fixed seed for every state's string hashes, and hashes over every byte.
target_compile_definitions(dovk_lua52 PUBLIC LUA_COMPAT_ALL
  PRIVATE LUA_USE_POSIX "LUAI_WORK_H=\"platform/lua/LuaMeter.h\"" LUAI_FIXEDSEED=0x7A5E1D03u
          LUAI_HASHLIMIT=63)
target_include_directories(dovk_lua52 SYSTEM PUBLIC "${_lua_dir}/src")
target_include_directories(dovk_lua52 PRIVATE "${PROJECT_SOURCE_DIR}")
# The library's own code is not the project's to warn about. Its number hashes add to an int that
# may overflow, which it means to wrap as the processor does: -fwrapv says so to the compiler (and
# to the sanitizer of undefined behaviour).
target_compile_options(dovk_lua52 PRIVATE -w -fwrapv)
target_link_libraries(dovk_lua52 PRIVATE dovk_flags dovk_coverage)
target_link_libraries(dovk_lua52 PUBLIC m)
set_target_properties(dovk_lua52 PROPERTIES UNITY_BUILD OFF C_STANDARD 99 C_EXTENSIONS ON)
