#!/usr/bin/python3
"""Saves what KWin shows on an output as a PPM picture, through its
ScreenShot2 D-Bus interface (KWin must allow it: KWIN_SCREENSHOT_NO_PERMISSION_CHECKS
in a test session).

Usage: kwin_screenshot.py OUTPUT FILE.ppm
"""
import os
import sys

from gi.repository import Gio, GLib

# QImage's formats KWin hands over: 32 bits a pixel, blue first in memory.
FOUR_BYTE_FORMATS = {4, 5, 6}  # RGB32, ARGB32, ARGB32_Premultiplied


def main():
    output, path = sys.argv[1], sys.argv[2]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new_from_array([write_end])
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureScreen",
        GLib.Variant("(sa{sv}h)", (output, {"native-resolution": GLib.Variant("b", True)}, 0)),
        GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000, fds, None)
    os.close(write_end)
    data = bytearray()
    while True:
        chunk = os.read(read_end, 1 << 20)
        if not chunk:
            break
        data += chunk
    meta = reply.unpack()[0]
    width, height, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
    if int(meta["format"]) not in FOUR_BYTE_FORMATS:
        sys.exit(f"kwin_screenshot: unexpected picture format {meta['format']}")
    pixels = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        line = bytearray(width * 3)
        line[0::3], line[1::3], line[2::3] = row[2::4], row[1::4], row[0::4]
        pixels[y * width * 3:(y + 1) * width * 3] = line
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels))


if __name__ == "__main__":
    main()
