#!/usr/bin/env bash
# The IOP root-counter model: its hand-worked rows, and the mode table written twice with one seed
# giving the same file, every case closed with the six counters' state.
set -euo pipefail
dir="$(cd "$(dirname "$0")/../.." && pwd)/scripts/fixtures/iop"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

python3 "$dir/make-root-counter-cases.py" --self-test || fail "the self-test failed"

for n in 1 2; do
  python3 "$dir/make-root-counter-cases.py" --table "$dir/root-counter-modes.txt" --seed 70 \
    --out "$work/cases-$n.txt" || fail "writing the cases failed"
done
cmp -s "$work/cases-1.txt" "$work/cases-2.txt" || fail "one seed gave two different case files"

awk '/^case / { name = $2; states = 0; open = 1; cases++ }
     /^state / { states++ }
     /^end$/ { if (states != 6) { print name ": " states " state lines"; bad = 1 } open = 0 }
     END { if (open || cases == 0) { print "a case is not closed or there is none"; bad = 1 } exit bad }' \
  "$work/cases-1.txt" || fail "a case block is incomplete"

printf 'bad counter=6 mode=0\n' >"$work/bad.txt"
if python3 "$dir/make-root-counter-cases.py" --table "$work/bad.txt" --out "$work/bad-cases.txt" 2>/dev/null; then
  fail "a row with counter 6 was accepted"
fi

exit $((failures > 0))
