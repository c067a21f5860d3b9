# Test and benchmark helpers.

# Test code is compiled at -O0 in every build, while the libraries under test keep their level (-O2
# in the plain build): test code mostly sets up cases and compares results, so the suite
# runs as fast, and it compiles in about 60% of the time. Applied to every target under tests/
# (tests/CMakeLists.txt) and to the hosts of the precompiled test framework header, which must
# match the compiles that use it.
set(VEMUX_TEST_OPTIMIZE -O0)

# In a g++ build the test code (everything under tests/ and the precompiled header's hosts) is
# compiled by clang through scripts/test-cxx.sh: at -O0 it takes about a third less processor time
# than g++ on the same files, and that code is half of the build. The product stays on g++.
option(VEMUX_TESTS_WITH_CLANG "Compile the test code of a g++ build with clang" ON)
set(VEMUX_TEST_CXX_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
if(VEMUX_TESTS_WITH_CLANG AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(VEMUX_TEST_CLANGXX clang++ REQUIRED)
  set(VEMUX_TEST_CXX_LAUNCHER ${PROJECT_SOURCE_DIR}/scripts/test-cxx.sh ${VEMUX_TEST_CLANGXX}
    ${CMAKE_CXX_COMPILER_LAUNCHER})
  set(VEMUX_TEST_CXX_IS_CLANG ON)
endif()
# ccache takes compiles with a precompiled header only with this sloppiness (safe here: no source
# uses the time macros), and -fpch-preprocess lets its preprocessor mode hit as well.
if(VEMUX_CCACHE AND CMAKE_CXX_COMPILER_LAUNCHER STREQUAL VEMUX_CCACHE)
  set(VEMUX_TEST_PCH_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${VEMUX_TEST_CXX_LAUNCHER})
else()
  set(VEMUX_TEST_PCH_LAUNCHER ${VEMUX_TEST_CXX_LAUNCHER})
endif()

# The test framework's header is precompiled once per build folder and reused by every test
# source: parsing it is a large share of each test source's compile time. A precompiled header
# serves only compiles with the same code-generation flags, so one is built for the test programs
# (position-independent executables) and one per vector level for test code compiled per level
# (position-independent objects), each by a host target of that kind that compiles nothing else.
function(vemux_test_pch_host host)
  target_sources(${host} PRIVATE ${PROJECT_BINARY_DIR}/tests/TestFrameworkPch.cpp)
  target_link_libraries(${host} PRIVATE GTest::gtest)
  target_precompile_headers(${host} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>")
  target_compile_options(${host} PRIVATE ${VEMUX_TEST_OPTIMIZE})
  vemux_test_pch_compile_settings(${host})
  vemux_target_warnings(${host})
endfunction()

# vemux_use_test_pch(<target> [<vector level>]): compiles the target's C++ sources with the
# precompiled test framework header; a level names the per-level objects of a test program.
function(vemux_use_test_pch target)
  if(ARGC GREATER 1)
    target_precompile_headers(${target} REUSE_FROM vemux_test_pch_isa_${ARGV1})
  else()
    target_precompile_headers(${target} REUSE_FROM vemux_test_pch)
  endif()
  vemux_test_pch_compile_settings(${target})
endfunction()

# The compiles with the precompiled header go through VEMUX_TEST_PCH_LAUNCHER. With a
# precompiled header g++ 12 inlines std::string's code differently and then reports its known false
# overflows of the memcpy inside std::operator+, so those two warnings are off for these compiles.
function(vemux_test_pch_compile_settings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds -Wno-stringop-overflow>)
  endif()
  if(VEMUX_TEST_PCH_LAUNCHER)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${VEMUX_TEST_PCH_LAUNCHER})
  endif()
endfunction()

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

  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/tests/TestFrameworkPch.cpp CONTENT
"// Compiled only to build the precompiled test framework header.
")
  add_executable(vemux_test_pch)
  target_link_libraries(vemux_test_pch PRIVATE GTest::gtest_main)
  vemux_test_pch_host(vemux_test_pch)
  foreach(level IN LISTS VEMUX_ISA_LEVELS)
    add_library(vemux_test_pch_isa_${level} OBJECT)
    target_compile_options(vemux_test_pch_isa_${level} PRIVATE ${VEMUX_ISA_FLAGS_${level}})
    vemux_test_pch_host(vemux_test_pch_isa_${level})
  endforeach()
endif()
if(VEMUX_BUILD_BENCHMARKS)
  find_package(benchmark CONFIG REQUIRED)
endif()

# vemux_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [ENVIRONMENT <NAME=value>]
#                [BATCHED])
# One GoogleTest executable; each test case becomes a CTest test, found when CTest runs (in the
# sanitizer builds each suite, listed by the build: vemux_add_suite_tests). Labels: "parser" marks code that reads outside input
# (run again under AddressSanitizer and UBSan), "threads" marks concurrency tests (run again
# under ThreadSanitizer), "webview" marks the launcher's runs with the real web view, which run in
# the plain build only: under AddressSanitizer the pages work, but LeakSanitizer's check at the end
# of the process fails beside GTK's and WebKit's threads.
# BATCHED compiles the program's files, and its per-level objects, in batches (vemux_unity_build):
# the large headers most of its files include (renderers, texture cache, devices) are then parsed
# once per batch instead of once per file. The files of a batched program must not define the same
# file-local name twice, nor overload one another's functions.
function(vemux_add_test name)
  cmake_parse_arguments(T "BATCHED" "ENVIRONMENT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_BINARY_DIR}/tests)
  vemux_target_warnings(${name})
  set_property(TARGET ${name} PROPERTY VEMUX_TEST_PROGRAM ON)
  vemux_use_test_pch(${name})
  # C sources of a test program are compiled without it.
  foreach(source IN LISTS T_SOURCES)
    if(source MATCHES "\\.c$")
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  if(T_BATCHED)
    # At the end of the folder, once the per-level objects (vemux_add_isa_sources) exist.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL vemux_batch_test [[${name}]])")
  endif()
  # A suite (one test of the sanitizer builds) runs longer than a single test case.
  if(VEMUX_SANITIZE)
    set(props TIMEOUT 1800)
  else()
    set(props TIMEOUT 300)
  endif()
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
  if(VEMUX_SANITIZE)
    vemux_add_suite_tests(${name} ${props})
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ${props}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  foreach(label IN LISTS T_LABELS)
    set_property(GLOBAL APPEND PROPERTY VEMUX_TESTS_LABELLED_${label} ${name})
  endforeach()
endfunction()

# vemux_batch_test(<program>): compiles a test program and its per-level objects in batches. In a
# batch every file is an included one, and g++ warns of test classes derived from a fixture in the
# file's anonymous namespace as it would in a header; within one translation unit that is sound,
# so the warning is off for batched programs.
function(vemux_batch_test name)
  vemux_unity_build(${name})
  if(NOT VEMUX_UNITY_BATCH_SIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  # The program and its per-level object libraries, all made in this folder.
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  list(FILTER targets INCLUDE REGEX "^${name}(_isa_[a-z0-9]+)?$")
  foreach(target IN LISTS targets)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endforeach()
endfunction()

# vemux_add_suite_tests(<program> <properties...>): in the sanitizer builds each suite of a test
# program is one CTest test (cmake/VemuxSuiteTests.cmake), found when CTest starts.
function(vemux_add_suite_tests name)
  set(props ${ARGN})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(VEMUX_SUITE_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(VEMUX_SUITE_NAME [==[${name}]==])
set(VEMUX_SUITE_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(VEMUX_SUITE_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
set(VEMUX_SUITE_PROPERTIES [==[${props}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/VemuxSuiteTests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  # The suites are listed as a step of the build, right after the link, where the other processors
  # keep compiling, rather than one program after another when CTest starts.
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D VEMUX_SUITE_PROGRAM=$<TARGET_FILE:${name}>
      -D VEMUX_SUITE_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR} -D VEMUX_SUITE_LIST=${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake
      -P ${PROJECT_SOURCE_DIR}/cmake/VemuxSuiteList.cmake
    VERBATIM)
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

# vemux_add_benchmark(<name> SOURCES <files...> LIBS <targets...>): one benchmark program, which the
# target `benchmarks` builds with the others.
function(vemux_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/bench)
  vemux_target_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY VEMUX_BENCHMARKS ${name})
endfunction()

# vemux_fixture_cache(<variable> <made paths...>): sets the variable to the start of a fixture
# command that makes the given files or folders of this build folder: scripts/fixture-cache.sh,
# which copies them in from the test command's other build folders when one made them already.
function(vemux_fixture_cache variable)
  set(${variable} bash ${PROJECT_SOURCE_DIR}/scripts/fixture-cache.sh ${PROJECT_BINARY_DIR} ${ARGN} -- PARENT_SCOPE)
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
