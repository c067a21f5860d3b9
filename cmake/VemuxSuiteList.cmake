# Writes the GoogleTest suites of a test program of the sanitizer builds to a list file. Run after
# the program is linked (cmake -P, a step of the build that runs beside the other compiles), and
# again by cmake/VemuxSuiteTests.cmake when CTest starts if the list is missing or older than the
# program.
#
# Set by the caller: VEMUX_SUITE_PROGRAM (the program), VEMUX_SUITE_DIRECTORY (its working folder),
# VEMUX_SUITE_LIST (the list file to write).

# Listing runs no test: the leak check at the end of the process would only cost time.
execute_process(COMMAND env "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:detect_leaks=0" "${VEMUX_SUITE_PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${VEMUX_SUITE_DIRECTORY}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${VEMUX_SUITE_PROGRAM} --gtest_list_tests failed (${status}):\n${listing}")
endif()
# Suite lines start at the first column and end with '.', a comment may follow
# ("Typed/0.  # TypeParam = int"); test lines are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)
file(WRITE "${VEMUX_SUITE_LIST}" "set(VEMUX_SUITES [==[${suites}]==])\n")
