#!/usr/bin/env bash
# On a screen scaled by 2 (QT_SCALE_FACTOR=2, or the X resource Xft.dpi at
# 192) the window and its report box are twice as many pixels each way as
# on an unscaled screen, so they look as large; the slide runs in the
# screen's logical pixels (it stops where it stops on a 1024 x 768 screen,
# doubled); and the mount saved is byte for byte the unscaled run's.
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

e2e_begin "${width}x$height"
name=$(basename "$program")
E2E_ONLY="" e2e_case "$name: unscaled" unscaled
e2e_case "$name: scaled by QT_SCALE_FACTOR=2" scaled QT_SCALE_FACTOR
e2e_case "$name: scaled by Xft.dpi 192" scaled Xft.dpi
e2e_finish
