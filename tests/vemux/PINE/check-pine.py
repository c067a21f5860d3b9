#!/usr/bin/python3
"""Boots a machine with the PINE server on a free loopback port and drives it with the PINE client:
the protocol's answers against what BootMachine prints and what the ELF holds, then rude clients.

Usage: check-pine.py BOOTMACHINE FILEINFO FIXTURES_DIR SCRATCH_DIR"""
import glob
import os
import random
import re
import shutil
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pine_client as pine  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def boot(machine, fixtures, port, extra):
    process = subprocess.Popen([machine, "--bios", os.path.join(fixtures, "boot.rom"), *extra, "--pine", str(port),
                                "--run-until-eof"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    printed = {}
    for line in process.stdout:
        key, _, value = line.rstrip("\n").partition(": ")
        printed[key] = value
        if line.startswith("PINE: listening on"):
            return process, printed
    raise SystemExit(f"the machine ended before the server listened: {printed}")


def finish(process):
    process.stdin.close()
    rest = re.sub(r"\x1b\[[0-9;]*m", "", process.stdout.read())
    check(process.wait(timeout=60) == 0, f"the machine exits cleanly ({process.returncode})")
    return rest


def load_segments(path):
    """(address, bytes) of each loadable segment of a 32-bit little-endian ELF."""
    data = open(path, "rb").read()
    phoff, = struct.unpack_from("<I", data, 28)
    phentsize, phnum = struct.unpack_from("<HH", data, 42)
    segments = []
    for i in range(phnum):
        kind, offset, vaddr, _, filesz = struct.unpack_from("<IIIII", data, phoff + i * phentsize)
        if kind == 1 and filesz:
            segments.append((vaddr, data[offset:offset + filesz]))
    return segments


def identity_checks(port, printed):
    with pine.Client(port) as client:
        client.send(pine.request(b""))
        check(client.receive_reply() == pine.reply(0), "size 4 gets (5, 0)")
        check(client.emulator_status() == 0, "the status of a running machine is 0")
        client.send(pine.Batch().version().encode())
        raw = client.receive_reply()
        check(raw == pine.reply(0, pine.text_field("VEMUX v2.8.2")) and len(raw) == 22, f"version reply {raw!r}")
        check(client.disc_serial() == printed["Serial"], "the serial is BootMachine's")
        check(client.game_title() == printed["Title"], "the title is BootMachine's")
        check(client.disc_version() == printed["Version"], "the version is BootMachine's")
        crc = client.disc_crc()
        check(len(crc) == 8 and crc == printed["Disc CRC"].lower(), f"the CRC {crc} is BootMachine's")


def memory_checks(port, elf):
    with pine.Client(port) as client:
        for address, data in load_segments(elf):
            for offset in range(0, len(data) - 8, 8):
                at = address + offset
                values = client.run(pine.Batch().read8(at).read16(at).read32(at).read64(at)).values
                expected = [data[offset], *(struct.unpack_from(f, data, offset)[0] for f in ("<H", "<I", "<Q"))]
                check(values == expected, f"reads at {at:#x}: {values} != {expected}")
        client.write32(0x00180000, 0xCAFEF00D)
        check(client.read32(0x00180000) == 0xCAFEF00D, "Write32 and Read32 of RAM round-trip")
        check(client.read32(0x50000000) == 0, "an unmapped read gives 0 with status 0")
        client.send(pine.request(pine.Batch().write8(0x00180020, 0x77).encode()[4:] + bytes([200])))
        check(client.receive_reply() == pine.reply(0xFF), "opcode 200 after a write fails the batch")
        check(client.read8(0x00180020) == 0x77, "the write before opcode 200 is done")
        client.send(pine.request(bytes([2, 0, 0, 0x18])))
        check(client.receive_reply() == pine.reply(0xFF), "a Read32 past the batch fails")
        batch = pine.Batch()
        for _ in range(56249):
            batch.read64(0x00180000)
        batch.read16(0x00180000)
        check(len(client.run(batch).values) == 56250, "a reply of exactly 449,999 bytes succeeds")
        client.send(batch.read8(0x00180000).encode())
        check(client.receive_reply() == pine.reply(0xFF), "one byte more fails")


def state_checks(port):
    """Saves and loads go to the CPU thread; the client hears only that they were posted."""
    with pine.Client(port) as client:
        check(client.run(pine.Batch().save_state(3).load_state(5)).status == 0, "state requests get status 0")
        # Answered after the posted work ran between two fields.
        check(client.emulator_status() in (0, 1), "the machine runs on")


def server_checks(port):
    status = pine.Batch().emulator_status()
    with pine.Client(port) as client:
        client.send_bytewise(status.encode())
        check(status.decode(client.receive_reply()).values == [0], "a request sent byte by byte is answered")
        for size in (0, 1, 2, 3, 650001, 0xFFFFFFFF):
            client.send(struct.pack("<I", size))
            check(not client.reply_arrives(0.3), f"size {size} gets no reply")
            check(client.run(status).values == [0], f"the connection stays after size {size}")
        client.send(status.encode() + pine.Batch().version().encode())
        check(status.decode(client.receive_reply()).values == [0], "the first of two requests in one send")
        check(pine.Batch().version().decode(client.receive_reply()).values == ["VEMUX v2.8.2"],
              "the second of two requests in one send")
        big = pine.Batch()
        for _ in range(56249):
            big.read64(0x00180000)
        big.read16(0x00180000)
        client.send(big.encode())
        check(len(client.receive_reply(bytewise=True)) == 449999, "a 449,999-byte reply read bytewise")
    # Clients that vanish mid-request and mid-reply.
    with pine.Client(port) as rude:
        rude.send(big.encode()[:1000])
    with pine.Client(port) as rude:
        rude.send(big.encode())
    with pine.Client(port) as rude:
        rude.send(status.encode() * 3)
    rng = random.Random(129)
    for _ in range(4):
        with pine.Client(port) as rude:
            try:
                rude.send(rng.randbytes(rng.randrange(1, 1 << 20)))
            except OSError:
                pass
    with pine.Client(port) as client:
        check(client.emulator_status() == 0, "the server stays up after rude clients")
    listening = subprocess.run(["ss", "-ltnH", f"sport = :{port}"], capture_output=True, text=True).stdout.split()
    addresses = [word for word in listening if word.endswith(f":{port}")]
    check(addresses == [f"127.0.0.1:{port}"], f"listening only on loopback: {addresses}")


def main():
    machine, file_info, fixtures, scratch = sys.argv[1:5]
    states = os.path.join(scratch, "sstates")
    shutil.rmtree(states, ignore_errors=True)
    os.makedirs(states)
    port = free_port()
    process, printed = boot(machine, fixtures, port, ["--iso", os.path.join(fixtures, "game.iso"),
                                                      "--state-folder", states])
    identity_checks(port, printed)
    state_checks(port)
    # The shutdown waits for the archive to be written.
    log = finish(process)
    slots = glob.glob(os.path.join(states, "*.03.kvs"))
    check(len(slots) == 1, f"SaveState 3 writes the slot file: {os.listdir(states)}")
    check("Failed to load state from slot 5: " in log, "LoadState 5 of an empty slot logs its failure")
    if slots:
        info = subprocess.run([file_info, "--state", slots[0]], capture_output=True, text=True)
        check(info.returncode == 0 and "VEMUX Internal Structures.dat" in info.stdout,
              f"FileInfo reads the slot file: {info.stdout} {info.stderr}")

    port = free_port()
    elf = os.path.join(fixtures, "state-guest.elf")
    process, printed = boot(machine, fixtures, port, ["--elf", elf])
    memory_checks(port, elf)
    server_checks(port)
    finish(process)
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("PINE checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
