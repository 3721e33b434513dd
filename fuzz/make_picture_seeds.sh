#!/usr/bin/env bash
# Makes the small seed pictures of the fuzz targets for PNG, GIF, WebP,
# HEIF, TIFF and JPEG XL in seeds/fuzz_<kind>_intake/, with each library's
# own encoder (and ImageMagick), from a 40 x 27 copy of a test photo: the
# variants the readers treat differently (alpha, 16 bits, interlacing,
# palettes, profiles, orientations, animations, tiles, planes, high dynamic
# range). Small, so
# that every run is quick; the pictures made by others in tests/data are
# seeds too. Run it again only to change the seeds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
photo=$here/../tests/data/photos/imaging_branches.jpg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seeds=$here/seeds
mkdir -p "$seeds"/fuzz_{png,gif,webp,heif,tiff,jxl}_intake
rgb=/usr/share/color/icc/compatibleWithAdobeRGB1998.icc

convert "$photo" -strip -resize 40x27! "$work/small.png"
convert "$work/small.png" -alpha set -channel A -fx '0.2+0.8*i/w' +channel "$work/alpha.png"
convert "$work/small.png" -negate "$work/negated.png"

p=$seeds/fuzz_png_intake
cp "$work/small.png" "$p/rgb8.png"
convert "$work/alpha.png" -depth 16 "$p/rgba16.png"
convert "$work/small.png" -interlace PNG "$p/interlaced.png"
convert "$work/small.png" -colors 16 "png8:$p/palette.png"
convert "$work/alpha.png" -colorspace Gray "png:$p/gray-alpha.png"
convert "$work/small.png" -profile "$rgb" "$p/adobe-rgb.png"
cp "$work/small.png" "$p/orientation6.png"
exiftool -q -n -overwrite_original -Orientation=6 "$p/orientation6.png"

g=$seeds/fuzz_gif_intake
convert "$work/small.png" "$g/still.gif"
convert "$work/small.png" -interlace GIF "$g/interlaced.gif"
convert -delay 10 -page 40x27+0+0 "$work/alpha.png" -page 20x10+5+7 "$work/negated.png" "$g/animated.gif"

w=$seeds/fuzz_webp_intake
cwebp -quiet "$work/small.png" -o "$w/lossy.webp"
cwebp -quiet -lossless "$work/small.png" -o "$w/lossless.webp"
cwebp -quiet -exact "$work/alpha.png" -o "$w/alpha.webp"
cwebp -quiet -metadata icc "$p/adobe-rgb.png" -o "$w/adobe-rgb.webp"
cp "$w/lossy.webp" "$w/orientation8.webp"
exiftool -q -n -overwrite_original -Orientation=8 "$w/orientation8.webp"
img2webp -loop 0 "$work/small.png" -d 100 -lossy "$work/negated.png" -o "$w/animated.webp" >/dev/null

h=$seeds/fuzz_heif_intake
heif-enc -q 50 "$work/small.png" -o "$h/still.heic" >/dev/null
heif-enc -q 50 "$work/alpha.png" -o "$h/alpha.heic" >/dev/null
heif-enc -A -q 50 "$work/small.png" -o "$h/still.avif" >/dev/null
heif-enc -A -b 10 -q 50 "$p/rgba16.png" -o "$h/alpha10.avif" >/dev/null

t=$seeds/fuzz_tiff_intake
convert "$work/small.png" -compress lzw "$t/lzw.tif"
tiffcp -t -w 16 -l 16 "$t/lzw.tif" "$t/tiled.tif"
tiffcp -c jpeg:50 "$t/lzw.tif" "$t/jpeg.tif"
tiffcp -p separate "$t/lzw.tif" "$t/planes.tif"
convert "$work/alpha.png" -depth 16 "$t/rgba16.tif"
convert "$work/small.png" -colorspace CMYK -profile /usr/share/color/icc/ghostscript/ps_cmyk.icc "$t/cmyk-profile.tif" 2>/dev/null \
  || convert "$work/small.png" -colorspace CMYK "$t/cmyk-profile.tif"
convert "$work/small.png" -colors 16 "$t/palette.tif"
cp "$t/lzw.tif" "$t/orientation5.tif"
tiffset -s 274 5 "$t/orientation5.tif"
convert "$work/small.png" "$work/negated.png" "$t/two-pages.tif"

j=$seeds/fuzz_jxl_intake
cjxl "$work/small.png" "$j/lossy.jxl" -q 80 >/dev/null 2>&1
cjxl "$work/alpha.png" "$j/lossless-alpha.jxl" -d 0 >/dev/null 2>&1
cjxl "$p/adobe-rgb.png" "$j/adobe-rgb.jxl" -d 0 >/dev/null 2>&1
convert "$work/small.png" -quality 80 "$work/small.jpg"
exiftool -q -n -overwrite_original -Orientation=7 "$work/small.jpg"
cjxl "$work/small.jpg" "$j/recompressed-orientation7.jxl" >/dev/null 2>&1
# High dynamic range, BT.2020 with PQ or HLG, said by a cICP chunk (and an
# AVIF's colour description written over heif-enc's own) or by libjxl's
# profile: 16-bit samples, whatever they hold.
convert "$work/small.png" "png48:$work/deep.png"
python3 - "$work/deep.png" "$p/pq-cicp.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
chunk = b"cICP" + bytes([9, 16, 0, 1])
cicp = struct.pack(">I", 4) + chunk + struct.pack(">I", zlib.crc32(chunk))
open(sys.argv[2], "wb").write(data[:33] + cicp + data[33:])
PY
cjxl "$work/small.png" "$work/small.jxl" -q 80 >/dev/null 2>&1
djxl "$work/small.jxl" "$work/unused.png" --color_space=RGB_D65_202_Rel_HLG --icc_out="$work/hlg.icc" >/dev/null 2>&1
convert "$work/deep.png" -profile "$work/hlg.icc" "$p/hlg-profile.png"
heif-enc -A -b 10 -q 50 -p chroma=422 "$p/pq-cicp.png" -o "$h/pq10.avif" >/dev/null
python3 - "$h/pq10.avif" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"colrnclx") + 8
data[at:at + 4] = bytes([0, 9, 0, 16])
open(sys.argv[1], "wb").write(data)
PY
cjxl "$p/hlg-profile.png" "$j/hlg-lossless.jxl" -d 0 -e 3 >/dev/null 2>&1
cwebp -quiet -metadata icc "$p/hlg-profile.png" -o "$w/hlg-profile.webp"

ls -l "$seeds"/fuzz_{png,gif,webp,heif,tiff,jxl}_intake
