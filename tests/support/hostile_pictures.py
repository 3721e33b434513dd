#!/usr/bin/env python3
"""Writes pictures made to cost a reader minutes or gigabytes, each a file
of a few kilobytes (or a sparse one), and honest pictures of the same kinds
and sizes to measure them against.

    hostile_pictures.py KIND OUT [CACHE]

CACHE is a folder that keeps what is slow to make (the coded streams of
large flat HEVC and AV1 pictures, made by heif-enc) from one call to the
next. The HEIF containers around those streams are written here, box by
box, as libheif's own writer lays them out; PNG, WebP, TIFF and GIF files
are written byte by byte; JPEG XL files are made by make_hostile_jxl (a
program of the tests, over libjxl's encoder), which writes its own kinds.
"""

import os
import struct
import subprocess
import sys
import zlib

# --- Boxes (ISO base media file format)


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack(">I", version << 24 | flags) + payload)


def boxes(data, start=0, end=None):
    """(kind, payload start, payload end) of each box in data[start:end]."""
    end = len(data) if end is None else end
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        elif size == 0:
            size = end - at
        yield kind, at + header, at + size
        at += size


def child(data, start, end, kind, skip=0):
    for k, s, e in boxes(data, start + skip, end):
        if k == kind:
            return s, e
    raise ValueError("no %r box" % kind)


def coded_item(path):
    """The decoder configuration box (hvcC or av1C, whole) and the coded
    stream of the primary image of a single-image file written by
    heif-enc."""
    data = open(path, "rb").read()
    meta = child(data, 0, len(data), b"meta")
    pitm = child(data, *meta, b"pitm", skip=4)
    primary = struct.unpack(">H", data[pitm[0] + 4:pitm[0] + 6])[0]
    ipco = child(data, *child(data, *meta, b"iprp", skip=4), b"ipco")
    config = None
    for kind, start, end in boxes(data, *ipco):
        if kind in (b"hvcC", b"av1C"):
            config = data[start - 8:end]
    iloc = child(data, *meta, b"iloc", skip=4)
    at = iloc[0]
    version = data[at]
    sizes = data[at + 4]
    offset_size, length_size = sizes >> 4, sizes & 15
    base_size, index_size = data[at + 5] >> 4, (data[at + 5] & 15) if version else 0
    at += 6
    count_size = 4 if version == 2 else 2
    count = int.from_bytes(data[at:at + count_size], "big")
    at += count_size

    def number(size):
        nonlocal at
        value = int.from_bytes(data[at:at + size], "big")
        at += size
        return value

    for _ in range(count):
        item = number(4 if version == 2 else 2)
        if version:
            number(2)
        number(2)
        base = number(base_size)
        stream = b""
        for _ in range(number(2)):
            number(index_size)
            offset = number(offset_size)
            length = number(length_size)
            stream += data[base + offset:base + offset + length]
        if item == primary:
            return config, stream
    raise ValueError("no primary item")


def flat_stream(avif, width, height, cache):
    """A flat gray picture of width x height, coded by heif-enc as fast as
    it goes; kept in `cache`."""
    name = "flat-%dx%d.%s" % (width, height, "avif" if avif else "heic")
    path = os.path.join(cache, name)
    if not os.path.exists(path):
        # Made under a name of this process's own, so that runs side by side
        # never see half of one.
        raw = "%s.%d.y4m" % (path, os.getpid())
        with open(raw, "wb") as f:
            f.write(b"YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\nFRAME\n" % (width, height))
            f.write(b"\x80" * (width * height + 2 * ((width + 1) // 2) * ((height + 1) // 2)))
        speed = ["-A", "-p", "speed=9"] if avif else ["-p", "preset=ultrafast"]
        part = "%s.%d.part" % (path, os.getpid())
        subprocess.run(["heif-enc", "-q", "0", *speed, raw, "-o", part], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        os.remove(raw)
        os.rename(part, path)
    return coded_item(path)


def heif(avif, items, primary, properties, associations, references, data_of):
    """A HEIF file. items: [(id, type, hidden)]; properties: boxes of ipco;
    associations: {id: [property index from 1]}; references: [(from,
    [to...])] of type dimg; data_of: {id: bytes}, each laid in mdat
    (items with the same bytes share them)."""
    brand = b"avif" if avif else b"heic"
    ftyp = box(b"ftyp", brand + struct.pack(">I", 0) + b"mif1" + brand + (b"miaf" if avif else b""))
    hdlr = full_box(b"hdlr", 0, 0, struct.pack(">I", 0) + b"pict" + bytes(12) + b"\0")
    pitm = full_box(b"pitm", 0, 0, struct.pack(">H", primary))
    iinf = full_box(b"iinf", 0, 0, struct.pack(">H", len(items)) + b"".join(
        full_box(b"infe", 2, 1 if hidden else 0, struct.pack(">HH", item, 0) + kind + b"\0")
        for item, kind, hidden in items))
    iref = full_box(b"iref", 0, 0, b"".join(
        box(b"dimg", struct.pack(">HH", source, len(targets)) + b"".join(struct.pack(">H", t) for t in targets))
        for source, targets in references)) if references else b""
    ipco = box(b"ipco", b"".join(properties))
    ipma = full_box(b"ipma", 0, 0, struct.pack(">I", len(associations)) + b"".join(
        struct.pack(">HB", item, len(indices)) + bytes(0x80 | i for i in indices)
        for item, indices in associations.items()))
    iprp = box(b"iprp", ipco + ipma)

    blobs = []
    place = {}
    for item, _, _ in items:
        blob = data_of[item]
        if id(blob) not in place:
            place[id(blob)] = sum(len(b) for b in blobs)
            blobs.append(blob)

    def layout(mdat_start):
        entries = b"".join(
            struct.pack(">HHHH", item, 0, 0, 1) +
            struct.pack(">II", mdat_start + place[id(data_of[item])], len(data_of[item]))
            for item, _, _ in items)
        iloc = full_box(b"iloc", 1, 0, bytes([0x44, 0x00]) + struct.pack(">H", len(items)) + entries)
        return full_box(b"meta", 0, 0, hdlr + pitm + iloc + iinf + iref + iprp)

    meta = layout(0)
    meta = layout(len(ftyp) + len(meta) + 8)
    return ftyp + meta + box(b"mdat", b"".join(blobs))


def ispe(width, height):
    return full_box(b"ispe", 0, 0, struct.pack(">II", width, height))


def grid_data(rows, columns, width, height):
    return struct.pack(">BBBBHH", 0, 0, rows - 1, columns - 1, width, height)


def single(avif, coded, width, height):
    """One image stating width x height around `coded`."""
    config, stream = coded
    return heif(avif, [(1, b"av01" if avif else b"hvc1", False)], 1, [config, ispe(width, height)],
                {1: [1, 2]}, [], {1: stream})


def grid(avif, coded, rows, columns, tile_width, tile_height, width=None, height=None):
    """A grid of rows x columns tiles, each stating tile_width x
    tile_height, all the same coded stream."""
    config, stream = coded
    width = columns * tile_width if width is None else width
    height = rows * tile_height if height is None else height
    tiles = list(range(2, 2 + rows * columns))
    items = [(1, b"grid", False)] + [(t, b"av01" if avif else b"hvc1", True) for t in tiles]
    associations = {1: [3]}
    associations.update({t: [1, 2] for t in tiles})
    data_of = {1: grid_data(rows, columns, width, height)}
    data_of.update({t: stream for t in tiles})
    return heif(avif, items, 1, [config, ispe(tile_width, tile_height), ispe(width, height)], associations,
                [(1, tiles)], data_of)


def overlapping_grid(cache):
    """A 2 x 2 grid of 128 x 128 pixels whose tiles state 64 x 64 but are
    coded 128 x 128, each of its own gray: laid in turn, each covers part of
    the ones before it."""
    streams = []
    for index, level in enumerate((0x30, 0x60, 0x90, 0xC0)):
        path = os.path.join(cache, "gray%d-128.heic" % index)
        if not os.path.exists(path):
            raw = "%s.%d.y4m" % (path, os.getpid())
            with open(raw, "wb") as f:
                f.write(b"YUV4MPEG2 W128 H128 F25:1 Ip A1:1 C420jpeg\nFRAME\n")
                f.write(bytes([level]) * (128 * 128) + b"\x80" * (2 * 64 * 64))
            part = "%s.%d.part" % (path, os.getpid())
            subprocess.run(["heif-enc", "-q", "50", raw, "-o", part], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            os.remove(raw)
            os.rename(part, path)
        streams.append(coded_item(path))
    config = streams[0][0]
    tiles = [2, 3, 4, 5]
    items = [(1, b"grid", False)] + [(t, b"hvc1", True) for t in tiles]
    associations = {1: [3]}
    associations.update({t: [1, 2] for t in tiles})
    data_of = {1: grid_data(2, 2, 128, 128)}
    data_of.update({t: streams[i][1] for i, t in enumerate(tiles)})
    return heif(False, items, 1, [config, ispe(64, 64), ispe(128, 128)], associations, [(1, tiles)], data_of)


def heif_kinds(cache):
    def flat(avif, side):
        return lambda: flat_stream(avif, side, side, cache)

    kinds = {}
    for avif, name in ((False, "heic"), (True, "avif")):
        big = flat(avif, 8192)
        small = flat(avif, 64)
        # A picture that says 64 x 64 around a stream of 8192 x 8192.
        kinds[name + "-coded-beyond-stated"] = lambda a=avif, c=big: single(a, c(), 64, 64)
        kinds[name + "-coded-beyond-stated-honest"] = lambda a=avif, c=small: single(a, c(), 64, 64)
        # A grid of 3 x 3 tiles of 64 x 64 pixels, each coded 8192 x 8192.
        kinds[name + "-grid-tiles-beyond-stated"] = lambda a=avif, c=big: grid(a, c(), 3, 3, 64, 64)
        kinds[name + "-grid-tiles-beyond-stated-honest"] = lambda a=avif, c=small: grid(a, c(), 3, 3, 64, 64)
    big = flat(False, 8192)
    small = flat(False, 64)
    # 100 x 100 such tiles.
    kinds["heic-grid-of-10000-tiles"] = lambda: grid(False, big(), 100, 100, 64, 64)
    # The same size as tiles of 512 x 512 pixels make it, as phones do.
    kinds["heic-grid-of-10000-tiles-honest"] = lambda: grid(False, flat(False, 512)(), 13, 13, 512, 512, 6400, 6400)
    # A grid of 64 x 64 pixels made of tiles that are honestly 8192 x 8192.
    kinds["heic-grid-of-small-extent"] = lambda: grid(False, big(), 2, 2, 8192, 8192, 64, 64)
    kinds["heic-grid-of-small-extent-honest"] = lambda: grid(False, small(), 1, 1, 64, 64)
    kinds["heic-grid-of-overlapping-tiles"] = lambda: overlapping_grid(cache)
    return kinds


# --- PNG


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, stream, extra=b""):
    """An 8-bit RGB PNG; `stream` is its zlib stream."""
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            extra + png_chunk(b"IDAT", stream) + png_chunk(b"IEND", b""))


def png_rows(width, height):
    return b"".join(b"\0" + bytes((x * 4 + y) & 255 for x in range(width * 3)) for y in range(height))


def png_text_chunks(count):
    """zTXt and iTXt chunks that inflate to 8 MB each."""
    packed = zlib.compress(bytes(8000000 - 1), 9)
    chunks = []
    for i in range(count):
        if i % 2:
            chunks.append(png_chunk(b"zTXt", b"Comment\0\0" + packed))
        else:
            chunks.append(png_chunk(b"iTXt", b"Comment\0\1\0\0\0" + packed))
    return b"".join(chunks)


def png_stream_with_zeros(rows, zeros):
    """A zlib stream of `rows`, then `zeros` bytes of zeros: the same
    deflate blocks of 16 MB of zeros over and over (each after a full flush
    compresses alike), and the checksum of it all."""
    piece = 16 << 20
    first = zlib.compressobj(9, zlib.DEFLATED, -15)
    head = first.compress(rows) + first.flush(zlib.Z_FULL_FLUSH)
    again = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = again.compress(bytes(piece)) + again.flush(zlib.Z_FULL_FLUSH)
    count = zeros // piece
    # Adler-32 over the rows, then over that many zeros: its first sum
    # stays, the second grows by the first for each zero.
    a, b = zlib.adler32(rows) & 0xFFFF, zlib.adler32(rows) >> 16
    b = (b + count * piece * a) % 65521
    return b"\x78\xda" + head + block * count + b"\x03\x00" + struct.pack(">I", b << 16 | a)


def png_kinds():
    return {
        "png-text-chunks": lambda: png(64, 64, zlib.compress(png_rows(64, 64)), png_text_chunks(100)),
        "png-text-chunks-honest": lambda: png(64, 64, zlib.compress(png_rows(64, 64))),
        "png-zeros-after-the-last-row": lambda: png(64, 64, png_stream_with_zeros(png_rows(64, 64), 2 << 30)),
        "png-zeros-after-the-last-row-honest": lambda: png(64, 64, zlib.compress(png_rows(64, 64))),
    }


# --- WebP


def riff_chunk(kind, data):
    return kind + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def cwebp(width, height, cache):
    """A lossless picture of one gray, width x height, by cwebp: its VP8L
    chunk."""
    path = os.path.join(cache, "gray-%dx%d.webp" % (width, height))
    if not os.path.exists(path):
        source = "%s.%d.png" % (path, os.getpid())
        with open(source, "wb") as f:
            f.write(png(1, 1, zlib.compress(b"\0\x80\x80\x80")))
        part = "%s.%d.part" % (path, os.getpid())
        subprocess.run(["cwebp", "-quiet", "-lossless", "-resize", str(width), str(height), source, "-o", part],
                       check=True)
        os.remove(source)
        os.rename(part, path)
    data = open(path, "rb").read()
    return data[12:]


def webp(chunks, width, height, flags):
    vp8x = riff_chunk(b"VP8X", struct.pack("<I", flags) + (width - 1).to_bytes(3, "little") +
                      (height - 1).to_bytes(3, "little"))
    body = b"WEBP" + vp8x + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def webp_animation(canvas, frame_chunk):
    anim = riff_chunk(b"ANIM", bytes(4) + struct.pack("<H", 0))
    anmf = riff_chunk(b"ANMF", bytes(6) + (0).to_bytes(3, "little") + (0).to_bytes(3, "little") +
                      (100).to_bytes(3, "little") + b"\0" + frame_chunk)
    return webp([anim, anmf], canvas, canvas, 0x02)


def write_webp_with_metadata(out, megabytes, cache):
    """A 1 x 1 picture after an ICC chunk and before an EXIF chunk of that
    many megabytes each, their bytes left sparse."""
    size = megabytes << 20
    image = cwebp(1, 1, cache)
    vp8x = riff_chunk(b"VP8X", struct.pack("<I", 0x20 | 0x08) + bytes(6))
    header = b"RIFF" + struct.pack("<I", 4 + len(vp8x) + 8 + size + len(image) + 8 + size) + b"WEBP"
    with open(out, "wb") as f:
        f.write(header + vp8x + b"ICCP" + struct.pack("<I", size))
        f.seek(size, os.SEEK_CUR)
        f.write(image + b"EXIF" + struct.pack("<I", size))
        f.truncate(f.tell() + size)


def webp_kinds(cache):
    def still(side):
        return b"RIFF" + struct.pack("<I", 4 + len(cwebp(side, side, cache))) + b"WEBP" + cwebp(side, side, cache)

    return {
        # One 1 x 1 frame on a canvas of 8192 x 8192.
        "webp-one-frame-on-a-large-canvas": lambda: webp_animation(8192, cwebp(1, 1, cache)),
        "webp-one-frame-on-a-large-canvas-honest": lambda: still(8192),
        "webp-metadata-honest": lambda: still(1),
    }


# --- TIFF


def write_tiff_with_tags(out, tags, megabytes):
    """A 1 x 1 gray TIFF with these tags (number, type) of that many
    megabytes each, all pointing at the same sparse bytes."""
    size = megabytes << 20
    entries = [(256, 4, 1, 1), (257, 4, 1, 1), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, 1), (279, 4, 1, 1)]
    entries += [(tag, kind, size // (4 if kind == 4 else 1), 0) for tag, kind in tags]
    entries.sort()
    directory = 8
    pixel = directory + 2 + 12 * len(entries) + 4
    shared = pixel + 2
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = pixel
        elif tag not in (256, 257, 258, 259, 262, 277, 278, 279):
            value = shared
        ifd += struct.pack("<HHII", tag, kind, count, value)
    ifd += struct.pack("<I", 0)
    with open(out, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", directory) + ifd + b"\x80\0")
        f.truncate(shared + size)


def tiff_kinds():
    return {
        "tiff-unknown-tags-honest": lambda: tiff_honest(),
        "tiff-metadata-tags-honest": lambda: tiff_honest(),
    }


def tiff_honest():
    out = bytearray()
    entries = [(256, 4, 1, 1), (257, 4, 1, 1), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, 1), (279, 4, 1, 1)]
    pixel = 8 + 2 + 12 * len(entries) + 4
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        ifd += struct.pack("<HHII", tag, kind, count, pixel if tag == 273 else value)
    out += b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) + b"\x80"
    return bytes(out)


# --- GIF


def gif(width, height, codes):
    """A GIF of one width x height frame whose LZW data is `codes` bytes."""
    data = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    data += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02"
    for at in range(0, len(codes), 255):
        piece = codes[at:at + 255]
        data += bytes([len(piece)]) + piece
    return data + b"\0\x3b"


def gif_kinds(cache):
    def honest():
        path = os.path.join(cache, "gray-4096x2048.%d.gif" % os.getpid())
        subprocess.run(["convert", "-size", "4096x2048", "xc:gray", path], check=True)
        data = open(path, "rb").read()
        os.remove(path)
        return data

    # 1500 bytes of LZW data cannot give more than 4 million pixels (2,731
    # a byte at the very most); the frame claims 8 million.
    return {
        "gif-too-little-data": lambda: gif(4096, 2048, bytes(1500)),
        "gif-too-little-data-honest": honest,
    }


SPARSE = {
    "webp-metadata": lambda out, cache: write_webp_with_metadata(out, 150, cache),
    "tiff-unknown-tags": lambda out, cache: write_tiff_with_tags(out, [(60000 + i, 7) for i in range(5)], 200),
    "tiff-metadata-tags": lambda out, cache: write_tiff_with_tags(out, [(700, 1), (33723, 4), (34377, 1), (34675, 7)],
                                                                  200),
}


def main():
    kind, out = sys.argv[1], sys.argv[2]
    cache = sys.argv[3] if len(sys.argv) > 3 else os.path.dirname(os.path.abspath(out))
    if kind in SPARSE:
        SPARSE[kind](out, cache)
        return
    kinds = {}
    kinds.update(heif_kinds(cache))
    kinds.update(png_kinds())
    kinds.update(webp_kinds(cache))
    kinds.update(tiff_kinds())
    kinds.update(gif_kinds(cache))
    if kind not in kinds:
        sys.exit("unknown kind %s; known: %s" % (kind, " ".join(sorted(list(kinds) + list(SPARSE)))))
    with open(out, "wb") as f:
        f.write(kinds[kind]())


if __name__ == "__main__":
    main()
