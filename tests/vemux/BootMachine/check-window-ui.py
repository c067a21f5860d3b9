#!/usr/bin/python3
"""BootMachine's window mode on an X server of its own (Xvfb, the processor's Vulkan driver).

usage: check-window-ui.py CASE BOOTMACHINE FIXTURES SCRATCH [ACHIEVEMENT_FIXTURES]

CASE is one of:
  browse      the file browser opened through machine control, walked with keys to the disc,
              which boots; the shot holds the browser pop-up
  boots       an ISO, the same image as a CHD and an ELF chosen in the browser boot and print
              their identity; a boot without a BIOS shows a notice and stays on the landing window
  background  the custom background, drawn under the tint its opacity gives
  home        the landing window's regions, a game's settings window's page bar, and a disc started
              from the landing window through Start Game and Start File
  states      the pause menu over the booted game, the save list's red and blue previews of states
              another tool wrote, and a running game paused from the menu, saved into a slot and
              loaded back
  gamelist    the game list window opened by default on three scanned games, one with a cover in
              one colour; a game started from its tile; started again with its resume state there,
              the resume prompt loads it
  theme       another theme picked on the interface settings page colours the settings window at once
              and is kept in the base settings
  controllers the controller page walked with keys: port 2 set to a DualShock 2 and saved into an
              existing input profile
  login       the achievements log-in window: typed text in the user-name field, the password
              masked (two of one length look the same), Login blue once both fields hold text
  settings    "Mute All Sound" switched on and "Extra" chosen for VU1 with keys alone; the base
              settings hold them after exit
  script      bad script lines are reported with their line number before any window opens
  achievements  (needs ACHIEVEMENT_FIXTURES) the counting guest's disc against the local
              achievements service: an unlock's notification on screen; the achievements window's badges in their state's colour in
              bucket order and its progress bar's filled part; a leaderboard's rows with text and
              the player's own row in yellow
The X server is started on a free display and stopped by its process id. A case that cannot run
(no Xvfb, no display) fails.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

import numpy as np
from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 1280, 720
# The Dark theme's popup background and its alpha.
POPUP_BACKGROUND = 33
POPUP_ALPHA = 0.949
# The Dark theme's background colour, the landing window's body.
THEME_BACKGROUND = (33, 33, 33)

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        failures.append(what)


# Each frame the window presents reaches Xvfb as one image request, read into a buffer of its size:
# kept in malloc's heap rather than in a mapping of its own, the buffer is not faulted in and
# cleared anew for every frame (at 1920x1080 that took over half of Xvfb's processor time).
XVFB_MALLOC = "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456"


class Xvfb:
    """An X server of the check's own. It keeps running as it is between windows (-noreset): a server
    that resets once its last client leaves refuses a window that connects during the reset."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        tunables = ":".join(filter(None, (os.environ.get("GLIBC_TUNABLES"), XVFB_MALLOC)))
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset", "-screen", "0",
             f"{WIDTH}x{HEIGHT}x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, GLIBC_TUNABLES=tunables))
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                byte = pipe.read(1)
                if not byte:
                    break
                number += byte
        if not number.strip():
            self.process.kill()
            sys.exit("FAILED: Xvfb did not start")
        self.display = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        os.kill(self.process.pid, signal.SIGTERM)
        self.process.wait()


def shader_cache(tool):
    """--cache-from the shader cache made beside the tool (make-window-shader-cache.py), when there is one:
    the run then compiles only the shaders it lacks."""
    cache = os.path.join(os.path.dirname(tool), "window-shader-cache")
    return ["--cache-from", cache] if os.path.isdir(cache) else []


def run(tool, display, folder, script, *arguments):
    """Runs the window with the script in `folder`; (status, standard output, standard error)."""
    script_path = os.path.join(folder, "ui-script.txt")
    with open(script_path, "w") as f:
        f.write("\n".join(script) + "\n")
    env = dict(os.environ, DISPLAY=display)
    # The guest runs on the recompilers, which the product's own settings choose: the checks are of
    # the interface, and on the interpreters its frames take several times the processor time.
    cpus = ["--ee-cpu", "recompiler", "--iop-cpu", "recompiler"]
    # The emulator's folders lie beside the case's folder, so that its file browser shows only the
    # case's files; a case's own --data-root comes later and holds.
    data_root = ["--data-root", folder.rstrip(os.sep) + ".data"]
    result = subprocess.run([tool, "--window", f"{WIDTH}x{HEIGHT}", "--ui-script", script_path, *cpus, *data_root,
                             *shader_cache(tool), *arguments],
                            cwd=folder, env=env, capture_output=True, text=True, timeout=240)
    return result.returncode, result.stdout, result.stderr


def fresh(scratch, name, files=()):
    folder = os.path.join(scratch, name)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(folder + ".data", ignore_errors=True)
    os.makedirs(folder)
    for source, target in files:
        shutil.copy(source, os.path.join(folder, target))
    return folder


def pixels(image):
    """The image as rows of (R, G, B) in a signed type, so that differences do not wrap."""
    return np.asarray(image, dtype=np.int16)


def cropped(image, box):
    """The pixels of the (left, top, right, bottom) box of an image inside it."""
    left, top, right, bottom = box
    return pixels(image)[top:bottom, left:right]


def near(actual, expected, tolerance=1):
    """Whether a pixel, or each pixel of an array of them, is within `tolerance` of `expected` per channel."""
    return np.all(np.abs(np.asarray(actual, dtype=np.int16) - expected) <= tolerance, axis=-1)


def text_pixels(area, threshold):
    """Which pixels of an array are lighter than `threshold` in every channel."""
    # Channel by channel: a reduction over the short last axis takes several times as long.
    return np.logical_and.reduce([area[..., channel] > threshold for channel in range(area.shape[-1])])


MASK_SIZE = 24


def glyph_mask(lit):
    """A lit-pixel array cropped to its lit box and scaled to MASK_SIZE square, as booleans."""
    ys, xs = np.nonzero(lit)
    crop = lit[ys.min():ys.max() + 1, xs.min():xs.max() + 1].astype(np.uint8) * 255
    return np.asarray(Image.fromarray(crop).resize((MASK_SIZE, MASK_SIZE), Image.BILINEAR)) > 127


_replacement_mask = None


def replacement_glyph_mask(tool):
    """The replacement glyph as the text font draws it, large."""
    global _replacement_mask
    if _replacement_mask is None:
        build = os.path.join(os.path.dirname(tool), "..", "..", "..")
        font = ImageFont.truetype(os.path.join(build, "vemux-gsrunner", "resources", "fonts", "Roboto-Regular.ttf"), 96)
        picture = Image.new("L", (160, 160))
        ImageDraw.Draw(picture).text((20, 10), "\ufffd", font=font, fill=255)
        _replacement_mask = glyph_mask(np.asarray(picture) > 127)
    return _replacement_mask


def lit_shapes(lit, min_size=8, max_size=80):
    """The connected shapes of lit pixels whose box is glyph-sized, as (top, left, mask) of their box,
    in the order of their first pixel row by row. Found as the runs of lit pixels along the rows, joined
    where runs of neighbouring rows overlap."""
    edges = np.diff(np.pad(lit, ((0, 0), (1, 1))).astype(np.int8), axis=1)
    rows, starts = np.nonzero(edges == 1)
    ends = np.nonzero(edges == -1)[1]
    rows, starts, ends = rows.tolist(), starts.tolist(), ends.tolist()
    parent = list(range(len(rows)))

    def root(run):
        while parent[run] != run:
            parent[run] = parent[parent[run]]
            run = parent[run]
        return run

    # Each row's runs against the row above's, both in order along the row.
    above, current = (0, 0), 0
    for run in range(len(rows) + 1):
        if run == len(rows) or rows[run] != rows[current]:
            first, last = above
            if first < last and rows[first] == rows[current] - 1:
                a, b = first, current
                while a < last and b < run:
                    if starts[a] < ends[b] and starts[b] < ends[a]:
                        ra, rb = root(a), root(b)
                        if ra != rb:
                            parent[max(ra, rb)] = min(ra, rb)
                    if ends[a] < ends[b]:
                        a += 1
                    else:
                        b += 1
            above, current = (current, run), run

    shapes = {}
    for run in range(len(rows)):
        shapes.setdefault(root(run), []).append(run)
    found = []
    for runs in shapes.values():
        top, bottom = rows[runs[0]], rows[runs[-1]] + 1
        left, right = min(starts[r] for r in runs), max(ends[r] for r in runs)
        if min_size <= bottom - top <= max_size and min_size <= right - left <= max_size:
            mask = np.zeros((bottom - top, right - left), dtype=bool)
            for r in runs:
                mask[rows[r] - top, starts[r] - left:ends[r] - left] = True
            found.append((top, left, mask))
    return found


def replacement_glyphs(tool, image, box=None, threshold=150):
    """Where the replacement glyph is drawn in the (left, top, right, bottom) box of an image, as
    (x, y) of the glyphs found: lit shapes matching its drawn form."""
    left, top = (box[0], box[1]) if box else (0, 0)
    area = cropped(image, box) if box else pixels(image)
    reference = replacement_glyph_mask(tool)
    found = []
    for y, x, mask in lit_shapes(text_pixels(area, threshold)):
        # The glyph is a diamond about as wide as high.
        if not 0.7 <= mask.shape[1] / mask.shape[0] <= 1.3:
            continue
        shape = glyph_mask(mask)
        overlap = (shape & reference).sum() / (shape | reference).sum()
        if overlap > 0.75:
            found.append((left + x, top + y))
    return found


# Opens the browser, walks from "<Parent Directory>" down to the one file and takes it.
BROWSE_AND_BOOT = ["call DoStartFile", "frames 10", "key DownArrow", "frames 5", "key Enter", "started", "frames 10"]


def case_browse(tool, fixtures, scratch, display):
    folder = fresh(scratch, "browse", [(os.path.join(fixtures, "game.iso"), "game.iso")])
    shot = os.path.join(folder, "browser.png")
    status, out, err = run(tool, display, folder,
                           ["call DoStartFile", "frames 10", f"shot {shot}", "key DownArrow", "frames 5",
                            "key Enter", "started", "frames 10", "exit"],
                           "--bios", os.path.join(fixtures, "boot.rom"))
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-400:]})")
    check("Window: 0x" in out, "the window id is printed")
    check("Serial: SLES-12345" in out, "the disc chosen in the browser booted")
    check("Main window: 0" in out, "the interface is on main window 0 with the game running")
    image = Image.open(shot).convert("RGB")
    # Outside the pop-up the dimmed screen; inside, a box of the popup background over it.
    outside = image.getpixel((20, HEIGHT // 2))
    expected = round(POPUP_BACKGROUND * POPUP_ALPHA + outside[0] * (1 - POPUP_ALPHA))
    # Below the landing window's tiles, where only its plain body lies under the pop-up.
    area = pixels(image)
    box = area[[560, 600, 640], 200:1100:50]
    check(near(box, (expected,) * 3).all(), f"the pop-up's body is the popup background {expected}")
    # Item rows (the current folder in the disabled grey, "<Parent Directory>", "game.iso") hold
    # text pixels.
    for top in (55, 100, 145):
        row = area[top + 10:top + 35, 160:400]
        check(text_pixels(row, 150).any(), f"the row at {top} holds text")


def case_boots(tool, fixtures, scratch, display):
    bios = os.path.join(fixtures, "boot.rom")
    iso = os.path.join(fixtures, "game.iso")
    chd_folder = fresh(scratch, "chd")
    padded = os.path.join(scratch, "padded.iso")
    shutil.copy(iso, padded)
    if os.path.getsize(padded) < 1 << 20:
        os.truncate(padded, 1 << 20)
    made = subprocess.run(["chdman", "createcd", "-f", "-i", padded, "-o", os.path.join(chd_folder, "game.chd")],
                          capture_output=True, text=True)
    check(made.returncode == 0, "chdman makes the CHD: " + made.stderr[-200:])

    for name, folder in (("ISO", fresh(scratch, "iso", [(iso, "game.iso")])), ("CHD", chd_folder)):
        status, out, err = run(tool, display, folder, BROWSE_AND_BOOT + ["exit"], "--bios", bios)
        check(status == 0 and "Serial: SLES-12345" in out and "Version: 1.02" in out,
              f"the {name} chosen in the browser boots and the VM manager reads its serial")

    folder = fresh(scratch, "elf", [(os.path.join(fixtures, "guest.elf"), "guest.elf")])
    status, out, err = run(tool, display, folder, BROWSE_AND_BOOT + ["exit"], "--bios", bios)
    # An executable has no disc: the VM manager names it by its file title.
    check(status == 0 and "Serial: guest\n" in out and "Main window: 0" in out,
          "the ELF chosen in the browser boots under its file title")

    folder = fresh(scratch, "no-bios")
    shot = os.path.join(folder, "startup-error.png")
    status, out, err = run(tool, display, folder, ["call DoStartBIOS", "frames 40", f"shot {shot}", "exit"])
    check(status == 0 and "Serial:" not in out, "without a BIOS nothing boots")
    check("Main window: 1" in out, "the failed boot returns to the landing window")
    image = Image.open(shot).convert("RGB")
    centre = image.getpixel((WIDTH // 2, HEIGHT // 2))
    check(centre != (0, 0, 0), "the notice is drawn over the landing window")


def bright_columns(image, x0, x1, y0, y1, threshold=120):
    """Runs of columns in the box holding pixels brighter than `threshold`, as (first, last)."""
    runs = []
    lit_columns = (pixels(image)[y0:y1, x0:x1].max(axis=-1) > threshold).any(axis=0)
    for x, lit in enumerate(lit_columns.tolist(), x0):
        if lit and runs and runs[-1][1] >= x - 4:
            runs[-1] = (runs[-1][0], x)
        elif lit:
            runs.append((x, x))
    return runs


def case_home(tool, fixtures, scratch, display):
    folder = fresh(scratch, "home", [(os.path.join(fixtures, "game.iso"), "game.iso")])
    landing = os.path.join(folder, "landing.png")
    settings = os.path.join(folder, "settings.png")
    status, out, err = run(tool, display, folder,
                           ["frames 10", f"shot {landing}", "call OpenGameSettings SLES-12345 ABCD", "frames 10",
                            f"shot {settings}", "call ShowLandingWindow", "frames 5",
                            # Start Game, then its first tile (Start File), then the disc in the browser.
                            "key RightArrow", "frames 5", "key Enter", "frames 10", "key Enter", "frames 10",
                            "key DownArrow", "frames 5", "key Enter", "started", "frames 10", "exit"],
                           "--bios", os.path.join(fixtures, "boot.rom"))
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-400:]})")
    check("Serial: SLES-12345" in out and "Main window: 0" in out,
          "the disc started from the landing window through Start File boots")

    image = Image.open(landing).convert("RGB")
    area = pixels(image)
    heading_text = text_pixels(area[5:43, 0:WIDTH:2], 200).sum()
    hint_text = text_pixels(area[690:716, 0:WIDTH:2], 150).sum()
    check(heading_text > 20, "the heading strip holds text")
    check(hint_text > 20, "the hint bar holds text")
    # The prompt glyphs are key caps taller than any letter: F1, F11, the two arrows, Space, Enter
    # and Esc give 7 frames, each holding its label.
    edges = []
    tall_columns = text_pixels(area[690:716], 150).sum(axis=0) >= 13
    for x, tall in enumerate(tall_columns.tolist()):
        if tall:
            if edges and edges[-1][1] == x - 1:
                edges[-1] = (edges[-1][0], x)
            else:
                edges.append((x, x))
    check(len(edges) == 14, f"the hint bar draws 7 key-cap prompt glyphs (got edges {edges})")
    if len(edges) == 14:
        inside = area[692:714, edges[-2][1] + 2:edges[-1][0] - 1]
        check(text_pixels(inside, 150).sum() > 10, "the Esc key cap holds its label")
    for centre in (220, 500, 780, 1060):
        icon = area[260:360:4, centre - 60:centre + 60:4]
        check((~near(icon, THEME_BACKGROUND, 3)).sum() > 50, f"the tile icon at x {centre} is drawn")
    body = [(640, 120), (40, 120), (1240, 600), (640, 620), (360, 360), (920, 360)]
    check(all(near(image.getpixel(p), THEME_BACKGROUND) for p in body),
          "the body outside the tiles is the theme's background colour")

    # The game's page bar: one icon per page (Summary, Emulation, Patches, Cheats, Graphics,
    # On-Screen Display, Audio, Memory Card), right-aligned after the title.
    image = Image.open(settings).convert("RGB")
    icons = bright_columns(image, 400, WIDTH, 8, 40)
    check(len(icons) == 8, f"the page bar of a game's settings holds 8 icons (got {icons})")
    missing = replacement_glyphs(tool, image, (400, 0, WIDTH, 48))
    check(not missing, f"each icon of the page bar is a glyph of its own, not the replacement glyph (at {missing})")


def case_hdd(tool, fixtures, scratch, display):
    """Creates a 40 GB image from the network and hard disk page with keys alone."""
    folder = fresh(scratch, "hdd")
    # Settings, seven pages right to Network & HDD; the enabled rows are "Enable Network Adapter",
    # "Enable HDD" and "HDD Image Selection"; its list is None, Browse..., Create New...; the
    # first size is 40 GB.
    script = ["frames 10", "call OpenGlobalSettings", "frames 5"]
    script += ["key RightArrow", "frames 3"] * 7
    script += ["frames 10", "key DownArrow", "frames 3", "key DownArrow", "frames 10", "key Enter", "frames 10",
               "key DownArrow", "frames 3", "key DownArrow", "frames 5", "key Enter", "frames 10", "key Enter",
               "frames 60", "exit"]
    status, out, err = run(tool, display, folder, script, "--setting", "DEV9/Hdd/HddEnable=true",
                           "--print-setting", "DEV9/Hdd/HddFile", "--data-root", folder)
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-400:]})")
    image = os.path.join(folder, "DEV9hdd_40GB_LBA28.raw")
    check(f"Setting DEV9/Hdd/HddFile={image}" in out, f"HddFile names the new image (got {out[-300:]})")
    check(os.path.isfile(image) and os.path.getsize(image) == 40 << 30, "the 40 GB image is written")
    check(os.path.isfile(image) and os.stat(image).st_blocks * 512 < 2 << 20, "the image is sparse")


def case_controllers(tool, fixtures, scratch, display):
    """Sets port 2's controller type and saves the controller settings into profile "p1"."""
    folder = fresh(scratch, "controllers")
    profiles = os.path.join(folder, "inputprofiles")
    os.makedirs(profiles)
    with open(os.path.join(profiles, "p1.ini"), "w") as f:
        f.write("[Old]\nkey = value\n")
    # Settings, ten pages right to Controllers. Above port 2's type row: the three profile rows,
    # five input-source rows, two multitap rows, then port 1's type row, automatic mapping, 28
    # bindings, 16 macro headings and 6 settings rows.
    script = ["frames 10", "call OpenGlobalSettings", "frames 5"]
    script += ["key RightArrow", "frames 3"] * 10
    script += ["frames 10"] + ["key DownArrow", "frames 2"] * 62
    script += ["frames 5", "key Enter", "frames 10", "key DownArrow", "frames 3", "key Enter", "frames 10"]
    # The closed choice puts the focus back on the page's first row, "Load Profile"; one row down is
    # "Save Profile", whose choice lists "Create New..." and then "p1".
    script += ["key DownArrow", "frames 3", "key Enter", "frames 10", "key DownArrow", "frames 3", "key Enter",
               "frames 10", "exit"]
    status, out, err = run(tool, display, folder, script, "--print-setting", "Pad2/Type", "--data-root", folder)
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-400:]})")
    check("Setting Pad2/Type=DualShock2" in out, f"the base layer holds port 2's type (got {out[-300:]})")
    with open(os.path.join(profiles, "p1.ini")) as f:
        profile = f.read()
    check("[Pad2]" in profile and "Type = DualShock2" in profile.split("[Pad2]", 1)[-1].split("[", 1)[0],
          f"the profile holds port 2's type (got {profile[:300]!r})")
    check("[Old]" not in profile, "the profile's old content is replaced")


def case_settings(tool, fixtures, scratch, display):
    """Switches a sound setting and chooses a clamping mode with keys alone."""
    folder = fresh(scratch, "settings")
    # Settings, five pages right to Audio, whose third row is "Mute All Sound"; seven more to
    # Advanced (advanced settings shown), whose 22nd row is "VU1 Clamping Mode"; its pop-up lists
    # None, Normal (Default), Extra, Extra + Preserve Sign, with the first focused.
    script = ["frames 10", "call OpenGlobalSettings", "frames 5"]
    script += ["key RightArrow", "frames 3"] * 5
    script += ["frames 10"] + ["key DownArrow", "frames 3"] * 2 + ["key Enter", "frames 10"]
    script += ["key RightArrow", "frames 3"] * 7
    script += ["frames 10"] + ["key DownArrow", "frames 3"] * 21 + ["key Enter", "frames 10"]
    script += ["key DownArrow", "frames 3"] * 2 + ["key Enter", "frames 10", "exit"]
    keys = ["SPU2/Output/OutputMuted", "EmuCore/CPU/Recompiler/vu1SignOverflow",
            "EmuCore/CPU/Recompiler/vu1ExtraOverflow", "EmuCore/CPU/Recompiler/vu1Overflow"]
    printed = [argument for key in keys for argument in ("--print-setting", key)]
    status, out, err = run(tool, display, folder, script, "--setting", "UI/ShowAdvancedSettings=true", *printed,
                           "--data-root", folder)
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-400:]})")
    # The base layer's file keeps switches as true and false.
    for key, value in zip(keys, ("true", "false", "true", "true")):
        check(f"Setting {key}={value}" in out, f"{key} is {value} (got {out[-400:]})")
    # The next start reads them back from the settings file.
    status, out, err = run(tool, display, folder, ["frames 5", "exit"], *printed, "--data-root", folder)
    for key, value in zip(keys, ("true", "false", "true", "true")):
        check(status == 0 and f"Setting {key}={value}" in out, f"{key} is kept as {value} (got {out[-400:]})")


MAKE_FOREIGN_STATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ImGui", "make-foreign-state.py")
# The pause menu dims the game with the theme's background at this alpha.
MENU_DIM_ALPHA = 200 / 255


def game_value(fixtures, key):
    with open(os.path.join(fixtures, "game.txt")) as f:
        return dict(line.strip().split("=", 1) for line in f if "=" in line)[key]


def state_name(fixtures, slot):
    return f"{game_value(fixtures, 'serial')} ({game_value(fixtures, 'crc')}).{slot:02d}.kvs"


def box(image, centre, half=10):
    return cropped(image, (centre[0] - half, centre[1] - half, centre[0] + half, centre[1] + half))


def top_left(area):
    """The top left pixel of an array of pixels, as the image gives it."""
    return tuple(area[0, 0].tolist())


def case_states(tool, fixtures, scratch, display):
    bios = os.path.join(fixtures, "boot.rom")
    folder = fresh(scratch, "states", [(os.path.join(fixtures, "game.iso"), "game.iso")])
    states = os.path.join(folder, "states")
    os.makedirs(states)
    for slot, kind in ((1, "red"), (3, "blue")):
        subprocess.run([sys.executable, MAKE_FOREIGN_STATE, os.path.join(states, state_name(fixtures, slot)), kind],
                       check=True)
    before, menu, tiles = (os.path.join(folder, name) for name in ("before.png", "menu.png", "tiles.png"))
    status, out, err = run(tool, display, folder,
                           ["started", "frames 20", f"shot {before}", "call OpenPauseMenu", "frames 10", f"shot {menu}",
                            "key Escape", "frames 5", "call OpenSaveStateList", "frames 10", f"shot {tiles}", "exit"],
                           "--bios", bios, "--iso", "game.iso", "--state-folder", states)
    check(status == 0 and "Serial: SLES-12345" in out, f"the game boots (got {status}: {err[-400:]})")

    # The menu: its panel's button rows hold text over the dimmed game; away from the panel and the
    # game's title lines the window is the earlier picture under the dim.
    before_image = Image.open(before).convert("RGB")
    image = Image.open(menu).convert("RGB")
    area = pixels(image)
    rows = [top for top in range(180, 670, 46) if text_pixels(area[top:top + 40:2, 20:400:2], 150).any()]
    check(len(rows) >= 9, f"the menu's button rows hold text (rows with text at {rows})")
    outside = (slice(200, 680, 20), slice(560, 1260, 20))
    # np.round, like round, takes halves to the even neighbour.
    under_dim = np.round(33 * MENU_DIM_ALPHA + pixels(before_image)[outside] * (1 - MENU_DIM_ALPHA))
    dimmed = near(area[outside], under_dim, 2).all()
    check(dimmed, "outside the panel the window is the earlier picture under the theme's dim")

    # The save list, three tiles a row beside the scroll bar: slot 1 red, slot 2 empty (the
    # placeholder), slot 3 blue.
    image = Image.open(tiles).convert("RGB")
    centres = [(303 + 320 * i, 160) for i in range(3)]
    red, empty, blue = (box(image, c) for c in centres)
    is_red = lambda p: (p[..., 0] > 200) & (p[..., 1] < 40) & (p[..., 2] < 40)
    is_blue = lambda p: (p[..., 2] > 200) & (p[..., 0] < 40) & (p[..., 1] < 40)
    check(is_red(red).all(), f"slot 1's preview is red (got {top_left(red)})")
    check(is_blue(blue).all(), f"slot 3's preview is blue (got {top_left(blue)})")
    check(not (is_red(empty) | is_blue(empty)).any(), f"slot 2's box holds neither (got {top_left(empty)})")

    # Paused from the menu, saved into slot 1 (replacing the foreign state) and loaded back. Each
    # `state` line waits for the save or load the key before it started.
    saved = os.path.join(states, state_name(fixtures, 1))
    os.remove(saved)
    status, out, err = run(tool, display, folder,
                           ["started", "frames 20", "call OpenPauseMenu", "frames 10",
                            "key DownArrow", "frames 3", "key DownArrow", "frames 3", "key DownArrow", "frames 3",
                            "key Enter", "frames 10", "key Enter", "frames 20", "state",
                            "call OpenPauseMenu", "frames 10", "key DownArrow", "frames 3", "key DownArrow",
                            "frames 3", "key Enter", "frames 10", "key Enter", "frames 20", "state", "exit"],
                           "--bios", bios, "--iso", "game.iso", "--state-folder", states)
    check(status == 0 and "Main window: 0" in out, f"the game runs on after the load (got {status}: {err[-400:]})")
    check(os.path.isfile(saved), "the menu's save list wrote slot 1")
    log = out + err
    saved_at = log.find("Saved state to slot 1.")
    check(saved_at >= 0, "the machine reports the save into slot 1")
    check(log.find("  Loading GS", saved_at) > saved_at, "the load list loaded the state back after the save")


def two_colour_png(path, left, right):
    subprocess.run(["convert", "-size", f"{WIDTH // 2}x{HEIGHT}", f"xc:rgb{left}", "-size",
                    f"{WIDTH // 2}x{HEIGHT}", f"xc:rgb{right}", "+append", path], check=True)


def case_background(tool, fixtures, scratch, display):
    left, right = (200, 50, 20), (20, 100, 200)
    folder = fresh(scratch, "background")
    png = os.path.join(folder, "background.png")
    two_colour_png(png, left, right)
    gif = os.path.join(folder, "background.gif")
    subprocess.run(["convert", png, gif], check=True)

    def halves(shot):
        image = Image.open(shot).convert("RGB")
        # Above the landing window's tiles, below its heading.
        return image.getpixel((WIDTH // 4, 120)), image.getpixel((3 * WIDTH // 4, 120))

    def show(path, opacity, *extra):
        shot = os.path.join(folder, f"shot-{opacity}-{os.path.basename(path)}-{len(extra)}.png")
        status, out, err = run(tool, display, folder, ["frames 10", f"shot {shot}", "exit"],
                               "--setting", f"UI/FSUIBackgroundPath={path}",
                               "--setting", f"UI/FSUIBackgroundOpacity={opacity}",
                               "--setting", "UI/FSUIBackgroundMode=stretch", *extra)
        check(status == 0, f"the window with the background at {opacity} ends with status 0")
        return halves(shot), out + err

    for opacity in (50, 100, 300):
        alpha = int(min(opacity, 100) * 2.55) / 255.0
        (shown_left, shown_right), _ = show(png, opacity)
        for colour, shown in ((left, shown_left), (right, shown_right)):
            expected = tuple(round(c * alpha) for c in colour)
            check(near(shown, expected), f"at opacity {opacity} {colour} is drawn as {expected} (got {shown})")

    (shown_left, shown_right), log = show(gif, 100)
    check("GIF files aren't supported as backgrounds" in log, "a GIF background logs the warning")
    check(near(shown_left, THEME_BACKGROUND) and near(shown_right, THEME_BACKGROUND),
          f"a GIF background draws nothing over the landing window's body (got {shown_left}, {shown_right})")

    (shown_left, shown_right), _ = show(png, 100, "--bios", os.path.join(fixtures, "boot.rom"),
                                        "--iso", os.path.join(fixtures, "game.iso"))
    check(not near(shown_left, left, 8) and not near(shown_right, right, 8),
          "nothing of the background is drawn while a machine is live")


COVER_COLOUR = (230, 40, 160)


def is_cover(p):
    return near(p, COVER_COLOUR, 6)


def case_gamelist(tool, fixtures, scratch, display):
    iso, elf = os.path.join(fixtures, "game.iso"), os.path.join(fixtures, "guest.elf")
    folder = fresh(scratch, "gamelist", [(iso, "game.iso"), (iso, "covered.iso"), (elf, "guest.elf")])
    covers, states = os.path.join(folder, "covers"), os.path.join(folder, "states")
    os.makedirs(covers)
    os.makedirs(states)
    subprocess.run(["convert", "-size", "206x274", f"xc:rgb{COVER_COLOUR}", os.path.join(covers, "covered.png")],
                   check=True)
    # By file title: covered.iso, game.iso, guest.elf, left to right in the first row.
    options = ["--bios", os.path.join(fixtures, "boot.rom"), "--data-root", folder, "--state-folder", states,
               "--setting", "UI/FullscreenUIDefaultToGameList=true", "--setting", "UI/FullscreenUIGameSort=3"]
    for name in ("covered.iso", "game.iso", "guest.elf"):
        options += ["--game", os.path.join(folder, name)]
    grid = os.path.join(folder, "grid.png")
    status, out, err = run(tool, display, folder,
                           ["frames 30", f"shot {grid}", "key RightArrow", "frames 5", "key Enter", "started",
                            "frames 20", "call ShutdownWithResumeState", "frames 10", "exit"], *options)
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-400:]})")
    check("Serial: SLES-12345" in out, "the game chosen in the grid boots")
    check(len(os.listdir(states)) == 1, f"the shutdown wrote the resume state (got {os.listdir(states)})")

    # Tiles 256 pixels apart below the 48-pixel heading; each cover box 206 x 274 at (15, 58) of
    # its tile, the title strip below it.
    area = pixels(Image.open(grid).convert("RGB"))
    covered = area[80:320:8, 30:206:8]
    check(is_cover(covered).all(), f"the covered game's box holds its cover (got {top_left(covered)})")
    plain = area[80:320:4, 256 + 30:256 + 206:4]
    check(not is_cover(plain).any(), "the other game's box holds nothing of that colour")
    check((~near(plain, THEME_BACKGROUND, 3)).sum() > 100, "the other game's box holds its type icon")
    for tile in range(3):
        strip = area[340:362, 256 * tile + 15:256 * tile + 221]
        check(text_pixels(strip, 150).any(), f"the title strip of tile {tile} holds text")

    log = os.path.join(folder, "resume.txt")
    status, out, err = run(tool, display, folder,
                           ["frames 30", "key RightArrow", "frames 5", "key Enter", "frames 20", f"shot {log}.png",
                            "key Enter", "started", "frames 20", "exit"], *options)
    check(status == 0 and "Serial: SLES-12345" in out, f"the game boots again (got {status}: {err[-400:]})")
    centre = pixels(Image.open(log + ".png").convert("RGB"))[360, 300:980:20]
    check((~near(centre, THEME_BACKGROUND, 3)).sum() > 10, "the resume prompt is drawn")
    check("  Loading GS" in out + err, "Load State boots from the resume state")


# The Light theme's background colour.
LIGHT_BACKGROUND = (200, 200, 200)


def case_theme(tool, fixtures, scratch, display):
    """The theme row is the interface page's first; Light follows Dark in its list."""
    folder = fresh(scratch, "theme")
    before = os.path.join(folder, "before.png")
    after = os.path.join(folder, "after.png")
    status, out, err = run(tool, display, folder,
                           ["frames 10", "call OpenGlobalSettings", "frames 10", f"shot {before}", "key Enter",
                            "frames 10", "key DownArrow", "frames 5", "key Enter", "frames 20", f"shot {after}",
                            "exit"],
                           "--print-setting", "UI/FullscreenUITheme")
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-400:]})")
    # The page panel's right padding, beside the rows.
    point = (WIDTH - 4, HEIGHT // 2)
    shown_before = Image.open(before).convert("RGB").getpixel(point)
    shown_after = Image.open(after).convert("RGB").getpixel(point)
    check(near(shown_before, THEME_BACKGROUND), f"the settings window opens in the Dark theme (got {shown_before})")
    check(near(shown_after, LIGHT_BACKGROUND), f"the settings window is drawn in the Light theme (got {shown_after})")
    check("Setting UI/FullscreenUITheme=Light" in out, f"the base settings hold the theme (got {out[-300:]})")


# The log-in window's field frames (0.2 grey) and Login button colours.
FIELD = (51, 51, 51)
BLUE = (51, 128, 230)


def field_rows(image):
    """The vertical extents of the log-in window's two fields, down the window's middle."""
    runs, start = [], None
    column = near(pixels(image)[:, WIDTH // 2], FIELD, 2)
    for y, inside in enumerate(column.tolist()):
        if inside and start is None:
            start = y
        elif not inside and start is not None:
            if y - start > 10:
                runs.append((start, y))
            start = None
    return runs


def region(image, box):
    return image.crop(box).tobytes()


def case_login(tool, fixtures, scratch, display):
    folder = fresh(scratch, "login")
    empty = os.path.join(folder, "empty.png")
    open_window = ["frames 10", "call OpenAchievementsLoginWindow", "frames 10"]
    status, _, err = run(tool, display, folder, open_window + [f"shot {empty}", "exit"])
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-400:]})")
    image = Image.open(empty).convert("RGB")
    fields = field_rows(image)
    check(len(fields) == 2, f"the window shows two fields (got {fields})")
    if len(fields) != 2:
        return
    (user_top, user_bottom), (password_top, password_bottom) = fields
    user_y, password_y = (user_top + user_bottom) // 2, (password_top + password_bottom) // 2
    # The fields' left part, where the text starts, and the Login button's middle below them.
    user_box = (WIDTH // 2 - 170, user_top + 4, WIDTH // 2 - 20, user_bottom - 4)
    password_box = (WIDTH // 2 - 170, password_top + 4, WIDTH // 2 - 20, password_bottom - 4)
    button_box = (WIDTH // 2 - 150, password_bottom + 20, WIDTH // 2 - 30, min(HEIGHT, password_bottom + 120))

    shots = {name: os.path.join(folder, name + ".png") for name in ("user", "first", "second")}
    # Enter ends typing, so that no blinking cursor is drawn.
    status, _, err = run(tool, display, folder, open_window + [
        f"click {WIDTH // 2} {user_y}", "frames 5", "text player", "frames 5", "key Enter", "frames 5",
        f"shot {shots['user']}",
        f"click {WIDTH // 2} {password_y}", "frames 5", "text abcdefgh", "frames 5", "key Enter", "frames 5",
        f"shot {shots['first']}",
        f"click {WIDTH // 2} {password_y}", "frames 5", "key End", "frames 2"] +
        ["key Backspace", "frames 2"] * 8 + [
        "text zyxwvuts", "frames 5", "key Enter", "frames 5", f"shot {shots['second']}", "exit"])
    check(status == 0, f"the typing run ends with status 0 (got {status}: {err[-400:]})")
    user, first, second = (Image.open(shots[n]).convert("RGB") for n in ("user", "first", "second"))

    def white_text(picture, box):
        return text_pixels(cropped(picture, box), 200).sum()

    check(white_text(image, user_box) == 0 and white_text(user, user_box) > 20,
          "the typed user name is drawn in white in its field")
    check(region(first, password_box) != region(image, password_box), "the password field shows its mask")
    check(region(first, password_box) == region(second, password_box),
          "two passwords of one length give the same password field")

    def blue(picture):
        return near(cropped(picture, button_box), BLUE, 12).sum()

    check(blue(user) == 0, "Login is grey with only the user name filled")
    check(blue(first) > 100, "Login is blue with both fields filled")


# Solid badge colours of the achievements window's states, in its bucket order.
BADGE_COLOURS = {"unlocked": (255, 0, 0), "locked": (0, 0, 255), "unofficial": (0, 255, 255),
                 "unsupported": (255, 0, 255)}
# The Dark theme's progress bar: its empty part and its filled part.
BAR_EMPTY, BAR_FILLED = (0, 0, 0), (13, 71, 161)


def achievements_scenario(achievements, board=None):
    """A game of the given achievements (ID, condition, flags, badge name); the first three unlocked."""
    rows = [{"ID": i, "MemAddr": condition, "Title": f"Achievement {i}", "Description": "d", "Points": 10,
             "Author": "a", "Modified": 1, "Created": 1, "BadgeName": badge, "Flags": flags}
            for i, condition, flags, badge in achievements]
    leaderboards = [{"ID": 501, "Mem": "STA:0xH2000=1::CAN:0xH2000=2::SUB:0xH2000=3::VAL:0xH2001",
                     "Format": "SCORE", "Title": "Highest count", "Description": "d", "Hidden": False}]
    scenario = {
        "login2": {"json": {"Success": True, "User": "player", "DisplayName": "Player One", "Token": "tok-window",
                            "Score": 10, "SoftcoreScore": 0, "Messages": 0, "Permissions": 1}},
        "gameid": {"json": {"Success": True, "GameID": 7001}},
        "patch": {"json": {"Success": True, "PatchData": {
            "ID": 7001, "Title": "Counting Game", "ConsoleID": 21, "ImageIcon": "/Images/000777.png",
            "RichPresencePatch": "", "Achievements": rows, "Leaderboards": leaderboards}}},
        "startsession": {"json": {"Success": True, "Unlocks": [], "HardcoreUnlocks": [], "ServerNow": 1700000000}},
        "images": {"unl": "#ff0000", "lck_lock": "#0000ff", "unf_lock": "#00ffff",
                   "uns_lock": "#ff00ff"},
    }
    if board:
        scenario["lbinfo"] = {"board": board}
    return scenario


class AchievementService:
    """The local achievements service answering `scenario`, stopped by its process id."""

    def __init__(self, folder, scenario):
        self.folder = folder
        with open(os.path.join(folder, "scenario.json"), "w") as f:
            json.dump(scenario, f)
        server = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Achievements",
                              "achievements_server.py")
        port = os.path.join(folder, "port")
        self.log = os.path.join(folder, "requests.log")
        self.process = subprocess.Popen([sys.executable, server, os.path.join(folder, "scenario.json"), self.log,
                                         port])
        deadline = time.time() + 20
        while not os.path.exists(port) or not open(port).read():
            if time.time() > deadline or self.process.poll() is not None:
                sys.exit("FAILED: the achievements service did not start")
            time.sleep(0.05)
        self.url = "http://127.0.0.1:" + open(port).read()

    def requests(self, name):
        if not os.path.exists(self.log):
            return []
        entries = [json.loads(line) for line in open(self.log).read().splitlines()]
        return [e for e in entries if e["r"] == name]

    def stop(self):
        os.kill(self.process.pid, signal.SIGTERM)
        self.process.wait()


def run_with_service(tool, display, folder, bios, disc, service, script, *arguments):
    """The disc booted, identified by its boot file's hash and logged in to the service."""
    return run(tool, display, folder, script, "--bios", bios, "--iso", disc, "--achievements-server", service.url,
               "--achievements-user", "player", "--achievements-token", "tok-window", *arguments)


def colour_boxes(image, colours, x1=WIDTH // 2, min_width=20):
    """Boxes of one of `colours` in the image's left half, top to bottom, as (name, top, bottom)."""
    boxes = []
    area = pixels(image)[:, :x1]
    wide_rows = {name: (near(area, colour, 8).sum(axis=1) >= min_width).tolist() for name, colour in colours.items()}
    for y in range(HEIGHT):
        found = [name for name, wide in wide_rows.items() if wide[y]]
        name = found[0] if found else None
        if name and boxes and boxes[-1][0] == name and boxes[-1][2] == y - 1:
            boxes[-1] = (name, boxes[-1][1], y)
        elif name:
            boxes.append((name, y, y))
    return [b for b in boxes if b[2] - b[1] >= 10]


def bar_fraction(image):
    """The progress bar's filled share along its least covered row: filled run / (filled + empty)."""
    area = pixels(image)
    filled, empty = near(area, BAR_FILLED, 3), near(area, BAR_EMPTY, 3)
    best = None
    # Only rows with more than 20 filled pixels can hold a filled run that long.
    for y in np.flatnonzero(filled.sum(axis=1) > 20).tolist():
        empty_runs = dict(zip(*true_runs(empty[y])))
        # The two colours never both match a pixel, so an empty run after a filled one starts where it ends.
        for start, filled_end in zip(*true_runs(filled[y])):
            end = empty_runs.get(filled_end, filled_end)
            total = end - start
            if filled_end - start > 20 and end - filled_end > 20 and (best is None or total > best[0]):
                best = (total, filled_end - start, y)
    return best


def true_runs(mask):
    """The runs of True in a row of booleans: their first indices and the indices just past them."""
    edges = np.diff(np.concatenate(([False], mask, [False])).astype(np.int8))
    return np.flatnonzero(edges == 1).tolist(), np.flatnonzero(edges == -1).tolist()


def yellow_pixels(image, box):
    area = cropped(image, box)
    return ((area[..., 0] > 200) & (area[..., 1] > 190) & (area[..., 2] < 90)).sum()


def case_achievements(tool, fixtures, scratch, display, achievement_fixtures):
    disc = os.path.join(achievement_fixtures, "game.iso")
    bios = os.path.join(fixtures, "boot.rom")

    # The unlock: the disc is identified, its boot file placed counts 0x1000 past 42; a shot every
    # half second, the notification staying five.
    folder = fresh(scratch, "unlock")
    # A second achievement never met, so that the unlock does not complete the game.
    scenario = achievements_scenario([(101, "0xH1000>=42", 3, "00101"), (102, "0xH2000=1", 3, "00102")])
    scenario["awardachievement"] = {"json": {"Success": True, "Score": 20, "SoftcoreScore": 0, "AchievementID": 101,
                                             "AchievementsRemaining": 1}}
    scenario["images"]["00101"] = "#ff0000"
    service = AchievementService(folder, scenario)
    shots = [os.path.join(folder, f"unlock{i}.png") for i in range(12)]
    try:
        status, out, err = run_with_service(
            tool, display, folder, bios, disc, service,
            ["started"] + [line for shot in shots for line in ("frames 30", f"shot {shot}")] + ["exit"],
            "--elf", os.path.join(achievement_fixtures, "counter.elf"))
        awards = service.requests("awardachievement")
    finally:
        service.stop()
    check(status == 0, f"the unlock run ends with status 0 (got {status}: {err[-600:]})")
    check(len(awards) == 1 and awards[0]["form"].get("a") == "101", f"the unlock reached the service ({awards})")
    check("tok-window" not in out + err, "the token is nowhere in the output")
    shown = next((shot for shot in shots
                  if colour_boxes(Image.open(shot).convert("RGB"), {"badge": (255, 0, 0)}, x1=WIDTH)), None)
    check(shown is not None, "a shot holds the notification")
    shot = shown or shots[-1]
    image = Image.open(shot).convert("RGB")
    badge = colour_boxes(image, {"badge": (255, 0, 0)}, x1=WIDTH)
    check(len(badge) == 1, f"the notification's badge is on screen in its served colour ({badge})")
    if len(badge) == 1:
        _, top, bottom = badge[0]
        area = pixels(image)
        xs = np.flatnonzero(near(area[(top + bottom) // 2], (255, 0, 0), 8)).tolist()
        title = cropped(image, (xs[-1] + 5, top, min(WIDTH, xs[-1] + 200), (top + bottom) // 2))
        check(text_pixels(title, 150).sum() > 20, "the notification's title strip holds text")
        # The box around badge and text, in the notification colour; centred in the top half (anchor
        # 1), where notifications stack downwards.
        row = np.flatnonzero(near(area[top - 4], (34, 34, 34), 6)).tolist()
        check(bool(row) and abs((row[0] + row[-1]) / 2 - WIDTH / 2) <= 3 and bottom < HEIGHT // 2,
              f"the notification is centred at the top ({row[:1] + row[-1:]}, {top})")

    # The achievements window: three unlocked, five locked, two unofficial, two the runtime cannot
    # evaluate; 0x2000 never changes.
    folder = fresh(scratch, "achievements")
    rows = ([(201 + i, "0xH2000=1", 3, "unl") for i in range(3)] +
            [(204 + i, f"0xH2000={2 + i}", 3, "lck") for i in range(5)] +
            [(209 + i, f"0xH2000={7 + i}", 5, "unf") for i in range(2)] +
            [(211, "0xX2000=", 3, "uns"), (212, "0xH2000=", 3, "uns")])
    scenario = achievements_scenario(rows)
    scenario["startsession"]["json"]["Unlocks"] = [{"ID": 201 + i, "When": 1700000000 + i} for i in range(3)]
    service = AchievementService(folder, scenario)
    shots = [os.path.join(folder, f"window{i}.png") for i in range(4)]
    script = ["started", "frames 120", "call OpenAchievementsWindow", "frames 60", f"shot {shots[0]}"]
    for shot in shots[1:]:
        script += ["key DownArrow", "frames 3"] * 6 + ["frames 30", f"shot {shot}"]
    try:
        status, _, err = run_with_service(tool, display, folder, bios, disc, service, script + ["exit"],
                                          "--setting", "Achievements/UnofficialTestMode=true")
    finally:
        service.stop()
    check(status == 0, f"the achievements window run ends with status 0 (got {status}: {err[-600:]})")
    # Scrolling down the list: within each shot the colours follow the bucket order, and together
    # the shots show all four.
    order = list(BADGE_COLOURS)
    seen, in_order = set(), True
    for shot in shots:
        names = [name for name, _, _ in colour_boxes(Image.open(shot).convert("RGB"), BADGE_COLOURS)]
        seen.update(names)
        in_order &= names == sorted(names, key=order.index)
        print(f"badges in {os.path.basename(shot)}: {names}")
    check(in_order and seen == set(order), "the badges show their state's colour in bucket order")
    bar = bar_fraction(Image.open(shots[0]).convert("RGB"))
    check(bar is not None, "the progress bar is drawn")
    if bar:
        total, filled, _ = bar
        check(abs(filled - total * 3 / 10) <= 2, f"the bar's filled part is 3 of 10 ({filled} of {total} px)")

    # A leaderboard of 120 entries, the player 57th: the first row opened shows the entries around
    # the player's.
    folder = fresh(scratch, "leaderboard")
    service = AchievementService(folder, achievements_scenario(
        [(101, "0xH2000=1", 3, "00101")], {"total": 120, "own": 57, "name": "Player One"}))
    shot = os.path.join(folder, "board.png")
    try:
        status, _, err = run_with_service(
            tool, display, folder, bios, disc, service,
            ["started", "frames 120", "call OpenLeaderboardsWindow", "frames 30", "pad Cross", "frames 90",
             f"shot {shot}", "exit"])
        nearby = [r for r in service.requests("lbinfo") if r["form"].get("u")]
    finally:
        service.stop()
    check(status == 0, f"the leaderboard run ends with status 0 (got {status}: {err[-600:]})")
    check(len(nearby) == 1, f"the entries around the player were asked for once ({nearby})")
    image = Image.open(shot).convert("RGB")
    rows_with_text = (text_pixels(pixels(image)[0:HEIGHT:4, 40:WIDTH - 40], 150).sum(axis=1) > 3).sum()
    check(rows_with_text > 20, f"the entry rows hold text ({rows_with_text} lines)")
    check(yellow_pixels(image, (0, 0, WIDTH, HEIGHT)) > 30, "the player's own row holds yellow text")


def check_bad_scripts(tool, scratch, cases):
    """Each (lines, reason) script is refused before a window opens, naming its last line and the
    reason, with a hint at --help. Run with no display at all: a window that opened would fail
    differently."""
    for lines, reason in cases:
        folder = fresh(scratch, "script")
        path = os.path.join(folder, "ui-script.txt")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        result = subprocess.run([tool, "--window", "64x64", "--ui-script", path], env=env, capture_output=True,
                                text=True, timeout=60)
        where = f"{path}:{len(lines)}: {reason}"
        check(result.returncode == 2 and where in result.stderr and "Run 'BootMachine --help'" in result.stderr,
              f"{where} (got {result.returncode}: {result.stderr.strip()[:200]})")


def case_script(tool, scratch):
    check_bad_scripts(tool, scratch, (
        (["frames 2", "jump 3"], "unknown command 'jump'"),
        (["frames"], "'frames' takes 1 argument"),
        (["frames -4"], "bad frame count '-4'"),
        (["key NoSuchKey"], "unknown key 'NoSuchKey'"),
        (["pad Start", "", "pad Turbo"], "unknown pad 'Turbo'"),
        (["click 10"], "'click' takes 2 arguments"),
        (["click 10 x"], "bad position '10 x'"),
        (["call NoSuchAction"], "unknown action 'NoSuchAction'"),
        (["call OpenGameSettings SLES-12345"], "'OpenGameSettings' takes 2 arguments"),
        (["call"], "'call' takes 1 argument"),
        (["started 3"], "'started' takes 0 arguments"),
        (["exit now"], "'exit' takes 0 arguments"),
        # A quoted word is one argument, spaces and all.
        (['shot "a folder/landing.png"', "jump"], "unknown command 'jump'"),
        (['shot "a folder/landing.png" again'], "'shot' takes 1 argument"),
        (["vpad"], "'vpad' takes attach, detach, press, release or axis"),
        (["vpad attach now"], "'vpad attach' takes 0 arguments"),
        (["vpad press"], "'vpad press' takes 1 argument"),
        (["vpad press LeftX"], "unknown pad button 'LeftX'"),
        (["vpad release Turbo"], "unknown pad button 'Turbo'"),
        (["vpad axis FaceSouth 1"], "unknown pad axis 'FaceSouth'"),
        (["vpad axis +LeftX 1"], "unknown pad axis '+LeftX'"),
        (["vpad axis LeftX 1.5"], "bad axis value '1.5' (-1 to 1)"),
        (["vpad axis LeftX"], "'vpad axis' takes 2 arguments")))


def case_kept_login(tool, fixtures, scratch, display, achievement_fixtures):
    """The options' log-in with the service already switched on by --setting logs in; its token
    never reaches the settings file. With a key ring (the test runs under one when the session bus is
    named) the next start logs in with the kept token; without one the token was the run's alone."""
    keyring = "DBUS_SESSION_BUS_ADDRESS" in os.environ
    disc, bios = os.path.join(achievement_fixtures, "game.iso"), os.path.join(fixtures, "boot.rom")
    boot = ["started", "frames 20", "exit"]
    folder = fresh(scratch, "kept")
    service = AchievementService(folder, achievements_scenario([(101, "0xH1000>=42", 3, "00101")]))
    try:
        status, out, err = run_with_service(tool, display, folder, bios, disc, service, boot,
                                            "--setting", "Achievements/Enabled=true")
        logins = service.requests("login2")
        check(status == 0 and len(logins) == 1 and logins[0]["form"].get("t") == "tok-window",
              f"the service switched on by --setting logs in ({status}, {logins}: {err[-300:]})")
        told = "the achievements log-in is kept for this run only"
        check((told in out + err) != keyring, f"only a run without a key ring says '{told}'")
        with open(os.path.join(folder + ".data", "inis", "vemux.ini")) as f:
            settings = f.read()
        check("Username = player" in settings and "tok-window" not in settings,
              "the settings file keeps the user but not the token")
        status, out, err = run(tool, display, folder, boot, "--bios", bios, "--iso", disc)
        logins = service.requests("login2")
    finally:
        service.stop()
    check(status == 0, f"the next start ends with status 0 (got {status}: {err[-300:]})")
    if keyring:
        check(len(logins) == 2 and logins[1]["form"].get("t") == "tok-window",
              f"the next start logs in with the key ring's token ({logins})")
    else:
        check(len(logins) == 1, f"without a key ring the next start has no token to log in with ({logins})")


def main():
    case, tool, fixtures, scratch = sys.argv[1:5]
    os.makedirs(scratch, exist_ok=True)
    if case == "script":
        case_script(tool, scratch)
    elif case in ("achievements", "keptlogin"):
        with Xvfb() as server:
            (case_achievements if case == "achievements" else case_kept_login)(tool, fixtures, scratch,
                                                                                server.display, sys.argv[5])
    else:
        cases = {"browse": case_browse, "boots": case_boots, "background": case_background, "home": case_home,
                 "hdd": case_hdd, "states": case_states, "gamelist": case_gamelist, "theme": case_theme,
                 "controllers": case_controllers, "login": case_login,
                 "settings": case_settings}
        with Xvfb() as server:
            cases[case](tool, fixtures, scratch, server.display)
    if failures:
        sys.exit(f"{len(failures)} window checks failed")
    print(f"window checks passed: {case}")


if __name__ == "__main__":
    main()
