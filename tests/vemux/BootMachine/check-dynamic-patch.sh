#!/usr/bin/env bash
# Boots a program with a patch file whose dynamic patch rewrites the program's routine: under the
# EE recompiler the routine is patched as it is compiled ("DIGIT 2"); the interpreter runs it as
# written ("DIGIT 1"). Each run boots a fresh copy of the ROM (the boot writes its NVRAM beside it).
# Usage: check-dynamic-patch.sh BootMachine work-dir ROM ELF PNACH
set -euo pipefail
tool=$1 work=$2 rom=$3 elf=$4 pnach=$5
rm -rf "$work" && mkdir -p "$work"
run() {
  local cpu=$1 expected=$2
  mkdir -p "$work/$cpu"
  cp "$rom" "$work/$cpu/x.rom"
  (cd "$work/$cpu" && "$tool" --bios "$work/$cpu/x.rom" --elf "$elf" --pnach "$pnach" --fields 2 --ee-cpu "$cpu" \
    >"$work/$cpu.log" 2>&1) || { echo "$cpu: BootMachine failed"; cat "$work/$cpu.log"; exit 1; }
  local printed
  printed=$(grep -a -o 'DIGIT [0-9]' "$work/$cpu.log" || true)
  if [ "$printed" != "DIGIT $expected" ] || ! grep -q '^Patch groups: 1$' "$work/$cpu.log"; then
    echo "$cpu: expected \"DIGIT $expected\" and one patch group, got \"$printed\""
    cat "$work/$cpu.log"
    exit 1
  fi
}
run interpreter 1
run recompiler 2
echo "the recompiler runs the patched routine, the interpreter the written one"
