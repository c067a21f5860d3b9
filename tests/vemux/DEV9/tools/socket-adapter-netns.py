#!/usr/bin/python3
"""The socket adapter against stock clients and servers, in namespaces this test makes.

The guest namespace G stands behind the adapter in the harness namespace H, as dev9_netns.py makes
them; the servers live in H.

Checks: ARP for the gateway; ping answered, destination unreachable, time exceeded (through a
router namespace R), with the ping socket and with the raw socket; curl downloads and uploads
20 MB with equal SHA-256, 20 connections at once, a refused connect followed by a working one, with
TCP timestamps and window scaling off and on in G; 20 greetings of 1 MiB from a server that speaks
first reach the guest whole; a remote reset reaches the guest; a server that
stops reading for 5 s holds up no guest frame (no send waits for it) and the upload completes; UDP
echo with the guest's own source port, and a 60 000-byte datagram to the guest dropped without
harm; IPv6 frames refused; DHCP and DNS through the internal servers; a capture of the TAP
decodes in tshark with good checksums and nothing malformed. Needs root; fails without.

With --bench: measures bulk TCP both ways and the ping round trip through the adapter, then the
same over a veth pair joining G and H directly, and prints both with their ratios.

With --mixed <seconds>: downloads, uploads, UDP echoes and pings at once for that long, then
the adapter is destroyed in the middle of a download; the harness must end cleanly and its error
output must hold no sanitizer report (run it with a sanitizer build of dev9-tap-host).

Usage: socket-adapter-netns.py <dev9-tap-host> <scratch folder> [--mixed <seconds> | --bench]
"""
import hashlib
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing is written beside the scripts
from dev9_netns import (GATEWAY, GATEWAY_MAC, GUEST, HOST, TAP, bind_resolver_file, check, enter,  # noqa: E402
                        failures, in_g, make_namespaces, run, stop)

FAR = "203.0.113.9"        # routed by H through R, whose own route to it is unreachable
UNREACHABLE = "198.18.0.1"  # H's route says unreachable


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


UPLOAD_SERVER = r'''
import http.server, sys, time
slow = len(sys.argv) > 3
class Upload(http.server.BaseHTTPRequestHandler):
    def do_PUT(self):
        left = int(self.headers["Content-Length"])
        if slow:
            time.sleep(5)
        with open(sys.argv[2], "wb") as f:
            while left:
                chunk = self.rfile.read(min(left, 65536))
                f.write(chunk)
                left -= len(chunk)
        self.send_response(201)
        self.send_header("Content-Length", "0")
        self.end_headers()
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(("198.51.100.1", int(sys.argv[1])), Upload).serve_forever()
'''

UDP_ECHO = r'''
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("198.51.100.1", 7007))
while True:
    data, peer = s.recvfrom(65536)
    if data == b"big":
        s.sendto(b"x" * 60000, peer)
        s.sendto(b"after", peer)
    else:
        s.sendto(data + (" from %d" % peer[1]).encode(), peer)
'''

RESET_SERVER = r'''
import socket, struct
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("198.51.100.1", 7010))
s.listen()
while True:
    c, _ = s.accept()
    c.recv(100)
    c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    c.close()
'''

GUEST_UDP = r'''
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 40123))
s.settimeout(3)
s.sendto(b"hello", ("198.51.100.1", 7007))
print(s.recvfrom(100)[0].decode())
'''

GREETER = r'''
import socket
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("198.51.100.1", 7011))
s.listen()
while True:
    c, _ = s.accept()
    try:
        c.sendall(bytes(range(256)) * 4096)
    except OSError:
        pass
    c.close()
'''

# Connects 20 times, reading each greeting to its end; prints how many bytes each gave.
GUEST_GREETED = r'''
import socket, sys
got = []
for run in range(20):
    c = socket.create_connection((sys.argv[1], 7011), timeout=5)
    count = 0
    try:
        while True:
            data = c.recv(65536)
            if not data:
                break
            count += len(data)
    except OSError:
        pass
    got.append(count)
    c.close()
print(*got)
'''

GUEST_RESET = r'''
import socket
c = socket.create_connection(("198.51.100.1", 7010), timeout=5)
c.send(b"x")
try:
    print("data", c.recv(10))
except ConnectionResetError:
    print("reset")
'''


def make_router():
    """A router namespace R one hop away, for time exceeded, and an unreachable route."""
    run("ip", "route", "add", "unreachable", UNREACHABLE + "/32")
    run("ip", "netns", "add", "r")
    run("ip", "link", "add", "toR", "type", "veth", "peer", "name", "fromH", "netns", "r")
    run("ip", "addr", "add", "10.9.0.1/24", "dev", "toR")
    run("ip", "link", "set", "toR", "up")
    run("ip", "netns", "exec", "r", "ip", "addr", "add", "10.9.0.2/24", "dev", "fromH")
    run("ip", "netns", "exec", "r", "ip", "link", "set", "fromH", "up")
    run("ip", "netns", "exec", "r", "sysctl", "-qw", "net.ipv4.ip_forward=1")
    run("ip", "netns", "exec", "r", "ip", "route", "add", "default", "via", "10.9.0.1")
    run("ip", "route", "add", "203.0.113.0/24", "via", "10.9.0.2")


def check_icmp(kind):
    out = in_g("ping", "-c", "3", "-i", "0.2", "-W", "2", HOST).stdout
    check(" 0% packet loss" in out, "ping %s with the %s: %s" % (HOST, kind, out))
    out = in_g("ping", "-c", "1", "-W", "3", UNREACHABLE).stdout
    check("Unreachable" in out, "ping to an unreachable address with the %s: %s" % (kind, out))
    out = in_g("ping", "-c", "1", "-t", "1", "-W", "3", FAR).stdout
    check("Time to live exceeded" in out, "ping -t 1 through the router with the %s: %s" % (kind, out))


def check_tcp_bulk(scratch, harness):
    big = os.path.join(scratch, "www", "big.bin")
    got = os.path.join(scratch, "got.bin")
    for stamps in ("0", "1"):
        in_g("sysctl", "-qw", "net.ipv4.tcp_timestamps=" + stamps, "net.ipv4.tcp_window_scaling=" + stamps)
        if os.path.exists(got):
            os.remove(got)
        started = time.monotonic()
        r = in_g("curl", "-s", "-o", got, "--max-time", "60", "http://%s:8000/big.bin" % HOST)
        took = time.monotonic() - started
        check(r.returncode == 0 and os.path.exists(got) and sha256(got) == sha256(big),
              "download with timestamps and scaling %s: curl %d %s" % (stamps, r.returncode, r.stderr))
        print("download 20 MB (timestamps %s): %.2f s, %.1f MB/s" % (stamps, took, 20 / took), flush=True)
        received = os.path.join(scratch, "received.bin")
        started = time.monotonic()
        r = in_g("curl", "-s", "-T", big, "--max-time", "60", "http://%s:8001/up" % HOST)
        took = time.monotonic() - started
        check(r.returncode == 0 and os.path.exists(received) and sha256(received) == sha256(big),
              "upload with timestamps and scaling %s: curl %d %s" % (stamps, r.returncode, r.stderr))
        print("upload 20 MB (timestamps %s): %.2f s, %.1f MB/s" % (stamps, took, 20 / took), flush=True)
        os.remove(received)

    # The server sleeps 5 s before it reads: the guest's frames keep moving and the upload
    # completes.
    harness.stdin.write("longest\n")
    harness.stdin.flush()
    harness.stdout.readline()
    received = os.path.join(scratch, "slow.bin")
    r = in_g("curl", "-s", "-T", big, "--max-time", "90", "http://%s:8002/up" % HOST)
    check(r.returncode == 0 and os.path.exists(received) and sha256(received) == sha256(big),
          "upload to a server that stopped reading: curl %d %s" % (r.returncode, r.stderr))
    harness.stdin.write("longest\n")
    harness.stdin.flush()
    said = harness.stdout.readline()
    print("while the server stopped reading:", said.strip(), flush=True)
    # A send that waited for the reader would take the whole 5 s; the bound leaves room for a
    # loaded machine's scheduling.
    check(int(said.split()[2]) <= 500000, "a send took %s while the server stopped reading" % said.strip())


def check_tcp(scratch):
    small = os.path.join(scratch, "www", "small.bin")
    parallel = [subprocess.Popen(["ip", "netns", "exec", "g", "curl", "-s", "--max-time", "60",
                                  "http://%s:8000/small.bin" % HOST], stdout=subprocess.PIPE)
                for _ in range(20)]
    digests = [hashlib.sha256(p.communicate()[0]).hexdigest() for p in parallel]
    check(all(d == sha256(small) for d in digests), "20 connections at once gave other data")

    r = in_g("curl", "-s", "--connect-timeout", "3", "http://%s:8999/" % HOST)
    check(r.returncode != 0, "a connect to a closed port succeeded")
    r = in_g("curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "http://%s:8000/small.bin" % HOST)
    check(r.stdout == "200", "the connection after a refused one: %s %s" % (r.stdout, r.stderr))

    r = in_g("/usr/bin/python3", "-c", GUEST_RESET)
    check(r.stdout.strip() == "reset", "a remote reset reached the guest as: %s %s" % (r.stdout, r.stderr))


def check_greetings():
    """A server that speaks first: its answer fits the window the guest's SYN offered."""
    r = in_g("/usr/bin/python3", "-c", GUEST_GREETED, HOST)
    check(r.stdout.split() == [str(1 << 20)] * 20, "the greetings of 1 MiB that reached the guest: %s %s" %
          (r.stdout, r.stderr))


def check_udp():
    r = in_g("/usr/bin/python3", "-c", GUEST_UDP)
    check(r.stdout.strip() == "hello from 40123", "UDP echo with the guest's port: %s %s" % (r.stdout, r.stderr))
    big = r'''
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 40124))
s.settimeout(3)
s.sendto(b"big", ("198.51.100.1", 7007))
print(s.recvfrom(70000)[0][:5].decode())
'''
    r = in_g("/usr/bin/python3", "-c", big)
    check(r.stdout.strip() == "after", "the datagram after a 60 000-byte one: %s %s" % (r.stdout, r.stderr))


def check_arp_and_ipv6():
    out = in_g("ip", "neigh", "show", GATEWAY).stdout
    check(GATEWAY_MAC in out.lower(), "G's neighbour entry for the gateway: %s" % out)
    in_g("ping", "-6", "-c", "1", "-W", "1", "ff02::1%" + TAP)
    out = in_g("ping", "-c", "1", "-W", "2", HOST).stdout
    check(" 0% packet loss" in out, "ping after IPv6 frames: %s" % out)


def check_dhcp_dns(scratch):
    script = os.path.join(scratch, "udhcpc-script")
    leases = os.path.join(scratch, "leases")
    with open(script, "w") as f:
        f.write('#!/bin/sh\necho "$1 ip=$ip router=$router dns=$dns" >> "$LEASES"\n')
    os.chmod(script, 0o755)
    in_g("busybox", "udhcpc", "-f", "-q", "-n", "-t", "3", "-T", "1", "-i", TAP, "-s", script,
         env=dict(os.environ, LEASES=leases), timeout=20)
    events = open(leases).read() if os.path.exists(leases) else ""
    check("bound ip=%s router=%s dns=%s" % (GUEST, GATEWAY, GATEWAY) in events, "udhcpc's events: %s" % events)
    out = in_g("dig", "@" + GATEWAY, "www.test", "A", "+tries=1", "+time=3", "+short").stdout
    check(out.strip() == "198.51.100.80", "dig via the gateway: %s" % out)


def check_capture(path):
    # EtherCAT's dissector claims TCP port 34980, which the guest may take for a connection of its
    # own: its frames would read as malformed EtherCAT.
    rows = run("tshark", "-r", path, "--disable-protocol", "ecatf", "-o", "ip.check_checksum:TRUE",
               "-o", "tcp.check_checksum:TRUE", "-o", "udp.check_checksum:TRUE",
               "-Y", "ip.src == %s or ip.src == %s or arp" % (HOST, GATEWAY),
               "-T", "fields", "-E", "separator=|", "-e", "ip.checksum.status", "-e", "tcp.checksum.status",
               "-e", "udp.checksum.status", "-e", "icmp.checksum.status", "-e", "_ws.malformed").splitlines()
    # Status 0 is a bad checksum.
    bad = [row for row in rows if any("0" in field.split(",") for field in row.split("|")[:4]) or row.split("|")[-1]]
    check(len(rows) > 500 and not bad, "tshark on %d frames to the guest: %s" % (len(rows), bad[:5]))


def measure(scratch):
    big = os.path.join(scratch, "www", "big.bin")
    down = float(in_g("curl", "-s", "-o", "/dev/null", "-w", "%{speed_download}",
                      "http://%s:8000/big.bin" % HOST).stdout)
    up = float(in_g("curl", "-s", "-o", "/dev/null", "-T", big, "-w", "%{speed_upload}",
                    "http://%s:8001/up" % HOST).stdout)
    out = in_g("ping", "-c", "20", "-i", "0.05", HOST).stdout
    rtt = float(out.split("rtt min/avg/max/mdev = ")[1].split("/")[1])
    return down / 1e6, up / 1e6, rtt


def bench(scratch):
    adapter = measure(scratch)
    run("ip", "link", "add", "direct", "type", "veth", "peer", "name", "directg", "netns", "g")
    run("ip", "addr", "add", "10.8.0.1/24", "dev", "direct")
    run("ip", "link", "set", "direct", "up")
    for command in (["ip", "addr", "add", "10.8.0.2/24", "dev", "directg"], ["ip", "link", "set", "directg", "up"],
                    ["ip", "route", "add", HOST + "/32", "via", "10.8.0.1"]):
        run("ip", "netns", "exec", "g", *command)
    direct = measure(scratch)
    print("download: adapter %.1f MB/s, direct %.1f MB/s, direct/adapter %.1f" % (adapter[0], direct[0], direct[0] / adapter[0]))
    print("upload: adapter %.1f MB/s, direct %.1f MB/s, direct/adapter %.1f" % (adapter[1], direct[1], direct[1] / adapter[1]))
    print("ping: adapter %.3f ms, direct %.3f ms, added %.3f ms" % (adapter[2], direct[2], adapter[2] - direct[2]))


def mixed_load(scratch, harness, seconds):
    def loop(*command):
        return subprocess.Popen(["ip", "netns", "exec", "g", "sh", "-c",
                                 "while true; do %s >/dev/null 2>&1; done" % " ".join(command)])
    big = os.path.join(scratch, "www", "big.bin")
    loads = [loop("curl", "-s", "-o", "/dev/null", "http://%s:8000/big.bin" % HOST),
             loop("curl", "-s", "-T", big, "http://%s:8001/up" % HOST),
             loop("/usr/bin/python3", "-c", "'%s'" % GUEST_UDP.replace("40123", "0")),
             loop("ping", "-c", "5", "-i", "0.2", HOST)]
    time.sleep(seconds)
    for load in loads:
        load.kill()
        load.wait()
    # Destroy the adapter while a download runs.
    download = subprocess.Popen(["ip", "netns", "exec", "g", "curl", "-s", "-o", "/dev/null", "--max-time", "20",
                                 "http://%s:8000/big.bin" % HOST])
    time.sleep(0.3)
    harness.stdin.close()
    said = harness.stdout.read()
    code = harness.wait(timeout=60)
    download.kill()
    check(code == 0 and "longest send" in said, "the harness ended with %d: %s" % (code, said))
    report = open(os.path.join(scratch, "harness.log")).read()
    check("Sanitizer" not in report, "the harness's error output: %s" % report[:4000])


def inside(tool, scratch, mixed=None):
    os.makedirs(os.path.join(scratch, "www"), exist_ok=True)
    with open(os.path.join(scratch, "www", "big.bin"), "wb") as f:
        f.write(os.urandom(20 * 1024 * 1024))
    with open(os.path.join(scratch, "www", "small.bin"), "wb") as f:
        f.write(os.urandom(300 * 1024))
    bind_resolver_file(scratch, "nameserver 127.0.0.1\n")
    harness = make_namespaces(tool, scratch)
    make_router()
    devnull = subprocess.DEVNULL
    servers = [
        subprocess.Popen(["/usr/bin/python3", "-m", "http.server", "8000", "--bind", HOST],
                         cwd=os.path.join(scratch, "www"), stdout=devnull, stderr=devnull),
        subprocess.Popen(["/usr/bin/python3", "-c", UPLOAD_SERVER, "8001", os.path.join(scratch, "received.bin")]),
        subprocess.Popen(["/usr/bin/python3", "-c", UPLOAD_SERVER, "8002", os.path.join(scratch, "slow.bin"), "slow"]),
        subprocess.Popen(["/usr/bin/python3", "-c", UDP_ECHO]),
        subprocess.Popen(["/usr/bin/python3", "-c", RESET_SERVER]),
        subprocess.Popen(["/usr/bin/python3", "-c", GREETER]),
        subprocess.Popen(["dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                          "--user=root", "--listen-address=127.0.0.1", "--bind-interfaces",
                          "--address=/www.test/198.51.100.80"], stdout=devnull, stderr=devnull),
    ]
    capture_path = os.path.join(scratch, "guest.pcap")
    capture = subprocess.Popen(["ip", "netns", "exec", "g", "tcpdump", "-U", "-i", TAP, "-w",
                                capture_path], stderr=subprocess.PIPE, text=True)
    while "listening on" not in capture.stderr.readline():
        pass
    time.sleep(1)
    try:
        if mixed == "bench":
            bench(scratch)
        elif mixed:
            mixed_load(scratch, harness, mixed)
        else:
            check_dhcp_dns(scratch)
            run("sysctl", "-qw", "net.ipv4.ping_group_range=0 0")
            check_icmp("ping socket")
            run("sysctl", "-qw", "net.ipv4.ping_group_range=1 0")
            check_icmp("raw socket")
            check_arp_and_ipv6()
            check_udp()
            check_tcp(scratch)
            capture.terminate()
            capture.wait()
            check_capture(capture_path)
            check_greetings()
            check_tcp_bulk(scratch, harness)
    finally:
        stop(harness, servers)
        if capture.poll() is None:
            capture.kill()
    if failures:
        sys.exit("\n".join(failures))
    if mixed:
        if mixed != "bench":
            print("the adapter carried the mixed load and closed cleanly")
        return
    print("curl, ping, dig and udhcpc reach the servers through the socket adapter")


def main():
    tool, scratch = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if len(sys.argv) > 3 and sys.argv[3] == "--inside":
        option = sys.argv[4] if len(sys.argv) > 4 else None
        inside(tool, scratch, "bench" if option == "bench" else int(option) if option else None)
        return
    mixed = sys.argv[4:5] if len(sys.argv) > 4 and sys.argv[3] == "--mixed" else []
    if sys.argv[3:4] == ["--bench"]:
        mixed = ["bench"]
    enter(__file__, tool, scratch, mixed)


if __name__ == "__main__":
    main()
