#!/usr/bin/env bash
# A bitmap whose header claims a huge picture over a sparse file (a few
# kilobytes on the disk, gigabytes long): the program lays it in and saves
# the mount like any photo, and its peak memory stays near what a small
# photo costs, whatever the header claims. Only the rows the window draws
# are read.
#
# Usage: huge_bitmap.sh PROGRAM
source "$(dirname "$0")/lib.sh"

program=$1
testdata=$(e2e_test_data)

# Far below what reading the claimed picture would cost (1.2 to 4.3 GB), and
# well above the noise between two runs, sanitizers included.
allowed_mb=48

# make_bitmap PATH WIDTH HEIGHT BITS COMPRESSION: a header, a colour table
# where the coding needs one, and a hole as long as the claimed rows.
make_bitmap() {
  e2e_python - "$@" <<'EOF'
import os, struct, sys
path, width, height, bits, compression = sys.argv[1], *map(int, sys.argv[2:])
colours = 1 << bits if bits <= 8 else 0
offset = 14 + 40 + 4 * colours
stride = (width * bits + 31) // 32 * 4
with open(path, "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", 0, 0, 0, offset))
    f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, 0, 0, 0, 0, 0))
    f.write(bytes(4 * colours))
# An RLE stream of zeros is one row end after another.
os.truncate(path, offset + stride * abs(height))
EOF
}

# Runs the program on the photo to its report, and prints its peak memory
# in kilobytes, read while the report is shown.
run_to_report() {
  local folder=$1 photo=$2 output=$3
  e2e_start --cwd "$folder" "$program" "$photo"
  local main box pid peak
  main=$(e2e_wait_window "Orvessa！")
  box=$(e2e_wait_window "Orvessa")
  # A refused photo would bring its box before the window arrived.
  e2e_expect_arrived "$main" "the box"
  pid=$(e2e_window_pid "$main")
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status") || e2e_fail "cannot read the memory of process $pid"
  e2e_press "$box" Return
  e2e_expect_clean_exit "the program, after the report was dismissed"
  [[ -f "$folder/$output" ]] || e2e_fail "no mount \"$output\" was saved"
  e2e_check_mount_file "$folder/$output"
  echo "$peak"
}

huge() {
  local name=$1 width=$2 height=$3 bits=$4 compression=$5
  local folder
  folder=$(mktemp -d "$E2E_SCRATCH/$name.XXXXXX")
  cp "$testdata/bmpsuite/g/rgb24.bmp" "$folder/small.bmp"
  make_bitmap "$folder/huge.bmp" "$width" "$height" "$bits" "$compression"
  local on_disk
  on_disk=$(du -k "$folder/huge.bmp" | cut -f1)
  ((on_disk < 1024)) || { echo "skipped: no sparse files in $folder"; return 0; }

  # A run may now and then cost far more for reasons of its own (fontconfig
  # rebuilding its caches while packages are installed alongside): up to
  # three tries, so that only the bitmap's own cost fails the case.
  local small big
  for _ in 1 2 3; do
    small=$(run_to_report "$folder" small.bmp "Orvessa ～ small.jpg")
    big=$(run_to_report "$folder" huge.bmp "Orvessa ～ huge.jpg")
    echo "peak memory: small photo $((small / 1024)) MB, $name $((big / 1024)) MB" \
      "(file $(($(stat -c %s "$folder/huge.bmp") / 1048576)) MB long)"
    ((big - small < allowed_mb * 1024)) && return 0
  done
  e2e_fail "$name took $(((big - small) / 1024)) MB more than a small photo (allowed $allowed_mb MB)"
}

e2e_begin 1024x768
# name                      width   height bits compression
while read -r name width height bits compression; do
  e2e_case "$(basename "$program"): $name" huge "$name" "$width" "$height" "$bits" "$compression"
done <<'TABLE'
24-bit-20000x20000          20000   20000  24   0
32-bit-262144x4096          262144  4096   32   0
8-bit-top-down-4096x262144  4096    -262144 8   0
rle8-32768x32768            32768   32768  8    1
TABLE
e2e_finish
