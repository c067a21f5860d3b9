# Code that depends on the vector instruction set is written once and compiled per level into
# its own namespace (VEMUX_ISA expands to isa_sse4, isa_avx or isa_avx2). The dispatcher that
# picks a level at run time calls into these namespaces.
set(VEMUX_ISA_LEVELS sse4 avx avx2)
set(VEMUX_ISA_FLAGS_sse4 -msse4.1)
set(VEMUX_ISA_FLAGS_avx -mavx)
set(VEMUX_ISA_FLAGS_avx2 -mavx2 -mfma -mbmi2)
set(VEMUX_ISA_INDEX_sse4 0)
set(VEMUX_ISA_INDEX_avx 1)
set(VEMUX_ISA_INDEX_avx2 2)

# vemux_add_isa_sources(<target> <sources...>): compiles the sources once per level as object
# libraries <target>_isa_<level> and adds their objects to <target>. The SSE4.1 objects come
# first, so that any weak definition the levels share is taken from the baseline build.
function(vemux_add_isa_sources target)
  foreach(level IN LISTS VEMUX_ISA_LEVELS)
    set(obj ${target}_isa_${level})
    add_library(${obj} OBJECT ${ARGN})
    target_compile_options(${obj} PRIVATE ${VEMUX_ISA_FLAGS_${level}})
    target_compile_definitions(${obj} PRIVATE
      VEMUX_ISA=isa_${level} VEMUX_ISA_LEVEL=${VEMUX_ISA_INDEX_${level}})
    target_include_directories(${obj} PRIVATE ${PROJECT_SOURCE_DIR})
    # Object libraries see the include paths and definitions of what the owner links.
    target_link_libraries(${obj} PRIVATE $<TARGET_PROPERTY:${target},LINK_LIBRARIES>)
    vemux_target_warnings(${obj})
    get_target_property(test_program ${target} VEMUX_TEST_PROGRAM)
    if(test_program)
      vemux_use_test_pch(${obj} ${level})
    endif()
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${obj}>)
  endforeach()
endfunction()
