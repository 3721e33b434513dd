#!/usr/bin/env python3
"""Writes the hand-made seeds of fuzz_colour_profile into
seeds/fuzz_colour_profile/.

    python3 fuzz/make_profile_seeds.py

Every kind of tests/support/hostile_profiles.py, the hostile ones shrunk to
at most 16 KB (the most costly version of the kind that fits), so that
mutations land near the limits the program sets: elements named again and
again, curves of many segments, wide and huge tables. The free profiles of
Debian's colour packages join them from the build (fuzz/CMakeLists.txt).
The output is the same on every run.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import hostile_profiles  # noqa: E402

OUT = os.path.join(HERE, "seeds", "fuzz_colour_profile")
LARGEST = 16 * 1024


def shrunk(make):
    """The profile of the largest scale (by halving from 1) within LARGEST."""
    scale = 1.0
    while True:
        data = make(scale)
        if len(data) <= LARGEST or scale < 1e-9:
            return data
        scale /= 2


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        os.remove(os.path.join(OUT, name))
    for kind, make in hostile_profiles.KINDS.items():
        data = shrunk(make)
        if len(data) > LARGEST:
            continue  # nothing of the kind is that small
        with open(os.path.join(OUT, kind + ".icc"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
