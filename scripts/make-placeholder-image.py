#!/usr/bin/python3
"""Draws resources/fullscreenui/placeholder.png, the picture the full-screen interface shows where an
image is missing or still loading (an empty save-state slot, a cover not read yet): a card in the
Dark theme's greys with the outline of a picture (a frame, hills and a sun), drawn at four times the
size and scaled down so that its edges are smooth.

usage: make-placeholder-image.py OUTPUT.png
"""
import sys

from PIL import Image, ImageDraw

SIZE = 128
SCALE = 4
# The Dark theme's background, its raised surfaces and its disabled text.
CARD = (46, 46, 46, 255)
EDGE = (75, 75, 75, 255)
FIGURE = (118, 118, 118, 255)


def main():
    output = sys.argv[1]
    big = SIZE * SCALE
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)

    def box(x0, y0, x1, y1):
        return [v * SCALE for v in (x0, y0, x1, y1)]

    draw.rounded_rectangle(box(2, 2, 126, 126), radius=14 * SCALE, fill=CARD, outline=EDGE, width=2 * SCALE)
    # The picture's frame, its sun and two hills, in the middle of the card.
    draw.rounded_rectangle(box(34, 40, 94, 88), radius=5 * SCALE, outline=FIGURE, width=4 * SCALE)
    draw.ellipse(box(45, 50, 55, 60), fill=FIGURE)
    draw.polygon([(v * SCALE, w * SCALE) for v, w in ((38, 84), (56, 64), (66, 74), (74, 66), (90, 84))],
                 fill=FIGURE)
    image.resize((SIZE, SIZE), Image.LANCZOS).save(output, optimize=True)


if __name__ == "__main__":
    main()
