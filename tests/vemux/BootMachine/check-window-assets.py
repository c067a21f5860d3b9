#!/usr/bin/python3
"""The interface's glyphs, shipped images and pop-ups on screen, at one window size.

usage: check-window-assets.py WIDTHxHEIGHT BOOTMACHINE FIXTURES SCRATCH

Shots of the About window over the landing window, the startup error, the log-in window, every
page of the global settings, a game's settings and the game list (with a Japanese file name) in
its grid and list views, each read back: no replacement glyph anywhere, the About banner drawn from
the shipped image, the region's flag drawn, the Japanese title drawn as glyphs, the screen behind a
pop-up dimmed, and the log-in window's own prompts in the hint bar.
"""
import importlib.util
import os
import shutil
import sys

import numpy as np
from PIL import Image

_spec = importlib.util.spec_from_file_location(
    "window_ui", os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-window-ui.py"))
ui = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(ui)
check = ui.check

# The About banner's blue and the dim behind pop-ups over the Dark theme's background (33 under black
# at 200 of 255).
BANNER_BLUES = ((0x2B, 0x58, 0xA6), (0x3A, 0x6C, 0xC0))
DIMMED_BACKGROUND = (7, 7, 7)
SETTINGS_PAGES = 13
JAPANESE_TITLE = "\u98a8\u306e\u65c5\u4eba (Japan)"


def no_replacement_glyph(tool, shot, what):
    found = ui.replacement_glyphs(tool, Image.open(shot).convert("RGB"))
    check(not found, f"{what} draws no replacement glyph (found at {found[:5]})")


def case_home(tool, fixtures, scratch, display):
    folder = ui.fresh(scratch, "home")
    shots = {name: os.path.join(folder, name + ".png") for name in ("about", "error", "login")}
    status, _, err = ui.run(tool, display, folder, ["frames 10", "key F1", "frames 20", f"shot {shots['about']}",
                                                    "key Escape", "frames 10", "call DoStartBIOS", "frames 40",
                                                    f"shot {shots['error']}", "key Escape", "frames 10",
                                                    "call OpenAchievementsLoginWindow", "frames 20",
                                                    f"shot {shots['login']}", "exit"])
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-400:]})")
    for name, shot in shots.items():
        no_replacement_glyph(tool, shot, f"the {name} window")
    for name in ("about", "error"):
        corner = Image.open(shots[name]).convert("RGB").getpixel((ui.WIDTH // 20, ui.HEIGHT // 2))
        check(ui.near(corner, DIMMED_BACKGROUND, 2), f"behind the {name} window the screen is dimmed (got {corner})")
    about = ui.pixels(Image.open(shots["about"]).convert("RGB"))
    # The banner lies in the window's top part, centred.
    banner = about[: ui.HEIGHT // 3, ui.WIDTH // 4: 3 * ui.WIDTH // 4]
    blue = sum(ui.near(banner, colour, 6).sum() for colour in BANNER_BLUES)
    check(blue > 0.01 * ui.WIDTH * ui.HEIGHT, f"the About window shows the shipped banner ({blue} blue pixels)")
    login = ui.pixels(Image.open(shots["login"]).convert("RGB"))
    hint = ui.text_pixels(login[ui.HEIGHT - 30:, :], 150)
    lit = np.flatnonzero(hint.any(axis=0))
    # "Enter Value", "Select", "Cancel": three prompts, far less than the landing window's six.
    check(lit.size and lit[0] > ui.WIDTH * 0.7, f"the log-in window's hint bar holds its own prompts (from x {lit[:1]})")


def case_settings(tool, fixtures, scratch, display):
    folder = ui.fresh(scratch, "settings")
    pages = [os.path.join(folder, f"page{i:02d}.png") for i in range(SETTINGS_PAGES)]
    script = ["frames 10", "call OpenGlobalSettings", "frames 10"]
    for shot in pages:
        script += [f"shot {shot}", "key RightArrow", "frames 8"]
    game = os.path.join(folder, "game.png")
    script += ["call OpenGameSettings SLES-12345 ABCD", "frames 10", f"shot {game}", "exit"]
    status, _, err = ui.run(tool, display, folder, script)
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-400:]})")
    for i, shot in enumerate(pages + [game]):
        no_replacement_glyph(tool, shot, f"settings page {i}" if shot != game else "a game's settings")


def case_gamelist(tool, fixtures, scratch, display):
    folder = ui.fresh(scratch, "gamelist")
    japanese = os.path.join(folder, JAPANESE_TITLE + ".iso")
    shutil.copy(os.path.join(fixtures, "game.iso"), japanese)
    grid, listed = os.path.join(folder, "grid.png"), os.path.join(folder, "list.png")
    status, _, err = ui.run(tool, display, folder,
                            ["frames 30", f"shot {grid}", "key F1", "frames 30", f"shot {listed}", "exit"],
                            "--setting", "UI/FullscreenUIDefaultToGameList=true", "--game", japanese,
                            "--bios", os.path.join(fixtures, "boot.rom"), "--data-root", folder)
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-400:]})")
    for name, shot in (("grid", grid), ("list", listed)):
        no_replacement_glyph(tool, shot, f"the game {name}")
    # The grid's one tile: its title strip below the cover holds the title's glyphs.
    unit = ui.HEIGHT / 720
    area = ui.pixels(Image.open(grid).convert("RGB"))
    strip = area[int(338 * unit):int(362 * unit), int(15 * unit):int(221 * unit)]
    check(ui.text_pixels(strip, 150).sum() > 40 * unit * unit, "the Japanese title is drawn in the grid")
    # The list's details: a disc the database does not know is of the region "Other", whose flag is
    # our globe on grey-blue.
    area = ui.pixels(Image.open(listed).convert("RGB"))
    flag_blue = ui.near(area, (0x46, 0x62, 0x7F), 12).sum()
    check(flag_blue > 80 * unit * unit, f"the details show the region's flag ({flag_blue} grey-blue pixels)")


def main():
    size, tool, fixtures, scratch = sys.argv[1:5]
    ui.WIDTH, ui.HEIGHT = (int(v) for v in size.split("x"))
    os.makedirs(scratch, exist_ok=True)
    with ui.Xvfb() as server:
        for case in (case_home, case_settings, case_gamelist):
            case(tool, fixtures, scratch, server.display)
    if ui.failures:
        sys.exit(f"{len(ui.failures)} window checks failed")
    print(f"window checks passed: {size}")


if __name__ == "__main__":
    main()
