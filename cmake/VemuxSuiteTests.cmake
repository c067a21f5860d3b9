# Run by CTest when it starts (a test include file of the sanitizer builds): registers one test
# per GoogleTest suite of a test program, each running the program once with a filter for its
# suite. Under the sanitizers starting a process costs more than most tests, so one process per
# suite instead of one per test case saves most of the test phase.
#
# Set by the include file that loads this script: VEMUX_SUITE_PROGRAM (the program),
# VEMUX_SUITE_NAME (its target name, the tests' prefix), VEMUX_SUITE_LIST (the cached list of
# suites), VEMUX_SUITE_PROPERTIES (the tests' properties).

if(NOT EXISTS "${VEMUX_SUITE_PROGRAM}")
  # Not built in this folder (only the label's programs are): a placeholder that no label selects.
  add_test("${VEMUX_SUITE_NAME}_NOT_BUILT" "${VEMUX_SUITE_NAME}_NOT_BUILT")
  return()
endif()

# The build lists the suites once the program is linked; a list older than the program is made again.
if(NOT EXISTS "${VEMUX_SUITE_LIST}" OR "${VEMUX_SUITE_PROGRAM}" IS_NEWER_THAN "${VEMUX_SUITE_LIST}")
  include("${CMAKE_CURRENT_LIST_DIR}/VemuxSuiteList.cmake")
endif()

include("${VEMUX_SUITE_LIST}")
foreach(suite IN LISTS VEMUX_SUITES)
  set(test "${VEMUX_SUITE_NAME}:${suite}")
  add_test("${test}" "${VEMUX_SUITE_PROGRAM}" "--gtest_filter=${suite}.*" "--gtest_brief=1")
  set_tests_properties("${test}" PROPERTIES WORKING_DIRECTORY "${VEMUX_SUITE_DIRECTORY}"
    ${VEMUX_SUITE_PROPERTIES})
endforeach()
