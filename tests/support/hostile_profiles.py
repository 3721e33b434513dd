#!/usr/bin/env python3
"""Writes colour profiles that cost a colour engine dearly to read, or to
build a transform from.

    hostile_profiles.py KIND OUT [SCALE]
    hostile_profiles.py --kinds        (prints the kinds, one a line)

KIND is one of the names in KINDS, OUT the profile file to write. Two
families:
  * hostile kinds, which Little CMS alone would spend minutes or gigabytes
    on; SCALE (default 1.0) shrinks what makes them costly, 1.0 being the
    costliest of the kind that fits in 8,000,000 bytes, small values giving
    fuzzing seeds;
  * kinds at the limits the program sets (platform/PipelineLimits.h, whose
    numbers WORK_LIMIT and its neighbours repeat), as costly as a profile
    may be and still be converted from; SCALE has no effect on them.
Every profile is for RGB pixels (CMYK for the *-cmyk kinds), version 4,
with an XYZ connection space, as a camera or a phone might embed in a JPEG.

All numbers in a profile are big-endian. The multiProcessElement type
(tags D2B0 and its kin) is a pipeline of elements found through a table of
offsets: nothing keeps two entries from naming the same element, so a small
file can describe a very long pipeline.
"""
import struct
import sys

LIMIT = 8_000_000


def u8(v):
    return struct.pack(">B", v)


def u16(v):
    return struct.pack(">H", v)


def u32(v):
    return struct.pack(">I", v)


def f32(v):
    return struct.pack(">f", v)


def s15(v):
    return struct.pack(">i", round(v * 65536))


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def profile(tags, space=b"RGB ", device_class=b"mntr", pcs=b"XYZ "):
    """A whole profile from (signature, data) pairs; data given as an int
    names the data of an earlier tag, which the two then share."""
    count = len(tags)
    offset = 128 + 4 + 12 * count
    table = b""
    body = b""
    placed = []
    for signature, data in tags:
        if isinstance(data, int):
            where, size = placed[data]
        else:
            where, size = offset + len(body), len(data)
            body += pad4(data)
        placed.append((where, size))
        table += signature + u32(where) + u32(size)
    size = offset + len(body)
    header = (u32(size) + b"lcms" + u32(0x04300000) + device_class + space + pcs
              + struct.pack(">6H", 2024, 5, 1, 10, 0, 0) + b"acsp" + b"APPL" + u32(0) + b"\0" * 8
              + b"\0" * 8 + u32(0) + s15(0.9642) + s15(1.0) + s15(0.8249) + b"lcms" + b"\0" * 16 + b"\0" * 28)
    assert len(header) == 128
    return header + u32(count) + table + body


def xyz(x, y, z):
    return b"XYZ " + u32(0) + s15(x) + s15(y) + s15(z)


def desc(text):
    record = text.encode("utf-16-be")
    return b"mluc" + u32(0) + u32(1) + u32(12) + b"enUS" + u32(len(record)) + u32(28) + record


def para_gamma(gamma):
    return b"para" + u32(0) + u16(0) + u16(0) + s15(gamma)


# --- multiProcessElement pipelines

def element(signature, inputs, outputs, body):
    return signature + u32(0) + u16(inputs) + u16(outputs) + body


def matf(inputs, outputs, matrix=None, offsets=None):
    if matrix is None:
        matrix = [1.0 if i == j else 0.0 for i in range(outputs) for j in range(inputs)]
    if offsets is None:
        offsets = [0.0] * outputs
    return element(b"matf", inputs, outputs, b"".join(f32(v) for v in matrix + offsets))


def parf(kind=0, params=(1.0, 1.0, 0.0, 0.0)):
    return b"parf" + u32(0) + u16(kind) + u16(0) + b"".join(f32(p) for p in params)


def samf(points):
    return b"samf" + u32(0) + u32(len(points)) + b"".join(f32(p) for p in points)


def curf(breaks, segments):
    assert len(breaks) == len(segments) - 1
    return (b"curf" + u32(0) + u16(len(segments)) + u16(0) + b"".join(f32(b) for b in breaks)
            + b"".join(segments))


def positioned(pieces, order, start):
    """A position table for `order` (indices into `pieces`) followed by the
    pieces, each once; offsets count from `start` bytes before the table."""
    table_size = 8 * len(order)
    offsets = []
    data = []
    size = 0
    for piece in pieces:
        offsets.append(start + table_size + size)
        data.append(pad4(piece))
        size += len(data[-1])
    table = b"".join(u32(offsets[i]) + u32(len(pieces[i])) for i in order)
    return table + b"".join(data)


def cvst(channels, curves, order):
    # Offsets count from the element's start: its 12-byte head.
    return element(b"cvst", channels, channels, positioned(curves, order, 12))


def clut(inputs, outputs, grid, values=None):
    dims = bytes([grid] * inputs + [0] * (16 - inputs))
    count = grid ** inputs * outputs
    if values is None:
        values = b"".join(f32((i % 97) / 96.0) for i in range(count))
    return element(b"clut", inputs, outputs, dims + values)


def mpet(inputs, outputs, elements, order):
    # Offsets count from the tag's start: its 16-byte head and the count.
    return (b"mpet" + u32(0) + u16(inputs) + u16(outputs) + u32(len(order))
            + positioned(elements, order, 16))


def profile_with(tag, data, name, space=b"RGB "):
    """A profile whose colours come from `tag` alone."""
    return profile([
        (b"desc", desc(name)),
        (b"wtpt", xyz(0.9642, 1.0, 0.8249)),
        (tag, data),
    ], space=space, device_class=b"mntr" if space == b"RGB " else b"prtr")


def fitting(unit, fixed=0):
    """How many pieces of `unit` bytes fit beside `fixed` bytes."""
    return max(1, (LIMIT - fixed - 1024) // unit)


# --- the kinds

def repeated_matrix(scale):
    """One 3 x 3 matrix named again and again: a pipeline of about a million
    stages from 8 MB."""
    n = max(1, int(fitting(8) * scale))
    return profile_with(b"D2B0", mpet(3, 3, [matf(3, 3)], [0] * n), "repeated matrix")


def chained_matrices(scale):
    """A hundred thousand distinct 3 x 3 matrices one after the other."""
    n = max(1, int(100_000 * scale))
    matrices = [matf(3, 3, [1.0 + (i % 7) * 1e-6, 0, 0, 0, 1.0, 0, 0, 0, 1.0]) for i in range(n)]
    return profile_with(b"D2B0", mpet(3, 3, matrices, list(range(n))), "chained matrices")


def many_segments_curve(segments):
    # The first segment takes every value from 0 to 1; the break points
    # after it climb above 1, so a search from the end crosses them all.
    breaks = [1.0 + i for i in range(segments - 1)]
    return curf(breaks, [parf()] * segments)


def segmented_curves(scale):
    """Curves of 65535 segments each (the most a curve may have), the curve
    set named again and again."""
    segments = max(2, min(65535, int(65535 * scale)))
    curve = many_segments_curve(segments)
    curves = cvst(3, [curve], [0, 0, 0])
    repeats = max(1, int(fitting(8, len(curves)) * scale))
    return profile_with(b"D2B0", mpet(3, 3, [curves], [0] * repeats), "segmented curves")


def sampled_curves(scale):
    """A curve with a sampled segment of nearly 8 MB, named by every curve
    of a curve set that is itself named again and again."""
    points = max(2, int((LIMIT - 64 * 1024) // 4 * scale))
    curve = curf([0.0, 1.0], [parf(), samf([i / (points - 1) for i in range(points)]), parf()])
    curves = cvst(3, [curve], [0, 0, 0])
    repeats = max(1, int(4096 * scale))
    return profile_with(b"D2B0", mpet(3, 3, [curves], [0] * repeats), "sampled curves")


def wide_tables(scale):
    """Tables of 15 inputs (32768 corners to weigh for every colour), between
    matrices that widen and narrow the pipeline, named again and again."""
    table = clut(15, 15, 2)
    widen = matf(3, 15, [1.0 if i % 3 == j else 0.0 for i in range(15) for j in range(3)])
    narrow = matf(15, 3, [1.0 / 5 if j % 3 == i else 0.0 for i in range(3) for j in range(15)])
    repeats = max(1, int(fitting(8, len(table) + len(widen) + len(narrow)) * scale))
    return profile_with(b"D2B0", mpet(3, 3, [widen, table, narrow], [0] + [1] * repeats + [2]), "wide tables")


def huge_grid_mab(scale):
    """A 16-bit table claiming 255 points a side (99 MB once read) with only
    what fits of its data."""
    grid = 255
    data_points = max(1, int(fitting(2) * scale))
    curves = pad4(para_gamma(1.0)) * 3
    table = pad4(bytes([grid] * 3 + [0] * 13) + u8(2) + b"\0" * 3 + b"\x80\x00" * data_points)
    head_size = 32
    clut_offset = head_size + len(curves)
    body = (b"mAB " + u32(0) + u8(3) + u8(3) + u16(0)
            + u32(head_size) + u32(0) + u32(0) + u32(clut_offset) + u32(clut_offset + len(table)))
    return profile_with(b"A2B0", body + curves + table + curves, "huge grid")


def huge_grid_lut16(scale):
    """The same claim in the older 16-bit table type."""
    grid = 255
    data_points = max(1, int(fitting(2) * scale))
    matrix = b"".join(s15(1.0 if i % 4 == 0 else 0.0) for i in range(9))
    entries = 2
    body = (b"mft2" + u32(0) + u8(3) + u8(3) + u8(grid) + u8(0) + matrix + u16(entries) + u16(entries)
            + (u16(0) + u16(65535)) * 3 + b"\x80\x00" * data_points)
    return profile_with(b"A2B0", body, "huge grid, 16-bit table")


def modest_pipeline(scale):
    """What a real floating-point profile holds: curves, a matrix, curves
    (scale has no effect)."""
    del scale
    curve = curf([0.0, 1.0], [parf(0, (1.0, 1.0, 0.0, 0.0)),
                              samf([(i / 255.0) ** 2.2 for i in range(1, 257)]),
                              parf(0, (1.0, 1.0, 0.0, 0.0))])
    curves = cvst(3, [curve], [0, 0, 0])
    matrix = matf(3, 3, [0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7141])
    return profile_with(b"D2B0", mpet(3, 3, [curves, matrix], [0, 1]), "modest pipeline")


# --- pipelines as costly as a profile may be and still be converted from

# The work one colour may cost, as platform/PipelineLimits.h counts it.
WORK_LIMIT = 1024
ELEMENT_WORK = 4
CURVE_WORK = 32


def segments_at_limit(channels, space):
    """As many curve segments as the work allows, then a matrix."""
    matrix_work = ELEMENT_WORK + channels * 3 + 3
    segments = (WORK_LIMIT - ELEMENT_WORK - matrix_work) // channels - CURVE_WORK
    curves = cvst(channels, [many_segments_curve(segments)], [0] * channels)
    matrix = matf(channels, 3, [1.0 / channels] * (channels * 3))
    return profile_with(b"D2B0", mpet(channels, 3, [curves, matrix], [0, 1]), "segments at the limit", space)


def table_at_limit(channels, space):
    """The widest table the work allows (eight inputs, three outputs),
    between matrices that widen and narrow the pipeline."""
    widen = matf(channels, 8, [1.0 if i % channels == j else 0.0 for i in range(8) for j in range(channels)])
    table = clut(8, 3, 2)
    return profile_with(b"D2B0", mpet(channels, 3, [widen, table], [0, 1]), "table at the limit", space)


def largest_table(channels, space):
    """One table with as many points as fit in the file: little work for
    each colour, but megabytes to read and copy."""
    grid = 2
    while (grid + 1) ** channels * 3 * 4 < LIMIT - 4096:
        grid += 1
    return profile_with(b"D2B0", mpet(channels, 3, [clut(channels, 3, grid, b"\x3f\x00\x00\x00" * (grid ** channels * 3))], [0]),
                            "largest table", space)


def tiny_numbers(channels, space):
    """Matrices that scale every colour down to numbers too small for a
    float's normal range and keep it there (slow on some processors), as
    many as the work allows."""
    inputs = channels
    identity = [1.0 if i == j else 0.0 for i in range(inputs) for j in range(inputs)]
    down = matf(inputs, inputs, [v * 1e-20 for v in identity])
    keep = matf(inputs, inputs, identity)
    back = matf(inputs, 3, [1.0 if i % inputs == j else 0.0 for i in range(3) for j in range(inputs)])
    per_matrix = ELEMENT_WORK + inputs * inputs + inputs
    keeps = min(60, (WORK_LIMIT - 2 * per_matrix - (ELEMENT_WORK + inputs * 3 + 3)) // per_matrix)
    order = [0, 0] + [1] * keeps + [2]
    return profile_with(b"D2B0", mpet(inputs, 3, [down, keep, back], order), "tiny numbers", space)


def formula_curves(channels, space):
    """As many curves of one formula (a power) as the work allows, a curve
    set after another, then a matrix."""
    curve = curf([], [parf(0, (2.2, 1.0, 0.0, 0.0))])
    curves = cvst(channels, [curve], [0] * channels)
    matrix = matf(channels, 3, [1.0 / channels] * (channels * 3))
    matrix_work = ELEMENT_WORK + channels * 3 + 3
    sets = (WORK_LIMIT - matrix_work) // (ELEMENT_WORK + channels * (CURVE_WORK + 1))
    return profile_with(b"D2B0", mpet(channels, 3, [curves, matrix], [0] * sets + [1]), "formula curves", space)


KINDS = {
    "repeated-matrix": repeated_matrix,
    "chained-matrices": chained_matrices,
    "segmented-curves": segmented_curves,
    "sampled-curves": sampled_curves,
    "wide-tables": wide_tables,
    "huge-grid-mab": huge_grid_mab,
    "huge-grid-lut16": huge_grid_lut16,
    "modest-pipeline": modest_pipeline,
    "segments-at-limit": lambda scale: segments_at_limit(3, b"RGB "),
    "segments-at-limit-cmyk": lambda scale: segments_at_limit(4, b"CMYK"),
    "table-at-limit": lambda scale: table_at_limit(3, b"RGB "),
    "table-at-limit-cmyk": lambda scale: table_at_limit(4, b"CMYK"),
    "tiny-numbers": lambda scale: tiny_numbers(3, b"RGB "),
    "tiny-numbers-cmyk": lambda scale: tiny_numbers(4, b"CMYK"),
    "formula-curves": lambda scale: formula_curves(3, b"RGB "),
    "formula-curves-cmyk": lambda scale: formula_curves(4, b"CMYK"),
    "largest-table": lambda scale: largest_table(3, b"RGB "),
    "largest-table-cmyk": lambda scale: largest_table(4, b"CMYK"),
}


def main(argv):
    if argv[1:] == ["--kinds"]:
        print("\n".join(KINDS))
        return 0
    if len(argv) not in (3, 4) or argv[1] not in KINDS:
        sys.stderr.write(__doc__)
        sys.stderr.write("kinds: " + ", ".join(KINDS) + "\n")
        return 2
    scale = float(argv[3]) if len(argv) == 4 else 1.0
    data = KINDS[argv[1]](scale)
    assert len(data) <= LIMIT, len(data)
    with open(argv[2], "wb") as out:
        out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
