#!/usr/bin/python3
"""The function scanner and the stack walk against GNU binutils, on a C program built by gcc.

The program is built at -O0 and -O2 and stripped; RunEEProgram's --scan-functions over .text must
find readelf's STT_FUNC starts of the unstripped file (every one at -O0; the share is reported at
-O2), with readelf's sizes plus the zero padding the scanner absorbs. A breakpoint in the innermost
of five nested calls gives, through --backtrace, the five functions' starts in order, each with the
stack size of its prologue's addiu sp,sp,-n as objdump shows it. --symbols makes the unstripped
file's function names usable in expressions.

Usage: analyst-check.py RUNEEPROGRAM SOURCE.c"""
import re
import subprocess
import sys
import tempfile

TOOL, SOURCE = sys.argv[1:3]
CROSS = "mipsel-linux-gnu-"
RUN_ARGS = ["--map", "0x01E00000:0x100000:0x01E00000", "--reg", "sp=0x01F00000"]


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def build(folder, level):
    elf = f"{folder}/chain-{level}.elf"
    run(CROSS + "gcc", "-march=r5900", "-msoft-float", f"-{level}", "-ffreestanding", "-nostdlib", "-fno-pic",
        "-mno-abicalls", "-static", "-no-pie", "-e", "_start", "-Wl,-Ttext=0x00100000", SOURCE, "-o", elf)
    stripped = f"{folder}/chain-{level}-stripped.elf"
    run(CROSS + "strip", "-o", stripped, elf)
    return elf, stripped


def readelf_functions(elf):
    functions = {}
    for line in run(CROSS + "readelf", "-sW", elf).splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[3] == "FUNC":
            functions[int(fields[1], 16)] = (int(fields[2]), fields[7])
    return functions


def text_range(elf):
    for line in run(CROSS + "readelf", "-SW", elf).splitlines():
        match = re.search(r"\.text\s+PROGBITS\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)", line)
        if match:
            return int(match.group(1), 16), int(match.group(2), 16), int(match.group(3), 16)
    sys.exit("analyst-check: no .text")


def scanned_functions(stripped, address, size):
    found = {}
    output = run(TOOL, "--elf", stripped, *RUN_ARGS, "--scan-functions", f"{address:#x}:{size:#x}")
    for line in output.splitlines():
        fields = line.split()
        if fields and fields[0] == "function":
            start = int(fields[1], 16)
            if start < address + size:
                found[start] = int(fields[2])
    return found


def check_scan(elf, stripped, exact):
    address, offset, size = text_range(elf)
    with open(elf, "rb") as f:
        f.seek(offset)
        text = f.read(size)
    expected = readelf_functions(elf)
    found = scanned_functions(stripped, address, size)
    matching = [start for start in expected if start in found]
    print(f"{elf}: {len(matching)} of {len(expected)} function starts found")
    if not exact:
        return True
    ok = True
    if set(found) != set(expected):
        print(f"starts differ: scanner {sorted(map(hex, found))}, readelf {sorted(map(hex, expected))}")
        ok = False
    for start, (readelf_size, name) in expected.items():
        size_found = found.get(start)
        if size_found is None:
            continue
        padding = text[start + readelf_size - address:start + size_found - address]
        if size_found < readelf_size or any(padding) or size_found - readelf_size >= 16:
            print(f"{name}: scanner size {size_found}, readelf {readelf_size}, padding {padding.hex()}")
            ok = False
    return ok


def prologue_sizes(elf):
    sizes = {}
    current = None
    for line in run(CROSS + "objdump", "-d", elf).splitlines():
        header = re.match(r"^([0-9a-f]+) <(\w+)>:", line)
        if header:
            current = int(header.group(1), 16)
            continue
        match = re.search(r"addiu\s+sp,sp,-(\d+)", line)
        if match and current is not None and current not in sizes:
            sizes[current] = int(match.group(1))
    return sizes


def check_backtrace(elf, stripped):
    functions = {name: start for start, (size, name) in readelf_functions(elf).items()}
    chain = ["level5", "level4", "level3", "level2", "level1"]
    output = run(TOOL, "--elf", stripped, *RUN_ARGS, "--break", f"{functions['level5'] + 8:#x}", "--backtrace",
                 "--limit", "100000")
    first_hit = output.split("hit pc")[1] if "hit pc" in output else ""
    frames = [(int(m.group(1), 16), int(m.group(2))) for m in re.finditer(r"frame ([0-9a-f]+) sp \S+ size (-?\d+)",
                                                                          first_hit.split("hit pc")[0])]
    sizes = prologue_sizes(elf)
    expected = [(functions[name], sizes[functions[name]]) for name in chain]
    if frames[:5] != expected:
        print(f"backtrace {[(hex(e), s) for e, s in frames]}, expected {[(hex(e), s) for e, s in expected]}")
        return False
    return True


def check_symbols(elf, stripped):
    """--symbols imports the unstripped file's symbols, which expressions then name."""
    level5 = {name: start for start, (size, name) in readelf_functions(elf).items()}["level5"]
    output = run(TOOL, "--elf", stripped, *RUN_ARGS, "--symbols", elf, "--eval", "level5", "--eval", "level5 + 4")
    if f"level5\t0x{level5:016x}" not in output or f"level5 + 4\t0x{level5 + 4:016x}" not in output:
        print(f"--symbols: level5 not at {level5:#x}:\n{output}")
        return False
    return True


with tempfile.TemporaryDirectory() as folder:
    elf0, stripped0 = build(folder, "O0")
    elf2, stripped2 = build(folder, "O2")
    ok = check_scan(elf0, stripped0, True)
    ok = check_backtrace(elf0, stripped0) and ok
    ok = check_symbols(elf0, stripped0) and ok
    check_scan(elf2, stripped2, False)
print("analyst-check: " + ("ok" if ok else "FAILED"))
sys.exit(0 if ok else 1)
