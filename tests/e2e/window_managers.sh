#!/usr/bin/env bash
# The slide as a user sees it under a window manager: from each edge the
# window comes in from outside the screen (at first sight at most a quarter
# of it shows), in at least ten visible steps along one line, stops where the
# slide's arithmetic puts it, above a window the manager manages; the report
# lies directly over it, centred, takes the keyboard, and the mount is byte
# for byte the one saved without any window manager. Alt+F4 closes the
# window on its way and at rest, and no window of the manager's.
#
# Usage: window_managers.sh PROGRAM MANAGER
#   MANAGER: none, openbox, xfwm4, metacity, mutter or kwin_x11
# Needs ORVESSA_TESTDATA_DIR. With E2E_SCREENSHOTS=DIR (and ImageMagick's
# import) the screen is kept mid-slide and at the report.
source "$(dirname "$0")/lib.sh"

program=$1
manager=$2
rocket=$(e2e_test_data photos/skimage_rocket.jpg)

screen_width=1024 screen_height=768
size="606 622"
# Where the first tick parks the window, and where it stops (see arrival.sh).
declare -A parked=([top]="209 -642" [right]="1644 73" [bottom]="209 1388" [left]="-626 73")
declare -A arrived=([top]="209 94" [right]="204 73" [bottom]="209 44" [left]="238 73")

# A manager with nothing to manage may stack the window anywhere; an
# ordinary window covering the screen is what the window must stay above.
cover_the_screen() {
  xmessage -geometry "$((screen_width - 40))x$((screen_height - 80))+20+40" -name orvessa-e2e-cover \
    "an ordinary window under the slide" </dev/null >"$E2E_SCRATCH/cover.log" 2>&1 &
  local cover=$!
  # Shown, and managed where a manager runs.
  if [[ $manager == none ]]; then
    e2e_await_start "the covering window" "$cover" "$E2E_SCRATCH/cover.log" \
      xdotool search --onlyvisible --classname orvessa-e2e-cover
  else
    e2e_await_start "the covering window" "$cover" "$E2E_SCRATCH/cover.log" e2e_manages orvessa-e2e-cover
  fi
}

# Reads the window's places (LEFT TOP WIDTH HEIGHT a line, in order) and
# prints: the share of the window (in per mille) at first sight, the number
# of places in which some of it is on the screen, and the last place.
slide_figures() {
  awk -v sw="$screen_width" -v sh="$screen_height" '
    function visible(x, y, w, h,   vw, vh) {
      vw = (x + w < sw ? x + w : sw) - (x > 0 ? x : 0)
      vh = (y + h < sh ? y + h : sh) - (y > 0 ? y : 0)
      return vw > 0 && vh > 0 ? vw * vh : 0
    }
    {
      area = visible($1, $2, $3, $4)
      if (area > 0) {
        if (!seen) first = int(1000 * area / ($3 * $4))
        seen = 1
        steps++
      }
      last = $1 " " $2
    }
    END { print (seen ? first : -1), steps + 0, last }'
}

# The reference: the same photo from the top without any window manager.
reference_run() {
  e2e_mount "$program" "$rocket" 00 "$E2E_SCRATCH/reference.jpg"
}

slide_under_manager() {
  local minute=$1 edge=$2
  [[ -f "$E2E_SCRATCH/reference.jpg" ]] || e2e_fail "there is no mount from the run without a window manager"
  local folder
  folder=$(e2e_folder_with "$rocket" "$edge")

  # Every place the X server gives the window is written down (lib.sh), so
  # each step is seen, however short it lasts.
  e2e_watch_windows
  # On its way in, held still for a look at its third place on the screen:
  # kept above the ordinary window.
  e2e_start --minute "$minute" \
    --held "3: -606 < x < $screen_width and -622 < y < $screen_height" "$program" "$folder/rocket.jpg"
  e2e_held_on_the_way
  local main first steps
  main=$(e2e_wait_window "Orvessa！")
  [[ -n "${E2E_SCREENSHOTS:-}" ]] && import -window root "$E2E_SCREENSHOTS/$manager-$edge-sliding.png"
  e2e_check_nothing_over "$main"
  e2e_trace_go_on

  local box
  box=$(e2e_wait_window "Orvessa")
  [[ -n "${E2E_SCREENSHOTS:-}" ]] && import -window root "$E2E_SCREENSHOTS/$manager-$edge-arrived.png"

  local track last end_x end_y park_x park_y
  track=$(e2e_window_track "$main" | uniq)
  read -r first steps last < <(slide_figures <<<"$track")
  read -r end_x end_y <<<"${arrived[$edge]}"
  read -r park_x park_y <<<"${parked[$edge]}"
  ((first >= 0)) || e2e_fail "the window was never on the screen: $track"
  ((first <= 250)) || e2e_fail "at first sight $((first / 10)).$((first % 10)) % of the window showed, more than a quarter"
  ((steps >= 10)) || e2e_fail "the window was seen in $steps places only"
  [[ "$last" == "$end_x $end_y" ]] || e2e_fail "from the $edge the window stopped at ($last), not ($end_x, $end_y)"
  # Across the motion nothing moves once it is on screen.
  local x y w h
  while read -r x y w h; do
    [[ "$w $h" == "$size" ]] || e2e_fail "the window was ${w} x $h on its way"
    case $edge in
      top | bottom) ((x == park_x)) || e2e_fail "sliding from the $edge, the window went sideways to ($x, $y)" ;;
      left | right) ((y == park_y)) || e2e_fail "sliding from the $edge, the window went up or down to ($x, $y)" ;;
    esac
  done < <(sed -n '/^'"$park_x $park_y"' /,$p' <<<"$track")

  # The report: directly over the window, centred as a whole (a frame a
  # manager put around it counted), and it has the keyboard.
  e2e_check_box_belongs_to "$box" "$main"
  local bx by bw bh
  read -r bx by bw bh < <(e2e_outer_geometry "$box")
  local off_x=$((bx - (screen_width - bw) / 2)) off_y=$((by - (screen_height - bh) / 2))
  ((off_x * off_x <= 4 && off_y * off_y <= 4)) ||
    e2e_fail "the report box ($bw x $bh at $bx, $by) is off the middle by ($off_x, $off_y)"
  xdotool key Return
  e2e_expect_clean_exit "the program, after the report was answered with Return"

  cmp -s "$folder/Orvessa ～ rocket.jpg" "$E2E_SCRATCH/reference.jpg" ||
    e2e_fail "under $manager the mount differs from the one saved without a window manager"
  echo "$manager from the $edge: first sight $((first / 10)).$((first % 10)) %, $steps visible places," \
    "stopped at ($last) as expected, box off the middle by ($off_x, $off_y), directly over the window"
}

# A box that comes before the window shows (here: no such photo) is left to
# the manager, which frames it: centred all the same, its frame counted.
box_before_the_window() {
  e2e_start --minute 00 "$program" "$E2E_SCRATCH/no such photo.jpg"
  local box bx by bw bh
  box=$(e2e_wait_window "Orvessa")
  # Framed (where a manager runs) and placed: the box is placed anew once
  # the manager has framed it.
  local deadline=$((SECONDS + E2E_WAIT)) off_x off_y
  while :; do
    read -r bx by bw bh < <(e2e_outer_geometry "$box")
    off_x=$((bx - (screen_width - bw) / 2)) off_y=$((by - (screen_height - bh) / 2))
    if [[ $manager == none ]] || xprop -id "$box" _NET_FRAME_EXTENTS | grep -q '='; then
      ((off_x * off_x <= 4 && off_y * off_y <= 4)) && break
    fi
    ((SECONDS < deadline)) || e2e_fail "the box, framed $bw x $bh at ($bx, $by), is off the middle by ($off_x, $off_y)"
    sleep 0.05
  done
  e2e_press "$box" Return
  e2e_expect_clean_exit "the program, after the error was dismissed"
  echo "$manager, a box before the window: framed $bw x $bh, off the middle by ($off_x, $off_y)"
}

# Gives the ordinary window the keyboard, as a user working in it would
# have it when the window comes: Alt+F4 must then close our window, and
# never theirs.
focus_the_cover() {
  local cover
  cover=$(xdotool search --onlyvisible --classname orvessa-e2e-cover | head -n 1)
  # Made active as the manager knows it, and given the keyboard itself (a
  # manager may think a window active that has not got the keyboard).
  xdotool windowactivate --sync "$cover" >/dev/null 2>&1 || true
  xdotool windowfocus --sync "$cover" >/dev/null 2>&1 || e2e_fail "the ordinary window cannot be given the keyboard"
}

expect_cover_still_there() {
  xdotool search --onlyvisible --classname orvessa-e2e-cover >/dev/null 2>&1 ||
    e2e_fail "Alt+F4 closed the ordinary window too"
}

# Alt+F4 on its way in ends the run at once, saving nothing, as the close
# box does; nothing but the keys is pressed (the window took the keyboard
# when it came). Many managers keep Alt+F4 for themselves.
alt_f4_on_the_way() {
  local folder before
  folder=$(e2e_folder_with "$rocket" alt-f4-sliding)
  before=$(e2e_snapshot "$folder")
  focus_the_cover
  # From the bottom, held once its caption bar is well in view.
  e2e_start --minute 30 --held "y + 40 < $screen_height" "$program" "$folder/rocket.jpg"
  e2e_held_on_the_way
  xdotool key alt+F4
  e2e_trace_go_on
  e2e_expect_ended_on_the_way "$folder" "$before" "Alt+F4 was pressed"
  expect_cover_still_there
  echo "$manager: Alt+F4 closed the window at ($HELD_X, $HELD_Y) on its way"
}

# After a failed save the window stays in the middle; once its box is
# answered, Alt+F4 closes it.
alt_f4_at_rest() {
  local folder
  folder=$(e2e_folder_with "$rocket" alt-f4-rest)
  # The save fails: a folder holds the mount's name.
  mkdir "$folder/Orvessa ～ rocket.jpg"
  focus_the_cover
  e2e_start --minute 45 "$program" "$folder/rocket.jpg"
  local main box
  main=$(e2e_wait_window "Orvessa！")
  box=$(e2e_wait_window "Orvessa")
  xdotool key Return
  e2e_wait_window_gone "$box" "the error box, answered with Return"
  # The window took the keyboard back before the box went.
  e2e_window_shown "$main" || e2e_fail "the window went with the error box"
  xdotool key alt+F4
  e2e_expect_clean_exit "the program, after Alt+F4 at rest"
  expect_cover_still_there
  [[ -d "$folder/Orvessa ～ rocket.jpg" ]] || e2e_fail "the folder at the mount's name was changed"
  echo "$manager: Alt+F4 closed the window at rest after the failed save"
}

e2e_begin "${screen_width}x$screen_height"
# Always run, whichever cases E2E_ONLY picks: the others compare with it.
E2E_ONLY="" e2e_case "$(basename "$program"): reference run without a window manager" reference_run
e2e_start_wm "$manager"
cover_the_screen
while read -r minute edge; do
  e2e_case "$(basename "$program") under $manager at :$minute from the $edge" slide_under_manager "$minute" "$edge"
done <<'TABLE'
00 top
15 right
30 bottom
45 left
TABLE
e2e_case "$(basename "$program") under $manager: a box before the window" box_before_the_window
e2e_case "$(basename "$program") under $manager: Alt+F4 on the window's way in" alt_f4_on_the_way
e2e_case "$(basename "$program") under $manager: Alt+F4 at rest after a failed save" alt_f4_at_rest
e2e_finish
