#!/usr/bin/env python3
"""Guest file calls on a real folder against the host's own view of it: a scratch tree (nested
folders, an empty and a 1 MiB file, names with spaces and in upper and lower case) served as the
"host:" device by the iop_host_calls tool; what the guest reads equals the files, what it writes
lands, its stat records equal os.stat in local time under two time zones, and its listings give
exactly os.listdir's names.
Usage: iop-host-files-test.py <iop_host_calls>"""
import filecmp
import os
import stat
import subprocess
import sys
import tempfile
import time

TOOL = sys.argv[1]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def run(root, calls, tz):
    env = dict(os.environ, TZ=tz)
    done = subprocess.run([TOOL, root], input="\n".join(calls) + "\n", capture_output=True, text=True,
                          env=env, check=True)
    lines = done.stdout.splitlines()
    assert len(lines) == len(calls), (calls, done.stdout, done.stderr)
    return lines


def guest_path(name):
    return "host:" + name.replace(" ", "%20")


def record_fields(mode_bits, path):
    """What a stat record of the path holds, as the tool prints it."""
    st = os.stat(path)
    mode = st.st_mode & 7
    if stat.S_ISREG(st.st_mode):
        mode |= mode_bits[0]
    if stat.S_ISDIR(st.st_mode):
        mode |= mode_bits[1]
    fields = [str(mode), str(min(st.st_size, 0x7FFFFFFF)), "0"]
    for seconds in (st.st_ctime, st.st_atime, st.st_mtime):
        t = time.localtime(int(seconds))
        fields.append(f"{t.tm_sec}:{t.tm_min}:{t.tm_hour}:{t.tm_mday}:{t.tm_mon}:{(t.tm_year - 1900) & 0xFF}")
    return fields


IOMAN = (0x10, 0x20)
IOMANX = (0x2000, 0x1000)

with tempfile.TemporaryDirectory() as scratch:
    root = os.path.join(scratch, "root")
    os.makedirs(os.path.join(root, "Sub Folder", "Nested"))
    os.makedirs(os.path.join(root, "emptydir"))
    big = os.urandom(1 << 20)
    files = {
        "big.bin": big,
        "empty.bin": b"",
        "lower.txt": b"lower case\n",
        "With Space.dat": b"spaced",
        "Sub Folder/UPPER.TXT": b"UPPER",
        "Sub Folder/Nested/deep.txt": b"deep",
    }
    for name, data in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
    os.utime(os.path.join(root, "lower.txt"), (1709212020, 1709212020))
    with open(os.path.join(scratch, "sentinel.txt"), "wb") as f:
        f.write(b"sentinel")

    for tz in ("Asia/Tokyo", "UTC"):
        os.environ["TZ"] = tz
        time.tzset()
        out = os.path.join(scratch, "out")

        # Whole reads with a count no host buffer could hold, and every seek origin.
        calls = ["open host:big.bin 1", f"read 256 4294967295 {out}.1", "lseek 256 100 0", "lseek 256 50 1",
                 "lseek 256 -10 2", f"read 256 100 {out}.2", "lseek 256 0 3", "close 256",
                 f"open {guest_path('empty.bin')} 1", f"read 256 16 {out}.3", "close 256"]
        lines = run(root, calls, tz)
        check(lines[0] == "256", f"open big.bin gave {lines[0]}")
        check(lines[1] == str(1 << 20), f"read of 1 MiB gave {lines[1]}")
        check(filecmp.cmp(out + ".1", os.path.join(root, "big.bin"), shallow=False), "bytes read differ")
        check(lines[2:5] == ["100", "150", str((1 << 20) - 10)], f"seeks gave {lines[2:5]}")
        check(lines[5] == "10" and open(out + ".2", "rb").read() == big[-10:], "read at the end")
        check(lines[6] == "-5", f"origin 3 gave {lines[6]}")
        check(lines[9] == "0", "empty file read")

        # Writes land; create with truncate, then append.
        payload = os.path.join(scratch, "payload")
        with open(payload, "wb") as f:
            f.write(bytes(range(256)) * 300)
        calls = [f"open {guest_path('Sub Folder/Nested/written.bin')} {0x602}", f"write 256 {payload}", "close 256",
                 f"open {guest_path('Sub Folder/Nested/written.bin')} {0x102}", f"write 256 {payload} 5", "close 256"]
        lines = run(root, calls, tz)
        check(lines[0] == "256" and lines[1] == str(256 * 300) and lines[4] == "5", f"writes gave {lines}")
        with open(os.path.join(root, "Sub Folder/Nested/written.bin"), "rb") as f:
            check(f.read() == bytes(range(256)) * 300 + bytes(range(5)), "written bytes differ")

        # Stat records of files and folders in both forms.
        names = ["big.bin", "empty.bin", "lower.txt", "With Space.dat", "Sub Folder", "Sub Folder/Nested",
                 "Sub Folder/UPPER.TXT", "emptydir"]
        calls = [f"getstat {guest_path(n)}" for n in names] + [f"xgetstat {guest_path(n)}" for n in names]
        lines = run(root, calls, tz)
        for i, name in enumerate(names * 2):
            bits = IOMAN if i < len(names) else IOMANX
            want = ["0"] + record_fields(bits, os.path.join(root, name))
            check(lines[i].split() == want, f"{tz} stat {name}: {lines[i]} != {' '.join(want)}")
        check(run(root, ["getstat host:lower.txt"], tz)[0].split()[-1].endswith(":2:124"), "2024 file")

        # Listings: every name once, each with its stat record.
        for folder in ("", "Sub Folder", "Sub Folder/Nested", "emptydir"):
            host = os.path.join(root, folder)
            count = len(os.listdir(host))
            for form, bits in (("", IOMAN), ("x", IOMANX)):
                calls = [f"dopen {guest_path(folder)}"] + [f"{form}dread 256"] * (count + 1) + ["dclose 256"]
                lines = run(root, calls, tz)
                check(lines[0] == "256", f"dopen {folder} gave {lines[0]}")
                seen = []
                for entry in lines[1:count + 1]:
                    parts = entry.split(" ", 7)
                    check(parts[0] == "1", f"dread in {folder}: {entry}")
                    name = parts[7]
                    seen.append(name)
                    check(parts[1:7] == record_fields(bits, os.path.join(host, name)),
                          f"{tz} listing {folder}/{name}: {entry}")
                check(sorted(seen) == sorted(os.listdir(host)), f"names of {folder}: {seen}")
                check(lines[count + 1] == "0", f"end of {folder}: {lines[count + 1]}")

    # 256 handles, then no more; names that differ in case only still open.
    calls = ["open host:lower.txt 1"] * 257 + ["close 300", "open host:sub%20folder/upper.txt 1",
                                               "open host:SUB%20FOLDER/nested/DEEP.TXT 1", "open host:../sentinel.txt 1"]
    lines = run(root, calls, "UTC")
    check(lines[:256] == [str(256 + i) for i in range(256)], "handles 0x100 to 0x1FF")
    check(lines[256] == "-24", f"257th open gave {lines[256]}")
    # A full table answers before the path is looked at.
    check(lines[258:] == ["300", "-24", "-24"], f"after the table filled: {lines[258:]}")
    check(run(root, ["open host:../sentinel.txt 1", "open host:Sub%20Folder/../../sentinel.txt 1"], "UTC") == ["-5", "-5"],
          "a path outside the root was not refused")
    lines = run(root, ["open host:sub%20folder/upper.txt 1", "read 256 16 " + os.path.join(scratch, "case")], "UTC")
    check(lines == ["256", "5"] and open(os.path.join(scratch, "case"), "rb").read() == b"UPPER", f"case: {lines}")
    with open(os.path.join(scratch, "sentinel.txt"), "rb") as f:
        check(f.read() == b"sentinel", "the sentinel changed")

print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
