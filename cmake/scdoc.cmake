# Runs scdoc on INPUT and writes the page to OUTPUT; on failure OUTPUT is
# left as it was. Called as cmake -DSCDOC=... -DINPUT=... -DOUTPUT=... -P scdoc.cmake
set(partial "${OUTPUT}.partial")
execute_process(
  COMMAND "${SCDOC}"
  INPUT_FILE "${INPUT}"
  OUTPUT_FILE "${partial}"
  RESULT_VARIABLE result
)
if(NOT result EQUAL 0)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "scdoc could not convert ${INPUT}")
endif()
file(RENAME "${partial}" "${OUTPUT}")
