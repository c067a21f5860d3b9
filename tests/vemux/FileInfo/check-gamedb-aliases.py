#!/usr/bin/env python3
"""Game databases written with anchors and aliases (on a list, a mapping, a scalar, a whole entry,
inside flow style, and a merge key) read through FileInfo exactly as the same entries written out
in full.
Usage: check-gamedb-aliases.py <FileInfo> <work-dir>"""
import json
import os
import shutil
import subprocess
import sys

tool, work = sys.argv[1:3]

# (what, with aliases, written out in full)
CASES = [
    ("a list",
     "A-1:\n  name: A\n  gameFixes: &fx\n    - FpuMulHack\n    - EETimingHack\nB-2: {gameFixes: *fx}\n",
     "A-1:\n  name: A\n  gameFixes:\n    - FpuMulHack\n    - EETimingHack\nB-2: {gameFixes: [FpuMulHack, EETimingHack]}\n"),
    ("a mapping",
     "A-1:\n  roundModes: &rm\n    eeRoundMode: 1\n    vuRoundMode: 2\n  speedHacks: &sh {mtvu: 0, eeCycleRate: 2}\n"
     "B-2:\n  roundModes: *rm\n  speedHacks: *sh\n",
     "A-1:\n  roundModes:\n    eeRoundMode: 1\n    vuRoundMode: 2\n  speedHacks: {mtvu: 0, eeCycleRate: 2}\n"
     "B-2:\n  roundModes:\n    eeRoundMode: 1\n    vuRoundMode: 2\n  speedHacks: {mtvu: 0, eeCycleRate: 2}\n"),
    ("a whole entry",
     "C-3: &w\n  name: Whole\n  compat: 5\n  memcardFilters: [C-3, X-1]\nD-4: *w\n",
     "C-3:\n  name: Whole\n  compat: 5\n  memcardFilters: [C-3, X-1]\n"
     "D-4:\n  name: Whole\n  compat: 5\n  memcardFilters: [C-3, X-1]\n"),
    ("scalars inside flow style",
     "E-5: {name: &n \"Shared: name\", region: &r NTSC-U, gsHWFixes: {autoFlush: &one 1, mipmap: *one}}\n"
     "F-6: {name: *n, region: *r, clampModes: {eeClampMode: *one}}\n",
     "E-5: {name: \"Shared: name\", region: NTSC-U, gsHWFixes: {autoFlush: 1, mipmap: 1}}\n"
     "F-6: {name: \"Shared: name\", region: NTSC-U, clampModes: {eeClampMode: 1}}\n"),
    ("an anchor inside an anchored entry, and a merge key",
     "G-7: &g {name: G, patches: &p {default: {content: \"patch=1,EE,00100000,word,00000000\"}}}\n"
     "H-8: {<<: *g, name: H}\nI-9: {patches: *p}\n",
     "G-7: {name: G, patches: {default: {content: \"patch=1,EE,00100000,word,00000000\"}}}\n"
     "H-8: {name: H, patches: {default: {content: \"patch=1,EE,00100000,word,00000000\"}}}\n"
     "I-9: {patches: {default: {content: \"patch=1,EE,00100000,word,00000000\"}}}\n"),
]


def titles(path):
    run = subprocess.run([tool, "--gamedb", path], capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"FileInfo --gamedb {path} failed ({run.returncode}): {run.stderr}")
    return json.loads(run.stdout)


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []
for number, (what, aliased, full) in enumerate(CASES):
    paths = []
    for kind, text in (("aliased", aliased), ("full", full)):
        paths.append(os.path.join(work, f"{number}-{kind}.yaml"))
        with open(paths[-1], "w", encoding="utf-8") as f:
            f.write(text)
    got, wanted = titles(paths[0]), titles(paths[1])
    if not wanted or got != wanted:
        failures.append(f"{what}: with aliases {json.dumps(got)}\n  in full {json.dumps(wanted)}")

for failure in failures:
    print(failure)
if failures:
    raise SystemExit(f"{len(failures)} of {len(CASES)} differ")
print("aliases read as written out")
