#!/usr/bin/python3
"""The landing window's heading with a user logged in to the local achievements service, at one
window size.

usage: check-window-user.py WIDTHxHEIGHT BOOTMACHINE FIXTURES SCRATCH

The service serves the user's avatar in one colour. Once it has loaded, the heading shows it as a
square of side 26 u at y = 10 u, the user's name 15 u to its right, and the name ending 15 u left of
the clock (u: the layout unit, the window's height over 720).
"""
import importlib.util
import os
import sys

import numpy as np
from PIL import Image

_spec = importlib.util.spec_from_file_location(
    "window_ui", os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-window-ui.py"))
ui = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(ui)
check = ui.check

AVATAR = (255, 0, 255)


def avatar_box(image, unit):
    """The (left, top, right, bottom) box of the avatar's colour in the heading strip, or None."""
    strip = ui.pixels(image)[: int(48 * unit)]
    ys, xs = np.nonzero(ui.near(strip, AVATAR, 8))
    if len(xs) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def text_runs(image, unit, left):
    """The column runs of heading text right of `left`, as (first, past last) pairs, joined across
    gaps narrower than 10 u (the spaces inside a word or a time; the name and the clock lie 15 u apart)."""
    rows = ui.pixels(image)[int(8 * unit): int(40 * unit), left:]
    lit = ui.text_pixels(rows, 200).any(axis=0)
    runs = []
    for x in np.flatnonzero(lit).tolist():
        if runs and x - runs[-1][1] < 10 * unit:
            runs[-1][1] = x + 1
        else:
            runs.append([x, x + 1])
    return [(left + a, left + b) for a, b in runs]


def case_user(tool, fixtures, scratch, display):
    unit = ui.HEIGHT / 720
    folder = ui.fresh(scratch, f"user-{ui.WIDTH}x{ui.HEIGHT}")
    scenario = ui.achievements_scenario([])
    # The service names the avatar's picture after the display name, which may hold a space.
    scenario["login2"]["json"]["DisplayName"] = "Player One"
    scenario["images"]["Player One"] = "#ff00ff"
    service = ui.AchievementService(folder, scenario)
    shots = [os.path.join(folder, f"landing{i}.png") for i in range(6)]
    try:
        status, _, err = ui.run(tool, display, folder,
                                [line for shot in shots for line in ("frames 60", f"shot {shot}")] + ["exit"],
                                "--bios", os.path.join(fixtures, "boot.rom"), "--achievements-server", service.url,
                                "--achievements-user", "player", "--achievements-token", "tok-window")
    finally:
        service.stop()
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-400:]})")
    shown = next((shot for shot in shots if avatar_box(Image.open(shot).convert("RGB"), unit)), None)
    check(shown is not None, "a shot of the landing window holds the served avatar")
    if not shown:
        return
    print(f"landing window with the user: {shown}")
    image = Image.open(shown).convert("RGB")
    left, top, right, bottom = avatar_box(image, unit)
    check(abs(top - 10 * unit) <= 1.5 and abs((bottom - top) - 26 * unit) <= 1.5
          and abs((right - left) - 26 * unit) <= 1.5,
          f"the avatar is a square of 26 u at y 10 u (box {left}, {top}, {right}, {bottom})")
    runs = text_runs(image, unit, right)
    check(len(runs) == 2, f"right of the avatar the heading holds the name and the clock (runs {runs})")
    if len(runs) == 2:
        (name_start, name_end), (clock_start, clock_end) = runs
        check(abs(name_start - right - 15 * unit) <= 3 * unit,
              f"the name starts 15 u right of the avatar ({name_start - right} px)")
        check(abs(clock_start - name_end - 15 * unit) <= 4 * unit,
              f"the name ends 15 u left of the clock ({clock_start - name_end} px)")
        # A narrow last digit such as 1 leaves a wide bearing after its lit pixels.
        check(abs(ui.WIDTH - clock_end - 15 * unit) <= 6 * unit,
              f"the clock ends 15 u from the right edge ({ui.WIDTH - clock_end} px)")


def main():
    size, tool, fixtures, scratch = sys.argv[1:5]
    ui.WIDTH, ui.HEIGHT = (int(v) for v in size.split("x"))
    os.makedirs(scratch, exist_ok=True)
    with ui.Xvfb() as server:
        case_user(tool, fixtures, scratch, server.display)
    if ui.failures:
        sys.exit(f"{len(ui.failures)} window checks failed")
    print(f"window checks passed: {size}")


if __name__ == "__main__":
    main()
