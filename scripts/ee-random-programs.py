#!/usr/bin/python3
"""Longer runs of the EE recompiler's seeded random programs than the test's fixed set: makes
<count> programs from <first seed> on (scripts/fixtures/x86/make-ee-random-programs.py) and runs
each under both providers with RunEEProgram --cpu both, printing the seed and the difference of
every program whose end states differ. Exits 1 when any did.

Usage: ee-random-programs.py <RunEEProgram> <first seed> <count> [--limit N]"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("first_seed", type=int)
    parser.add_argument("count", type=int)
    parser.add_argument("--limit", type=int, default=1000000)
    args = parser.parse_args()
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([sys.executable, os.path.join(HERE, "fixtures/x86/make-ee-random-programs.py"), work,
                        str(args.first_seed), str(args.count)], check=True)
        with open(os.path.join(work, "programs.bin"), "rb") as f:
            words = f.read()
        for line in open(os.path.join(work, "programs.txt")):
            name, offset, size, address, regs, _ = line.rstrip("\n").split("\t")
            binary = os.path.join(work, "program.bin")
            with open(binary, "wb") as f:
                f.write(words[int(offset):int(offset) + int(size)])
            command = [args.tool, "--binary", f"{binary}@0x{address}", "--entry", f"0x{address}","--limit", str(args.limit), "--cpu", "both"]
            for seed in regs.split(","):
                number, value = seed.split("=")
                command += ["--reg", f"{number}={value}"]
            run = subprocess.run(command, capture_output=True, text=True)
            if run.returncode != 0:
                failed += 1
                print(f"{name}: {run.stdout.strip()} {run.stderr.strip()}")
    print(f"{args.count - failed} of {args.count} programs end alike")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
