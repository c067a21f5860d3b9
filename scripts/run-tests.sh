#!/usr/bin/env bash
# Installs everything, builds, and runs the tests: the whole suite, a check that baseline code
# holds no AVX instructions and the GS local memory and state tests on an emulated processor
# without AVX, then the input parsers under AddressSanitizer and UBSan, then the concurrency tests
# under ThreadSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
cd "$VEMUX_SOURCE_DIR"
jobs=$(nproc)

bash "$here/setup-deps.sh"
ccache --zero-stats >/dev/null 2>&1 || true
start=$(date +%s)

echo "== build"
VEMUX_CMAKE_ARGS="-DVEMUX_DEBUG_INFO=OFF" bash "$here/build.sh" build/ci
echo "== tests"
ctest --test-dir build/ci -j"$jobs" --output-on-failure --no-tests=error

echo "== baseline code holds no AVX instructions"
bash "$here/check-baseline-isa.sh" build/ci build/ci/tests/gs/gs_localmem_tests build/ci/tests/gs/gs_state_tests \
  build/ci/vemux-gsrunner/libzelt-vemux-gs-bridge.so build/ci/launcher/TalvoroLauncher \
  build/ci/launcher/libtalvoro-manual.so build/ci/launcher/libtalvoro-webview.so

echo "== GS local memory and state machine on a processor without AVX (qemu, Nehalem)"
# Run in their build folder, as CTest runs them: a crash report goes into the working folder.
(
  cd build/ci/tests/gs
  qemu-x86_64 -cpu Nehalem ./gs_localmem_tests --gtest_brief=1
  qemu-x86_64 -cpu Nehalem ./gs_state_tests --gtest_brief=1
)

# Sanitizer instrumentation makes g++ warn falsely (e.g. inside std::regex), so warnings stay
# warnings there; the plain build above keeps them errors.
echo "== parsers under AddressSanitizer and UBSan"
VEMUX_CMAKE_ARGS="-DVEMUX_SANITIZE=address;undefined -DVEMUX_BUILD_BENCHMARKS=OFF -DVEMUX_WARNINGS_AS_ERRORS=OFF -DVEMUX_DEBUG_INFO=OFF" \
  bash "$here/build.sh" build/ci-asan parser_tests
ctest --test-dir build/ci-asan -j"$jobs" --output-on-failure -L parser

echo "== concurrency under ThreadSanitizer"
VEMUX_CMAKE_ARGS="-DVEMUX_SANITIZE=thread -DVEMUX_BUILD_BENCHMARKS=OFF -DVEMUX_WARNINGS_AS_ERRORS=OFF -DVEMUX_DEBUG_INFO=OFF" \
  bash "$here/build.sh" build/ci-tsan threads_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build/ci-tsan -j"$jobs" --output-on-failure -L threads

echo "== done in $(( $(date +%s) - start )) s after set-up"
ccache --show-stats 2>/dev/null | grep -E 'Hits|Misses' || true
