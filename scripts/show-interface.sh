#!/usr/bin/env bash
# Shows the full-screen interface: installs what is missing (as the set-up commands do; root is
# needed only when a package is missing), builds the window host (the test program BootMachine with
# --window) with its fonts and resources, the tests' synthetic boot ROM and their game disc, and
# opens it on $DISPLAY. Without a display (or with --shots) it runs under Xvfb instead and writes
# pictures of the landing window, the game list and a settings page into build/release/demo, where
# the main job leaves its demo.
# Usage: scripts/show-interface.sh [--shots]
# It builds in the test command's folder build/ci when there is one, else in build/window-host
# with the main job's options, so that the compiler cache serves the libraries the main job
# compiled (VEMUX_WINDOW_HOST_BUILD names another folder). The emulator's folders lie in the window
# host's own data root in the user's data home (docs/window-host.md), which no script deletes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
cd "$VEMUX_SOURCE_DIR"

shots=false
usage="usage: $0 [--shots]: opens the interface on \$DISPLAY, or with --shots (or no display) writes pictures of it"
case "$#:${1:-}" in
  0:) ;;
  1:--shots) shots=true ;;
  1:-h | 1:--help) echo "$usage"; exit 0 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  shots=true
fi

bash "$here/setup-deps.sh"
build=${VEMUX_WINDOW_HOST_BUILD:-}
if [ -z "$build" ]; then
  build=build/window-host
  [ -f build/ci/build.ninja ] && build=build/ci
fi
echo "== building the window host in $build"
VEMUX_CMAKE_ARGS="-DVEMUX_BUILD_BENCHMARKS=OFF" bash "$here/build.sh" "$build" BootMachine
tool=$build/tests/vemux/BootMachine/BootMachine
fixtures=$build/tests/vemux/VM/lifecycle-fixtures
demo=$VEMUX_SOURCE_DIR/build/release/demo
mkdir -p "$demo"
# A word of a UI script: in double quotes, so that a path with spaces stays one word.
script_word() {
  local word=${1//\\/\\\\}
  printf '"%s"' "${word//\"/\\\"}"
}
# The synthetic ROM, the disc that names SLES-12345, and the program that stands for its boot file
# and prints a numbered tick now and then.
# F10 opens the pause menu over the running game: no hotkey of the interface is bound by default.
window=(--bios "$fixtures/boot.rom" --game "$fixtures/game.iso" --elf "$fixtures/ticker-guest.elf"
        --ee-cpu recompiler --iop-cpu recompiler
        --setting Hotkeys/OpenPauseMenu=Keyboard/F10)

if ! $shots; then
  echo "== the interface on $DISPLAY: Game List starts the disc, F10 pauses it, Exit (or Ctrl+C) ends it"
  exec "$tool" --window 1280x720 "${window[@]}"
fi

echo "== the interface under Xvfb, pictures into $demo"
scratch=$(mktemp -d)
script=$scratch/ui-script.txt
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
# The landing window; Enter on its first tile opens the game list; then the settings window.
cat >"$script" <<EOF
frames 20
shot $(script_word "$demo/interface-landing.png")
key Enter
frames 20
shot $(script_word "$demo/interface-game-list.png")
call OpenGlobalSettings
frames 20
shot $(script_word "$demo/interface-settings.png")
exit
EOF
# Xvfb writes the number of the free display it took into the pipe once it is ready.
mkfifo "$scratch/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x720x24 3>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r number <"$scratch/display"
DISPLAY=:$number "$tool" --window 1280x720 --ui-script "$script" "${window[@]}" >"$demo/interface.log" 2>&1 \
  || { echo "the window host failed; see $demo/interface.log"; exit 1; }
echo "== done: $demo/interface-landing.png, interface-game-list.png and interface-settings.png (its log: interface.log)"
