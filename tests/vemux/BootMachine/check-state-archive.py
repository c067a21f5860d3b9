#!/usr/bin/env python3
"""Save states written part-way through a guest program, with each compression type and ratio, are
read by tools nobody here wrote: bsdtar lists the entries in order and unpacks EE RAM as it stood
at the save; Python's zipfile shows the methods, the stored version record and the stored preview;
pngcheck and ImageMagick accept the preview as opaque 8-bit RGBA; FileInfo agrees.

Usage: check-state-archive.py BootMachine FileInfo boot.rom state-guest.elf work-dir
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import zipfile

VERSION = 0x9A590000
UNIT_ENTRIES = ["eeMemory.bin", "iopMemory.bin", "eeHwRegs.bin", "iopHwRegs.bin", "Scratchpad.bin",
                "vu0Memory.bin", "vu1Memory.bin", "vu0MicroMem.bin", "vu1MicroMem.bin", "SPU2.bin", "USB.bin",
                "PAD.bin", "GS.bin"]
# Achievements are inactive: that entry is not written.
EXPECTED_ORDER = (["VEMUX Savestate Version.id", "VEMUX Internal Structures.dat"] + UNIT_ENTRIES +
                  ["Screenshot.png"])
# (type, ratio, zip method)
CASES = [(0, 0, 0), (0, 2, 0), (1, 0, 8), (1, 3, 8), (1, 7, 8), (2, 1, 93), (2, 3, 93), (2, 9, 93)]


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, **kwargs)


def unpack_with_bsdtar(state, entry, method):
    # bsdtar 3.6.2 gives every byte of a large zstd entry and then reports "Truncated zstd file
    # body" even for a frame the zstd CLI wrote and tests as complete: only that is let through,
    # and the bytes are still compared.
    done = subprocess.run(["bsdtar", "-xOf", state, entry], capture_output=True)
    if done.returncode != 0:
        assert method == 93 and b"Truncated zstd file body" in done.stderr, (state, done.stderr)
    return done.stdout


def check_case(tools, work, kind, ratio, method):
    boot, info, bios, elf = tools
    name = f"type{kind}-ratio{ratio}"
    state = os.path.join(work, name + ".kvs")
    ram = os.path.join(work, name + ".ram")
    run([boot, "--bios", bios, "--elf", elf, "--instructions", "400000", "--save-state-at", "300000",
         "--save-state-file", state, "--state-compression", f"{kind}:{ratio}", "--ram-dump", ram])

    listed = run(["bsdtar", "-tf", state]).stdout.decode().split("\n")[:-1]
    assert listed == EXPECTED_ORDER, (name, listed)
    unpacked = unpack_with_bsdtar(state, "eeMemory.bin", method)
    with open(ram, "rb") as f:
        assert unpacked == f.read(), (name, "eeMemory.bin differs from EE RAM")

    with zipfile.ZipFile(state) as archive:
        infos = archive.infolist()
        for entry in infos:
            stored = entry.filename in ("VEMUX Savestate Version.id", "Screenshot.png")
            assert entry.compress_type == (0 if stored else method), (name, entry.filename, entry.compress_type)
        record = archive.read("VEMUX Savestate Version.id")
        assert len(record) == 36, (name, len(record))
        assert struct.unpack_from("<I", record)[0] == VERSION, name
        text = record[4:].split(b"\0")[0]
        assert 0 < len(text) <= 31, (name, record)
        png = os.path.join(work, name + ".png")
        with open(png, "wb") as f:
            f.write(archive.read("Screenshot.png"))

    checked = run(["pngcheck", "-v", png]).stdout.decode()
    assert "640 x 480 image, 32-bit RGB+alpha" in checked and "non-interlaced" in checked, (name, checked)
    described = run(["identify", "-format", "%[channels] %[depth] %[opaque] %wx%h", png]).stdout.decode()
    assert described == "srgba 8 true 640x480", (name, described)

    report = json.loads(run([info, "--state", state]).stdout)
    assert [e["name"] for e in report["entries"]] == EXPECTED_ORDER, name
    assert report["version"] == VERSION and report["version_text"] == text.decode(), name
    assert report["screenshot"] == {"width": 640, "height": 480}, name
    print(f"{name}: method {method} ok")
    # A case that passed leaves nothing behind (its RAM dump alone is 32 MiB); a failed one keeps its
    # files for a look.
    for path in (state, ram, png):
        os.remove(path)


def main():
    boot, info, bios, elf, work = sys.argv[1:6]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for kind, ratio, method in CASES:
        check_case((boot, info, bios, elf), work, kind, ratio, method)
    print("archives read by the tools")


if __name__ == "__main__":
    main()
