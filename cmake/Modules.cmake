# One static library per module. Each module names the modules it builds on; the link graph and the
# layering check (tests/CheckLayers.cmake) both come from these declarations, so a module can only use
# headers of the modules below it.
#
#   dovk_add_module(<target> DIR <folder relative to the project root> [DEPS <module targets>...]
#                   [LIBS <other link libraries>...] [FLAT_DIRS <folders whose own files belong to it>])
#
# A folder without sources yet gives an interface library, so later modules can already name it.
set(DOVK_MODULES "" CACHE INTERNAL "")

function(dovk_add_module target)
  cmake_parse_arguments(M "" "DIR" "DEPS;LIBS;FLAT_DIRS" ${ARGN})
  set(_sources)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${M_DIR}/*.cpp")
  if(_sources)
    add_library(${target} STATIC ${_sources})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
    target_link_libraries(${target} PUBLIC ${M_DEPS} ${M_LIBS} dovk_flags PRIVATE dovk_coverage)
    dovk_unity_build(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
    target_link_libraries(${target} INTERFACE ${M_DEPS} ${M_LIBS} dovk_flags)
  endif()
  # "target|dir[,flat dir/*...]|dep[,dep...]" rows for the layering check.
  set(_dirs "${M_DIR}")
  foreach(dir IN LISTS M_FLAT_DIRS)
    string(APPEND _dirs ",${dir}/*")
  endforeach()
  string(REPLACE ";" "," _deps "${M_DEPS}")
  set(DOVK_MODULES "${DOVK_MODULES};${target}|${_dirs}|${_deps}" CACHE INTERNAL "")
endfunction()

# Writes the module table read by the layering check.
function(dovk_write_module_table file)
  set(_text "")
  foreach(row IN LISTS DOVK_MODULES)
    if(row)
      string(APPEND _text "${row}\n")
    endif()
  endforeach()
  file(WRITE ${file} "${_text}")
endfunction()
