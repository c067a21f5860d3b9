#!/usr/bin/python3
"""BootMachine's window host: its options, folders, stop choices, signals, reset and full screen.

usage: check-window-host.py CASE BOOTMACHINE FIXTURES SCRATCH [WIDTHxHEIGHT]

CASE is one of:
  invocations  bad command lines and --game files, each refused with one line naming what was
               wrong (no display needed)
  exit         on an X server of its own at WIDTHxHEIGHT (default 1280x720), with $HOME a scratch
               folder and the data root its default: the ticking guest's disc boots on the fresh
               data root without the notice of an unbound controller, exited through the pause
               menu's "Exit And Save State" writes the resume state with the guest's picture, and
               "Reset Settings" then restores the defaults with its toast; the game list's resume
               prompt shows that picture as its preview. At 1280x720 only, as they do not depend
               on the size: the prompt's "Load State" goes on with the tick after the last one
               printed, and leaving the window over it with "Save State On Shutdown" off writes
               no state; nothing is left outside the data root and the temporary folder; "Exit
               Without Saving" writes no state
  signals      SIGINT over a running game and SIGTERM over the landing window end the window with
               status 0 and no cache folder, the SIGINT with "Save State On Shutdown" on writing the
               game's resume state; a run killed outright leaves its cache, which the next run
               removes
  settingsfile a first start writes the default bindings into the data root's settings file; a file
               that is garbage, text without settings, a folder or in a folder that cannot be
               written gives one line naming it, and the run the defaults; the file stays as it was
  fullscreen   under openbox, the interface's full-screen toggle puts the window into the
               window manager's full screen and out again, and the host's query follows it
A case that cannot run (no Xvfb, no openbox) fails.
"""
import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import zipfile

import numpy as np
from PIL import Image

_spec = importlib.util.spec_from_file_location(
    "window_ui", os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-window-ui.py"))
ui = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(ui)
check, fresh = ui.check, ui.fresh

TICK = re.compile(r"guest: tick (\d+)")


def plain(text):
    return re.sub(r"\x1b\[[0-9;]*m", "", text)


def window_command(tool, size, script, *arguments):
    return [tool, "--window", size, "--ui-script", script, "--ee-cpu", "recompiler", "--iop-cpu", "recompiler",
            *ui.shader_cache(tool), *arguments]


def write_script(folder, name, lines):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def run(command, display, cwd, env=None):
    """Runs to the end; (status, standard output and error without colours)."""
    env = dict(env or os.environ, DISPLAY=display)
    result = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True, timeout=240)
    return result.returncode, plain(result.stdout + result.stderr)


def ticks(log):
    return [int(number) for number in TICK.findall(log)]


# --- invocations ---------------------------------------------------------------------------------


def case_invocations(tool, fixtures, scratch):
    folder = fresh(scratch, "invocations")
    os.makedirs(os.path.join(folder, "a-folder"))
    for name, data in (("notes.txt", b"notes\n"), ("junk.iso", b"junk" * 600), ("junk.elf", b"junk\n"),
                       ("locked.iso", b"\0" * 2048)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    os.chmod(os.path.join(folder, "locked.iso"), 0)
    window = ["--window", "64x64", "--data-root", os.path.join(folder, "root")]
    cases = [
        (["--window", "1280*720"], 2, "--window wants WIDTHxHEIGHT, each from 1 to 16384 (such as 1280x720), "
                                      "not '1280*720'"),
        (["--window", "0x720"], 2, "--window wants WIDTHxHEIGHT"),
        (["--frobnicate"], 2, "unknown option '--frobnicate'"),
        (["game.iso"], 2, "unexpected argument 'game.iso'"),
        (["--window"], 2, "--window needs a value"),
        (["--bios", "--window", "64x64"], 2, "--bios needs a value"),
        (["--fields", "0", "--bios", "x"], 2, "--fields wants a count from 1 to 4294967295, not '0'"),
        (["--ee-cpu", "jit", "--bios", "x"], 2, "--ee-cpu wants interpreter or recompiler, not 'jit'"),
        (["--setting", "EmuCore=1", "--window", "64x64"], 2, "--setting wants SECTION/KEY=VALUE, not 'EmuCore=1'"),
        (["--ui-script", "script.txt"], 2, "--ui-script needs --window"),
        ([], 2, "nothing to run: give --bios FILE, --window WxH or --gs-dump FILE"),
        (window + ["--game", os.path.join(folder, "a-folder")], 1,
         "into the game list: it is a folder; --game takes one disc image or ELF file"),
        (window + ["--game", os.path.join(folder, "missing.iso")], 1, "into the game list: No such file or directory"),
        (window + ["--game", os.path.join(folder, "notes.txt")], 1, "into the game list: unknown format"),
        (window + ["--game", os.path.join(folder, "junk.iso")], 1,
         "into the game list: Unable to identify the ISO image type for 'junk.iso'"),
        (window + ["--game", os.path.join(folder, "junk.elf")], 1, "into the game list: not an ELF program: "),
        (window + ["--game", os.path.join(folder, "locked.iso")], 1, "into the game list: Permission denied"),
    ]
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    for arguments, status, message in cases:
        command = [tool, *arguments]
        # Root reads any file through its capabilities: the unreadable one is tried without them.
        if "locked.iso" in " ".join(arguments) and os.geteuid() == 0:
            without = "-dac_override,-dac_read_search"
            command = ["setpriv", f"--bounding-set={without}", f"--inh-caps={without}", *command]
        result = subprocess.run(command, cwd=folder, env=env, capture_output=True, text=True, timeout=60)
        lines = [line for line in plain(result.stderr).splitlines() if line.startswith(("BootMachine:", "cannot scan"))]
        told = lines[0] if lines else plain(result.stderr).strip()[-200:]
        print(f"  {' '.join(arguments)[-60:]:60} -> {result.returncode}: {told}")
        check(result.returncode == status and message in told and "usage:" not in result.stderr,
              f"{' '.join(arguments)} is refused with status {status} and '{message}'")
        if status == 2:
            check("Run 'BootMachine --help' for its options." in result.stderr, "the refusal points at --help")
    # Without --data-root the data root lies in the user's data folder, never in the working folder.
    homeless = {k: v for k, v in env.items() if k not in ("HOME", "XDG_DATA_HOME")}
    result = subprocess.run([tool, "--window", "64x64"], cwd=folder, env=homeless, capture_output=True, text=True,
                            timeout=60)
    check(result.returncode == 1 and "no data folder: neither $XDG_DATA_HOME nor $HOME names one; pass --data-root DIR"
          in result.stderr, f"without a home the window asks for --data-root (got {result.stderr.strip()[-200:]})")
    result = subprocess.run([tool, "--help"], capture_output=True, text=True, timeout=60)
    check(result.returncode == 0 and result.stdout.startswith("usage: BootMachine"), "--help prints the usage")


# --- exit ----------------------------------------------------------------------------------------

# From the main page: up wraps to "Close Game", which opens the exit page focused on "Exit Without
# Saving"; up once more is "Exit And Save State".
EXIT_PAGE = ["call OpenPauseMenu", "frames 10", "key UpArrow", "frames 3", "key Enter", "frames 10"]


def listing(folder, depth=1):
    """The names under a folder, `depth` levels deep."""
    names = set()
    for top, folders, files in os.walk(folder):
        level = top[len(folder):].count(os.sep)
        for name in folders + files:
            names.add(os.path.join(top, name))
        if level + 1 >= depth:
            folders.clear()
    return names


def toast_drawn(shot, width, height):
    """Whether the toast's box stands over the landing window's body, above the footer."""
    area = ui.pixels(Image.open(shot).convert("RGB"))
    band = area[int(height * 0.83):int(height * 0.92), width // 2 - width // 16:width // 2 + width // 16]
    return (~ui.near(band, ui.THEME_BACKGROUND, 3)).mean() > 0.5 and ui.text_pixels(band, 200).any()


def stamps(folder):
    """The files of a folder with their modification times; empty when there is no folder."""
    if not os.path.isdir(folder):
        return {}
    return {name: os.stat(os.path.join(folder, name)).st_mtime_ns for name in os.listdir(folder)}


def state_screenshot(path):
    """The picture a state archive holds as its screenshot, or None."""
    with zipfile.ZipFile(path) as archive:
        if "Screenshot.png" not in archive.namelist():
            return None
        with archive.open("Screenshot.png") as entry:
            return Image.open(entry).convert("RGB")


# The ticking guest's picture: the left half of its frame orange, the right half blue.
GUEST_LEFT, GUEST_RIGHT = (200, 60, 30), (30, 110, 210)


def shows_guest_picture(screenshot):
    """Whether a state's screenshot is the ticking guest's last frame: most of each half in its colour."""
    picture = ui.pixels(screenshot)
    half = picture.shape[1] // 2
    left, right = picture[:, :half], picture[:, half:]
    return ui.near(left, GUEST_LEFT, 8).mean() > 0.9 and ui.near(right, GUEST_RIGHT, 8).mean() > 0.9


def preview_shown(shot, screenshot, width, height):
    """Whether the resume prompt's preview in the shot is the screenshot: 250 units high, centred,
    and pixel by pixel of the screenshot's colours. What was compared, for the message."""
    picture = ui.pixels(screenshot)
    colours, counts = np.unique(picture.reshape(-1, 3), axis=0, return_counts=True)
    main = [colour for colour, count in zip(colours, counts) if count > picture.shape[0] * picture.shape[1] // 20]
    area = ui.pixels(Image.open(shot).convert("RGB"))
    mask = np.zeros(area.shape[:2], dtype=bool)
    for colour in main:
        mask |= ui.near(area, colour, 6)
    ys, xs = np.nonzero(mask)
    if not len(xs):
        return False, f"no pixel of the screenshot's colours {[tuple(c) for c in main]}"
    left, top, right, bottom = xs.min(), ys.min(), xs.max() + 1, ys.max() + 1
    expected = np.asarray(screenshot.resize((right - left, bottom - top), Image.NEAREST), dtype=np.int16)
    same = ui.near(area[top:bottom, left:right], expected, 8).mean()
    placed = abs((bottom - top) - 250 * height / 720) <= 2 and abs((left + right) / 2 - width / 2) <= 2
    return placed and same > 0.97, f"box ({left}, {top})-({right}, {bottom}), {same:.3f} of it as the screenshot"


def case_exit(tool, fixtures, scratch, display, size):
    width, height = (int(n) for n in size.split("x"))
    bios, elf = os.path.join(fixtures, "boot.rom"), os.path.join(fixtures, "ticker-guest.elf")
    folder = fresh(scratch, f"exit-{size}", [(os.path.join(fixtures, "game.iso"), "game.iso")])
    home, work = os.path.join(folder, "home"), os.path.join(folder, "work")
    os.makedirs(home)
    os.makedirs(work)
    env = {k: v for k, v in os.environ.items() if k != "XDG_DATA_HOME"}
    env["HOME"] = home
    root = os.path.join(home, ".local", "share", "vemux-bootmachine")
    states = os.path.join(root, "sstates")
    game = os.path.join(folder, "game.iso")
    shots = {name: os.path.join(folder, f"{name}-{size}.png") for name in ("exit-page", "reset-toast", "resume-prompt")}
    before = {"home": listing(home, 3), "work": listing(work, 3), "/": listing("/")}

    # The player's game, exited with its state; then the settings reset on the landing window.
    script = write_script(folder, "save.txt",
                          ["started", "frames 20"] + EXIT_PAGE +
                          ["key UpArrow", "frames 20", f"shot {shots['exit-page']}", "key Enter", "frames 30",
                           "call DoResetSettings", "frames 10", "key Enter", "frames 30",
                           f"shot {shots['reset-toast']}", "exit"])
    changed = {"EmuCore/EnableFastBoot": ("false", "true"), "EmuCore/Speedhacks/EECycleRate": ("2", "0"),
               "EmuCore/CPU/Recompiler/EnableVU1": ("false", "true")}
    options = []
    for key, (value, _) in changed.items():
        options += ["--setting", f"{key}={value}", "--print-setting", key]
    status, log = run(window_command(tool, size, script, "--bios", bios, "--iso", game, "--elf", elf, *options),
                      display, work, env)
    check(status == 0, f"the saving run ends with status 0 (got {status}: {log[-400:]})")
    saved_ticks = ticks(log)
    check(len(saved_ticks) > 2, f"the guest ticked before the exit (got {saved_ticks[-3:]})")
    resume = [name for name in os.listdir(states) if name.endswith(".resume.kvs")] if os.path.isdir(states) else []
    check(len(resume) == 1, f"Exit And Save State wrote the resume state into the data root (got {resume})")
    check("has no input bindings" not in log, "the fresh data root's first controller is bound, with no notice")
    screenshot = state_screenshot(os.path.join(states, resume[0])) if len(resume) == 1 else None
    check(screenshot is not None and shows_guest_picture(screenshot),
          "the resume state holds the guest's last frame as its screenshot")
    for key, (_, default) in changed.items():
        check(f"Setting {key}={default}\n" in log, f"Reset Settings restored {key} to {default}")
    check(toast_drawn(shots["reset-toast"], width, height), "the reset toast is drawn")
    check("Graphics API is not set to Automatic" not in log, "the boot warns of no renderer chosen by hand")
    check(os.listdir(os.path.join(root, "cache")) == [], "the run's cache folder is gone")
    check(os.path.isfile(os.path.join(root, "logs", "emulog.txt")), "the reset's file log lies in the data root")

    # The game list's resume prompt shows the state's screenshot. At 1280x720 its "Load State"
    # then boots from the state, whose guest goes on with the next tick, and the window is left over
    # the running game with "Save State On Shutdown" off: the state is not written again.
    prompt = ["frames 30", "key Enter", "frames 20", f"shot {shots['resume-prompt']}"]
    resuming = size == "1280x720"
    script = write_script(folder, "resume.txt", prompt + (["key Enter", "started", "frames 30"] if resuming else []) +
                          ["exit"])
    before_resume = stamps(states)
    status, log = run(window_command(tool, size, script, "--bios", bios, "--game", game, "--elf", elf,
                                     "--setting", "UI/FullscreenUIDefaultToGameList=true"), display, work, env)
    check(status == 0, f"the resume prompt's run ends with status 0 (got {status}: {log[-400:]})")
    if screenshot is not None:
        shown, what = preview_shown(shots["resume-prompt"], screenshot, width, height)
        check(shown, f"the resume prompt's preview is the state's screenshot ({what})")

    # What follows does not depend on the window's size.
    if not resuming:
        return

    resumed = ticks(log)
    check(resumed != [], f"the resumed game ticks (got {log[-400:]})")
    if saved_ticks and resumed:
        check(resumed[0] == saved_ticks[-1] + 1,
              f"the resumed guest goes on after tick {saved_ticks[-1]} (first tick {resumed[0]})")
    after_resume = stamps(states)
    check(after_resume == before_resume,
          f"leaving the window with Save State On Shutdown off wrote no state ({before_resume} -> {after_resume})")

    after = {"home": listing(home, 3), "work": listing(work, 3), "/": listing("/")}
    check(after["work"] == before["work"], f"nothing was written into the working folder ({after['work']})")
    new_in_home = {path for path in after["home"] - before["home"] if not path.startswith(root)}
    check(new_in_home <= {os.path.join(home, ".local"), os.path.join(home, ".local", "share"), root},
          f"nothing was written into the home folder outside the data root ({new_in_home})")
    check(after["/"] <= before["/"], f"nothing was written into the root folder ({after['/'] - before['/']})")

    # Exit Without Saving writes no resume state.
    shutil.rmtree(states)
    script = write_script(folder, "discard.txt", ["started", "frames 30"] + EXIT_PAGE + ["key Enter", "frames 30",
                                                                                         "exit"])
    status, log = run(window_command(tool, size, script, "--bios", bios, "--iso", game), display, work, env)
    check(status == 0 and "Serial: SLES-12345" in log, f"the discarding run boots and ends (got {status})")
    check(os.listdir(states) == [], f"Exit Without Saving wrote no state (got {os.listdir(states)})")


# --- signals -------------------------------------------------------------------------------------


def start(command, display, cwd):
    return subprocess.Popen(command, cwd=cwd, env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)


def read_until(process, marker):
    """Reads the output up to the line holding `marker`; the lines read."""
    lines = []
    for line in process.stdout:
        lines.append(plain(line))
        if marker in line:
            break
    return "".join(lines)


def case_signals(tool, fixtures, scratch, display):
    folder = fresh(scratch, "signals")
    root = os.path.join(folder, "root")
    caches = os.path.join(root, "cache")
    script = write_script(folder, "wait.txt", ["frames 1000000", "exit"])
    bios, iso = os.path.join(fixtures, "boot.rom"), os.path.join(fixtures, "game.iso")

    killed = start(window_command(tool, "320x240", script, "--data-root", root), display, folder)
    read_until(killed, "Window: 0x")
    killed.kill()
    killed.wait()
    check(os.listdir(caches) == [f"run-{killed.pid}"], f"a run killed outright leaves its cache ({os.listdir(caches)})")

    # Over the running game "Save State On Shutdown" is on: the end powers the machine down with its
    # resume state, as a front end's exit does.
    running = ["--bios", bios, "--iso", iso, "--setting", "EmuCore/SaveStateOnShutdown=true"]
    for signal_number, arguments, marker in ((signal.SIGINT, running, "Serial: SLES-12345"),
                                             (signal.SIGTERM, [], "Window: 0x")):
        name = signal.Signals(signal_number).name
        process = start(window_command(tool, "320x240", script, "--data-root", root, *arguments), display, folder)
        seen = read_until(process, marker)
        check(marker in seen, f"the {name} run shows its window")
        process.send_signal(signal_number)
        rest = plain(process.stdout.read())
        status = process.wait(timeout=120)
        check(status == 0, f"{name} ends the window with status 0 (got {status}: {rest[-300:]})")
        check("Main window:" in rest, f"{name} ends it as leaving the window does")
        check(os.listdir(caches) == [], f"no cache folder is left after {name} ({os.listdir(caches)})")
        if arguments:
            check("Main window: 0" in rest, f"{name} came over the running game, which the end shut down")
            resume = f"{ui.game_value(fixtures, 'serial')} ({ui.game_value(fixtures, 'crc')}).resume.kvs"
            saved = sorted(stamps(os.path.join(root, "sstates")))
            check(saved == [resume], f"{name} with Save State On Shutdown on wrote the resume state (got {saved})")


# --- settings file -------------------------------------------------------------------------------


def case_settingsfile(tool, fixtures, scratch, display):
    """A settings file that cannot serve gives one line and the defaults, and is left as it is."""
    script_lines = ["frames 3", "exit"]
    keys = ["Pad1/Up", "Hotkeys/InputRecToggleMode"]
    printed = [argument for key in keys for argument in ("--print-setting", key)]

    def start(root):
        folder = os.path.dirname(root)
        script = write_script(folder, "script.txt", script_lines)
        return run(window_command(tool, "320x200", script, "--data-root", root, *printed), display, folder)

    folder = fresh(scratch, "settingsfile")
    status, log = start(os.path.join(folder, "first"))
    defaults = [line for line in log.splitlines() if line.startswith("Setting ")]
    check(status == 0 and len(defaults) == 2 and "=Keyboard/" in defaults[0] and "=Keyboard/" in defaults[1],
          f"a first start writes the default bindings ({defaults})")

    def contents(path):
        return "a folder" if os.path.isdir(path) else open(path, "rb").read()

    def unwritable(path):
        # The first start's settings folder; root replaces files its permission bits forbid, but
        # not an immutable one.
        shutil.rmtree(os.path.dirname(path))
        shutil.copytree(os.path.join(folder, "first", "inis"), os.path.dirname(path))
        if os.geteuid() == 0:
            subprocess.run(["chattr", "+i", path], check=True)
        else:
            os.chmod(os.path.dirname(path), 0o555)

    def writable(path):
        if os.path.isfile(path) and os.geteuid() == 0:
            subprocess.run(["chattr", "-i", path], check=True)
        os.chmod(os.path.dirname(path), 0o755)

    cases = (
        ("garbage", lambda path: open(path, "wb").write(b"\xff\xfe\0garbage\x80\x81"), "holds no settings"),
        ("notes", lambda path: open(path, "w").write("shopping: milk\nnothing else\n"), "holds no settings"),
        ("folder", os.makedirs, "is not a file"),
        ("unwritable", unwritable, "cannot save the settings to"),
    )
    for name, make, told in cases:
        root = os.path.join(folder, name)
        path = os.path.join(root, "inis", "vemux.ini")
        os.makedirs(os.path.dirname(path))
        make(path)
        before = contents(path)
        try:
            status, log = start(root)
        finally:
            writable(path)
        lines = [line for line in log.splitlines() if line.startswith("BootMachine:")]
        print(f"  {name:12} -> {status}: {lines}")
        check(status == 0 and len(lines) == 1 and told in lines[0] and path in lines[0],
              f"{name}: the window starts and says once that the file {told}")
        check([line for line in log.splitlines() if line.startswith("Setting ")] == defaults,
              f"{name}: the run has the default bindings")
        check(contents(path) == before, f"{name}: the file is left as it was")


# --- fullscreen ----------------------------------------------------------------------------------


def case_fullscreen(tool, fixtures, scratch, display):
    folder = fresh(scratch, "fullscreen")
    env = dict(os.environ, DISPLAY=display)
    # Openbox runs its start-up command once it manages the screen.
    openbox = subprocess.Popen(["openbox", "--sm-disable", "--startup", "echo openbox-ready"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        check("openbox-ready" in read_until(openbox, "openbox-ready"), "openbox manages the screen")
        script = write_script(folder, "toggle.txt",
                              ["frames 30", "call DoToggleFullscreen", "fullscreen yes", "call DoToggleFullscreen",
                               "fullscreen no", "exit"])
        process = start(window_command(tool, "640x360", script, "--data-root", os.path.join(folder, "root")),
                        display, folder)
        window = read_until(process, "Window: 0x").split("Window: ")[-1].strip()
        # Every change of the window's state as the window manager makes it, until the window goes.
        spy = subprocess.Popen(["xprop", "-spy", "-id", window, "_NET_WM_STATE"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        rest = plain(process.stdout.read())
        status = process.wait(timeout=120)
        states = spy.communicate(timeout=30)[0].splitlines()
    finally:
        openbox.terminate()
        openbox.wait()
    check(status == 0, f"the window ends with status 0 (got {status}: {rest[-300:]})")
    answers = re.findall(r"Full screen: (yes|no)", rest)
    check(answers == ["yes", "no"], f"the host's query follows the window manager (got {answers})")
    full = [i for i, line in enumerate(states) if "_NET_WM_STATE_FULLSCREEN" in line]
    check(full != [], f"the window manager put _NET_WM_STATE_FULLSCREEN on the window ({states})")
    check(full != [] and any("FULLSCREEN" not in line for line in states[full[0] + 1:]),
          f"and took it off again ({states})")


def main():
    case, tool, fixtures, scratch = sys.argv[1:5]
    size = sys.argv[5] if len(sys.argv) > 5 else "1280x720"
    os.makedirs(scratch, exist_ok=True)
    if case == "invocations":
        case_invocations(tool, fixtures, scratch)
    else:
        ui.WIDTH, ui.HEIGHT = (int(n) for n in size.split("x"))
        with ui.Xvfb() as server:
            if case == "exit":
                case_exit(tool, fixtures, scratch, server.display, size)
            elif case == "signals":
                case_signals(tool, fixtures, scratch, server.display)
            elif case == "settingsfile":
                case_settingsfile(tool, fixtures, scratch, server.display)
            else:
                case_fullscreen(tool, fixtures, scratch, server.display)
    if ui.failures:
        sys.exit(f"{len(ui.failures)} window host checks failed")
    print(f"window host checks passed: {case}")


if __name__ == "__main__":
    main()
