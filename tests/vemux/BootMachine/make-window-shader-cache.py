#!/usr/bin/python3
"""The shader cache the window checks start their runs with (--cache-from).

usage: make-window-shader-cache.py BOOTMACHINE FIXTURES SCRATCH CACHE

Runs the window over the booted disc on an X server of its own until its script waits at `sync`,
copies what the run's cache folder holds then into CACHE, and lets the run end. The cache keeps
each shader's SPIR-V by its source's digest, so that the checks' runs do not compile the shaders
of the landing window and of the game's picture again; a shader the copy lacks is compiled as
ever.
"""
import importlib.util
import os
import shutil
import subprocess
import sys

_spec = importlib.util.spec_from_file_location(
    "window_ui", os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-window-ui.py"))
ui = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(ui)


def main():
    tool, fixtures, scratch, cache = sys.argv[1:5]
    os.makedirs(scratch, exist_ok=True)
    folder = ui.fresh(scratch, "cache")
    script = os.path.join(folder, "ui-script.txt")
    with open(script, "w") as f:
        f.write("started\nframes 60\nsync\nexit\n")
    data_root = folder + ".data"
    command = [tool, "--window", f"{ui.WIDTH}x{ui.HEIGHT}", "--ui-script", script, "--ee-cpu", "recompiler",
               "--iop-cpu", "recompiler", "--data-root", data_root, "--bios", os.path.join(fixtures, "boot.rom"),
               "--iso", os.path.join(fixtures, "game.iso")]
    made = cache + ".new"
    shutil.rmtree(made, ignore_errors=True)
    with ui.Xvfb() as server:
        process = subprocess.Popen(command, cwd=folder, env=dict(os.environ, DISPLAY=server.display),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        waiting = any(line.startswith("Sync: waiting for input") for line in process.stdout)
        # The run writes each shader it compiles into its cache folder at once.
        if waiting:
            runs = os.listdir(os.path.join(data_root, "cache"))
            shutil.copytree(os.path.join(data_root, "cache", runs[0]), made)
        process.communicate("\n", timeout=120)
    ui.check(waiting and process.returncode == 0, f"the window ran to its end (status {process.returncode})")
    ui.check(os.path.isdir(made) and any(name.endswith(".idx") for name in os.listdir(made)),
             "the run's cache folder holds a shader cache")
    if ui.failures:
        sys.exit("the window shader cache was not made")
    shutil.rmtree(cache, ignore_errors=True)
    os.rename(made, cache)
    print("window shader cache made: " + ", ".join(sorted(os.listdir(cache))))


if __name__ == "__main__":
    main()
