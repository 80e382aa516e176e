# Unity builds (DOVK_UNITY): a target's .cpp files are compiled in batches, each batch one
# translation unit that includes its files. The headers are read, and the inline and template code
# they hold is compiled, once per batch rather than once per file, which halves a sanitizer build.
#
# The files of one folder go together, in name order, in batches of at most DOVK_UNITY_BATCH files
# (or the size the target asks for): a new file moves only the batches of its own folder, and a
# changed file recompiles its batch alone. So names at file scope (anonymous namespaces, static
# functions and variables) must be unique within their folder, and a free function that shares its
# name with another of its namespace may be chosen by what the batch's other files include. A batch
# names its files by their paths from the project root, so the compiler cache shares batches
# between checkouts.
#
# A file with compile definitions or options of its own, or marked SKIP_UNITY_BUILD_INCLUSION, is
# compiled alone, and so is a folder's only file.
option(DOVK_UNITY "Compile each target's sources in batches (unity build)" OFF)
set(DOVK_UNITY_BATCH 8 CACHE STRING "Most source files in one unity batch")

# Batches the sources of <target>, at most BATCH files to a batch (DOVK_UNITY_BATCH when not
# given), at the end of the current folder's CMakeLists.txt, so that source properties set after
# the target was made are seen.
#
#   dovk_unity_build(<target> [BATCH <files>])
function(dovk_unity_build target)
  cmake_parse_arguments(U "" "BATCH" "" ${ARGN})
  if(NOT U_BATCH)
    set(U_BATCH ${DOVK_UNITY_BATCH})
  endif()
  if(DOVK_UNITY)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _dovk_unity_batches [[${target}]] ${U_BATCH})")
  endif()
endfunction()

function(_dovk_unity_batches target batch_size)
  get_target_property(_sources ${target} SOURCES)
  set(_alone)
  set(_keys)
  foreach(_src IN LISTS _sources)
    cmake_path(ABSOLUTE_PATH _src BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
      OUTPUT_VARIABLE _abs)
    get_source_file_property(_defs "${_abs}" COMPILE_DEFINITIONS)
    get_source_file_property(_opts "${_abs}" COMPILE_OPTIONS)
    get_source_file_property(_skip "${_abs}" SKIP_UNITY_BUILD_INCLUSION)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${_abs}" NORMALIZE _inside)
    if(NOT _abs MATCHES "\\.cpp$" OR _defs OR _opts OR _skip OR NOT _inside)
      list(APPEND _alone "${_src}")
      continue()
    endif()
    file(RELATIVE_PATH _rel "${PROJECT_SOURCE_DIR}" "${_abs}")
    get_filename_component(_dir "${_rel}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${_dir}" _key)
    list(APPEND _keys ${_key})
    list(APPEND _files_${_key} "${_rel}")
  endforeach()
  list(REMOVE_DUPLICATES _keys)

  set(_batches)
  foreach(_key IN LISTS _keys)
    list(SORT _files_${_key})
    list(LENGTH _files_${_key} _count)
    if(_count EQUAL 1)
      list(APPEND _alone "${PROJECT_SOURCE_DIR}/${_files_${_key}}")
      continue()
    endif()
    # Even batches: file i of n goes to batch i * batches / n.
    math(EXPR _nbatches "(${_count} + ${batch_size} - 1) / ${batch_size}")
    foreach(_batch RANGE 1 ${_nbatches})
      set(_text_${_batch} "// Unity batch ${_batch} of ${_nbatches} of ${target}, made by CMake.\n")
    endforeach()
    set(_index 0)
    foreach(_rel IN LISTS _files_${_key})
      math(EXPR _batch "${_index} * ${_nbatches} / ${_count} + 1")
      string(APPEND _text_${_batch} "#include \"${_rel}\"\n")
      math(EXPR _index "${_index} + 1")
    endforeach()
    foreach(_batch RANGE 1 ${_nbatches})
      set(_file "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}/${_key}_${_batch}.cpp")
      # Written only when it changes, so a new configuration does not rebuild every batch.
      set(_old "")
      if(EXISTS "${_file}")
        file(READ "${_file}" _old)
      endif()
      if(NOT _old STREQUAL _text_${_batch})
        file(WRITE "${_file}" "${_text_${_batch}}")
      endif()
      list(APPEND _batches "${_file}")
    endforeach()
  endforeach()
  # Batches left from an earlier configuration with more of them would only confuse a reader.
  file(GLOB _old_batches "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}/*.cpp")
  foreach(_old IN LISTS _old_batches)
    if(NOT _old IN_LIST _batches)
      file(REMOVE "${_old}")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${_alone} ${_batches})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()
