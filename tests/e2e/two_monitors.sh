#!/usr/bin/env bash
# Two monitors, side by side or one above the other, either of them the
# primary one: the window reckons with the primary monitor as the screen.
# From each edge it slides in over the primary monitor as it does on one
# monitor (at first sight at most a quarter of it shows), is never seen on
# the other monitor while it waits or slides (only its part on the primary
# monitor is shown, even while it lies across both), comes to rest whole in
# the middle of the primary monitor with the report centred over it, and
# saves the mount a single monitor gives.
#
# Usage: two_monitors.sh PROGRAM [MANAGER]
#   MANAGER: a window manager run on the monitors (see e2e_start_wm); none
#   by default.
# The monitors are RandR monitors of a nested X server (Xephyr inside the
# private Xvfb; Xvfb itself keeps one monitor whatever it is told). With
# E2E_SCREENSHOTS=DIR the screen is kept while the window lies across both
# monitors, and at the report.
# Needs ORVESSA_TESTDATA_DIR.
source "$(dirname "$0")/lib.sh"

program=$1
manager=${2:-none}
rocket=$(e2e_test_data photos/skimage_rocket.jpg)

# Two 800 x 600 monitors on a 1600 x 1200 screen: the size some window
# managers (mutter) give the nested server's one output in any case. The
# window, 622 high with its frame, is taller than a monitor: at rest it
# reaches a little beyond the primary one, and there it must show whole.
monitor_width=800 monitor_height=600
declare -A first=([side-by-side]="800x600+0+0" [stacked]="800x600+0+0")
declare -A second=([side-by-side]="800x600+800+0" [stacked]="800x600+0+600")
size="606 622"
# Where the window waits, from the primary monitor's corner (its own
# size's worth beyond the edge it comes from, see arrival.sh), and where the
# 32 px steps stop it: at the first place at or past the middle.
centre_x=$(((monitor_width - 606) / 2)) centre_y=$(((monitor_height - 622) / 2))
declare -A parked=([top]="$centre_x -642" [right]="$((monitor_width + 620)) $centre_y"
  [bottom]="$centre_x $((monitor_height + 620))" [left]="-626 $centre_y")
declare -A arrived=(
  [top]="$centre_x $((-642 + (centre_y + 642 + 31) / 32 * 32))"
  [right]="$((monitor_width + 620 - (monitor_width + 620 - centre_x + 31) / 32 * 32)) $centre_y"
  [bottom]="$centre_x $((monitor_height + 620 - (monitor_height + 620 - centre_y + 31) / 32 * 32))"
  [left]="$((-626 + (centre_x + 626 + 31) / 32 * 32)) $centre_y")

# Starts the nested server on the private one; everything from here on runs
# on it. It goes when the private server goes.
start_nested_server() {
  e2e_need Xephyr xrandr xsetroot import
  Xephyr -displayfd 3 -screen 1600x1200 -nolisten tcp -noreset 3>"$E2E_SCRATCH/nested-display" \
    </dev/null >"$E2E_SCRATCH/xephyr.log" 2>&1 &
  local pid=$!
  e2e_await_start Xephyr "$pid" "$E2E_SCRATCH/xephyr.log" grep -qE '^[0-9]+$' "$E2E_SCRATCH/nested-display"
  export DISPLAY=":$(head -n 1 "$E2E_SCRATCH/nested-display")"
  xwininfo -root >/dev/null || { echo "e2e: cannot reach Xephyr on $DISPLAY" >&2; exit 1; }
  # A colour no window has, where no window shows (unless a window manager
  # paints its own background there).
  xsetroot -solid "rgb:ff/00/ff"
}

# set_monitors LAYOUT WHICH: two monitors laid out so (side-by-side or
# stacked), the first or the second the primary one. The first takes the
# server's one output, so that the output's own monitor covering the whole
# screen gives way.
set_monitors() {
  local layout=$1 which=$2 name
  for name in ORVESSA-A ORVESSA-B; do xrandr --delmonitor "$name" >/dev/null 2>&1 || true; done
  # A window manager that ran before may have made the output primary.
  xrandr --noprimary >/dev/null 2>&1 || true
  local a=ORVESSA-A b=ORVESSA-B
  [[ $which == first ]] && a="*$a" || b="*$b"
  local output
  output=$(xrandr 2>/dev/null | awk '/ connected/ { print $1; exit }')
  xrandr --setmonitor "$a" "$(millimetres "${first[$layout]}")" "$output" >/dev/null 2>&1
  xrandr --setmonitor "$b" "$(millimetres "${second[$layout]}")" none >/dev/null 2>&1
  local listed
  listed=$(xrandr --listmonitors 2>/dev/null)
  [[ $(grep -c 'ORVESSA-' <<<"$listed") == 2 && $(grep -c ':' <<<"$listed") == 3 ]] ||
    { echo "e2e: the server did not take the monitors: $listed" >&2; exit 1; }
}

# WxH+X+Y as xrandr's monitors take it, at 96 dpi.
millimetres() {
  local width height x y
  IFS='x+' read -r width height x y <<<"$1"
  echo "$width/$((width * 254 / 960))x$height/$((height * 254 / 960))+$x+$y"
}

# Prints "X Y W H" of a monitor given as WxH+X+Y.
rectangle() {
  local width height x y
  IFS='x+' read -r width height x y <<<"$1"
  echo "$x $y $width $height"
}

# overlap X Y W H X Y W H: prints the rectangle both cover ("X Y W H"), or
# fails when they do not meet.
overlap() {
  local left=$(($1 > $5 ? $1 : $5)) top=$(($2 > $6 ? $2 : $6))
  local right=$(($1 + $3 < $5 + $7 ? $1 + $3 : $5 + $7)) bottom=$(($2 + $4 < $6 + $8 ? $2 + $4 : $6 + $8))
  ((right > left && bottom > top)) || return 1
  echo "$left $top $((right - left)) $((bottom - top))"
}

# Prints "X Y W H" of what the window shows of itself on the screen: the
# window, cut to its shape; nothing at all when its shape is empty.
shown_part() {
  local id=$1 x y w h info extents sw sh sx sy
  read -r x y w h < <(e2e_geometry "$id")
  info=$(xwininfo -shape -id "$id")
  extents=$(sed -n 's/.*Window shape extents: *\([0-9]*\)x\([0-9]*\)+\(-\?[0-9]*\)+\(-\?[0-9]*\).*/\1 \2 \3 \4/p' <<<"$info")
  if [[ -z "$extents" ]]; then
    echo "$x $y $w $h"
    return 0
  fi
  read -r sw sh sx sy <<<"$extents"
  ((sw > 0 && sh > 0)) || return 0
  overlap "$x" "$y" "$w" "$h" "$((x + sx))" "$((y + sy))" "$sw" "$sh" || true
}

# check_only_on_primary MAIN PRIMARY OTHER BEFORE HELD: fails unless, held
# still, the window shows nothing beyond the primary monitor as its shape
# says, and shows itself where it lies on the primary monitor: the screen's
# pixels there are no longer what they were before it came (BEFORE: the
# screen then, as a PPM picture). The pixels where it lies on the other
# monitor are written to HELD ("X Y R G B" a line), to be compared with the
# bare screen once more after the run (check_left_bare).
check_only_on_primary() {
  local main=$1 primary=$2 other=$3 before=$4 held=$5 x y w h part
  read -r x y w h < <(e2e_geometry "$main")
  part=$(shown_part "$main")
  if [[ -n "$part" ]]; then
    local inside
    # shellcheck disable=SC2086
    inside=$(overlap $part $primary || true)
    [[ "$inside" == "$part" ]] ||
      e2e_fail "the window at ($x, $y) shows ($part), beyond the primary monitor ($primary)"
  fi
  local on_other on_primary
  # shellcheck disable=SC2086
  on_other=$(overlap "$x" "$y" "$w" "$h" $other) || e2e_fail "the window at ($x, $y) does not lie on the other monitor"
  # shellcheck disable=SC2086
  on_primary=$(overlap "$x" "$y" "$w" "$h" $primary) || e2e_fail "the window at ($x, $y) does not lie on the primary monitor"
  # Where the window lies on the other monitor, the screen is looked at a
  # little away from the primary monitor: a compositing manager may draw a
  # shadow around what the window shows.
  local -a points=() candidates
  local ox oy ow oh px py pw ph x y i changed=0
  read -r ox oy ow oh <<<"$on_other"
  read -r px py pw ph <<<"$primary"
  candidates=("$((ox + ow / 2))" "$((oy + oh / 2))" "$((ox + 2))" "$((oy + 2))" "$((ox + ow - 3))" "$((oy + oh - 3))"
    "$((ox + ow / 4))" "$((oy + 3 * oh / 4))")
  for ((i = 0; i < ${#candidates[@]}; i += 2)); do
    x=${candidates[i]} y=${candidates[i + 1]}
    ((x <= px - 24 || x >= px + pw + 24 || y <= py - 24 || y >= py + ph + 24)) && points+=("$x" "$y")
  done
  local away=$((${#points[@]} / 2))
  read -r ox oy ow oh <<<"$on_primary"
  points+=("$((ox + ow / 2))" "$((oy + oh / 2))" "$((ox + 2))" "$((oy + 2))" "$((ox + ow - 3))" "$((oy + oh - 3))"
    "$((ox + ow / 4))" "$((oy + 3 * oh / 4))")
  local output
  output=$(e2e_python "$E2E_DIR/screen_pixels.py" "${points[@]}") || e2e_fail "cannot read the screen"
  local -a now
  mapfile -t now <<<"$output"
  : >"$held"
  for ((i = 0; i < away; i++)); do echo "${points[2 * i]} ${points[2 * i + 1]} ${now[i]}" >>"$held"; done
  e2e_pixels "$before" "${points[@]:2*away}"
  # A compositing manager shows the window's new place once it has drawn
  # the screen anew, a moment after the X server moved it.
  local deadline=$((SECONDS + E2E_WAIT))
  while :; do
    for i in 0 1 2 3; do
      near "${now[i + away]}" "${PIXELS[i]}" || ((changed += 1))
    done
    ((changed > 0)) && break
    ((SECONDS < deadline)) || e2e_fail "the window does not show on the primary monitor where it lies ($on_primary)"
    sleep 0.05
    output=$(e2e_python "$E2E_DIR/screen_pixels.py" "${points[@]}") || e2e_fail "cannot read the screen"
    mapfile -t now <<<"$output"
  done
}

# check_left_bare HELD BEFORE AFTER: fails unless each pixel in HELD (see
# check_only_on_primary) is the bare screen's there, as it was before the
# run or is after it (a compositing manager that has just started may paint
# its own background in between).
check_left_bare() {
  local held=$1 before=$2 after=$3 x y r g b i
  local -a points=() colours=()
  while read -r x y r g b; do
    points+=("$x" "$y")
    colours+=("$r $g $b")
  done <"$held"
  ((${#points[@]})) || return 0
  e2e_pixels "$before" "${points[@]}"
  local -a earlier=("${PIXELS[@]}")
  e2e_pixels "$after" "${points[@]}"
  for i in "${!colours[@]}"; do
    near "${colours[i]}" "${earlier[i]}" || near "${colours[i]}" "${PIXELS[i]}" ||
      e2e_fail "the other monitor showed (${colours[i]}) at (${points[2 * i]}, ${points[2 * i + 1]}) while the window lay there; bare, it shows (${earlier[i]}) before and (${PIXELS[i]}) after"
  done
}

# near "R G B" "R G B": whether two colours differ by 24 levels at most in
# each channel.
near() {
  local r g b r2 g2 b2
  read -r r g b <<<"$1"
  read -r r2 g2 b2 <<<"$2"
  (((r - r2) ** 2 <= 576 && (g - g2) ** 2 <= 576 && (b - b2) ** 2 <= 576))
}

# Reads the window's places (LEFT TOP WIDTH HEIGHT a line) and prints the
# share of the window (per mille) on the primary monitor (X Y W H) at first
# sight there, and the number of places in which some of it is there.
first_sight() {
  awk -v px="$1" -v py="$2" -v pw="$3" -v ph="$4" '
    function visible(x, y, w, h,   vw, vh) {
      vw = (x + w < px + pw ? x + w : px + pw) - (x > px ? x : px)
      vh = (y + h < py + ph ? y + h : py + ph) - (y > py ? y : py)
      return vw > 0 && vh > 0 ? vw * vh : 0
    }
    {
      area = visible($1, $2, $3, $4)
      if (area > 0) {
        if (!seen) first = int(1000 * area / ($3 * $4))
        seen = 1
        steps++
      }
    }
    END { print (seen ? first : -1), steps + 0 }'
}

slide_in() {
  local layout=$1 which=$2 minute=$3 edge=$4
  local primary other
  if [[ $which == first ]]; then
    primary=$(rectangle "${first[$layout]}") other=$(rectangle "${second[$layout]}")
  else
    primary=$(rectangle "${second[$layout]}") other=$(rectangle "${first[$layout]}")
  fi
  local px py pw ph
  read -r px py pw ph <<<"$primary"
  local folder
  folder=$(e2e_folder_with "$rocket" "$layout-$which-$edge")
  import -window root -depth 8 "ppm:$folder/before.ppm"

  # Where its way crosses the other monitor, it is held there while it lies
  # across both, for a look.
  # The way: from where it waits to its last place before it stops (at
  # rest it may well reach the other monitor, and shows whole there).
  local wait_x wait_y end_x end_y crosses=""
  read -r wait_x wait_y <<<"${parked[$edge]}"
  read -r end_x end_y <<<"${arrived[$edge]}"
  local last_x=$((end_x + (end_x > wait_x ? -32 : end_x < wait_x ? 32 : 0)))
  local last_y=$((end_y + (end_y > wait_y ? -32 : end_y < wait_y ? 32 : 0)))
  local way_x=$((wait_x < last_x ? wait_x : last_x)) way_y=$((wait_y < last_y ? wait_y : last_y))
  local way_w=$((606 + (wait_x > last_x ? wait_x - last_x : last_x - wait_x)))
  local way_h=$((622 + (wait_y > last_y ? wait_y - last_y : last_y - wait_y)))
  # shellcheck disable=SC2086
  overlap "$((px + way_x))" "$((py + way_y))" "$way_w" "$way_h" $other >/dev/null && crosses=1
  local -a held=()
  if [[ -n "$crosses" ]]; then
    local ox oy ow oh
    read -r ox oy ow oh <<<"$other"
    local on_primary="$px - 606 < x < $px + $pw and $py - 622 < y < $py + $ph"
    local on_other="$ox - 606 < x < $ox + $ow and $oy - 622 < y < $oy + $oh"
    held=(--held "$on_primary and $on_other and (x, y) != ($((px + end_x)), $((py + end_y)))")
  fi

  e2e_watch_windows
  e2e_start --minute "$minute" "${held[@]}" "$program" "$folder/rocket.jpg"
  local main
  main=$(e2e_wait_window "Orvessa！")
  if [[ -n "$crosses" ]]; then
    e2e_held_on_the_way
    [[ -n "${E2E_SCREENSHOTS:-}" ]] && import -window root "$E2E_SCREENSHOTS/$manager-$layout-$which-$edge-across.png"
    check_only_on_primary "$main" "$primary" "$other" "$folder/before.ppm" "$folder/held"
    echo "held across the monitors at ($HELD_X, $HELD_Y): shown on the primary monitor only"
    e2e_trace_go_on
  fi

  local box
  box=$(e2e_wait_window "Orvessa")
  [[ -n "${E2E_SCREENSHOTS:-}" ]] && import -window root "$E2E_SCREENSHOTS/$manager-$layout-$which-$edge-arrived.png"
  local stop first_share steps
  stop=$(e2e_geometry "$main")
  [[ "$stop" == "$((px + end_x)) $((py + end_y)) $size" ]] ||
    e2e_fail "from the $edge the window should stop at ($((px + end_x)), $((py + end_y))), the primary monitor's middle; it is at $stop"
  xwininfo -shape -id "$main" | grep -q 'No window shape defined' ||
    e2e_fail "at rest the window is not whole: $(xwininfo -shape -id "$main" | grep -i shape)"
  read -r first_share steps < <(e2e_window_track "$main" | uniq | first_sight "$px" "$py" "$pw" "$ph")
  ((first_share >= 0 && first_share <= 250)) ||
    e2e_fail "at first sight on the primary monitor $((first_share / 10)).$((first_share % 10)) % of the window showed"
  ((steps >= 10)) || e2e_fail "the window was seen in $steps places only on the primary monitor"
  local bx by bw bh
  read -r bx by bw bh < <(e2e_outer_geometry "$box")
  local off_x=$((bx - px - (pw - bw) / 2)) off_y=$((by - py - (ph - bh) / 2))
  ((off_x * off_x <= 4 && off_y * off_y <= 4)) ||
    e2e_fail "the report box ($bw x $bh at $bx, $by) is off the primary monitor's middle by ($off_x, $off_y)"
  e2e_check_box_over "$box" "$main"
  xdotool key Return
  e2e_expect_clean_exit "the program, after the report was answered with Return"
  if [[ -f "$folder/held" ]]; then
    e2e_wait_window_gone "$main" "the window"
    import -window root -depth 8 "ppm:$folder/after.ppm"
    check_left_bare "$folder/held" "$folder/before.ppm" "$folder/after.ppm"
  fi

  local mount="$folder/Orvessa ～ rocket.jpg"
  if [[ -f "$E2E_SCRATCH/reference.jpg" ]]; then
    cmp -s "$mount" "$E2E_SCRATCH/reference.jpg" || e2e_fail "the mount differs from the first run's"
  else
    e2e_check_mount_file "$mount"
    cp "$mount" "$E2E_SCRATCH/reference.jpg"
  fi
  echo "$layout, $which primary, from the $edge: first sight $((first_share / 10)).$((first_share % 10)) %," \
    "$steps places on the primary monitor, stopped at ($stop), box off its middle by ($off_x, $off_y)"
}

# Ends the window manager e2e_start_wm started.
stop_wm() {
  [[ -n "${E2E_WM_PID:-}" ]] || return 0
  kill -TERM -- "-$E2E_WM_PID" 2>/dev/null || true
  wait "$E2E_WM_PID" 2>/dev/null || true
  E2E_WM_PID=""
}

e2e_begin 1600x1200
start_nested_server
name=$(basename "$program")
for layout in side-by-side stacked; do
  for which in first second; do
    # Monitors are laid out before a window manager starts: some managers
    # (mutter) take over the layout and choose the primary monitor
    # themselves when it changes under them.
    set_monitors "$layout" "$which"
    e2e_start_wm "$manager"
    while read -r minute edge; do
      e2e_case "$name under $manager, $layout, the $which monitor primary, from the $edge" \
        slide_in "$layout" "$which" "$minute" "$edge"
    done <<'TABLE'
00 top
15 right
30 bottom
45 left
TABLE
    stop_wm
  done
done
e2e_finish
