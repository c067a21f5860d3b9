#!/usr/bin/env python3
"""Prints the phase table, the slowest translation units and the slowest tests of one measured
run of the test command (the folder scripts/measure-ci-cold.sh wrote: "log" with every output
line stamped with the seconds since the start, "ninja_log.<tree>" and "tests.<tree>.json").

Usage: ci-timing-report.py <folder> [--top N]
"""
import collections
import json
import os
import re
import sys

# Phase of a "== ..." header line of scripts/run-tests.sh; the first pattern that matches wins.
HEADER_PHASES = [
    (re.compile(r"done in"), None),
    (re.compile(r"set-up"), "set-up"),
    (re.compile(r"ThreadSanitizer.*tests\b"), "TSan tests"),
    (re.compile(r"ThreadSanitizer"), "TSan build"),
    (re.compile(r"AddressSanitizer.*tests\b"), "ASan/UBSan tests"),
    (re.compile(r"AddressSanitizer"), "ASan/UBSan build"),
    (re.compile(r"qemu"), "emulated processor"),
    (re.compile(r"AVX instructions"), "baseline check"),
    (re.compile(r"tests"), "release tests"),
    (re.compile(r"build"), "release build"),
]
PHASE_ORDER = ["set-up", "release build", "release tests", "baseline check", "emulated processor",
               "ASan/UBSan build", "ASan/UBSan tests", "TSan build", "TSan tests"]
# The build folder whose tests each test phase runs.
TEST_TREES = {"release tests": "ci", "ASan/UBSan tests": "ci-asan", "TSan tests": "ci-tsan"}
CPU_HEADER = re.compile(r"^== \[\d+ s, (\d+) s processor\]")
CTEST_LINE = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\s*(.*?)\s+([\d.]+) sec$")


def read_log(path):
    """Yields (seconds, text) for every stamped line."""
    with open(path, errors="replace") as f:
        for line in f:
            stamp, _, text = line.rstrip("\n").partition(" ")
            try:
                yield float(stamp), text
            except ValueError:
                continue


def phases(log):
    """Seconds per phase, processor seconds per phase (where the headers carry them), the end time
    of the command, and each test phase's ctest results."""
    spent = collections.defaultdict(float)
    cpu = collections.defaultdict(float)
    results = collections.defaultdict(list)
    phase, since, last = "set-up", 0.0, 0.0
    cpu_phase, cpu_since = None, 0
    for t, text in log:
        if phase is None:
            break  # the closing statistics after the last phase
        last = t
        new = phase
        if text.startswith("== "):
            new = next((p for rx, p in HEADER_PHASES if rx.search(text)), phase)
            m = CPU_HEADER.search(text)
            if m:
                if cpu_phase:
                    cpu[cpu_phase] += int(m.group(1)) - cpu_since
                cpu_phase, cpu_since = new, int(m.group(1))
        elif text.startswith("Test project ") and phase.endswith(" build"):
            # A sanitizer phase that builds and then runs its tests under one header.
            new = phase.replace(" build", " tests")
        if new != phase:
            spent[phase] += t - since
            phase, since = new, t
        m = CTEST_LINE.match(text)
        if m and phase:
            results[phase].append((float(m.group(3)), m.group(1), m.group(2)))
    if phase:
        spent[phase] += last - since
    return spent, cpu, last, results


def minutes(s):
    return f"{int(s // 60):3d} min {int(s % 60):2d} s"


def print_phase_table(spent, cpu, total, results):
    print(f"{'phase':<22} {'wall time':>14} {'processor time':>15} {'tests':>6}")
    for p in PHASE_ORDER + sorted(set(spent) - set(PHASE_ORDER)):
        if p in spent:
            n = len(results.get(p, []))
            processor = minutes(cpu[p]) if p in cpu else ""
            print(f"{p:<22} {minutes(spent[p]):>14} {processor:>15} {n if n else '':>6}")
    processor = minutes(sum(cpu.values())) if cpu else ""
    print(f"{'total':<22} {minutes(total):>14} {processor:>15}")


def ninja_times(path):
    """Seconds per build step recorded in a .ninja_log, named by its first output (a step with
    several outputs has one line per output, with the same times and command hash)."""
    times, seen = {}, set()
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                continue
            step = (fields[0], fields[1], fields[4])
            if step not in seen:
                seen.add(step)
                times[fields[3]] = (int(fields[1]) - int(fields[0])) / 1000.0
    return times


def target_of(output):
    m = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    return m.group(1) if m else "(links and generated files)"


def print_build_report(folder, tree, top):
    times = ninja_times(os.path.join(folder, f"ninja_log.{tree}"))
    objects = {k: v for k, v in times.items() if k.endswith(".o")}
    print(f"\n-- {tree}: {len(objects)} objects, {sum(objects.values()) / 60:.1f} min of compiling, "
          f"{sum(v for k, v in times.items() if k not in objects) / 60:.1f} min of other steps")
    print("slowest build steps:")
    for out, s in sorted(times.items(), key=lambda kv: -kv[1])[:top]:
        print(f"  {s:7.1f} s  {out}")
    per_target = collections.defaultdict(float)
    for out, s in objects.items():
        per_target[target_of(out)] += s
    print(f"targets with the most compile time:")
    for name, s in sorted(per_target.items(), key=lambda kv: -kv[1])[:top]:
        print(f"  {s:7.1f} s  {name}")


def test_programs(folder, tree):
    """Test name -> the program it runs, from ctest --show-only=json-v1."""
    path = os.path.join(folder, f"tests.{tree}.json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        data = json.load(f)
    return {t["name"]: os.path.basename(t["command"][0]) for t in data.get("tests", []) if t.get("command")}


def print_test_report(folder, phase, tree, runs, top):
    programs = test_programs(folder, tree)
    total = sum(s for s, _, _ in runs)
    print(f"\n-- {phase} ({tree}): {len(runs)} tests, {total / 60:.1f} min if run one after another")
    print("slowest tests:")
    for s, name, result in sorted(runs, reverse=True)[:top]:
        print(f"  {s:7.2f} s  {name}  {result if result != 'Passed' else ''}".rstrip())
    per_program = collections.defaultdict(lambda: [0.0, 0])
    for s, name, _ in runs:
        entry = per_program[programs.get(name, "?")]
        entry[0] += s
        entry[1] += 1
    print("test programs by total time:")
    for prog, (s, n) in sorted(per_program.items(), key=lambda kv: -kv[1][0])[:top]:
        print(f"  {s:7.1f} s  {prog} ({n} tests)")


def main():
    args = sys.argv[1:]
    top = 15
    if "--top" in args:
        i = args.index("--top")
        top = int(args[i + 1])
        del args[i:i + 2]
    folder = args[0]
    info = os.path.join(folder, "info")
    if os.path.exists(info):
        print(open(info).read().rstrip())
    spent, cpu, total, results = phases(read_log(os.path.join(folder, "log")))
    print()
    print_phase_table(spent, cpu, total, results)
    for tree in ("ci", "ci-asan", "ci-tsan"):
        if os.path.exists(os.path.join(folder, f"ninja_log.{tree}")):
            print_build_report(folder, tree, top)
    for phase, tree in TEST_TREES.items():
        if results.get(phase):
            print_test_report(folder, phase, tree, results[phase], top)


if __name__ == "__main__":
    main()
