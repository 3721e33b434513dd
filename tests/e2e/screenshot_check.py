#!/usr/bin/env python3
"""Checks a compositor's screenshot (a binary PPM) against what the program
showed.

Usage:
  screenshot_check.py window SHOT MOUNT L T [BOX_W BOX_H]
      The window lies with its outer corner at (L, T) (606 x 622, its
      600 x 600 client 3 px from the left and 19 px from the top): where its
      client area is on the screen, the screen shows the mount (MOUNT, the
      saved JPEG decoded to PPM), to within what JPEG's compression changes;
      with BOX_W x BOX_H, a box of that size lies centred on the screen over
      it, its caption bar dark blue at its top left.
  screenshot_check.py blank SHOT
      Every pixel is the same: the screen shows nothing but its background.
Prints what differs and exits with 1 when the check fails.
"""
import sys

CLIENT_LEFT, CLIENT_TOP, CLIENT_SIZE = 3, 19, 600
# A JPEG of quality 80 moves a pixel by a few levels on average.
MEAN_DIFFERENCE = 12


def read_ppm(path):
    data = open(path, "rb").read()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        start = position
        while not data[position:position + 1].isspace():
            position += 1
        fields.append(data[start:position])
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{path}: not an 8-bit binary PPM")
    return int(fields[1]), int(fields[2]), data[position + 1:]


def pixel(picture, x, y):
    width, _, data = picture
    offset = 3 * (y * width + x)
    return tuple(data[offset:offset + 3])


def window(shot, mount, left, top, box):
    screen_width, screen_height, _ = shot
    boxed = None
    if box:
        box_width, box_height = box
        box_left, box_top = (screen_width - box_width) // 2, (screen_height - box_height) // 2
        boxed = (box_left, box_top, box_width, box_height)
        red, green, blue = pixel(shot, box_left + 6, box_top + 6)
        if not (blue > red + 40 and blue > green + 40):
            return f"the box's caption bar at ({box_left + 6}, {box_top + 6}) is {(red, green, blue)}, not dark blue"
    total, count = 0, 0
    for y in range(0, CLIENT_SIZE, 7):
        for x in range(0, CLIENT_SIZE, 7):
            sx, sy = left + CLIENT_LEFT + x, top + CLIENT_TOP + y
            if not (0 <= sx < screen_width and 0 <= sy < screen_height):
                continue
            if boxed and boxed[0] <= sx < boxed[0] + boxed[2] and boxed[1] <= sy < boxed[1] + boxed[3]:
                continue
            shown, saved = pixel(shot, sx, sy), pixel(mount, x, y)
            total += sum(abs(a - b) for a, b in zip(shown, saved)) / 3
            count += 1
    if count < 100:
        return f"too little of the window lies on the screen at ({left}, {top}) to compare ({count} points)"
    mean = total / count
    if mean > MEAN_DIFFERENCE:
        return f"the screen differs from the mount by {mean:.1f} levels on average over {count} points"
    return None


def blank(shot):
    width, height, data = shot
    first = data[0:3]
    for offset in range(0, width * height * 3, 3):
        if data[offset:offset + 3] != first:
            where = offset // 3
            return f"({where % width}, {where // width}) is {tuple(data[offset:offset + 3])}, the screen {tuple(first)}"
    return None


def main():
    kind = sys.argv[1]
    if kind == "window":
        shot, mount = read_ppm(sys.argv[2]), read_ppm(sys.argv[3])
        left, top = int(sys.argv[4]), int(sys.argv[5])
        box = (int(sys.argv[6]), int(sys.argv[7])) if len(sys.argv) > 7 else None
        problem = window(shot, mount, left, top, box)
    elif kind == "blank":
        problem = blank(read_ppm(sys.argv[2]))
    else:
        sys.exit(f"screenshot_check.py: no check named {kind}")
    if problem:
        print(problem)
        sys.exit(1)


if __name__ == "__main__":
    main()
