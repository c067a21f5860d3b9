#!/usr/bin/python3
"""The host adapter records in a network and mount namespace this test makes: a veth link with a
known address, mask and MAC, then a default route through a known gateway and a private
/etc/resolv.conf. dev9-host-adapters must agree with `ip -j addr`, `ip -j route` and the file, and
the automatic choice must fail until the default route exists. Needs root (namespaces); it fails
without.

Usage: host-adapters-netns.py <dev9-host-adapters>
"""
import ipaddress
import json
import os
import subprocess
import sys
import tempfile

LINK, PEER = "dev9a", "dev9b"
ADDRESS, PREFIX, MAC, GATEWAY = "198.51.100.7", 24, "02:42:ac:11:00:07", "198.51.100.1"


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def records(tool):
    return json.loads(run(tool))


def check_against_ip(report, nameservers):
    addresses = json.loads(run("ip", "-j", "addr"))
    routes = json.loads(run("ip", "-j", "route"))
    by_name = {a["name"]: a for a in report["adapters"]}
    if sorted(by_name) != sorted(a["ifname"] for a in addresses):
        sys.exit("interfaces %s, ip lists %s" % (sorted(by_name), [a["ifname"] for a in addresses]))
    for link in addresses:
        record = by_name[link["ifname"]]
        expected_ipv4 = [[i["local"], str(ipaddress.ip_network("0.0.0.0/%d" % i["prefixlen"]).netmask)]
                         for i in link["addr_info"] if i["family"] == "inet"]
        expected = {
            "index": link["ifindex"],
            "up": "UP" in link["flags"],
            "loopback": "LOOPBACK" in link["flags"],
            "mac": link.get("address", ""),
            "ipv4": expected_ipv4,
            "gateways": [r["gateway"] for r in routes if r["dst"] == "default" and r["dev"] == link["ifname"]],
            "dns": nameservers,
        }
        got = {key: record[key] for key in expected}
        if got != expected:
            sys.exit("%s: record %s, expected %s" % (link["ifname"], got, expected))


def inside(tool):
    run("ip", "link", "set", "lo", "up")
    run("ip", "link", "add", LINK, "type", "veth", "peer", "name", PEER)
    run("ip", "link", "set", LINK, "address", MAC)
    run("ip", "addr", "add", "%s/%d" % (ADDRESS, PREFIX), "dev", LINK)
    run("ip", "link", "set", LINK, "up")
    run("ip", "link", "set", PEER, "up")

    scratch = tempfile.mkdtemp()
    resolv = os.path.join(scratch, "resolv.conf")
    with open(resolv, "w") as f:
        f.write("# private\nnameserver 192.0.2.53\nnameserver 2001:db8::53\nnameserver 203.0.113.5\n")
    run("mount", "--bind", resolv, "/etc/resolv.conf")
    nameservers = ["192.0.2.53", "203.0.113.5"]

    report = records(tool)
    check_against_ip(report, nameservers)
    if report["auto"] is not None:
        sys.exit("the automatic choice took %s without a default route" % report["auto"])

    run("ip", "route", "add", "default", "via", GATEWAY, "dev", LINK)
    report = records(tool)
    check_against_ip(report, nameservers)
    link = next(a for a in report["adapters"] if a["name"] == LINK)
    if link["ipv4"] != [[ADDRESS, "255.255.255.0"]] or link["mac"] != MAC or link["gateways"] != [GATEWAY]:
        sys.exit("the link's record is %s" % link)
    if report["auto"] != LINK:
        sys.exit("the automatic choice took %s, not %s" % (report["auto"], LINK))

    # A resolver file naming only the local stub leads to the servers the stub asks.
    with open(resolv, "w") as f:
        f.write("nameserver 127.0.0.53\noptions edns0 trust-ad\n")
    run("mount", "-t", "tmpfs", "none", "/run")
    os.makedirs("/run/systemd/resolve")
    with open("/run/systemd/resolve/resolv.conf", "w") as f:
        f.write("nameserver 198.51.100.53\n")
    report = records(tool)
    check_against_ip(report, ["198.51.100.53"])
    print("host adapter records agree with ip and the resolver files")


def main():
    tool = sys.argv[1]
    if len(sys.argv) > 2 and sys.argv[2] == "--inside":
        inside(tool)
        return
    result = subprocess.run(["unshare", "--net", "--mount", sys.executable, __file__, tool, "--inside"])
    if result.returncode != 0:
        sys.exit("the namespace test failed (it needs root for its namespaces)")


if __name__ == "__main__":
    main()
