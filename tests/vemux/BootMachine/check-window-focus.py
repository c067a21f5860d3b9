#!/usr/bin/python3
"""BootMachine's window walked with keys: after each pop-up closes, a focused item shows its
highlight and Return acts on it, at 1280x720 and 1920x1080, on an X server of its own (Xvfb, the
processor's Vulkan driver).

usage: check-window-focus.py CASE BOOTMACHINE FIXTURES SCRATCH

CASE is one of:
  landing   the About window closed with Escape and with its Close button: the first tile is
            focused and Return opens the game list; Right twice, from the script and as X key
            events, focuses the third tile, whose Return opens the settings
  gamelist  an entry's options, the game list settings, the resume prompt and the cover
            downloader closed: the first entry is focused and Return boots it
  pause     the save list opened from the pause menu closed: "Resume Game" is focused and
            Return resumes the game; a save slot's options closed: the first tile is focused
            and Return saves into slot 1
  settings  a choice pop-up, a value pop-up and a yes/no prompt closed over the settings: the
            page's first row (the theme) is focused and Return opens its choice, in which
            another theme is taken
Each shot is read back: the focused item's highlight is the one run of rows (or columns) across
the item's frame padding brighter than the background around it.
"""
import importlib.util
import os
import sys

import numpy as np
from PIL import Image

# The other window checks' X server, runs, live input, results and scratch folders serve here too.
# Loading them writes no byte code into the source tree.
sys.dont_write_bytecode = True
_spec = importlib.util.spec_from_file_location(
    "check_window_input", os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-window-input.py"))
window_input = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(window_input)
window_ui = window_input.window_ui
check, fresh, failures = window_ui.check, window_ui.fresh, window_ui.failures

SIZES = ((1280, 720), (1920, 1080))
# The highlight (BackgroundHighlight at alpha 0.7 over the Dark theme's background or pop-up
# background) is about 29 levels brighter than what is around it; the faint frame's border alone is not.
HIGHLIGHT_STEP = 15


def brighter_runs(profile, minimum):
    """The (first, last) index runs of a brightness profile at least HIGHLIGHT_STEP above its
    median (the background around the items) that are at least `minimum` long."""
    lit = profile >= np.median(profile) + HIGHLIGHT_STEP
    runs, start = [], None
    for i, on in enumerate(lit.tolist() + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            if i - start >= minimum:
                runs.append((start, i - 1))
            start = None
    return runs


def row_runs(image, x0, x1, y0, y1, minimum):
    """Highlighted runs of rows in a narrow strip down a list's frame padding (window pixels)."""
    strip = window_ui.pixels(image)[int(y0):int(y1), int(x0):int(x1)].mean(axis=-1)
    return [(int(y0) + a, int(y0) + b) for a, b in brighter_runs(np.median(strip, axis=1), minimum)]


def column_runs(image, x0, x1, y0, y1, minimum):
    """Highlighted runs of columns in a narrow band across a tile row's frame padding."""
    band = window_ui.pixels(image)[int(y0):int(y1), int(x0):int(x1)].mean(axis=-1)
    return [(int(x0) + a, int(x0) + b) for a, b in brighter_runs(np.median(band, axis=0), minimum)]


# Where each screen's focused item lies, as functions of the window size and the layout scale u
# (the 1280x720 layout fitted to the window). Each gives the highlighted runs of the shot and the
# span (first, last) the focused item's run must fall in.
def landing_tile(tile):
    def find(image, width, height, u):
        left = (width - 1090 * u) / 2
        top = 48 * u + (height - 48 * u - 34 * u - 320 * u) / 2
        runs = column_runs(image, 0, width, top + 6 * u, top + 24 * u, 200 * u)
        return runs, (left + 280 * u * tile - 4, left + 280 * u * tile + 250 * u + 4)
    return find


def popup_row(popup_width, padding):
    """A row of a pop-up `popup_width` units wide, centred, with `padding` units inside its edge."""
    def find(image, width, height, u):
        left = width / 2 - popup_width / 2 * u + padding * u
        # Rows are 46 units high, a title bar 41.
        runs = row_runs(image, left + 3 * u, left + 12 * u, 0, height - 34 * u, 44 * u)
        return runs, (0, height - 34 * u)
    return find


def first_entry(image, width, height, u):
    """The game list's first row, below the 48-unit heading."""
    runs = row_runs(image, 3 * u, 12 * u, 48 * u, height - 34 * u, 60 * u)
    return runs, (48 * u - 2, 48 * u + 70 * u + 2)


def resume_row(image, width, height, u):
    """The pause menu's first row, "Resume Game", in the menu's 10-unit margin."""
    runs = row_runs(image, 13 * u, 22 * u, 60 * u, height - 34 * u, 36 * u)
    return runs, (140 * u, 200 * u)


def first_save_tile(image, width, height, u):
    """The save list's first tile, 153 units from the left below the 48-unit title bar."""
    runs = column_runs(image, 0, width, 50 * u, 56 * u, 250 * u)
    return runs, (150 * u, 456 * u)


def first_setting(image, width, height, u):
    """The settings page's first row, below its heading, in the page's 12-unit margin."""
    runs = row_runs(image, 15 * u, 24 * u, 48 * u, height - 34 * u, 60 * u)
    return runs, (48 * u - 2, 48 * u + 120 * u)


def check_highlight(shot, width, height, finder, what):
    image = Image.open(shot).convert("RGB")
    check(image.size == (width, height), f"{what}: the shot is {width}x{height} (got {image.size})")
    u = min(width / 1280, height / 720)
    runs, (first, last) = finder(image, width, height, u)
    check(len(runs) == 1 and first <= runs[0][0] and runs[0][1] <= last,
          f"{what}: one highlighted item, within {first:.0f}..{last:.0f} (got {runs})")


def state_field(out, name):
    """The field's value in the last "State:" line."""
    lines = [line for line in out.splitlines() if line.startswith("State: ")]
    fields = dict(part.split("=", 1) for part in lines[-1].split(" osd=")[0].split()[1:] if "=" in part) if lines else {}
    return fields.get(name)


def game_options(fixtures, folder):
    """The options of a window over the one game in `folder`, shown as a list."""
    return ["--bios", os.path.join(fixtures, "boot.rom"), "--data-root", folder, "--game",
            os.path.join(folder, "game.iso"), "--setting", "UI/FullscreenUIDefaultToGameList=true", "--setting",
            "UI/DefaultFullscreenUIGameView=1"]


def key(name, frames=5):
    return [f"key {name}", f"frames {frames}"]


ABOUT_LINK = popup_row(1000, 30)
CHOICE_ROW = popup_row(600, 20)
SLOT_OPTION = popup_row(600, 8)
MESSAGE_BUTTON = popup_row(700, 20)
STARTED = ["started", "frames 5"]


def boots(out):
    return "Serial: SLES-12345" in out


def main_window(number):
    return lambda out: state_field(out, "window") == number


def light_theme(out):
    return "Setting UI/FullscreenUITheme=Light" in out


# Each row: the case, its name, the script that opens the pop-up, where its focused item lies (a
# shot is taken while it is open), the script that closes it, where the focused item lies after
# that, the script after Return, and what Return must have done (from the output and the last
# state line).
OPEN_ABOUT = ["frames 10"] + key("RightArrow") + key("F1", 20)
GAME_LIST = ["frames 30"] + key("DownArrow")
SETTINGS = ["frames 10", "call OpenGlobalSettings", "frames 10"]
# The pause menu's fourth row, "Save State", opens the save list.
SAVE_LIST = ["started", "frames 20", "call OpenPauseMenu", "frames 10"] + key("DownArrow") * 3 + key("Enter", 20)


def saved_slot_1(out):
    return "1" in (state_field(out, "states") or "").split(",")
ROWS = [
    ("landing", "About closed with Escape", OPEN_ABOUT, ABOUT_LINK, key("Escape", 30), landing_tile(0),
     ["frames 10", "state"], main_window("4")),
    ("landing", "About closed with its Close button", OPEN_ABOUT, ABOUT_LINK, key("DownArrow") * 4 + key("Enter", 30),
     landing_tile(0), ["frames 10", "state"], main_window("4")),
    ("landing", "Right twice", ["frames 10"] + key("RightArrow"), None, key("RightArrow", 30), landing_tile(2),
     ["frames 10", "state"], main_window("6")),
    ("gamelist", "an entry's options", GAME_LIST + key("F3", 20), CHOICE_ROW, key("Escape", 30), first_entry, STARTED,
     boots),
    ("gamelist", "the game list settings", GAME_LIST + key("F2", 20), None, key("Escape", 30), first_entry, STARTED,
     boots),
    # The game booted from the list and shut down with its resume state; Return on it again shows
    # the resume prompt, whose first row loads the state.
    ("gamelist", "the resume prompt", GAME_LIST + key("Enter") + STARTED + ["frames 20", "call ShutdownWithResumeState",
                                                                         "frames 30", "key Enter", "frames 20"],
     popup_row(800, 20), key("Escape", 30), first_entry, ["frames 20", "key Enter"] + STARTED,
     lambda out: out.splitlines().count("Serial: SLES-12345") == 2),
    ("gamelist", "the cover downloader", GAME_LIST + key("F4", 20), None, key("Escape", 30), first_entry, STARTED,
     boots),
    ("pause", "the save list", SAVE_LIST, None, key("Escape", 30), resume_row, ["frames 20", "state"],
     lambda out: main_window("0")(out) and state_field(out, "vm") == "Running"),
    # Its options are Save State, Delete Save and Close Menu; Return on the first tile saves into slot 1.
    ("pause", "a save slot's options", SAVE_LIST + key("F1", 20), SLOT_OPTION, key("DownArrow") * 2 + key("Enter", 30),
     first_save_tile, ["frames 20", "state"], saved_slot_1),
    ("settings", "a choice pop-up", SETTINGS + key("Enter", 20), CHOICE_ROW, key("Escape", 30), first_setting,
     key("DownArrow") + key("Enter", 20), light_theme),
    # The seventh row, "Background Opacity", opens a slider over an OK row.
    ("settings", "a value pop-up", SETTINGS + key("DownArrow") * 6 + key("Enter", 20), None,
     key("DownArrow") + key("Enter", 30), first_setting, key("DownArrow") + key("Enter", 20), light_theme),
    ("settings", "a yes/no prompt", SETTINGS + ["call DoResetSettings", "frames 20"], MESSAGE_BUTTON,
     key("Escape", 30), first_setting, key("DownArrow") + key("Enter", 20), light_theme),
]


def run_row(tool, fixtures, scratch, display, row, width, height):
    case, name, opening, open_finder, closing, finder, after, effect = row
    what = f"{name} at {width}x{height}"
    with_game = case in ("gamelist", "pause")
    folder = fresh(scratch, f"{name.replace(' ', '-').replace('/', '-')}-{width}",
                   [(os.path.join(fixtures, "game.iso"), "game.iso")] if with_game else [])
    options = ["--print-setting", "UI/FullscreenUITheme"]
    if with_game:
        options += game_options(fixtures, folder)
    if case == "pause":
        options += ["--iso", "game.iso"]
    opened, closed = os.path.join(folder, "open.png"), os.path.join(folder, "closed.png")
    script = opening + [f"shot {opened}"] + closing + [f"shot {closed}", "key Enter"] + after + ["exit"]
    window_ui.WIDTH, window_ui.HEIGHT = width, height
    status, out, err = window_ui.run(tool, display, folder, script, *options)
    check(status == 0, f"{what}: the window ends with status 0" + ("" if status == 0 else f" (got {status}: {err[-400:]})"))
    if open_finder:
        check_highlight(opened, width, height, open_finder, f"{what}, open")
    check_highlight(closed, width, height, finder, f"{what}, closed")
    acted = effect(out)
    check(acted, f"{what}: Return acts on the focused item" + ("" if acted else f" (got {out[-400:]})"))


def right_twice_by_x_events(tool, scratch, display, width, height):
    """Right pressed twice on the landing window as real X key events, a few frames apart, then
    Return."""
    what = f"Right twice as X key events at {width}x{height}"
    folder = fresh(scratch, f"x-events-{width}")
    shot = os.path.join(folder, "closed.png")
    window_input.WIDTH, window_input.HEIGHT = width, height
    window = window_input.Window(tool, display, folder, ["frames 10", "sync", "frames 5", "sync", "frames 30",
                                                         f"shot {shot}", "sync", "frames 10", "state", "exit"])
    for name in ("Right", "Right", "Return"):
        window.at_sync()
        window.key(name)
        window.go()
    opened = window.state()["window"]
    status, out, err = window.finish()
    check(status == 0, f"{what}: the window ends with status 0" + ("" if status == 0 else f" (got {status}: {err[-400:]})"))
    check_highlight(shot, width, height, landing_tile(2), what)
    check(opened == "6", f"{what}: Return opens the settings (got window {opened})")


def main():
    case, tool, fixtures, scratch = sys.argv[1:5]
    os.makedirs(scratch, exist_ok=True)
    # One server as large as the larger window.
    window_ui.WIDTH, window_ui.HEIGHT = SIZES[-1]
    with window_ui.Xvfb() as server:
        for row in ROWS:
            if row[0] == case:
                for width, height in SIZES:
                    run_row(tool, fixtures, scratch, server.display, row, width, height)
        if case == "landing":
            for width, height in SIZES:
                right_twice_by_x_events(tool, scratch, server.display, width, height)
    if failures:
        sys.exit(f"{len(failures)} focus checks failed")
    print(f"window focus checks passed: {case}")


if __name__ == "__main__":
    main()
