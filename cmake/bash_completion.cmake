# Writes PROGRAM's bash completion to OUTPUT, or fails and leaves no file.
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${PROGRAM} completion bash OUTPUT_FILE ${OUTPUT}.new RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "${PROGRAM} completion bash failed: ${rc}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
