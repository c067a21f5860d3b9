#!/usr/bin/env python3
"""The layout check against small trees made in a scratch folder: a clean tree passes, and each
kind of offence fails with its printed line and the count.
Usage: check-layout-test.py"""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layout.py")
LOOP = object()  # a symbolic link to itself: opening it fails even as root

# A clean tree: machine units reach the state stream in vemux/State, the graphics unit includes
# exactly the allowed VM headers, the VM folder includes its own, and a macro include outside the
# checked folders and a byte that is not UTF-8 are no offences.
CLEAN = {
    "vemux/State/SaveState.h": "#pragma once\n",
    "vemux/VM/VMManager.h": "#pragma once\n",
    "vemux/VM/VMSpeedLimiter.h": "#pragma once\n",
    "vemux/VM/PerformanceMetrics.h": "#pragma once\n",
    "vemux/VM/VMManager.cpp": '#include "vemux/VM/VMManager.h"\n#include "VMSpeedLimiter.h"\n',
    "vemux/EE/EeTimers.cpp": '#include "vemux/EE/EeTimers.h"\n#include "vemux/State/SaveState.h"\n'
                             '#include <vector>  // lists\n#include "../State/SaveState.h" /* beside */\n',
    "vemux/EE/EeTimers.h": "#pragma once\n\xe9\n",
    "vemux/EE/EeBlanking.cpp": '#include "vemux/VM/VMManager.h"\n#include "vemux/VM/VMSpeedLimiter.h"\n',
    "vemux/GS/GSEntryLinks.cpp": '#include "vemux/VM/VMManager.h"\n#include "vemux/VM/PerformanceMetrics.h"\n',
    "vemux/GS/GSFeed.cpp": '#include "vemux/VM/VMManager.h"\n',
    "vemux/GS/GSHotkeys.cpp": '#include "vemux/VM/VMManager.h"\n# include "vemux/VM/VMSpeedLimiter.h"\n',
    "vemux/ImGui/ImGuiFonts.cpp": "#include FT_FREETYPE_H\n",
}

# name, files added to the clean tree, the lines printed before the count (machine units in the
# check's order, then the graphics unit)
CASES = [
    ("clean tree", {}, []),
    ("machine units include VM headers", {
        "vemux/IOP/IopCounters.cpp": '\n#include "vemux/VM/VMManager.h"\n',
        "vemux/DMA/GifUnit.h": '#include "../VM/VMSpeedLimiter.h"\n',
        "vemux/VU/Micro/VuThread.inl": "  #  include <vemux/VM/PerformanceMetrics.h>\n",
        "vemux/EE/EeDeci2.cpp": '#include "vemux/EE/../VM/VMManager.h"\n',
        "vemux/DEV9/Dev9.c": '#include "../VM/Patch.h"\n',
    }, [
        'vemux/EE/EeDeci2.cpp:1: includes vemux/VM/VMManager.h: #include "vemux/EE/../VM/VMManager.h"',
        'vemux/IOP/IopCounters.cpp:2: includes vemux/VM/VMManager.h: #include "vemux/VM/VMManager.h"',
        'vemux/DMA/GifUnit.h:1: includes vemux/VM/VMSpeedLimiter.h: #include "../VM/VMSpeedLimiter.h"',
        "vemux/VU/Micro/VuThread.inl:1: includes vemux/VM/PerformanceMetrics.h: #  include <vemux/VM/PerformanceMetrics.h>",
        'vemux/DEV9/Dev9.c:1: includes vemux/VM/Patch.h: #include "../VM/Patch.h"',
    ]),
    ("a unit and the graphics unit include VM headers off the allow-lists", {
        "vemux/GS/GSFeed.cpp": '#include "vemux/VM/VMManager.h"\n#include "vemux/VM/VMSpeedLimiter.h"\n',
        "vemux/EE/EeVideoTiming.cpp": '#include "vemux/VM/VMManager.h"\n',
        "vemux/GS/Renderers/HW/Fixes/GSHwFixes.cpp": '#include "../../../../VM/VMManager.h"\n',
    }, [
        'vemux/EE/EeVideoTiming.cpp:1: includes vemux/VM/VMManager.h: #include "vemux/VM/VMManager.h"',
        'vemux/GS/GSFeed.cpp:2: includes vemux/VM/VMSpeedLimiter.h: #include "vemux/VM/VMSpeedLimiter.h"',
        'vemux/GS/Renderers/HW/Fixes/GSHwFixes.cpp:1: includes vemux/VM/VMManager.h: #include "../../../../VM/VMManager.h"',
    ]),
    ("source files directly in vemux/", {
        "vemux/Config.h": "#pragma once\n",
        "vemux/FiFo.cpp": "\n",
        "vemux/CMakeLists.txt": "\n",
    }, [
        "vemux/Config.h: source file directly in vemux/",
        "vemux/FiFo.cpp: source file directly in vemux/",
    ]),
    ("unreadable file and unparsable include lines", {
        "vemux/CDVD/CdvdLoop.h": LOOP,
        "vemux/IPU/IpuDma.cpp": '#include IPU_HEADER\n#include "vemux/IPU/Ipu.h\n#include\n#include "a.h" x\n',
    }, [
        "vemux/CDVD/CdvdLoop.h: cannot read: Too many levels of symbolic links",
        "vemux/IPU/IpuDma.cpp:1: cannot parse the include line: #include IPU_HEADER",
        'vemux/IPU/IpuDma.cpp:2: cannot parse the include line: #include "vemux/IPU/Ipu.h',
        "vemux/IPU/IpuDma.cpp:3: cannot parse the include line: #include",
        'vemux/IPU/IpuDma.cpp:4: cannot parse the include line: #include "a.h" x',
    ]),
]


def make_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if text is LOOP:
            os.symlink(os.path.basename(path), path)
        else:
            with open(path, "w", encoding="latin-1") as f:
                f.write(text)


failures = 0
for name, files, offences in CASES:
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, {**CLEAN, **files})
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    count = len(offences)
    expected = offences + [f"check-layout: {count} offence{'' if count == 1 else 's'}"]
    if done.returncode != (1 if offences else 0) or done.stdout.splitlines() != expected or done.stderr:
        failures += 1
        print(f"FAIL: {name}: exit {done.returncode}\n{done.stdout}{done.stderr}", file=sys.stderr)
sys.exit(1 if failures else 0)
