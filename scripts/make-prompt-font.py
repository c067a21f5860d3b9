#!/usr/bin/python3
"""Writes promptfont.otf: the button-prompt glyphs the UI draws (keyboard key caps, gamepad face,
shoulder and trigger buttons) and the symbols of the prompt range that its pages and messages
draw as icons (gear, controller, memory card, speaker, ...), drawn as plain geometric outlines.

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


def arc_points(cx, cy, r, start, end, steps=24):
    """Points along a circle from angle `start` to `end` (degrees, counter-clockwise)."""
    return [(cx + r * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + r * math.sin(math.radians(start + (end - start) * i / steps))) for i in range(steps + 1)]


def arc_band(cx, cy, r, start, end, width=LINE):
    """A curved stroke: the ring between radius r and r - width from angle `start` to `end`."""
    return polygon(arc_points(cx, cy, r, start, end) + list(reversed(arc_points(cx, cy, r - width, start, end))))


def rounded_points(x0, y0, x1, y1, radius):
    return (arc_points(x1 - radius, y0 + radius, radius, 270, 360, 6) +
            arc_points(x1 - radius, y1 - radius, radius, 0, 90, 6) +
            arc_points(x0 + radius, y1 - radius, radius, 90, 180, 6) +
            arc_points(x0 + radius, y0 + radius, radius, 180, 270, 6))


def rounded_frame(x0, y0, x1, y1, radius, width=LINE):
    return (polygon(rounded_points(x0, y0, x1, y1, radius)) +
            polygon(rounded_points(x0 + width, y0 + width, x1 - width, y1 - width, max(radius - width, 1)), hole=True))


def polyline(points, width=LINE):
    contours = []
    for a, b in zip(points, points[1:]):
        contours += stroke(a, b, width)
    return contours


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
    "M": [((0, 0), (0, 6)), ((0, 6), (2, 3)), ((2, 3), (4, 6)), ((4, 6), (4, 0))],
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


# ---- icons of the pages and messages, centred on (MID_X, ICON_MID_Y) ----

ICON_MID_Y = 310


def gear():
    outline = []
    for i in range(8):
        base = i * 45
        outline += [(base - 22.5, 300), (base - 13, 300), (base - 9, 420), (base + 9, 420), (base + 13, 300)]
    points = [(MID_X + r * math.cos(math.radians(a)), ICON_MID_Y + r * math.sin(math.radians(a))) for a, r in outline]
    return polygon(points) + polygon(circle_points(MID_X, ICON_MID_Y, 130), hole=True)


def controller():
    """A gamepad seen from above: body with two grips, a d-pad and four buttons."""
    outline = (arc_points(790, 470, 100, 0, 90, 8) + arc_points(210, 470, 100, 90, 180, 8) +
               arc_points(240, 220, 130, 180, 330, 10) + [(420, 300), (580, 300)] +
               arc_points(760, 220, 130, 210, 360, 10))
    contours = polygon(outline)
    cx, cy, arm, half = 270, 420, 80, 28
    contours += polygon([(cx - half, cy - arm), (cx + half, cy - arm), (cx + half, cy - half), (cx + arm, cy - half),
                         (cx + arm, cy + half), (cx + half, cy + half), (cx + half, cy + arm), (cx - half, cy + arm),
                         (cx - half, cy + half), (cx - arm, cy + half), (cx - arm, cy - half), (cx - half, cy - half)],
                        hole=True)
    for dx, dy in ((0, 55), (55, 0), (0, -55), (-55, 0)):
        contours += polygon(circle_points(730 + dx, 420 + dy, 30, 16), hole=True)
    return contours


def keyboard():
    contours = rounded_frame(60, 90, 940, 530, 60, 50)
    for row, y in enumerate((400, 300)):
        for i in range(7 - row):
            x = 150 + row * 50 + i * 105
            contours += rect(x, y, x + 70, y + 60)
    return contours + rect(280, 180, 720, 240)


def chip():
    contours = rect(250, 60, 750, 560) + rect(340, 150, 660, 470, hole=True) + rect(400, 210, 600, 410)
    for i in range(4):
        offset = 110 + i * 100
        contours += rect(250 + offset - 25, 560, 250 + offset + 25, 660)
        contours += rect(250 + offset - 25, -40, 250 + offset + 25, 60)
        contours += rect(150, 60 + offset - 25, 250, 60 + offset + 25)
        contours += rect(750, 60 + offset - 25, 850, 60 + offset + 25)
    return contours


def speaker():
    contours = polygon([(100, 210), (280, 210), (500, 50), (500, 570), (280, 410), (100, 410)])
    contours += arc_band(520, ICON_MID_Y, 170, -45, 45)
    contours += arc_band(520, ICON_MID_Y, 300, -50, 50)
    return contours


def surround():
    """A small speaker sending sound to both sides."""
    contours = polygon([(380, 230), (470, 230), (600, 120), (600, 500), (470, 390), (380, 390)])
    for side, start in ((1, -45), (-1, 135)):
        for radius in (190, 320):
            contours += arc_band(MID_X + 10 if side > 0 else MID_X - 10, ICON_MID_Y, radius, start, start + 90, 55)
    return contours


def monitor(*screen_content):
    contours = rounded_frame(60, 170, 940, 700, 30) + rect(440, 70, 560, 170) + rect(280, 20, 720, 80)
    for part in screen_content:
        contours += part
    return contours


def crescent(cx, cy, r):
    """A moon: the disc of radius r less a disc shifted up and to the right."""
    bx, by, br = cx + 0.45 * r, cy + 0.3 * r, 0.85 * r
    outer = [p for p in circle_points(cx, cy, r, 96) if math.hypot(p[0] - bx, p[1] - by) >= br]
    inner = [p for p in circle_points(bx, by, br, 96) if math.hypot(p[0] - cx, p[1] - cy) < r]
    # Both runs start where the circles cross; the inner one is walked backwards to close the shape.
    start = max(range(len(outer)), key=lambda i: math.hypot(outer[i][0] - outer[i - 1][0], outer[i][1] - outer[i - 1][1]))
    outer = outer[start:] + outer[:start]
    start = max(range(len(inner)), key=lambda i: math.hypot(inner[i][0] - inner[i - 1][0], inner[i][1] - inner[i - 1][1]))
    inner = inner[start:] + inner[:start]
    return polygon(outer + list(reversed(inner)))


def usb():
    contours = stroke((MID_X, 20), (MID_X, 600), 55) + triangle(MID_X, 640, 180, "up") + disc(MID_X, 40, 90)
    contours += polyline([(MID_X, 200), (300, 320), (300, 420)], 50) + disc(300, 450, 60)
    contours += polyline([(MID_X, 300), (700, 400), (700, 470)], 50) + rect(650, 450, 750, 550)
    return contours


def flask():
    outline = [(420, 660), (580, 660), (580, 420), (800, 60), (200, 60), (420, 420)]
    inner = [(475, 610), (525, 610), (525, 405), (715, 110), (285, 110), (475, 405)]
    liquid = [(262, 130), (738, 130), (630, 300), (370, 300)]
    return polygon(outline) + polygon(inner, hole=True) + polygon(liquid) + rect(380, 640, 620, 700)


def memory_card():
    """A flat card with a cut corner, a label and a row of contacts."""
    outline = [(180, -60), (820, -60), (820, 560), (700, 680), (180, 680)]
    inner = [(240, 0), (760, 0), (760, 535), (675, 620), (240, 620)]
    contours = polygon(outline) + polygon(inner, hole=True) + rect(300, 60, 700, 330)
    for i in range(4):
        contours += rect(300 + i * 100, 420, 360 + i * 100, 560)
    return contours


def turtle():
    shell = arc_points(460, 160, 330, 0, 180, 24)
    contours = polygon(shell) + disc(850, 220, 95)
    contours += rect(200, 60, 300, 160) + rect(600, 60, 700, 160) + triangle(110, 180, 100, "left")
    contours += arc_band(460, 160, 230, 20, 160, 40)
    return contours


def stopwatch():
    contours = ring(MID_X, 260, 340, 60) + rect(440, 590, 560, 680) + rect(380, 660, 620, 720)
    contours += stroke((MID_X, 260), (MID_X, 470), 60) + stroke((MID_X, 260), (640, 200), 60)
    return contours


def layers():
    return rounded_frame(80, 40, 700, 480, 30) + rounded_frame(300, 200, 920, 640, 30) + rect(330, 230, 670, 450)


def refresh():
    contours = arc_band(MID_X, ICON_MID_Y, 360, 20, 160, 70) + arc_band(MID_X, ICON_MID_Y, 360, 200, 340, 70)
    # Arrow heads at the ends of the two arcs, pointing along the turning direction.
    for angle, direction in ((160, "down"), (340, "up")):
        x = MID_X + 325 * math.cos(math.radians(angle))
        y = ICON_MID_Y + 325 * math.sin(math.radians(angle))
        contours += triangle(x, y - 60 if direction == "down" else y + 60, 200, direction)
    return contours


def rising_bars():
    contours = []
    for i, height in enumerate((200, 380, 560)):
        x = 130 + i * 270
        contours += rect(x, 20, x + 200, 20 + height)
    return contours


def warning_sign():
    outer = [(MID_X, 690), (60, -60), (940, -60)]
    inner = [(MID_X, 560), (170, 0), (830, 0)]
    return (polygon(outer) + polygon(inner, hole=True) + rect(465, 200, 535, 470) + disc(MID_X, 100, 45))


def finish_flag():
    contours = rect(180, -80, 250, 700)
    cloth = polygon([(250, 680), (850, 600), (250, 340)])
    return contours + cloth


def skull():
    contours = polygon(circle_points(MID_X, 400, 300)) + rect(330, 60, 670, 200)
    contours += polygon(circle_points(390, 400, 75, 16), hole=True)
    contours += polygon(circle_points(610, 400, 75, 16), hole=True)
    contours += polygon([(MID_X, 300), (455, 220), (545, 220)], hole=True)
    for x in (420, 500, 580):
        contours += rect(x - 15, 60, x + 15, 150, hole=True)
    return contours


def star(cx, cy, outer, inner):
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        angle = math.radians(90 + i * 36)
        points.append((cx + r * math.cos(angle), cy + r * math.sin(angle)))
    return polygon(points)


def vibration():
    contours = rounded_frame(370, 20, 630, 600, 40, 50) + rect(450, 90, 550, 530)
    for side in (-1, 1):
        x = MID_X + side * 200
        contours += polyline([(x, 120), (x + side * 70, 220), (x, 310), (x + side * 70, 400), (x, 490)], 45)
    return contours


def mouse_right_button():
    """A mouse with its right button pressed (filled)."""
    contours = rounded_frame(230, -40, 770, 700, 220, 50) + rect(255, 360, 745, 400) + rect(480, 380, 520, 675)
    button = [(520, 400), (720, 400)] + arc_points(770 - 50 - 170, 700 - 50 - 170, 170, 0, 90, 8) + [(520, 650)]
    return contours + polygon(button)


def double_arrow():
    return (triangle(170, ICON_MID_Y, 300, "left") + triangle(830, ICON_MID_Y, 300, "right") +
            rect(300, 200, 700, 260) + rect(300, 360, 700, 420))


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
    # icons of the settings pages, their rows and the on-screen messages
    0x21D4: double_arrow(),
    0x221A: vibration(),
    0x2349: ring(MID_X, ICON_MID_Y, 380, 70) + disc(MID_X, ICON_MID_Y, 240),
    0x235A: usb(),
    0x235B: flask(),
    0x235C: face_letter("M"),
    0x235D: chip(),
    0x235E: chip(),
    0x2360: controller(),
    0x2361: keyboard(),
    0x2364: memory_card(),
    0x2365: speaker(),
    0x2366: monitor(),
    0x2367: surround(),
    0x237A: turtle(),
    0x237B: monitor(crescent(500, 435, 170)),
    0x237C: stopwatch(),
    0x237D: layers(),
    0x237F: refresh(),
    0x23B2: rising_bars(),
    0x23B3: warning_sign(),
    0x23B4: finish_flag(),
    0x23B5: skull(),
    0x248F: key_label("M"),
    0x2605: star(MID_X, ICON_MID_Y, 420, 170),
    0x2699: gear(),
    0x27F6: mouse_right_button(),
}


def char_string(contours):
    pen = T2CharStringPen(ADVANCE, None)
    for contour in contours:
        pen.moveTo(tuple(round(v) for v in contour[0]))
        for point in contour[1:]:
            pen.lineTo(tuple(round(v) for v in point))
        pen.closePath()
    return pen.getCharString()


def font_builder(family, char_strings, character_map):
    """A CFF font of the glyphs (".notdef" first), every glyph one em wide."""
    names = list(char_strings)
    builder = FontBuilder(EM, isTTF=False)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap(character_map)
    builder.setupCFF(family.replace(" ", "") + "-Regular", {"FullName": family}, char_strings, {})
    builder.setupHorizontalMetrics({name: (ADVANCE, 0) for name in names})
    builder.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    builder.setupNameTable({"familyName": family, "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, usWinAscent=ASCENT, usWinDescent=DESCENT)
    builder.setupPost()
    # A fixed date keeps the file the same on every run.
    builder.font["head"].created = builder.font["head"].modified = 0
    builder.font.recalcTimestamp = False
    return builder


def build(path):
    char_strings = {".notdef": char_string(frame(100, 0, 900, 700))}
    for code in sorted(GLYPHS):
        char_strings[f"uni{code:04X}"] = char_string(GLYPHS[code])
    font_builder("Vemux Prompts", char_strings, {code: f"uni{code:04X}" for code in GLYPHS}).save(path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build(sys.argv[1])
