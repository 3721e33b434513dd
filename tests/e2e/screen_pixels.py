#!/usr/bin/env python3
"""Prints the colour the X server shows at points of the screen.

Usage: screen_pixels.py X Y [X Y ...]   ->   one "R G B" line per point

Read straight from the server's root window through libX11, so only the
standard library is needed; what a window shows there is what the server
itself painted, whatever its owner has or has not drawn yet.
"""

import ctypes
import sys

ALL_PLANES = ~0
Z_PIXMAP = 2


def main():
    args = [int(a) for a in sys.argv[1:]]
    if not args or len(args) % 2:
        sys.exit("usage: screen_pixels.py X Y [X Y ...]")
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                               ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XGetImage.restype = ctypes.c_void_p
    xlib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    xlib.XGetPixel.restype = ctypes.c_ulong
    xlib.XDestroyImage.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("screen_pixels.py: cannot open the display")
    root = xlib.XDefaultRootWindow(display)
    for x, y in zip(args[0::2], args[1::2]):
        image = xlib.XGetImage(display, root, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
        if not image:
            sys.exit(f"screen_pixels.py: cannot read ({x}, {y})")
        pixel = xlib.XGetPixel(image, 0, 0)
        xlib.XDestroyImage(image)
        # A 24-bit true-colour screen, as the tests' server is.
        print((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF)
    xlib.XCloseDisplay(display)


if __name__ == "__main__":
    main()
