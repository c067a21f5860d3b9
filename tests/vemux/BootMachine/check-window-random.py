#!/usr/bin/python3
"""BootMachine's window under seeded random live input: real key, chord, click, drag, wheel, focus
and size events sent through XTest and the X server, on X servers of its own (Xvfb, the processor's
Vulkan driver).

usage: check-window-random.py CASE BOOTMACHINE FIXTURES SCRATCH [SEED]

CASE is one of:
  random     random events for a minute over the landing window, the game list, the settings and a
             booted game, the window resized between 20x6 and 3840x2160; a window the input ended
             through the interface's Exit starts again. Every window ends with status 0 and no
             sanitizer report, and the one left open closes when asked
  sequences  fixed sequences that once crashed the window: Return on the landing window, a click
             in the strip below the game grid and Escape; Return and a resize to 20x6. Each ends
             cleanly with the keyboard focus on a visible item
  shutdown   the shutdown hotkey's prompt answered "Yes" by Return and by a click, twenty times,
             three windows at once (each on an X server of its own): every machine shuts down
SEED (random, shutdown) makes a run repeat an earlier one; without it the seed is new, and a
failure prints it.
"""
import importlib.util
import os
import random
import sys
import threading
import time

from Xlib import X
from Xlib.ext import xtest

# The live-input check's window and X server helpers serve here too. Loading them writes no byte
# code into the source tree.
sys.dont_write_bytecode = True
_here = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("check_window_input", os.path.join(_here, "check-window-input.py"))
window_input = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(window_input)
window_ui = window_input.window_ui
check, fresh, failures = window_ui.check, window_ui.fresh, window_ui.failures
Window = window_input.Window

WIDTH, HEIGHT = window_ui.WIDTH, window_ui.HEIGHT
LARGEST = (3840, 2160)
SMALLEST = (20, 6)
# What a sanitizer prints when it finds a fault.
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer", "SUMMARY: ")
RANDOM_SECONDS = 60

KEYS = ["Up", "Down", "Left", "Right", "Return", "Escape", "space", "BackSpace", "Tab", "Home", "End", "Prior",
        "Next", "a", "r", "1", "F1", "F2", "F4", "Delete"]
MODIFIERS = ["Control_L", "Shift_L", "Alt_L"]


def sanitizer_report(err):
    return next((line for line in err.splitlines() if any(r in line for r in SANITIZER_REPORTS)), None)


def x_server(width, height):
    """An X server whose screen is `width` x `height`."""
    window_ui.WIDTH, window_ui.HEIGHT = width, height
    return window_ui.Xvfb()


class FocusThief:
    """A plain window of the test's own, which takes the keyboard focus away from BootMachine's."""

    def __init__(self, x):
        self.x = x
        screen = x.screen()
        self.window = screen.root.create_window(0, 0, 64, 64, 0, screen.root_depth)
        self.window.map()
        x.sync()

    def take(self):
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)


class RandomInput:
    """Random events for one window, each recorded so that a failure can say what led to it."""

    def __init__(self, window, rng):
        self.window, self.rng, self.log = window, rng, []
        self.thief = FocusThief(window.x)
        self.width, self.height = WIDTH, HEIGHT

    def point(self):
        return self.rng.randrange(self.width), self.rng.randrange(self.height)

    def size(self):
        """Mostly everyday sizes, sometimes the extremes."""
        pick = self.rng.random()
        if pick < 0.15:
            return SMALLEST
        if pick < 0.25:
            return LARGEST
        if pick < 0.4:
            return WIDTH, HEIGHT
        return self.rng.randint(SMALLEST[0], 1920), self.rng.randint(SMALLEST[1], 1080)

    def step(self):
        w, rng = self.window, self.rng
        pick = rng.random()
        if pick < 0.5:
            key = rng.choice(KEYS)
            self.log.append(f"key {key}")
            w.key(key)
        elif pick < 0.58:
            modifier, key = rng.choice(MODIFIERS), rng.choice(KEYS)
            self.log.append(f"chord {modifier}+{key}")
            w.key_down(modifier)
            w.key(key)
            w.key_up(modifier)
        elif pick < 0.72:
            x, y = self.point()
            button = rng.choice((1, 1, 1, 3))
            self.log.append(f"click {x},{y} button {button}")
            w.click(x, y, button)
        elif pick < 0.78:
            (x, y), (x2, y2) = self.point(), self.point()
            self.log.append(f"drag {x},{y} to {x2},{y2}")
            w.move(x, y)
            xtest.fake_input(w.x, X.ButtonPress, 1)
            for i in range(1, 5):
                w.move(x + (x2 - x) * i // 4, y + (y2 - y) * i // 4)
            xtest.fake_input(w.x, X.ButtonRelease, 1)
        elif pick < 0.84:
            x, y = self.point()
            steps, down = rng.randint(1, 4), rng.random() < 0.5
            self.log.append(f"wheel {x},{y} {steps} {'down' if down else 'up'}")
            w.wheel(x, y, steps, down)
        elif pick < 0.9:
            # Focus away, sometimes with a key held, and back.
            held = rng.choice([None] + KEYS[:6])
            self.log.append(f"focus away holding {held}" if held else "focus away")
            if held:
                w.key_down(held)
            self.thief.take()
            w.x.sync()
            time.sleep(rng.random() * 0.05)
            w.x.set_input_focus(w.window, X.RevertToParent, X.CurrentTime)
            if held:
                w.key_up(held)
        else:
            self.width, self.height = self.size()
            self.log.append(f"resize {self.width}x{self.height}")
            w.resize(self.width, self.height)
        w.x.sync()
        # A person's pace and bursts faster than any.
        time.sleep(rng.choice((0.0, 0.01, 0.03, 0.08, 0.2)))


def random_window(tool, fixtures, folder):
    """A window over the landing window, with the disc listed and the machine able to boot it, and
    keys among the random ones bound to pause, to open the pause menu and to ask for a shutdown.
    Its script reports the state now and then, which says where the input went."""
    script = ["frames 5"] + ["frames 30", "state"] * 400
    return Window(tool, display, folder, script, "--bios", os.path.join(fixtures, "boot.rom"),
                  "--game", "game.iso", "--setting", "Hotkeys/TogglePause=Keyboard/F1",
                  "--setting", "Hotkeys/OpenPauseMenu=Keyboard/F2", "--setting", "Hotkeys/ShutdownVM=Keyboard/F4")


def visited(out):
    """The main windows and machine states the window's state lines name."""
    windows, machines = set(), set()
    for line in out.splitlines():
        if line.startswith("State: "):
            fields = dict(f.split("=", 1) for f in line.split(" osd=", 1)[0][len("State: "):].split())
            windows.add(fields["window"])
            machines.add(fields["vm"])
    return sorted(windows, key=int), sorted(machines)


def case_random(tool, fixtures, scratch, seed):
    rng = random.Random(seed)
    deadline = time.monotonic() + RANDOM_SECONDS
    run = 0
    while time.monotonic() < deadline:
        folder = fresh(scratch, f"random-{run}", [(os.path.join(fixtures, "game.iso"), "game.iso")])
        window = random_window(tool, fixtures, folder)
        events = RandomInput(window, rng)
        while time.monotonic() < deadline and window.process.poll() is None:
            events.step()
        ended_by_input = window.process.poll() is not None
        if not ended_by_input:
            window.close()
        status, out, err = window.finish(timeout=120)
        report = sanitizer_report(err)
        clean = status == 0 and report is None
        check(clean, f"random window {run} ends cleanly ({'by its Exit' if ended_by_input else 'when closed'}, "
                     f"status {status}{', ' + report if report else ''})")
        if not clean:
            print(f"seed {seed}: the last events of window {run}:\n  " + "\n  ".join(events.log[-40:]))
            print(err[-3000:])
            return
        windows, machines = visited(out)
        print(f"random window {run}: {len(events.log)} events; main windows {windows}, machine {machines}")
        run += 1


def focus(window):
    """The fields of the next "Focus:" line."""
    return dict(field.split("=", 1) for field in window.wait_for("Focus: ")[len("Focus: "):].split())


def check_focus_visible(what, fields):
    check(fields.get("item") == "visible" and fields.get("cursor") == "shown",
          f"{what}: the keyboard focus is on a visible item, its highlight shown (got {fields})")


def case_sequences(tool, fixtures, scratch):
    global display
    # The strip below the game grid, in a 1280x720 window.
    strip = (253, 716)
    sequences = {
        "grid-click-escape": [("key", "Return"), ("click", strip), ("key", "Escape")],
        "tiny-window": [("key", "Return"), ("resize", SMALLEST), ("resize", (WIDTH, HEIGHT))],
    }
    # Return opens the game list (4) in its grid view; Escape leaves it for the landing window (1).
    expected = {"grid-click-escape": ["4", "4", "1"], "tiny-window": ["4", "4", "4"]}
    for name, steps in sequences.items():
        folder = fresh(scratch, name, [(os.path.join(fixtures, "game.iso"), "game.iso")])
        script = ["frames 10"]
        for _ in steps:
            script += ["sync", "frames 10", "state"]
        script += ["frames 20", "state", "sync"]
        window = Window(tool, display, folder, script, "--bios", os.path.join(fixtures, "boot.rom"),
                        "--game", "game.iso", "--setting", "UI/DefaultFullscreenUIGameView=0")
        windows, state, fields = [], {"window": "?"}, {}
        try:
            for step in steps:
                window.at_sync()
                if step[0] == "key":
                    window.key(step[1])
                elif step[0] == "click":
                    window.click(*step[1])
                elif step[0] == "resize":
                    window.resize(*step[1])
                window.go()
                windows.append(window.state()["window"])
            state = window.state()
            fields = focus(window)
            window.at_sync()
            window.close()
            window.go()
        except RuntimeError:
            # The program ended early, and the wait took the end of its output, which finish()
            # waits for; what it said is checked below.
            window.lines.put(None)
        status, out, err = window.finish()
        report = sanitizer_report(err)
        check(windows == expected[name], f"{name}: the main windows are {expected[name]} (got {windows})")
        check(status == 0 and report is None,
              f"{name}: the window ends cleanly (status {status}{', ' + report if report else ''})")
        if status != 0 or report:
            print(err[-3000:])
        check_focus_visible(f"{name} (main window {state['window']})", fields)


# In a 1280x720 window: the prompt's "Yes", the first of its two rows, and its message above them.
YES_BUTTON = (640, 361)
PROMPT_MESSAGE = (640, 304)


def shutdown_run(tool, fixtures, scratch, index, answer, rng, results):
    """One machine asked to shut down by the hotkey. The hand that lets the key go clicks at once,
    meaning the game: the click lands on the opening prompt, beside its rows. Once the prompt has
    been drawn it chooses Yes, at its own pace, by Return or by a click."""
    folder = fresh(scratch, f"shutdown-{index}", [(os.path.join(fixtures, "game.iso"), "game.iso")])
    with x_server(WIDTH, HEIGHT) as server:
        script = ["started", "frames 20", "state", "sync", "frames 10", "sync", "frames 80", "state", "sync"]
        window = Window(tool, server.display, folder, script, "--bios", os.path.join(fixtures, "boot.rom"),
                        "--iso", "game.iso", "--setting", "Hotkeys/ShutdownVM=Keyboard/F4",
                        "--setting", "UI/ConfirmShutdown=true")
        before = window.state()
        window.at_sync()
        # The hotkey acts when let go.
        window.key_down("F4")
        window.x.sync()
        time.sleep(rng.random() * 0.1)
        window.key_up("F4")
        window.click(*PROMPT_MESSAGE)
        window.go()
        window.at_sync()
        delay = rng.random() * 0.3
        time.sleep(delay)
        if answer == "Return":
            window.key("Return")
        else:
            window.click(*YES_BUTTON)
        window.go()
        after = window.state()
        window.at_sync()
        window.close()
        window.go()
        status, out, err = window.finish()
    results[index] = (f"{answer} after {delay:.2f} s", before["vm"], after["vm"], status, sanitizer_report(err),
                      err[-400:])


def case_shutdown(tool, fixtures, scratch, seed):
    rng = random.Random(seed)
    runs, lanes = 20, 3
    results = {}
    answers = ["Return" if i % 2 == 0 else "click" for i in range(runs)]
    for first in range(0, runs, lanes):
        threads = [threading.Thread(target=shutdown_run,
                                    args=(tool, fixtures, scratch, i, answers[i], random.Random(rng.random()), results))
                   for i in range(first, min(first + lanes, runs))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    shut = 0
    for index in range(runs):
        answer, before, after, status, report, err = results.get(index, ("?", "?", "?", -1, None, "no result"))
        ok = before == "Running" and after == "None" and status == 0 and report is None
        shut += ok
        if not ok:
            print(f"run {index} ({answer}): the machine {before} before the hotkey, {after} after Yes, "
                  f"status {status}" + (f", {report or err}" if status != 0 or report else ""))
    check(shut == runs, f"the prompt's Yes shuts the machine down in {shut} of {runs} runs, three windows at once")


display = None


def run_case(case, tool, fixtures, scratch, seed):
    global display
    if case == "shutdown":
        case_shutdown(tool, fixtures, scratch, seed)
        return
    with x_server(*(LARGEST if case == "random" else (WIDTH, HEIGHT))) as server:
        display = server.display
        if case == "random":
            case_random(tool, fixtures, scratch, seed)
        else:
            case_sequences(tool, fixtures, scratch)


def main():
    case, tool, fixtures, scratch = sys.argv[1:5]
    seed = int(sys.argv[5]) if len(sys.argv) > 5 else random.SystemRandom().randrange(1 << 32)
    os.makedirs(scratch, exist_ok=True)
    repeat = f"seed: {seed} (check-window-random.py {case} BOOTMACHINE FIXTURES SCRATCH {seed} repeats it)"
    try:
        run_case(case, tool, fixtures, scratch, seed)
    except Exception:
        # A window that ended before the check could talk to it, say.
        print(repeat)
        raise
    if failures:
        if case != "sequences":
            print(repeat)
        sys.exit(f"{len(failures)} random window checks failed")
    print("random window checks passed")


if __name__ == "__main__":
    main()
