# Warnings and sanitizers shared by every target of the project.
add_library(dovk_flags INTERFACE)
option(DOVK_WERROR "Treat warnings as errors" OFF)
target_compile_options(dovk_flags INTERFACE -Wall -Wextra -Wshadow -Wmissing-declarations -Wnon-virtual-dtor
  -Wimplicit-fallthrough -Wsuggest-override -Wextra-semi)
if(DOVK_WERROR)
  target_compile_options(dovk_flags INTERFACE -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # gcc 12 reports overflows inside the standard library's own copies of vectors that cannot
    # happen (its inlined bounds are wrong there); they stay warnings.
    target_compile_options(dovk_flags INTERFACE -Wno-error=stringop-overflow -Wno-error=array-bounds)
  endif()
endif()
# Source paths in assertion texts are printed relative to the project root.
target_compile_options(dovk_flags INTERFACE "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
target_compile_definitions(dovk_flags INTERFACE DOVK_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")

if(DOVK_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(dovk_flags INTERFACE ${_san})
  target_link_options(dovk_flags INTERFACE ${_san})
endif()
if(DOVK_FUZZ)
  # Every library is instrumented for coverage; the fuzz targets add libFuzzer's main. Undefined
  # behaviour stops the run like a crash, so a fuzz run that finds some fails.
  set(_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(dovk_flags INTERFACE ${_fuzz})
  target_link_options(dovk_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
if(DOVK_TSAN)
  target_compile_options(dovk_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(dovk_flags INTERFACE -fsanitize=thread)
endif()

# Collects the sources of one layer: every .cpp below the given folders.
function(dovk_glob_sources out)
  set(_all)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND _all ${_found})
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()
