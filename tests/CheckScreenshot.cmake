# Runs the game for a few frames with --screenshot in a fresh folder (its own settings and lock
# folder) and checks that the file is a PNG of the window's size.
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
file(WRITE ${FOLDER}/settings.ini "[Settings]\nResolutionWidth=480\nResolutionHeight=270\nWindowMode=0\n")
set(ENV{XDG_RUNTIME_DIR} ${FOLDER})
execute_process(COMMAND ${TAVRIN} --frames 3 --screenshot shot.png
  WORKING_DIRECTORY ${FOLDER} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "tavrin ended with ${result}: ${errors}")
endif()
if(NOT EXISTS ${FOLDER}/shot.png)
  message(FATAL_ERROR "no screenshot written")
endif()
# Signature, then the IHDR chunk: length 13, "IHDR", width 480, height 270.
file(READ ${FOLDER}/shot.png header LIMIT 24 HEX)
if(NOT header STREQUAL "89504e470d0a1a0a0000000d49484452000001e00000010e")
  message(FATAL_ERROR "not a 480 x 270 PNG: ${header}")
endif()
