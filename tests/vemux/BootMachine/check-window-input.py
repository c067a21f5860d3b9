#!/usr/bin/python3
"""BootMachine's window driven by live input: real key, button and wheel events sent through XTest
and the window manager's messages, on an X server of its own (Xvfb, the processor's Vulkan driver).

usage: check-window-input.py CASE BOOTMACHINE FIXTURES SCRATCH

CASE is one of:
  navigate   arrow keys and Return walk from the landing window into the settings window and
             Escape back; a click on a landing tile opens it; the wheel scrolls a settings page;
             the window grown to 1920x1080 lays the interface out anew; closing the window
             through the window manager ends the run
  binding    "Set Input Binding" on the hotkey page, opened with a click, captures a chord of two
             keys and stores its text; the bound keys show as key caps on the page
  pause      with F2 bound to "OpenPauseMenu", pressing and letting go of F2 over a booted game
             opens the pause menu
  hotkeys    every hotkey of both tables, called pressed and released over one booted game,
             changes what it names and nothing else
  script     bad lines of the live-input script commands are reported before any window opens
The X server is started on a free display and stopped by its process id. A case that cannot run
(no Xvfb, no display) fails.
"""
import importlib.util
import os
import queue
import subprocess
import sys
import threading

import numpy as np
from PIL import Image
from Xlib import X, XK, display as xdisplay, protocol
from Xlib.ext import xtest

# The other window checks' X server, results and scratch folders serve here too. Loading them
# writes no byte code into the source tree.
sys.dont_write_bytecode = True
_spec = importlib.util.spec_from_file_location(
    "check_window_ui", os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-window-ui.py"))
window_ui = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(window_ui)
check, fresh, failures, game_value = window_ui.check, window_ui.fresh, window_ui.failures, window_ui.game_value

WIDTH, HEIGHT = window_ui.WIDTH, window_ui.HEIGHT
BIG_WIDTH, BIG_HEIGHT = 1920, 1080
# The Dark theme's background colour.
THEME_BACKGROUND = window_ui.THEME_BACKGROUND
# The colour the display guest fills its picture with.
GAME_COLOUR = (32, 144, 144)
# A line the program prints takes at most this long to come.
LINE_TIMEOUT = 120


def x_server():
    """An X server of the larger size; the window starts at the other checks' size and is grown in it."""
    window_ui.WIDTH, window_ui.HEIGHT = BIG_WIDTH, BIG_HEIGHT
    return window_ui.Xvfb()


class Window:
    """A running BootMachine window with its script, and what a user and a window manager send it.

    The script's `sync` lines are where the test acts: at each one it sends its events, then lets
    the script go on, which first waits for the window to take those events."""

    def __init__(self, tool, display, folder, script, *arguments):
        self.folder = folder
        script_path = os.path.join(folder, "ui-script.txt")
        with open(script_path, "w") as f:
            f.write("\n".join(script) + "\n")
        env = dict(os.environ, DISPLAY=display)
        # The guest runs on the recompilers, as the product's own settings choose, and waits for
        # the GS thread as the product's does, so that no frames pile up when it runs unlimited.
        cpus = ["--ee-cpu", "recompiler", "--iop-cpu", "recompiler", "--setting", "EmuCore/GS/VsyncQueueSize=2"]
        # Each case's settings file and folders lie beside its folder; a case's own --data-root
        # comes later and holds.
        cpus += ["--data-root", folder.rstrip(os.sep) + ".data"]
        self.stderr_path = os.path.join(folder, "stderr.txt")
        self.stderr_file = open(self.stderr_path, "w")
        self.process = subprocess.Popen(
            [tool, "--window", f"{WIDTH}x{HEIGHT}", "--ui-script", script_path, *cpus, *window_ui.shader_cache(tool),
             *arguments], cwd=folder,
            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr_file, text=True)
        self.lines = queue.Queue()
        self.out = []
        threading.Thread(target=self._read, daemon=True).start()
        self.x = xdisplay.Display(display)
        window_line = self.wait_for("Window: 0x")
        self.window = self.x.create_resource_object("window", int(window_line.split("0x")[1], 16))
        # What a window manager does for a new window: give it the keyboard focus.
        self.x.set_input_focus(self.window, X.RevertToParent, X.CurrentTime)
        self.x.sync()

    def _read(self):
        for line in self.process.stdout:
            self.out.append(line)
            self.lines.put(line)
        self.lines.put(None)

    def wait_for(self, start):
        """The next line of standard output starting with `start`."""
        while True:
            line = self.lines.get(timeout=LINE_TIMEOUT)
            if line is None:
                raise RuntimeError(f"the program ended before printing {start!r}: {self.stderr()[-600:]}")
            if line.startswith(start):
                return line.rstrip("\n")

    def at_sync(self):
        self.wait_for("Sync: waiting for input")

    def go(self):
        """Lets the script go on past its `sync` line, after every event sent so far."""
        self.x.sync()
        self.process.stdin.write("\n")
        self.process.stdin.flush()

    def state(self):
        """The fields of the next `state` line."""
        line = self.wait_for("State: ")[len("State: "):]
        fields, osd = line.split(" osd=", 1)
        state = dict(field.split("=", 1) for field in fields.split())
        state["osd"] = osd
        return state

    def keycode(self, name):
        return self.x.keysym_to_keycode(XK.string_to_keysym(name))

    def key_down(self, name):
        xtest.fake_input(self.x, X.KeyPress, self.keycode(name))

    def key_up(self, name):
        xtest.fake_input(self.x, X.KeyRelease, self.keycode(name))

    def key(self, name):
        self.key_down(name)
        self.key_up(name)

    def move(self, x, y):
        xtest.fake_input(self.x, X.MotionNotify, x=x, y=y)

    def click(self, x, y, button=1):
        self.move(x, y)
        xtest.fake_input(self.x, X.ButtonPress, button)
        xtest.fake_input(self.x, X.ButtonRelease, button)

    def wheel(self, x, y, steps, down=True):
        self.move(x, y)
        for _ in range(steps):
            self.click(x, y, 5 if down else 4)

    def resize(self, width, height):
        self.window.configure(width=width, height=height)

    def close(self):
        """The window manager's close request (WM_DELETE_WINDOW)."""
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=self.window, client_type=protocols, data=(32, [delete, 0, 0, 0, 0]))
        self.window.send_event(event, event_mask=X.NoEventMask)
        self.x.sync()

    def stderr(self):
        self.stderr_file.flush()
        with open(self.stderr_path) as f:
            return f.read()

    def finish(self, timeout=120):
        """(status, standard output, standard error) once the program has ended."""
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        while self.lines.get(timeout=LINE_TIMEOUT) is not None:
            pass
        self.x.close()
        err = self.stderr()
        self.stderr_file.close()
        out = "".join(self.out)
        with open(os.path.join(self.folder, "stdout.txt"), "w") as f:
            f.write(out)
        return status, out, err


def check_game_ended(status, out, err):
    check(status == 0 and "Serial: SLES-12345" in out,
          f"the game boots and the window ends (got {status}: {err[-400:]})")


def pixels(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.int16)


def differs(a, b, box):
    left, top, right, bottom = box
    return (np.abs(a[top:bottom, left:right] - b[top:bottom, left:right]).max(axis=-1) > 8).sum()


def case_navigate(tool, fixtures, scratch, display):
    folder = fresh(scratch, "navigate")
    shots = {name: os.path.join(folder, f"{name}.png") for name in
             ("landing", "settings", "clicked", "scrolled", "big-settings", "big-landing")}
    script = ["frames 10", f"shot {shots['landing']}", "state",
              "sync", "frames 10", f"shot {shots['settings']}", "state",
              "sync", "frames 10", "state",
              "sync", "frames 10", f"shot {shots['clicked']}", "state",
              "sync", "frames 10", f"shot {shots['scrolled']}",
              "sync", "frames 10", f"shot {shots['big-settings']}",
              "sync", "frames 10", f"shot {shots['big-landing']}", "state",
              "sync"]
    window = Window(tool, display, folder, script, "--bios", os.path.join(fixtures, "boot.rom"))
    windows = [window.state()["window"]]
    # The landing window's tiles: Game List, Start Game, Settings, Exit; the first has the focus.
    window.at_sync()
    for key in ("Right", "Right", "Return"):
        window.key(key)
    window.go()
    windows.append(window.state()["window"])
    window.at_sync()
    window.key("Escape")
    window.go()
    windows.append(window.state()["window"])
    window.at_sync()
    # The Settings tile, the third of four across the window.
    window.click(780, 330)
    window.go()
    windows.append(window.state()["window"])
    window.at_sync()
    window.wheel(WIDTH // 2, HEIGHT // 2, 6)
    window.go()
    window.at_sync()
    window.resize(BIG_WIDTH, BIG_HEIGHT)
    window.go()
    window.at_sync()
    window.key("Escape")
    window.go()
    windows.append(window.state()["window"])
    window.at_sync()
    window.close()
    window.go()
    status, out, err = window.finish()
    check(status == 0, f"the window ends with status 0 after the window manager's close (got {status}: {err[-400:]})")
    check("Main window: 1" in out, "the close came with the landing window shown")
    check(windows == ["1", "6", "1", "6", "1"],
          f"keys open the settings window and leave it, a click opens it again (main windows {windows})")

    clicked, scrolled = pixels(shots["clicked"]), pixels(shots["scrolled"])
    body = (0, 60, WIDTH, HEIGHT - 40)
    check(differs(clicked, scrolled, body) > 2000, "the wheel scrolls the settings page")
    # The page bar's icons stay put while the rows move up.
    check(differs(clicked, scrolled, (560, 5, WIDTH, 40)) < 50, "the page bar stays where it was")
    big_landing, big_settings = pixels(shots["big-landing"]), pixels(shots["big-settings"])
    check(big_landing.shape == (BIG_HEIGHT, BIG_WIDTH, 3), f"the grown window is shot whole (got {big_landing.shape})")
    # Laid out for the new size: the body is the theme's background far past where the small
    # window ended, and the hint bar's text runs along the new bottom edge.
    check(np.all(np.abs(big_landing[BIG_HEIGHT // 2, BIG_WIDTH - 20] - THEME_BACKGROUND) <= 1),
          "the grown landing window fills the new width")
    check((big_landing[BIG_HEIGHT - 35:BIG_HEIGHT - 5, BIG_WIDTH // 2:].min(axis=-1) > 150).sum() > 40,
          "the hint bar lies along the grown window's bottom")
    check(differs(big_landing, big_settings, (0, 90, BIG_WIDTH, BIG_HEIGHT - 60)) > 20000,
          "the settings window is drawn at the grown size")


# The hotkey page's row of "Open Pause Menu", the second of its "Navigation" heading.
PAUSE_MENU_ROW = (400, 161)


def case_binding(tool, fixtures, scratch, display):
    """The capture runs over a game paused by its menu, whose F2 opens that menu: F2 pressed for the
    new binding opens nothing."""
    folder = fresh(scratch, "binding", [(os.path.join(fixtures, "game.iso"), "game.iso")])
    page, capturing, bound = (os.path.join(folder, f"{name}.png") for name in ("page", "capturing", "bound"))
    script = ["started", "frames 10",
              "sync", "frames 10", "call OpenGlobalSettings", "frames 5",
              # ImGui takes one key change a frame: the eleven page steps need 22.
              "sync", "frames 40", f"shot {page}",
              "sync", "frames 10", f"shot {capturing}",
              "sync", "frames 10", f"shot {bound}", "state", "exit"]
    window = Window(tool, display, folder, script, "--bios", os.path.join(fixtures, "boot.rom"), "--iso", "game.iso",
                    "--setting", "Hotkeys/OpenPauseMenu=Keyboard/F2",
                    "--setting", "Hotkeys/ToggleFullscreen=Keyboard/F11",
                    "--setting", "Hotkeys/FrameAdvance=Keyboard/Left & Keyboard/Space",
                    "--setting", "Hotkeys/ToggleFrameLimit=Keyboard/F7",
                    "--print-setting", "Hotkeys/OpenPauseMenu")
    window.at_sync()
    window.key("F2")
    window.go()
    # From the interface page eleven pages right to the hotkeys.
    window.at_sync()
    for _ in range(11):
        window.key("Right")
    window.go()
    window.at_sync()
    window.click(*PAUSE_MENU_ROW)
    window.go()
    window.at_sync()
    window.key_down("Control_L")
    window.key_down("F2")
    window.key_up("F2")
    window.key_up("Control_L")
    window.go()
    state = window.state()
    status, out, err = window.finish()
    check_game_ended(status, out, err)
    check("Setting Hotkeys/OpenPauseMenu=Keyboard/Control & Keyboard/F2" in out,
          f"the captured chord is stored as binding text (got {out[-300:]})")
    # The next start reads the binding back from the settings file.
    again = Window(tool, display, folder, ["frames 5", "exit"], "--print-setting", "Hotkeys/OpenPauseMenu")
    status, out, err = again.finish()
    check(status == 0 and "Setting Hotkeys/OpenPauseMenu=Keyboard/Control & Keyboard/F2" in out,
          f"the captured chord is kept for the next start (got {status}: {out[-300:]})")
    check(state["window"] == "6" and state["vm"] == "Paused",
          f"F2 pressed for the capture opened no pause menu (window {state['window']}, machine {state['vm']})")
    # The capture pop-up dims the page; the stored chord shows on the row.
    page_pixels, capturing_pixels, bound_pixels = pixels(page), pixels(capturing), pixels(bound)
    check(differs(page_pixels, capturing_pixels, (400, 280, 880, 440)) > 5000, "the capture pop-up is shown")
    row = (900, PAUSE_MENU_ROW[1] - 15, WIDTH - 20, PAUSE_MENU_ROW[1] + 15)
    check(differs(page_pixels, bound_pixels, row) > 100, "the row shows the new binding")


def case_pause(tool, fixtures, scratch, display):
    """F2 opens the pause menu when let go; F4 asks before it shuts the machine down."""
    folder = fresh(scratch, "pause", [(os.path.join(fixtures, "game.iso"), "game.iso")])
    game, menu, confirm = (os.path.join(folder, f"{name}.png") for name in ("game", "menu", "confirm"))
    script = ["started", "frames 20", f"shot {game}", "state",
              "sync", "frames 10", "state",
              "sync", "frames 20", f"shot {menu}", "state",
              "sync", "frames 20", f"shot {confirm}", "state",
              "sync", "frames 40", "state", "sync"]
    window = Window(tool, display, folder, script, "--bios", os.path.join(fixtures, "boot.rom"), "--iso", "game.iso",
                    "--setting", "Hotkeys/OpenPauseMenu=Keyboard/F2", "--setting", "Hotkeys/ShutdownVM=Keyboard/F4")
    states = [window.state()]
    window.at_sync()
    window.key_down("F2")
    window.go()
    states.append(window.state())
    window.at_sync()
    window.key_up("F2")
    window.go()
    states.append(window.state())
    window.at_sync()
    window.key("F4")
    window.go()
    states.append(window.state())
    window.at_sync()
    window.key("Return")
    window.go()
    states.append(window.state())
    window.at_sync()
    window.close()
    window.go()
    status, out, err = window.finish()
    check_game_ended(status, out, err)
    seen = [(s["window"], s["vm"]) for s in states]
    check(seen[:3] == [("0", "Running"), ("0", "Running"), ("7", "Paused")],
          f"F2 opens the pause menu when it is let go, pausing the game (got {seen[:3]})")
    check(seen[3] == ("7", "Paused"), f"F4 asks first (got {seen[3]})")
    check(seen[4][1] == "None" and seen[4][0] == "1", f"Yes shuts the machine down (got {seen[4]})")
    game_pixels, menu_pixels, confirm_pixels = pixels(game), pixels(menu), pixels(confirm)
    check(differs(game_pixels, menu_pixels, (0, 0, WIDTH, HEIGHT)) > 50000, "the pause menu is drawn over the game")
    check(differs(menu_pixels, confirm_pixels, (340, 260, 940, 460)) > 5000, "the confirmation is drawn")


# Fields of the state line that move on their own: the guest's frame count while it runs, the
# newest on-screen message, and the save-state selector, which closes itself after a while.
VOLATILE = {"frames", "osd", "selector"}


def frames_are(offset):
    """The frame count is `offset` above the one the row started from."""
    return lambda before, after, saved: int(after["frames"]) == int(before["frames"]) + offset


def frames_of_save(slot):
    """The frame count is the one the machine had when the slot was saved."""
    return lambda before, after, saved: after["frames"] == saved.get(slot)


def osd_says(text):
    return lambda before, after, saved: text in after["osd"]


def more_files(count):
    """So many more files in the snapshots folder."""
    return lambda before, after, saved: int(after["snapshots"]) == int(before["snapshots"]) + count


def lower_frames(before, after, saved):
    return int(after["frames"]) < int(before["frames"])


# May change: a field the host decides (full screen needs a window manager to answer).
MAY = object()


def hotkey_rows():
    """(hotkey, changes once pressed, changes once let go, slot whose frame count to remember), in
    the order they run over one machine. A change is a value, a test of (before, after, saved frame
    counts) or MAY; every other field must stay as it was, the volatile ones aside."""
    none = {}
    rows = [
        ("ToggleFullscreen", none, {"fullscreen": MAY}),
        ("OpenPauseMenu", none, {"window": "7", "vm": "Paused"}),
        # Paused, the mode switches at once.
        ("InputRecToggleMode", none, {"recording": "record"}),
        ("InputRecToggleMode", none, {"recording": "replay"}),
        ("FrameAdvance", none, {"frames": frames_are(1), "window": "0"}),
        ("TogglePause", none, {"vm": "Running"}),
        ("OpenAchievementsList", none, none),
        ("OpenLeaderboardsList", none, none),
        ("ToggleFrameLimit", none, {"limiter": "Unlimited", "speed": "0.00"}),
        ("ToggleFrameLimit", none, {"limiter": "Nominal", "speed": "1.00"}),
        ("ToggleTurbo", none, {"limiter": "Turbo", "speed": "2.00"}),
        ("ToggleTurbo", none, {"limiter": "Nominal", "speed": "1.00"}),
        ("HoldTurbo", {"limiter": "Turbo", "speed": "2.00"}, {"limiter": "Nominal", "speed": "1.00"}),
        ("ToggleSlowMotion", none, {"limiter": "Slomo", "speed": "0.50"}),
        ("ToggleSlowMotion", none, {"limiter": "Nominal", "speed": "1.00"}),
        ("IncreaseSpeed", none, {"nominal": "1.10", "speed": "1.10", "osd": osd_says("Target speed set to 110%.")}),
        ("DecreaseSpeed", none, {"nominal": "1.00", "speed": "1.00", "osd": osd_says("Target speed set to 100%.")}),
        ("Mute", none, none),
        ("IncreaseVolume", none, none),
        ("DecreaseVolume", none, none),
        ("ToggleMouseLock", none, none),
        ("SwapMemCards", none, {"cards": "Mcd002.ps2|Mcd001.ps2"}),
        ("ReloadPatches", none, {"patches": "1"}),
        ("Screenshot", none, {"snapshots": more_files(1)}),
        # A GS dump comes with a picture of its first frame.
        ("GSDumpSingleFrame", none, {"snapshots": more_files(2)}),
        ("GSDumpMultiFrame", {"snapshots": more_files(2)}, none),
        ("ToggleOSD", none, {"osdpos": "0"}),
        ("ToggleOSD", none, {"osdpos": "1"}),
        ("CycleAspectRatio", none, {"aspect": "2"}),
        ("ToggleMipmapMode", none, {"mipmap": "0"}),
        ("CycleInterlaceMode", none, {"deinterlace": "1"}),
        ("CycleTVShader", none, {"tvshader": "1"}),
        ("CycleBlendingAccuracy", none, {"blending": "2"}),
        ("ToggleTextureDumping", none, {"dumping": "1"}),
        ("ToggleTextureReplacements", none, {"replacements": "1"}),
        ("ReloadTextureReplacements", none, {"osd": osd_says("Reloading texture replacements")}),
        ("IncreaseUpscaleMultiplier", none, {"upscale": "2"}),
        ("DecreaseUpscaleMultiplier", none, {"upscale": "1"}),
        ("ToggleVideoCapture", none, {"capture": "true", "videos": "1"}),
        ("ToggleVideoCapture", none, {"capture": "false"}),
        ("ToggleSoftwareRendering", none, {"renderer": "13"}),
        ("ToggleSoftwareRendering", none, {"renderer": "14"}),
        # The states are saved and loaded with the machine paused, one field apart, so that each
        # load brings back its save's frame count.
        ("TogglePause", none, {"vm": "Paused"}),
        ("PreviousSaveStateSlot", none, {"slot": "10"}),
        ("NextSaveStateSlot", none, {"slot": "1"}),
        ("SaveStateToSlot", none, {"states": "1"}, "first"),
        ("FrameAdvance", none, {"frames": frames_are(1)}),
        ("SaveStateToSlot", none, {"states": "1,1b"}, "second"),
        ("FrameAdvance", none, {"frames": frames_are(1)}),
        ("LoadStateFromSlot", none, {"frames": frames_of_save("second")}),
        ("LoadBackupStateFromSlot", none, {"frames": frames_of_save("first")}),
        ("SaveStateAndSelectNextSlot", none, {"slot": "2"}),
        ("SelectNextSlotAndSaveState", none, {"slot": "3", "states": "1,1b,3"}),
    ]
    # Saving over a slot's state keeps the earlier one as its backup.
    slots, backups = {1, 3}, {1}
    for slot in range(1, 11):
        if slot in slots:
            backups.add(slot)
        slots.add(slot)
        listed = ",".join(f"{n},{n}b" if n in backups else str(n) for n in sorted(slots))
        rows.append((f"SaveStateToSlot{slot}", none, {"states": listed}, slot))
        rows.append(("FrameAdvance", none, {"frames": frames_are(1)}))
    for slot in range(1, 11):
        rows.append((f"LoadStateFromSlot{slot}", none, {"frames": frames_of_save(slot)}))
    rows += [
        # The reset ends the running program: its patches go, and the settings apply to the
        # machine again, in place of what the graphics hotkeys changed.
        ("ResetVM", none, {"frames": lower_frames, "patches": "0", "crc": "00000000", "aspect": "1", "mipmap": "1",
                           "deinterlace": "0", "tvshader": "0", "blending": "1", "dumping": "0", "replacements": "0"}),
        # Without a machine there is no game, so no slot of its states, and the selector starts over.
        ("ShutdownVM", none, {"vm": "None", "window": "1", "states": "-", "slot": "1"}),
    ]
    return rows


def case_hotkeys(tool, fixtures, scratch, display):
    """Every hotkey's handler, called as the input layer calls it, over one booted game."""
    folder = fresh(scratch, "hotkeys", [(os.path.join(fixtures, "game.iso"), "game.iso")])
    serial = game_value(fixtures, "serial")
    rows = hotkey_rows()
    script = ["started", "call UpdateEmuFolders", "frames 20", "state", "sync"]
    for row in rows:
        script += [f"hotkey {row[0]} 1", "frames 3", "state", f"hotkey {row[0]} 0", "frames 10", "state"]
    script += ["exit"]
    window = Window(tool, display, folder, script, "--bios", os.path.join(fixtures, "boot.rom"), "--iso", "game.iso",
                    "--elf", os.path.join(fixtures, "display-guest.elf"), "--data-root", folder,
                    "--setting", "UI/ConfirmShutdown=false")
    before = window.state()
    # A patch of the running game, which the machine has not loaded yet.
    patches = os.path.join(folder, "patches")
    os.makedirs(patches, exist_ok=True)
    window.at_sync()
    with open(os.path.join(patches, f"{serial}_{before['crc']}.pnach"), "w") as f:
        f.write("patch=0,EE,00300000,word,00000001\n")
    window.go()
    saved = {}
    for row in rows:
        hotkey, on_press, on_release = row[:3]
        pressed = window.state()
        released = window.state()
        for what, old, new, expected in (("pressed", before, pressed, on_press),
                                         ("let go", pressed, released, on_release)):
            changed = {k for k in new if new[k] != old.get(k)} - VOLATILE
            wrong = []
            for field, want in expected.items():
                if want is MAY:
                    changed.discard(field)
                elif callable(want):
                    if not want(old, new, saved):
                        wrong.append(f"{field}={new[field]} (was {old[field]})")
                elif new[field] != want:
                    wrong.append(f"{field}={new[field]} (wanted {want}, was {old[field]})")
                changed.discard(field)
            check(not wrong and not changed,
                  f"{hotkey} {what}: " + ("; ".join(wrong + [f"{k} {old.get(k)} -> {new[k]}" for k in sorted(changed)])
                                          or "changes what it names"))
        if len(row) > 3:
            saved[row[3]] = released["frames"]
        before = released
    status, out, err = window.finish()
    check_game_ended(status, out, err)
    # The pictures are of what the game shows.
    snaps = os.path.join(folder, "snaps")
    pictures = [os.path.join(snaps, name) for name in os.listdir(snaps) if name.endswith(".png")]
    check(len(pictures) == 3 and all(np.all(np.abs(pixels(p)[200, 300] - GAME_COLOUR) <= 2) for p in pictures),
          f"the screenshots show the game's picture ({pictures})")
    log = out + err
    for name in ("Toggle Mute", "Increase Volume", "Decrease Volume", "Toggle Mouse Lock"):
        check(log.count(f'Hotkey "{name}" does nothing here') == 1, f"{name} says once that it does nothing here")


def case_script(tool, scratch):
    window_ui.check_bad_scripts(tool, scratch, (
        (["hotkey NoSuchHotkey 1"], "unknown hotkey 'NoSuchHotkey'"),
        (["hotkey OpenPauseMenu 2"], "bad key state '2'"),
        (["frames 2", "hotkey OpenPauseMenu"], "'hotkey' takes 2 arguments"),
        (["sync now"], "'sync' takes 0 arguments"),
        (["state all"], "'state' takes 0 arguments")))


def case_defaults(tool, fixtures, scratch, display):
    """A first start writes the default hotkeys: Shift+R, pressed live with no binding made,
    switches the input recording from replaying to recording. The game is paused first, so that the
    switch takes effect at once rather than at the recording's next frame."""
    folder = fresh(scratch, "defaults", [(os.path.join(fixtures, "game.iso"), "game.iso")])
    script = ["started", "frames 10", "hotkey TogglePause 1", "hotkey TogglePause 0", "frames 10", "state", "sync",
              "frames 20", "state", "exit"]
    window = Window(tool, display, folder, script, "--bios", os.path.join(fixtures, "boot.rom"), "--iso", "game.iso",
                    "--setting", "UI/ConfirmShutdown=false", "--print-setting", "Hotkeys/InputRecToggleMode")
    before = window.state()
    window.at_sync()
    window.key_down("Shift_L")
    window.key("r")
    window.key_up("Shift_L")
    window.go()
    after = window.state()
    status, out, err = window.finish()
    check_game_ended(status, out, err)
    check("Setting Hotkeys/InputRecToggleMode=Keyboard/Shift & Keyboard/R" in out,
          f"the first start binds Shift+R (got {out[-300:]})")
    check(before["recording"] == "replay" and after["recording"] == "record",
          f"Shift+R switches replay to record (got {before['recording']} -> {after['recording']})")


def main():
    case, tool, fixtures, scratch = sys.argv[1:5]
    os.makedirs(scratch, exist_ok=True)
    if case == "script":
        case_script(tool, scratch)
    else:
        cases = {"navigate": case_navigate, "binding": case_binding, "pause": case_pause, "hotkeys": case_hotkeys,
                 "defaults": case_defaults}
        with x_server() as server:
            cases[case](tool, fixtures, scratch, server.display)
    if failures:
        sys.exit(f"{len(failures)} window input checks failed")
    print("window input checks passed")


if __name__ == "__main__":
    main()
