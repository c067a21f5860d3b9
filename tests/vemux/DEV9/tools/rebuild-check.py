#!/usr/bin/python3
"""Rebuilds scapy's random frames of every protocol through dev9-packet-rebuild and checks what it
wrote: scapy reads the same fields from every rebuilt frame as from the frame it came from, and
tshark, checking every checksum, finds them all good and no frame malformed that was not so before.

A DHCP message is written padded to 548 bytes and a DNS message without compression, so their UDP
and IPv4 lengths and checksums differ from scapy's; the DNS Z bit is not carried over.

Usage: rebuild-check.py <dev9-packet-rebuild> <fixtures folder> <scratch folder>
"""
import logging
import os
import subprocess
import sys

logging.getLogger("scapy.runtime").setLevel(logging.ERROR)

from scapy.all import BOOTP, DHCP, DNS, IP, UDP, Packet, Padding, rdpcap  # noqa: E402
from scapy.packet import NoPayload  # noqa: E402

PROTOCOLS = ["ethernet", "arp", "icmp", "udp-datagrams", "tcp", "dhcp", "dns"]
CHECKSUMS = ["ip", "udp", "tcp", "icmp"]


def layer_fields(packet, resized):
    """Every layer's fields, nested packets included, without what may differ."""
    layers = []
    while not isinstance(packet, (NoPayload, Padding)):
        fields = {}
        for name, value in packet.fields.items():
            if resized and isinstance(packet, (IP, UDP)) and name in ("len", "chksum"):
                continue
            if isinstance(packet, DNS) and name == "z":
                continue
            if isinstance(packet, DHCP) and name == "options":
                # The padding of the message after its end option.
                while value and value[-1] == "pad":
                    value = value[:-1]
            if isinstance(value, Packet):
                value = layer_fields(value, resized)
            fields[name] = value
        layers.append((type(packet).__name__, fields))
        packet = packet.payload
    return layers


def tshark_fields(path, fields):
    # ICMP checksums are always checked.
    checks = [arg for c in CHECKSUMS if c != "icmp" for arg in ("-o", "%s.check_checksum:TRUE" % c)]
    columns = [arg for f in fields for arg in ("-e", f)]
    out = subprocess.run(["tshark", "-r", path] + checks + ["-T", "fields", "-E", "separator=|"] + columns,
                         check=True, capture_output=True, text=True).stdout
    return [line.split("|") for line in out.splitlines()]


def main():
    tool, fixtures, scratch = sys.argv[1:4]
    os.makedirs(scratch, exist_ok=True)
    failures = []
    for protocol in PROTOCOLS:
        source = os.path.join(fixtures, protocol + ".pcap")
        written = os.path.join(scratch, protocol + "-rebuilt.pcap")
        subprocess.run([tool, source, written], check=True, stdout=subprocess.DEVNULL)
        original, rebuilt = rdpcap(source), rdpcap(written)
        if len(original) != len(rebuilt):
            failures.append("%s: %d frames in, %d out" % (protocol, len(original), len(rebuilt)))
            continue
        for index, (a, b) in enumerate(zip(original, rebuilt)):
            resized = BOOTP in a or DNS in a
            if layer_fields(a, resized) != layer_fields(b, resized):
                failures.append("%s frame %d: scapy reads %s from the rebuilt frame, %s from scapy's" %
                                (protocol, index, layer_fields(b, resized), layer_fields(a, resized)))
                break

        statuses = ["%s.checksum.status" % c for c in CHECKSUMS]
        rows = tshark_fields(written, ["frame.number", "_ws.malformed"] + statuses)
        # Random data may look malformed to a dissector that guesses its protocol from a port: only
        # what tshark finds malformed in the rebuilt frame alone counts.
        malformed_before = {row[0] for row in tshark_fields(source, ["frame.number", "_ws.malformed"]) if row[1]}
        for row in rows:
            number, malformed, checks = row[0], row[1], ",".join(row[2:]).split(",")
            # 1 is good; a quoted datagram's transport checksum, over bytes that are not all quoted,
            # cannot be checked (2).
            if (malformed and number not in malformed_before) or any(c not in ("", "1", "2") for c in checks):
                failures.append("%s frame %s in tshark: malformed %r, checksums %s" %
                                (protocol, number, malformed, row[2:]))
                break
            if "1" not in checks and protocol not in ("ethernet", "arp"):
                failures.append("%s frame %s in tshark: no checksum checked: %s" % (protocol, number, row[2:]))
                break
    if failures:
        sys.exit("\n".join(failures))
    print("every rebuilt frame reads as scapy's in scapy, with good checksums in tshark")


if __name__ == "__main__":
    main()
