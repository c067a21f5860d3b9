#!/usr/bin/env bash
# Installs everything, builds both deliverables and runs the main job.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
cd "$VEMUX_SOURCE_DIR"

bash "$here/setup-deps.sh"
VEMUX_CMAKE_ARGS="-DVEMUX_BUILD_TESTS=OFF -DVEMUX_BUILD_BENCHMARKS=OFF" \
  bash "$here/build.sh" build/release TalvoroLauncher zelt-vemux-gs-bridge

lib=build/release/vemux-gsrunner/libzelt-vemux-gs-bridge.so
echo "== the bridge library"
bash "$here/check-exports.sh" "$lib"
python3 - "$lib" <<'PY'
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
print("interface version:", lib.zelt_vemux_gs_bridge_version())
PY
echo "== the launcher"
build/release/launcher/TalvoroLauncher || echo "(launcher exit code $?)"
