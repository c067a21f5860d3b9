# Project-wide compiler settings.
option(VEMUX_BUILD_TESTS "Build the unit and integration tests" ON)
option(VEMUX_BUILD_BENCHMARKS "Build the benchmarks" ON)
set(VEMUX_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, 'address;undefined' or 'thread'")
# CI turns debug information off: its builds compile about a third faster, and the compiler cache
# then hits whatever folder the sources were cloned into.
option(VEMUX_DEBUG_INFO "Compile with debug information" ON)
# The software renderer's specialised drawing functions are the largest compiles of the tree (large
# templates, instantiated per vector level and always optimised). A build without them draws every
# selector with the portable functions; the sanitizer builds of the test command leave them out,
# since the plain build compares each of them with the portable function.
option(VEMUX_SW_SPECIALISED "Build the software renderer's specialised drawing functions" ON)

find_program(VEMUX_CCACHE ccache)
if(VEMUX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${VEMUX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VEMUX_CCACHE})
endif()

find_program(VEMUX_MOLD mold)
if(VEMUX_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Baseline instruction set; per-level code is compiled separately (VemuxIsa.cmake).
set(VEMUX_BASELINE_ISA_FLAGS -msse4.1)
add_compile_options(${VEMUX_BASELINE_ISA_FLAGS} -ffp-contract=off -fno-strict-aliasing)

# Only the bridge's exports are visible outside the shared library.
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Warnings for the project's own code; third-party targets do not get them.
set(VEMUX_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wcast-align
  -Wformat=2 -Wimplicit-fallthrough -Wmissing-declarations -Wnull-dereference
  -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang's name for the same check; the registers' anonymous structs in unions are an extension
  # both compilers take.
  list(TRANSFORM VEMUX_WARNINGS REPLACE "^-Wshadow=local$" "-Wshadow-uncaptured-local")
  list(APPEND VEMUX_WARNINGS -Wno-nested-anon-types)
endif()
set(VEMUX_WARNINGS_AS_ERRORS ON CACHE BOOL "Treat warnings in the project's code as errors")
if(VEMUX_WARNINGS_AS_ERRORS)
  list(APPEND VEMUX_WARNINGS -Werror)
endif()

if(NOT VEMUX_DEBUG_INFO)
  add_compile_options(-g0)
endif()

# Sanitizer builds compile the libraries at -O0 but for the files optimised in every build type
# (VEMUX_ALWAYS_OPTIMISED): the sanitizers see every access the source makes, and instrumented code
# compiles in about half the time it takes at -O1. The suites run slower; in all the two builds take
# about 250 processor-seconds less than at -O1, most of it in the thread build.
if(VEMUX_SANITIZE)
  list(JOIN VEMUX_SANITIZE "," _vemux_sanitizers)
  add_compile_options(-O0 -fsanitize=${_vemux_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_vemux_sanitizers})
  # Tests that take the address space away, which the sanitizers' runtimes need, look for this.
  add_compile_definitions(VEMUX_SANITIZER_BUILD)
  # Their test programs are about ten times the plain build's size, and the build links about a
  # hundred of them beside the compiles: mold on one thread takes about a third less processor
  # time per link than on all of them, and the other processors are compiling meanwhile.
  if(VEMUX_MOLD)
    add_link_options(-Wl,--no-threads)
  endif()
  # clang links its sanitizer runtime statically into programs and leaves it out of shared
  # libraries; like g++, the AddressSanitizer build takes the shared runtime everywhere, so that a
  # program and the bridge library it loads share one, found beside clang's other runtimes. (clang
  # 14's shared ThreadSanitizer runtime does not start on this system's kernels; the static one does.)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND "address" IN_LIST VEMUX_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
      OUTPUT_VARIABLE _vemux_sanitizer_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    add_link_options(-shared-libsan -Wl,-rpath,${_vemux_sanitizer_runtime_dir})
    # Its programs are linked at a fixed address: position independent, a test program carries up
    # to a million relocations, nearly all in the data the sanitizers keep for each check and
    # global, which the linker writes out and the loader applies, faulting in their pages, at every
    # start of the program. The libraries stay position independent, and the checks are the same.
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  endif()
endif()

# clang calls the atomic library for atomics of types aligned below their size (an address of four
# bytes), where g++ inlines the instructions.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  link_libraries(atomic)
endif()

# The level of the files that are optimised in every build type (the handler instances, the
# unpacking and drawing tables, the virtual TLB's tables, the MD5 digest). The sanitizer builds
# compile them at -O1: those files are large template instantiations or loops over large tables or
# blocks, which take twice as long to instrument at -O2 and run several times slower at -O0.
if(VEMUX_SANITIZE)
  set(VEMUX_ALWAYS_OPTIMISED -O1)
else()
  set(VEMUX_ALWAYS_OPTIMISED -O2)
endif()

# Applies the project's warnings to one of its own targets.
function(vemux_target_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${VEMUX_WARNINGS}>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
endfunction()

# vemux_unity_build(<target>): compiles the target's sources, and its per-level objects
# (vemux_add_isa_sources), in batches of VEMUX_UNITY_BATCH_SIZE files, each batch one translation
# unit that includes its files. The headers a batch shares are then parsed and their inline code
# compiled once per batch instead of once per file, which is most of these libraries' compile
# time. Files with compile options of their own (the always-optimised ones) stay separate. The
# files of such a target must not define the same name at file scope. A program that links a
# batched static library takes in whole batches, so in a library that lean test programs link
# alone (local memory, the state machine) a file that reaches code those programs do not link is
# kept out of the batches (SKIP_UNITY_BUILD_INCLUSION), and code that such a program needs without
# the rest (DEV9's packet classes) is a library of its own. Batches of 32 files take about
# a fifth less processor time to compile than batches of 16 (the GS, EE, CDVD, DEV9, symbol and
# common libraries), which take a quarter less than batches of 8.
set(VEMUX_UNITY_BATCH_SIZE 32 CACHE STRING "Files per translation unit of the batched libraries; 0 compiles each file alone")
function(vemux_unity_build target)
  if(NOT VEMUX_UNITY_BATCH_SIZE)
    return()
  endif()
  set(targets ${target})
  foreach(level IN LISTS VEMUX_ISA_LEVELS)
    if(TARGET ${target}_isa_${level})
      list(APPEND targets ${target}_isa_${level})
    endif()
  endforeach()
  set_target_properties(${targets} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VEMUX_UNITY_BATCH_SIZE})
endfunction()

# A static library of one subsystem, with the project's warnings and the source root as include
# root (headers are included as "common/Error.h", "vemux/GS/GSLocalMemory.h", ...).
function(vemux_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  vemux_target_warnings(${name})
endfunction()
