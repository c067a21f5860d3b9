#!/usr/bin/env bash
# Compiler launcher of the test code in a g++ build: compiles with clang++ instead, which takes
# about a third less processor time on the test programs' -O0 code, while the product keeps g++.
# Both compilers follow the same C++ ABI and the programs link against the same libstdc++.
# Usage (as CMake calls a launcher): test-cxx.sh <clang++> [<ccache>] <g++> <arguments...>
# The g++-only warning options of the project become clang's or are dropped.
set -euo pipefail
clang=$1; shift
cache=()
if [ "$(basename "$1")" = ccache ]; then
  cache=("$1"); shift
fi
shift # the build's own C++ compiler
args=()
header=0 output=""
previous=""
for arg in "$@"; do
  case "$arg" in
    -Wshadow=local) args+=(-Wshadow-uncaptured-local) ;;
    -Wno-subobject-linkage | -Wno-stringop-overflow) ;;
    *) args+=("$arg") ;;
  esac
  [ "$previous" = -x ] && [ "$arg" = c++-header ] && header=1
  [ "$previous" = -o ] && output=$arg
  previous=$arg
done
# A precompiled header's compile includes the header itself, which finds the file it is about to
# write: one g++ left in the build folder would be read as clang's and fail.
if [ "$header" = 1 ] && [ -n "$output" ]; then
  rm -f "$output"
fi
# The precompiled header instantiates the templates it uses itself (as CMake has clang do), so that
# every test file that includes it does not instantiate them again.
if [ "$header" = 1 ]; then
  args+=(-fpch-instantiate-templates)
fi
exec "${cache[@]}" "$clang" "${args[@]}" -Wno-nested-anon-types
