#!/usr/bin/python3
"""What the socket adapter sends the guest, against stock clients in the namespaces of
dev9_netns.py.

Every IPv4 datagram to the guest has time to live 64: ping prints ttl=64, and in a capture of the
TAP the echo replies, a UDP and a TCP answer and the internal DHCP server's replies to busybox
udhcpc all carry 64.

The DHCP offer never names a loopback resolver: with a private resolver file (bound over
/etc/resolv.conf in this mount namespace) naming 127.0.0.1 and then 198.51.100.53, and both DNS
modes automatic, udhcpc is offered 192.0.2.1 (the internal DNS server) and 198.51.100.53.

A burst of 300 UDP datagrams of 1472 bytes, sent back to back from H to the guest, arrives whole in
20 runs: the adapter's host socket drops none (H's UdpRcvbufErrors stays, and the adapter logs no
drop), and the guest counts every datagram.

Needs root; fails without.

Usage: socket-adapter-replies-netns.py <dev9-tap-host> <scratch folder>
"""
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing is written beside the scripts
from dev9_netns import (GATEWAY, GUEST, HOST, TAP, bind_resolver_file, check, in_g, main,  # noqa: E402
                        make_namespaces, report, run, start_server, stop)

ECHO = r'''
import socket, sys, threading
def udp():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((sys.argv[1], 7040))
    while True:
        data, peer = s.recvfrom(65536)
        s.sendto(data, peer)
threading.Thread(target=udp, daemon=True).start()
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((sys.argv[1], 7040))
s.listen(4)
print("listening", flush=True)
while True:
    c, _ = s.accept()
    c.sendall(c.recv(100))
    c.close()
'''

GUEST_ECHOES = r'''
import socket, sys
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
u.settimeout(3)
u.sendto(b"udp", (sys.argv[1], 7040))
t = socket.create_connection((sys.argv[1], 7040), timeout=3)
t.sendall(b"tcp")
print(u.recv(100).decode(), t.recv(100).decode())
'''


def udhcpc(scratch):
    """A DHCP exchange with the internal server; the events of udhcpc's script, one a line."""
    script = os.path.join(scratch, "udhcpc-script")
    leases = os.path.join(scratch, "leases")
    with open(script, "w") as f:
        f.write('#!/bin/sh\necho "$1 ip=$ip router=$router dns=$dns" >> "$LEASES"\n')
    os.chmod(script, 0o755)
    if os.path.exists(leases):
        os.remove(leases)
    in_g("busybox", "udhcpc", "-f", "-q", "-n", "-t", "3", "-T", "1", "-i", TAP, "-s", script,
         env=dict(os.environ, LEASES=leases), timeout=20)
    return open(leases).read().splitlines() if os.path.exists(leases) else []


def check_time_to_live(scratch):
    """Returns udhcpc's events."""
    capture_path = os.path.join(scratch, "guest.pcap")
    capture = subprocess.Popen(["ip", "netns", "exec", "g", "tcpdump", "-U", "--immediate-mode", "-i", TAP, "-w",
                                capture_path],
                               stderr=subprocess.PIPE, text=True)
    while "listening on" not in capture.stderr.readline():
        pass
    out = in_g("ping", "-c", "2", "-i", "0.2", "-W", "2", HOST).stdout
    check(out.count("ttl=64") == 2, "ping's replies: %s" % out)
    r = in_g("/usr/bin/python3", "-c", GUEST_ECHOES, HOST)
    check(r.stdout.split() == ["udp", "tcp"], "the UDP and TCP echoes: %s %s" % (r.stdout, r.stderr))
    events = udhcpc(scratch)
    check(any(e.startswith("bound ") for e in events), "udhcpc's events: %s" % events)
    time.sleep(0.5)
    capture.terminate()
    capture.wait()
    rows = run("tshark", "-r", capture_path, "-Y", "ip.dst == %s or ip.dst == 255.255.255.255" % GUEST,
               "-T", "fields", "-E", "separator=|", "-e", "ip.proto", "-e", "ip.ttl").splitlines()
    protocols = {row.split("|")[0] for row in rows}
    check({"1", "6", "17"} <= protocols, "the capture holds no ICMP, TCP or UDP to the guest: %s" % rows)
    wrong = [row for row in rows if row.split("|")[1] != "64"]
    check(not wrong, "datagrams to the guest whose time to live is not 64 (protocol|ttl): %s" % wrong)
    return events


def check_offered_name_servers(events):
    expected = "bound ip=%s router=%s dns=%s 198.51.100.53" % (GUEST, GATEWAY, GATEWAY)
    check(expected in events, "udhcpc's events: %s, expected %r" % (events, expected))


BURSTS = r'''
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("198.51.100.1", 7041))
print("listening", flush=True)
while True:
    request, peer = s.recvfrom(100)
    for index in range(int(request)):
        s.sendto(index.to_bytes(4, "big") * 368, peer)
'''

# Asks for a burst per run and counts what arrives, until the burst is whole or nothing has come for
# 2 s; prints the counts.
GUEST_BURSTS = r'''
import socket, sys
count, runs = int(sys.argv[2]), int(sys.argv[3])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, 33, 16 << 20)  # SO_RCVBUFFORCE
s.settimeout(2)
got = []
for run in range(runs):
    s.sendto(str(count).encode(), (sys.argv[1], 7041))
    seen = set()
    try:
        while len(seen) < count:
            seen.add(int.from_bytes(s.recv(2048)[:4], "big"))
    except socket.timeout:
        pass
    got.append(len(seen))
print(*got)
'''


def udp_receive_errors():
    """H's count of datagrams dropped for a full receive buffer."""
    with open("/proc/net/snmp") as f:
        rows = [line.split() for line in f if line.startswith("Udp:")]
    return int(rows[1][rows[0].index("RcvbufErrors")])


def check_udp_bursts(scratch):
    before = udp_receive_errors()
    started = time.monotonic()
    r = in_g("/usr/bin/python3", "-c", GUEST_BURSTS, HOST, "300", "20", timeout=120)
    print("20 bursts of 300 datagrams: %.1f s" % (time.monotonic() - started), flush=True)
    check(r.stdout.split() == ["300"] * 20,
          "datagrams of each burst that reached the guest: %s %s" % (r.stdout, r.stderr))
    check(udp_receive_errors() == before, "H's receive buffer errors rose by %d" % (udp_receive_errors() - before))
    with open(os.path.join(scratch, "adapter.log")) as f:
        drops = [line for line in f if "The host dropped" in line]
    check(not drops, "the adapter logged drops: %s" % drops[:3])


def inside(tool, scratch):
    bind_resolver_file(scratch, "nameserver 127.0.0.1\nnameserver 198.51.100.53\n")
    harness = make_namespaces(tool, scratch, "--dns-auto")
    servers = [start_server("/usr/bin/python3", "-c", ECHO, HOST), start_server("/usr/bin/python3", "-c", BURSTS)]
    try:
        check_offered_name_servers(check_time_to_live(scratch))
        check_udp_bursts(scratch)
    finally:
        stop(harness, servers)
    report("the guest gets time to live 64, no loopback resolver and whole bursts")


if __name__ == "__main__":
    main(__file__, inside)
