#!/usr/bin/env python3
"""A local stand-in for the achievements web service, for tests.

Usage: achievements_server.py SCENARIO LOG PORT_FILE

Listens on 127.0.0.1 on a free port, writes the port to PORT_FILE once it accepts connections,
and answers:
  POST /dorequest.php   by the form's "r": the scenario's entry for that name, else its
                        "default" entry, else {"Success": true}
  GET  *.png            a solid-colour PNG made by ImageMagick; the colour is the scenario's
                        "images" entry for the file's stem (default "gray")
Every request is logged to LOG as one JSON line: method, path, the form (or query) and r.

A scenario entry is an object:
  "status"  HTTP status (200)
  "json"    the body, written as JSON
  "raw"     the body as text, written as it is (instead of "json")
  "size"    a body of this many 'x' bytes (instead of "json")
  "delay"   seconds to wait before answering
  "hold"    true: wait before answering until the test writes to the FIFO "release" beside the
            scenario file (made at start)
  "mode"    "close": close the connection without answering; "silent": never answer
  "board"   {"total": N, "own": RANK, "name": NAME}: a leaderboard of N entries ranked 1..N, the
            player NAME (default "player") at RANK, "names" {"RANK": NAME} for other entries; answers the page the form asks for ("o" offset, "c" count, or "u" for the
            entries around the player)
The scenario file is read again for every request, so a test may change it between requests.
"""

import ctypes
import json
import os
import signal
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "scripts" / "fixtures"))
from solid_png import solid_png as solid_png_of  # noqa: E402

SCENARIO, LOG, PORT_FILE = sys.argv[1:4]
RELEASE = Path(SCENARIO).with_name("release")
log_lock = threading.Lock()
png_cache = {}


def scenario():
    try:
        return json.loads(Path(SCENARIO).read_text())
    except (OSError, ValueError):
        return {}


def log(entry):
    with log_lock, open(LOG, "a") as f:
        f.write(json.dumps(entry) + "\n")


def board_page(board, form):
    total, own = int(board["total"]), int(board.get("own", 0))
    count = int(form.get("c", "10"))
    if "u" in form:
        first = max(0, min(own - 1 - count // 2, total - count))
    else:
        first = int(form.get("o", "0"))
    entries = []
    for index in range(first, min(first + count, total)):
        rank = index + 1
        name = board.get("names", {}).get(str(rank), "user%03d" % rank)
        entries.append({"User": board.get("name", "player") if rank == own else name, "Score": 100000 - rank,
                        "Rank": rank, "Index": rank, "DateSubmitted": 1700000000 + rank})
    return {"Success": True, "LeaderboardData": {"LBID": int(form.get("i", "0")), "GameID": 7001,
            "LBTitle": "Board", "LBDesc": "", "LBFormat": "SCORE", "LBMem": "", "LowerIsBetter": 0,
            "LBAuthor": "a", "LBCreated": "2023-01-01 00:00:00", "LBUpdated": "2023-01-01 00:00:00",
            "TotalEntries": total, "Entries": entries}}


def solid_png(colour):
    """A 64 x 64 picture of one colour: "#rrggbb" written here (fast, so that a loaded machine serves
    pictures in time), any other ImageMagick colour name by ImageMagick."""
    if colour not in png_cache:
        if len(colour) == 7 and colour.startswith("#"):
            png_cache[colour] = solid_png_of(64, 64, bytes.fromhex(colour[1:]))
        else:
            png_cache[colour] = subprocess.run(
                ["convert", "-size", "64x64", "xc:" + colour, "png:-"], check=True, capture_output=True
            ).stdout
    return png_cache[colour]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, entry, default_body):
        if entry.get("delay"):
            time.sleep(float(entry["delay"]))
        if entry.get("hold"):
            with open(RELEASE, "rb") as release:
                release.read(1)
        mode = entry.get("mode")
        if mode == "close":
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if mode == "silent":
            time.sleep(3600)
            return
        if "raw" in entry:
            body = entry["raw"].encode()
        elif "size" in entry:
            body = b"x" * int(entry["size"])
        elif "json" in entry:
            body = json.dumps(entry["json"]).encode()
        else:
            body = default_body
        self.send_response(int(entry.get("status", 200)))
        self.send_header("Content-Type", entry.get("type", "application/json"))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
        request = form.get("r", "")
        log({"method": "POST", "path": self.path, "r": request, "form": form})
        plan = scenario()
        entry = plan.get(request, plan.get("default", {}))
        if "board" in entry:
            entry = dict(entry, json=board_page(entry["board"], form))
        self.answer(entry, b'{"Success":true}')

    def do_GET(self):
        parsed = urllib.parse.urlparse(self.path)
        form = dict(urllib.parse.parse_qsl(parsed.query))
        log({"method": "GET", "path": parsed.path, "r": form.get("r", ""), "form": form})
        plan = scenario()
        stem = Path(urllib.parse.unquote(parsed.path)).stem
        entry = plan.get("image:" + stem, {})
        if parsed.path.endswith(".png"):
            colour = plan.get("images", {}).get(stem, "gray")
            entry = dict(entry)
            entry.setdefault("type", "image/png")
            self.answer(entry, solid_png(colour))
        else:
            self.answer(plan.get(form.get("r", ""), {"status": 404}), b"")


# The service ends with the program that started it, also when that program dies without stopping
# it (a stray service would hold the test runner's output pipe open).
ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
if os.getppid() == 1:
    sys.exit(0)

os.mkfifo(RELEASE)
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
Path(PORT_FILE + ".tmp").write_text(str(server.server_address[1]))
Path(PORT_FILE + ".tmp").rename(PORT_FILE)
server.serve_forever()
