#!/usr/bin/env bash
# The video-timing reference: its own hand-worked values, one case asked for alone giving the same
# block as the table, and rates the settings cannot hold refused.
set -euo pipefail
timing="$(cd "$(dirname "$0")/../.." && pwd)/scripts/ee-video-timing.py"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

python3 "$timing" --self-test || fail "the self-test failed"

table=$(python3 "$timing" --table)
one=$(python3 "$timing" --mode 3 --progressive --crtc-interlaced 1 --ntsc 61.23 --pal 61.23)
block=$(awk -v title="$(head -n 1 <<<"$one")" 'BEGIN { RS = "" } index($0, title "\n") == 1' <<<"$table")
[ -n "$block" ] || fail "the table holds no block titled: $(head -n 1 <<<"$one")"
[ "$one" = "$block" ] || fail "a single case differs from its table block:
$one
---
$block"

# Every block of the table carries every field of the record once.
awk 'BEGIN { RS = ""; FS = "\n"
             split("framesPerSecond videoMode renderCycles blankCycles gsBlankCycles " \
                   "hsyncErrorCycles hRenderCycles hBlankCycles scanlinesPerFrame", names, " ") }
  { delete seen; for (i = 2; i <= NF; i++) { split($i, w, " "); seen[w[1]]++ }
    for (k in names) if (seen[names[k]] != 1) { print "block " NR ": " names[k] " " seen[names[k]] + 0 " times"; bad = 1 } }
  END { exit bad }' <<<"$table" || fail "a table block lacks a record field or repeats one"

for args in "--mode 2 --ntsc 0" "--mode 3 --pal 1e39" "--mode 2 --progressive --ntsc 0.1"; do
  # shellcheck disable=SC2086
  if python3 "$timing" $args >/dev/null 2>&1; then fail "accepted: $args"; fi
done

[ "$failures" -eq 0 ] || exit 1
echo "video-timing reference: all cases pass"
