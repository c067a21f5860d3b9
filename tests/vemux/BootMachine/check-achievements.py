#!/usr/bin/env python3
"""Boots the counting guest from its disc with the achievements service on, against the local
service: the log-in, the game's identification by the hash of its boot file, the session and the
unlock reach the service, and the token appears nowhere in the tool's output. A state saved over
PINE after the unlock holds the kit's progress as "Achievements.bin" and loads cleanly; an empty
or foreign member logs its warning and the state still loads; in hardcore mode the load asks for
confirmation.

Usage: check-achievements.py BOOTMACHINE FIXTURES LIFECYCLE_FIXTURES WORK_DIR
"""

import hashlib
import json
import shutil
import socket
import subprocess
import sys
import time
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "PINE"))
import pine_client as pine  # noqa: E402

boot_machine, fixtures, lifecycle, work = sys.argv[1:5]
fixtures, lifecycle, work = Path(fixtures), Path(lifecycle), Path(work)
server_script = Path(__file__).resolve().parents[1] / "Achievements" / "achievements_server.py"
TOKEN = "tok-5f1c9d2e8a"

shutil.rmtree(work, ignore_errors=True)
work.mkdir(parents=True)
scenario = {
    "login2": {"json": {"Success": True, "User": "player", "DisplayName": "Player One", "Token": TOKEN,
                        "Score": 10, "SoftcoreScore": 0, "Messages": 0, "Permissions": 1}},
    "gameid": {"json": {"Success": True, "GameID": 7001}},
    "patch": {"json": {"Success": True, "PatchData": {
        "ID": 7001, "Title": "Counting Game", "ConsoleID": 21, "ImageIcon": "/Images/000777.png",
        "RichPresencePatch": "Display:\nCounting @Number(0xH1000)\n\nFormat:Number\nFormatType=VALUE\n",
        "Achievements": [
            {"ID": 101, "MemAddr": "0xH1000>=42", "Title": "Forty-two", "Description": "Count to 42",
             "Points": 10, "Author": "a", "Modified": 1, "Created": 1, "BadgeName": "00101", "Flags": 3},
            {"ID": 102, "MemAddr": "0xH1000=0_0xH1000=1", "Title": "Never", "Description": "Never met",
             "Points": 25, "Author": "a", "Modified": 1, "Created": 1, "BadgeName": "00102", "Flags": 3}],
        "Leaderboards": [
            {"ID": 501, "Mem": "STA:0xH1000=100::CAN:0xH1000=0::SUB:0xH1000=150::VAL:0xH1000",
             "Format": "SCORE", "Title": "Highest count", "Description": "d", "Hidden": False}]}}},
    "startsession": {"json": {"Success": True, "Unlocks": [], "HardcoreUnlocks": [], "ServerNow": 1700000000}},
    "awardachievement": {"json": {"Success": True, "Score": 20, "SoftcoreScore": 0, "AchievementID": 101,
                                  "AchievementsRemaining": 1}},
    "images": {"00101": "#ff0000", "000777": "#00ff00"},
}
(work / "scenario.json").write_text(json.dumps(scenario))
log = work / "requests.log"
server = subprocess.Popen([sys.executable, str(server_script), str(work / "scenario.json"), str(log),
                           str(work / "port")])
try:
    deadline = time.time() + 20
    while not (work / "port").exists():
        if time.time() > deadline:
            sys.exit("the service did not start")
        time.sleep(0.05)
    url = "http://127.0.0.1:" + (work / "port").read_text()

    def requests(name):
        if not log.exists():
            return []
        entries = [json.loads(line) for line in log.read_text().splitlines()]
        return [e for e in entries if e["r"] == name]

    def free_port():
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            return s.getsockname()[1]

    base = [boot_machine, "--bios", str(lifecycle / "boot.rom"), "--iso", str(fixtures / "game.iso"),
            "--elf", str(fixtures / "counter.elf"), "--achievements-server", url,
            "--achievements-user", "player", "--achievements-token", TOKEN]
    states = work / "states"
    states.mkdir()
    port = free_port()
    with open(work / "output.txt", "wb") as output:
        # Deflated members, which Python's zipfile rewrites.
        machine = subprocess.Popen(base + ["--run-until-eof", "--pine", str(port), "--state-folder", str(states),
                                           "--state-compression", "1:3"],
                                   stdin=subprocess.PIPE, stdout=output, stderr=subprocess.STDOUT)
        deadline = time.time() + 90
        while not requests("awardachievement") and machine.poll() is None and time.time() < deadline:
            time.sleep(0.1)
        if requests("awardachievement"):
            with pine.Client(port) as client:
                client.save_state(3)
        machine.stdin.close()
        machine.wait(timeout=60)
    text = (work / "output.txt").read_bytes().decode(errors="replace")

    def run(extra):
        done = subprocess.run(base + extra, capture_output=True, timeout=120)
        return done.returncode, (done.stdout + done.stderr).decode(errors="replace")

    def with_member(source, target, content):
        with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, "w") as new:
            for item in old.infolist():
                new.writestr(item, content if item.filename == "Achievements.bin" else old.read(item.filename))

    elf = (fixtures / "counter.elf").read_bytes()
    expected_hash = hashlib.md5(b"SLUS_299.17" + elf[:0x4000000]).hexdigest()

    failures = []
    login = requests("login2")
    if len(login) != 1 or login[0]["form"].get("u") != "player":
        failures.append("log-in: %r" % login)
    games = requests("gameid")
    if not games or games[0]["form"].get("m") != expected_hash:
        failures.append("identification by %s: %r" % (expected_hash, games))
    if not requests("startsession"):
        failures.append("no session was started")
    awards = requests("awardachievement")
    if not awards or awards[0]["form"].get("a") != "101":
        failures.append("unlock: %r" % awards)
    if TOKEN in text:
        failures.append("the token is in the output")
    if "Hash for 'SLUS_299.17'" not in text or expected_hash not in text:
        failures.append("the hash is not logged")
    if machine.returncode != 0:
        failures.append("exit code %d" % machine.returncode)

    slots = sorted(states.glob("*.03.*"))
    member = b""
    if slots:
        member = subprocess.run(["bsdtar", "-xOf", str(slots[0]), "Achievements.bin"], capture_output=True).stdout
    if not member:
        failures.append("no progress in the saved state: %r" % slots)
    else:
        code, loaded = run(["--load-state", str(slots[0]), "--fields", "2"])
        if code != 0 or "cheevos" in loaded:
            failures.append("the saved state does not load cleanly (%d): %s" % (code, loaded[-2000:]))
        for name, content, warning in [("empty", b"", "State is missing cheevos data, resetting runtime"),
                                       ("foreign", b"\x5a" * len(member), "Failed to deserialize cheevos state (")]:
            altered = work / (name + ".kvs")
            with_member(slots[0], altered, content)
            code, loaded = run(["--load-state", str(altered), "--fields", "2"])
            if code != 0 or warning not in loaded:
                failures.append("the %s member (%d): %s" % (name, code, loaded[-2000:]))
        code, loaded = run(["--load-state", str(slots[0]), "--fields", "2", "--achievements-hardcore"])
        if code != 3 or "Confirmation required: Confirm Hardcore Mode: Loading state cannot be performed" not in loaded:
            failures.append("hardcore load (%d): %s" % (code, loaded[-2000:]))
        if TOKEN in loaded:
            failures.append("the token is in the output of a load")
    if failures:
        print(text[-4000:])
        sys.exit("\n".join(failures))
    print("the unlock reached the service and the saved progress")
finally:
    server.kill()
    server.wait()
