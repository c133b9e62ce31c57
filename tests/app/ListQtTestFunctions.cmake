# cmake -DTEST_EXECUTABLE=<Qt Test binary> -DOUTPUT=<file> [-DROWS=<function>,...]
#       -P ListQtTestFunctions.cmake
# Writes the binary's test functions, one a line, as its -functions option
# names them ("function()"); of each function ROWS names, its rows instead,
# one a line as the binary runs one of them ("function:tag"). The list needs
# no display.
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
  foreach(function IN LISTS rows)
    string(FIND "${functions}" "\n${function}()\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${TEST_EXECUTABLE} has no test function ${function}")
    endif()
    set(lines)
    foreach(line IN LISTS tag_lines)
      # "<class> <function> <tag>"; the tag may hold spaces.
      if(line MATCHES "^[^ ]+ ([^ ]+) (.+)$" AND CMAKE_MATCH_1 STREQUAL function)
        string(APPEND lines "${function}:${CMAKE_MATCH_2}\n")
      endif()
    endforeach()
    if(lines STREQUAL "")
      message(FATAL_ERROR "${TEST_EXECUTABLE}: ${function} has no rows to run one by one")
    endif()
    string(REPLACE "\n${function}()\n" "\n${lines}" functions "${functions}")
  endforeach()
  string(SUBSTRING "${functions}" 1 -1 functions)
endif()
file(WRITE ${OUTPUT}.new "${functions}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
