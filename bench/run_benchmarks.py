#!/usr/bin/env python3
"""Speed and memory of the program, side by side with their references.

Prints figures; never fails. Run after building (scripts/build.sh):

    python3 bench/run_benchmarks.py [--build build] [--sizes 1,12,20,50,100,200] [--quick]

Reference points, each measured in the same run on the same file:
  * libjpeg-turbo's own streaming decode: djpeg -dct float -outfile /dev/null
  * the ImageMagick pipeline that makes the same mount (sample into the
    rectangle, gray, composite onto the frame, quality 80)
  * a bare Qt program that opens the same window (start-up and memory)
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTDATA = None  # the test pictures, as the build names them (main)
CACHE = "/tmp/orvessa-bench"


def run_rss(command, env=None, stay=None):
    """Like measure, but with the child's peak RSS (MB) from wait4."""
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_RDWR)
        os.dup2(devnull, 0)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        try:
            os.execvpe(command[0], command, env or os.environ)
        finally:
            os._exit(127)
    usage = None
    if stay is not None:
        deadline = time.monotonic() + stay
        while time.monotonic() < deadline:
            done, _, usage = os.wait4(pid, os.WNOHANG)
            if done:
                break
            time.sleep(0.01)
        else:
            os.kill(pid, signal.SIGTERM)
            usage = None
    if usage is None:
        _, _, usage = os.wait4(pid, 0)
    return time.monotonic() - start, usage.ru_maxrss / 1024.0


def best_time(command, repetitions, env=None):
    times = []
    for _ in range(repetitions):
        elapsed, _ = run_rss(command, env=env)
        times.append(elapsed)
    return min(times)


def offscreen_env(extra=None):
    env = dict(os.environ)
    config = os.path.join(CACHE, "offscreen.json")
    with open(config, "w") as f:
        json.dump({"synchronousWindowSystemEvents": False, "windowFrameMargins": False,
                   "screens": [{"name": "bench", "x": 0, "y": 0, "width": 1024, "height": 768,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}, f)
    env["QT_QPA_PLATFORM"] = "offscreen:configfile=" + config
    env.pop("DISPLAY", None)
    if extra:
        env.update(extra)
    return env


def make_photos(build, sizes):
    photos = []
    source = os.path.join(TESTDATA, "photos", "seeding_by_Clements_Engelhardt.jpg")
    for megapixels in sizes:
        width = int((megapixels * 1e6 * 16 / 9) ** 0.5)
        height = int(megapixels * 1e6 / width)
        for coding in ("baseline", "progressive"):
            path = os.path.join(CACHE, f"photo-{megapixels}mp-{coding}.jpg")
            if not os.path.exists(path):
                print(f"  making {os.path.basename(path)} ({width} x {height})", flush=True)
                subprocess.run([os.path.join(build, "bench", "bench_make_photo"), source, str(width), str(height),
                                coding, path], check=True)
            photos.append((f"{megapixels} MP {coding}", path, coding, megapixels))
    return photos


def intake_time(build, photo, repetitions):
    out = subprocess.run([os.path.join(build, "bench", "bench_intake"), photo, str(repetitions)],
                         capture_output=True, text=True, env=offscreen_env()).stdout
    figures = dict(line.split() for line in out.splitlines() if line)
    return float(figures["intake-to-composed"]), float(figures["encode-and-write"])


class PhotoInScratch:
    """A link to the photo in a folder of its own, for runs that save their
    mount beside the photo: nothing is ever written next to the test
    pictures or the cached ones."""

    def __init__(self, photo):
        self.photo = photo

    def __enter__(self):
        self.work = tempfile.mkdtemp(dir=CACHE)
        link = os.path.join(self.work, os.path.basename(self.photo))
        os.symlink(os.path.abspath(self.photo), link)
        return link

    def __exit__(self, *_):
        shutil.rmtree(self.work)


def program_peak(build, photo, seconds):
    """Peak RSS of the real program on the photo, ended after `seconds`."""
    with PhotoInScratch(photo) as copy:
        _, peak = run_rss([os.path.join(build, "app", "orvessa"), copy], env=offscreen_env(), stay=seconds)
        return peak


def bare_peak(build, seconds):
    _, peak = run_rss([os.path.join(build, "bench", "bench_bare_qt_window"), str(seconds)], env=offscreen_env(),
                      stay=seconds + 2)
    return peak


def imagemagick_time(photo, landscape, repetitions):
    if shutil.which("convert") is None:
        return None, None
    frame = os.path.join(TOP, "assets", "frame_landscape.bmp" if landscape else "frame_portrait.bmp")
    size, offset = ("560x376!", "+24+110") if landscape else ("376x560!", "+112+24")
    out = os.path.join(CACHE, "magick.jpg")
    command = ["convert", frame, "(", photo, "-sample", size, "-colorspace", "Gray", ")", "-geometry", offset,
               "-composite", "-quality", "80", out]
    best = None
    peak = None
    for _ in range(repetitions):
        elapsed, rss = run_rss(command)
        best = elapsed if best is None else min(best, elapsed)
        peak = rss
    return best, peak


def start_to_first_tick(build, photo, repetitions):
    ours, bare = [], []
    for _ in range(repetitions):
        start = time.monotonic()
        with PhotoInScratch(photo) as copy:
            out = subprocess.run([os.path.join(build, "bench", "bench_program_probe"), copy], capture_output=True,
                                 text=True, env=offscreen_env(), timeout=60).stdout
        tick = [float(line.split()[1]) for line in out.splitlines() if line.startswith("first-tick")]
        ours.append(tick[0] - start)
        start = time.monotonic()
        out = subprocess.run([os.path.join(build, "bench", "bench_bare_qt_window")], capture_output=True, text=True,
                             env=offscreen_env(), timeout=60).stdout
        tick = [float(line.split()[1]) for line in out.splitlines() if line.startswith("first-tick")]
        bare.append(tick[0] - start)
    return statistics.median(ours), statistics.median(bare)


def slide_run(build, photo):
    with PhotoInScratch(photo) as copy:
        out = subprocess.run([os.path.join(build, "bench", "bench_program_probe"), copy], capture_output=True,
                             text=True, env=offscreen_env(), timeout=120).stdout
    figures = {}
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0] in ("arrival-tick", "arrival-to-saved"):
            figures[parts[0]] = float(parts[1])
        if parts and parts[0] == "left":
            figures["edge"] = int(parts[5])
    return figures


def memory_now(pid):
    """Resident, proportional and private memory (MB) of a running process."""
    figures = {}
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            name, _, rest = line.partition(":")
            if name in ("Rss", "Pss", "Private_Dirty", "Private_Clean"):
                figures[name] = int(rest.split()[0]) / 1024.0
    return figures


def waiting_run(build, photo, seconds=2.0):
    """Memory of a run that waits for its turn behind another, and of the one
    holding the turn (its report open, waiting for an answer)."""
    runtime = tempfile.mkdtemp(dir=CACHE)
    os.chmod(runtime, 0o700)
    env = offscreen_env({"XDG_RUNTIME_DIR": runtime})
    program = os.path.join(build, "app", "orvessa")
    runs = []
    try:
        with PhotoInScratch(photo) as first, PhotoInScratch(photo) as second:
            for copy in (first, second):
                runs.append(subprocess.Popen([program, copy], env=env, stdin=subprocess.DEVNULL,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
                time.sleep(seconds)
            return memory_now(runs[1].pid), memory_now(runs[0].pid)
    finally:
        for run in runs:
            run.kill()
            run.wait()
        shutil.rmtree(runtime)


def predicted_ticks(edge, screen=(1024, 768), outer=(606, 622), step=32):
    sw, sh = screen
    w, h = outer
    cx, cy = int((sw - w) / 2), int((sh - h) / 2)
    position = {0: -w - 20, 1: sw + 620, 2: -h - 20, 3: sh + 620}[edge]
    target = cx if edge in (0, 1) else cy
    direction = 1 if edge in (0, 2) else -1
    ticks = 1
    while (position < target) if direction > 0 else (position > target):
        position += direction * step
        ticks += 1
    return ticks


def metadata_photos(build, bare, repetitions):
    """Intake time and peak memory of tagged and profiled copies of the 20 MP photos."""
    if shutil.which("exiftool") is None:
        print("  (exiftool is not installed)")
        return
    profile = os.path.join(CACHE, "adobe-rgb.icc")
    with open(profile, "wb") as f:
        f.write(subprocess.run(["exiftool", "-b", "-ICC_Profile", os.path.join(TESTDATA, "photos", "skimage_rocket.jpg")],
                               capture_output=True, check=True).stdout)
    variants = [("as stored", []), ("orientation 6", ["-n", "-Orientation=6"]),
                ("Adobe RGB profile", [f"-ICC_Profile<={profile}"]),
                ("both", ["-n", "-Orientation=6", f"-ICC_Profile<={profile}"])]
    print(f"  {'photo':42} {'ours s':>8} {'ours MB':>8}")
    for coding in ("baseline", "progressive"):
        source = os.path.join(CACHE, f"photo-20mp-{coding}.jpg")
        if not os.path.exists(source):
            continue
        for name, tags in variants:
            path = os.path.join(CACHE, f"photo-20mp-{coding}-{name.replace(' ', '-')}.jpg")
            if not os.path.exists(path):
                shutil.copyfile(source, path)
                if tags:
                    subprocess.run(["exiftool", "-q", "-overwrite_original", *tags, path], check=True)
            ours, _ = intake_time(build, path, repetitions)
            peak = program_peak(build, path, max(2.5, ours * 2 + 1.5)) - bare
            print(f"  {'20 MP ' + coding + ', ' + name:42} {ours:8.3f} {peak:8.1f}", flush=True)


def other_kinds(build, bare, repetitions):
    """Intake of a 12 MP HEIC, a 20 MP PNG, a 12 MP WebP (and a 12 MP AVIF, TIFF and
    JPEG XL) against the library's own command-line decoder of the same file."""
    source = os.path.join(TESTDATA, "photos", "seeding_by_Clements_Engelhardt.jpg")
    made = {}

    def png_of(megapixels):
        path = os.path.join(CACHE, f"kinds-{megapixels}mp.png")
        if not os.path.exists(path):
            width = int((megapixels * 1e6 * 16 / 9) ** 0.5)
            height = int(megapixels * 1e6 / width)
            subprocess.run(["convert", source, "-strip", "-resize", f"{width}x{height}!", path], check=True)
        return path

    def make(name, command):
        path = os.path.join(CACHE, name)
        if not os.path.exists(path):
            print(f"  making {name}", flush=True)
            subprocess.run(command(path), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        made[name] = path
        return path

    png12 = png_of(12)
    cases = [
        ("12 MP HEIC", make("kinds-12mp.heic", lambda out: ["heif-enc", "-q", "85", png12, "-o", out]),
         lambda path: ["heif-convert", path, os.path.join(CACHE, "decoded.y4m")], "heif-convert to .y4m"),
        ("20 MP PNG", png_of(20), lambda path: ["pngtopam", path], "pngtopam"),
        ("12 MP WebP", make("kinds-12mp.webp", lambda out: ["cwebp", "-quiet", png12, "-o", out]),
         lambda path: ["dwebp", "-quiet", "-ppm", path, "-o", "/dev/null"], "dwebp"),
        ("12 MP AVIF", make("kinds-12mp.avif", lambda out: ["heif-enc", "-A", "-q", "85", png12, "-o", out]),
         lambda path: ["heif-convert", path, os.path.join(CACHE, "decoded.y4m")], "heif-convert to .y4m"),
        ("12 MP TIFF (LZW)", make("kinds-12mp.tif", lambda out: ["convert", png12, "-compress", "lzw", out]),
         lambda path: ["tiff2rgba", path, os.path.join(CACHE, "decoded.tif")], "tiff2rgba"),
        ("12 MP JPEG XL", make("kinds-12mp.jxl", lambda out: ["cjxl", png12, out, "-q", "90"]),
         lambda path: ["djxl", path, os.path.join(CACHE, "decoded.ppm"), "--num_threads=1"], "djxl (one thread)"),
    ]
    print(f"  {'photo':20} {'ours s':>8} {'tool s':>8} {'ratio':>6} {'ours MB':>8} {'tool MB':>8}  tool")
    for name, path, tool, tool_name in cases:
        if shutil.which(tool(path)[0]) is None:
            print(f"  {name:20} ({tool(path)[0]} is not installed)")
            continue
        ours, _ = intake_time(build, path, repetitions)
        theirs = best_time(tool(path), repetitions)
        _, their_peak = run_rss(tool(path))
        peak = program_peak(build, path, max(2.5, ours * 2 + 1.5)) - bare
        print(f"  {name:20} {ours:8.3f} {theirs:8.3f} {ours / theirs:6.2f} {peak:8.1f} {their_peak:8.1f}  {tool_name}",
              flush=True)
    print("  (ratio = ours / the tool's whole run, target <= 1.25; ours MB = the program's peak above the bare")
    print("   Qt window, tool MB = the tool's whole peak)")


def process_cost(command, env=None):
    """CPU seconds (user and system, every thread) and peak resident MB of
    one run of `command`, as the system counts them."""
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        try:
            os.execvpe(command[0], command, env or os.environ)
        finally:
            os._exit(127)
    _, _, usage = os.wait4(pid, 0)
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def streamed_kinds(build, repetitions):
    """JPEG XL and WebP 20 MP photos read for the window alone in a process
    (bench_picture_probe), against libjxl's and libwebp's own decoders and
    vipsthumbnail making a 560 x 376 sRGB thumbnail: CPU of every thread and
    peak memory of each whole run, medians of paired runs."""
    source = os.path.join(CACHE, "photo-20mp-baseline.jpg")
    if not os.path.exists(source):
        print("  (no 20 MP photo: run without --sizes or with 20 among them)")
        return
    png = os.path.join(CACHE, "streamed-20mp.png")
    if not os.path.exists(png):
        subprocess.run(["convert", source, "-strip", png], check=True)
    probe = os.path.join(build, "bench", "bench_picture_probe")
    thumbnail = os.path.join(CACHE, "streamed-thumbnail.jpg")
    cases = [
        ("JPEG XL, lossy (cjxl -q 90)", "streamed-20mp.jxl", ["cjxl", png, "@", "-q", "90"],
         [("djxl", lambda path: ["djxl", path, os.path.join(CACHE, "streamed-decoded.ppm")]),
          ("djxl, one thread", lambda path: ["djxl", path, os.path.join(CACHE, "streamed-decoded.ppm"),
                                             "--num_threads=1"])]),
        ("WebP, lossy (cwebp)", "streamed-20mp.webp", ["cwebp", "-quiet", png, "-o", "@"],
         [("dwebp", lambda path: ["dwebp", "-quiet", path, "-ppm", "-o", "/dev/null"])]),
        ("WebP, lossless (cwebp -lossless)", "streamed-20mp-lossless.webp",
         ["cwebp", "-quiet", "-lossless", png, "-o", "@"],
         [("dwebp", lambda path: ["dwebp", "-quiet", path, "-ppm", "-o", "/dev/null"])]),
    ]
    print(f"  {'photo':34} {'run':18} {'CPU s':>7} {'peak MB':>8} {'CPU x':>6} {'MB x':>6}")
    for name, file, encode, tools in cases:
        path = os.path.join(CACHE, file)
        if shutil.which(encode[0]) is None:
            print(f"  {name:34} ({encode[0]} is not installed)")
            continue
        if not os.path.exists(path):
            print(f"  making {file}", flush=True)
            subprocess.run([path if part == "@" else part for part in encode], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        runs = [("ours", [probe, path])] + [(tool, command(path)) for tool, command in tools]
        if shutil.which("vipsthumbnail"):
            runs.append(("vipsthumbnail", ["vipsthumbnail", path, "--size", "560x376!", "--export-profile", "srgb",
                                           "-o", thumbnail]))
        costs = {label: [] for label, _ in runs}
        for _ in range(repetitions):
            for label, command in runs:
                costs[label].append(process_cost(command))
        ours_cpu = statistics.median(c[0] for c in costs["ours"])
        ours_peak = statistics.median(c[1] for c in costs["ours"])
        for label, _ in runs:
            cpu = statistics.median(c[0] for c in costs[label])
            peak = statistics.median(c[1] for c in costs[label])
            ratio = f"{ours_cpu / cpu:6.2f} {ours_peak / peak:6.2f}" if label != "ours" else f"{'':6} {'':6}"
            print(f"  {name if label == 'ours' else '':34} {label:18} {cpu:7.3f} {peak:8.1f} {ratio}", flush=True)
        # The same read by the program, through its decoder process: the
        # processor time of both, and the decoder's peak.
        out = subprocess.run([os.path.join(build, "bench", "bench_cage"), "caged", path, str(repetitions)],
                             capture_output=True, text=True).stdout.split()
        if len(out) >= 8:
            caged = {out[i]: float(out[i + 1]) for i in range(0, len(out) - 1, 2)}
            print(f"  {'':34} {'ours, caged':18} {caged['cpu-ms'] / 1000:7.3f} {caged['decoder-peak-mb']:8.1f}"
                  f"   (the decoder's peak; the program besides: {caged['self-peak-mb']:.1f} MB)", flush=True)
    if not shutil.which("vipsthumbnail"):
        print("  (vipsthumbnail is not installed: apt install libvips-tools)")
    print("  (x = ours / that run, target <= 1.25 against the library's own decoder; ours reads the photo for the")
    print("   window's draw sizes in bench_picture_probe, a process that does nothing else; caged, the program")
    print("   reads it through its decoder process, bench_cage)")


def hostile_files(build):
    """Files that claim more than they hold; yields (name, path)."""
    yield "JPEG claiming 64250 x 64250 in 1407 bytes", os.path.join(TESTDATA, "jpeg-damaged", "gdkpixbuf_issue205.jpg")
    regressions = os.path.join(TOP, "fuzz", "regressions", "fuzz_jpeg_intake")
    yield "JPEG, 2 GB of coefficients in 142 bytes", os.path.join(regressions, "slow-2gb-coefficients-from-142-bytes.jpg")
    scans = os.path.join(regressions, "slow-1000-progressive-scans-16384x16384.jpg")
    yield "JPEG, 1000 scans over 16384 x 16384", scans
    # The same scans over other sizes, their last scan padded so that the file
    # holds enough scan data for its size: the work limit, not the length
    # check, stops these.
    with open(scans, "rb") as f:
        data = bytearray(f.read())
    frame = data.find(b"\xff\xc2")
    for side in (8192, 23000, 32760):
        path = os.path.join(CACHE, f"hostile-1000-scans-{side}-in-scan.jpg")
        crafted = bytearray(data)
        crafted[frame + 5:frame + 9] = side.to_bytes(2, "big") * 2
        with open(path, "wb") as f:
            f.write(crafted[:-2] + bytes((side // 8) ** 2 // 128 + 4096) + crafted[-2:])
        yield f"JPEG, 1000 scans over {side} x {side}, padded", path
    # 30000 x 30000 gray progressive (1.8 GB of coefficients) in 131 KB, of
    # which all but 2 bytes are comment segments: picture data is counted
    # inside the scans only, so the padding buys nothing.
    with open(os.path.join(regressions, "slow-2gb-coefficients-from-142-bytes.jpg"), "rb") as f:
        data = bytearray(f.read())
    frame = data.find(b"\xff\xc2")
    data[frame + 5:frame + 9] = (30000).to_bytes(2, "big") * 2
    comment = b"\xff\xfe" + (65535).to_bytes(2, "big") + bytes(65533)
    path = os.path.join(CACHE, "hostile-30000-padded-with-comments.jpg")
    with open(path, "wb") as f:
        f.write(data[:2] + comment * 2 + data[2:])
    yield "JPEG 30000 x 30000 in 131 KB of comments", path
    # The other kinds: headers past the limits and bombs of a few kilobytes.
    path = os.path.join(CACHE, "hostile-png-100000.png")
    with open(path, "wb") as f:
        f.write(gray_png(100000, 100000, 100))
    yield "PNG claiming 100000 x 100000", path
    path = os.path.join(CACHE, "hostile-png-bomb-30000.png")
    with open(path, "wb") as f:
        f.write(gray_png(30000, 30000, 4 << 20))
    yield f"PNG 30000 x 30000 in {os.path.getsize(path)} bytes", path
    path = os.path.join(CACHE, "hostile-gif-65535.gif")
    with open(path, "wb") as f:
        f.write(b"GIF89a" + struct.pack("<HH", 65535, 65535) + bytes([0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C]) +
                struct.pack("<HHHH", 0, 0, 65535, 65535) + bytes([0, 2, 2, 0x4C, 0x01, 0, 0x3B]))
    yield "GIF screen and frame of 65535 x 65535", path
    sparse = os.path.join(CACHE, "hostile-8gib.bmp")
    with open(sparse, "wb") as f:
        f.write(b"MZ")
    os.truncate(sparse, 8 << 30)
    yield "8 GiB file named .bmp (sparse)", sparse
    # Headers claiming huge pictures over sparse files: a few kilobytes on
    # the disk, as long as the claimed rows. They load (as black); only the
    # rows the window draws may be read.
    for width, height, bits, compression in ((20000, 20000, 24, 0), (262144, 4096, 32, 0), (4096, -262144, 8, 0),
                                             (32768, 32768, 8, 1), (32768, 32768, 4, 2)):
        coding = {0: "", 1: " RLE8", 2: " RLE4"}[compression]
        path = os.path.join(CACHE, f"hostile-{width}x{height}x{bits}{coding.strip().lower()}.bmp")
        yield f"BMP {width} x {abs(height)} x {bits}{coding} (sparse, {sparse_bitmap(path, width, height, bits, compression)})", path


def profile_photos():
    """The 600 x 400 photo (RGB, and as a CMYK separation) without a profile,
    then carrying each kind of tests/support/hostile_profiles.py; yields
    (kind, photo, the same photo without a profile)."""
    if shutil.which("exiftool") is None or shutil.which("jpgicc") is None:
        print("  (exiftool or jpgicc is not installed)")
        return
    source = os.path.join(TESTDATA, "photos", "imaging_branches.jpg")
    plain = {}
    for space in ("rgb", "cmyk"):
        plain[space] = os.path.join(CACHE, f"profile-plain-{space}.jpg")
        if space == "cmyk":
            subprocess.run(["jpgicc", "-q95", "-e", "-o/usr/share/color/icc/ghostscript/default_cmyk.icc", source,
                            plain[space]], check=True, capture_output=True)
        else:
            shutil.copyfile(source, plain[space])
        subprocess.run(["exiftool", "-q", "-q", "-overwrite_original", "-ICC_Profile=", plain[space]], check=True)
        yield f"none ({space.upper()})", plain[space], plain[space]
    # Written by a process of its own: a child's peak memory starts from its
    # parent's at the fork, and eight megabytes of profile would count.
    script = os.path.join(TOP, "tests", "support", "hostile_profiles.py")
    kinds = subprocess.run([sys.executable, script, "--kinds"], capture_output=True, text=True, check=True).stdout
    for kind in kinds.split():
        space = "cmyk" if kind.endswith("-cmyk") else "rgb"
        profile = os.path.join(CACHE, f"profile-{kind}.icc")
        photo = os.path.join(CACHE, f"profile-{kind}.jpg")
        subprocess.run([sys.executable, script, kind, profile], check=True)
        shutil.copyfile(plain[space], photo)
        subprocess.run(["exiftool", "-q", "-overwrite_original", f"-ICC_Profile<={profile}", photo], check=True)
        yield kind, photo, plain[space]


def intake_cost(build, photo):
    """CPU seconds and peak MB of the window's intake of `photo`, the lesser of three runs."""
    command = [os.path.join(build, "bench", "bench_intake"), photo, "1"]
    best = None
    for _ in range(3):
        cost = process_cost(command, offscreen_env())
        best = cost if best is None else (min(best[0], cost[0]), min(best[1], cost[1]))
    return best


def cage_cost(build, photos):
    """Wall and processor time, and memory, of reading each photo in the cage beside reading it in place."""
    print(f"  {'photo':34} {'in place ms':>12} {'caged ms':>9} {'+ ms':>6} {'+ CPU ms':>9} {'decoder MB':>11}"
          f" {'+ MB':>6} {'decoder PSS MB':>15}")
    for name, path in photos:
        if not os.path.exists(path):
            continue
        figures = {}
        for way in ("in-process", "caged"):
            out = subprocess.run([os.path.join(build, "bench", "bench_cage"), way, path, "9"], capture_output=True,
                                 text=True, check=True).stdout.split()
            figures[way] = {out[i]: float(out[i + 1]) for i in range(0, len(out), 2)}
        here, caged = figures["in-process"], figures["caged"]
        # Memory the cage adds: the program and its decoder together, against the program decoding alone.
        added = caged["self-peak-mb"] + caged["decoder-peak-mb"] - here["self-peak-mb"]
        pss = f"{caged['decoder-pss-mb']:15.1f}" if caged['decoder-pss-mb'] else f"{'-':>15}"
        print(f"  {name:34} {here['wall-ms']:12.2f} {caged['wall-ms']:9.2f} {caged['wall-ms'] - here['wall-ms']:+6.2f}"
              f" {caged['cpu-ms'] - here['cpu-ms']:+9.2f} {caged['decoder-peak-mb']:11.1f} {added:+6.1f} {pss}",
              flush=True)
    print("  (medians of nine reads each way; + MB = the program's peak and its decoder's together, against the")
    print("   program's peak decoding in place, counting the libraries' pages twice; decoder PSS = its share")
    print("   of memory once it has read a JPEG's header, shared pages counted in part; expected under 10 ms")
    print("   and 5 MB)")


def gray_png(width, height, raw_bytes):
    """A gray PNG whose pixel data is `raw_bytes` zeros, deflated."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw_bytes), 9)) +
            chunk(b"IEND", b""))


def sparse_bitmap(path, width, height, bits, compression):
    """Writes a bitmap header and a hole as long as its rows; returns the length."""
    colours = 1 << bits if bits <= 8 else 0
    offset = 14 + 40 + 4 * colours
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 0, 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, 0, 0, 0, 0, 0))
        f.write(bytes(4 * colours))
    length = offset + (width * bits + 31) // 32 * 4 * abs(height)
    os.truncate(path, length)
    return f"{length / 2**30:.1f} GiB" if length >= 2**30 else f"{length / 2**20:.0f} MiB"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(TOP, "build"))
    parser.add_argument("--windows-build", default=os.path.join(TOP, "build-windows"),
                        help="the Windows build (scripts/build-windows.sh FOLDER -DORVESSA_BUILD_BENCH=ON)")
    parser.add_argument("--sizes", default="1,12,20,50,100,200")
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--quick", action="store_true", help="1 and 20 megapixels only")
    args = parser.parse_args()
    os.makedirs(CACHE, exist_ok=True)
    sizes = [1, 20] if args.quick else [int(s) for s in args.sizes.split(",")]
    build = os.path.abspath(args.build)
    global TESTDATA
    with open(os.path.join(build, "bench", "testdata_dir.txt")) as f:
        TESTDATA = f.read().strip()

    print("Intake: reading the file to the composed 600 x 600 picture")
    photos = [("seeding 15.9 MP progressive", os.path.join(TESTDATA, "photos", "seeding_by_Clements_Engelhardt.jpg"),
               "progressive", 15.9),
              ("friends 6.3 MP progressive", os.path.join(TESTDATA, "photos", "friends_by_Aitzol_Berasategi.jpg"),
               "progressive", 6.3),
              ("rocket 0.27 MP baseline", os.path.join(TESTDATA, "photos", "skimage_rocket.jpg"), "baseline", 0.27)]
    photos += make_photos(build, sizes)
    bare = bare_peak(build, 3.0)
    print(f"  bare Qt window peak memory: {bare:.1f} MB")
    header = (f"  {'photo':30} {'ours s':>8} {'djpeg s':>8} {'ratio':>6} {'magick s':>9} {'speed-up':>8}"
              f" {'ours MB':>8} {'djpeg MB':>9} {'allowed MB':>10}")
    print(header)
    for name, path, coding, megapixels in photos:
        ours, save = intake_time(build, path, args.repetitions)
        djpeg = best_time(["djpeg", "-dct", "float", "-outfile", "/dev/null", path], args.repetitions)
        _, djpeg_peak = run_rss(["djpeg", "-dct", "float", "-outfile", "/dev/null", path])
        # ImageMagick holds the whole photo several times over; past 50
        # megapixels it is left out.
        magick, _ = imagemagick_time(path, True, 1 if megapixels >= 20 else 2) if megapixels <= 50 else (None, None)
        peak = program_peak(build, path, max(2.5, ours * 2 + 1.5)) - bare
        allowed = 16.0 if coding == "baseline" else djpeg_peak + 16.0
        magick_text = f"{magick:9.3f} {magick / ours:7.1f}x" if magick else f"{'-':>9} {'-':>8}"
        print(f"  {name:30} {ours:8.3f} {djpeg:8.3f} {ours / djpeg:6.2f} {magick_text} {peak:8.1f} {djpeg_peak:9.1f}"
              f" {allowed:10.1f}", flush=True)
    print(f"  (ratio = ours / djpeg, target <= 1.25; speed-up = ImageMagick / ours, target >= 4 on baseline;")
    print(f"   ours MB = the program's peak above the bare Qt window; allowed = 16 MB for baseline,")
    print(f"   djpeg's own peak + 16 MB for progressive)")
    print(f"  encode and write of the 600 x 600 mount at quality 80: {save * 1000:.1f} ms")

    print("\nThe decoder's cage: what reading a photo in a decoder process adds to reading it in place")
    cage_cost(build, [("rocket 0.27 MP baseline JPEG", os.path.join(TESTDATA, "photos", "skimage_rocket.jpg")),
                      ("12 MP baseline JPEG", os.path.join(CACHE, "photo-12mp-baseline.jpg")),
                      ("seeding 15.9 MP progressive JPEG",
                       os.path.join(TESTDATA, "photos", "seeding_by_Clements_Engelhardt.jpg")),
                      ("PNG", os.path.join(TESTDATA, "png", "pngsuite", "basn2c08.png"))])

    print("\nPhoto metadata: a 20 MP photo as stored, turned by its orientation tag, with a colour profile")
    metadata_photos(build, bare, args.repetitions)

    print("\nOther kinds: the intake against each library's own command-line decoder")
    other_kinds(build, bare, args.repetitions)

    print(f"\nJPEG XL and WebP: a 20 MP photo read alone, against its library's own decoder"
          f" (medians of {max(args.repetitions, 5)} paired runs)")
    streamed_kinds(build, max(args.repetitions, 5))

    print("\nBitmaps: peak memory, whatever the file's size")
    for megapixels in (1, 20) if args.quick else (1, 20, 50):
        jpeg = os.path.join(CACHE, f"photo-{megapixels}mp-baseline.jpg")
        bmp = os.path.join(CACHE, f"photo-{megapixels}mp.bmp")
        if not os.path.exists(jpeg):
            continue
        if not os.path.exists(bmp):
            subprocess.run(["djpeg", "-bmp", "-outfile", bmp, jpeg], check=True)
        size = os.path.getsize(bmp) / 1e6
        ours, _ = intake_time(build, bmp, 2)
        peak = program_peak(build, bmp, max(2.5, ours * 2 + 1.5)) - bare
        print(f"  {megapixels:3} MP bitmap ({size:6.1f} MB): intake {ours:.3f} s, peak above bare Qt {peak:.1f} MB"
              f" (allowed 16 MB: only the drawn rows are read)")

    print("\nHostile files: time to the refusal or the mount, and peak memory (libjpeg's budget is 2048 MB;")
    print("  a picture that loads may take 16 MB above a small photo)")
    small = os.path.join(TESTDATA, "bmpsuite", "g", "rgb24.bmp")
    _, small_peak = run_rss([os.path.join(build, "bench", "bench_intake"), small, "1"], env=offscreen_env())
    print(f"  {'small photo for reference (127 x 64 bitmap)':60} {'':8} {small_peak:7.1f} MB")
    for name, path in hostile_files(build):
        command = [os.path.join(build, "bench", "bench_intake"), path, "1"]
        out = subprocess.run(command, capture_output=True, text=True, env=offscreen_env())
        boxes = [line[5:] for line in out.stderr.splitlines() if line.startswith("box: ")]
        elapsed, peak = run_rss(command, env=offscreen_env())
        print(f"  {name:60} {elapsed:6.2f} s {peak:7.1f} MB ({peak - small_peak:+.1f})"
              f"  {boxes[0] if boxes else '(loaded)'}", flush=True)

    print("\nColour profiles: the window's intake of a 600 x 400 photo carrying each kind of")
    print("  tests/support/hostile_profiles.py, as the system counts CPU time and peak memory, above the")
    print("  same photo without a profile (budget: 0.5 s and 64 MB)")
    print(f"  {'profile':28} {'bytes':>9} {'CPU s':>7} {'+ s':>7} {'peak MB':>8} {'+ MB':>7}")
    plain_costs = {}
    for kind, photo, plain in profile_photos():
        if plain not in plain_costs:
            plain_costs[plain] = intake_cost(build, plain)
        cpu, peak = intake_cost(build, photo)
        base_cpu, base_peak = plain_costs[plain]
        size = os.path.getsize(os.path.join(CACHE, f"profile-{kind}.icc")) if photo != plain else 0
        print(f"  {kind:28} {size:9} {cpu:7.3f} {cpu - base_cpu:+7.3f} {peak:8.1f} {peak - base_peak:+7.1f}", flush=True)

    print("\nStart-up: process start to the first timer tick, 600 x 400 photo")
    branches = os.path.join(TESTDATA, "photos", "imaging_branches.jpg")
    ours, bare_start = start_to_first_tick(build, branches, 5)
    print(f"  ours {ours * 1000:.1f} ms, bare Qt window {bare_start * 1000:.1f} ms, ratio {ours / bare_start:.2f}"
          f" (target <= 1.5)")

    print("\nSlide: ticks to the arrival and the arrival's save, 12+ megapixel photo")
    photo12 = os.path.join(CACHE, "photo-12mp-baseline.jpg")
    if not os.path.exists(photo12):
        photo12 = os.path.join(TESTDATA, "photos", "seeding_by_Clements_Engelhardt.jpg")
    ours_start, _ = start_to_first_tick(build, photo12, 3)
    figures = slide_run(build, photo12)
    if "edge" in figures:
        print(f"  start to first tick {ours_start * 1000:.1f} ms; arrival on tick {int(figures['arrival-tick'])}"
              f" (the arithmetic predicts {predicted_ticks(figures['edge'])} on a 1024 x 768 screen);"
              f" arrival to saved file {figures['arrival-to-saved'] * 1000:.1f} ms")

    print("\nTaking turns: memory of a run that waits for the run before it, 600 x 400 photo")
    waiting, holding = waiting_run(build, branches)
    for name, figures in (("waiting for its turn", waiting), ("holding the turn, its report open", holding)):
        private = figures["Private_Dirty"] + figures["Private_Clean"]
        print(f"  {name:36} resident {figures['Rss']:6.1f} MB, private {private:6.1f} MB,"
              f" proportional share {figures['Pss']:6.1f} MB")

    print("\nWindows: the Windows build's intake under Wine beside the Linux build's, same machine and photos")
    windows_intake(build, os.path.abspath(args.windows_build), args.repetitions)
    return 0


def windows_intake(build, windows_build, repetitions):
    program = os.path.join(windows_build, "bench", "bench_intake.exe")
    prefix = os.path.join(windows_build, "wine", "units", "prefix")
    if not os.path.exists(program) or not os.path.exists(prefix) or not shutil.which("wine"):
        print(f"  (no Windows build with its benchmark and Wine prefix in {windows_build}: run the tests, or"
              f" scripts/build-windows.sh {windows_build} -DORVESSA_BUILD_BENCH=ON -DORVESSA_BUILD_TESTS=ON"
              f" and its tests)")
        return
    env = dict(os.environ, WINEPREFIX=prefix, HOME=os.path.join(windows_build, "wine", "units", "home"),
               WINEDEBUG="-all", WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=")
    env.pop("DISPLAY", None)
    print(f"  {'photo':30} {'Linux s':>8} {'Windows s':>10} {'ratio':>6}")
    for name, file in (("20 MP baseline", "photo-20mp-baseline.jpg"), ("20 MP progressive", "photo-20mp-progressive.jpg"),
                       ("seeding 15.9 MP progressive", None)):
        path = os.path.join(CACHE, file) if file else os.path.join(TESTDATA, "photos", "seeding_by_Clements_Engelhardt.jpg")
        if not os.path.exists(path):
            continue
        linux, _ = intake_time(build, path, repetitions)
        # Wine reads a Linux path as one on its Z: drive when started there.
        out = subprocess.run(["wine", program, path, str(repetitions)], capture_output=True, text=True, env=env,
                             cwd="/")
        figures = dict(line.split() for line in out.stdout.splitlines() if len(line.split()) == 2)
        if "intake-to-composed" not in figures:
            print(f"  {name:30} the Windows build did not run: {out.stderr.strip()[-200:]}")
            continue
        windows = float(figures["intake-to-composed"])
        print(f"  {name:30} {linux:8.3f} {windows:10.3f} {windows / linux:6.2f}", flush=True)
    print("  (ratio = Windows under Wine / Linux, expected <= 1.3: the same libraries, built from the same sources)")


if __name__ == "__main__":
    sys.exit(main())
