"""The namespaces the socket adapter's namespace tests share.

The harness namespace H (the test's own, made by `enter`) holds the adapter's host sockets, a link
198.51.100.1/24 (the host device the adapter is opened on) and the servers. dev9-tap-host makes a
TAP device in H and stands behind it; the TAP is moved to the namespace G, whose kernel is the
guest: its MAC is the guest's, 192.0.2.100/24, default route via 192.0.2.1.
"""
import os
import subprocess
import sys

TAP = "dev9tap"
HOST = "198.51.100.1"
GUEST = "192.0.2.100"
GATEWAY = "192.0.2.1"
GATEWAY_MAC = "76:6d:f4:63:30:31"
failures = []


def check(ok, text):
    if not ok:
        failures.append(text)
        print("FAIL:", text, flush=True)


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def in_g(*command, **kwargs):
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("text", True)
    return subprocess.run(("ip", "netns", "exec", "g") + command, **kwargs)


def make_namespaces(tool, scratch, *harness_options):
    """Makes the host link and G, starts dev9-tap-host with the options and hands it the TAP."""
    # Named namespaces live in this mount namespace's own /run/netns.
    os.makedirs("/run/netns", exist_ok=True)
    run("mount", "-t", "tmpfs", "netns", "/run/netns")
    run("ip", "link", "set", "lo", "up")
    # The kernel here has no dummy links: one end of a veth pair stands in.
    run("ip", "link", "add", "hostlink", "type", "veth", "peer", "name", "hostpeer")
    run("ip", "addr", "add", HOST + "/24", "dev", "hostlink")
    run("ip", "link", "set", "hostpeer", "up")
    run("ip", "link", "set", "hostlink", "up")
    run("ip", "netns", "add", "g")

    log = open(os.path.join(scratch, "harness.log"), "w")
    harness = subprocess.Popen([tool, *harness_options, TAP, "hostlink", os.path.join(scratch, "adapter.log")],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True)
    said = harness.stdout.readline().split()
    if len(said) != 2 or said[0] != "ready":
        sys.exit("the harness did not start: %s" % said)
    mac = said[1]
    run("ip", "link", "set", TAP, "netns", "g")
    for command in (["ip", "link", "set", "lo", "up"], ["ip", "link", "set", TAP, "address", mac],
                    ["ip", "link", "set", TAP, "up"], ["ip", "addr", "add", GUEST + "/24", "dev", TAP],
                    ["ip", "route", "add", "default", "via", GATEWAY]):
        run("ip", "netns", "exec", "g", *command)
    return harness


def bind_resolver_file(scratch, text):
    """Puts a resolver file of the given text over /etc/resolv.conf in this mount namespace."""
    resolv = os.path.join(scratch, "resolv.conf")
    with open(resolv, "w") as f:
        f.write(text)
    run("mount", "--bind", resolv, "/etc/resolv.conf")


def finish(harness):
    """Closes the harness (which destroys the adapter) and returns what it printed."""
    harness.stdin.close()
    said = harness.stdout.read()
    harness.wait(timeout=20)
    return said


def start_server(*command):
    """Starts a server that prints a line once it listens, and waits for that line."""
    server = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    server.stdout.readline()
    return server


def stop(harness, servers):
    """Closes the harness, which must end cleanly, and stops the servers."""
    try:
        if harness.poll() is None:
            said = finish(harness)
            check("longest send" in said, "the harness did not close: %s" % said)
    finally:
        if harness.poll() is None:
            harness.kill()
        for server in servers:
            server.kill()


def report(summary):
    """Exits with the number of failures, or prints the summary."""
    if failures:
        sys.exit("%d failures" % len(failures))
    print(summary)


def main(script, inside):
    """`script <dev9-tap-host> <scratch folder>` runs inside(tool, scratch) in namespaces of its own."""
    tool, scratch = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if sys.argv[3:4] == ["--inside"]:
        inside(tool, scratch)
        return
    enter(script, tool, scratch)


def enter(script, tool, scratch, extra=()):
    """Runs `script --inside` in a network and mount namespace of its own; exits when it fails."""
    os.makedirs(scratch, exist_ok=True)
    result = subprocess.run(["unshare", "--net", "--mount", sys.executable, script, tool, scratch, "--inside",
                             *extra])
    if result.returncode != 0:
        sys.exit("the namespace test failed (it needs root for its namespaces)")
