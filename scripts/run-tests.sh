#!/usr/bin/env bash
# Installs everything, builds, and runs the tests: the whole suite, a check that baseline code
# holds no AVX instructions and the GS local memory and state tests and the VU recompiler's stubs
# and programs on an emulated processor without AVX, then the input parsers and the window host's
# random live input under AddressSanitizer and UBSan, then the concurrency tests under
# ThreadSanitizer.
# Usage: scripts/run-tests.sh
set -euo pipefail
if [ $# -gt 0 ]; then
  case "$1" in
  -h|--help)
    echo "usage: $0 (no options): installs what is missing, builds build/ci, build/ci-asan and build/ci-tsan and runs the tests"
    exit 0 ;;
  *) echo "$0: unknown option '$1' (it takes none; --help says what it does)" >&2; exit 2 ;;
  esac
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
cd "$VEMUX_SOURCE_DIR"
jobs=$(nproc)
begin=$(date +%s)
# Each phase starts with a header that says how long the command has run so far and the processor
# time its programs took (which a busy machine inflates less); scripts/measure-ci-cold.sh turns
# them into a table.
phase() {
  local cpu
  cpu=$(awk -v tick="$(getconf CLK_TCK)" '{printf "%d", ($16 + $17) / tick}' "/proc/$$/stat")
  echo "== [$(($(date +%s) - begin)) s, $cpu s processor] $*"
}
# A CI run (CI=true) removes each build folder once its tests have passed, so that the machine needs
# room for one folder at a time; elsewhere the folders stay for the next build.
drop_build_folder() {
  if [ "${CI:-}" = true ]; then
    rm -rf "$1"
  fi
}

phase "set-up"
bash "$here/setup-deps.sh"
ccache --zero-stats >/dev/null 2>&1 || true
start=$(date +%s)
# The three build folders make each test fixture once and copy it from there
# (scripts/fixture-cache.sh).
VEMUX_FIXTURE_CACHE=$(mktemp -d "${TMPDIR:-/tmp}/vemux-fixtures.XXXXXX")
export VEMUX_FIXTURE_CACHE
trap 'rm -rf "$VEMUX_FIXTURE_CACHE"' EXIT

# The sanitizer builds: <build folder> <sanitizers> <target or --configure>. Instrumentation makes
# compilers warn falsely (g++ inside std::regex, for one), so warnings stay warnings there; the plain
# build keeps them errors. They leave out the software renderer's specialised drawing functions: there
# the portable functions draw everything, and the plain build compares the specialised ones with
# them. clang compiles them: it compiles the instrumented code in about half the time g++ takes (the
# test programs' own code in a third), and its UBSan checks more (conversions of floating-point
# values out of an integer's range among them).
sanitizer_build() {
  CC=clang CXX=clang++ VEMUX_CMAKE_ARGS="-DVEMUX_SANITIZE=$2 -DVEMUX_SW_SPECIALISED=OFF -DVEMUX_BUILD_BENCHMARKS=OFF -DVEMUX_WARNINGS_AS_ERRORS=OFF -DVEMUX_DEBUG_INFO=OFF" \
    bash "$here/build.sh" "$1" "$3"
}

# Runs the given commands side by side, then shows each one's output in turn; fails when one failed.
side_by_side() {
  local outputs pids=() status=0 i
  outputs=$(mktemp -d "${TMPDIR:-/tmp}/vemux-side-by-side.XXXXXX")
  for i in $(seq "$#"); do
    bash -c "${!i}" >"$outputs/$i" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
    cat "$outputs/$((i + 1))"
  done
  rm -rf "$outputs"
  return $status
}
export -f sanitizer_build
export here

phase "build"
# Configuring is nearly all one process's work: the three build folders are configured side by side.
side_by_side 'VEMUX_CMAKE_ARGS="-DVEMUX_DEBUG_INFO=OFF" bash "$here/build.sh" build/ci --configure' \
  'sanitizer_build build/ci-asan "address;undefined" --configure' \
  'sanitizer_build build/ci-tsan thread --configure'
VEMUX_CMAKE_ARGS="-DVEMUX_DEBUG_INFO=OFF" bash "$here/build.sh" build/ci
phase "tests"
# One test more than processors: the network and window checks spend much of their time waiting
# for their peers, and would leave a processor idle meanwhile.
ctest --test-dir build/ci -j"$((jobs + 1))" --output-on-failure --no-tests=error -LE nightly

phase "baseline code holds no AVX instructions"
bash "$here/check-baseline-isa.sh" build/ci build/ci/tests/gs/gs_localmem_tests build/ci/tests/gs/gs_state_tests \
  build/ci/vemux-gsrunner/libzelt-vemux-gs-bridge.so build/ci/launcher/TalvoroLauncher \
  build/ci/launcher/libtalvoro-manual.so build/ci/launcher/libtalvoro-webview.so

phase "GS local memory and state machine, VU recompiler stubs and programs on a processor without AVX (qemu, Nehalem)"
# Run in their build folders, as CTest runs them (a crash report goes into the working folder), side
# by side. The VU programs are the compiled instructions against the interpreter, the cases of the
# OVERRIDE_VECTOR_ISA entries: here the recompiler takes the SSE4.1 level from the processor, which
# reports no AVX (about 10 s of processor time).
nehalem='qemu-x86_64 -cpu Nehalem'
side_by_side "cd build/ci/tests/gs && $nehalem ./gs_localmem_tests --gtest_brief=1" \
  "cd build/ci/tests/gs && $nehalem ./gs_state_tests --gtest_brief=1" \
  "cd build/ci/tests/vemux/x86/microVU && $nehalem ./vemux_microvu_stub_tests --gtest_brief=1" \
  "cd build/ci/tests/vemux/x86/microVU && $nehalem ./vemux_microvu_tests --gtest_brief=1 \
     --gtest_filter='MicroVuCompileTest.*:MicroVuUpperTest.*:MicroVuBranchTest.*'"
drop_build_folder build/ci

# parser_tests holds BootMachine, which the PINE, input-recording and random window checks drive.
phase "parsers under AddressSanitizer and UBSan: build"
sanitizer_build build/ci-asan "address;undefined" parser_tests
phase "parsers under AddressSanitizer and UBSan: tests"
ctest --test-dir build/ci-asan -j"$jobs" --output-on-failure -L parser
drop_build_folder build/ci-asan

phase "concurrency under ThreadSanitizer: build"
sanitizer_build build/ci-tsan thread threads_tests
phase "concurrency under ThreadSanitizer: tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/tsan-suppressions.txt" \
  ctest --test-dir build/ci-tsan -j"$jobs" --output-on-failure -L threads

phase "done in $(( $(date +%s) - start )) s after set-up"
ccache --show-stats 2>/dev/null | grep -E 'Hits|Misses' || true
