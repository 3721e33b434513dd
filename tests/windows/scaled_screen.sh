#!/usr/bin/env bash
# The Windows programs on a scaled screen (150 %, 144 dpi), under Wine: the
# window is as large to the eye as at 100 % (its 600 x 600 picture on 900 x
# 900 screen pixels), the picture is enlarged smoothly rather than in
# uneven blocks, its report is centred, and the saved mount is byte for
# byte the one an unscaled screen saves.
#
# Usage: scaled_screen.sh WINE_FOLDER WINDOWS_PROGRAMS LINUX_PROGRAMS
# Needs ORVESSA_TESTDATA_DIR.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/wine_lib.sh"

wine_folder=$1
windows_programs=$2
linux_programs=$3

# How far (mean absolute difference, 0 to 1) one picture is from another,
# by ImageMagick's own measure.
difference() {
  { compare -metric MAE "$1" "$2" null: 2>&1 || true; } | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p'
}

scaled_run() {
  local folder="$E2E_SCRATCH/photo"
  mkdir -p "$folder"
  cp "$(e2e_test_data photos/imaging_branches.jpg)" "$folder/branches.jpg"
  e2e_wine_start --minute 45 "$windows_programs/orvessa-color.exe" "$(e2e_windows_path "$folder/branches.jpg")"
  local main box
  main=$(e2e_wait_window "Orvessa！")
  box=$(e2e_wait_window "Orvessa")
  local x y w h
  read -r x y w h < <(e2e_geometry "$main")
  # The frame Windows draws is as thick on every side but the top, which
  # holds the caption bar too.
  local border=$(((w - 900) / 2))
  local caption=$((h - 900 - border))
  ((border >= 0 && border <= 12 && caption > border)) ||
    e2e_fail "the window is $w x $h, not a frame around 900 x 900 screen pixels"
  ((x >= 0 && y >= 0 && x + w <= 1920 && y + h <= 1080)) || e2e_fail "the window rests at ($x, $y), not on the screen"
  e2e_expect_centred "$box" "the report box" 1920 1080
  echo "window $w x $h at ($x, $y): 900 x 900 inside a frame of $border px and a $caption px caption"

  # The client area as the screen shows it, against the mount enlarged
  # smoothly and in blocks.
  import -window root -crop "900x900+$((x + border))+$((y + caption))" +repage "$E2E_SCRATCH/shown.png" ||
    e2e_fail "cannot take a screenshot"
  e2e_press "$box" Return
  e2e_expect_clean_exit "orvessa-color.exe, after the report"
  local mount="$folder/Orvessa ～ branches.jpg"
  e2e_check_mount_file "$mount"
  convert "$mount" -filter Triangle -resize 900x900! "$E2E_SCRATCH/smooth.png"
  convert "$mount" -sample 900x900! "$E2E_SCRATCH/blocks.png"
  local smooth blocks
  smooth=$(difference "$E2E_SCRATCH/shown.png" "$E2E_SCRATCH/smooth.png")
  blocks=$(difference "$E2E_SCRATCH/shown.png" "$E2E_SCRATCH/blocks.png")
  echo "the screen differs from a smooth enlargement by $smooth, from one in blocks by $blocks"
  awk -v s="$smooth" -v b="$blocks" 'BEGIN { exit !(s != "" && b != "" && s < 0.8 * b) }' ||
    e2e_fail "the picture is not smoothly enlarged (smooth $smooth, blocks $blocks)"

  e2e_linux_mount "$linux_programs/orvessa-color" "$folder/branches.jpg" 45 "$E2E_SCRATCH/linux.jpg"
  cmp -s "$mount" "$E2E_SCRATCH/linux.jpg" || e2e_fail "the mount differs from an unscaled screen's"
  echo "the mount is byte for byte an unscaled screen's"
}

# 1920 x 1080 at 150 % is a screen of 1280 x 720 to the program.
e2e_begin 1920x1080
e2e_wine_begin "$wine_folder" 144
e2e_need compare convert import cmp
e2e_case "orvessa-color.exe at 150 %" scaled_run
e2e_finish
