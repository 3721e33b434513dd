#!/usr/bin/env bash
# The Windows programs on two monitors side by side under Wine, the left
# one primary: coming from the right, the window waits and slides in over
# the monitor beside the primary one, and is never seen there: held still
# while it lies across both, its window region lies within its part on the
# primary monitor, and the other monitor shows its bare background where
# the window lies. At rest it is whole, in the middle of the primary
# monitor, with the report centred over it.
#
# Usage: two_monitors.sh WINE_FOLDER WINDOWS_PROGRAMS
# Wine reads monitors from RandR's outputs or, without RandR, from
# Xinerama; a nested Xephyr with two screens joined by Xinerama (and RandR
# off) gives it two monitors, the first of them primary. With
# E2E_SCREENSHOTS=DIR the screen is kept while the window lies across both
# monitors, and at the report.
# Needs ORVESSA_TESTDATA_DIR.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/wine_lib.sh"

wine_folder=$1
windows_programs=$2

# Two 800 x 600 monitors, the primary at the left.
primary="0 0 800 600" other="800 0 800 600"
size="606 622"
# From the right (:08): parked its own size beyond the primary monitor's
# edge, on the other monitor; stopped by 32 px steps at or past the middle.
parked_x=$((800 + 620)) centre_y=$(((600 - 622) / 2))
arrived="$((parked_x - (parked_x - (800 - 606) / 2 + 31) / 32 * 32)) $centre_y"

start_nested_server() {
  e2e_need Xephyr xsetroot import xdpyinfo
  Xephyr -displayfd 3 +xinerama -extension RANDR -screen 800x600 -screen 800x600 -nolisten tcp -noreset \
    3>"$E2E_SCRATCH/nested-display" </dev/null >"$E2E_SCRATCH/xephyr.log" 2>&1 &
  local pid=$!
  e2e_await_start Xephyr "$pid" "$E2E_SCRATCH/xephyr.log" grep -qE '^[0-9]+$' "$E2E_SCRATCH/nested-display"
  export DISPLAY=":$(head -n 1 "$E2E_SCRATCH/nested-display")"
  [[ $(xdpyinfo -ext XINERAMA 2>/dev/null | grep -c '^  head #') == 2 ]] ||
    { echo "e2e: the nested server has not two Xinerama heads" >&2; exit 1; }
  # A colour no window has, where no window shows.
  xsetroot -solid "rgb:ff/00/ff"
}

# overlap X Y W H X Y W H: prints the rectangle both cover, or fails.
overlap() {
  local left=$(($1 > $5 ? $1 : $5)) top=$(($2 > $6 ? $2 : $6))
  local right=$(($1 + $3 < $5 + $7 ? $1 + $3 : $5 + $7)) bottom=$(($2 + $4 < $6 + $8 ? $2 + $4 : $6 + $8))
  ((right > left && bottom > top)) || return 1
  echo "$left $top $((right - left)) $((bottom - top))"
}

from_the_right() {
  local folder="$E2E_SCRATCH/right"
  mkdir -p "$folder"
  cp "$(e2e_test_data photos/skimage_rocket.jpg)" "$folder/rocket.jpg"
  e2e_watch_windows
  e2e_wine_start --minute 08 "$windows_programs/orvessa.exe" "$(e2e_windows_path "$folder/rocket.jpg")"
  local main pid
  main=$(e2e_wait_window "Orvessa！")
  pid=$(e2e_window_pid "$main")

  # Held still once it lies across both monitors. Held between a move and
  # the region that follows it, the region is still the narrower one cut
  # for both places, which is nothing at the step that first reaches the
  # primary monitor: it is held again a little later.
  local x y w h deadline=$((SECONDS + E2E_WAIT)) extents sw sh sx sy
  while :; do
    read -r x y w h < <(e2e_geometry "$main")
    ((x > ${arrived%% *})) || e2e_fail "the window came to rest before it was seen across the two monitors"
    ((SECONDS < deadline)) || e2e_fail "the window was never seen across the two monitors"
    if ((x < 800 && x + w > 800)); then
      kill -STOP "$pid"
      read -r x y w h < <(e2e_geometry "$main")
      # Its window region: within its part on the primary monitor.
      extents=$(xwininfo -shape -id "$main" |
        sed -n 's/.*Window shape extents: *\([0-9]*\)x\([0-9]*\)+\(-\?[0-9]*\)+\(-\?[0-9]*\).*/\1 \2 \3 \4/p')
      [[ -n "$extents" ]] || { kill -CONT "$pid"; e2e_fail "across both monitors at ($x, $y) the window is whole"; }
      read -r sw sh sx sy <<<"$extents"
      ((sw > 0 && sh > 0)) && break
      kill -CONT "$pid"
    fi
    sleep 0.01
  done
  [[ -n "${E2E_SCREENSHOTS:-}" ]] && import -window root "$E2E_SCREENSHOTS/wine-across.png"
  local top=$((y > 0 ? y : 0)) bottom=$((y + h < 600 ? y + h : 600))
  ((sx >= 0 && x + sx + sw <= 800 && y + sy >= top && y + sy + sh <= bottom)) || {
    kill -CONT "$pid"
    e2e_fail "at ($x, $y) the window shows $sw x $sh at +$sx+$sy of itself, not its part on the primary monitor"
  }
  # The other monitor's pixels a little away from the primary monitor, where
  # the window lies. (Those of the primary monitor say nothing here: a
  # stopped Wine program does not draw what a move has just laid bare.)
  local output
  output=$(e2e_python "$E2E_DIR/screen_pixels.py" $((800 + 24)) $((y + 100)) $((x + w - 3)) $((y + 300)))
  kill -CONT "$pid"
  local -a pixels
  mapfile -t pixels <<<"$output"
  [[ "${pixels[0]}" == "255 0 255" && "${pixels[1]}" == "255 0 255" ]] ||
    e2e_fail "the other monitor shows (${pixels[0]}) and (${pixels[1]}) where the window lies, not its background"
  echo "held across the monitors at ($x, $y): shown on the primary monitor only ($sw x $sh)"

  local box
  box=$(e2e_wait_window "Orvessa")
  [[ -n "${E2E_SCREENSHOTS:-}" ]] && import -window root "$E2E_SCREENSHOTS/wine-arrived.png"
  [[ "$(e2e_geometry "$main")" == "$arrived $size" ]] ||
    e2e_fail "the window should stop at ($arrived), the primary monitor's middle; it is at $(e2e_geometry "$main")"
  xwininfo -shape -id "$main" | grep -q 'No window shape defined' ||
    e2e_fail "at rest the window is not whole: $(xwininfo -shape -id "$main" | grep -i extents)"
  # Where Wine saw it first: beside the primary monitor, but nothing of it
  # showing there (it was cut before it was shown).
  local first
  first=$(e2e_places_of_size 606 622 | head -n 1)
  echo "first mapped at ($first)"
  local bx by bw bh
  read -r bx by bw bh < <(e2e_outer_geometry "$box")
  local off_x=$((bx - (800 - bw) / 2)) off_y=$((by - (600 - bh) / 2))
  ((off_x * off_x <= 4 && off_y * off_y <= 4)) ||
    e2e_fail "the report box ($bw x $bh at $bx, $by) is off the primary monitor's middle by ($off_x, $off_y)"
  e2e_press "$box" Return
  e2e_expect_clean_exit "the program, after the report"
  e2e_check_mount_file "$folder/Orvessa ～ rocket.jpg"
}

e2e_begin 1600x600
start_nested_server
e2e_wine_begin "$wine_folder"
e2e_case "orvessa.exe on two monitors, the left one primary, from the right" from_the_right
e2e_finish
