#!/usr/bin/env python3
"""Checks the emulator core's folder layout and which of its parts include the VM folder's headers:

- the machine units (vemux/EE, IOP, IopBios, CDVD, DMA, VIF, VU, IPU, DEV9) include no header
  under vemux/VM/, but for the pairs in UNIT_ALLOWED;
- the graphics unit (vemux/GS) includes none either, but for the pairs in GS_ALLOWED;
- no source file sits directly in vemux/.

An include is resolved from the repository root, as the tree writes them; a quoted one also from
the including file's folder (always for "./" and "../" paths, otherwise when the file exists there).
A file that cannot be read and an include line that cannot be parsed are offences too.

Usage: scripts/check-layout.py [source tree]  (default: this checkout)
Prints each offence and a final count; exits 1 when there is any.
"""
import os
import posixpath
import re
import sys

SOURCE_EXTENSIONS = (".c", ".cpp", ".h", ".hpp", ".inl")
MACHINE_UNITS = ("EE", "IOP", "IopBios", "CDVD", "DMA", "VIF", "VU", "IPU", "DEV9")
VM = "vemux/VM/"

# (including file, included header): why a machine unit reaches the VM manager there. The manager's
# run state, speed limiter and link table are one library below the units in the build (it runs
# under the bridge too); these calls reach it directly.
UNIT_ALLOWED = {
    ("vemux/EE/EeBlanking.cpp", "vemux/VM/VMManager.h"):
        "the vsync asks the manager's run state whether the EE stops at the frame's end",
    ("vemux/EE/EeBlanking.cpp", "vemux/VM/VMSpeedLimiter.h"):
        "the vsync throttles the frame through the speed limiter",
    ("vemux/EE/EeVideoTiming.cpp", "vemux/VM/VMSpeedLimiter.h"):
        "a changed video mode gives the speed limiter its new vertical rate",
    ("vemux/EE/VtlbFaults.cpp", "vemux/VM/VMManager.h"):
        "an unhandled memory fault pauses the machine",
    ("vemux/EE/VtlbFaults.cpp", "vemux/VM/VMManagerLinks.h"):
        "the manager's link table: an unhandled memory fault leaves execution",
    ("vemux/EE/EeInterpreter.cpp", "vemux/VM/VMManagerLinks.h"):
        "the manager's link table: the fast-boot phase",
    ("vemux/EE/EeRegisters.cpp", "vemux/VM/VMManagerLinks.h"):
        "the manager's link table: the fast-boot phase",
    ("vemux/EE/EeTimers.cpp", "vemux/VM/VMManagerLinks.h"):
        "the manager's link table: the fast-boot phase",
    ("vemux/CDVD/CdvdMediaChange.cpp", "vemux/VM/VMManagerLinks.h"):
        "the manager's link table: the fast-boot phase",
}

# (including file, included header): why the graphics unit reaches the VM manager there.
GS_ALLOWED = {
    ("vemux/GS/GSEntryLinks.cpp", "vemux/VM/VMManager.h"):
        "the entry layer's link table; the links' bodies reach the manager's run state",
    ("vemux/GS/GSEntryLinks.cpp", "vemux/VM/PerformanceMetrics.h"):
        "the entry layer's link table; the links' bodies reach the manager's statistics",
    ("vemux/GS/GSFeed.cpp", "vemux/VM/VMManager.h"):
        "the GIF feed asks whether a machine is live before it flushes a capture; no link table "
        "offers that query (the entry layer's library links the manager)",
    ("vemux/GS/GSHotkeys.cpp", "vemux/VM/VMManager.h"):
        "the graphics hotkeys' library sits above the manager",
    ("vemux/GS/GSHotkeys.cpp", "vemux/VM/VMSpeedLimiter.h"):
        "the graphics hotkeys' library sits above the manager (turbo hold changes the limiter mode)",
}

INCLUDE_LINE = re.compile(r"\s*#\s*include\b(.*)")
INCLUDE_NAME = re.compile(r'\s*(?:"([^"]+)"|<([^>]+)>)\s*(?://.*|/\*.*)?')


def resolve(root, including, quoted, angled):
    """The repository path an include names."""
    if angled is not None:
        return posixpath.normpath(angled)
    beside = posixpath.normpath(posixpath.join(posixpath.dirname(including), quoted))
    if quoted.startswith(("./", "../")) or os.path.isfile(os.path.join(root, beside)):
        return beside
    return posixpath.normpath(quoted)


def check_file(root, path, allowed, offences):
    """Reports the VM headers the file includes, other than the allowed ones."""
    try:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
    except OSError as error:
        offences.append(f"{path}: cannot read: {error.strerror or error}")
        return
    for number, line in enumerate(lines, 1):
        include = INCLUDE_LINE.match(line)
        if not include:
            continue
        name = INCLUDE_NAME.fullmatch(include.group(1))
        if not name:
            offences.append(f"{path}:{number}: cannot parse the include line: {line.strip()}")
            continue
        header = resolve(root, path, name.group(1), name.group(2))
        if header.startswith(VM) and (path, header) not in allowed:
            offences.append(f"{path}:{number}: includes {header}: {line.strip()}")


def check_tree(root):
    offences = []
    core = os.path.join(root, "vemux")
    if not os.path.isdir(core):
        return [f"{root}: no vemux/ folder"]
    for name in sorted(os.listdir(core)):
        if name.endswith(SOURCE_EXTENSIONS) and not os.path.isdir(os.path.join(core, name)):
            offences.append(f"vemux/{name}: source file directly in vemux/")

    def relative(path):
        return os.path.relpath(path, root).replace(os.sep, "/")

    def unreadable(error):
        offences.append(f"{relative(error.filename)}: cannot read: {error.strerror}")

    for unit, allowed in [(u, UNIT_ALLOWED) for u in MACHINE_UNITS] + [("GS", GS_ALLOWED)]:
        if not os.path.isdir(os.path.join(core, unit)):
            continue
        for folder, dirs, files in os.walk(os.path.join(core, unit), onerror=unreadable):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_EXTENSIONS):
                    check_file(root, relative(os.path.join(folder, name)), allowed, offences)
    return offences


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    offences = check_tree(root)
    for offence in offences:
        print(offence)
    print(f"check-layout: {len(offences)} offence{'' if len(offences) == 1 else 's'}")
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main())
