#!/usr/bin/python3
"""Writes promptfont.otf: the button-prompt glyphs the UI draws (keyboard key caps, gamepad face,
shoulder and trigger buttons), drawn as plain geometric outlines.

Usage: make-prompt-font.py OUTPUT.otf
Needs Debian's python3-fonttools. The output is the same on every run.
"""
import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen

EM = 1000
ASCENT = 800
DESCENT = 200
ADVANCE = 1000
LINE = 60  # stroke width of frames and labels


# ---- outline primitives: each returns a list of closed contours (lists of points) ----

def signed_area(points):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2


def oriented(points, hole=False):
    """Filled contours run counter-clockwise, holes clockwise (non-zero winding)."""
    ccw = signed_area(points) > 0
    return list(points) if ccw != hole else list(reversed(points))


def polygon(points, hole=False):
    return [oriented(points, hole)]


def rect(x0, y0, x1, y1, hole=False):
    return polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], hole)


def frame(x0, y0, x1, y1, width=LINE):
    return rect(x0, y0, x1, y1) + rect(x0 + width, y0 + width, x1 - width, y1 - width, hole=True)


def circle_points(cx, cy, r, sides=32):
    return [(cx + r * math.cos(2 * math.pi * i / sides), cy + r * math.sin(2 * math.pi * i / sides))
            for i in range(sides)]


def disc(cx, cy, r):
    return polygon(circle_points(cx, cy, r))


def ring(cx, cy, r, width=LINE):
    return polygon(circle_points(cx, cy, r)) + polygon(circle_points(cx, cy, r - width), hole=True)


def stroke(p0, p1, width=LINE):
    (x0, y0), (x1, y1) = p0, p1
    length = math.hypot(x1 - x0, y1 - y0)
    # Square ends: extend by half the width so joined strokes meet without notches.
    ux, uy = (x1 - x0) / length, (y1 - y0) / length
    h = width / 2
    x0, y0, x1, y1 = x0 - ux * h, y0 - uy * h, x1 + ux * h, y1 + uy * h
    nx, ny = -uy * h, ux * h
    return polygon([(x0 + nx, y0 + ny), (x0 - nx, y0 - ny), (x1 - nx, y1 - ny), (x1 + nx, y1 + ny)])


def triangle(cx, cy, size, direction):
    """A filled arrow head pointing 'left', 'right', 'up' or 'down', centred on (cx, cy)."""
    s = size / 2
    points = {
        "left": [(cx - s, cy), (cx + s, cy - s), (cx + s, cy + s)],
        "right": [(cx + s, cy), (cx - s, cy + s), (cx - s, cy - s)],
        "up": [(cx, cy + s), (cx - s, cy - s), (cx + s, cy - s)],
        "down": [(cx, cy - s), (cx + s, cy + s), (cx - s, cy + s)],
    }[direction]
    return polygon(points)


# ---- stroke letters on a 0..4 x 0..6 grid ----

LETTERS = {
    "A": [((0, 0), (0, 4)), ((0, 4), (2, 6)), ((2, 6), (4, 4)), ((4, 4), (4, 0)), ((0, 3), (4, 3))],
    "B": [((0, 0), (0, 6)), ((0, 6), (3, 6)), ((3, 6), (4, 5)), ((4, 5), (3, 3)), ((0, 3), (3, 3)),
          ((3, 3), (4, 1)), ((4, 1), (3, 0)), ((3, 0), (0, 0))],
    "C": [((4, 6), (0, 6)), ((0, 6), (0, 0)), ((0, 0), (4, 0))],
    "E": [((4, 6), (0, 6)), ((0, 6), (0, 0)), ((0, 0), (4, 0)), ((0, 3), (3, 3))],
    "F": [((4, 6), (0, 6)), ((0, 6), (0, 0)), ((0, 3), (3, 3))],
    "L": [((0, 6), (0, 0)), ((0, 0), (4, 0))],
    "R": [((0, 0), (0, 6)), ((0, 6), (4, 6)), ((4, 6), (4, 3)), ((4, 3), (0, 3)), ((1, 3), (4, 0))],
    "S": [((4, 6), (0, 6)), ((0, 6), (0, 3)), ((0, 3), (4, 3)), ((4, 3), (4, 0)), ((4, 0), (0, 0))],
    "T": [((0, 6), (4, 6)), ((2, 6), (2, 0))],
    "X": [((0, 0), (4, 6)), ((0, 6), (4, 0))],
    "Y": [((0, 6), (2, 3)), ((4, 6), (2, 3)), ((2, 3), (2, 0))],
    "Z": [((0, 6), (4, 6)), ((4, 6), (0, 0)), ((0, 0), (4, 0))],
    "1": [((1, 5), (2, 6)), ((2, 6), (2, 0))],
    "2": [((0, 6), (4, 6)), ((4, 6), (4, 3)), ((4, 3), (0, 3)), ((0, 3), (0, 0)), ((0, 0), (4, 0))],
    "3": [((0, 6), (4, 6)), ((4, 6), (4, 0)), ((4, 0), (0, 0)), ((1, 3), (4, 3))],
    "4": [((0, 6), (0, 3)), ((0, 3), (4, 3)), ((4, 6), (4, 0))],
    "5": [((4, 6), (0, 6)), ((0, 6), (0, 3)), ((0, 3), (4, 3)), ((4, 3), (4, 0)), ((4, 0), (0, 0))],
}


def label(text, cx, cy, height, width=LINE):
    """The text's stroke letters, centred on (cx, cy), each 'height' units high."""
    unit = height / 6
    gap = 1.6
    total = len(text) * 4 + (len(text) - 1) * gap
    left = cx - total * unit / 2
    bottom = cy - height / 2
    contours = []
    for i, letter in enumerate(text):
        x = left + i * (4 + gap) * unit
        for (ax, ay), (bx, by) in LETTERS[letter]:
            contours += stroke((x + ax * unit, bottom + ay * unit), (x + bx * unit, bottom + by * unit), width)
    return contours


# ---- the glyphs ----

MID_X = ADVANCE / 2
KEY = (60, -120, 940, 740)  # key-cap frame
KEY_MID_Y = (KEY[1] + KEY[3]) / 2
BUTTON_R = 440  # face-button ring radius
BUTTON_MID_Y = 310


def key_cap(*content):
    contours = frame(*KEY)
    for part in content:
        contours += part
    return contours


def key_arrow(direction):
    return key_cap(triangle(MID_X, KEY_MID_Y, 420, direction))


def key_label(text):
    return key_cap(label(text, MID_X, KEY_MID_Y, 360 if len(text) < 3 else 220, 50))


def face_button(*content):
    contours = ring(MID_X, BUTTON_MID_Y, BUTTON_R)
    for part in content:
        contours += part
    return contours


def face_letter(letter):
    return face_button(label(letter, MID_X, BUTTON_MID_Y, 380))


def face_dot(position):
    """The four-button diamond with the named button filled."""
    offsets = {"down": (0, -210), "right": (210, 0), "left": (-210, 0), "up": (0, 210)}
    contours = ring(MID_X, BUTTON_MID_Y, BUTTON_R)
    for name, (dx, dy) in offsets.items():
        if name == position:
            contours += disc(MID_X + dx, BUTTON_MID_Y + dy, 110)
        else:
            contours += ring(MID_X + dx, BUTTON_MID_Y + dy, 110, 40)
    return contours


def shoulder(text):
    """A wide, low button with its label."""
    return frame(40, 20, 960, 600) + label(text, MID_X, 310, 300, 55)


def menu_lines(cx, cy, half_width, spacing):
    return (rect(cx - half_width, cy - spacing - 30, cx + half_width, cy - spacing + 30) +
            rect(cx - half_width, cy - 30, cx + half_width, cy + 30) +
            rect(cx - half_width, cy + spacing - 30, cx + half_width, cy + spacing + 30))


def enter_arrow():
    right, low, high = 720, KEY_MID_Y - 80, KEY_MID_Y + 200
    return (stroke((right, high), (right, low)) + stroke((right, low), (380, low)) +
            triangle(330, low, 200, "left"))


def backspace_arrow():
    return stroke((380, KEY_MID_Y), (740, KEY_MID_Y)) + triangle(310, KEY_MID_Y, 220, "left")


def tab_arrow():
    return (stroke((260, KEY_MID_Y), (600, KEY_MID_Y)) + triangle(650, KEY_MID_Y, 220, "right") +
            stroke((760, KEY_MID_Y - 130), (760, KEY_MID_Y + 130)))


def space_bracket():
    low = KEY_MID_Y - 80
    return (stroke((250, low + 140), (250, low)) + stroke((250, low), (750, low)) +
            stroke((750, low), (750, low + 140)))


def ps_cross():
    r = 200
    return stroke((MID_X - r, BUTTON_MID_Y - r), (MID_X + r, BUTTON_MID_Y + r)) + \
        stroke((MID_X - r, BUTTON_MID_Y + r), (MID_X + r, BUTTON_MID_Y - r))


def ps_triangle():
    outer = [(MID_X, BUTTON_MID_Y + 230), (MID_X - 220, BUTTON_MID_Y - 150), (MID_X + 220, BUTTON_MID_Y - 150)]
    inner = [(MID_X, BUTTON_MID_Y + 120), (MID_X - 125, BUTTON_MID_Y - 95), (MID_X + 125, BUTTON_MID_Y - 95)]
    return polygon(outer) + polygon(inner, hole=True)


def back_arrow():
    """A bent 'go back' arrow."""
    return (stroke((800, 80), (800, 460)) + stroke((800, 460), (330, 460)) +
            triangle(260, 460, 300, "left"))


GLYPHS = {
    # keyboard key caps
    0x23F4: key_arrow("left"),
    0x23F5: key_arrow("up"),
    0x23F6: key_arrow("right"),
    0x23F7: key_arrow("down"),
    0x242D: key_cap(backspace_arrow()),
    0x242E: key_cap(enter_arrow()),
    0x242F: key_label("ESC"),
    0x243A: key_cap(space_bracket()),
    0x243D: key_cap(tab_arrow()),
    0x2460: key_label("F1"),
    0x2461: key_label("F2"),
    0x2462: key_label("F3"),
    0x2463: key_label("F4"),
    0x2464: key_label("F5"),
    0x246A: key_label("F11"),
    # generic gamepad: face buttons by position, shoulders, triggers, menu
    0x21A4: face_dot("left"),
    0x21A5: face_dot("up"),
    0x21A6: face_dot("right"),
    0x21A7: face_dot("down"),
    0x21A2: shoulder("L"),
    0x21A3: shoulder("R"),
    0x21B2: shoulder("L2"),
    0x21CE: face_button(menu_lines(MID_X, BUTTON_MID_Y, 190, 120)),
    0x21FA: shoulder("LT"),
    0x21FB: shoulder("RT"),
    # lettered face buttons, bumpers and menu
    0x21D0: face_letter("X"),
    0x21D1: face_letter("Y"),
    0x21D2: face_letter("B"),
    0x21D3: face_letter("A"),
    0x227E: shoulder("LB"),
    0x227F: shoulder("RB"),
    0x2284: frame(140, 60, 860, 560) + menu_lines(MID_X, 310, 200, 120),
    # symbol face buttons and numbered shoulders
    0x21E0: face_button(frame(MID_X - 190, BUTTON_MID_Y - 190, MID_X + 190, BUTTON_MID_Y + 190)),
    0x21E1: face_button(ps_triangle()),
    0x21E2: face_button(ring(MID_X, BUTTON_MID_Y, 210)),
    0x21E3: face_button(ps_cross()),
    0x21F7: shoulder("L1"),
    0x21F8: shoulder("R1"),
    # the other lettered set's triggers
    0x21FD: shoulder("ZL"),
    0x21FE: shoulder("ZR"),
    # the "back" icon
    0x23CC: back_arrow(),
}


def char_string(contours):
    pen = T2CharStringPen(ADVANCE, None)
    for contour in contours:
        pen.moveTo(tuple(round(v) for v in contour[0]))
        for point in contour[1:]:
            pen.lineTo(tuple(round(v) for v in point))
        pen.closePath()
    return pen.getCharString()


def build(path):
    names = [".notdef"] + [f"uni{code:04X}" for code in sorted(GLYPHS)]
    char_strings = {".notdef": char_string(frame(100, 0, 900, 700))}
    for code, contours in GLYPHS.items():
        char_strings[f"uni{code:04X}"] = char_string(contours)

    builder = FontBuilder(EM, isTTF=False)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({code: f"uni{code:04X}" for code in GLYPHS})
    builder.setupCFF("VemuxPrompts-Regular", {"FullName": "Vemux Prompts"}, char_strings, {})
    builder.setupHorizontalMetrics({name: (ADVANCE, 0) for name in names})
    builder.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    builder.setupNameTable({"familyName": "Vemux Prompts", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, usWinAscent=ASCENT, usWinDescent=DESCENT)
    builder.setupPost()
    # A fixed date keeps the file the same on every run.
    builder.font["head"].created = builder.font["head"].modified = 0
    builder.font.recalcTimestamp = False
    builder.save(path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build(sys.argv[1])
