#!/usr/bin/env bash
# Installs everything, builds both deliverables and runs the main job: the bridge library's
# export check, then the launcher setting the game up from a demo disc image and starting a
# stand-in game runner, from the command line, then a small host program that renders a picture
# through the bridge library and writes it as a PNG into the demo folder.
# Usage: scripts/main-job.sh
set -euo pipefail
if [ $# -gt 0 ]; then
  case "$1" in
  -h|--help)
    echo "usage: $0 (no options): installs what is missing, builds build/release and writes the demo into build/release/demo"
    exit 0 ;;
  *) echo "$0: unknown option '$1' (it takes none; --help says what it does)" >&2; exit 2 ;;
  esac
fi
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
demo=$VEMUX_SOURCE_DIR/build/release/demo
# Only what this job makes is removed: the demo folder may hold other programs' files too.
rm -rf "$demo/launcher" "$demo/Talvoro (USA).iso" "$demo/stand-in-runner" "$demo/bridge-scene-host" \
  "$demo/bridge-scene.png" "$demo/bridge-scene-vulkan.png" "$demo/bridge-scene.log"
mkdir -p "$demo/launcher/bin"
# The player's disc image, with the serial SLUS_299.17, made by genisoimage.
bash "$here/fixtures/make-disc-image.sh" "$demo/Talvoro (USA).iso"
# The launcher folder: the program with its manual module, and bin/Talvoro.zip holding a stand-in
# game runner that reports what it receives on its standard error (captures/last_run.log).
cp build/release/launcher/TalvoroLauncher build/release/launcher/libtalvoro-manual.so "$demo/launcher/"
cc -O2 -o "$demo/stand-in-runner" tests/launcher/StandInRunner.c
bash "$here/fixtures/make-runner-zip.sh" "$demo/stand-in-runner" "$demo/launcher/bin/Talvoro.zip"
cd "$demo/launcher"

echo "\$ TalvoroLauncher --prepare --game \"../Talvoro (USA).iso\""
code=0
./TalvoroLauncher --prepare --game "../Talvoro (USA).iso" || code=$?
echo "(exit code $code)"
[ "$code" -eq 0 ] || exit 1
echo "-- installed game folder"
(cd game && find . -type f -printf '%10s  %P\n' | sort -k2)
echo "-- launcher.ini"
cat launcher.ini

echo "\$ STANDIN_EXIT_CODE=3 TalvoroLauncher --play"
code=0
STANDIN_EXIT_CODE=3 ./TalvoroLauncher --play || code=$?
echo "(exit code $code)"
echo "-- game/captures/last_run.log, written by the stand-in runner"
cat game/captures/last_run.log
[ "$code" -eq 3 ] || { echo "expected the runner's exit code 3"; exit 1; }
echo "-- the game was set up from the disc image and the runner's exit code came back"

echo "== a picture rendered through the bridge"
cd "$VEMUX_SOURCE_DIR"
# A host written in C that knows only the public header and loads the library with dlopen, as a
# game runner does. The library's own log goes to bridge-scene.log.
cc -std=c11 -O2 -Wall -I. -o "$demo/bridge-scene-host" tests/bridge/BridgeSceneHost.c \
  tests/bridge/BridgeHostSetUp.c tests/bridge/BridgeScene.c tests/bridge/GifPackets.c -ldl -lpng
# It draws the scene on the software renderer, then on the Vulkan renderer, and compares them.
echo "\$ bridge-scene-host $lib bridge-scene.png bridge-scene-vulkan.png"
LP_NUM_THREADS=2 "$demo/bridge-scene-host" "$VEMUX_SOURCE_DIR/$lib" "$demo/bridge-scene.png" \
  "$demo/bridge-scene-vulkan.png" 2>"$demo/bridge-scene.log" \
  || { echo "the host failed; see $demo/bridge-scene.log"; exit 1; }
echo "== done: the picture the bridge rendered is $demo/bridge-scene.png (the Vulkan renderer's, the same, is bridge-scene-vulkan.png)"
