# Warnings and sanitizers shared by every target of the project.
add_library(dovk_flags INTERFACE)
option(DOVK_WERROR "Treat warnings as errors" OFF)
target_compile_options(dovk_flags INTERFACE -Wall -Wextra -Wshadow -Wmissing-declarations -Wnon-virtual-dtor
  -Wimplicit-fallthrough -Wsuggest-override -Wextra-semi)
# gcc 12 at -O2 drops stores into a large struct returned by value and changed before it is copied
# (seen with 8 KB gimmick records built in a loop and handed on in a vector by value): its scalar
# replacement of aggregates is turned off for it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(dovk_flags INTERFACE -fno-tree-sra)
endif()
if(DOVK_WERROR)
  target_compile_options(dovk_flags INTERFACE -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # gcc 12 reports overflows inside the standard library's own copies of vectors that cannot
    # happen (its inlined bounds are wrong there); they stay warnings.
    target_compile_options(dovk_flags INTERFACE -Wno-error=stringop-overflow -Wno-error=array-bounds)
  endif()
endif()
# lld links the large sanitizer programs three times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld DOVK_HAVE_LLD)
if(DOVK_HAVE_LLD)
  target_link_options(dovk_flags INTERFACE -fuse-ld=lld)
endif()
# Source paths in assertion texts and in the debug information are relative to the project root,
# and the build folder is ".": objects do not depend on where the checkout is, so the compiler
# cache shares them between checkouts. The cache hands the compiler paths below the root relative
# to the build folder (its base_dir, see CMakeLists.txt), so that spelling is mapped as well.
# The build folder lies inside the root, so its map must win: clang tries the longest map first,
# gcc the last one given. The cache applies the maps in order to the folder it hashes, so with clang
# the build folder's map comes first and build folders of other names share objects too.
file(RELATIVE_PATH _dovk_root_from_build "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
set(_dovk_prefixes "${PROJECT_SOURCE_DIR}/")
if(_dovk_root_from_build)
  string(REGEX REPLACE "/+$" "" _dovk_root_from_build "${_dovk_root_from_build}")
  list(APPEND _dovk_prefixes "${_dovk_root_from_build}/")
endif()
set(_dovk_build_map "-fdebug-prefix-map=${PROJECT_BINARY_DIR}=.")
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(dovk_flags INTERFACE "${_dovk_build_map}")
endif()
foreach(_prefix IN LISTS _dovk_prefixes)
  target_compile_options(dovk_flags INTERFACE "-fmacro-prefix-map=${_prefix}=" "-fdebug-prefix-map=${_prefix}=")
endforeach()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(dovk_flags INTERFACE "${_dovk_build_map}")
endif()

if(DOVK_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(dovk_flags INTERFACE ${_san})
  target_link_options(dovk_flags INTERFACE ${_san})
endif()
# The coverage instrumentation of the fuzz build: the libraries and the fuzz targets link it
# privately (the fuzz targets add libFuzzer's main); the test programs, commands and benchmarks
# only link the instrumented libraries and are not instrumented themselves.
add_library(dovk_coverage INTERFACE)
if(DOVK_FUZZ)
  # Undefined behaviour stops the run like a crash, so a fuzz run that finds some fails.
  set(_fuzz -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(dovk_flags INTERFACE ${_fuzz})
  target_link_options(dovk_flags INTERFACE ${_fuzz})
  target_compile_options(dovk_coverage INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(DOVK_TSAN)
  target_compile_options(dovk_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(dovk_flags INTERFACE -fsanitize=thread)
endif()

# Compile flags added, after the build type's, to the files of the programs that only drive the
# libraries: the test programs, the benchmarks and the commands (not the libraries or the fuzz
# targets). CI gives -O0: the sanitizers check unoptimised code as well, the tests run a tenth
# slower, and these files, most of the code, compile three times faster.
set(DOVK_PROGRAM_FLAGS "" CACHE STRING "Compile flags for the test programs', benchmarks' and commands' own files")

# Collects the sources of one layer: every .cpp below the given folders.
function(dovk_glob_sources out)
  set(_all)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND _all ${_found})
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()
