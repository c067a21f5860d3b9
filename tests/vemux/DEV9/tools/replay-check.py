#!/usr/bin/python3
"""Replays scapy's IPv4 datagrams through dev9-packet-replay and checks what it wrote: the same
bytes frame for frame, and every IPv4 header checksum "good" in tshark with checksum checking on.

Usage: replay-check.py <dev9-packet-replay> <in.pcap> <scratch folder>
"""
import os
import struct
import subprocess
import sys


def frames(path):
    with open(path, "rb") as f:
        data = f.read()
    offset, out = 24, []
    while offset < len(data):
        length = struct.unpack_from("<I", data, offset + 8)[0]
        out.append(data[offset + 16:offset + 16 + length])
        offset += 16 + length
    return out


def main():
    tool, source, scratch = sys.argv[1:4]
    os.makedirs(scratch, exist_ok=True)
    written = os.path.join(scratch, "replayed.pcap")
    subprocess.run([tool, source, written], check=True)

    original, replayed = frames(source), frames(written)
    if len(original) != len(replayed):
        sys.exit("%d frames in, %d out" % (len(original), len(replayed)))
    differing = [i for i, (a, b) in enumerate(zip(original, replayed)) if a != b]
    if differing:
        sys.exit("frames %s differ from scapy's" % differing[:10])

    status = subprocess.run(["tshark", "-r", written, "-o", "ip.check_checksum:TRUE", "-T", "fields",
                             "-e", "ip.checksum.status"],
                            check=True, capture_output=True, text=True).stdout.split()
    if len(status) != len(replayed) or any(s != "1" for s in status):
        sys.exit("not every IPv4 header checksum is good: %s" % sorted(set(status)))
    print("%d frames replayed unchanged, every IPv4 header checksum good" % len(replayed))


if __name__ == "__main__":
    main()
