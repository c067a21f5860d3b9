#!/bin/sh
# RunEEProgram's breakpoints over a counting loop assembled by GNU as: a conditional breakpoint
# stops once, where its condition holds, and an unconditional one stops on every pass, each resume
# passing the breakpoint it stopped at once. Expressions print after the run.
# usage: break-check.sh RUNEEPROGRAM LOOP.s
set -eu
tool=$1
source=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mipsel-linux-gnu-as -march=r5900 -o "$dir/loop.o" "$source"
mipsel-linux-gnu-objcopy -O binary -j .text "$dir/loop.o" "$dir/loop.bin"
run() { "$tool" --binary "$dir/loop.bin@0x00100000" --entry 0x00100000 "$@"; }
fail() { echo "break-check: $1" >&2; exit 1; }

run --break '0x00100004,r4 == 0x10' --eval 'a0 == 0x20' --eval '5/0' > "$dir/conditional.txt"
[ "$(grep -c '^hit' "$dir/conditional.txt")" = 1 ] || fail "the conditional breakpoint did not stop exactly once"
grep -q '^hit pc 00100004$' "$dir/conditional.txt" || fail "no stop at 0x00100004"
grep -q "$(printf '^a0\t0000000000000010$')" "$dir/conditional.txt" || fail "the stop was not where a0 is 0x10"
grep -q 'stopped at break' "$dir/conditional.txt" || fail "the program did not run to its end after the stop"
grep -q "$(printf '^a0 == 0x20\t0x0000000000000001$')" "$dir/conditional.txt" || fail "--eval printed no value"
grep -q "$(printf '^5/0\terror\tDivision by zero.$')" "$dir/conditional.txt" || fail "--eval printed no error"

run --break 0x80100004 > "$dir/every.txt"
[ "$(grep -c '^hit' "$dir/every.txt")" = 32 ] || fail "the breakpoint did not stop once on every pass"
grep -q 'stopped at break' "$dir/every.txt" || fail "the program did not run to its end"
echo "break-check: ok"
