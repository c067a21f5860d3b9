# Writes the double-byte cells of glibc's SHIFT_JIS charmap (package locales) as C++ initialisers
# "{0xLLTT, 0xUUUU}," one per line, for the Shift_JIS converter of the common library.
# Usage: cmake -DCHARMAP=<SHIFT_JIS.gz> -DOUTPUT=<file> -P generate-shift-jis-table.cmake
if(NOT CHARMAP OR NOT OUTPUT)
  message(FATAL_ERROR "CHARMAP and OUTPUT must be set")
endif()

execute_process(COMMAND gzip -dc "${CHARMAP}" OUTPUT_VARIABLE charmap RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Cannot read ${CHARMAP}")
endif()

# Lines look like "<U3042>     /x82/xa0     HIRAGANA LETTER A"; single-byte lines are skipped.
string(REGEX MATCHALL "<U[0-9A-F][0-9A-F][0-9A-F][0-9A-F]> +/x[0-9a-f][0-9a-f]/x[0-9a-f][0-9a-f]"
  cells "${charmap}")
list(LENGTH cells count)
if(count LESS 6000)
  message(FATAL_ERROR "${CHARMAP} holds only ${count} double-byte cells")
endif()

set(text "// Generated from ${CHARMAP}; do not edit.\n")
foreach(cell IN LISTS cells)
  string(REGEX REPLACE "<U(....)> +/x(..)/x(..)" "{0x\\2\\3, 0x\\1},\n" line "${cell}")
  string(APPEND text "${line}")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
