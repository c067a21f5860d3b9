#!/usr/bin/env bash
# The set-up and demo scripts' command lines: --help prints the usage and succeeds, an unknown
# option is refused on one line, and the interface's pictures are written from a source folder
# whose path holds spaces, with the interface's data in the user's data home, outside the tree.
# Usage: script-invocations-test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for script in main-job.sh run-tests.sh show-interface.sh; do
  path=$source_dir/scripts/$script
  for arguments in "--help" "-h"; do
    status=0
    out=$(bash "$path" $arguments 2>&1) || status=$?
    [ "$status" -eq 0 ] && [[ "$out" == usage:* ]] || fail "$script $arguments: status $status, output '$out'"
  done
  for arguments in "--no-such-option" "--shots --shots" "extra"; do
    status=0
    # shellcheck disable=SC2086
    out=$(bash "$path" $arguments 2>&1) || status=$?
    lines=$(printf '%s\n' "$out" | wc -l)
    [ "$status" -eq 2 ] && [ "$lines" -eq 1 ] || fail "$script $arguments: status $status, $lines lines: '$out'"
  done
done

# A copy of the tree's top level by links, in a folder with spaces; its build folder is its own, so
# that the pictures land in the scratch folder, while the window host comes from the test's build.
tree="$scratch/a folder with spaces/vemux"
mkdir -p "$tree/build"
for entry in "$source_dir"/*; do
  [ "$(basename "$entry")" = build ] || ln -s "$entry" "$tree/$(basename "$entry")"
done
data_home="$scratch/data home"
status=0
env -u DISPLAY XDG_DATA_HOME="$data_home" VEMUX_WINDOW_HOST_BUILD="$build_dir" \
  bash "$tree/scripts/show-interface.sh" --shots >"$scratch/show.log" 2>&1 || status=$?
demo="$tree/build/release/demo"
[ "$status" -eq 0 ] || fail "show-interface.sh --shots in a folder with spaces: status $status: $(tail -n 3 "$scratch/show.log")"
for picture in interface-landing.png interface-game-list.png interface-settings.png; do
  [ -s "$demo/$picture" ] || fail "no $picture in $demo"
done
[ -d "$data_home/vemux-bootmachine/sstates" ] || fail "the interface's data is not in the user's data home"
[ ! -e "$demo/interface-data" ] || fail "the interface's data is in the demo folder, which the main job renews"

if [ "$failures" -ne 0 ]; then
  echo "$failures script invocation checks failed"
  exit 1
fi
echo "script invocation checks passed"
