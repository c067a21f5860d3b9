#!/usr/bin/env bash
# Boots one machine under the EE interpreter and under the recompiler with fast memory on and off,
# each from a fresh copy of the ROM (the boot writes its NVRAM beside it): every run prints TEXT,
# and the recompiler's runs print what the interpreter's prints, apart from timings and the lines
# that name the provider.
# Usage: check-ee-providers.sh BootMachine work-dir TEXT ROM [BootMachine options...]
set -euo pipefail
tool=$1 work=$2 text=$3 rom=$4
shift 4
rm -rf "$work" && mkdir -p "$work"
run() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  cp "$rom" "$work/$name/x.rom"
  (cd "$work/$name" && "$tool" --bios "$work/$name/x.rom" "$@" >"$work/$name.log" 2>&1) ||
    { echo "$name: BootMachine failed"; cat "$work/$name.log"; exit 1; }
  sed 's/\x1b\[[0-9;]*m//g' "$work/$name.log" |
    grep -v -e 'initialized in' -e 'Recompiler Reset' -e 'Recompiler is not enabled' -e 'Fastmem is not enabled' -e '^OSD \[performance_settings_warning\]: *$' >"$work/$name.txt"
  grep -q -- "$text" "$work/$name.txt" || { echo "$name: no \"$text\""; cat "$work/$name.txt"; exit 1; }
}
run interpreter --ee-cpu interpreter "$@"
run recompiler-fastmem --ee-cpu recompiler --fastmem on "$@"
run recompiler-lookup --ee-cpu recompiler --fastmem off "$@"
for name in recompiler-fastmem recompiler-lookup; do
  if ! diff "$work/interpreter.txt" "$work/$name.txt"; then
    echo "$name differs from the interpreter"
    exit 1
  fi
done
echo "the recompiler prints what the interpreter prints"
