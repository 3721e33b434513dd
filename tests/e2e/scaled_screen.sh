#!/usr/bin/env bash
# On a screen scaled by 2 (QT_SCALE_FACTOR=2, or the X resource Xft.dpi at
# 192) the window and its report box are twice as many pixels each way as
# on an unscaled screen, so they look as large; the slide runs in the
# screen's logical pixels (it stops where it stops on a 1024 x 768 screen,
# doubled); and the mount saved is byte for byte the unscaled run's. Scaled
# by a fraction, the photo is drawn smoothly; by a whole number, in blocks.
#
# Usage: scaled_screen.sh PROGRAM
# Needs ORVESSA_TESTDATA_DIR.
source "$(dirname "$0")/lib.sh"

program=$1
rocket=$(e2e_test_data photos/skimage_rocket.jpg)

# 2048 x 1536 pixels: 1024 x 768 logical ones at a scale of 2.
width=2048 height=1536

# Runs from the left; leaves the mount in FOLDER and the window's and the
# box's geometries (LEFT TOP WIDTH HEIGHT each) as the report came up in
# FOLDER/geometry.
run_from_the_left() {
  local folder=$1
  shift
  cp "$rocket" "$folder/rocket.jpg"
  e2e_start --minute 45 "$@" "$program" "$folder/rocket.jpg"
  local main box
  main=$(e2e_wait_window "Orvessa！")
  box=$(e2e_wait_window "Orvessa")
  echo "$(e2e_geometry "$main") $(e2e_geometry "$box")" >"$folder/geometry"
  e2e_press "$box" Return
  e2e_expect_clean_exit "the program"
}

unscaled() {
  local folder
  folder=$(mktemp -d "$E2E_SCRATCH/unscaled.XXXXXX")
  run_from_the_left "$folder"
  mv "$folder/geometry" "$E2E_SCRATCH/unscaled.geometry"
  cp "$folder/Orvessa ～ rocket.jpg" "$E2E_SCRATCH/unscaled.jpg"
  echo "window and box, unscaled: $(cat "$E2E_SCRATCH/unscaled.geometry")"
}

scaled() {
  local how=$1
  [[ -f "$E2E_SCRATCH/unscaled.jpg" ]] || e2e_fail "there is no mount from the unscaled run"
  local -a options=()
  case $how in
    QT_SCALE_FACTOR) options=(--env QT_SCALE_FACTOR=2) ;;
    Xft.dpi) echo "Xft.dpi: 192" | xrdb -merge ;;
  esac
  local folder geometry
  folder=$(mktemp -d "$E2E_SCRATCH/scaled.XXXXXX")
  run_from_the_left "$folder" "${options[@]}"
  [[ $how == Xft.dpi ]] && xrdb -remove
  geometry=$(<"$folder/geometry")
  local x y w h bx by bw bh ux uy uw uh ubx uby ubw ubh
  read -r x y w h bx by bw bh <<<"$geometry"
  read -r ux uy uw uh ubx uby ubw ubh <"$E2E_SCRATCH/unscaled.geometry"
  echo "window and box, scaled by $how: $geometry"
  # From the left the window stops at (238, 73) logical pixels.
  [[ "$x $y $w $h" == "476 146 1212 1244" ]] ||
    e2e_fail "the window should stop at (476, 146) as 1212 x 1244 pixels; it is $w x $h at ($x, $y)"
  # The box's text may round to a pixel more or less at twice the size.
  (((bw - 2 * ubw) ** 2 <= 16 && (bh - 2 * ubh) ** 2 <= 16)) ||
    e2e_fail "the box is $bw x $bh pixels; unscaled it is $ubw x $ubh"
  (((bx - (width - bw) / 2) ** 2 <= 4 && (by - (height - bh) / 2) ** 2 <= 4)) ||
    e2e_fail "the box ($bw x $bh at $bx, $by) is not centred"
  cmp -s "$folder/Orvessa ～ rocket.jpg" "$E2E_SCRATCH/unscaled.jpg" ||
    e2e_fail "scaled by $how, the mount differs from the unscaled one"
}

# A photo of one-pixel black and white checks, 560 x 376, is laid in one to
# one. On a screen scaled by a whole number each check must be a square
# block, exactly as an enlargement that repeats pixels has it. Scaled by a
# fraction, blocks would be one and two pixels wide by turns; the photo is
# drawn smoothly instead: like a smooth enlargement, and unlike a blocky one,
# nearly all its pixels are gray, between black and white. Whatever the
# scale, the mount is the unscaled run's, byte for byte.
checks_drawn() {
  local factor=$1 folder
  folder=$(mktemp -d "$E2E_SCRATCH/checks-$factor.XXXXXX")
  convert -size 560x376 pattern:gray50 -type TrueColor "BMP3:$folder/checks.bmp"
  e2e_start --minute 45 --env "QT_SCALE_FACTOR=$factor" "$program" "$folder/checks.bmp"
  local main box x y bx by
  main=$(e2e_wait_window "Orvessa！")
  box=$(e2e_wait_window "Orvessa")
  import -window root -depth 8 "ppm:$folder/screen.ppm"
  read -r x y _ < <(e2e_geometry "$main")
  read -r bx by _ < <(e2e_geometry "$box")
  e2e_press "$box" Return
  e2e_expect_clean_exit "the program"

  # The photo lies 27, 129 logical pixels from the window's corner (its
  # frame, then its place in the landscape frame). Looked at: a band of it
  # above the report box, a few pixels in from its edges.
  local left top band_x band_y band_width band_height
  read -r left top band_x band_y band_width band_height < <(awk -v f="$factor" -v x="$x" -v y="$y" -v by="$by" '
    function ceil(v) { return v == int(v) ? v : int(v) + 1 }
    BEGIN {
      left = x + 27 * f; top = y + 129 * f
      bx = ceil(left) + 3; bty = ceil(top) + 3
      print left, top, bx, bty, int(left + 560 * f) - 3 - bx, by - 3 - bty
    }')
  ((band_width > 100 && band_height > 20)) || e2e_fail "too little of the photo shows beside the box"
  convert "$folder/checks.bmp" -filter Point -resize "$(awk -v f="$factor" 'BEGIN { print 100 * f }')%" -depth 8 "ppm:$folder/blocky.ppm"
  convert "$folder/checks.bmp" -filter Triangle -resize "$(awk -v f="$factor" 'BEGIN { print 100 * f }')%" -depth 8 "ppm:$folder/smooth.ppm"
  local between smooth blocky
  between=$(e2e_python "$E2E_DIR/tones.py" between "$folder/screen.ppm" "$band_x" "$band_y" "$band_width" "$band_height")
  smooth=$(e2e_python "$E2E_DIR/tones.py" between "$folder/smooth.ppm" 3 3 "$band_width" "$band_height")
  blocky=$(e2e_python "$E2E_DIR/tones.py" between "$folder/blocky.ppm" 3 3 "$band_width" "$band_height")
  echo "scaled by $factor: $between per mille of the photo between black and white (smooth enlargement $smooth, blocky $blocky)"
  if [[ $factor == *.* ]]; then
    ((between >= 900 && smooth >= 900 && blocky == 0)) ||
      e2e_fail "scaled by $factor the photo is not drawn smoothly: $between per mille gray (smooth $smooth, blocky $blocky)"
  else
    # Whole pixels: the blocky enlargement, to the pixel.
    local differing
    differing=$(e2e_python "$E2E_DIR/tones.py" differ "$folder/screen.ppm" "$band_x" "$band_y" \
      "$folder/blocky.ppm" "$((band_x - left))" "$((band_y - top))" "$band_width" "$band_height")
    ((differing == 0)) || e2e_fail "scaled by $factor, $differing pixels of the photo are not its checks in blocks"
  fi

  if [[ $factor == 1 ]]; then
    cp "$folder/Orvessa ～ checks.jpg" "$E2E_SCRATCH/checks-unscaled.jpg"
  else
    cmp -s "$folder/Orvessa ～ checks.jpg" "$E2E_SCRATCH/checks-unscaled.jpg" ||
      e2e_fail "scaled by $factor, the mount differs from the unscaled one"
  fi
}

e2e_begin "${width}x$height"
name=$(basename "$program")
E2E_ONLY="" e2e_case "$name: unscaled" unscaled
e2e_case "$name: scaled by QT_SCALE_FACTOR=2" scaled QT_SCALE_FACTOR
e2e_case "$name: scaled by Xft.dpi 192" scaled Xft.dpi
E2E_ONLY="" e2e_case "$name: checks, unscaled" checks_drawn 1
for factor in 1.25 1.5 1.75 2; do
  e2e_case "$name: checks scaled by $factor" checks_drawn "$factor"
done
e2e_finish
