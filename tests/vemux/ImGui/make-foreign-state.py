#!/usr/bin/env python3
"""Writes a state archive as another tool would: a zip holding only "Screenshot.png".

Usage: make-foreign-state.py OUTPUT KIND, KIND being red, blue (64 x 48 8-bit RGB), deep (16-bit
RGB), huge (a real PNG whose header claims 70000 x 70000) or text (not a PNG at all).
"""
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib
from pathlib import Path


def image(colour, depth_prefix):
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "shot.png"
        subprocess.run(["convert", "-size", "64x48", f"xc:{colour}", f"{depth_prefix}:{out}"], check=True)
        return out.read_bytes()


def claim_size(png, width, height):
    # IHDR is the first chunk: length (4), type (4), width and height (4 each), then the rest and a CRC.
    start = 8
    length = struct.unpack(">I", png[start:start + 4])[0]
    body = bytearray(png[start + 4:start + 8 + length])
    body[4:12] = struct.pack(">II", width, height)
    crc = struct.pack(">I", zlib.crc32(bytes(body)) & 0xFFFFFFFF)
    return png[:start + 4] + bytes(body) + crc + png[start + 12 + length:]


def main():
    output, kind = sys.argv[1], sys.argv[2]
    if kind in ("red", "blue"):
        data = image(kind, "PNG24")
    elif kind == "deep":
        data = image("green", "PNG48")
    elif kind == "huge":
        data = claim_size(image("red", "PNG24"), 70000, 70000)
    elif kind == "text":
        data = b"this is not a picture\n" * 8
    else:
        sys.exit(f"unknown kind {kind}")
    with zipfile.ZipFile(output, "w") as archive:
        archive.writestr("Screenshot.png", data)


if __name__ == "__main__":
    main()
