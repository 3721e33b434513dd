#!/usr/bin/env bash
# The frame the window draws itself, as a user meets it: the close box in
# its caption bar ends a run while it slides, saving nothing; no part of the
# window is ever seen unpainted, even while the program is held up; a box
# about a long path shows all of it, wrapped inside the box.
#
# Usage: tool_window.sh PROGRAM
# Needs ORVESSA_TESTDATA_DIR.
source "$(dirname "$0")/lib.sh"

program=$1
rocket=$(e2e_test_data photos/skimage_rocket.jpg)

# Where the close box's middle lies inside the 606 x 622 window.
close_box_x=594 close_box_y=11

closed_with_the_close_box() {
  local folder before
  folder=$(e2e_folder_with "$rocket" close-box)
  before=$(e2e_snapshot "$folder")

  # From the bottom: the caption bar comes into view first; held once its
  # close box is well in view.
  e2e_start --minute 30 --held "y + 40 < 768" "$program" "$folder/rocket.jpg"
  e2e_held_on_the_way
  local x=$HELD_X y=$HELD_Y
  xdotool mousemove --sync "$((x + close_box_x))" "$((y + close_box_y))" click 1
  e2e_trace_go_on
  e2e_expect_ended_on_the_way "$folder" "$before" "its close box was clicked"
  echo "closed at ($x, $y) by a click at ($((x + close_box_x)), $((y + close_box_y)))"
}

# A window manager that composites shows what the window holds the moment
# it is mapped or moved, before the program has drawn anything: the window
# must hold its picture from the start. Held still outside the screen and
# moved into view from here, the program cannot draw: what shows is what the
# X server was given beforehand.
painted_before_it_is_seen() {
  local folder
  folder=$(e2e_folder_with "$rocket" painted)
  # From the right: held on its way (arranged and parked by its real size),
  # still outside the screen.
  e2e_start --minute 15 --held "x <= 1548 and y == 73" "$program" "$folder/rocket.jpg"
  e2e_held_on_the_way
  local main
  main=$(e2e_wait_window "Orvessa！")
  ((HELD_X >= 1024)) || e2e_fail "the window was already on the screen (at $HELD_X, $HELD_Y) when it was held"
  # The server paints what the move lays bare as it moves the window.
  xdotool windowmove --sync "$main" 209 73 2>/dev/null || xdotool windowmove "$main" 209 73
  # Frame: the caption bar's blue, a border's gray; the landscape picture:
  # paper above the photo, the print area's black beside it, the photo.
  local -a points=(509 83 210 300 512 142 231 392 512 380)
  local -a names=("the caption bar" "the left border" "the paper" "the print area" "the photo")
  local output
  output=$(e2e_python "$E2E_DIR/screen_pixels.py" "${points[@]}") || e2e_fail "cannot read the screen"
  e2e_trace_go_on
  local -a colours
  mapfile -t colours <<<"$output"
  local r g b i
  read -r r g b <<<"${colours[0]}"
  ((b > r + 40)) || e2e_fail "${names[0]} shows ($r,$g,$b), not its blue"
  read -r r g b <<<"${colours[1]}"
  ((r > 150 && g > 150 && b > 150)) || e2e_fail "${names[1]} shows ($r,$g,$b), not its gray"
  read -r r g b <<<"${colours[2]}"
  ((r > 235 && g > 235 && b > 235)) || e2e_fail "${names[2]} shows ($r,$g,$b), not white"
  read -r r g b <<<"${colours[3]}"
  (($(e2e_luma "$r" "$g" "$b") < 64)) || e2e_fail "${names[3]} shows ($r,$g,$b), not black"
  read -r r g b <<<"${colours[4]}"
  ((r + g + b > 30)) || e2e_fail "${names[4]} shows ($r,$g,$b): black, as if nothing was drawn there"
  for i in "${!names[@]}"; do echo "${names[i]}: ${colours[i]}"; done

  # The program goes on from where it was; the run ends as usual.
  local box
  box=$(e2e_wait_window "Orvessa")
  e2e_press "$box" Return
  e2e_expect_clean_exit "the program, after it was held"
}

long_path_in_a_box() {
  # One folder name far longer than a box is wide, with no place to break.
  local folder
  folder="$E2E_SCRATCH/$(printf 'd%.0s' {1..200})"
  mkdir "$folder"
  cp "$rocket" "$folder/rocket.jpg"
  # The save fails: a folder holds the mount's name.
  mkdir "$folder/Orvessa ～ rocket.jpg"
  e2e_start --minute 45 "$program" "$folder/rocket.jpg"
  local main box
  main=$(e2e_wait_window "Orvessa！")
  box=$(e2e_wait_window "Orvessa")
  local bx by bw bh
  read -r bx by bw bh < <(e2e_geometry "$box")
  # Wrapped inside a box of ordinary width, all of it on the screen.
  ((bx >= 0 && by >= 0 && bx + bw <= 1024 && by + bh <= 768)) ||
    e2e_fail "the box ($bw x $bh at $bx, $by) runs off the screen"
  ((bw <= 800)) || e2e_fail "the box is $bw wide: the path was not wrapped"
  ((bh >= 120)) || e2e_fail "the box is $bh high: too low for the wrapped path"
  (((bx - (1024 - bw) / 2) ** 2 <= 1 && (by - (768 - bh) / 2) ** 2 <= 1)) ||
    e2e_fail "the box ($bw x $bh at $bx, $by) is not centred"
  e2e_check_box_belongs_to "$box" "$main"
  echo "the box about the long path: $bw x $bh at ($bx, $by)"
  e2e_press "$box" Return
  e2e_wait_window_gone "$box" "the error box"
  e2e_close_window "$main"
  e2e_expect_clean_exit "the program, closed after the failed save"
}

e2e_begin 1024x768
name=$(basename "$program")
e2e_case "$name: the close box ends the run while the window slides" closed_with_the_close_box
e2e_case "$name: the window is painted before any of it is seen" painted_before_it_is_seen
e2e_case "$name: a box shows a long path whole" long_path_in_a_box
e2e_finish
