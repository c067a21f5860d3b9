# Test and benchmark helpers.
if(VEMUX_BUILD_TESTS)
  enable_testing()
  find_package(GTest CONFIG REQUIRED)
  include(GoogleTest)
  # Tests that need the source or build folder include "TestPaths.h". The paths live in a
  # generated header, not on the command line, so compiler caches stay valid across clones.
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/tests/TestPaths.h CONTENT
"#pragma once
#define VEMUX_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\"
#define VEMUX_BINARY_DIR \"${PROJECT_BINARY_DIR}\"
")
endif()
if(VEMUX_BUILD_BENCHMARKS)
  find_package(benchmark CONFIG REQUIRED)
endif()

# vemux_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [ENVIRONMENT <NAME=value>])
# One GoogleTest executable; each test case becomes a CTest test, found when CTest runs so the
# build never has to execute the tests. Labels: "parser" marks code that reads outside input
# (run again under AddressSanitizer and UBSan), "threads" marks concurrency tests (run again
# under ThreadSanitizer), "webview" marks the launcher's runs with the real web view, which run in
# the plain build only: under AddressSanitizer the pages work, but LeakSanitizer's check at the end
# of the process fails beside GTK's and WebKit's threads.
function(vemux_add_test name)
  cmake_parse_arguments(T "" "ENVIRONMENT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_BINARY_DIR}/tests)
  vemux_target_warnings(${name})
  set(props TIMEOUT 300)
  list(LENGTH T_LABELS label_count)
  if(label_count GREATER 1)
    # Discovered tests take their properties through a generated script that cannot carry a list.
    message(FATAL_ERROR "${name}: one label per test executable; split the tests instead")
  elseif(T_LABELS)
    list(APPEND props LABELS ${T_LABELS})
  endif()
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT ${T_ENVIRONMENT})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${props}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  foreach(label IN LISTS T_LABELS)
    set_property(GLOBAL APPEND PROPERTY VEMUX_TESTS_LABELLED_${label} ${name})
  endforeach()
endfunction()

# vemux_add_label_target(<label>): a target that builds only the tests carrying the label, so the
# sanitizer builds compile what they run and nothing more.
function(vemux_add_label_target label)
  get_property(tests GLOBAL PROPERTY VEMUX_TESTS_LABELLED_${label})
  add_custom_target(${label}_tests)
  if(tests)
    add_dependencies(${label}_tests ${tests})
  endif()
endfunction()

# vemux_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
function(vemux_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/bench)
  vemux_target_warnings(${name})
endfunction()

# vemux_syb_game_sized_program(<variable>): sets the variable to the path of an R5900 program of a
# game's size with STABS in its .mdebug section (10 units, 20 000 functions, 2 000 struct types),
# which the symbol tests and benchmarks read; made once per build folder by the target
# syb_game_sized_program.
function(vemux_syb_game_sized_program variable)
  set(elf ${PROJECT_BINARY_DIR}/syb-game-sized/game-sized.elf)
  if(NOT TARGET syb_game_sized_program)
    set(script ${PROJECT_SOURCE_DIR}/scripts/fixtures/symbols/make-game-sized.sh)
    add_custom_command(OUTPUT ${elf}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/syb-game-sized
      COMMAND bash ${script} 10 20000 2000 ${elf}
      DEPENDS ${script}
      COMMENT "Making a game-sized program with STABS")
    add_custom_target(syb_game_sized_program DEPENDS ${elf})
  endif()
  set(${variable} ${elf} PARENT_SCOPE)
endfunction()
