#!/usr/bin/env python3
"""Writes the hand-made seeds of fuzz_bmp_intake into seeds/fuzz_bmp_intake/.

    python3 fuzz/make_bmp_seeds.py

Two kinds, next to the bitmap test suite's files:
  * sparse-*: a header claiming a huge picture (up to the reader's limit of
    2^30 pixels), a few bytes of pixels, and bit 0 of byte 7 set, which tells
    the fuzz target to make the file as long as the header asks with a hole;
  * long-rle*: RLE streams longer than the reader's window, so that runs of
    every kind straddle its edges.
The output is the same on every run.
"""
import os
import random
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "fuzz_bmp_intake")
SPARSE = 1  # byte 7 of the file


def bmp(width, height, bits, compression=0, palette=0, masks=None, pixels=b"", reserved=0):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, 0, 2835, 2835, palette, 0)
    extra = b"".join(struct.pack("<I", m) for m in masks) if masks else b""
    table = b"".join(bytes(((i * 37) & 255, (i * 91) & 255, (i * 151) & 255, 0)) for i in range(palette))
    offset = 14 + len(info) + len(extra) + len(table)
    head = b"BM" + struct.pack("<IBBHI", offset + len(pixels), 0, reserved, 0, offset)
    return head + info + extra + table + pixels


def rle_stream(rng, width, height, coding):
    """A stream that uses every move: repeats, literals, deltas, row ends."""
    out = bytearray()
    y = 0
    while y < height:
        x = 0
        while x < width:
            kind = rng.random()
            n = rng.randint(1, min(255, max(1, width - x)))
            if kind < 0.45:
                if coding == "rle24":
                    out += bytes((n, rng.randrange(256), rng.randrange(256), rng.randrange(256)))
                else:
                    out += bytes((n, rng.randrange(256)))
            elif kind < 0.92 and n >= 3:
                size = {"rle8": n, "rle4": (n + 1) // 2, "rle24": 3 * n}[coding]
                out += bytes((0, n)) + bytes(rng.randrange(256) for _ in range(size)) + (b"\0" if size % 2 else b"")
            elif kind < 0.97:
                dx, dy = rng.randint(0, 20), rng.randint(0, 1)
                out += bytes((0, 2, dx, dy))
                if dy:
                    break
            else:
                out += b"\0\0"  # the row ends early
                break
            x += n
        else:
            out += b"\0\0"
        y += 1
    return bytes(out) + b"\0\1"


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = random.Random(17)
    some = bytes(rng.randrange(256) for _ in range(256))
    seeds = {
        "sparse-24bit-20000x20000.bmp": bmp(20000, 20000, 24, pixels=some, reserved=SPARSE),
        "sparse-32bit-262144x4096.bmp": bmp(262144, 4096, 32, pixels=some, reserved=SPARSE),
        "sparse-16bit-565-top-down-30000x30000.bmp":
            bmp(30000, -30000, 16, compression=3, masks=(0xF800, 0x07E0, 0x001F), pixels=some, reserved=SPARSE),
        "sparse-1bit-262144x4096.bmp": bmp(262144, 4096, 1, palette=2, pixels=some, reserved=SPARSE),
        "sparse-8bit-4096x262144.bmp": bmp(4096, 262144, 8, palette=256, pixels=some, reserved=SPARSE),
        "sparse-rle8-32768x32768.bmp":
            bmp(32768, 32768, 8, compression=1, palette=256, pixels=rle_stream(rng, 300, 20, "rle8")[:-2],
                reserved=SPARSE),
        "sparse-rle4-32768x32768.bmp":
            bmp(32768, 32768, 4, compression=2, palette=16, pixels=rle_stream(rng, 300, 20, "rle4")[:-2],
                reserved=SPARSE),
        "sparse-rle24-32768x32768.bmp":
            bmp(32768, 32768, 24, compression=4, pixels=rle_stream(rng, 300, 20, "rle24")[:-2], reserved=SPARSE),
        "long-rle8-400x150.bmp": bmp(400, 150, 8, compression=1, palette=256, pixels=rle_stream(rng, 400, 150, "rle8")),
        "long-rle4-600x160.bmp": bmp(600, 160, 4, compression=2, palette=16, pixels=rle_stream(rng, 600, 160, "rle4")),
        "long-rle24-200x60.bmp": bmp(200, 60, 24, compression=4, pixels=rle_stream(rng, 200, 60, "rle24")),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
