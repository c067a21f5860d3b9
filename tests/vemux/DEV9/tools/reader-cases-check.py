#!/usr/bin/python3
"""Runs scapy's reader cases (reader-cases.pcap, named in reader-cases.names) through
dev9-packet-rebuild and dev9-packet-replay and checks what they wrote.

dev9-packet-rebuild: the frames the readers carry as they stand (headers of another version, later
fragments) and those whose transport checksum covers a source route come back byte for byte, and
tshark, checking every checksum, finds the routed ones good.
dev9-packet-replay: every datagram the readers take comes back unchanged; those of another version
are left out.

Usage: reader-cases-check.py <dev9-packet-rebuild> <dev9-packet-replay> <fixtures folder> <scratch folder>
"""
import os
import subprocess
import sys

UNCHANGED = ["ipv6-as-ipv4", "version-5", "version-0", "udp-later-fragment", "tcp-later-fragment",
             "tcp-loose-source-route", "udp-strict-source-route", "tcp-route-done"]
ROUTED = ["tcp-loose-source-route", "udp-strict-source-route", "tcp-route-done"]
REFUSED = ["ipv6-as-ipv4", "version-5", "version-0"]


def frames(path):
    with open(path, "rb") as f:
        data = f.read()
    offset, out = 24, []
    while offset < len(data):
        length = int.from_bytes(data[offset + 8:offset + 12], "little")
        out.append(data[offset + 16:offset + 16 + length])
        offset += 16 + length
    return out


def main():
    rebuild, replay, fixtures, scratch = sys.argv[1:5]
    os.makedirs(scratch, exist_ok=True)
    source = os.path.join(fixtures, "reader-cases.pcap")
    with open(os.path.join(fixtures, "reader-cases.names")) as f:
        names = f.read().split()
    cases = dict(zip(names, frames(source)))
    failures = []

    rebuilt_path = os.path.join(scratch, "rebuilt.pcap")
    subprocess.run([rebuild, source, rebuilt_path], check=True, stdout=subprocess.DEVNULL)
    # Frames too short for an Ethernet header are left out.
    kept = [name for name in names if len(cases[name]) >= 14]
    rebuilt = dict(zip(kept, frames(rebuilt_path)))
    if len(rebuilt) != len(kept) or len(frames(rebuilt_path)) != len(kept):
        failures.append("dev9-packet-rebuild wrote %d frames of %d" % (len(frames(rebuilt_path)), len(kept)))
    for name in UNCHANGED:
        if rebuilt.get(name) != cases[name]:
            failures.append("%s rebuilt: %s, scapy's %s" % (name, rebuilt.get(name, b"").hex(), cases[name].hex()))
    rows = subprocess.run(["tshark", "-r", rebuilt_path, "-o", "ip.check_checksum:TRUE", "-o",
                           "tcp.check_checksum:TRUE", "-o", "udp.check_checksum:TRUE", "-T", "fields", "-E",
                           "separator=|", "-e", "ip.checksum.status", "-e", "tcp.checksum.status", "-e",
                           "udp.checksum.status"], check=True, capture_output=True, text=True).stdout.splitlines()
    for name in ROUTED:
        statuses = [s for s in rows[kept.index(name)].split("|") if s]
        if statuses != ["1", "1"]:
            failures.append("%s rebuilt: tshark's checksum statuses (1 is good) %s" % (name, statuses))

    replayed_path = os.path.join(scratch, "replayed.pcap")
    subprocess.run([replay, source, replayed_path], check=True, stdout=subprocess.DEVNULL)
    expected = [cases[name] for name in names if name not in REFUSED]
    if frames(replayed_path) != expected:
        failures.append("dev9-packet-replay wrote other frames than it read: %s" %
                        [f.hex() for f in frames(replayed_path)])
    if failures:
        sys.exit("\n".join(failures))
    print("the reader cases come back from both tools as they should, with good checksums")


if __name__ == "__main__":
    main()
