# The game binary on the sample data tree, headless: without a save it starts stage 101 at entry
# 0, whose opening event plays and ends (with a shader cache of its own, empty at first); with a
# continue save written by dovk-savedata it starts the saved stage and entry. The output tells each start, the first frame that drew the stage and
# each event's start and end. Each run
# writes its last frame to a PNG file in the folder. The loads run while the frames go on: five
# seconds of frames leave room for a busy machine's loads.
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
execute_process(COMMAND ${SAMPLEDATA} ${FOLDER} RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dovk-sampledata ended with ${result}: ${errors}")
endif()
set(ENV{XDG_RUNTIME_DIR} ${FOLDER})
# A shader cache of the test's own, new at each run of the test: the first start compiles every
# program as on a machine that never ran the game, the later ones read what it left.
set(ENV{XDG_CACHE_HOME} ${FOLDER}/cache)
set(ENV{MESA_SHADER_CACHE_DIR} ${FOLDER}/cache)
unset(ENV{MESA_SHADER_CACHE_DISABLE})
unset(ENV{MESA_GLSL_CACHE_DISABLE})
unset(ENV{MESA_GLSL_CACHE_DIR})

# Runs the game; each further argument is a line its output must hold.
function(run_stage name)
  execute_process(COMMAND ${TAVRIN} --frames 300 --screenshot ${name}.png
    WORKING_DIRECTORY ${FOLDER} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "tavrin ended with ${result}: ${errors}")
  endif()
  foreach(expected IN LISTS ARGN)
    string(FIND "${output}${errors}" "${expected}\n" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "\"${expected}\" not in the output of the ${name} run:\n${output}${errors}")
    endif()
  endforeach()
  if(NOT EXISTS ${FOLDER}/${name}.png)
    message(FATAL_ERROR "no screenshot of the ${name} run")
  endif()
endfunction()

run_stage(new-game "stage 101 entry 0 started" "stage 101 entry 0 drawn" "event 101001 started"
  "event 101001 ended")
file(MAKE_DIRECTORY ${FOLDER}/savedata)
execute_process(COMMAND ${SAVEDATA} ${FOLDER}/savedata/savedata.sav --stage 102 --entry 1 --flag 1003
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dovk-savedata ended with ${result}: ${errors}")
endif()
run_stage(continue "stage 102 entry 1 started")
# The boss stage, with switching between the characters allowed.
execute_process(COMMAND ${SAVEDATA} ${FOLDER}/savedata/savedata.sav --stage 107 --flag 1003 --flag 1000
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dovk-savedata ended with ${result}: ${errors}")
endif()
run_stage(boss "stage 107 entry 0 started")
# The creatures' stage at the giant's entry, beside the box he throws at the walking mutant.
execute_process(COMMAND ${SAVEDATA} ${FOLDER}/savedata/savedata.sav --stage 106 --entry 2 --flag 1003 --flag 1000
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dovk-savedata ended with ${result}: ${errors}")
endif()
run_stage(creatures "stage 106 entry 2 started")
