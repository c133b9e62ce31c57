# cmake -DTEST_EXECUTABLE=<Qt Test binary> -DOUTPUT=<file> -P ListQtTestFunctions.cmake
# Writes the binary's test functions, one a line, as its -functions option
# names them. The list needs no display.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          ${TEST_EXECUTABLE} -functions
  OUTPUT_VARIABLE functions
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT functions MATCHES "[(][)]")
  message(FATAL_ERROR "${TEST_EXECUTABLE} -functions failed (${status}): ${errors}")
endif()
file(WRITE ${OUTPUT}.new "${functions}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
