#!/usr/bin/python3
"""Presses keys in a GNOME session (mutter or GNOME Shell) as a keyboard
would, through mutter's remote-desktop D-Bus interface: the keys go where
the compositor sends the keyboard's keys (its shortcuts first, then the
focused window). The session lasts as long as this program.

Reads one line at a time from standard input: a key ("Return"), keys held
together ("Alt_L+F4", pressed in order and released in reverse), or text to
type ("text:abc"). Prints "ready" once the session has started and "done
LINE" after each line.
"""
import sys
import time

from gi.repository import Gio, GLib

# Key symbols (X11/keysymdef.h); a single character stands for itself.
SYMBOLS = {"Return": 0xFF0D, "Escape": 0xFF1B, "Tab": 0xFF09, "space": 0x20, "Alt_L": 0xFFE9, "F4": 0xFFC1,
           "Shift_L": 0xFFE1, "Control_L": 0xFFE3, "Left": 0xFF51, "Right": 0xFF53, "Up": 0xFF52, "Down": 0xFF54}
SERVICE = "org.gnome.Mutter.RemoteDesktop"


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(path, interface, method, arguments=None, reply=None):
        return bus.call_sync(SERVICE, path, interface, method, arguments,
                             GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 10000, None)

    # The compositor takes its name on the bus once it has started.
    deadline = time.monotonic() + 60
    while not bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                            GLib.Variant("(s)", (SERVICE,)), GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 10000,
                            None)[0]:
        if time.monotonic() > deadline:
            sys.exit(f"session_keys.py: nothing owns {SERVICE} on the session bus")
        time.sleep(0.1)
    session = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession", None, "(o)")[0]
    call(session, SERVICE + ".Session", "Start")
    # The first key right after the session starts may be lost otherwise.
    time.sleep(0.3)
    print("ready", flush=True)

    def key(symbol, down):
        call(session, SERVICE + ".Session", "NotifyKeyboardKeysym", GLib.Variant("(ub)", (symbol, down)))

    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        if line.startswith("text:"):
            for character in line[5:]:
                key(ord(character), True)
                key(ord(character), False)
        else:
            symbols = [SYMBOLS[name] if name in SYMBOLS else ord(name) for name in line.split("+")]
            for symbol in symbols:
                key(symbol, True)
            for symbol in reversed(symbols):
                key(symbol, False)
        # A round trip: what was sent has been handled before this says so.
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", None, None,
                      Gio.DBusCallFlags.NONE, 10000, None)
        print("done", line, flush=True)


if __name__ == "__main__":
    main()
