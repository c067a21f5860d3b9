#!/usr/bin/python3
"""The internal DHCP and DNS servers against stock clients, in a network and mount namespace this
test makes. dev9-internal-servers-tap stands on the far side of a TAP device as the guest's SMAP;
the kernel side is the client.

DHCP: busybox udhcpc (with a script of ours, never its default one) gets the configured address,
mask, router and DNS server 192.0.2.1, and tshark decodes the captured exchange with good
checksums and nothing malformed; a DISCOVER with a maximum message size of 100 gets a well-formed
OFFER of 548 bytes.

DNS: dig and scapy query 192.0.2.1; the host resolver is dnsmasq on 127.0.0.1, named by a private
/etc/resolv.conf. Hosts names are answered (matched in lower case; disabled entries and entries
written in capitals never match), other names through the resolver, several questions in
one query, an unresolvable name gives RCODE 2 with the others answered, a truncated query gets no
response; while the resolver hangs (dnsmasq stopped) hosts names are still answered and the adapter
closes within 3 s. Needs root (namespaces); it fails without.

Usage: internal-servers-netns.py <dev9-internal-servers-tap> <scratch folder>
"""
import logging
import os
import signal
import socket
import subprocess
import sys
import time

logging.getLogger("scapy.runtime").setLevel(logging.ERROR)

TAP = "dev9tap"
SERVER = "192.0.2.1"
SERVER_MAC = "76:6d:f4:63:30:31"
GUEST = "10.0.7.100"
failures = []


def check(ok, text):
    if not ok:
        failures.append(text)


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def start_harness(tool, scratch):
    log = open(os.path.join(scratch, "harness.log"), "w")
    harness = subprocess.Popen([tool, TAP, os.path.join(scratch, "servers.log")], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True)
    if harness.stdout.readline().strip() != "ready":
        sys.exit("the harness did not make its TAP device")
    run("ip", "link", "set", TAP, "up")
    return harness


def start_capture(path):
    capture = subprocess.Popen(["tcpdump", "-U", "--immediate-mode", "-i", TAP, "-w", path], stderr=subprocess.PIPE, text=True)
    # tcpdump says so once it listens.
    while "listening on" not in capture.stderr.readline():
        pass
    return capture


def check_dhcp(scratch):
    leases = os.path.join(scratch, "leases")
    script = os.path.join(scratch, "udhcpc-script")
    with open(script, "w") as f:
        f.write('#!/bin/sh\necho "$1 ip=$ip subnet=$subnet router=$router dns=$dns" >> "$LEASES"\n')
    os.chmod(script, 0o755)
    capture_path = os.path.join(scratch, "dhcp.pcap")
    capture = start_capture(capture_path)
    subprocess.run(["busybox", "udhcpc", "-f", "-q", "-n", "-t", "3", "-T", "1", "-i", TAP, "-s", script],
                   check=True, capture_output=True, env=dict(os.environ, LEASES=leases), timeout=20)
    time.sleep(0.5)
    capture.terminate()
    capture.wait()
    with open(leases) as f:
        events = f.read().split("\n")
    check("bound ip=%s subnet=255.255.255.0 router=10.0.7.1 dns=%s" % (GUEST, SERVER) in events,
          "udhcpc's events: %s" % events)

    rows = run("tshark", "-r", capture_path, "-Y", "dhcp", "-o", "ip.check_checksum:TRUE", "-o", "udp.check_checksum:TRUE",
               "-T", "fields", "-E", "separator=|", "-e", "dhcp.option.dhcp", "-e", "ip.checksum.status",
               "-e", "udp.checksum.status", "-e", "_ws.malformed", "-e", "_ws.expert.severity").splitlines()
    types = sorted(row.split("|")[0] for row in rows)
    check(types == ["1", "2", "3", "5"], "DHCP message types captured: %s" % types)
    for row in rows:
        _, ip_status, udp_status, malformed, _severity = row.split("|")
        check(ip_status == "1" and udp_status == "1" and not malformed, "tshark's checks of a frame: %s" % row)


def check_small_discover():
    from scapy.all import BOOTP, DHCP, IP, UDP, Ether, conf, get_if_hwaddr, srp1
    # The OFFER goes to the broadcast address, not to the DISCOVER's source.
    conf.checkIPaddr = False
    mac = get_if_hwaddr(TAP)
    discover = (Ether(src=mac, dst="ff:ff:ff:ff:ff:ff") / IP(src="0.0.0.0", dst="255.255.255.255") /
                UDP(sport=68, dport=67) / BOOTP(chaddr=bytes.fromhex(mac.replace(":", "")), xid=0x5EED) /
                DHCP(options=[("message-type", "discover"), ("max_dhcp_size", 100), ("param_req_list", [1, 3, 6]),
                              "end"]))
    offer = srp1(discover, iface=TAP, timeout=3, verbose=False)
    check(offer is not None and offer.haslayer(DHCP), "no OFFER to a DISCOVER with maximum size 100")
    if offer is None or not offer.haslayer(DHCP):
        return
    options = dict(o for o in offer[DHCP].options if isinstance(o, tuple))
    check(options.get("message-type") == 2 and offer[BOOTP].yiaddr == GUEST and options.get("server_id") == SERVER,
          "the OFFER to a small DISCOVER: %r" % offer)
    check(len(offer[UDP].payload) == 548 and offer[UDP].len == 556,
          "the OFFER to a small DISCOVER is %d bytes of DHCP message" % len(offer[UDP].payload))


def dig(name, *extra):
    return run("dig", "@" + SERVER, name, "A", "+tries=1", "+time=2", "+noall", "+answer", "+comments", *extra)


def answers(text):
    return sorted(line.split()[-1] for line in text.splitlines() if line and not line.startswith(";"))


def query(packet, wait=2.0):
    from scapy.all import DNS
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(wait)
        s.sendto(bytes(packet), (SERVER, 53))
        try:
            return DNS(s.recv(2048))
        except socket.timeout:
            return None


def check_dns(dnsmasq, harness):
    from scapy.all import DNS, DNSQR
    run("ip", "addr", "add", GUEST + "/24", "dev", TAP)
    run("ip", "route", "add", SERVER + "/32", "dev", TAP)
    run("ip", "neigh", "replace", SERVER, "lladdr", SERVER_MAC, "dev", TAP, "nud", "permanent")

    for name, expected in [("hosts.test", ["10.0.7.50"]), ("HOSTS.test", ["10.0.7.50"]),
                           ("loop.test", ["127.0.0.1"]), ("resolved.test", ["10.0.7.60"])]:
        out = dig(name)
        check(answers(out) == expected and "status: NOERROR" in out and "qr rd ra" in out,
              "dig %s: %s" % (name, out))
    for name in ["off.test", "caps.test", "Caps.test"]:
        out = dig(name)
        check(answers(out) == [] and "status: SERVFAIL" in out, "dig of a hosts name never matched, %s: %s" % (name, out))
    out = dig("missing.test")
    check(answers(out) == [] and "status: SERVFAIL" in out, "dig missing.test: %s" % out)

    several = DNS(id=0x4242, rd=1, qd=DNSQR(qname="hosts.test") / DNSQR(qname="missing.test") /
                  DNSQR(qname="second.test"))
    response = query(several)
    check(response is not None, "no response to a query with three questions")
    if response is not None:
        got = sorted((response.an[i].rrname.decode(), response.an[i].rdata) for i in range(response.ancount))
        check(response.id == 0x4242 and response.rcode == 2 and response.qdcount == 3 and
              got == [("hosts.test.", "10.0.7.50"), ("second.test.", "10.0.7.61")],
              "the response to three questions: %r" % response)
    check(query(DNS(id=7, rd=1, tc=1, qd=DNSQR(qname="hosts.test")), wait=1.0) is None,
          "a truncated query was answered")

    # The resolver hangs: look-ups do not block the frames, and closing does not wait for them.
    dnsmasq.send_signal(signal.SIGSTOP)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.sendto(bytes(DNS(id=8, rd=1, qd=DNSQR(qname="hang.test"))), (SERVER, 53))
        time.sleep(0.2)
        started = time.monotonic()
        out = dig("hosts.test")
        check(answers(out) == ["10.0.7.50"] and time.monotonic() - started < 1.0,
              "a hosts name while the resolver hangs: %s" % out)
    started = time.monotonic()
    harness.stdin.close()
    said = harness.stdout.read()
    harness.wait(timeout=10)
    took = time.monotonic() - started
    check(took < 3.0 and "closed in" in said, "closing while the resolver hangs took %.1f s (%s)" % (took, said))
    dnsmasq.send_signal(signal.SIGCONT)


def inside(tool, scratch):
    run("ip", "link", "set", "lo", "up")
    resolv = os.path.join(scratch, "resolv.conf")
    with open(resolv, "w") as f:
        f.write("nameserver 127.0.0.1\noptions timeout:5 attempts:2\n")
    run("mount", "--bind", resolv, "/etc/resolv.conf")
    dnsmasq = subprocess.Popen(["dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv",
                                "--no-hosts", "--user=root", "--listen-address=127.0.0.1", "--bind-interfaces",
                                "--address=/resolved.test/10.0.7.60", "--address=/second.test/10.0.7.61",
                                "--address=/hang.test/10.0.7.62", "--address=/missing.test/"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    harness = start_harness(tool, scratch)
    try:
        check_dhcp(scratch)
        check_small_discover()
        check_dns(dnsmasq, harness)
    finally:
        if harness.poll() is None:
            harness.kill()
        dnsmasq.send_signal(signal.SIGCONT)
        dnsmasq.terminate()
        dnsmasq.wait()
    if failures:
        sys.exit("\n".join(failures))
    print("udhcpc and dig work against the internal servers")


def main():
    tool, scratch = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if len(sys.argv) > 3 and sys.argv[3] == "--inside":
        inside(tool, scratch)
        return
    os.makedirs(scratch, exist_ok=True)
    result = subprocess.run(["unshare", "--net", "--mount", sys.executable, __file__, tool, scratch, "--inside"])
    if result.returncode != 0:
        sys.exit("the namespace test failed (it needs root for its namespaces)")


if __name__ == "__main__":
    main()
