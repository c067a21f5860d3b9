#!/usr/bin/env bash
# A guest program run whole, and the same run saved part-way with the state loaded into a fresh
# machine, print the same console lines: the lines before the save plus those after the load.
# Usage: check-state-resume.sh BootMachine boot.rom state-guest.elf work-dir
set -euo pipefail
tool=$1 bios=$2 elf=$3 work=$4
total=1000000 at=300000
rm -rf "$work" && mkdir -p "$work"
guest_lines() { sed 's/\x1b\[[0-9;]*m//g' "$1" | grep -E '^guest: |^Save state written'; }

"$tool" --bios "$bios" --elf "$elf" --instructions $total >"$work/whole.txt" 2>&1
"$tool" --bios "$bios" --elf "$elf" --instructions $total --save-state-at $at \
  --save-state-file "$work/part.kvs" >"$work/saved.txt" 2>&1
"$tool" --bios "$bios" --elf "$elf" --load-state "$work/part.kvs" --instructions $((total - at)) \
  >"$work/loaded.txt" 2>&1

guest_lines "$work/whole.txt" >"$work/whole.lines"
guest_lines "$work/saved.txt" | sed '/^Save state written/,$d' >"$work/before.lines"
guest_lines "$work/loaded.txt" >"$work/after.lines"
# Saving does not disturb the run it was taken from.
guest_lines "$work/saved.txt" | grep -v '^Save state written' | cmp - "$work/whole.lines"
[ -s "$work/before.lines" ] && [ -s "$work/after.lines" ] || { echo "the save point is not inside the run"; exit 1; }
[ "$(wc -l <"$work/whole.lines")" -eq 40 ] || { echo "the whole run did not finish"; exit 1; }
cat "$work/before.lines" "$work/after.lines" | cmp - "$work/whole.lines"
echo "resumed run matches"
