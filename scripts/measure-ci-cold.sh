#!/usr/bin/env bash
# Measures a cold run of the test command as CI runs it: a fresh clone, an empty compiler cache of
# its own (the shared cache is neither read nor filled) and, by default, two processors. Every
# output line is stamped with the seconds since the start; the phase table, the slowest
# translation units and the slowest tests are printed at the end (scripts/ci-timing-report.py).
#
# Usage: scripts/measure-ci-cold.sh [--ref <commit>] [--cpus <list>] [--out <folder>] [--keep]
#        scripts/measure-ci-cold.sh --report <folder>
#   --ref     commit of this repository to clone (default HEAD)
#   --cpus    processors for taskset (default 0,1)
#   --out     where the log and the timing records stay (default a new folder under /tmp)
#   --keep    keep the clone and its build folders too
#   --report  print the tables again from an earlier measurement's folder
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$here/.." rev-parse --show-toplevel)
ref=HEAD cpus=0,1 out="" keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --ref) ref=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --report) exec python3 "$here/ci-timing-report.py" "$2" ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

[ -n "$out" ] || out=$(mktemp -d "${TMPDIR:-/tmp}/vemux-ci-cold.XXXXXX")
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vemux-ci-clone.XXXXXX")
if [ "$keep" = 0 ]; then
  trap 'rm -rf "$work"' EXIT
fi
commit=$(git -C "$repo" rev-parse "$ref")
git clone --quiet --no-checkout "$repo" "$work/src"
git -C "$work/src" checkout --quiet "$commit"

{
  echo "commit $commit"
  echo "processors $cpus"
  echo "load at start: $(uptime)"
} >"$out/info"
echo "measuring $commit on processors $cpus; log in $out/log"

# Each line gets the seconds since the start, taken when the line arrives.
stamp() {
  local start=${EPOCHREALTIME/./} now line
  while IFS= read -r line; do
    now=${EPOCHREALTIME/./}
    printf '%d.%d %s\n' $(((now - start) / 1000000)) $(((now - start) / 100000 % 10)) "$line"
  done
}
status=0
CCACHE_DIR="$work/ccache" taskset -c "$cpus" bash "$work/src/.ci/run" 2>&1 | stamp >"$out/log" \
  || status=$?
echo "load at end: $(uptime)" >>"$out/info"
echo "exit status $status" >>"$out/info"

# What the report needs from the build folders: per-target build times and each test's program.
for tree in "$work"/src/build/*/; do
  name=$(basename "$tree")
  [ -f "$tree/.ninja_log" ] && cp "$tree/.ninja_log" "$out/ninja_log.$name"
  if [ -f "$tree/CTestTestfile.cmake" ]; then
    (cd "$tree" && ctest --show-only=json-v1 >"$out/tests.$name.json" 2>/dev/null) || true
  fi
done

python3 "$here/ci-timing-report.py" "$out"
exit "$status"
