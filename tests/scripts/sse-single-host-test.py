#!/usr/bin/python3
"""The MPFR model of the host's scalar single operations (scripts/fixtures/sse_single.py, which the
EE FPU and VU float case files are computed with) against the host SSE unit itself, over seeded
operands shaped to the edges of the format and every control word the emulated units use.
Usage: sse-single-host-test.py <work-dir>   (CC names the C compiler)"""
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts", "fixtures"))
from sse_single import SIGN, exponent, host  # noqa: E402

MODES = (0xFFC0, 0x9FC0, 0x1F80, 0x1FC0, 0x9F80, 0xBFC0, 0xDFC0, 0x7F80)
EDGES = (0, SIGN, 1, 0x807FFFFF, 0x00800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0xFF800000,
         0x7FC00000, 0xFFC00000, 0x7F800001, 0xFFBFFFFF, 0x3F800000, 0xBF800000, 0x33800000)


def operand(rng, near=None):
    r = rng.random()
    if near is not None and r < 0.5:  # cancelling, or the exponent pair of an overflow or underflow
        e = exponent(near)
        if r < 0.2:
            return ((near ^ rng.choice((0, SIGN))) + rng.randrange(-2, 3)) & 0xFFFFFFFF
        target = rng.choice((381 - e, 127 - e, e + 24, e - 24, e - 25))
        return (rng.getrandbits(1) << 31) | (max(0, min(255, target)) << 23) | rng.getrandbits(23)
    if r < 0.7:
        return rng.choice(EDGES) if rng.random() < 0.3 else (
            (rng.getrandbits(1) << 31) | (rng.choice((0, 1, 2, 126, 127, 128, 253, 254, 255)) << 23)
            | rng.getrandbits(23))
    return rng.getrandbits(32)


def main():
    work = sys.argv[1]
    program = os.path.join(work, "sse-single-host")
    subprocess.run([os.environ.get("CC", "cc"), "-O1", os.path.join(HERE, "sse-single-host.c"), "-o", program],
                   check=True)
    rng = random.Random(754)
    cases = []
    for n in range(60000):
        op = ("add", "sub", "mul", "div", "sqrt")[n % 5]
        b = operand(rng)
        a = operand(rng, b)
        cases.append((op, MODES[n // 5 % len(MODES)], a, b))
    text = "".join(f"{op} {mode:x} {a:x} {b:x}\n" for op, mode, a, b in cases)
    results = subprocess.run([program], input=text, capture_output=True, text=True, check=True).stdout.split()
    failures = 0
    for (op, mode, a, b), got in zip(cases, results):
        want = host(op, mode, a) if op == "sqrt" else host(op, mode, a, b)
        if int(got, 16) != want:
            failures += 1
            if failures <= 10:
                print(f"{op} {mode:04x} {a:08x} {b:08x}: host {got}, model {want:08x}")
    print(f"{len(cases) - failures} of {len(cases)} operations agree with the host")
    return 1 if failures or len(results) != len(cases) else 0


if __name__ == "__main__":
    sys.exit(main())
