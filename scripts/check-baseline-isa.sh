#!/usr/bin/env bash
# Fails when code that every processor runs holds AVX-era instructions (VEX or EVEX encoded, BMI,
# AVX-512 mask registers). Checked are the objects of a build folder that are not built for the
# AVX levels, and every function of the given programs and libraries: one with such instructions
# must belong to the per-level namespaces isa_avx or isa_avx2 (or be xxHash's code, which the
# per-level builds compile in privately). An inline function or template that baseline code
# shares with a per-level build, and that the linker took from the AVX build, fails here.
# Usage: scripts/check-baseline-isa.sh <build-dir> [program-or-library...]
set -euo pipefail
dir=$1; shift
# Mnemonic column of llvm-objdump's listing (AT&T names, which carry an operand-size suffix where the
# operands leave the size open). LLVM's disassembler, unlike binutils', takes linear time in the
# number of sections, which objects with many inline functions have thousands of.
avx='^ +[0-9a-f]+: +'$'\t''((v[a-z0-9]+)|(andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx)[lq]?|k[a-z]+[bwdq])('$'\t''|$)'
# verr and verw are older than AVX.
old_v='^ver[rw][wl]?$'
status=0

# Objects are disassembled in batches, one objdump per batch and a batch per processor at a time:
# a process pair per object cost far more than the disassembly itself. Each object reports the
# first function with such instructions.
check_objects() {
  llvm-objdump -d --no-show-raw-insn -C "$@" \
    | awk -v pat="$avx" -v old="$old_v" '
        /^[^ \t].*:[ \t]+file format / {obj = $1; sub(/:$/, "", obj); next}
        /^[0-9a-f]+ <.*>:$/ {fn = $0}
        $0 ~ pat && $2 !~ old && !(obj in hit) {hit[obj] = 1; print "baseline object with AVX instructions: " obj " in " fn}'
}
export avx old_v
export -f check_objects
# Only x86-64 objects are host code; the tests' guest programs are built for other processors.
host_objects() {
  python3 -c '
import sys
for path in sys.stdin.buffer.read().split(b"\0"):
    if path:
        with open(path, "rb") as f:
            head = f.read(20)
        if head[:4] == b"\x7fELF" and int.from_bytes(head[18:20], "little") == 62:
            sys.stdout.buffer.write(path + b"\0")'
}
mapfile -d '' objects < <(find "$dir" -name '*.o' -not -path '*_isa_avx*' -print0 | sort -z | host_objects)
hits=""
if [ ${#objects[@]} -gt 0 ]; then
  hits=$(printf '%s\0' "${objects[@]}" \
    | xargs -0 -n 40 -P "$(nproc)" bash -c 'set -o pipefail; check_objects "$@"' check_objects)
fi
if [ -n "$hits" ]; then
  echo "$hits" | sort
  status=1
fi
echo "checked ${#objects[@]} baseline objects"

# The programs and libraries are checked side by side, each into a report of its own.
check_binary() {
  local bin=$1 functions bad
  # Addresses of the functions that hold such instructions.
  functions=$(llvm-objdump -d --no-show-raw-insn "$bin" \
    | awk -v pat="$avx" -v old="$old_v" '/^[0-9a-f]+ <.*>:$/ {fn = $1} $0 ~ pat && $2 !~ old {print fn}' \
    | sort -u)
  bad=$(nm -C --defined-only "$bin" \
    | awk 'NR == FNR {avx[$1] = 1; next}
           ($1 in avx) && $0 !~ /isa_avx2?::/ && $3 !~ /^XXH/ {print}' \
      <(printf '%s\n' "$functions") - || true)
  if [ -n "$bad" ]; then
    echo "shared functions with AVX instructions in $bin:"
    echo "$bad"
    return 1
  fi
  echo "checked $(basename "$bin")"
}
export -f check_binary
if [ $# -gt 0 ]; then
  printf '%s\0' "$@" | xargs -0 -n 1 -P "$(nproc)" bash -c 'set -o pipefail; check_binary "$1"' check_binary || status=1
fi
exit $status
