#!/usr/bin/python3
"""Guest uploads that end in the guest's close, through the socket adapter, in the namespaces of
dev9_netns.py. A guest client writes N bytes and closes its sending side at once, so the kernel
may send the last bytes in the FIN segment itself; then it reads the answer. The sink in H reads
to the end and answers with the SHA-256 and count of what it got (and, on a second port, 1 MiB
after them).

Clients, running side by side: busybox nc with the bytes on its standard input (it shuts its
sending side down at the input's end), and a Python client calling sendall, then
shutdown(SHUT_WR), then reading the answer of 1 MiB. Sizes lie around the segment (1448 bytes with
timestamps, 1460 without) and the 2920-byte window the adapter offers, with timestamps on and off,
a few runs each; then 3 MiB, 20 runs each. The sink's digest must equal that of the bytes sent and
the guest must get the whole answer, every run. Needs root; fails without.

Usage: socket-adapter-closes-netns.py <dev9-tap-host> <scratch folder>
"""
import hashlib
import os
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing is written beside the scripts
from dev9_netns import HOST, check, in_g, main, make_namespaces, report, start_server, stop  # noqa: E402

PORT = 7020  # the digest alone; PORT + 1 adds 1 MiB
EDGE_SIZES = [0, 1, 1447, 1448, 1449, 1460, 1461, 2896, 2920, 2921, 4344, 5841]
LARGE = 3 * 1024 * 1024
EDGE_RUNS = 5
LARGE_RUNS = 20

SINK = r'''
import hashlib, socketserver, sys, threading
class Sink(socketserver.BaseRequestHandler):
    def handle(self):
        digest, count = hashlib.sha256(), 0
        while True:
            chunk = self.request.recv(1 << 16)
            if not chunk:
                break
            digest.update(chunk)
            count += len(chunk)
        answer = ("%s %d\n" % (digest.hexdigest(), count)).encode()
        if self.server.server_address[1] != int(sys.argv[2]):
            answer += bytes(range(256)) * 4096
        self.request.sendall(answer)
socketserver.ThreadingTCPServer.allow_reuse_address = True
for port in (int(sys.argv[2]), int(sys.argv[2]) + 1):
    server = socketserver.ThreadingTCPServer((sys.argv[1], port), Sink)
    threading.Thread(target=server.serve_forever).start()
print("listening", flush=True)
'''

# Runs every size the given number of times; prints one line per failed run and "runs <n>".
GUEST_CLIENT = r'''
import hashlib, os, socket, sys
host, port, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
answer = bytes(range(256)) * 4096
done = 0
for size in map(int, sys.argv[4:]):
    for run in range(runs):
        data = os.urandom(size)
        expected = ("%s %d\n" % (hashlib.sha256(data).hexdigest(), size)).encode() + answer
        got = []
        try:
            c = socket.create_connection((host, port), timeout=30)
            c.sendall(data)
            c.shutdown(socket.SHUT_WR)
            while True:
                chunk = c.recv(1 << 16)
                if not chunk:
                    break
                got.append(chunk)
            c.close()
        except OSError as e:
            got.append(("\n%r" % e).encode())
        got = b"".join(got)
        if got != expected:
            print("size %d run %d: got %d bytes, %r" % (size, run, len(got), got[:80]), flush=True)
        done += 1
print("runs", done)
'''


def digest_line(data):
    return ("%s %d\n" % (hashlib.sha256(data).hexdigest(), len(data))).encode()


def check_nc(scratch, sizes, runs):
    for size in sizes:
        check_nc_size(scratch, size, runs)


def check_nc_size(scratch, size, runs):
    data = os.urandom(size)
    path = os.path.join(scratch, "upload-%d-%d.bin" % (size, threading.get_ident()))
    with open(path, "wb") as f:
        f.write(data)
    for run in range(runs):
        with open(path, "rb") as source:
            try:
                r = in_g("busybox", "nc", HOST, str(PORT), stdin=source, text=False, timeout=30)
                got, said = r.stdout, r.stderr
            except subprocess.TimeoutExpired as e:
                got, said = e.stdout or b"", "no end within 30 s"
        check(got == digest_line(data),
              "busybox nc, %d bytes, run %d: got %d bytes, %r %s" % (size, run, len(got), got[:80], said))


def check_python(sizes, runs):
    r = in_g("/usr/bin/python3", "-c", GUEST_CLIENT, HOST, str(PORT + 1), str(runs), *map(str, sizes), timeout=600)
    lines = r.stdout.splitlines()
    check(lines == ["runs %d" % (runs * len(sizes))],
          "the Python client, sizes %s: %s %s" % (sizes, "\n".join(lines), r.stderr))


def check_both(scratch, sizes, runs, lanes=1):
    """Each client in `lanes` loops side by side, `runs` runs in all, each run a connection of its own."""
    loops = [threading.Thread(target=job, args=args) for _ in range(lanes)
             for job, args in ((check_nc, (scratch, sizes, runs // lanes)), (check_python, (sizes, runs // lanes)))]
    for loop in loops:
        loop.start()
    for loop in loops:
        loop.join()


def inside(tool, scratch):
    harness = make_namespaces(tool, scratch)
    sink = start_server("/usr/bin/python3", "-c", SINK, HOST, str(PORT))
    try:
        for stamps in ("1", "0"):
            in_g("sysctl", "-qw", "net.ipv4.tcp_timestamps=" + stamps)
            started = time.monotonic()
            check_both(scratch, EDGE_SIZES, EDGE_RUNS)
            print("edge sizes with timestamps %s: %.1f s" % (stamps, time.monotonic() - started), flush=True)
        started = time.monotonic()
        # A connection's speed is bound by the adapter's window and round trip, not by the processor.
        check_both(scratch, [LARGE], LARGE_RUNS, lanes=2)
        print("3 MiB, %d runs of each client: %.1f s" % (LARGE_RUNS, time.monotonic() - started), flush=True)
    finally:
        stop(harness, [sink])
    report("every upload closed at once arrived whole, and every answer came back")


if __name__ == "__main__":
    main(__file__, inside)
