#!/usr/bin/env python3
"""Boots the counting guest from its disc with the achievements service on, against the local
service: the log-in, the game's identification by the hash of its boot file, the session and the
unlock reach the service, and the token appears nowhere in the tool's output.

Usage: check-achievements.py BOOTMACHINE FIXTURES LIFECYCLE_FIXTURES WORK_DIR
"""

import hashlib
import json
import shutil
import subprocess
import sys
import time
from pathlib import Path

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

    with open(work / "output.txt", "wb") as output:
        machine = subprocess.Popen(
            [boot_machine, "--bios", str(lifecycle / "boot.rom"), "--iso", str(fixtures / "game.iso"),
             "--elf", str(fixtures / "counter.elf"), "--run-until-eof", "--achievements-server", url,
             "--achievements-user", "player", "--achievements-token", TOKEN],
            stdin=subprocess.PIPE, stdout=output, stderr=subprocess.STDOUT)
        deadline = time.time() + 90
        while not requests("awardachievement") and machine.poll() is None and time.time() < deadline:
            time.sleep(0.1)
        machine.stdin.close()
        machine.wait(timeout=60)
    text = (work / "output.txt").read_bytes().decode(errors="replace")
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
    if failures:
        print(text[-4000:])
        sys.exit("\n".join(failures))
    print("the unlock reached the service")
finally:
    server.kill()
    server.wait()
