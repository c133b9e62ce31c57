# cmake -DTEST_EXECUTABLE=<Qt Test binary> -DOUTPUT=<file>
#       [-DROWS=<function>:<rows a test>,...] -P ListQtTestFunctions.cmake
# Writes the tests to make of the binary, one a line: each of its test
# functions as its -functions option names them ("function()"), but a
# function ROWS names as its rows, in runs of <rows a test> rows, each run a
# line of the arguments that run those rows ("function:tag", separated by
# "|"). The list needs no display.
function(run_listing option out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            ${TEST_EXECUTABLE} ${option}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} ${option} failed (${status}): ${errors}")
  endif()
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

run_listing(-functions functions)
if(NOT functions MATCHES "[(][)]")
  message(FATAL_ERROR "${TEST_EXECUTABLE} -functions listed no function")
endif()
if(ROWS)
  string(REPLACE "," ";" rows "${ROWS}")
  run_listing(-datatags tags)
  # A tag with a list's separator or brackets would not come through the
  # list whole.
  if(tags MATCHES "[][;]")
    message(FATAL_ERROR "${TEST_EXECUTABLE}: a row's tag holds ; [ or ]")
  endif()
  set(functions "\n${functions}")
  string(REPLACE "\n" ";" tag_lines "${tags}")
  foreach(entry IN LISTS rows)
    if(NOT entry MATCHES "^([A-Za-z0-9_]+):([1-9][0-9]*)$")
      message(FATAL_ERROR "ROWS entry ${entry} is not <function>:<rows a test>")
    endif()
    set(function ${CMAKE_MATCH_1})
    set(per_test ${CMAKE_MATCH_2})
    string(FIND "${functions}" "\n${function}()\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${TEST_EXECUTABLE} has no test function ${function}")
    endif()
    set(lines)
    set(run)
    set(in_run 0)
    foreach(line IN LISTS tag_lines)
      # "<class> <function> <tag>"; the tag may hold spaces.
      if(line MATCHES "^[^ ]+ ([^ ]+) (.+)$" AND CMAKE_MATCH_1 STREQUAL function)
        set(tag "${CMAKE_MATCH_2}")
        if(tag MATCHES "[|]")
          message(FATAL_ERROR "${TEST_EXECUTABLE}: the tag ${tag} holds |")
        endif()
        if(in_run GREATER 0)
          string(APPEND run "|")
        endif()
        string(APPEND run "${function}:${tag}")
        math(EXPR in_run "${in_run} + 1")
        if(in_run EQUAL per_test)
          string(APPEND lines "${run}\n")
          set(run)
          set(in_run 0)
        endif()
      endif()
    endforeach()
    if(in_run GREATER 0)
      string(APPEND lines "${run}\n")
    endif()
    if(lines STREQUAL "")
      message(FATAL_ERROR "${TEST_EXECUTABLE}: ${function} has no rows to run apart")
    endif()
    string(REPLACE "\n${function}()\n" "\n${lines}" functions "${functions}")
  endforeach()
  string(SUBSTRING "${functions}" 1 -1 functions)
endif()
file(WRITE ${OUTPUT}.new "${functions}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
