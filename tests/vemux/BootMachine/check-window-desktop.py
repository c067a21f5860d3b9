#!/usr/bin/python3
"""BootMachine's window as a desktop program: the Interface page's settings acting on real X events,
URLs handed to the desktop's opener, and the options --help lists.

usage: check-window-desktop.py CASE BOOTMACHINE FIXTURES SCRATCH

CASE is one of:
  StartPaused, PauseOnFocusLoss, PauseOnControllerDisconnection, StartFullscreen,
  DoubleClickTogglesFullscreen, HideMouseCursor
             the setting's key: the window over the booted disc with the setting on does what
             the Interface page's row says, with it off (the control) it does not. Focus and full
             screen are the window manager's (openbox, on the check's own X server); focus is
             taken away by mapping another window, a double click and the pointer are XTest's;
             a controller's removal is the input manager's notice, as a source gives it
  opener     an http(s) or file URL goes to the xdg-open found on PATH (a stub here) as its one
             argument; any other scheme is refused with one log line and starts nothing
  logs       the window's standard output and error, sent into pipes as into a log file, and the log
             file emulog.txt hold no colour escape codes, over a booted disc
  help       --help lists every option the parser knows, and each one it lists is known
A case that cannot run (no Xvfb, no openbox) fails.
"""
import importlib.util
import os
import re
import subprocess
import sys
import time

from Xlib import X, Xatom, protocol
from Xlib.ext import xtest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(HERE, file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


window_input = load("check_window_input", "check-window-input.py")
window_ui = window_input.window_ui
check, fresh, Window = window_ui.check, window_ui.fresh, window_input.Window

# How long the window manager may take to answer a request.
WM_TIMEOUT = 10


def booted(fixtures):
    """The options that boot the fixtures' disc at once."""
    return ["--bios", os.path.join(fixtures, "boot.rom"), "--iso", os.path.join(fixtures, "game.iso")]


class Openbox:
    """Openbox managing the check's X server, until the block ends."""

    def __init__(self, display):
        self.display = display

    def __enter__(self):
        self.process = subprocess.Popen(["openbox", "--sm-disable", "--startup", "echo openbox-ready"],
                                        env=dict(os.environ, DISPLAY=self.display), stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        # Openbox runs its start-up command once it manages the screen.
        for line in self.process.stdout:
            if "openbox-ready" in line:
                break
        else:
            self.process.kill()
            sys.exit("FAILED: openbox did not start")
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


def wait_until(condition, what, timeout=WM_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            check(False, what)
            return False
        time.sleep(0.05)
    return True


def fullscreen(window):
    """Whether the window manager put the window in full screen (_NET_WM_STATE_FULLSCREEN)."""
    state = window.window.get_full_property(window.x.intern_atom("_NET_WM_STATE"), Xatom.ATOM)
    return state is not None and window.x.intern_atom("_NET_WM_STATE_FULLSCREEN") in state.value


def focus_owner(window):
    focus = window.x.get_input_focus().focus
    return focus.id if hasattr(focus, "id") else focus


def activate(window, target):
    """Asks the window manager to give `target` the focus, as a task bar does (_NET_ACTIVE_WINDOW)."""
    root = window.x.screen().root
    event = protocol.event.ClientMessage(window=target, client_type=window.x.intern_atom("_NET_ACTIVE_WINDOW"),
                                         data=(32, [2, X.CurrentTime, 0, 0, 0]))
    root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    window.x.sync()
    return wait_until(lambda: focus_owner(window) == target.id, f"the window manager focuses 0x{target.id:x}")


def other_window(window):
    """Another client's window, mapped and given the focus, as a person switching programs does."""
    screen = window.x.screen()
    other = screen.root.create_window(0, 0, 200, 100, 0, screen.root_depth, background_pixel=screen.white_pixel)
    other.set_wm_name("another program")
    other.map()
    window.x.sync()
    activate(window, other)
    return other


def cursor_visible(window):
    """Whether the pointer over the window shows any pixel, as XFixes reads the shown cursor."""
    window.x.xfixes_query_version()
    image = window.x.xfixes_get_cursor_image(window.window)
    return any(pixel >> 24 for pixel in image.cursor_image)


# --- the six keys: each a run with the setting on and one with it off ------------------------------


def run_start_paused(tool, fixtures, folder, display, on):
    window = Window(tool, display, folder, ["started", "frames 40", "state", "sync"], *booted(fixtures),
                    "--setting", f"UI/StartPaused={str(on).lower()}")
    state = window.state()
    window.at_sync()
    window.close()
    window.go()
    window_input.check_game_ended(*window.finish())
    return state["vm"]


def run_pause_on_focus_loss(tool, fixtures, folder, display, on):
    """(vm state) after the start and after each step: the focus taken away and given back, the
    person's pause and resume with F3, and the pause menu opened while away (as a pad opens it),
    with the interface's window at the end."""
    steps = ["away", "back", "F3", "away", "back", "F3", "away", "menu", "back"]
    script = ["started", "frames 30", "state"]
    for step in steps:
        script += ["sync"] + (["call OpenPauseMenu"] if step == "menu" else []) + ["frames 30", "state"]
    window = Window(tool, display, folder, script + ["sync"], *booted(fixtures),
                    "--setting", f"UI/PauseOnFocusLoss={str(on).lower()}",
                    "--setting", "Hotkeys/TogglePause=Keyboard/F3")
    seen = [window.state()["vm"]]
    activate(window, window.window)
    other = None
    for step in steps:
        window.at_sync()
        if step == "away":
            other = other_window(window)
        elif step == "back":
            other.destroy()
            window.x.sync()
            activate(window, window.window)
        elif step == "F3":
            window.key("F3")
        window.go()
        state = window.state()
        seen.append(state["vm"])
    window.at_sync()
    window.close()
    window.go()
    window_input.check_game_ended(*window.finish())
    return seen, state["window"]


def run_controller_disconnection(tool, fixtures, folder, display, on, bound="SDL-0"):
    """A virtual pad, SDL-0, plugged in and pulled out while the game runs; port 1 bound to `bound`."""
    script = ["started", "frames 10", "vpad attach", "frames 10", "vpad detach", "frames 30", "state", "sync"]
    window = Window(tool, display, folder, script, *booted(fixtures),
                    "--setting", f"UI/PauseOnControllerDisconnection={str(on).lower()}",
                    "--setting", f"Pad1/Cross={bound}/FaceSouth",
                    "--setting", f"Pad1/Start=Keyboard/Return & {bound}/Start")
    state = window.state()
    window.at_sync()
    window.close()
    window.go()
    status, out, err = window.finish()
    window_input.check_game_ended(status, out, err)
    return state["vm"], "with bindings was disconnected" in out + err


def run_start_fullscreen(tool, fixtures, folder, display, on):
    window = Window(tool, display, folder, ["started", "frames 60", "sync", "state", "sync"], *booted(fixtures),
                    "--setting", f"UI/StartFullscreen={str(on).lower()}")
    window.at_sync()
    if on:
        wait_until(lambda: fullscreen(window), "the window manager puts the window in full screen")
    in_fullscreen = fullscreen(window)
    window.go()
    state = window.state()
    window.at_sync()
    window.close()
    window.go()
    window_input.check_game_ended(*window.finish())
    return in_fullscreen, state["fullscreen"]


def run_double_click(tool, fixtures, folder, display, on):
    """(full screen after one double click, after a second one, after two single clicks apart)."""
    script = ["started", "frames 30"] + ["sync", "frames 20"] * 3 + ["sync"]
    window = Window(tool, display, folder, script, *booted(fixtures),
                    "--setting", f"UI/DoubleClickTogglesFullscreen={str(on).lower()}")
    centre = (window_ui.WIDTH // 2, window_ui.HEIGHT // 2)
    seen = []
    for clicks in ("double", "double", "apart"):
        window.at_sync()
        geometry = window.window.translate_coords(window.x.screen().root, *centre)
        before = fullscreen(window)
        if clicks == "double":
            window.click(geometry.x, geometry.y)
            window.click(geometry.x, geometry.y)
        else:
            window.click(geometry.x, geometry.y)
            window.x.sync()
            time.sleep(0.6)
            window.click(geometry.x, geometry.y)
        window.go()
        if on and clicks == "double":
            wait_until(lambda: fullscreen(window) != before, "the window manager follows the double click")
        else:
            time.sleep(1)
        seen.append(fullscreen(window))
    window.at_sync()
    window.close()
    window.go()
    window_input.check_game_ended(*window.finish())
    return seen


def run_hide_cursor(tool, fixtures, folder, display, on):
    """(pointer shown windowed, in full screen, windowed again)."""
    script = ["started", "frames 20", "sync", "call DoToggleFullscreen", "fullscreen yes", "frames 10", "sync",
              "call DoToggleFullscreen", "fullscreen no", "frames 10", "sync"]
    window = Window(tool, display, folder, script, *booted(fixtures),
                    "--setting", f"UI/HideMouseCursor={str(on).lower()}")
    seen = []
    for _ in range(3):
        window.at_sync()
        origin = window.window.translate_coords(window.x.screen().root, 0, 0)
        xtest.fake_input(window.x, X.MotionNotify, x=origin.x + 100, y=origin.y + 100)
        window.x.sync()
        seen.append(cursor_visible(window))
        window.go()
    window.close()
    status, out, err = window.finish()
    window_input.check_game_ended(status, out, err)
    return seen


def case_setting(key, tool, fixtures, scratch, display):
    def folder(on):
        return fresh(scratch, f"{key}-{'on' if on else 'off'}")

    if key == "StartPaused":
        for on, expected in ((True, "Paused"), (False, "Running")):
            got = run_start_paused(tool, fixtures, folder(on), display, on)
            check(got == expected, f"StartPaused={on}: the game is {expected} once started (got {got})")
    elif key == "PauseOnFocusLoss":
        with Openbox(display):
            for on in (True, False):
                got = run_pause_on_focus_loss(tool, fixtures, folder(on), display, on)
                # Start; away, back; F3, away, back (the person's pause stays); F3, away, the pause
                # menu, back (the menu's pause stays, and the menu).
                expected = (["Running", "Paused", "Running", "Paused", "Paused", "Paused", "Running", "Paused",
                             "Paused", "Paused"] if on else
                            ["Running", "Running", "Running", "Paused", "Paused", "Paused", "Running", "Running",
                             "Paused", "Paused"], "7")
                check(got == expected, f"PauseOnFocusLoss={on}: {expected} (got {got})")
    elif key == "PauseOnControllerDisconnection":
        for on, bound, expected in ((True, "SDL-0", ("Paused", True)), (False, "SDL-0", ("Running", False)),
                                    (True, "SDL-1", ("Running", False))):
            got = run_controller_disconnection(tool, fixtures, fresh(scratch, f"{key}-{on}-{bound}"), display, on,
                                               bound)
            check(got == expected,
                  f"PauseOnControllerDisconnection={on}, SDL-0 pulled out ({bound} bound): {expected} (got {got})")
    elif key == "StartFullscreen":
        with Openbox(display):
            for on in (True, False):
                got = run_start_fullscreen(tool, fixtures, folder(on), display, on)
                expected = (on, str(on).lower())
                check(got == expected, f"StartFullscreen={on}: full screen {expected} once started (got {got})")
    elif key == "DoubleClickTogglesFullscreen":
        with Openbox(display):
            for on in (True, False):
                got = run_double_click(tool, fixtures, folder(on), display, on)
                expected = [True, False, False] if on else [False, False, False]
                check(got == expected,
                      f"DoubleClickTogglesFullscreen={on}: double, double, two single clicks give {expected} "
                      f"(got {got})")
    elif key == "HideMouseCursor":
        with Openbox(display):
            for on in (True, False):
                got = run_hide_cursor(tool, fixtures, folder(on), display, on)
                expected = [True, not on, True]
                check(got == expected,
                      f"HideMouseCursor={on}: pointer shown windowed, in full screen, windowed {expected} (got {got})")


# --- the opener -----------------------------------------------------------------------------------


def case_opener(tool, fixtures, scratch, display):
    folder = fresh(scratch, "opener")
    stubs = os.path.join(folder, "bin")
    os.makedirs(stubs)
    calls = os.path.join(folder, "calls.txt")
    with open(os.path.join(stubs, "xdg-open"), "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '{calls}'\n")
    os.chmod(os.path.join(stubs, "xdg-open"), 0o755)
    urls = [("https://vemux.example.invalid/a page?q=1&r=2", True),
            ("HTTP://example.invalid/", True),
            ("file:///tmp/some folder", True),
            ("javascript:alert(1)", False),
            ("--help", False),
            ("smb://server/share", False)]
    script = ["frames 10"] + [f'call ExitFullscreenAndOpenURL "{url}"' for url, _ in urls] + ["frames 30", "exit"]
    env_path = stubs + os.pathsep + os.environ.get("PATH", "")
    os.environ["PATH"], saved = env_path, os.environ.get("PATH", "")
    try:
        status, out, err = window_ui.run(tool, display, folder, script)
    finally:
        os.environ["PATH"] = saved
    check(status == 0, f"the window ends with status 0 (got {status}: {err[-300:]})")
    # The opener runs beside the window, which does not wait for it: its lines are waited for.
    wanted = "".join(f"1\n{url}\n" for url, opened in urls if opened)
    wait_until(lambda: os.path.exists(calls) and len(open(calls).read()) >= len(wanted),
               "the opener is called for each http(s) and file URL")
    got = open(calls).read() if os.path.exists(calls) else ""
    check(sorted(got.split("1\n")) == sorted(wanted.split("1\n")),
          f"each openable URL reaches xdg-open as its one argument (got {got!r})")
    for url, opened in urls:
        if not opened:
            refusals = (out + err).count(f"Not opening '{url}': only http, https and file URLs are opened.")
            check(refusals == 1, f"{url} is refused with one log line (got {refusals})")


# --- logs ---------------------------------------------------------------------------------------


def case_logs(tool, fixtures, scratch, display):
    folder = fresh(scratch, "logs")
    status, out, err = window_ui.run(tool, display, folder, ["started", "frames 30", "exit"], *booted(fixtures),
                                     "--setting", "Logging/EnableFileLogging=true")
    check(status == 0 and "Serial: SLES-12345" in out, f"the disc boots and the window ends (got {status})")
    emulog = os.path.join(folder + ".data", "logs", "emulog.txt")
    logged = open(emulog, errors="replace").read() if os.path.exists(emulog) else ""
    check("BIOS Found" in logged, "the log file holds the run's log")
    for name, text in (("standard output", out), ("standard error", err), ("emulog.txt", logged)):
        check("\x1b[" not in text, f"{name} holds no colour escape codes")


# --- --help ---------------------------------------------------------------------------------------


def case_help(tool):
    source = open(os.path.join(HERE, "BootMachine.cpp")).read()
    table = source[source.index("constexpr OptionInfo kOptions[]"):]
    table = table[:table.index("};")]
    parsed = set(re.findall(r'arg == "(--[a-z0-9-]+)"', source))
    known = set(re.findall(r'\{"(--[a-z0-9-]+)"', table))
    result = subprocess.run([tool, "--help"], capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"--help ends with status 0 (got {result.returncode})")
    listed = set(re.findall(r"^  (--[a-z0-9-]+)", result.stdout, re.M))
    check(parsed <= known, f"every option the parser compares is in its table (missing {sorted(parsed - known)})")
    check(listed == known, f"--help lists the table's options (missing {sorted(known - listed)}, "
                           f"extra {sorted(listed - known)})")
    # Each option followed by --help: a switch is taken and the usage printed, an option that wants a
    # value says that it needs one; neither is unknown.
    for option in sorted(listed - {"--help"}):
        refused = subprocess.run([tool, option, "--help"], capture_output=True, text=True, timeout=60,
                                 stdin=subprocess.DEVNULL)
        check("unknown option" not in refused.stderr, f"{option}, which --help lists, is known to the parser")


def main():
    case, tool, fixtures, scratch = sys.argv[1:5]
    os.makedirs(scratch, exist_ok=True)
    if case == "help":
        case_help(tool)
    else:
        with window_ui.Xvfb() as server:
            if case == "opener":
                case_opener(tool, fixtures, scratch, server.display)
            elif case == "logs":
                case_logs(tool, fixtures, scratch, server.display)
            else:
                case_setting(case, tool, fixtures, scratch, server.display)
    if window_ui.failures:
        sys.exit(f"{len(window_ui.failures)} window desktop checks failed")
    print(f"window desktop checks passed: {case}")


if __name__ == "__main__":
    main()
