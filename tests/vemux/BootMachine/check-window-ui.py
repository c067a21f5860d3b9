#!/usr/bin/python3
"""BootMachine's window mode on an X server of its own (Xvfb, the processor's Vulkan driver).

usage: check-window-ui.py CASE BOOTMACHINE FIXTURES SCRATCH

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
  settings    "Mute All Sound" switched on and "Extra" chosen for VU1 with keys alone; the base
              settings hold them after exit
  script      bad script lines are reported with their line number before any window opens
The X server is started on a free display and stopped by its process id. A case that cannot run
(no Xvfb, no display) fails.
"""
import os
import shutil
import signal
import subprocess
import sys

from PIL import Image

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


class Xvfb:
    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", f"{WIDTH}x{HEIGHT}x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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


def run(tool, display, folder, script, *arguments):
    """Runs the window with the script in `folder`; (status, standard output, standard error)."""
    script_path = os.path.join(folder, "ui-script.txt")
    with open(script_path, "w") as f:
        f.write("\n".join(script) + "\n")
    env = dict(os.environ, DISPLAY=display)
    result = subprocess.run([tool, "--window", f"{WIDTH}x{HEIGHT}", "--ui-script", script_path, *arguments],
                            cwd=folder, env=env, capture_output=True, text=True, timeout=240)
    return result.returncode, result.stdout, result.stderr


def fresh(scratch, name, files=()):
    folder = os.path.join(scratch, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for source, target in files:
        shutil.copy(source, os.path.join(folder, target))
    return folder


def near(actual, expected, tolerance=1):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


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
    box = [image.getpixel((x, y)) for x in range(200, 1100, 50) for y in (560, 600, 640)]
    check(all(near(p, (expected,) * 3) for p in box), f"the pop-up's body is the popup background {expected}")
    # Item rows (the current folder in the disabled grey, "<Parent Directory>", "game.iso") hold
    # text pixels.
    for top in (55, 100, 145):
        row = [image.getpixel((x, y)) for x in range(160, 400) for y in range(top + 10, top + 35)]
        check(any(min(p) > 150 for p in row), f"the row at {top} holds text")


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
    for x in range(x0, x1):
        lit = any(max(image.getpixel((x, y))) > threshold for y in range(y0, y1))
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
    heading_text = [p for x in range(0, WIDTH, 2) for y in range(5, 43) if min(p := image.getpixel((x, y))) > 200]
    hint_text = [p for x in range(0, WIDTH, 2) for y in range(690, 716) if min(p := image.getpixel((x, y))) > 150]
    check(len(heading_text) > 20, "the heading strip holds text")
    check(len(hint_text) > 20, "the hint bar holds text")
    for centre in (220, 500, 780, 1060):
        icon = [image.getpixel((x, y)) for x in range(centre - 60, centre + 60, 4) for y in range(260, 360, 4)]
        check(sum(not near(p, THEME_BACKGROUND, 3) for p in icon) > 50, f"the tile icon at x {centre} is drawn")
    body = [(640, 120), (40, 120), (1240, 600), (640, 620), (360, 360), (920, 360)]
    check(all(near(image.getpixel(p), THEME_BACKGROUND) for p in body),
          "the body outside the tiles is the theme's background colour")

    # The game's page bar: one icon per page (Summary, Emulation, Patches, Cheats, Graphics,
    # On-Screen Display, Audio, Memory Card), right-aligned after the title.
    image = Image.open(settings).convert("RGB")
    icons = bright_columns(image, 400, WIDTH, 8, 40)
    check(len(icons) == 8, f"the page bar of a game's settings holds 8 icons (got {icons})")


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
    # The base layer in memory keeps switches as 1 and 0.
    for key, value in zip(keys, ("1", "0", "1", "1")):
        check(f"Setting {key}={value}" in out, f"{key} is {value} (got {out[-400:]})")


MAKE_FOREIGN_STATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ImGui", "make-foreign-state.py")
# The pause menu dims the game with the theme's background at this alpha.
MENU_DIM_ALPHA = 200 / 255


def game_value(fixtures, key):
    with open(os.path.join(fixtures, "game.txt")) as f:
        return dict(line.strip().split("=", 1) for line in f if "=" in line)[key]


def state_name(fixtures, slot):
    return f"{game_value(fixtures, 'serial')} ({game_value(fixtures, 'crc')}).{slot:02d}.kvs"


def box(image, centre, half=10):
    return [image.getpixel((x, y)) for x in range(centre[0] - half, centre[0] + half)
            for y in range(centre[1] - half, centre[1] + half)]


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
    rows = [top for top in range(180, 670, 46)
            if any(min(image.getpixel((x, y))) > 150 for x in range(20, 400, 2) for y in range(top, top + 40, 2))]
    check(len(rows) >= 9, f"the menu's button rows hold text (rows with text at {rows})")
    outside = [(x, y) for x in range(560, 1260, 20) for y in range(200, 680, 20)]
    dimmed = all(near(image.getpixel(p), tuple(round(33 * MENU_DIM_ALPHA + c * (1 - MENU_DIM_ALPHA))
                                               for c in before_image.getpixel(p)), 2) for p in outside)
    check(dimmed, "outside the panel the window is the earlier picture under the theme's dim")

    # The save list, three tiles a row beside the scroll bar: slot 1 red, slot 2 empty (the
    # placeholder), slot 3 blue.
    image = Image.open(tiles).convert("RGB")
    centres = [(303 + 320 * i, 160) for i in range(3)]
    red, empty, blue = (box(image, c) for c in centres)
    is_red = lambda p: p[0] > 200 and p[1] < 40 and p[2] < 40
    is_blue = lambda p: p[2] > 200 and p[0] < 40 and p[1] < 40
    check(all(map(is_red, red)), f"slot 1's preview is red (got {red[0]})")
    check(all(map(is_blue, blue)), f"slot 3's preview is blue (got {blue[0]})")
    check(not any(is_red(p) or is_blue(p) for p in empty), f"slot 2's box holds neither (got {empty[0]})")

    # Paused from the menu, saved into slot 1 (replacing the foreign state) and loaded back.
    saved = os.path.join(states, state_name(fixtures, 1))
    os.remove(saved)
    status, out, err = run(tool, display, folder,
                           ["started", "frames 20", "call OpenPauseMenu", "frames 10",
                            "key DownArrow", "frames 3", "key DownArrow", "frames 3", "key DownArrow", "frames 3",
                            "key Enter", "frames 10", "key Enter", "frames 20",
                            "call OpenPauseMenu", "frames 10", "key DownArrow", "frames 3", "key DownArrow",
                            "frames 3", "key Enter", "frames 10", "key Enter", "frames 20", "exit"],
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


def case_script(tool, scratch):
    """Run with no display at all: a window that opened would fail differently."""
    for lines, reason in ((["frames 2", "jump 3"], "unknown command 'jump'"),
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
                          (["exit now"], "'exit' takes 0 arguments")):
        folder = fresh(scratch, "script")
        path = os.path.join(folder, "ui-script.txt")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        result = subprocess.run([tool, "--window", "64x64", "--ui-script", path], env=env, capture_output=True,
                                text=True, timeout=60)
        where = f"{path}:{len(lines)}: {reason}"
        check(result.returncode == 2 and where in result.stderr and "usage:" in result.stderr,
              f"{where} (got {result.returncode}: {result.stderr.strip()[:200]})")


def main():
    case, tool, fixtures, scratch = sys.argv[1:5]
    os.makedirs(scratch, exist_ok=True)
    if case == "script":
        case_script(tool, scratch)
    else:
        cases = {"browse": case_browse, "boots": case_boots, "background": case_background, "home": case_home,
                 "hdd": case_hdd, "states": case_states, "settings": case_settings}
        with Xvfb() as server:
            cases[case](tool, fixtures, scratch, server.display)
    if failures:
        sys.exit(f"{len(failures)} window checks failed")
    print(f"window checks passed: {case}")


if __name__ == "__main__":
    main()
