#!/usr/bin/python3
"""Replays a scripted recording into a booted machine and records one from it: the controller log
shows the script's pads, and the script reads back what record mode wrote. A saved state carries
the machine's frame counter in its "InputRecording" section, and a state whose tag is damaged
does not load.

Usage: check-recording.py BOOTMACHINE FIXTURES_DIR SCRATCH_DIR"""
import os
import re
import struct
import zipfile
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
maker = os.path.join(here, "..", "..", "..", "scripts", "fixtures", "recording", "make-recording.py")


def make(path, script):
    subprocess.run([sys.executable, maker, "-", path], input=script, text=True, check=True)


def printed(path):
    return subprocess.run([sys.executable, maker, "--print", path], capture_output=True, text=True,
                          check=True).stdout


def boot(machine, fixtures, recording, fields):
    result = subprocess.run([machine, "--bios", os.path.join(fixtures, "boot.rom"), "--elf",
                             os.path.join(fixtures, "guest.elf"), "--fields", str(fields), "--input-recording",
                             recording], capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise SystemExit(f"the machine failed: {result.stderr}")
    # Without the console's colour sequences.
    return re.sub(r"\x1b\[[0-9;]*m", "", result.stdout)


def state_section_checks(machine, fixtures, scratch):
    failures = []
    bios, elf = os.path.join(fixtures, "boot.rom"), os.path.join(fixtures, "state-guest.elf")
    state = os.path.join(scratch, "section.kvs")
    subprocess.run([machine, "--bios", bios, "--elf", elf, "--instructions", "1000000", "--save-state-at", "900000",
                    "--save-state-file", state, "--state-compression", "0:0"], capture_output=True, check=True,
                   timeout=120)
    internals = "VEMUX Internal Structures.dat"
    with zipfile.ZipFile(state) as archive:
        entries = [(info, archive.read(info)) for info in archive.infolist()]
    data = dict((info.filename, body) for info, body in entries)[internals]
    at = data.find(b"InputRecording".ljust(32, b"\0"))
    if at < 0:
        return ["the state has no InputRecording section"]
    (frames,) = struct.unpack_from("<I", data, at + 32)
    loaded = subprocess.run([machine, "--bios", bios, "--elf", elf, "--load-state", state, "--instructions", "1"],
                            capture_output=True, text=True, timeout=120)
    if f"Frame count: {frames}\n" not in loaded.stdout or frames == 0:
        failures.append(f"the loaded frame count is not the section's {frames}: {loaded.stdout}")

    damaged = os.path.join(scratch, "damaged.kvs")
    with zipfile.ZipFile(damaged, "w") as archive:
        for info, body in entries:
            if info.filename == internals:
                body = body[:at] + b"InputRecordinX" + body[at + 14:]
            archive.writestr(info, body)
    refused = subprocess.run([machine, "--bios", bios, "--elf", elf, "--load-state", damaged, "--instructions", "1"],
                             capture_output=True, text=True, timeout=120)
    if refused.returncode == 0:
        failures.append("a state with a damaged InputRecording tag loaded")
    return failures


def main():
    machine, fixtures, scratch = sys.argv[1:4]
    os.makedirs(scratch, exist_ok=True)
    failures = []

    replay = os.path.join(scratch, "replay.rec")
    make(replay, "frames 4\nframe 2 port 0 buttons=Cross:255,Start left=10,20\nframe 3 port 1 buttons=L2:9\n")
    out = boot(machine, fixtures, replay + ":replay", 10)
    expected = ["[PAD 0:0]\n[Buttons]:  Cross:255 Start\n[Analogs]: Left: [10, 20] | Right: [127, 127]",
                "[PAD 1:0]\n[Buttons]:  L2:9\n[Analogs]: Left: [127, 127] | Right: [127, 127]",
                "[REC]: Record Mode Enabled"]
    for text in expected:
        if text not in out:
            failures.append(f"the log lacks {text!r}")

    record = os.path.join(scratch, "record.rec")
    make(record, "header 0x21\nframes 0\n")
    boot(machine, fixtures, record + ":record", 3)
    text = printed(record)
    for line in ("header 0x21", "byte569 0xa5", "total 3", "undo 0", "frames 4", "frame 3 port 0\n",
                 "frame 3 port 1\n"):
        if line not in text:
            failures.append(f"the recorded file lacks {line!r}:\n{text}")

    failures += state_section_checks(machine, fixtures, scratch)
    for failure in failures:
        print("FAILED:", failure)
    if failures:
        return 1
    print("recording checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
