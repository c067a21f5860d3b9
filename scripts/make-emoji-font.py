#!/usr/bin/python3
"""Writes emojifont.otf: the colour pictures the UI writes as emoji code points, each drawn as
layers of plain outlines in the colours of its palette (a COLR/CPAL font).

Usage: make-emoji-font.py OUTPUT.otf
Needs Debian's python3-fonttools. The output is the same on every run.
"""
import importlib.util
import os
import sys

_spec = importlib.util.spec_from_file_location(
    "prompt_font", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-prompt-font.py"))
prompt_font = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(prompt_font)
arc_points, polygon, char_string = prompt_font.arc_points, prompt_font.polygon, prompt_font.char_string


def flame(cx, base_y, radius, tip_y, lean):
    """A flame: a round foot and two sides rising to a tip bent by `lean`."""
    foot = arc_points(cx, base_y, radius, 180, 360, 16)
    height = tip_y - base_y
    right = [(cx + radius * 0.95, base_y + height * 0.25), (cx + radius * 0.75, base_y + height * 0.5),
             (cx + radius * 0.35 + lean * 0.5, base_y + height * 0.78)]
    left = [(cx - radius * 0.2 + lean * 0.3, base_y + height * 0.7), (cx - radius * 0.55, base_y + height * 0.55),
            (cx - radius * 0.9, base_y + height * 0.3)]
    return polygon(foot + right + [(cx + lean, tip_y)] + left)


# Each picture: its code point and its layers (outline, colour as red, green, blue, alpha).
PICTURES = {
    # fire
    0x1F525: [(flame(500, 200, 300, 780, 60), (0.86, 0.24, 0.10, 1.0)),
              (flame(500, 150, 210, 560, 30), (0.97, 0.55, 0.10, 1.0)),
              (flame(500, 100, 115, 360, 10), (1.0, 0.86, 0.32, 1.0))],
}


def build(path):
    char_strings, layers, colours = {".notdef": char_string(prompt_font.frame(100, 0, 900, 700))}, {}, []
    for code, parts in sorted(PICTURES.items()):
        base = f"u{code:05X}"
        # Without colour support the picture shows as its outermost layer.
        char_strings[base] = char_string(parts[0][0])
        layers[base] = []
        for i, (outline, colour) in enumerate(parts):
            name = f"{base}.layer{i}"
            char_strings[name] = char_string(outline)
            layers[base].append((name, len(colours)))
            colours.append(colour)
    builder = prompt_font.font_builder("Vemux Emoji", char_strings, {code: f"u{code:05X}" for code in PICTURES})
    builder.setupCOLR(layers, version=0)
    builder.setupCPAL([colours])
    builder.save(path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build(sys.argv[1])
