#!/usr/bin/env python3
"""Looks at the tones of a rectangle of binary PPM pictures.

Usage:
  tones.py between FILE X Y WIDTH HEIGHT
      prints the share, in per mille, of the rectangle's pixels that are
      neither near black nor near white (every channel from 32 to 223)
  tones.py differ FILE X Y OTHER OTHER_X OTHER_Y WIDTH HEIGHT
      prints how many pixels of the rectangle at (X, Y) of FILE differ from
      those of the rectangle at (OTHER_X, OTHER_Y) of OTHER

A picture of black and white only, enlarged by repeating pixels, has no
tones in between; enlarged smoothly, most of its pixels are in between.
"""

import sys

from ppm_pixels import read_header


def load(path):
    with open(path, "rb") as picture:
        data = picture.read()
    width, height, offset = read_header(data)
    return width, height, data[offset:]


def rows(picture, x, y, width, height):
    full_width, full_height, pixels = picture
    if x < 0 or y < 0 or x + width > full_width or y + height > full_height or width <= 0 or height <= 0:
        sys.exit(f"tones.py: {width} x {height} at ({x}, {y}) does not lie in a {full_width} x {full_height} picture")
    for row in range(y, y + height):
        start = 3 * (row * full_width + x)
        yield pixels[start:start + 3 * width]


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "between" and len(sys.argv) == 7:
        x, y, width, height = (int(value) for value in sys.argv[3:7])
        between = 0
        for row in rows(load(sys.argv[2]), x, y, width, height):
            for i in range(0, len(row), 3):
                if all(32 <= channel <= 223 for channel in row[i:i + 3]):
                    between += 1
        print(1000 * between // (width * height))
    elif command == "differ" and len(sys.argv) == 10:
        x, y = int(sys.argv[3]), int(sys.argv[4])
        other_x, other_y, width, height = (int(value) for value in sys.argv[6:10])
        ours = rows(load(sys.argv[2]), x, y, width, height)
        theirs = rows(load(sys.argv[5]), other_x, other_y, width, height)
        differing = 0
        for mine, other in zip(ours, theirs):
            differing += sum(1 for i in range(0, len(mine), 3) if mine[i:i + 3] != other[i:i + 3])
        print(differing)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
