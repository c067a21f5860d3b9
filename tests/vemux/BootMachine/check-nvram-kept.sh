#!/usr/bin/env bash
# Two boots of a ROM whose IOP raises one NVRAM byte by one at each boot: the second boot reads
# what the first saved beside the BIOS, so its file holds that byte one higher again; nothing is
# written into the working folder. The IOP reaches its change within the second field.
# Usage: check-nvram-kept.sh BootMachine nvram.rom work-dir
set -euo pipefail
tool=$1 rom=$2 work=$3
rm -rf "$work" && mkdir -p "$work/bios" "$work/cwd"
cp "$rom" "$work/bios/x.rom"
cd "$work/cwd"
"$tool" --bios "$work/bios/x.rom" --fields 2 >"$work/first.txt" 2>&1
[ -f "$work/bios/x.nvm" ] || { echo "the first boot saved no x.nvm"; exit 1; }
cp "$work/bios/x.nvm" "$work/first.nvm"
"$tool" --bios "$work/bios/x.rom" --fields 2 >"$work/second.txt" 2>&1
if grep -q "Failed to open or read NVRAM" "$work/second.txt"; then
  grep "NVRAM" "$work/second.txt"
  exit 1
fi
python3 - "$work/first.nvm" "$work/bios/x.nvm" <<'PY'
import sys
first, second = (open(p, "rb").read() for p in sys.argv[1:3])
changed = [i for i in range(len(first)) if first[i] != second[i]]
if len(first) != len(second) or len(changed) != 1 or second[changed[0]] != first[changed[0]] + 1:
    sys.exit(f"expected one byte one higher after the second boot, got changes at {changed}")
PY
if [ -n "$(ls -A "$work/cwd")" ]; then
  echo "written into the working folder:" $(ls -A "$work/cwd")
  exit 1
fi
echo "NVRAM read back"
