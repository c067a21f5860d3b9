#!/usr/bin/env python3
"""Runs FileInfo over the files the fixture scripts made and compares what it recognised with
what the independent readers say (expected.json beside the files: the plain ROM decoder, readelf
and the game-database model). For ELF files the header, program-header and section-header lines
of the ELF trace channel are read back and compared field by field with readelf.
Usage: check-file-info.py <FileInfo> bios|elf|iso|gamedb <fixture-dir>"""
import json
import os
import re
import struct
import subprocess
import sys

tool, kind, folder = sys.argv[1:4]
failures = []


def file_info(*arguments):
    run = subprocess.run([tool, *arguments], capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"FileInfo {' '.join(arguments)} failed ({run.returncode}): {run.stderr}")
    return json.loads(run.stdout)


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: FileInfo {got!r}, expected {wanted!r}")


def expected():
    with open(os.path.join(folder, "expected.json"), encoding="utf-8") as f:
        return json.load(f)


SECTION_TYPES = {"null": 0, "progbits": 1, "symtab": 2, "strtab": 3, "rela": 4, "no bits": 8, "rel": 9}
FILE_TYPES = {"no file type": 0, "relocatable": 1, "executable": 2}
HEADER_FIELDS = {"version": "e_version", "entry": "e_entry", "flags": "e_flags", "eh size": "e_ehsize",
                 "ph off": "e_phoff", "ph entsiz": "e_phentsize", "ph num": "e_phnum", "sh off": "e_shoff",
                 "sh entsiz": "e_shentsize", "sh num": "e_shnum", "sh strndx": "e_shstrndx"}
SEGMENT_FIELDS = {"offset": "offset", "vaddr": "vaddr", "paddr": "paddr", "file size": "filesz",
                  "mem size": "memsz", "flags": "flags", "palign": "align"}
SECTION_FIELDS = {"flags": "flags", "addr": "addr", "offset": "offset", "size": "size", "link": "link",
                  "info": "info", "addralign": "addralign", "entsize": "entsize"}


def read_dump(lines):
    """The ELF header fields, program headers and section headers the channel lines give."""
    prefix = "ELF     : "
    texts = [line[len(prefix):] for line in lines if line.startswith(prefix)]
    header, segments, sections = {}, [], []
    current = None
    i = 0
    while i < len(texts):
        t = texts[i]
        i += 1
        if t == "Elf32 Program Header":
            current = {}
            segments.append(current)
            continue
        m = re.fullmatch(r"ELF32 Section Header \[([0-9a-f]+)\] (.*)", t)
        if m:
            current = {"index": int(m.group(1), 16), "name": m.group(2)}
            sections.append(current)
            continue
        m = re.fullmatch(r"([a-z ]+):\s*(.*)", t.replace("\t", " "))
        if not m:
            continue
        label, value = m.group(1), m.group(2)
        if current is None:
            if label == "type":
                header["e_type"] = FILE_TYPES[value] if value in FILE_TYPES else int(value.split("= ")[1], 16)
            elif label == "machine":
                header["e_machine"] = 8 if value == "mips_rs3000" else int(value.split("= ")[1], 16)
            elif label == "version":
                header["e_version"] = int(value)
            elif label in HEADER_FIELDS:
                header[HEADER_FIELDS[label]] = int(value, 16)
        elif "index" not in current:
            if label == "type":
                value = texts[i]
                i += 1
                current["type"] = 1 if value == "load" else int(value.split(" ")[1], 16)
            elif label in SEGMENT_FIELDS:
                current[SEGMENT_FIELDS[label]] = int(value, 16)
        else:
            if label == "type":
                current["type"] = SECTION_TYPES[value] if value in SECTION_TYPES else int(value.split(" ")[1], 16)
            elif label in SECTION_FIELDS:
                current[SECTION_FIELDS[label]] = int(value, 16)
    return header, segments, sections


def xor_words(path):
    data = open(path, "rb").read()
    value = 0
    for (word,) in struct.iter_unpack("<I", data[:len(data) & ~3]):
        value ^= word
    return value


def check_elf(name, got, wanted):
    expect(f"{name} loaded", got.get("loaded"), True)
    for field in ("size", "crc", "entry", "text"):
        expect(f"{name} {field}", got.get(field), wanted[field])
    header, segments, sections = read_dump(got.get("dump", []))
    expect(f"{name} header", header, wanted["header"])
    expect(f"{name} program headers", segments, wanted["segments"])
    expect(f"{name} section headers", sections, wanted["sections"])


if kind == "bios":
    for name, wanted in expected().items():
        expect(name, file_info("--bios", os.path.join(folder, name)), wanted)
elif kind == "elf":
    for name, wanted in expected().items():
        path = os.path.join(folder, name)
        expect(f"{name} crc by XOR", wanted["crc"], xor_words(path))
        check_elf(name, file_info("--elf", path), wanted)
elif kind == "iso":
    iso = os.path.join(folder, "programs.iso")
    check_elf("GAME.ELF on the disc", file_info("--iso", iso, "--path", "GAME.ELF"), expected()["plain.elf"])
    for name, disc_name in (("psx.exe", "PSX.EXE"), ("psx-short-text.exe", "PSXSHORT.EXE")):
        host = file_info("--elf", os.path.join(folder, name), "--psx")
        disc = file_info("--iso", iso, "--path", disc_name, "--psx")
        expect(f"{name} entry", host.get("entry"), 0x80010000)
        expect(f"{name} from the disc", disc, host)
        expect(f"{name} crc", host.get("crc"), xor_words(os.path.join(folder, name)))
    short = file_info("--elf", os.path.join(folder, "psx-40.exe"), "--psx")
    expect("psx-40.exe from the host", (short.get("loaded"), short.get("entry")), (True, 0xFFFFFFFF))
    expect("PSX40.EXE from the disc", file_info("--iso", iso, "--path", "PSX40.EXE", "--psx"),
           {"loaded": False, "error": "Unexpected end of ELF file."})
elif kind == "gamedb":
    got = file_info("--gamedb", os.path.join(folder, "GameIndex.yaml"))
    wanted = expected()
    expect("serials", sorted(got), sorted(wanted))
    for serial in sorted(set(got) & set(wanted)):
        expect(serial, got[serial], wanted[serial])
else:
    raise SystemExit(f"unknown kind {kind}")

for failure in failures[:50]:
    print(failure)
if failures:
    raise SystemExit(f"{len(failures)} differences")
print(f"{kind}: FileInfo agrees with the references")
