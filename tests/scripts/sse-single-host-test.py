#!/usr/bin/python3
"""The MPFR model of the host's scalar single and double operations and of the conversions between
them (scripts/fixtures/sse_single.py, which the EE FPU and VU case files are computed with) against
the host SSE unit itself, over seeded operands shaped to the edges of the formats and every control
word the emulated units use.
Usage: sse-single-host-test.py <work-dir>   (CC names the C compiler)"""
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts", "fixtures"))
from sse_single import SIGN, exponent, host, host_double, narrow, widen  # noqa: E402

MODES = (0xFFC0, 0x9FC0, 0x1F80, 0x1FC0, 0x9F80, 0xBFC0, 0xDFC0, 0x7F80)
EDGES = (0, SIGN, 1, 0x807FFFFF, 0x00800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0xFF800000,
         0x7FC00000, 0xFFC00000, 0x7F800001, 0xFFBFFFFF, 0x3F800000, 0xBF800000, 0x33800000)
DOUBLE_SIGN = 1 << 63
DOUBLE_EDGES = (0, DOUBLE_SIGN, 1, 0x800FFFFFFFFFFFFF, 0x0010000000000000, 0x7FEFFFFFFFFFFFFF,
                0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000000000, 0x7FF0000000000001,
                0x3FF0000000000000, 0x47EFFFFFE0000000, 0x47EFFFFFF0000000, 0x47EFFFFFF0000001,
                0x3690000000000000, 0x36A0000000000000, 0x3810000000000000, 0x380FFFFFF0000000)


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


def double_operand(rng, near=None):
    """Like operand, on doubles; the exponents include the single range's edges for narrowing."""
    r = rng.random()
    if near is not None and r < 0.5:
        e = (near >> 52) & 0x7FF
        if r < 0.2:
            return ((near ^ rng.choice((0, DOUBLE_SIGN))) + rng.randrange(-2, 3)) & (2 ** 64 - 1)
        target = rng.choice((3069 - e, 1023 - e, e + 53, e - 53, e - 54))
        return (rng.getrandbits(1) << 63) | (max(0, min(2047, target)) << 52) | rng.getrandbits(52)
    if r < 0.7:
        if rng.random() < 0.3:
            return rng.choice(DOUBLE_EDGES) | rng.choice((0, DOUBLE_SIGN))
        # a single's mantissa with the bits below it on, just off or just beside a tie
        fraction = (rng.getrandbits(23) << 29) | rng.choice(
            (0, 1 << 28, (1 << 28) + 1, (1 << 28) - 1, rng.getrandbits(29)))
        e = rng.choice((0, 1, 2, 1022, 1023, 1024, 2045, 2046, 2047, 873, 874, 895, 896, 897, 1150, 1151, 1152))
        return (rng.getrandbits(1) << 63) | (e << 52) | fraction
    return rng.getrandbits(64)


def model(op, mode, a, b):
    if op == "sqrt":
        return host(op, mode, a)
    if op == "sqrtd":
        return host_double("sqrt", mode, a)
    if op == "widen":
        return widen(a, mode)
    if op == "narrow":
        return narrow(a, mode)
    if op in ("addd", "subd", "muld", "divd"):
        return host_double(op[:-1], mode, a, b)
    return host(op, mode, a, b)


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
    for n in range(40000):
        op = ("addd", "subd", "muld", "divd", "sqrtd", "widen", "narrow", "narrow")[n % 8]
        mode = MODES[n // 8 % len(MODES)]
        if op == "widen":
            cases.append((op, mode, operand(rng), 0))
        else:
            b = double_operand(rng)
            cases.append((op, mode, double_operand(rng, b), b))
    text = "".join(f"{op} {mode:x} {a:x} {b:x}\n" for op, mode, a, b in cases)
    results = subprocess.run([program], input=text, capture_output=True, text=True, check=True).stdout.split()
    failures = 0
    for (op, mode, a, b), got in zip(cases, results):
        want = model(op, mode, a, b)
        if int(got, 16) != want:
            failures += 1
            if failures <= 10:
                print(f"{op} {mode:04x} {a:x} {b:x}: host {got}, model {want:x}")
    print(f"{len(cases) - failures} of {len(cases)} operations agree with the host")
    return 1 if failures or len(results) != len(cases) else 0


if __name__ == "__main__":
    sys.exit(main())
