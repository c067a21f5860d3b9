#!/usr/bin/python3
"""BootMachine's window driven by a game controller: a virtual controller of SDL's, attached and
worked by the script's `vpad` lines, on an X server of its own (Xvfb, the processor's Vulkan
driver).

usage: check-window-pads.py CASE BOOTMACHINE FIXTURES SCRATCH

CASE is one of:
  walk      the d-pad and the left stick move along the landing window's tiles, the south button
            opens the settings window and the east button leaves it
  binding   "Set Input Binding" on the hotkey page captures the north button and the left stick
            pushed up and stores their texts; the controller page's automatic mapping onto the
            pad binds port 1 to its inputs; the rows show them, at 1280x720 and 1920x1080
  pause     over a booted game the north button, bound to "OpenPauseMenu", opens the pause menu
            when "InputSources"/"SDL" is on, and nothing when it is off
The X server is started on a free display and stopped by its process id. A case that cannot run
(no Xvfb, no display) fails.
"""
import importlib.util
import os
import sys

from PIL import Image

# The other window checks' X server, runs and results serve here too. Loading them writes no byte
# code into the source tree.
sys.dont_write_bytecode = True
_spec = importlib.util.spec_from_file_location(
    "check_window_ui", os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-window-ui.py"))
window_ui = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(window_ui)
check, fresh, failures, run = window_ui.check, window_ui.fresh, window_ui.failures, window_ui.run

# The hotkey page's "Open Pause Menu" row at 1280x720, eleven pages right of the interface page.
PAUSE_MENU_ROW = (400, 161)


def tap(button):
    """Presses and lets go of a button, a frame apart."""
    return [f"vpad press {button}", "frames 2", f"vpad release {button}", "frames 3"]


def states(out):
    """The fields of each `state` line printed."""
    found = []
    for line in out.splitlines():
        if line.startswith("State: "):
            fields = line[len("State: "):].split(" osd=", 1)[0]
            found.append(dict(field.split("=", 1) for field in fields.split()))
    return found


def case_walk(tool, fixtures, scratch, display):
    folder = fresh(scratch, "walk")
    # The landing window's tiles: Game List, Start Game, Settings, Exit; the first has the focus.
    script = ["frames 10", "vpad attach", "frames 3", "state"]
    script += tap("DPadRight")
    script += ["vpad axis LeftX 0.9", "frames 3", "vpad axis LeftX 0", "frames 3"]
    script += tap("FaceSouth") + ["frames 10", "state"]
    script += tap("FaceEast") + ["frames 10", "state", "vpad detach", "frames 3", "exit"]
    status, out, err = run(tool, display, folder, script, "--bios", os.path.join(fixtures, "boot.rom"))
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-400:]})")
    windows = [state["window"] for state in states(out)]
    check(windows == ["1", "6", "1"],
          f"the pad opens the settings window from the landing window and leaves it (main windows {windows})")


def sized_run(tool, fixtures, scratch, name, width, height, script, *arguments):
    """The script on an X server and in a window of the given size; the output and the folder."""
    window_ui.WIDTH, window_ui.HEIGHT = width, height
    folder = fresh(scratch, f"{name}-{width}x{height}")
    with window_ui.Xvfb() as server:
        status, out, err = run(tool, server.display, folder, [line.format(folder=folder) for line in script],
                               "--bios", os.path.join(fixtures, "boot.rom"), *arguments)
    check(status == 0, f"the window ends with status 0 at {width}x{height} (got {status}: {err[-400:]})")
    return out, folder


def check_rows_shot(tool, path, width, height):
    image = Image.open(path).convert("RGB")
    check(image.size == (width, height), f"{os.path.basename(path)} is shot at {width}x{height}")
    check(not window_ui.replacement_glyphs(tool, image),
          f"the rows draw every glyph of the pad bindings in {os.path.basename(path)} at {width}x{height}")


def case_binding(tool, fixtures, scratch, display):
    for width, height in ((1280, 720), (1920, 1080)):
        scale = width / 1280
        # ImGui takes one key change a frame: the eleven page steps need 22.
        script = ["frames 10", "vpad attach", "call OpenGlobalSettings", "frames 5"]
        script += ["key RightArrow"] * 11 + ["frames 30"]
        script += [f"click {int(PAUSE_MENU_ROW[0] * scale)} {int(PAUSE_MENU_ROW[1] * scale)}", "frames 5"]
        script += tap("FaceNorth") + ["frames 5"]
        # The pad moves on to the next row and starts its capture there.
        script += tap("DPadDown") + tap("FaceSouth") + ["frames 5"]
        script += ["vpad axis LeftY -0.4", "frames 2", "vpad axis LeftY -1", "frames 2", "vpad axis LeftY 0",
                   "frames 10", "shot {folder}/hotkeys.png", "vpad detach", "exit"]
        out, folder = sized_run(tool, fixtures, scratch, "binding", width, height, script,
                                "--print-setting", "Hotkeys/OpenPauseMenu",
                                "--print-setting", "Hotkeys/OpenAchievementsList")
        check("Setting Hotkeys/OpenPauseMenu=SDL-0/FaceNorth" in out,
              f"the north button is captured as its text at {width}x{height}")
        check("Setting Hotkeys/OpenAchievementsList=SDL-0/-LeftY" in out,
              f"the stick pushed up is captured as its text at {width}x{height}")
        check_rows_shot(tool, os.path.join(folder, "hotkeys.png"), width, height)

        # The controller page, ten pages right: eleven rows down is port 1's Automatic Mapping, whose
        # device list holds Keyboard, Mouse and the pad; then down to the face buttons' rows.
        script = ["frames 10", "vpad attach", "call OpenGlobalSettings", "frames 5"]
        script += ["key RightArrow"] * 10 + ["frames 30"] + ["key DownArrow"] * 11 + ["frames 30", "key Enter"]
        script += ["frames 10", "key DownArrow", "frames 3", "key DownArrow", "frames 3", "key Enter", "frames 20"]
        script += ["key DownArrow", "frames 2"] * 26 + ["frames 30", "shot {folder}/controller.png", "exit"]
        out, folder = sized_run(tool, fixtures, scratch, "mapping", width, height, script,
                                *[word for key in ("Cross", "Select", "R2", "LUp")
                                  for word in ("--print-setting", f"Pad1/{key}")])
        mapped = [line for line in out.splitlines() if line.startswith("Setting Pad1/")]
        check(mapped == ["Setting Pad1/Cross=SDL-0/FaceSouth", "Setting Pad1/Select=SDL-0/Back",
                         "Setting Pad1/R2=SDL-0/+RightTrigger", "Setting Pad1/LUp=SDL-0/-LeftY"],
              f"automatic mapping binds port 1 to the pad at {width}x{height} (got {mapped})")
        check_rows_shot(tool, os.path.join(folder, "controller.png"), width, height)


def case_pause(tool, fixtures, scratch, display):
    for sdl, window, vm in (("true", "7", "Paused"), ("false", "0", "Running")):
        folder = fresh(scratch, f"pause-sdl-{sdl}", [(os.path.join(fixtures, "game.iso"), "game.iso")])
        script = ["started", "frames 10", "vpad attach", "frames 3"] + tap("FaceNorth") + ["frames 10", "state",
                                                                                           "vpad detach", "exit"]
        status, out, err = run(tool, display, folder, script, "--bios", os.path.join(fixtures, "boot.rom"),
                               "--iso", "game.iso", "--setting", "Hotkeys/OpenPauseMenu=SDL-0/FaceNorth",
                               "--setting", f"InputSources/SDL={sdl}")
        check(status == 0 and "Serial: SLES-12345" in out,
              f"the game boots and the window ends with SDL {sdl} (got {status}: {err[-400:]})")
        found = states(out)
        state = found[-1] if found else {}
        check(state.get("window") == window and state.get("vm") == vm,
              f"with SDL {sdl} the north button leaves window {window} and the machine {vm} (got {state})")


def main():
    case, tool, fixtures, scratch = sys.argv[1:5]
    os.makedirs(scratch, exist_ok=True)
    if case == "binding":
        # Each size on an X server of its own size.
        case_binding(tool, fixtures, scratch, None)
    else:
        cases = {"walk": case_walk, "pause": case_pause}
        with window_ui.Xvfb() as server:
            cases[case](tool, fixtures, scratch, server.display)
    if failures:
        sys.exit(f"{len(failures)} window checks failed")
    print(f"window checks passed: {case}")


if __name__ == "__main__":
    main()
